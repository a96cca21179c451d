#pragma once

// Starting other programs and waiting for them: external programs of a task
// (with a time-out, hidden with their output captured, or through the
// desktop, elevated when needed), further instances of the program, and
// programs under another account.
//
// A program is always started from an argument vector: element 0 names the
// program (a path, or a name looked up in PATH), the others are its
// arguments, passed on unchanged. No shell ever sees them. A command line
// that the user wrote as text is split into its arguments first
// (SplitCommandLine), and placeholder values are then put into each
// argument on its own (SubstituteArguments), so a value holding blanks,
// quotes, ";" or "$(...)" stays one argument and is never interpreted.
//
// All waiting functions share one result convention:
//   0                      the program ran and ended with exit code 0;
//   258 (WAIT_TIMEOUT)     the time-out elapsed, or the wait was cancelled;
//   ChildErrorFlag | code  the program failed: it ended with the non-zero
//                          exit code "code" (callers take the low 16 bits),
//                          or it was ended by signal n (code 128 + n, as a
//                          shell reports it); 259 (STILL_ACTIVE) when the
//                          exit code was asked of a program still running;
//   any other value        a Windows error number of the start or the wait.
//
// Elevation goes through pkexec (polkit asks for the authorisation), another
// account through "sudo -n -u": an administrator's rule must allow it, and
// no password is ever passed on, stored or put on a command line. Where
// neither works, the functions fail with a clear error (ProcessErrorDetail).

#include "Exception.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class UserInteraction;

inline constexpr quint32 ChildErrorFlag = 0x20000000;
inline constexpr quint32 WaitTimeoutResult = 258;  // WAIT_TIMEOUT
inline constexpr quint32 StillActiveCode = 259;    // STILL_ACTIVE
inline constexpr quint32 PipeCreationFailed = 535;
inline constexpr quint32 InvalidHandleResult = 0x80070006;  // E_HANDLE

// Raised by StartProcess and StartProcessAsUser when a program cannot be
// started; the message is the system's text (and, for another account, the
// reason and the error number).
class EProcessError : public Exception {
 public:
  EProcessError(const QString &Msg, quint32 ErrorCode) : Exception(Msg), FErrorCode(ErrorCode) {}
  quint32 ErrorCode() const { return FErrorCode; }

 private:
  quint32 FErrorCode;
};

// Capture flags of ExecuteAndCapture (combined by or).
enum : quint8 {
  // Hidden, its standard output captured.
  cfCapture = 1,
  // With cfCapture: standard error into the same capture.
  cfStdErr = 2,
  // With cfCapture: nothing captured, and the program (its process group) is
  // ended right after the wait, so one still running at the time-out stops.
  cfTerminate = 4,
  // With cfCapture and no output list: a non-empty output is shown to the
  // user (UserInteraction::ShowText).
  cfShowOutput = 8,
  // Failures of the capture set-up are shown to the user as well
  // (UserInteraction::ShowError; the warning output without one).
  cfShowErrors = 16,
};

// The reason behind the last failure of this thread that its number does
// not tell (no pkexec, no sudo rule, ...); empty when there is none.
QString ProcessErrorDetail();

// ---- Command lines ---------------------------------------------------------------

// The arguments of a command line in the suite's form: separated by blanks,
// double quotes group an argument ("" inside quotes is one quote). Nothing
// else is special.
QStringList SplitCommandLine(const QString &CommandLine);

// A placeholder value for the arguments of a command. Secret values (a
// password) are put into the arguments but never into log texts.
struct TArgumentValue {
  QString Placeholder;  // "%taskname%" (matched ignoring case)
  QString Value;
  bool Secret = false;
};
// Each argument with the placeholders replaced, one argument at a time.
QStringList SubstituteArguments(const QStringList &Args, const QList<TArgumentValue> &Values);
// The command for a log: the values put in, secret ones as "*****", and
// arguments with blanks or quotes quoted.
QString CommandLineForLog(const QStringList &Args, const QList<TArgumentValue> &Values);

// The argument vector that runs Command elevated through pkexec, in WorkDir
// and with the display of this session; empty without pkexec. With User it
// runs as that account instead of root ("pkexec --user").
QStringList ElevatedCommand(const QStringList &Command, const QString &WorkDir,
                            const QString &User = QString());
// The argument vector that runs Command as User through "sudo -n -u";
// empty without sudo.
QStringList AsUserCommand(const QString &User, const QStringList &Command);

// ---- Running and waiting ----------------------------------------------------------

// Runs Command (program and arguments) in WorkDir (the current folder when
// empty) and waits: a non-zero Timeout for its absolute value in
// milliseconds (258 when it elapses; the program keeps running unless
// cfTerminate ends it), 0 until the program ends or until CancelProcessWait
// (258); no wait here runs an event loop (see TExecOptions::Idle). With
// cfCapture the output is read while the program runs (any amount) and,
// unless the wait ended early, put into Output (split into lines) or shown
// (cfShowOutput).
// Output is UTF-8 when it is valid UTF-8, else the OEM code page. What is
// shown (cfShowOutput, cfShowErrors) goes through Ui.
quint32 ExecuteAndCapture(const QStringList &Command, const QString &WorkDir, quint8 Flags,
                          qint32 Timeout, bool ReadExitCodeAlways, QStringList *Output,
                          UserInteraction *Ui = nullptr);
