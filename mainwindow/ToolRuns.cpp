#include "ToolRuns.h"

#include "ConsoleProgress.h"
#include "CvUtils.h"
#include "RestoreStart.h"
#include "RestoreUi.h"
#include "RunControl.h"
#include "RunInteraction.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

// A signal that asks the running task to stop: the handler only sets the
// flag; a timer passes it on to the run's control.
std::atomic<int> gToolStopSignal{0};

extern "C" void OnToolStopSignal(int Signal) { gToolStopSignal.store(Signal); }

class TToolStopSignals {
 public:
  TToolStopSignals() {
    gToolStopSignal.store(0);
    struct sigaction action {};
    action.sa_handler = OnToolStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &FOldInt);
    sigaction(SIGTERM, &action, &FOldTerm);
  }
  ~TToolStopSignals() {
    sigaction(SIGINT, &FOldInt, nullptr);
    sigaction(SIGTERM, &FOldTerm, nullptr);
  }
  TToolStopSignals(const TToolStopSignals &) = delete;
  TToolStopSignals &operator=(const TToolStopSignals &) = delete;
  static bool Raised() { return gToolStopSignal.load() != 0; }

 private:
  struct sigaction FOldInt {};
  struct sigaction FOldTerm {};
};

QStringList ToolTaskEntries(QString List) {
  QStringList entries;
  while (!List.isEmpty()) {
    const QString entry = CutNextQuotedToken(List, u',', u'"');
    if (!entry.isEmpty()) entries.append(entry);
  }
  return entries;
}

TRestoreStartResult RunRestoreTaskFile(const QString &TaskFile, const TToolTasksRequest &Request,
                                       const TRunCommandValues &Values,
                                       const TToolRunPresenter &Presenter) {
  const TToolStopSignals stopSignals;
  TRunControl control;
  // The run checks for a stop between files and while a worker runs; a
  // signal reaches it through this timer, which runs while it waits.
  QTimer watch;
  watch.setInterval(100);
  QObject::connect(&watch, &QTimer::timeout, [&control] {
    if (TToolStopSignals::Raised()) control.RequestCancel(true);
  });
  if (QCoreApplication::instance()) watch.start();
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
  context.Control = &control;
  return StartRestore(TaskFile, context, Values.CmdProtMode);
}

}  // namespace

TRunOutcome RunToolTaskList(const TToolTasksRequest &Request, const TRunCommandValues &Values,
                            const TToolRunPresenter &Presenter) {
  if (Request.Kind != TToolKind::Restore)
    return RunNotBuilt(ToolKindText(Request.Kind) + QStringLiteral(": ") +
                       _("this run is not built yet."));
  TRunOutcome outcome;
  for (const QString &entry : ToolTaskEntries(Request.TaskList)) {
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
