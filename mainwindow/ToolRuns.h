#pragma once

// How this program runs a restore, verify or clean-up task file handed to it
// (by the lists of the command line's "-restore", "-verify", "-clean" and of
// scheduled tasks, ToolTaskBatch.h, or by a Start button): shown by the console (the progress on
// standard error when that is a terminal) and answered by the run's interaction mode, which is all
// a batch run without a display needs. The main window passes its progress window and dialogs
// instead.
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
  TMakeProgressFunc MakeProgress;
  // The dialogs of runs that may ask (asked by the mode); null: nobody.
  UserInteraction *Dialogs = nullptr;
  // The restore window's scan window, password prompts and confirmation;
  // null: unattended. The one source of them for every run of the program,
  // started in a window or from a list of the command line.
  TRestoreUi *RestoreUi = nullptr;
};

// The run of one restore, verify or clean-up task file (TStartRuns::ToolTasks): the
// wait time, end action and interaction of the call; Presenter.Dialogs, or
// else the call's dialogs, answer what the mode lets the run ask. A run that
// ends with brError and no exit code of its own gives 4.
TRunOutcome RunToolTaskFile(const TToolTaskCall &Call, const TRunCommandValues &Values,
                            const TToolRunPresenter &Presenter = {});
