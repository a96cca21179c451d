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
//
// The requests and outcomes of backup runs (TBackupJobsRequest,
// TRunOutcome) are those of the automatic backups (scheduling/BackupJobs.h),
// which carry out every backup request of this program.

#include "BackupConsts.h"
#include "BackupJobs.h"
#include "TimeSlot.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <memory>

class TProgressSink;
class TRestoreUi;
class TTaskLogUi;
class UserInteraction;

// What the command line hands to every run, beside the task files. Empty
// texts and -1 mean "not given": the task file's own setting applies.
struct TRunCommandValues {
  QString CmdZip;                   // "zipname:", without ".zip"
  TTimePeriod CmdTmPeriod;          // "timeslot:", "gap:"; Mode tmOff: none given
  qint32 CmdProtMode = lmNotGiven;  // "logmode:" (CmdLogModeWord, CmdLogDeletesOld)
  QString BuDir;                    // "backupdir:": sub-folder of the destination
  QString ReplSourceDrv;            // "repldrive:" (only with "force")
  QString ReplSourceDir;            // "directory:": a folder backed up instead of the task's
  QString CmdAltUser;               // "user:": the account name; a password is never handed on
  qint32 SpecMode = 0;              // "mode:": 1 full, 2 differential, 3 incremental
  bool DelTemp = true;              // false with "retain": keep an incomplete destination file
  TStatusStyle StatusStyle = ssDefault;
  bool StatusOnTop = false;  // the progress window stays on top
  qint32 CvInstance = 0;     // "xinst:": the number of a parallel child run
  qint32 MsgWaitTime = 5;    // seconds that self-closing messages wait
  bool WaitCmd = false;      // "wait:" was given
  bool SoundOn = true;
  QString CmdTaskDir, CmdLogDir, CmdTempDir;  // folders of the command line
};

using TBackupJobsFunc =
    std::function<TRunOutcome(const TBackupJobsRequest &Request, const TRunCommandValues &Values)>;

enum class TToolKind { Restore, Verify, Cleanup };

struct TToolTasksRequest {
  TToolKind Kind = TToolKind::Restore;
  QString TaskList;            // as TBackupJobsRequest::TaskList
  TBuResult SelAction = brOK;  // the end action to offer
  TInteraction Interaction = iaDelay;
  // Where a missing task file is reported in a run that may show it; null:
  // the standard error output.
  UserInteraction *Dialogs = nullptr;
};

// Runs the task files one after the other; the outcome of the last one that
// ran (brOK when none ran); stops after one ending brError.
using TToolTasksFunc =
    std::function<TRunOutcome(const TToolTasksRequest &Request, const TRunCommandValues &Values)>;

// One run of a restore, verify or clean-up task file: from a list of the
// command line, or from the Start button of the tools page.
struct TToolTaskCall {
  TToolKind Kind = TToolKind::Restore;
  QString FileName;  // the full name of an existing task file
  // Seconds the final status of the run waits before it closes itself.
  qint32 WaitTime = 0;
  // Verify runs: the log mode of a task file that has none of its own.
  qint32 LogMode = 0;
  TBuResult SelAction = brOK;  // the end action to offer
  TInteraction Interaction = iaPrompt;
  UserInteraction *Dialogs = nullptr;  // the desktop's dialogs, if any
  // Where FileName is a private copy of a task shown in a window: the name
  // the user knows it by (its file name; empty: not saved yet). Unset: the
  // name of FileName.
  std::optional<QString> TaskName;
};
// The result of the run (an end action it returns, or brError) and the
// program's exit code after it.
using TToolTaskFunc =
    std::function<TRunOutcome(const TToolTaskCall &Call, const TRunCommandValues &Values)>;

// The run of one task file of each kind; an empty function is a kind whose
// run is not built yet.
struct TToolTaskRuns {
  TToolTaskFunc Restore, Verify, Cleanup;
  const TToolTaskFunc &Of(TToolKind Kind) const {
    return Kind == TToolKind::Restore ? Restore : Kind == TToolKind::Verify ? Verify : Cleanup;
  }
};

struct TStartRuns {
  // An empty function is a run that is not built yet: it says so on the
  // standard error output and gives brError with ExitCodeNotBuilt.
  TBackupJobsFunc RunBackupJobs;
  TToolTasksFunc RunToolTasks;
  // The runs of single task files, which RunToolTasks and the Start buttons
  // of the tools page call.
  TToolTaskRuns ToolTasks;
};

class TAutoBackups;
class UserInteraction;

// The progress display of one run, made on the engine's thread (the main
// window's progress window, reached through a relay); null: the console's.
using TMakeProgressFunc = std::function<std::unique_ptr<TProgressSink>(TInteraction Mode)>;

// The runs of this build of the program (BatchRun.cpp): every backup
// request goes to the automatic backups, which run each task file through
// their DoBackupJob (the engine's run); lists of restore, verify and
// clean-up task files go through RunToolTaskFiles to the single runs of
// ToolTasks, each shown by MakeProgress.
TStartRuns ProgramStartRuns(TAutoBackups &AutoBackups, TMakeProgressFunc MakeProgress = {},
                            TRestoreUi *RestoreUi = nullptr);

// Lets the user choose the time slot that "timeslot:" left open; called on
// the engine's thread. True when one was chosen.
using TSelectTimeSlotFunc = std::function<bool(TTimePeriod &Period)>;

// One backup run of a task file in this build, with the values of the
// command line: the engine's run of the task file (BackupRuns.h) on a
// thread of its own, its progress in MakeProgress's display (the console's
// without one). Dialogs (the main window's, null without a display) answer
// the questions the run's interaction mode lets it ask; SelectTimeSlot (the
// main window's) asks for an open time slot; LogUi (the main window's)
// shows the list of errors of a task that asks for it.
TBackupJobFunc ProgramBackupJob(const TRunCommandValues &Values, UserInteraction *Dialogs = nullptr,
                                TSelectTimeSlotFunc SelectTimeSlot = {},
                                TMakeProgressFunc MakeProgress = {}, TTaskLogUi *LogUi = nullptr);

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
// A list of tool task files: RunToolTasks when set, else RunToolTaskFiles
// over ToolTasks (ToolTaskBatch.h).
TRunOutcome CallToolTasks(const TStartRuns &Runs, const TToolTasksRequest &Request,
                          const TRunCommandValues &Values);
// One tool task file (the Start buttons), under the same lock.
TRunOutcome CallToolTask(const TStartRuns &Runs, const TToolTaskCall &Call,
                         const TRunCommandValues &Values);
