#pragma once

// The automatic backups in a start of the main program: the runner gets the
// program's slots, settings file, logon time and backup run; its timer runs
// while the program stays in the notification area, stops before the
// machine sleeps and runs again after waking; at the end of an automatic
// start the autostart entry follows the slots.

#include "AutostartLink.h"
#include "StartRuns.h"

class TAutoBackups;
class TProgramEnd;
class TStartDispatcher;
class TTaskLogUi;
class UserInteraction;
struct TProgramFrame;

// After InitProgram: the runner's settings from the frame; its backup run
// is ProgramBackupJob with the frame's command-line values, Dialogs,
// SelectTimeSlot, MakeProgress and LogUi.
void SetUpAutoBackups(TAutoBackups &AutoBackups, TProgramFrame &Frame,
                      UserInteraction *Dialogs = nullptr, TSelectTimeSlotFunc SelectTimeSlot = {},
                      TMakeProgressFunc MakeProgress = {}, TTaskLogUi *LogUi = nullptr);

// The timer follows the program: it runs after the automatic start when the
// program stays resident, stops before sleep and runs again StartupDelay
// seconds after waking (while resident). The exit code of the timer's runs
// becomes the program's; write errors of the run states are reported as
// the settings file's. An automatic start that stays resident updates its
// autostart entry then (one that ends does so at its end).
void ConnectAutoBackups(TAutoBackups &AutoBackups, TProgramFrame &Frame,
                        TStartDispatcher &Dispatcher, TProgramEnd &End);

// The autostart entry that the frame's slots and "Keep running in
// background" ask for (nothing with "disable").
TAutostartLink ProgramAutostartLink(const TProgramFrame &Frame);
TAutostartChange UpdateProgramAutostartLink(const TProgramFrame &Frame);
