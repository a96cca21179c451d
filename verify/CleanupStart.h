#pragma once

// Running a clean-up task file from outside the clean-up window: the main
// window's clean-up list, the command line ("-clean x.cuj") and scheduled
// tasks. StartCleanup frames the run as the restore and verify entries do:
// the computer kept awake, the task read, its log opened, the run started,
// a failure before the run got going logged and mailed as an error, the log
// closed. An FTP task connects first and goes into its folder; when that
// fails the run ends with "Connection to FTP server failed" (exit code 3)
// and nothing is deleted.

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