// Stops the wait of a running ExecuteAndCapture without time-out.
void CancelProcessWait();

// How a program that was waited for ended. A program ended by a signal
// (a crash, or killed) gives ChildErrorFlag | (128 + signal) in the result
// convention, which an exit code of that value gives too; this tells them
// apart.
struct TProcessEnd {
  bool Ended = false;       // it ended (and was collected) during the wait
  int ExitCode = 0;         // its own exit code; 0 when a signal ended it
  int Signal = 0;           // the signal that ended it; 0 when it exited
  bool CoreDumped = false;  // the signal left a core dump
};

// Further settings of one start (the overload of ExecuteAndCapture below).
struct TExecOptions {
  // "NAME=VALUE" entries put into the program's environment over those of
  // this process (a secret handed over this way never shows in the process
  // list, which every user can read; the environment only its owner).
  QStringList Environment;
  // Asked while the program runs, with and without a time-out: true ends
  // the wait (258) as CancelProcessWait does. The program goes on.
  std::function<bool()> Cancelled;
  // Without cfCapture: standard output and error go nowhere instead of to
  // those of this process.
  bool DiscardOutput = false;
  // Receives how the program ended (Ended false when the wait ended first).
  TProcessEnd *End = nullptr;
  // Written to the program's standard input, which ends after it (at most
  // PIPE_BUF bytes; empty: standard input is /dev/null). A secret handed
  // over this way stays out of the process list and the environment; the
  // caller wipes it.
  QByteArray Input;
  // Called about every 100 ms while the wait runs, on the waiting thread: a
  // caller that waits on a thread that shows windows lets them repaint (and
  // a button call CancelProcessWait) here.
  std::function<void()> Idle;
};
// ExecuteAndCapture with Options; the cancel of CancelProcessWait applies
// only when Options brings no Cancelled of its own.
quint32 ExecuteAndCapture(const QStringList &Command, const QString &WorkDir, quint8 Flags,
                          qint32 Timeout, bool ReadExitCodeAlways, QStringList *Output,
                          UserInteraction *Ui, const TExecOptions &Options);

// A started program, owned by the caller: WaitForProcess closes it once the
// program has ended, CloseProcessHandle (or letting it go) closes it at any
// time without ending the program.
class TChildProcess;
struct TChildProcessCloser {
  void operator()(TChildProcess *Process) const;
};
using TProcessHandle = std::unique_ptr<TChildProcess, TChildProcessCloser>;

// Raise EProcessError when the program cannot be started.
TProcessHandle StartProcess(const QStringList &Command, const QString &WorkDir);
// 0 when User names an account of this computer that programs can be
// started as: the user database knows it, it does not begin with "-" (it
// would read as an option of sudo), and Domain is empty, "." or this
// computer's name. Otherwise ERROR_NO_SUCH_USER (1317) or ERROR_LOGON_FAILURE
// (1326), and Reason says why.
quint32 CheckUserAccount(const QString &User, const QString &Domain, QString *Reason = nullptr);
// Command runs as User through "sudo -n -u User" when a sudo rule lets this
// account start it without a password (checked first); as the current user
// it simply starts. Password is not used (sudo asks for none); the account
// must pass CheckUserAccount. Without such a rule the start fails, unless
// AllowPrompt (someone sits in front of the program): then it goes through
// "pkexec --user User", whose authorisation dialog may ask, and a wait for
// it gives 1223 (ERROR_CANCELLED) when the authorisation was dismissed and
// 5 when it was refused.
TProcessHandle StartProcessAsUser(const QString &User, const QString &Domain,
                                  const QString &Password, const QStringList &Command,
                                  const QString &WorkDir, bool AllowPrompt = false);
// The process id of a started program (0 for none).
qint64 ProcessId(const TProcessHandle &Process);
// Timeout in milliseconds, 0xFFFFFFFF or 0 without limit (a caller on a
// thread that shows windows waits in steps with a limit). 258 after a
// time-out keeps the handle open (unless ReadExitCodeAlways, which then gives
// ChildErrorFlag | 259 and closes it).
quint32 WaitForProcess(TProcessHandle &Process, quint32 Timeout, bool ReadExitCodeAlways);
// The same, and End receives how the program ended.
quint32 WaitForProcess(TProcessHandle &Process, quint32 Timeout, bool ReadExitCodeAlways,
                       TProcessEnd *End);
void CloseProcessHandle(TProcessHandle &Process);

// Opens File as the desktop does: a program is run with Parameters, a
// desktop entry (".desktop", also given as ".lnk") runs its command, any
// other file is opened by its application (xdg-open). Elevate runs it
// through pkexec. Waits as ExecuteAndCapture without cancel.
quint32 ShellExecuteAndWait(const QString &File, const QStringList &Parameters,
                            const QString &WorkDir, bool Elevate, qint32 Timeout,
                            bool ReadExitCodeAlways);
// Parameters as one text in the suite's command-line form.
quint32 ShellExecuteAndWait(const QString &File, const QString &Parameters, const QString &WorkDir,
                            bool Elevate, qint32 Timeout, bool ReadExitCodeAlways);
// Starts File with Parameters elevated through pkexec, in the current folder;
// false when the process runs elevated already or nothing could be started.
bool RunElevated(const QString &File, const QStringList &Parameters);
