#pragma once

// Running a verify task file from outside the verify window: the main
// window's verify list, the command line ("-verify x.vfj") and scheduled
// tasks. StartVerify frames the run: the computer kept awake, the task
// read, its log opened, the run (local or FTP) started, a failure before
// the run got going logged and mailed, the log closed.
//
// Exit codes beyond those of the run (VerifyRun.h): 6 the task names no
// backup location (or no reference folder where it must name one); 3 the
// FTP server could not be reached (a connection that asked for TLS never
// goes on without it).

#include "BackupConsts.h"
#include "VerifyRun.h"

#include <QString>

struct TVerifyStartResult {
  // brError for a failure or a cancel; otherwise the end action chosen in
  // the final status (brOK without one).
  TBuResult Result = brError;
  TExitCode ExitCode = ecOK;
  // The failure message shown, logged and mailed by the entry; empty when
  // the run reported for itself.
  QString Message;
  QString LogFile;  // the task log written
  TVerifyRunResult Run;
};

// Runs the verify task file TaskFile (a missing file reads as an empty
// task). Context.TaskFile, Log and Mail are set by the entry itself; the
// other collaborators are the caller's. The command line's log mode, when
// given (not -1), replaces the task's.
TVerifyStartResult StartVerify(const QString &TaskFile, const TVerifyRunContext &Context,
                               qint32 CmdProtMode = lmNotGiven);
