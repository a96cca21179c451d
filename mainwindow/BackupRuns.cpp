/*
 * Leads a backup from request to result: a job call and the command line values become a run
 * context, the job runs on the engine's thread, and its result is condensed for the automatic
 * backups. Real runs and simulations share RunPresented, which fills a copy of the context with
 * the progress display, dialogs and run control and then calls the job it was given. A stop signal
 * reaches the running job through an atomic pointer to its run control, which is set only while
 * the job runs.
 */
#include "BackupRuns.h"

#include "AutoTask.h"
#include "ConsoleProgress.h"
#include "CvUtils.h"
#include "ExitCodes.h"
#include "EngineThread.h"
#include "NativeNames.h"
#include "RunControl.h"
#include "RunInteraction.h"
#include "StopSignals.h"
#include "Translation.h"

#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <unistd.h>

TBackupRunOptions BackupRunOptionsOf(const TRunCommandValues &Values) {
  TBackupRunOptions o;
  o.CmdZip = Values.CmdZip;
  o.CmdTmPeriod = Values.CmdTmPeriod;
  o.CmdProtMode = Values.CmdProtMode;
  o.BuDir = Values.BuDir;
  o.ReplSourceDrv = Values.ReplSourceDrv;
  o.ReplSourceDir = Values.ReplSourceDir;
  o.CmdAltUser.Username = Values.CmdAltUser;
  o.SpecMode = Values.SpecMode;
  o.DelTemp = Values.DelTemp;
  o.WaitTime = Values.MsgWaitTime;
  // The one value here that does not come from Values.
  o.CallerId = CallerId;
  return o;
}

std::function<void(const QString &Line)> StandardErrorEcho(const QString &TaskName,
                                                           bool WithStatus) {
  // Both values are captured by copy because the returned function is called after this one has
  // returned.
  return [TaskName, WithStatus](const QString &Line) {
    // Lines starting with "*** " are the errors; the others pass only with WithStatus. For the
    // task "Docs" the line "*** x" is written as "Docs: *** x".
    if (!WithStatus && !Line.startsWith(QLatin1String("*** "))) return;
    // Names with bytes that are no text read as in the log ("\xNN").
    const QByteArray text =
        ReadableFileName(TaskName + QStringLiteral(": ") + Line).toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
  };
}

namespace {

// Job on the engine's thread with the collaborators of Presenter (signals
// cancel the run) put into a copy of Context.
TBackupRunResult RunPresented(
    const TBackupRunContext &Context, const TBackupRunPresenter &Presenter,
    const std::function<TBackupRunResult(const TBackupRunContext &Context)> &Job) {
  TBackupRunResult result;
  std::atomic<TRunControl *> control{nullptr};
  const TStopSignals stopSignals([&control] {
    if (TRunControl *c = control.load()) c->RequestCancel(true);
  });
  // The lambda works on locals of this function by reference and result is read right afterwards,
  // so RunOnEngineThread may return only when the job has ended.
  RunOnEngineThread([&] {
    TRunControl runControl;
    RunInteraction ui(Context.Interaction, Presenter.Dialogs);
    std::unique_ptr<TProgressSink> progress;
    TBackupRunContext context = Context;
    if (Presenter.MakeProgress) {
      progress = Presenter.MakeProgress(Context.Interaction);
    } else {
      if (isatty(STDERR_FILENO) == 1) progress = std::make_unique<TConsoleProgress>();
      // A run from an automatic slot is named after the slot's task, others after their file:
      // "/data/docs.buj" gives "docs.buj".
      const QString name = Context.Nr >= 1 && !Context.Slot.TaskName.isEmpty()
                               ? Context.Slot.TaskName
                               : QFileInfo(Context.TaskPath).fileName();
      context.LogEcho = StandardErrorEcho(name, !progress);
    }
    // Null when standard error is not a terminal and the presenter makes no display. This pointer
    // and the next two refer to objects of this lambda, so the context must not be kept beyond the
    // job.
    context.Progress = progress.get();
    context.Ui = &ui;
    context.Control = &runControl;
    context.LogUi = Presenter.LogUi;
    context.SelectTimeSlot = Presenter.SelectTimeSlot;
    control.store(&runControl);
    // The order matters. A signal before the store found a null pointer and cancelled nothing, so
    // it is picked up here; one after the store is handled by the callback. Asking first and
    // storing second would leave a gap between the two.
    if (TStopSignals::Raised()) runControl.RequestCancel(true);
    result = Job(context);
    // runControl ends with this lambda, so the pointer is withdrawn before a late signal could use
    // it.
    control.store(nullptr);
  });
  return result;
}

}  // namespace

