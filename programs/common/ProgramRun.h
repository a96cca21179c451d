#pragma once

// Running another program of the suite and waiting for it: the main program
// started by CvMailBackup, CvStarter and CvPlaner, or any program a
// companion starts and waits for.
//
// The program is started from an argument vector (never through a shell)
// and waited for in 100 ms steps while the event loop keeps running. The
// result tells the four ways a run can end apart: it ended with exit code
// 0; it ended with another exit code; it was ended by a signal (a crash, or
// killed); it could not be started (or the wait ended first). Result keeps
// the suite's number convention for callers that pass it on: 0, or the exit
// code with ChildErrorFlag (0x20000000) so that it is never mistaken for an
// error number of the start, or a Windows error number of the start.

#include <QString>
#include <QStringList>

#include <functional>

enum class TRunEnd {
  Success,     // exit code 0
  ExitCode,    // another exit code: ExitCode
  Crashed,     // ended by a signal: Signal (a crash, or killed)
  NotStarted,  // the program could not be started: Error
  Stopped,     // the wait ended before the program (time-out or cancel)
};

struct TProgramRun {
  TRunEnd End = TRunEnd::NotStarted;
  quint32 Result = 0;  // 0, ChildErrorFlag | code, 258, or a Windows error
  int ExitCode = 0;    // the program's exit code (ExitCode, Success)
  int Signal = 0;      // the signal that ended it (Crashed)
  QString Error;       // why it could not be started (NotStarted)
};

struct TRunOptions {
  QString WorkDir;          // empty: the current folder
  qint32 TimeoutMs = 0;     // 0: until the program ends
  QStringList Environment;  // "NAME=VALUE" over this process's environment
  // Asked while the program runs: true ends the wait (TRunEnd::Stopped);
  // the program goes on.
  std::function<bool()> Cancelled;
  // Called about every 100 ms while the wait runs (TExecOptions::Idle): a
  // program that waits on the thread of its windows lets them repaint here.
  std::function<void()> Idle;
};

// Starts Command (program and arguments) and waits for it.
TProgramRun RunProgramAndWait(const QStringList &Command, const TRunOptions &Options = {});

struct TProcessEnd;
// The run told by the result of a wait (WinExecute.h's convention) and how
// the program ended, for programs started and waited for in steps of their
// own (StartProcessAsUser, WaitForProcess).
TProgramRun ProgramRunOf(quint32 Result, const TProcessEnd &End);

// What a run of the main program means for the user: "" for success, the
// main program's result text (ExitCodeText) for an exit code, and texts of
// their own for a crash, a failed start and an ended wait.
QString MainProgramRunText(const TProgramRun &Run);
