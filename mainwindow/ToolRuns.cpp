#include "ToolRuns.h"

#include "ConsoleProgress.h"
#include "CvUtils.h"
#include "EngineThread.h"
#include "RestoreStart.h"
#include "RestoreUi.h"
#include "RunControl.h"
#include "RunInteraction.h"
#include "StopSignals.h"
#include "Translation.h"
#include "VerifyStart.h"

#include <atomic>
#include <exception>

#include <unistd.h>

namespace {

// What a run of one task file gives back to the list.
struct TToolFileResult {
  TBuResult Result = brError;
  qint32 ExitCode = 0;
};

TToolFileResult RunToolTaskFile(const QString &TaskFile, const TToolTasksRequest &Request,
                                const TRunCommandValues &Values,
                                const TToolRunPresenter &Presenter) {
  TToolFileResult result;
  std::atomic<TRunControl *> control{nullptr};
  // The run works on the engine's thread and checks for a stop between
  // files and while a worker runs; this thread's event loop hands a stop
  // signal on meanwhile.
  const TStopSignals stopSignals([&control] {
    if (TRunControl *c = control.load()) c->RequestCancel(true);
  });
  RunOnEngineThread([&] {
    TRunControl runControl;
    const TInteraction mode = Request.Interaction == iaNone ? iaDelay : Request.Interaction;
    RunInteraction ui(mode, Presenter.Dialogs);
    std::unique_ptr<TProgressSink> progress;
    if (Presenter.MakeProgress)
      progress = Presenter.MakeProgress(mode);
    else if (isatty(STDERR_FILENO) == 1)
      progress = std::make_unique<TConsoleProgress>();
    TRestoreRunContext context;
    context.Interaction = mode;
    context.WaitDelay = Values.MsgWaitTime;
    context.SelAction =
        Request.SelAction >= brShutdown && Request.SelAction <= brHibernate ? Request.SelAction : 0;
    context.Progress = progress.get();
    context.Ui = &ui;
    context.RestoreUi = Presenter.RestoreUi;
    context.Control = &runControl;
    control.store(&runControl);
    if (TStopSignals::Raised()) runControl.RequestCancel(true);
    try {
      if (Request.Kind == TToolKind::Verify) {
        const TVerifyStartResult r = StartVerify(TaskFile, context, Values.CmdProtMode);
        result = {r.Result, r.ExitCode};
      } else {
        const TRestoreStartResult r = StartRestore(TaskFile, context, Values.CmdProtMode);
        result = {r.Result, r.ExitCode};
      }
    } catch (const std::exception &) {
      // Nothing may leave the engine's thread.
      result.Result = brError;
      result.ExitCode = 4;
    }
    control.store(nullptr);
  });
  return result;
}

}  // namespace

TRunOutcome RunToolTaskList(const TToolTasksRequest &Request, const TRunCommandValues &Values,
                            const TToolRunPresenter &Presenter) {
  if (Request.Kind == TToolKind::Cleanup)
    return RunNotBuilt(ToolKindText(Request.Kind) + QStringLiteral(": ") +
                       _("this run is not built yet."));
  TRunOutcome outcome;
  for (const QString &entry : TaskListEntries(Request.TaskList)) {
    const QString file = ExpandTaskFileName(entry, ToolKindExtension(Request.Kind));
    const TToolFileResult r = RunToolTaskFile(file, Request, Values, Presenter);
    outcome.ExitCode = r.ExitCode;
    if (r.Result == brError) {
      outcome.Result = brError;
      if (outcome.ExitCode == 0) outcome.ExitCode = 4;
      break;
    }
    if (outcome.Result == brOK) outcome.Result = r.Result;
  }
  return outcome;
}
