#pragma once

// Ending and awaiting other processes of the suite, for the small tools:
// Cvterminate and CvUninstall end the running main program, CvRestart
// waits for a program to end before it starts it again.
//
// A process is always held through a pidfd once it is found, so a number
// that the kernel hands to a new process in the meantime is never signalled
// or waited for. A signal goes only to a process of this user whose program
// file has the expected name.

#include <QList>
#include <QString>

// Waits up to WaitMs for process Pid to end (0: one look). True when it has
// ended (or never existed).
bool WaitForProcessEnd(qint64 Pid, int WaitMs);

// Sends SIGTERM to process Pid when it belongs to this user and runs a
// program file named ExeName, and waits up to WaitMs for its end. False
// with Error when it is not such a process or did not end in time.
bool TerminateVerifiedProcess(qint64 Pid, const QString &ExeName, int WaitMs,
                              QString *Error = nullptr);

// This user's processes that run the program file ImagePath (the full
// path, compared exactly).
QList<qint64> UserProcessesOf(const QString &ImagePath);

enum class TMainProgramEnd {
  NotRunning,  // no main program of this user runs
  Ended,       // it ended when asked, or after SIGTERM
  Refused,     // it answered that it will not end now
  Failed,      // it could not be ended: Error says why
};

// Ends the running main program of this user: asks its instance to end
// and waits for its process; an instance that does not answer
// within WaitMs (it hangs) gets SIGTERM, if it is this user's "Corvane".
// WaitMs also bounds each wait for the process to end.
TMainProgramEnd EndMainProgram(int WaitMs, QString *Error = nullptr);

// Waits up to WaitMs until no process of this user runs ImagePath. True
// when none is left.
bool WaitForProgramEnd(const QString &ImagePath, int WaitMs);
