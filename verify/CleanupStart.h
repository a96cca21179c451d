#pragma once

// Running a clean-up task file from outside the clean-up window: the main
// window's clean-up list, the command line ("-clean x.cuj") and scheduled
// tasks. StartCleanup frames the run as the restore and verify entries do:
// the computer kept awake, the task read, its log opened, the run started,
// a failure before the run got going logged and mailed as an error, the log
// closed. Clean-up of FTP server directories is not built: such a task
// fails with the program's "not built" exit code and says so.

#include "CleanupRun.h"

#include <QString>

struct TCleanupStartResult {
  TBuResult Result = brError;
  TExitCode ExitCode = ecOK;
  QString Message;  // the failure logged and mailed by the entry
  QString LogFile;
  TCleanupRunResult Run;
};

TCleanupStartResult StartCleanup(const QString &TaskFile, const TCleanupRunContext &Context,
                                 qint32 CmdProtMode = -1);
