#pragma once

// The groups of the starter: named lists of backup task files that run
// together through the main program, under one user account, with the
// options that say how the main program shows itself. A group is run by
// starting the main program with the group's options and its task files
// (StarterGroupRun.h).
//
// No account password belongs to a group: another account is reached
// through sudo or pkexec (WinExecute.h), which ask for none on a command
// line or in a file.

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// One task entry of a group: a task file and whether it runs (checked).
struct TGroupTask {
  QString FileName;
  bool Enabled = true;

  bool operator==(const TGroupTask &) const = default;
};

// How the main program shows its status window: the value of "Status",
// stored as its ordinal ("StatusWindow").
enum TStatusWindowMode : qint32 {
  swNone = 0,            // "None": -prompt:quiet
  swCloseAutomatic = 1,  // "Close automatically": -prompt:delay, -wait:
  swWaitForPrompt = 2,   // "Always wait for prompt": -prompt:wait
  swPromptOnErrors = 3,  // "Wait for prompt only on errors": -prompt:error, -wait:
  swShowOnErrors = 4,    // "Show only on errors": -prompt:silent
};

// The value of "-prompt:" for a status mode; "delay" for any unknown one.
QString StatusPromptValue(qint32 Status);
// Whether the mode passes its display time ("-wait:").
bool StatusHasWaitTime(qint32 Status);
// The captions of the modes in their order (translated).
QStringList StatusWindowCaptions();

class TTaskProperties {
 public:
  // A group named ADesc with the settings of Reset.
  explicit TTaskProperties(const QString &ADesc = QString());

  // Every setting to that of a new group (Index keeps its value).
  void Reset();
  void ClearTasks() { Tasks.clear(); }
  // Appends a task entry; its index.
  int AddTask(const QString &AFilename, bool AEnabled);
  bool IsChecked(int AIndex) const {
    return AIndex >= 0 && AIndex < Tasks.size() && Tasks[AIndex].Enabled;
  }
  void RemoveTask(int AIndex);

  QString Desc;       // the group's name
  QString User;       // the account: "user", or "domain\user"; empty: the current user
  QString AltLogDir;  // folder of the main program's task logs; empty: its own choice
  // Kept for the settings file of earlier versions, which asked for the
  // account's password at each run; nothing asks for one any more.
  bool PwdPrompt = true;
  bool NoSplash = false;   // "-hide"
  bool PlaySound = false;  // without it "-nosound"
  bool ParProc = false;    // one main program per task, side by side
  // "Run as administrator": refused on this system (the run says so in its
  // log); the main program runs with the group's account only.
  bool RunAs = false;
  qint32 Index = 0;       // position in the group list when it was added
  qint32 Delay = 5;       // seconds the status window stays ("-wait:")
  qint32 StartDelay = 0;  // seconds between the starts of a parallel run
  qint32 Status = swCloseAutomatic;
  QList<TGroupTask> Tasks;
};
// A clearer name for the same thing.
using TTaskGroup = TTaskProperties;

// The groups in the order the user keeps them; a group is addressed by its
// position.
using TGroupList = std::vector<TTaskProperties>;

// The position of the group named Name (compared ignoring case); -1.
int IndexOfGroup(const TGroupList &Groups, const QString &Name);

// The arguments that start the main program for Group, without the program
// itself and without task files, in this order: "-startapp:cvstarter",
// "-prompt:<mode>", "-ini:<IniPath>" (when not empty), "-logdir:<AltLogDir>"
// (when not empty), "-hide" (NoSplash), "-nosound" (not PlaySound),
// "-wait:<Delay>" (modes with a display time), "-force", "-noaction".
// Every value is one argument of its own, so no quoting is needed; a log
// shows the command with CommandLineForLog (WinExecute.h).
QStringList StarterArguments(const TTaskProperties &Group, const QString &IniPath);
