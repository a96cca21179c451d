#pragma once

// The command line of the main program.
//
// Users, desktop shortcuts, the folder entry of the file manager, scheduled
// jobs, the companion programs and the program itself (parallel child runs)
// start Corvane with options. One table of options serves both readings of a
// command line:
//  - the pre-scan (PreScanCommandLine) runs before anything else and only
//    gathers the start flags that decide about the single instance;
//  - the full parse (ParseCommandLine) fills the start options that the
//    program's initialisation and the start dispatcher act on.
// Both resolve a parameter through the same rows in the same order, so an
// abbreviation always means the same option ("-s" is "sched" in both).
//
// Syntax: "-" always starts an option; "/" starts one only when the text
// before the first ":" holds no further "/" and names no existing path (so
// "/home/u/x.buj" is a task file). The option name is compared without case
// and may be cut to any prefix; the first row of the table that matches
// wins. "name:value" options take everything after the first ":" as the
// value. A parameter beginning with "@" names a parameter file, one further
// parameter per line; every other parameter is a task entry.

#include "BackupConsts.h"
#include "ExitCodes.h"
#include "ProgramHelp.h"
#include "TimeSlot.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The start flags of the pre-scan.
enum TStartFlag : quint8 {
  sfBatch = 0x01,        // "force", "clean", "restore", "verify", "showlog", "directory:"
  sfAuto = 0x02,         // "auto": a second start in automatic mode ends silently
  sfOwnSettings = 0x04,  // "ini:", "portable"
  sfIndependent = 0x08,  // never by an option: a second start that runs its own backup
  sfEndAction = 0x10,    // "end:"
  sfEdit = 0x20,         // "edit"
  sfElevate = 0x40,      // "elevate"
};

// What a start of the program was asked to do. The names are those of the
// main window's fields that the options set; the initial values are those
// the main window has before the command line is read.
struct TStartOptions {
  // Folders and files ("portable", "ini:", "taskdir:", "logdir:",
  // "tempdir:", "zipname:", "backupdir:", "directory:", "repldrive:").
  bool IsPortable = false;
  QString IniName;
  QString DirName;
  QString LDir;
  QString TDir;
  QString AltZip;
  QString SubDir;
  QString SDir;
  QString ReplSDrv;

  // End of the run ("end:", "suspend:").
  TDownMode LogOffMode = dmNone;
  bool LockDown = false;
  TSuspendMode SuspendMode = smNone;

  qint32 CallerId = 0;  // "sched", "startapp:"
  TThreadPriority BuThPr = tpNormal;
  qint32 StartDelay = 0;  // seconds
  TTimePeriod tp = [] {   // tmOff: none given
    TTimePeriod none;
    none.Mode = tmOff;
    return none;
  }();
  TStatusStyle StatusStyle = ssDefault;
  qint32 MsgWaitTime = -1;  // -1: no "wait:" given
  qint32 CvInstance = 0;
  qint32 BuM = 0;                       // 1 full, 2 differential, 3 incremental
  qint32 LogModeOverride = lmNotGiven;  // "-logmode:" (CmdLogModeWord etc.)
  bool AllowAction = true;
  qint32 NoActionOnError = 0;
  bool DoEdit = false;
  TInteraction InterActiveMode = iaNone;
  bool NoSplash = false;
  bool SoundOn = true;
  bool UpdateCheck = true;
  bool UseDarkMode = false;
  bool StayRun = false;
  bool NoAutoMenu = false;
  bool BuParallel = false;
  bool DelTemp = true;
  bool ResetForm = false;

  // "user:": the account that connects the task's network shares. A
  // password given with it is never kept: only the fact that one was given
  // (the start refuses it).
  QString User;
  bool UserPasswordGiven = false;

  // Run flags: the last of "auto", "showlog", "force", "clean", "verify",
  // "restore" on the command line wins.
  bool StartTask = false;
  bool ProtTask = false;
  bool ForceTask = false;
  bool CleanTask = false;
  bool VerifyTask = false;
  bool RestTask = false;

  bool Elevate = false;  // "elevate"

  // The task entries, separated by "," (JoinTaskNames: CutNextTaskName
  // takes the list apart again).
  QString CmdTasks;

  // Parameter files that could not be read, as given without the "@".
  QStringList MissingParameterFiles;
};

// The exit code of a start whose command line the program refuses (a
// password with "user:"): 6, "Invalid task configuration".
inline constexpr int InvalidCommandLineExitCode = ecInvalidTask;

// The pre-scan: the start flags of all parameters ("@" files expanded; their
// names relative to the current folder or absolute, since the settings folder
// is not known yet; an unreadable one is skipped).
quint8 PreScanCommandLine(const QStringList &Args);
// The flags of one parameter added to Flags.
void PreScanParameter(const QString &Parameter, quint8 &Flags);
// The parameters of the copy that "elevate" starts: every parameter as
// given, those of readable "@" files in their place (read as the pre-scan
// reads them), without "elevate" itself. An unreadable "@" file stays, so
// that the copy reports it.
QStringList ElevatedRestartArguments(const QStringList &Args);

// The full parse. SettingsFolder is where parameter files given by a bare
// name are looked for when they are not found as given.
TStartOptions ParseCommandLine(const QStringList &Args, const QString &SettingsFolder);
// One parameter (no "@" file) applied to Options.
void ParseOption(TStartOptions &Options, const QString &Parameter);

// A parameter file: found as given, else (for a relative name) in
// SettingsFolder. Each line is cut at its first ";" and trimmed; empty lines
// are dropped; a "|" splits a line in two. False when it cannot be read.
bool ReadParameterFile(const QString &Name, const QString &SettingsFolder, QStringList &Entries);

// Where the password of a "user:name:password" parameter begins; -1 when
// the parameter is no such option or holds no password. The program blanks
// it in its argument vector before anything else reads it.
qsizetype UserPasswordPosition(const QString &Parameter);

// The first parameter that is neither an option nor a parameter file: the
// task file handed to a running instance. Empty when there is none.
QString FirstBareParameter(const QStringList &Args);

// Seconds before a forced run starts: leading digits n; "M" among the next
// two characters multiplies by 60, then "R" among them makes it a random
// number from 1 to n (at least 1). "10" 10 s, "5M" 300 s, "30R" 1-30 s.
qint32 ParseDelay(const QString &Text);

// A time slot of "timeslot:" and "gap:", from a slot of all files by their
// modification time with Days 1, DayTime 06:00, Dat1 yesterday and Dat2
// Today: an optional "C" (creation time) or "B" (both times), then
// "yyyymmdd" (that day) or "yyyymmdd?yyyymmdd" (a span), "+date" (since),
// "-date" (before), "D" and a number (the last days), "O" and a number
// (older than), "T" and a date, "U" (since the last backup); any other
// character asks at the start of the run. Unreadable: Mode tmError.
TTimePeriod ParseTimeSlot(const QString &Text, const QDate &Today);
// Reads "yyyymmdd" at the front of Text and removes those 8 characters
// (also when they are no valid date). False when they are no valid date.
bool ParseDate8(QString &Text, QDate &Date);

// The start options as JSON (for the test switch of the program and for
// logs): every field; the password of "user:" never appears.
QJsonObject StartOptionsToJson(const TStartOptions &Options);

// What "-?", "--help" and "--man" print: the program, its syntax and the
// rows of the option table in their order, with their help texts.
TProgramHelp MainProgramHelp();
