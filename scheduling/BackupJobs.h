#pragma once

// How the program hands backup work to the runs: a list of backup tasks or
// automatic-backup slots (RunBackupJobs, TAutoBackups), and below it one run
// of one backup task file (DoBackupJob, the backup engine). Both are plain
// values passed through function objects, so that the start of the program,
// the automatic backups and the engine can each be built and tested with a
// stand-in for the others.

#include "BackupConsts.h"
#include "ExitCodes.h"

#include <QDateTime>
#include <QString>

#include <functional>

struct TAutoTask;

// The exit code of a start that asks for a part of the program that is not
// built yet ("Unexpected error" to callers that read it).
inline constexpr int ExitCodeNotBuilt = ecNotBuilt;

// How RunBackupJobs is to read its task list.
enum TRunJobsMode : qint32 {
  rjDueSlots = 0,     // the automatic slots due at start or logon (list empty)
  rjTaskList = 1,     // the list: task files, "#" all active slots, "#0" on-request slots, "#n"
  rjLogoffSlots = 2,  // the slots due at log-off or shutdown (list empty)
  rjEditTask = 4,     // open the task file of the list in the task editor
};

struct TBackupJobsRequest {
  // Entries separated by ","; an entry holding a blank or a comma is in
  // double quotes (CutNextQuotedToken with "," and '"').
  QString TaskList;
  TRunJobsMode Mode = rjTaskList;
  TThreadPriority Priority = tpNormal;
  // iaNone: each automatic slot takes its own setting.
  TInteraction Interaction = iaNone;
  // The end action the run offers (or carries out) when it ends (the
  // engine's BuAction): brOK none, brShutdown, brLogOff, brStandby,
  // brHibernate. The run answers it as its result when it is to follow.
  TBuResult EndAction = brOK;
  // Task files of the list may end with an end action (their runs offer
  // the choice of one).
  bool AllowAction = false;
};

struct TRunOutcome {
  // rjTaskList: the first result other than brOK; brError when a task did
  // not end with the status OK (the list stops there). rjDueSlots: brWait
  // when a slot still waits for later today. An end action that is to
  // follow comes back as brShutdown, brLogOff, brStandby or brHibernate.
  TBuResult Result = brOK;
  // The program's exit code after the run: 0 success, 1 task not found, 2
  // destination not found, 3 source not found, 4 errors during backup, 5
  // aborted, 6 invalid task configuration.
  qint32 ExitCode = 0;
  // rjLogoffSlots: slot number x 100 + exit code of a failed slot, else 0.
  qint32 LastError = 0;
  // The log the user asked to see with "Log" in the final status of the
  // last run that offered it; empty: none. The window shows it.
  QString ShowLogFile;
};

// One run of one backup task file.
struct TBackupJobCall {
  // 1..16: the run of that automatic-backup slot; 0: a task file of a list;
  // -1: a task file after which the run may carry out an end action.
  qint32 Nr = 0;
  TInteraction Interaction = iaDelay;
  TThreadPriority Priority = tpNormal;
  QString TaskPath;
  // The end action offered (Nr -1 only).
  TBuResult EndAction = brOK;
  // Nr >= 1: the slot, as the run reads it: its name for the log header
  // ("Automatic backup %u: "), its start kind, and its alternating cycle
  // (SchedProps: the run kind and the step's folder of the destination).
  const TAutoTask *Slot = nullptr;
};

struct TBackupJobResult {
  // brError when the run failed or was cancelled; brRepeat: run it again.
  TBuResult Result = brError;
  // bsOK only for a run that went through; bsCancelAll when the user
  // cancelled every run that follows as well.
  TBuStatus Status = bsBroken;
  qint32 ExitCode = 0;
  // When the run started: a slot's last run time after it succeeded.
  QDateTime StartTime;
  // The log the user asked to see with "Log" in the final status; empty:
  // none.
  QString ShowLogFile;
};

using TBackupJobFunc = std::function<TBackupJobResult(const TBackupJobCall &Call)>;
