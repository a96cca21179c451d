#pragma once

// The initialisation of the main program between its command line and its
// first start-timer tick, without its windows: the environment (user,
// rights, event source), the settings file and its loading, the first-start
// decisions, the values the command line hands to the runs, the program's
// exit code and the interval of the first tick. The main window adds its
// own part (icons, printer, styles) and shows what the start screen asks.

#include "AutoTaskList.h"
#include "CommandLine.h"
#include "ProgramSettings.h"
#include "SettingsFile.h"
#include "StartRuns.h"
#include "UpdateSettings.h"

#include <QDateTime>
#include <QString>

class TStartUi;

// Intervals of the start timer's first tick, in milliseconds.
inline constexpr int StartTickAuto = 3000;          // "auto": the delay is armed then
inline constexpr int StartTickWithoutScreen = 500;  // no start screen
inline constexpr int StartTickWithScreen = 1500;

// What a start of the program knows once it is initialised; the start
// dispatcher and the main window work on it.
struct TProgramFrame {
  quint8 StartFlags = 0;  // of the pre-scan (TStartFlag)
  TStartOptions Options;  // of the command line
  TSettingsLocation Location;
  TSettingsFile Settings;       // the loaded settings file
  TAutoTaskList AutoTasks;      // its automatic-backup slots
  TUpdateSettings Updates;      // the update check's state ("Corvane.cfg")
  bool SettingsLoaded = false;  // the settings file existed

  QString DefTaskDir;  // "<Documents>/Corvane/"
  QString ProfPfad;    // the user's home folder, with trailing "/"
  QDateTime LogonTime;
  bool IsBatch = false;  // the user's session is a batch logon (cron, a scheduled job)
  bool IsAdmin = false;
  bool IsElevated = false;

  bool NoSplash = false;  // no start screen
  bool DownTask = false;  // an end-of-session action is pending
  TRunCommandValues RunValues;
  int StartInterval = StartTickWithScreen;
  // The program file that parallel child runs start (this program).
  QString ProgramFile;
};

// The window creation's share: the environment, the built-in settings, the
// settings file named by Location (completed by CompleteSettingsFile), and
// the flags the command line decides at once (no start screen for runs,
// a pending end action).
TProgramFrame CreateProgramFrame(quint8 StartFlags, const TStartOptions &Options,
                                 const TSettingsLocation &Location);

// The settings file reads and writes the frame's automatic-backup slots
// (emptied now); InitProgram does so before it loads the settings.
void ConnectAutoTaskSlots(TProgramFrame &Frame);

// The program initialisation: the command-line folders, the update check's
// settings ("Corvane.cfg"), loading the settings file with its
// automatic-backup slots (the first-start question through Ui when it is new
// and was not named on the command line; the icon-style question for a
// start without a run), the exit code 0, the values handed to the runs, the
// start screen and the interval of the first start-timer tick.
void InitProgram(TProgramFrame &Frame, TStartUi &Ui);

// The progress window stays on top: "status:ontop" yes, "status:normal" and
// "status:behind" no; otherwise the setting, except for parallel child runs
// (CvInstance above 1), which never do.
bool StatusWindowOnTop(TStatusStyle Style, bool StatusOnTopSetting, qint32 CvInstance);

// The interval of the first tick: StartTickAuto with "auto", else by the
// start screen.
int FirstStartInterval(bool StartTask, bool NoSplash);
