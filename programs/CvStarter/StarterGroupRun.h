#pragma once

// The run of one group: the main program started with the group's options
// and checked task files under the group's account, one process for all
// tasks (sequential) or one process per task side by side (parallel), and
// the main program's exit codes turned into messages.
//
// Accounts. An empty account, or the current user's, starts the main
// program directly. Another account must be one of this computer (the user
// database knows it, and it does not begin with "-"); it is reached through
// "sudo -n -u" when an administrator's rule lets this user start the main
// program as that account without a password. In an interactive run (the
// user pressed "Start backup") pkexec may ask for the authorisation
// instead; an unattended run never waits at any prompt: the group fails,
// and the failure goes into the run log.
//
// Errors are reported as the run asks: an interactive run shows an error
// box, an unattended run adds "  *** <text>" to its run log and counts it.

#include "StarterGroups.h"
#include "WinExecute.h"

#include <QString>
#include <QStringList>

#include <functional>

// The lines of an unattended run's log and the number of its errors.
struct TRunLog {
  QStringList Lines;
  int ErrCount = 0;
};

// The results of RunAsUserAndWait and PollProcess besides 0 (success) and
// the main program's exit code (1 to 6, and any other).
enum : int {
  RunStillRunning = -1,  // PollProcess: the program still runs
  RunCancelled = -2,     // the authorisation that pkexec asked for was dismissed
  RunStartFailed = 7,    // the program could not be started
  RunWaitFailed = 8,     // it could not be waited for, or it crashed
};

// The account split at its first "\" into domain and user name; an empty
// account is the current user's.
void SplitAccount(const QString &Account, QString &User, QString &Domain);

class TGroupRunner {
 public:
  QString CvPath;          // the main program
  QString AIniPath;        // the settings folder given with an absolute "ini:"; passed on
  TRunLog *Log = nullptr;  // the run log (task lines, and errors of unattended runs)
  // The error box of an interactive run; ShowErrorMsg when not set.
  std::function<void(const QString &Text)> ShowError;
  // The pause after each start of a parallel run, with the events running.
  int ParallelStartPauseMs = 500;

  // Runs the checked tasks of Group and waits until they have ended.
  // Interactive: the user started it (error boxes; pkexec may ask). False
  // only when the user dismissed an authorisation prompt; true when the run
  // took place, with or without errors, or the group had no tasks.
  bool RunGroup(const TTaskProperties &Group, bool Interactive);

  // The main program's command for Group: CvPath and StarterArguments.
  QStringList GroupCommand(const TTaskProperties &Group) const;

  // Starts Command as Account ("user" or "domain\user"; empty: the current
  // user) without waiting. False with ErrorText "Error on starting
  // Corvane: ..." when it cannot be started.
  bool StartAsUser(const QString &Account, const QStringList &Command, bool Interactive,
                   QString &ErrorText, TProcessHandle &Process);
  // Waits at most 100 ms for a program of StartAsUser: RunStillRunning while
  // it runs (the handle stays), else the result of RunAsUserAndWait.
  int PollProcess(TProcessHandle &Process, QString &ErrorText);
  // Starts Command as Account and waits for its end in 100 ms steps with the
  // events running. 0; the main program's exit code with "Error reported by
  // Corvane: <text>!"; RunStartFailed with the start's text; RunWaitFailed
  // with "Error on executing Corvane: ..." (a crash says which signal);
  // RunCancelled.
  int RunAsUserAndWait(const QString &Account, const QStringList &Command, bool Interactive,
                       QString &ErrorText);

 private:
  // The text of an error: a box (interactive) or the run log (unattended).
  void Report(const QString &Text, bool Interactive);
  // The box after a main program's result, unless exit code 4 ("Errors
  // during backup") in a mode whose status window shows them already.
  void ReportResult(int Result, const QString &Text, const TTaskProperties &Group,
                    bool Interactive);
  void LogLine(const QString &Line);
  int SequentialRun(const TTaskProperties &Group, bool Interactive);
  void ParallelRun(const TTaskProperties &Group, bool Interactive);
};
