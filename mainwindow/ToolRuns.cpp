/*
 * Runs one restore, verify or clean-up task file on the engine's thread and turns its result into
 * a TRunOutcome. RunToolTaskFile calls StartToolTaskFile, which builds the run's dialogs, progress
 * display and context on that thread. Meanwhile the calling thread passes stop signals on through
 * an atomic pointer to the run's control.
 */
#include "ToolRuns.h"

#include "BackupRuns.h"
#include "CleanupStart.h"
#include "ConsoleProgress.h"
#include "CvUtils.h"
#include "ExitCodes.h"
#include "EngineThread.h"
#include "RestoreStart.h"
#include "RestoreUi.h"
#include "RunControl.h"
#include "RunInteraction.h"
#include "StopSignals.h"
#include "Translation.h"
#include "VerifyStart.h"

#include <QFileInfo>

#include <atomic>
#include <exception>

#include <unistd.h>

namespace {

// What a run of one task file gives back to the list.
struct TToolFileResult {
  // Starts as a failure: a result that is never assigned reads as brError, and RunToolTaskFile
  // then replaces its ecOK by ecFileErrors.
  TBuResult Result = brError;
  qint32 ExitCode = ecOK;
  QString ShowLogFile;  // asked for with "Log" in the final status
};

TToolFileResult StartToolTaskFile(const TToolTaskCall &Call, const TRunCommandValues &Values,
                                  const TToolRunPresenter &Presenter) {
  TToolFileResult result;
  // Null as long as there is no control. The stop callback tests for that, because its timer can
  // fire before the engine's thread has made one.
  std::atomic<TRunControl *> control{nullptr};
  // The run works on the engine's thread and checks for a stop between
  // files and while a worker runs; this thread's event loop hands a stop
  // signal on meanwhile.
  const TStopSignals stopSignals([&control] {
    if (TRunControl *c = control.load()) c->RequestCancel(true);
  });
  // The lambda captures by reference, so this call has to last until the run is over; result is
  // read right after it.
  RunOnEngineThread([&] {
    TRunControl runControl;
    // iaNone becomes iaDelay here. Dialogs, progress and context must all get this value, not
    // Call.Interaction.
    const TInteraction mode = Call.Interaction == iaNone ? iaDelay : Call.Interaction;
    RunInteraction ui(mode, Presenter.Dialogs ? Presenter.Dialogs : Call.Dialogs);
    std::unique_ptr<TProgressSink> progress;
    TRestoreRunContext context;
    if (Presenter.MakeProgress) {
      progress = Presenter.MakeProgress(mode);
    } else {
      if (isatty(STDERR_FILENO) == 1) progress = std::make_unique<TConsoleProgress>();
      context.LogEcho = StandardErrorEcho(QFileInfo(Call.FileName).fileName(), !progress);
    }
    context.Interaction = mode;
    context.TaskName = Call.TaskName;
    context.WaitDelay = Call.WaitTime;
    // The test relies on the order of the TBuResult values: anything outside brShutdown to
    // brHibernate is handed on as 0.
    context.SelAction =
        Call.SelAction >= brShutdown && Call.SelAction <= brHibernate ? Call.SelAction : 0;
    context.Progress = progress.get();
    context.Ui = &ui;
    context.RestoreUi = Presenter.RestoreUi;
    context.Control = &runControl;
    control.store(&runControl);
    // A signal that came before the control was published is passed on here, before the run
    // starts, instead of at the next timer tick.
    if (TStopSignals::Raised()) runControl.RequestCancel(true);
    try {
      if (Call.Kind == TToolKind::Cleanup) {
        const TCleanupStartResult r = StartCleanup(Call.FileName, context, Values.CmdProtMode);
        result = {r.Result, r.ExitCode, r.Run.ShowLog ? r.LogFile : QString()};
      } else if (Call.Kind == TToolKind::Verify) {
        const TVerifyStartResult r = StartVerify(Call.FileName, context, Values.CmdProtMode);
        result = {r.Result, r.ExitCode, r.Run.ShowLog ? r.LogFile : QString()};
      } else {
        const TRestoreStartResult r = StartRestore(Call.FileName, context, Values.CmdProtMode);
        result = {r.Result, r.ExitCode, r.Run.ShowLog ? r.LogFile : QString()};
      }
    } catch (const std::exception &) {
      // Nothing may leave the engine's thread.
      result.Result = brError;
      result.ExitCode = ecFileErrors;
    }
    // Cleared before runControl goes out of scope, so that later ticks find null and not a
    // dangling pointer.
    control.store(nullptr);
  });
  return result;
}

}  // namespace

TRunOutcome RunToolTaskFile(const TToolTaskCall &Call, const TRunCommandValues &Values,
                            const TToolRunPresenter &Presenter) {
  const TToolFileResult r = StartToolTaskFile(Call, Values, Presenter);
  TRunOutcome outcome;
  outcome.Result = r.Result;
  outcome.ExitCode = r.ExitCode;
  outcome.ShowLogFile = r.ShowLogFile;
  if (r.Result == brError && outcome.ExitCode == ecOK) outcome.ExitCode = ecFileErrors;
  return outcome;
}
