#pragma once

// How this program runs restore, verify and clean-up task files handed to it
// (the command line's "-restore", "-verify", "-clean", scheduled tasks):
// each task file in turn, shown by the console (the progress on standard
// error when that is a terminal) and answered by the run's interaction mode,
// which is all a batch run without a display needs. The main window passes
// its progress window and dialogs instead.
//
// SIGINT and SIGTERM during a run cancel it (and the runs after it): the run
// ends at the next file with its log and exit code 5.

#include "StartRuns.h"

#include <functional>
#include <memory>

class TProgressSink;
class TRestoreUi;
class UserInteraction;

struct TToolRunPresenter {
  // The progress display of one run; null: the console's.
  std::function<std::unique_ptr<TProgressSink>(TInteraction Mode)> MakeProgress;
  // The dialogs of runs that may ask (asked by the mode); null: nobody.
  UserInteraction *Dialogs = nullptr;
  // The restore window's scan window, password prompts and confirmation;
  // null: unattended.
  TRestoreUi *RestoreUi = nullptr;
};

// RunToolTasks: the entries of the list completed to full task-file names
// (the kind's extension) and run in turn; the list stops after a run that
// ended with brError. The outcome's result is the first result other than
// brOK, its exit code the last one a run set. Clean-up runs are
// reported as not built yet.
TRunOutcome RunToolTaskList(const TToolTasksRequest &Request, const TRunCommandValues &Values,
                            const TToolRunPresenter &Presenter = {});
