// The task editor: showing and deleting the task's log.

#include "BackupForm.h"

#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "DestinationPanel.h"
#include "ExtSysUtils.h"
#include "IconButtons.h"
#include "LogViewer.h"
#include "OtherOptionsPage.h"
#include "ShowMessageDlg.h"
#include "TaskEditorHost.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QFileInfo>
#include <QListWidget>

namespace {

// Connects the editor to the log viewer and lets the user show or delete a log. The helper packs
// the task's last log, the program's default log and the printer settings into a context for the
// free viewer functions. FTask.LastLogFile is the shared value: the viewer starts from it, and
// changing the log settings or deleting a log replaces it.
TLogViewContext EditorLogContext(TBackupForm &Form) {
  TLogViewContext context;
  context.LastLogFile = Form.Task().LastLogFile;
  context.DefaultLogFile = LogFileName;
  context.Modal = !Form.Interactive();
  context.Printer = ProgramSettings.PrinterSettings;
  TTaskEditorHost *host = &Form.Host();
  // The lambda copies the host pointer, not the local variable's address, so it still works after
  // this function returns. The host has to outlive the context.
  context.SelectLogFile = [host](QString &Name) { return host->SelectLogFile(Name); };
  return context;
}

}  // namespace

bool TBackupForm::ShowProt(const QString &LogName, bool AllowEdit) {
  // The leading :: is needed; without it the name would resolve to this member function.
  return ::ShowProt(EditorLogContext(*this), LogName, AllowEdit);
}

void TBackupForm::ProtView(bool CheckMode, bool AllowEdit) {
  ::ProtView(EditorLogContext(*this), CheckMode, AllowEdit);
}

void TBackupForm::ViewLogFileItemClick() {
  QString name;
  if (SelectLogFileDialog(this, name)) ShowProt(name, true);
}

void TBackupForm::ProtViewClick() {
  // The question comes up only while the level bits are off. Whether it is declined or not, the
  // log is shown at the end.
  if ((FTask.TaskProtMode & lmLevelMask) == lmOff &&
      ConfirmMsg(_("Logging is disabled for opened task!\r\nChange settings?"))) {
    // A short log, unless the log dialog says more; the task has changed
    // either way.
    FTask.TaskProtMode = 1;
    // The dialog works on copies, so cancelling it leaves mode 1 and the old log name in the task.
    qint32 mode = FTask.TaskProtMode;
    QString name = FTask.TaskLogName;
    if (FHost->ShowLogDialog(BottomLeftPos(sbAuto), mode, name)) {
      FTask.TaskProtMode = mode;
      FTask.TaskLogName = name;
      // The option page is refilled only if it is the one on screen, so it does not go on showing
      // the old settings.
      if (CurrentMainPage() == mpOptions && Options->lbOptions->currentRow() == opLogSettings)
        Options->ShowOptionPage(opLogSettings);
      // Derived from the task after its new mode and name are in place.
      FTask.LastLogFile = TaskLastLogFile(FTask, FTask.LoadedTaskName);
    }
    Dest->ShowLogIndicator();
    SetEditStatus(esChanged);
    // Lets pending repaints, such as the log indicator, happen before the viewer opens.
    QApplication::processEvents();
  }
  ProtView(false, true);
}

void TBackupForm::ProtDelClick() {
  // An empty name means there is nothing to delete, and no confirmation is asked.
  const QString name = LogFileToDelete(FTask.LastLogFile, LogFileName);
  if (name.isEmpty()) {
    ShowErrorMsg(_("No log available!"));
    return;
  }
  if (!ConfirmMsgAt(mapToGlobal(QPoint(250, 50)),
                    SafeFormat(_("Delete log file \"%s\"?"), {QFileInfo(name).fileName()}), mbYes))
    return;
  // The return value becomes the last log, so the task does not keep the name of the deleted file.
  FTask.LastLogFile = DeleteLogFile(name, LogFileName);
}
