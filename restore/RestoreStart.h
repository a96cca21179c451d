#pragma once

// Running a restore task file from outside the restore window: the main
// window's restore list, the command line ("-restore x.rsj") and scheduled
// tasks. StartRestore frames the run as every entry does: the computer kept
// awake (a logind inhibitor on sleep and idle), the task read, its log
// opened, the run (local or FTP) started, a failure before the run got
// going logged and mailed, the log closed.
//
// The windows of the restore task (editing, the start button, new tasks
// from backup tasks) build on the same pieces: RestoreTask.h for the task
// and its file, RestoreRun.h for the run.

#include "BackupConsts.h"
#include "RestoreRun.h"

#include <QString>

struct TRestoreStartResult {
  // brError for a failure or a cancel; otherwise the end action chosen in
  // the final status (brOK without one).
  TBuResult Result = brError;
  // The program's exit code after the run (RestoreRun.h).
  TExitCode ExitCode = ecOK;
  // The failure message shown, logged and mailed by the entry ("Could not
  // find directory: ...", "Connection to FTP server failed: ...",
  // "Canceled by user"); empty when the run reported for itself.
  QString Message;
  QString LogFile;  // the task log written
  TRestoreRunResult Run;
};

// Runs the restore task file TaskFile (a missing file reads as an empty
// task, whose location is missing). Context.TaskFile, Log and Mail are set
// by the entry itself; the other collaborators are the caller's. The
// command line's log mode, when given (not -1), replaces the task's.
TRestoreStartResult StartRestore(const QString &TaskFile, const TRestoreRunContext &Context,
                                 qint32 CmdProtMode = lmNotGiven);
