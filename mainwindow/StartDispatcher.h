#pragma once

// What a start of the program is for, decided once from its options, in
// this order: show a log ("showlog"), clean-up, verify, restore, a backup run
// ("force", "directory:" or an end action), the automatic mode ("auto"),
// else the interactive start with the main window.

#include "CommandLine.h"

// The exit code of a start that asks for a part of the program that is not
// built yet ("Unexpected error" to callers that read it).
inline constexpr int ExitCodeNotBuilt = 70;

// The backup run of a batch start: the task entries of Options.CmdTasks run
// one after the other (or as parallel child runs), with the options of the
// command line. Returns the process exit code (MainExitCode).
int RunBatchBackup(const TStartOptions &Options);

// Carries out the start and gives the process exit code. Messages go to the
// standard error output.
int DispatchStart(const TStartOptions &Options);
