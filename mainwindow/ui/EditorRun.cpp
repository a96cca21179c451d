/*
 * Settles the archive name for a run started from the task editor and then hands the editor's task
 * to the engine, as a simulation or as a real run. SettleZipName goes first, and the name it
 * yields is passed to RunEditorTask. Both runs share EditorRunContext, give the engine the
 * window's dialogs and log windows through a presenter, and reduce its answer to a TEditorRun.
 */
#include "EditorRun.h"

#include "BackupRuns.h"
#include "CvUtils.h"
#include "MainWindow.h"
#include "PathUtils.h"
#include "ProgramInit.h"
#include "ShowMessageDlg.h"
#include "TextEntryDlg.h"
#include "Translation.h"

#include <QFileInfo>

// When a confirmation is refused, ZipName is already filled, so the caller must go by the return
// value and not by an empty name.
bool SettleZipName(const TBackupTaskModel &Task, QPoint APos, QString &ZipName) {
  ZipName.clear();
  if (Task.ZipMethod() && Task.DestMethod() != TDestMethod::OneZip) {
    ZipName = MakeZipName(Task, Task.ZipName);
    return true;
  }
  if (Task.DestMethod() != TDestMethod::OneZip) return true;
  const QString title = _("Backup to zip archive");
  if (Task.ZipName.trimmed().isEmpty()) {
    QString name;
    if (!EnterText(APos, title, _("Filename:"), name)) return false;
    ZipName = MakeZipName(Task, name.trimmed());
    return true;
  }
  ZipName = MakeZipName(Task, Task.ZipName);
  // On FTP the archive is not looked up, so the question comes at each run and not just when the
  // archive exists.
  if (Task.BuFtp)
    return ConfirmMsgAt(
        APos, title + QStringLiteral("\r\n\"") + _("Write to zip archive: ") + ZipName + u'"');
  const QString archive = JoinPath(LogDestination(Task), ZipName);
  // With BakFiles set the existing archive raises no question.
  if (!Task.BakFiles && QFileInfo::exists(archive))
    return ConfirmMsgAt(
        APos, title + QStringLiteral("\r\n") +
                  SafeFormat(_("Archive \"%s\" already exists.\r\nDo you want to replace it?"),
                             {ZipName}));
  return true;
}

namespace {

// A run from the editor: the task's own values, the window's questions.
TBackupRunContext EditorRunContext(MainWindow &Window, const TBackupTaskModel &Task) {
  TBackupRunContext context;
  context.Nr = -1;
  context.TaskPath = Task.ActTaskName;
  context.Interaction = iaPrompt;
  context.Priority = Task.TaskPriority;
  context.Options.WaitTime = Window.Frame().RunValues.MsgWaitTime;
  context.Options.CallerId = CallerId;
  return context;
}

}  // namespace

// The presenter gets neither a progress window nor a time slot selection, and the log is named
// whether or not ShowLog is set.
TEditorRun SimulateEditorTask(MainWindow &Window, const TBackupTaskModel &Task) {
  TBackupRunPresenter presenter;
  presenter.Dialogs = Window.Dialogs();
  presenter.LogUi = Window.LogUi();
  const TBackupRunResult run =
      SimulateLoadedBackupTask(Task, EditorRunContext(Window, Task), presenter);
  return TEditorRun{run.Result, run.Failed, run.ExitCode, run.LogFile};
}

TEditorRun RunEditorTask(MainWindow &Window, TBackupTaskModel &Task, const QString &ZipName) {
  TBackupRunContext context = EditorRunContext(Window, Task);
  context.ZipName = ZipName;
  TBackupRunPresenter presenter;
  presenter.Dialogs = Window.Dialogs();
  presenter.LogUi = Window.LogUi();
  // Both lambdas hold Window by reference, so it must outlive the run.
  presenter.MakeProgress = [&Window](TInteraction) { return Window.MakeRunProgress(); };
  presenter.SelectTimeSlot = [&Window](TTimePeriod &Period) {
    return Window.SelectTimeSlot(Period);
  };
  const TBackupRunResult run = RunLoadedBackupTask(Task, context, presenter);
  return TEditorRun{run.Result, run.Failed, run.ExitCode, run.ShowLog ? run.LogFile : QString()};
}
