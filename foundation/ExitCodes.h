#pragma once

// The exit codes of the suite's runs: backups, restores, verifications and
// clean-ups, and the main program that runs them. Scripts, scheduled tasks
// and the automatic-backup slots ("ErrorStatus") read them: the numbers are
// documented and never change. A plain enumeration: the code is handed to
// the process as it is, and a child's code comes back as a number.

#include <QtGlobal>

enum TExitCode : qint32 {
  ecOK = 0,
  ecTaskNotFound = 1,  // the task file was not found
  ecDestination = 2,   // the destination is not usable
  ecSource = 3,        // a source folder not found; for a restore, an empty backup
  ecFileErrors = 4,    // errors during the run (the failed files are in the log)
  ecStopped = 5,       // cancelled, the destination full, or the FTP connection lost
  ecInvalidTask = 6,   // the task cannot run as it is
  ecNotBuilt = 70,     // a kind of run this build does not have
};