TBackupRunResult RunBackupTaskFile(const TBackupRunContext &Context,
                                   const TBackupRunPresenter &Presenter) {
  return RunPresented(Context, Presenter,
                      [](const TBackupRunContext &C) { return DoBackupJob(C); });
}

TBackupRunResult RunLoadedBackupTask(TBackupTaskModel &Task, const TBackupRunContext &Context,
                                     const TBackupRunPresenter &Presenter) {
  // The engine works on its own copy; the caller's task takes the copy's
  // state back once the run is over.
  TBackupTaskModel copy = Task;
  const TBackupRunResult result = RunPresented(
      Context, Presenter, [&copy](const TBackupRunContext &C) { return DoDirectBackup(copy, C); });
  // Replaces the whole task, so changes made to Task while the run was going on are lost.
  Task = std::move(copy);
  return result;
}

// Works on the caller's Task by reference, without a copy, so Task has to stay alive and unchanged
// until the simulation is over.
TBackupRunResult SimulateLoadedBackupTask(const TBackupTaskModel &Task,
                                          const TBackupRunContext &Context,
                                          const TBackupRunPresenter &Presenter) {
  return RunPresented(Context, Presenter,
                      [&Task](const TBackupRunContext &C) { return DoSimulatedBackup(Task, C); });
}

TBackupRunContext BackupRunContextOf(const TBackupJobCall &Call, const TRunCommandValues &Values) {
  TBackupRunContext context;
  context.Nr = Call.Nr;
  context.TaskPath = Call.TaskPath;
  // A call that names no interaction mode runs with iaDelay.
  context.Interaction = Call.Interaction == iaNone ? iaDelay : Call.Interaction;
  context.Priority = Call.Priority;
  // Only end actions from brShutdown to brHibernate are passed on; other values become 0.
  context.BuAction =
      Call.EndAction >= brShutdown && Call.EndAction <= brHibernate ? qint32(Call.EndAction) : 0;
  context.Options = BackupRunOptionsOf(Values);
  // Without a slot, context.Slot keeps its defaults, and RunPresented then names the run after its
  // file.
  if (Call.Slot) {
    const TAutoTask &slot = *Call.Slot;
    context.Slot.TaskName = slot.TaskName;
    context.Slot.BuProcess = slot.BuProcess;
    context.Slot.NextTime = slot.NextTime;
    context.Slot.WeekDay = slot.WeekDay;
    context.Slot.SchedProps = slot.SchedProps;
  }
  return context;
}

TBackupJobResult BackupJobResultOf(const TBackupRunResult &Result) {
  TBackupJobResult r;
  r.Result = Result.Result;
  r.Status = Result.Status;
  r.ExitCode = Result.ExitCode;
  r.StartTime = Result.StartTime;
  if (Result.ShowLog) r.ShowLogFile = Result.LogFile;
  // Only values that claim success are replaced. An error with Status bsOK and exit code 5 becomes
  // bsBroken but keeps the 5.
  if (Result.Failed || Result.Result == brError) {
    if (r.Status == bsOK) r.Status = bsBroken;
    if (r.ExitCode == ecOK) r.ExitCode = ecFileErrors;
  }
  return r;
}
