#pragma once

// The runs a start of the main program hands its work to: backup tasks
// (task files, automatic-backup slots) and restore, verify and clean-up task
// files. The start dispatcher decides what runs and what follows; the runs
// themselves are other parts of the program, reached through two function
// objects so that each can be built, and replaced in tests, on its own.
//
// A run is a synchronous call on the program's main thread. It may keep the
// event loop running while it works (its engine works on a thread of its
// own): timers, the notification icon and requests of later starts go on
// meanwhile, and the dispatcher takes care not to start anything twice.

#include "BackupConsts.h"
#include "TimeSlot.h"

#include <QString>

#include <functional>

// The exit code of a start that asks for a part of the program that is not
// built yet ("Unexpected error" to callers that read it).
inline constexpr int ExitCodeNotBuilt = 70;

// What the command line hands to every run, beside the task files. Empty
// texts and -1 mean "not given": the task file's own setting applies.
struct TRunCommandValues {
  QString CmdZip;           // "zipname:", without ".zip"
  TTimePeriod CmdTmPeriod;  // "timeslot:", "gap:"; Mode tmOff: none given
  qint32 CmdProtMode = -1;  // "logmode:": units digit the level, above 10 the old log goes
  QString BuDir;            // "backupdir:": sub-folder of the destination
  QString ReplSourceDrv;    // "repldrive:" (only with "force")
  QString ReplSourceDir;    // "directory:": a folder backed up instead of the task's
  QString CmdAltUser;       // "user:": the account name; a password is never handed on
  qint32 SpecMode = 0;      // "mode:": 1 full, 2 differential, 3 incremental
  bool DelTemp = true;      // false with "retain": keep an incomplete destination file
  TStatusStyle StatusStyle = ssDefault;
  bool StatusOnTop = false;  // the progress window stays on top
  qint32 CvInstance = 0;     // "xinst:": the number of a parallel child run
  qint32 MsgWaitTime = 5;    // seconds that self-closing messages wait
  bool WaitCmd = false;      // "wait:" was given
  bool SoundOn = true;
  QString CmdTaskDir, CmdLogDir, CmdTempDir;  // folders of the command line
};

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
};

using TBackupJobsFunc =
    std::function<TRunOutcome(const TBackupJobsRequest &Request, const TRunCommandValues &Values)>;

enum class TToolKind { Restore, Verify, Cleanup };

struct TToolTasksRequest {
  TToolKind Kind = TToolKind::Restore;
  QString TaskList;            // as TBackupJobsRequest::TaskList
  TBuResult SelAction = brOK;  // the end action to offer
  TInteraction Interaction = iaDelay;
};

// Runs the task files one after the other; the outcome of the last one that
// ran (brOK and exit code 0 when none ran); stops after one ending brError.
using TToolTasksFunc =
    std::function<TRunOutcome(const TToolTasksRequest &Request, const TRunCommandValues &Values)>;

struct TStartRuns {
  // An empty function is a run that is not built yet: it says so on the
  // standard error output and gives brError with ExitCodeNotBuilt.
  TBackupJobsFunc RunBackupJobs;
  TToolTasksFunc RunToolTasks;
};

// The runs of this build of the program (BatchRun.cpp).
TStartRuns ProgramStartRuns();

// The outcome of a run that is not built yet, after its message ("Corvane:
// " + Text) on the standard error output.
TRunOutcome RunNotBuilt(const QString &Text);

// The name of a tool kind in texts: "Restore task", "Verify task",
// "Cleanup task" (translated), and the extension of its task files.
QString ToolKindText(TToolKind Kind);
QString ToolKindExtension(TToolKind Kind);

// Calls the run (the not-built outcome for an empty function) while a logind
// lock keeps the machine from shutting down or sleeping in the middle of it
// (taken as far as logind allows; the run goes on without it).
TRunOutcome CallBackupJobs(const TStartRuns &Runs, const TBackupJobsRequest &Request,
                           const TRunCommandValues &Values);
TRunOutcome CallToolTasks(const TStartRuns &Runs, const TToolTasksRequest &Request,
                          const TRunCommandValues &Values);
