#pragma once

// Running a task's external programs: the one before the backup (whose exit
// code may cancel the run) and the one after it. The command line is the
// user's text with placeholders; it is split into an argument vector first
// and every placeholder is replaced inside its own argument, so that a value
// with blanks, quotes, "%", "$" or ";" stays one argument, unchanged. No
// shell ever reads it.
//
// How a file is run (by the extension of the first argument):
//   ".sh"            as a script file: directly when it is executable and
//                    starts with "#!", else through /bin/sh;
//   ".ps1"           through pwsh ("-File"), when PowerShell is installed;
//   ".bat", ".cmd", ".vbs"   refused: Windows has the only interpreters;
//   ".lnk", ".desktop"       the desktop entry's command, with the further
//                    arguments of the command line appended;
//   anything else    directly (an executable, or a script with a "#!" line).
// A relative name is looked for in the task folder (scripts and shortcuts
// only there), then in the program's folder and the system's program folder
// ("%sysdir%"), never along PATH.
//
// "%password%" makes the run ask for a password (only where the run may
// ask: an unattended run fails instead). The password never goes into the
// argument vector, which every local user can read: the placeholder stands
// for nothing there (an argument that is the placeholder alone is left
// out), and the program gets the password in the environment variable
// CORVANE_PASSWORD and as one line on its standard input (an elevated
// program, whose environment pkexec clears, on its standard input only).
// It never reaches the log, the messages or the mail; they show
// "<password prompt>".
//
// Elevation ("Prompt to run as administrator") goes through pkexec, and only
// in runs that may ask (iaPrompt, iaErrorPrompt): the authorisation needs
// somebody to give it.

#include "BackupConsts.h"
#include "ExternalProg.h"

#include <QString>
#include <QStringList>

#include <functional>

class TBackupTaskModel;
class TProgressSink;
class TTaskLog;
class UserInteraction;

// The environment variable that carries the password of "%password%".
inline constexpr char ExtProgPasswordVariable[] = "CORVANE_PASSWORD";

// Windows' ERROR_ELEVATION_REQUIRED: a program asks for administrator
// rights that the run cannot obtain.
inline constexpr qint32 ElevationRequiredCode = 740;

// TExtProgResult::Status.
enum : quint8 {
  xpNotRun = 0,       // empty command line, or the program is not active
  xpSuccess = 1,      // exit code 0 or accepted, or a time-out that counts as none
  xpFailed = 2,       // no password, not started, or timed out
  xpNotAccepted = 3,  // the exit code is not accepted
  xpNotFound = 4,     // the program file was not found
};

struct TExtProgResult {
  quint8 Status = xpNotRun;
  // The exit code (0..65535), 258 for a time-out, 0 for a password not
  // given, or the Windows error of the start.
  qint32 Code = 0;
};

// How a program file is run.
enum TExtProgKind : qint32 {
  pkProgram,      // an executable or a "#!" script
  pkShellScript,  // ".sh"
  pkPowerShell,   // ".ps1"
  pkBatch,        // ".bat", ".cmd": not on this system
  pkVbScript,     // ".vbs": not on this system
  pkShortcut,     // ".lnk", ".desktop"
};

// What a run knows that the placeholders, the search and the messages
// need. ExtProgEnvOf fills it from the task; the run sets Destination to
// the destination folder of the run and adds its cancel test and sink.
struct TExtProgEnv {
  QString TaskName;             // full path of the task file: "%taskname%"
  QString Destination;          // "%dest%" (a volume-label path is resolved, never asked)
  QString ZipName;              // "%zipname%": the archive name of the zip methods
  QString TaskDir;              // "%taskdir%", the working folder, relative script names
  QString ProgramDir;           // "%progpath%", relative program names
  QString SystemDir;            // "%sysdir%", relative program names last
  QString LogFile;              // "%logfile%": the task log in use
  bool HiddenCommands = false;  // the task stores its command lines enciphered
  TTaskLog *Log = nullptr;      // released while a program that names "%logfile%" runs
  TInteraction Mode = iaPrompt;
  UserInteraction *Ui = nullptr;  // questions, messages and a program's output
  // True ends the wait for the program ("Cancel" while it runs); it then
  // counts as timed out. Asked every 100 ms.
  std::function<bool()> Cancelled;
  TProgressSink *Sink = nullptr;  // shows the program while it runs (optional)
};

// TaskName (LoadedTaskName), Destination (the task's destination text),
// ZipName (for the zip methods), HiddenCommands (CmdEnc), LogFile (the log's
// file, else the task's), the task folder CurrentTaskDir, ProgramDir and
// the system folder.
TExtProgEnv ExtProgEnvOf(const TBackupTaskModel &Task, TTaskLog *Log, TInteraction Mode,
                         UserInteraction *Ui);

// The command line with its placeholders replaced, "%password%" shown as
// "<password prompt>": the form of logs, messages and mails (arguments
// with blanks or quotes in double quotes).
QString ExpandExtProgPlaceholders(const QString &Cmd, const QString &StatusText,
                                  const TExtProgEnv &Env);
// The command as the run shows it: "Hidden command line" when the task
// enciphers its command lines; the raw command for Status -2; otherwise
// expanded with the status number Status (empty for -1).
QString CommandDisplayText(const TExternalProg &Prog, qint32 Status, const TExtProgEnv &Env);

// The program file that the first argument Token names (already expanded),
// and how it is run; false when there is none (see the search above).
bool FindExternalProgram(const QString &Token, const TExtProgEnv &Env, QString &Path,
                         TExtProgKind &Kind);

// Runs Prog and waits for it (up to its time-out), writes the log lines and,
// in the modes that may ask, the messages. Status is -1 for the program
// before the backup, else the run's status number ("%status%").
TExtProgResult RunExternalProgram(const TExternalProg &Prog, const TExtProgEnv &Env, qint32 Status);

// The progress display while a program runs: the destination, AHint ("External
// program before backup") and the shown command; its Cancel button then
// asks the run to stop waiting (lsWaiting). Nothing without a sink.
void ShowExternalProgramPrompt(TProgressSink *Sink, const QString &Destination,
                               const QString &AHint, const QString &APrompt);

// ---- The two moments of a run --------------------------------------------------

// The outcome of the program before or after the backup, as the run uses it.
struct TExtProgStep {
  bool Ran = false;     // the program was active and was run (or looked for)
  bool GoOn = true;     // the backup goes on (false: a program before failed)
  bool Failed = false;  // it ran and did not succeed ("External program failed")
  TExtProgResult Result;
  // The line for the mail report ("  ### ..."); empty when none.
  QString MailLine;
};

// Whether the program after runs for the run's StatusCode (0 success, 2 or
// 5 cancelled, else errors) and CopyCount, by the skip bits of its
// ErrorLevel.
bool PostProgramDue(const TExternalProg &Post, qint32 StatusCode, qint32 CopyCount);

// The program before the backup, when it is active: shown in the sink,
// run, and judged. Status 2 or 3 cancel the run; a program not found does
// not.
TExtProgStep RunProgramBefore(const TExternalProg &Pre, const TExtProgEnv &Env);
// The program after the backup, when it is active: run when PostProgramDue,
// else the line "  ### External program after backup was skipped [n]"
// goes to the log.
TExtProgStep RunProgramAfter(const TExternalProg &Post, const TExtProgEnv &Env, qint32 StatusCode,
                             qint32 CopyCount);
