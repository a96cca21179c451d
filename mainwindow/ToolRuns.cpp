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

#include <atomic>
#include <exception>

#include <unistd.h>

namespace {

TRestoreStartResult RunRestoreTaskFile(const QString &TaskFile, const TToolTasksRequest &Request,
                                       const TRunCommandValues &Values,
                                       const TToolRunPresenter &Presenter) {
  TRestoreStartResult result;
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
      result = StartRestore(TaskFile, context, Values.CmdProtMode);
    } catch (const std::exception &e) {
      // Nothing may leave the engine's thread.
      result.Result = brError;
      result.ExitCode = 4;
      result.Message = QString::fromUtf8(e.what());
    }
    control.store(nullptr);
  });
  return result;
}

}  // namespace

TRunOutcome RunToolTaskList(const TToolTasksRequest &Request, const TRunCommandValues &Values,
                            const TToolRunPresenter &Presenter) {
  if (Request.Kind != TToolKind::Restore)
    return RunNotBuilt(ToolKindText(Request.Kind) + QStringLiteral(": ") +
                       _("this run is not built yet."));
  TRunOutcome outcome;
  for (const QString &entry : TaskListEntries(Request.TaskList)) {
    const QString file = ExpandTaskFileName(entry, ToolKindExtension(Request.Kind));
    const TRestoreStartResult r = RunRestoreTaskFile(file, Request, Values, Presenter);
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
