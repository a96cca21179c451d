// The task editor: opening and saving tasks, and the question before
// changes would be lost.

#include "BackupForm.h"

#include "BackupTaskFile.h"
#include "CodePages.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DestinationPanel.h"
#include "DirectoriesPage.h"
#include "ExtSysUtils.h"
#include "FileUtils.h"
#include "HistoryList.h"
#include "PathUtils.h"
#include "PwdDlg.h"
#include "ShowMessageDlg.h"
#include "TaskSettingsPage.h"
#include "ToolsPanel.h"
#include "Translation.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

const QString TaskExt = QStringLiteral("buj");

QString TaskFileFilter() { return SafeFormat(_("Backup tasks (*.%s);;all (*)"), {TaskExt}); }

// The folder of Name when it exists, else the task folder.
QString StartFolder(const QString &Name) {
  const QString dir = QFileInfo(Name).absolutePath();
  if (!Name.isEmpty() && QFileInfo(dir).isDir()) return dir;
  return CurrentTaskDir;
}

}  // namespace

int TBackupForm::QuerySave() {
  if (!FInteractive || FTask.EditStatus != esChanged) return 0;
  ShowMainPage(mpDirectories);
  const QString question = FTask.ActTaskName.isEmpty()
                               ? _("Save new backup task?")
                               : SafeFormat(_("Save changed task to \"%s\"?"),
                                            {QFileInfo(FTask.ActTaskName).fileName()});
  switch (ConfirmYesNoMsgAt(ChecksAnchor(), question, mbNo)) {
    case mrYes:
      if (!CheckSourceAndDest() ||
          !ConfirmRiskyOptions(ChecksAnchor(), _("Do you really want to save this task?")))
        return 2;
      // A save that did not happen (refused, cancelled or failed) keeps the
      // editor open: the changes exist nowhere else.
      if (FTask.ActTaskName.isEmpty() ? SaveTaskAs() : SaveTask()) return 0;
      return 2;
    case mrNo:
      if (FTask.ActTaskName.isEmpty()) return 1;
      SetEditStatus(esSaved);
      return 0;
    default: return 2;
  }
}

bool TBackupForm::LoadTask(const QString &FileName) {
  ClearDirList();
  QString error;
  if (!ReadTaskFile(FTask, FileName, true, iaNone, &error)) {
    if (!error.isEmpty()) ShowErrorMsg(error);
    ShowTask();
    return false;
  }
  ACaptType = ctBuTask;
  FTask.ActTaskName = FileName;
  AddTaskToHistory(TaskList, FileName);
  ShowTask();
  Dirs->ShowCurrentEntry(true, ProgramSettings.StartSettings.ScanOnStart,
                         ProgramSettings.StartSettings.ScanOnStart);
  return true;
}

void TBackupForm::OpenTaskDialog(const QString &InitialDir) {
  if (QuerySave() >= 2) return;
  const QString name =
      QFileDialog::getOpenFileName(this, _("Select backup task"), InitialDir, TaskFileFilter());
  if (!name.isEmpty()) LoadTask(name);
  ShowToolsPage(tlDirs);
  ShowSelectionPage(spSubDirs);
}

void TBackupForm::LoadFromListClick(const QString &FileName) {
  const QString name = ExpandTaskFileName(FileName, TaskExt);
  if (QFileInfo::exists(name)) {
    if (QuerySave() < 2 && LoadTask(name)) {
      ShowSelectionPage(spSubDirs);
      ShowToolsPage(tlDirs);
    }
    return;
  }
  ShowErrorMsg(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {name}));
  TaskList->RemString(MakeRelativePath(CurrentTaskDir, name));
}

bool TBackupForm::SaveTask() {
  if (!FTask.TaskPwd.isEmpty()) {
    QByteArray typed;
    const bool ok =
        QueryAnsiPassword(_("Save current task"),
                          SafeFormat(_("To overwrite the task file:\r\n%s\r\nrequires a password!"),
                                     {FTask.ActTaskName}),
                          false, typed) == mrOk &&
        typed == StringToAnsi(FTask.TaskPwd);
    WipePassword(typed);
    if (!ok) {
      ShowErrorMsg(_("Unauthorized attempt to overwrite the taskfile!"));
      return false;
    }
  }
  QString error;
  if (!WriteTaskFile(FTask, FTask.ActTaskName, nullptr, &error)) {
    ShowErrorMsg(error);
    return false;
  }
  SetEditStatus(esSaved);
  ShowSelectionPage(spSubDirs);
  ShowToolsPage(tlDirs);
  return true;
}

bool TBackupForm::SaveTaskAs() {
  QString name = FTask.ActTaskName;
  if (!CheckDestination(_("Do you really want to save this task?"))) return false;
  name = QFileDialog::getSaveFileName(this, _("Save current task"),
                                      JoinPath(StartFolder(name), QFileInfo(name).fileName()),
                                      TaskFileFilter());
  if (name.isEmpty()) return false;
  name = AddFileExtension(name, TaskExt);
  if (name == FTask.ActTaskName) return SaveTask();
  // A task saved under a new name has no overwrite protection and starts
  // its version count anew.
  FTask.TaskPwd.clear();
  FTask.BackupCount = 1;
  QString error;
  if (!WriteTaskFile(FTask, name, nullptr, &error)) {
    ShowErrorMsg(error);
    return false;
  }
  FTask.ActTaskName = name;
  AddTaskToHistory(TaskList, name);
  ACaptType = ctBuTask;
  ShowTaskCaption();
  SetEditStatus(esSaved);
  ShowToolsPage(tlDirs);
  return true;
}
