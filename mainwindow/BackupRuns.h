#pragma once

// How this program runs backups of task files: each run is the engine's job
// entry (DoBackupJob, engine/BackupRun.h) on a thread of its own, while the
// calling thread keeps its event loop running; a run that asks to be
// repeated runs again. What shows a run is a presenter: by default the
// console (the progress on standard error when that is a terminal, nothing
// otherwise; messages as lines), which is all a batch run without a display
// needs. The main window passes its progress window and dialogs instead.
//
// SIGINT and SIGTERM during a run cancel it (and the runs after it) the way
// the progress window's "Cancel all" does: the run ends at the next file,
// with its log, its lock released and exit code 5.

#include "BackupRun.h"
#include "BackupJobs.h"
#include "StartRuns.h"

#include <functional>
#include <memory>

class TProgressSink;
class TTaskLogUi;
class UserInteraction;

struct TBackupRunPresenter {
  // The progress display of one run (made and used on the engine's
  // thread); null: the console's.
  TMakeProgressFunc MakeProgress;
  // The dialogs of runs that may ask (RunInteraction asks them by the mode);
  // null: nobody is asked.
  UserInteraction *Dialogs = nullptr;
  TTaskLogUi *LogUi = nullptr;
  // Asks for the time slot that "timeslot:" left open (on the engine's
  // thread); null: such a run is cancelled.
  std::function<bool(TTimePeriod &Period)> SelectTimeSlot;
};

// The echo of a run's log on standard error for a run that no window shows
// (TTaskLog::Echo): "<task>: <line>" for each error, and for the status
// line too unless the console's progress (on a terminal) shows it already.
std::function<void(const QString &Line)> StandardErrorEcho(const QString &TaskName,
                                                           bool WithStatus);

// The options of a run from the values of the command line.
TBackupRunOptions BackupRunOptionsOf(const TRunCommandValues &Values);

// One task file run to its end on the engine's thread (the caller repeats
// a run that answers brRepeat). Context holds the run's values (Nr, TaskPath, mode,
// options, slot); its collaborators are made here from Presenter.
TBackupRunResult RunBackupTaskFile(const TBackupRunContext &Context,
                                   const TBackupRunPresenter &Presenter = {});

// The loaded Task run at once as DoDirectBackup does (the run from the task
// editor), on the engine's thread; Task takes the state of the run back
// (counts, last run, status) when it is over.
TBackupRunResult RunLoadedBackupTask(TBackupTaskModel &Task, const TBackupRunContext &Context,
                                     const TBackupRunPresenter &Presenter = {});

// The simulation of the loaded Task (DoSimulatedBackup) on the engine's
// thread: what a run would copy and delete, in the task's log; nothing is
// written anywhere else.
TBackupRunResult SimulateLoadedBackupTask(const TBackupTaskModel &Task,
                                          const TBackupRunContext &Context,
                                          const TBackupRunPresenter &Presenter = {});

// The context of the run a backup request asks for (an automatic slot's
// values from its TAutoTask) with the options of the command line.
TBackupRunContext BackupRunContextOf(const TBackupJobCall &Call, const TRunCommandValues &Values);

// What the automatic backups read of a run's result. A run that failed is
// never reported as gone through (Status bsBroken unless it was cancelled)
// nor with exit code 0 (4 then).
TBackupJobResult BackupJobResultOf(const TBackupRunResult &Result);
