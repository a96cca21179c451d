/*
 * Runs external programs: directly, as another user, with administrator rights, or through the
 * desktop's opener for documents. Every start goes through Spawn, which resolves the program, sets
 * up streams and signals and puts a TChildProcess into the handle. WaitFor then polls for the end
 * and drains the output, and ExitResult turns the exit code into the result. A program that
 * outlives its handle goes on running. gCancel is shared by the whole process, gDetail only by the
 * calls of one thread, so ProcessErrorDetail has to be read on the thread of the failed call,
 * before its next start.
 */
#include "WinExecute.h"

#include "CodePages.h"
#include "ExtSysUtils.h"
#include "NativeNames.h"
#include "SysError.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "WinApiUtils.h"
#include "WinShell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

// ---- The child process ------------------------------------------------------------

class TChildProcess {
 public:
  // Only closes the descriptors. Collecting a program that still runs is left to
  // TChildProcessCloser.
  ~TChildProcess() {
    if (PidFd >= 0) close(PidFd);
    if (OutFd >= 0) close(OutFd);
  }
  // True once the program has ended (and was reaped).
  bool Ended() {
    // After the reaping the pid may belong to a new process, so waitpid must not be called for it
    // again.
    if (Reaped) return true;
    int status = 0;
    pid_t r;
    do {
      r = waitpid(Pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // ECHILD means that the status was collected elsewhere, for example because SIGCHLD is
    // ignored. The program then counts as ended with exit code 0.
    if (r == Pid || (r < 0 && errno == ECHILD)) {
      Reaped = true;
      Status = r == Pid ? status : 0;
    }
    return Reaped;
  }
  // The exit code: the program's own, 128 + the signal that ended it, or
  // STILL_ACTIVE while it runs.
  quint32 ExitCode() {
    if (!Ended()) return StillActiveCode;
    if (WIFEXITED(Status)) return quint32(WEXITSTATUS(Status));
    // Signal 9 gives 137, as shells report it. A program can also exit with 137 by itself;
    // Describe keeps the two apart.
    if (WIFSIGNALED(Status)) return 128u + quint32(WTERMSIG(Status));
    return 1;
  }
  void Describe(TProcessEnd &End) {
    End = TProcessEnd();
    if (!Ended()) return;
    End.Ended = true;
    if (WIFSIGNALED(Status)) {
      End.Signal = WTERMSIG(Status);
      End.CoreDumped = WCOREDUMP(Status);
    } else if (WIFEXITED(Status)) {
      End.ExitCode = WEXITSTATUS(Status);
    }
  }
  // The -1 allows repeated calls and keeps the destructor from closing the same number again,
  // which could by then belong to another file.
  void CloseOutput() {
    if (OutFd >= 0) close(OutFd);
    OutFd = -1;
  }

  pid_t Pid = 0;
  int PidFd = -1;  // a descriptor that becomes readable when the program ends
  int OutFd = -1;  // the read end of the capture pipe
  bool Reaped = false;
  int Status = 0;
  // The program leads a process group whose id equals Pid, so Terminate can reach its children
  // too.
  bool OwnGroup = false;
  // Started through pkexec: its own exit codes 126 and 127 tell a dismissed
  // or refused authorisation.
  bool ViaPkexec = false;
};

// Runs when a TProcessHandle lets go of its process. Once the pipe is closed, a program that still
// writes to it gets SIGPIPE or EPIPE.
void TChildProcessCloser::operator()(TChildProcess *Process) const {
  if (!Process) return;
  Process->CloseOutput();
  if (!Process->Ended()) {
    // The program goes on; its end is collected in the background so that
    // it leaves no zombie behind.
    const pid_t pid = Process->Pid;
    // The thread works on a copy of the pid, because Process is deleted below while the thread may
    // still be waiting.
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  delete Process;
}

namespace {

// Atomic because CancelProcessWait may be called from another thread than the waiting one.
// ExecuteAndCapture clears it on entry, so a request made before a run does not affect that run.
std::atomic<bool> gCancel{false};
// The last failure in words. The starting functions clear it first, and several errors leave it
// empty and speak through their code alone.
thread_local QString gDetail;

const QString ErrorTitle() { return _("Error executing process"); }

void ShowError(quint8 Flags, UserInteraction *Ui, const QString &Text) {
  if (Flags & cfShowErrors) InteractionOf(Ui).ShowError(ErrorTitle(), Text);
}

QString Hex8(quint32 Code) {
  return QStringLiteral("%1").arg(Code, 8, 16, QLatin1Char('0')).toUpper();
}

QString ErrorText(quint32 Code) {
  const QString text = WindowsErrorText(Code);
  return text.isEmpty() ? SystemErrorMessage(Code) : text;
}

// The program file of a command: an existing path (made absolute against
// the current folder, as the starting program sees it), or a name found in
// PATH. Empty, with the error, when there is none.
QString ResolveProgram(const QString &Program, quint32 &Error) {
  Error = 0;
  if (Program.isEmpty()) {
    Error = WinError::FileNotFound;
    return {};
  }
  QString path = Program;
  // As in a shell, a slash anywhere marks a path and only a bare name is searched in PATH; a
  // program in the current folder needs "./name".
  if (!Program.contains(QLatin1Char('/'))) {
    path = QStandardPaths::findExecutable(Program);
    if (path.isEmpty()) {
      Error = WinError::FileNotFound;
      return {};
    }
  }
  const QFileInfo info(path);
  if (!info.exists()) {
    Error = WinError::FileNotFound;
    return {};
  }
  // Folders usually carry the execute bit as well, so they have to be refused by a test of their
  // own.
  if (info.isDir() || !info.isExecutable()) {
    Error = WinError::AccessDenied;
    return {};
  }
  return info.absoluteFilePath();
}

// What Spawn does with the child's folder, streams, group and environment. The defaults leave
// standard output and error where this process has them and give an empty input.
struct TSpawnOptions {
  QString WorkDir;
  bool CaptureOut = false;
  bool CaptureErr = false;
  // Hidden programs have no console: what they write to standard error
  // without capture goes nowhere.
  bool DiscardErr = false;
  // Standard output to nowhere as well (no capture).
  bool DiscardOut = false;
  bool OwnGroup = false;
  // "NAME=VALUE" entries over this process's environment.
  QStringList Environment;
  // Written to the program's standard input, which then ends (else
  // /dev/null).
  QByteArray Input;
};

// The environment of a child: this process's, with Overrides put over it.
// The caller wipes the strings once the child is started.
std::vector<QByteArray> ChildEnvironment(const QStringList &Overrides) {
  std::vector<QByteArray> env;
  QList<QByteArray> names;
  for (const QString &entry : Overrides) {
    QByteArray bytes = entry.toLocal8Bit();
    const qsizetype eq = bytes.indexOf('=');
    if (eq <= 0) continue;
    // The "=" belongs to the compared name: an override A=1 replaces A=2 but not AB=3.
    names << bytes.left(eq + 1);
    env.push_back(std::move(bytes));
  }
  for (char **e = environ; e && *e; ++e) {
    const QByteArray entry(*e);
    const bool replaced = std::any_of(names.cbegin(), names.cend(),
                                      [&](const QByteArray &n) { return entry.startsWith(n); });
    if (!replaced) env.push_back(entry);
  }
  return env;
}

// A plain memset before freeing may be optimised away, OPENSSL_cleanse is not. The strings must
// not be shared with other QByteArrays, since data() would then detach and wipe only a copy.
void Wipe(std::vector<QByteArray> &Strings) {
  for (QByteArray &s : Strings) OPENSSL_cleanse(s.data(), size_t(s.size()));
  Strings.clear();
}

// Starts Command; 0 and the process, or the Windows error. PipeFailed tells
// a failure of the capture pipe.
quint32 Spawn(const QStringList &Command, const TSpawnOptions &Options, TProcessHandle &Process,
              bool *PipeFailed = nullptr) {
  if (PipeFailed) *PipeFailed = false;
  quint32 error = 0;
  const QString program = ResolveProgram(Command.value(0), error);
  if (error) return error;
  // Checked beforehand, because the change of folder happens in the child, where its failure could
  // not be told from a missing program.
  if (!Options.WorkDir.isEmpty() && !QFileInfo(Options.WorkDir).isDir()) return WinError::Directory;

  int pipeFds[2] = {-1, -1};
  const bool capture = Options.CaptureOut || Options.CaptureErr;
  // O_CLOEXEC keeps both ends out of programs that other threads start meanwhile; a stray copy of
  // the writing end would hold back the end of the output.
  if (capture && pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (PipeFailed) *PipeFailed = true;
    return PipeCreationFailed;
  }
  // Input no longer than PIPE_BUF fits the new pipe at once: it is written
  // and the writing end closed before the start, so the program reads it
  // and then the end of its input (and this process never gets SIGPIPE).
  int inFds[2] = {-1, -1};
  const bool input = !Options.Input.isEmpty();
  if (input) {
    // PIPE_BUF is 4096 on Linux, so an input of 5000 bytes is refused here, with the same result
    // as a failed pipe.
    const bool ready = Options.Input.size() <= PIPE_BUF && pipe2(inFds, O_CLOEXEC) == 0 &&
                       write(inFds[1], Options.Input.constData(), size_t(Options.Input.size())) ==
                           ssize_t(Options.Input.size());
    if (inFds[1] >= 0) close(inFds[1]);
    if (!ready) {
      if (inFds[0] >= 0) close(inFds[0]);
      if (pipeFds[0] >= 0) close(pipeFds[0]);
      if (pipeFds[1] >= 0) close(pipeFds[1]);
      if (PipeFailed) *PipeFailed = true;
      return PipeCreationFailed;
    }
  }

  std::vector<QByteArray> args;
  // The resolved path also serves as argv[0]: the program sees "/usr/bin/ls" where "ls" was asked
  // for.
  args.push_back(EncodeFileName(program));
  for (qsizetype i = 1; i < Command.size(); ++i) args.push_back(EncodeFileName(Command[i]));
  std::vector<char *> argv;
  // argv points into args, as envp does into env below, so neither may change before posix_spawn
  // has returned.
  for (QByteArray &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const QByteArray workDir = EncodeFileName(Options.WorkDir);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they are added. A descriptor made by dup2 has
  // no close-on-exec flag, so 0, 1 and 2 survive the exec while the original pipe ends are closed
  // by it.
  if (input)
    posix_spawn_file_actions_adddup2(&actions, inFds[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (Options.CaptureOut)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else if (Options.DiscardOut)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // When both streams are captured they share one pipe, so error lines stand among the output in
  // the order of writing.
  if (Options.CaptureErr)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  else if (Options.DiscardErr || Options.DiscardOut)
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!workDir.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.constData());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Closes what this process opened without close-on-exec. It has to come after the dup2 actions,
  // whose source descriptors normally lie at 3 or above and would be gone otherwise.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals are inherited through an exec. The empty mask and the default
  // handling make sure that the child starts out reacting to the SIGTERM of Terminate.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (Options.OwnGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group numbered like the child's own pid, which is why Terminate can
    // address it as -Pid.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  std::vector<QByteArray> env;
  std::vector<char *> envp;
  if (!Options.Environment.isEmpty()) {
    env = ChildEnvironment(Options.Environment);
    for (QByteArray &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno. With glibc a failed exec in the
  // child is reported here as well.
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(),
                             envp.empty() ? environ : envp.data());
  Wipe(env);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // This process must give up its own writing end, or read would never report the end of the
  // output.
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  if (input) close(inFds[0]);
  if (rc != 0) {
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    return WinErrorFromErrno(rc);
  }
  Process.reset(new TChildProcess);
  Process->Pid = pid;
  Process->OwnGroup = Options.OwnGroup;
#ifdef SYS_pidfd_open
  // An older kernel without this call gives -1, and WaitFor then falls back to steps of 10 ms.
  Process->PidFd = int(syscall(SYS_pidfd_open, pid, 0));
  if (Process->PidFd >= 0) fcntl(Process->PidFd, F_SETFD, FD_CLOEXEC);
#endif
  if (pipeFds[0] >= 0) {
    // Only the reading end becomes non-blocking: Drain can stop at an empty pipe, while the
    // program's own writes still wait for room.
    fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    Process->OutFd = pipeFds[0];
  }
  return 0;
}

// Reads what the pipe holds now; closes it at its end.
void Drain(TChildProcess &Process, QByteArray &Out) {
  char buffer[65536];
  while (Process.OutFd >= 0) {
    const ssize_t n = read(Process.OutFd, buffer, sizeof buffer);
    if (n > 0) {
      Out.append(buffer, n);
    } else if (n == 0) {
      // 0 bytes mean that no writing end is left open. Closing ours takes it out of the poll set,
      // where the hang-up would otherwise wake WaitFor at once in every round.
      Process.CloseOutput();
    } else if (errno != EINTR) {
      // EAGAIN only says that nothing is there now, so the pipe stays open; other errors give it
      // up.
      if (errno != EAGAIN && errno != EWOULDBLOCK) Process.CloseOutput();
      return;
    }
  }
}

// Outcome of WaitFor. After TimedOut and Cancelled the program has not been touched; ending it or
// letting it run is up to the caller.
enum class TWaitEnd { Ended, TimedOut, Cancelled };

using TCancelTest = std::function<bool()>;

// Waits for the program's end while reading its output: at most TimeoutMs
// (< 0: without limit); Idle is called every 100 ms; Cancel ends the wait
// early.
TWaitEnd WaitFor(TChildProcess &Process, qint64 TimeoutMs, const std::function<void()> *Idle,
                 const TCancelTest *Cancel, QByteArray &Out) {
  const bool pump = Idle && *Idle;
  QElapsedTimer clock, sincePump;
  clock.start();
  sincePump.start();
  for (;;) {
    // Tested before cancel and timeout, so a program that has ended counts as Ended even when its
    // time is over too. Drain fetches what was written since the last round, but does not wait for
    // children of the program that keep the pipe open.
    if (Process.Ended()) {
      Drain(Process, Out);
      return TWaitEnd::Ended;
    }
    if (Cancel && *Cancel && (*Cancel)()) return TWaitEnd::Cancelled;
    qint64 step = 100;
    if (TimeoutMs >= 0) {
      const qint64 remaining = TimeoutMs - clock.elapsed();
      if (remaining <= 0) return TWaitEnd::TimedOut;
      // With a limit of 250 ms and 200 ms gone, the step is 50 and not 100.
      step = qMin(step, remaining);
    }
    // Without a descriptor for the end of the program it is looked for often.
    if (Process.PidFd < 0) step = qMin<qint64>(step, 10);
    // poll returns early for new output or the end of the program, so the step is only the longest
    // pause. It also limits how late Cancel and Idle get their turn.
    pollfd fds[2];
    nfds_t count = 0;
    if (Process.OutFd >= 0) fds[count++] = {Process.OutFd, POLLIN, 0};
    if (Process.PidFd >= 0) fds[count++] = {Process.PidFd, POLLIN, 0};
    if (count > 0)
      poll(fds, count, int(step));
    else
      QThread::msleep(quint64(step));
    // Reading during the wait is needed even if the output is wanted only at the end: a full pipe
    // would block the program, and it would never finish.
    Drain(Process, Out);
    if (pump && sincePump.elapsed() >= 100) {
      (*Idle)();
      sincePump.restart();
    }
  }
}

// Ends a program and what it started in its process group: asked first,
// forced after two seconds.
void Terminate(TChildProcess &Process) {
  if (Process.Ended()) return;
  const pid_t target = Process.OwnGroup ? -Process.Pid : Process.Pid;
  kill(target, SIGTERM);
  QElapsedTimer clock;
  clock.start();
  while (!Process.Ended() && clock.elapsed() < 2000) QThread::msleep(10);
  if (!Process.Ended()) {
    kill(target, SIGKILL);
    while (!Process.Ended()) QThread::msleep(5);
  }
  if (Process.OwnGroup) kill(-Process.Pid, SIGKILL);  // whatever is left of the group
}

QString DecodeOutput(QByteArray Bytes) {
  // Zero bytes are dropped before the test. If the rest is not valid UTF-8 as a whole, all of it
  // is read in the OEM code page.
  Bytes.replace('\0', QByteArray());
  return IsValidUtf8(Bytes) ? QString::fromUtf8(Bytes) : OemToString(Bytes);
}

QStringList SplitLines(const QString &Text) {
  if (Text.isEmpty()) return {};
  // "\r\n" stands first in the pattern, or a Windows line end would count as two breaks.
  static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
  QStringList lines = Text.split(breaks);
  // The piece behind the last break is no line: "a\nb\n" gives two lines, and "a\n\n" gives "a"
  // and one empty line.
  if (lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The result of a finished (or still running) program.
quint32 ExitResult(TChildProcess &Process, quint32 Result) {
  const quint32 code = Process.ExitCode();
  // Exit code 3 becomes ChildErrorFlag | 3, which sets it apart from an error of starting. Code 0
  // keeps Result, and a program that still runs delivers StillActiveCode here.
  return code == 0 ? Result : (ChildErrorFlag | code);
}

// Runs a short helper and gives its exit code (-1 when it could not be run
// or did not end within Timeout) and its output.
int RunHelper(const QStringList &Command, int TimeoutMs, QByteArray &Out) {
  TProcessHandle process;
  TSpawnOptions options;
  options.CaptureOut = options.CaptureErr = true;
  if (Spawn(Command, options, process) != 0) return -1;
  if (WaitFor(*process, TimeoutMs, nullptr, nullptr, Out) != TWaitEnd::Ended) {
    Terminate(*process);
    return -1;
  }
  return int(process->ExitCode());
}

bool IsDesktopEntryName(const QString &File) {
  return File.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive) ||
         File.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

}  // namespace

QString ProcessErrorDetail() { return gDetail; }

// ---- Command lines --------------------------------------------------------------

QStringList SplitCommandLine(const QString &CommandLine) {
  // Only quotes are special; a backslash is an ordinary character. The text x "a ""b"" c" "" gives
  // three arguments: x, then a "b" c, then an empty one. A quote left open reaches to the end of
  // the text.
  QStringList args;
  QString current;
  // inArg is kept apart from current, so that "" yields an empty argument while a run of spaces
  // yields none.
  bool inArg = false, quoted = false;
  for (qsizetype i = 0; i < CommandLine.size(); ++i) {
    const QChar c = CommandLine.at(i);
    if (c == u'"') {
      inArg = true;
      if (quoted && i + 1 < CommandLine.size() && CommandLine.at(i + 1) == u'"') {
        current += c;  // "" inside quotes
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (!quoted && (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')) {
      if (inArg) args << current;
      current.clear();
      inArg = false;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (inArg) args << current;
  return args;
}

namespace {

// One pass over Arg: each placeholder is replaced where it stands, and the
// values put in are never looked at again.
QString Substitute(const QString &Arg, const QList<TArgumentValue> &Values, bool ForLog) {
  QString out;
  qsizetype pos = 0;
  while (pos < Arg.size()) {
    qsizetype best = -1;
    const TArgumentValue *hit = nullptr;
    for (const TArgumentValue &v : Values) {
      if (v.Placeholder.isEmpty()) continue;
      const qsizetype p = Arg.indexOf(v.Placeholder, pos, Qt::CaseInsensitive);
      // The leftmost placeholder wins, and of two at the same position the one listed first. A
      // placeholder that begins with another one therefore has to be listed before it.
      if (p >= 0 && (best < 0 || p < best)) {
        best = p;
        hit = &v;
      }
    }
    if (!hit) break;
    out += QStringView(Arg).mid(pos, best - pos);
    out += ForLog && hit->Secret ? QStringLiteral("*****") : hit->Value;
    // The search goes on in Arg, behind the placeholder. With %a standing for "%b" and %b for "x",
    // "%a%b" becomes "%bx".
    pos = best + hit->Placeholder.size();
  }
  out += QStringView(Arg).mid(pos);
  return out;
}

}  // namespace

// Replaces after the splitting, so each argument stays one argument whatever spaces or quotes its
// value holds.
QStringList SubstituteArguments(const QStringList &Args, const QList<TArgumentValue> &Values) {
  QStringList out;
  for (const QString &arg : Args) out << Substitute(arg, Values, false);
  return out;
}

QString CommandLineForLog(const QStringList &Args, const QList<TArgumentValue> &Values) {
  QStringList parts;
  for (const QString &arg : Args) {
    // Secret values appear as asterisks. The quoting below mirrors SplitCommandLine: say "hi" is
    // written as "say ""hi""".
    QString a = Substitute(arg, Values, true);
    if (a.isEmpty())
      a = QStringLiteral("\"\"");
    else if (a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('\t')) ||
             a.contains(QLatin1Char('"')))
      a = QLatin1Char('"') + a.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    parts << a;
  }
  return parts.join(QLatin1Char(' '));
}

QStringList ElevatedCommand(const QStringList &Command, const QString &WorkDir,
                            const QString &User) {
  const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
  if (pkexec.isEmpty() || Command.isEmpty()) return {};
  quint32 error = 0;
  QString program = ResolveProgram(Command.first(), error);
  // A name that cannot be resolved is passed on as it stands, so the failure shows only once the
  // elevated command runs.
  if (program.isEmpty()) program = Command.first();
  QStringList argv{pkexec};
  if (!User.isEmpty()) argv << QStringLiteral("--user") << User;
  // pkexec starts in root's home with a cleaned environment; env gives the
  // program its folder and the display back (env takes "NAME=VALUE" words
  // before the program, so a program name holding "=" goes without).
  const QString env = QStandardPaths::findExecutable(QStringLiteral("env"));
  if (!env.isEmpty() && !program.contains(QLatin1Char('='))) {
    // The result looks like pkexec env --chdir=/tmp DISPLAY=:0 /usr/bin/id, with full paths for
    // the first two words.
    argv << env;
    if (!WorkDir.isEmpty()) argv << QStringLiteral("--chdir=") + WorkDir;
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR"}) {
      const QString value = qEnvironmentVariable(name);
      if (!value.isEmpty()) argv << QString::fromLatin1(name) + QLatin1Char('=') + value;
    }
  }
  argv << program << Command.mid(1);
  return argv;
}

QStringList AsUserCommand(const QString &User, const QStringList &Command) {
  const QString sudo = QStandardPaths::findExecutable(QStringLiteral("sudo"));
  if (sudo.isEmpty() || Command.isEmpty()) return {};
  // -n makes sudo fail instead of asking for a password, -H sets the home folder of User, and --
  // ends the options of sudo. StartProcessAsUser relies on -H standing at index 2.
  return QStringList{sudo, QStringLiteral("-n"), QStringLiteral("-H"), QStringLiteral("-u"),
                     User, QStringLiteral("--")} +
         Command;
}

// ---- Running and waiting ---------------------------------------------------------------

quint32 ExecuteAndCapture(const QStringList &Command, const QString &WorkDir, quint8 Flags,
                          qint32 Timeout, bool ReadExitCodeAlways, QStringList *Output,
                          UserInteraction *Ui) {
  return ExecuteAndCapture(Command, WorkDir, Flags, Timeout, ReadExitCodeAlways, Output, Ui,
                           TExecOptions());
}

quint32 ExecuteAndCapture(const QStringList &Command, const QString &WorkDir, quint8 Flags,
                          qint32 Timeout, bool ReadExitCodeAlways, QStringList *Output,
                          UserInteraction *Ui, const TExecOptions &Options) {
  gCancel = false;
  gDetail.clear();
  const bool capture = Flags & cfCapture;
  // cfTerminate counts only together with cfCapture, and then turns the capture off: the program
  // runs without a pipe, is waited for and is then ended.
  const bool terminate = capture && (Flags & cfTerminate);
  TSpawnOptions options;
  options.WorkDir = WorkDir;
  options.CaptureOut = capture && !terminate;
  options.CaptureErr = options.CaptureOut && (Flags & cfStdErr);
  options.DiscardErr = options.CaptureOut && !options.CaptureErr;
  options.DiscardOut = !capture && Options.DiscardOutput;
  // Apart from serving Terminate, this keeps a Ctrl+C typed in the terminal from reaching the
  // program directly.
  options.OwnGroup = true;
  options.Environment = Options.Environment;
  options.Input = Options.Input;
  TProcessHandle process;
  bool pipeFailed = false;
  const quint32 started = Spawn(Command, options, process, &pipeFailed);
  if (pipeFailed) {
    ShowError(Flags, Ui, _("Stdout pipe creation failed"));
    return PipeCreationFailed;
  }
  if (started != 0) return started;

  const TCancelTest globalCancel = [] { return gCancel.load(); };
  const TCancelTest *cancel = Options.Cancelled ? &Options.Cancelled : nullptr;
  QByteArray bytes;
  // Timeout is widened before qAbs, since the smallest qint32 has no positive counterpart; -500
  // waits as long as 500. CancelProcessWait acts only on a wait without limit and without an
  // Options.Cancelled.
  const TWaitEnd end =
      Timeout != 0 ? WaitFor(*process, qAbs(qint64(Timeout)), &Options.Idle, cancel, bytes)
                   : WaitFor(*process, -1, &Options.Idle, cancel ? cancel : &globalCancel, bytes);
  quint32 result = end == TWaitEnd::Ended ? 0 : WaitTimeoutResult;
  // Result and End are taken before Terminate, so they tell how the program stood after the wait
  // and not which signal ended it here.
  if (result == 0 || ReadExitCodeAlways) result = ExitResult(*process, result);
  if (Options.End) process->Describe(*Options.End);
  if (terminate) Terminate(*process);
  process->CloseOutput();

  QString text;
  if (result == 0 || (result & ChildErrorFlag)) text = DecodeOutput(bytes);
  if (capture) {
    // Output takes precedence: when it is given, cfShowOutput has no effect.
    if (Output)
      *Output = SplitLines(text);
    else if ((Flags & cfShowOutput) && !text.isEmpty())
      InteractionOf(Ui).ShowText(QString(), text);
  }
  gCancel = false;
  return result;
}

void CancelProcessWait() { gCancel = true; }

TProcessHandle StartProcess(const QStringList &Command, const QString &WorkDir) {
  gDetail.clear();
  TProcessHandle process;
  // With these defaults the child shares the output, the error stream and the process group of
  // this process.
  TSpawnOptions options;
  options.WorkDir = WorkDir;
  const quint32 error = Spawn(Command, options, process);
  if (error != 0) throw EProcessError(ErrorText(error), error);
  return process;
}

// Checks the account without starting anything and returns 0 or the error, with a translated text
// in Reason. Only accounts of this computer pass, so Domain has to be empty, "." or the computer's
// name.
quint32 CheckUserAccount(const QString &User, const QString &Domain, QString *Reason) {
  const auto refuse = [&](const QString &Text, quint32 Code) {
    if (Reason) *Reason = Text;
    return Code;
  };
  if (Reason) Reason->clear();
  if (User.isEmpty()) return refuse(_("No user name given"), WinError::LogonFailure);
  if (!Domain.isEmpty() && Domain != QLatin1String(".") &&
      Domain.compare(GetLocalComputerName(), Qt::CaseInsensitive) != 0)
    return refuse(
        SafeFormat(_("Accounts of the domain \"%s\" cannot be used on this computer"), {Domain}),
        WinError::LogonFailure);
  // A name in front of which sudo or pkexec would see an option.
  if (User.startsWith(QLatin1Char('-')))
    return refuse(SafeFormat(_("\"%s\" is no valid user name"), {User}), WinError::LogonFailure);
  const QByteArray name = User.toLocal8Bit();
  passwd entry;
  passwd *found = nullptr;
  std::vector<char> buffer(16384);
  // At an embedded zero the C string would end and name another account. For an unknown name
  // getpwnam_r can return 0 and leave found null, so both are tested.
  if (name.contains('\0') ||
      getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return refuse(SafeFormat(_("The user account \"%s\" does not exist on this computer"), {User}),
                  WinError::NoSuchUser);
  return 0;
}

TProcessHandle StartProcessAsUser(const QString &User, const QString &Domain,
                                  const QString &Password, const QStringList &Command,
                                  const QString &WorkDir, bool AllowPrompt) {
  Q_UNUSED(Password);  // sudo -n and pkexec ask for none; it is never passed on
  gDetail.clear();
  const auto fail = [](const QString &Reason, quint32 Code) {
    gDetail = Reason;
    throw EProcessError(Reason + QStringLiteral(" (0x") + Hex8(Code) + QLatin1Char(')'), Code);
  };
  QString reason;
  if (const quint32 refused = CheckUserAccount(User, Domain, &reason)) fail(reason, refused);
  if (User == GetCurrentUserName()) return StartProcess(Command, WorkDir);

  quint32 error = 0;
  // Resolved here, because the rule check and the start must name the same file; sudo may search a
  // bare name in a path of its own.
  const QString program = ResolveProgram(Command.value(0), error);
  if (error) fail(ErrorText(error), error);
  const QStringList command = QStringList{program} + Command.mid(1);
  const QStringList asUser = AsUserCommand(User, command);
  TSpawnOptions options;
  options.WorkDir = WorkDir;
  TProcessHandle process;
  if (!asUser.isEmpty()) {
    // Asked first, so that a missing rule is told apart from a failure of
    // the program: sudo -l names a command that the rules allow.
    QStringList check = asUser;
    // Index 2 holds -H, so the call becomes sudo -n -l -u User -- program, which looks up the rule
    // and runs nothing.
    check.replace(2, QStringLiteral("-l"));
    QByteArray answer;
    // A refusal, or no answer within 15 seconds, leads on to pkexec if AllowPrompt is set.
    if (RunHelper(check, 15000, answer) == 0) {
      error = Spawn(asUser, options, process);
      if (error) fail(ErrorText(error), error);
      return process;
    }
  }
  if (AllowPrompt) {
    const QStringList prompted = ElevatedCommand(command, WorkDir, User);
    if (!prompted.isEmpty()) {
      options.WorkDir.clear();  // pkexec changes the folder itself (env --chdir)
      error = Spawn(prompted, options, process);
      if (error) fail(ErrorText(error), error);
      process->ViaPkexec = true;
      return process;
    }
  }
  if (asUser.isEmpty())
    fail(AllowPrompt ? _("Programs cannot be started as another user: neither sudo nor pkexec "
                         "is installed")
                     : _("Programs cannot be started as another user: sudo is not installed"),
         WinError::FileNotFound);
  fail(SafeFormat(_("No sudo rule lets this account start \"%s\" as user \"%s\" without a "
                    "password"),
                  {program, User}),
       WinError::AccessDenied);
  return process;
}

qint64 ProcessId(const TProcessHandle &Process) { return Process ? qint64(Process->Pid) : 0; }

quint32 WaitForProcess(TProcessHandle &Process, quint32 Timeout, bool ReadExitCodeAlways) {
  return WaitForProcess(Process, Timeout, ReadExitCodeAlways, nullptr);
}

quint32 WaitForProcess(TProcessHandle &Process, quint32 Timeout, bool ReadExitCodeAlways,
                       TProcessEnd *End) {
  if (End) *End = TProcessEnd();
  if (!Process) return WinError::InvalidHandle;
  QByteArray none;
  TWaitEnd end;
  // 0 and 0xFFFFFFFF both wait without limit; 1500 waits for one and a half seconds.
  if (Timeout == 0)
    end = WaitFor(*Process, -1, nullptr, nullptr, none);
  else
    end = WaitFor(*Process, Timeout == 0xFFFFFFFFu ? -1 : qint64(Timeout), nullptr, nullptr, none);
  quint32 result = end == TWaitEnd::Ended ? 0 : WaitTimeoutResult;
  // Here the handle is kept, so the caller can wait again. With ReadExitCodeAlways it is given up
  // below even if the program still runs.
  if (result == WaitTimeoutResult && !ReadExitCodeAlways) return result;
  result = ExitResult(*Process, result);
  if (End) Process->Describe(*End);
  // Replaces the value of ExitResult, so it has to follow it, and it reads the process, so it has
  // to precede the reset. A program that itself exits with 126 or 127 under pkexec is reported in
  // the same way.
  if (Process->ViaPkexec && Process->Ended()) {
    if (Process->ExitCode() == 126) result = WinError::Cancelled;
    if (Process->ExitCode() == 127) result = WinError::AccessDenied;
  }
  Process.reset();
  return result;
}

// Does not end the program, only gives up the hold on it.
void CloseProcessHandle(TProcessHandle &Process) { Process.reset(); }

// Decides by File in this order: a desktop entry or .lnk name, a program, any other existing file
// or folder. Elevation wraps the command found, so it applies to all three.
quint32 ShellExecuteAndWait(const QString &File, const QStringList &Parameters,
                            const QString &WorkDir, bool Elevate, qint32 Timeout,
                            bool ReadExitCodeAlways) {
  gDetail.clear();
  QStringList command;
  QString workDir = WorkDir;
  bool elevate = Elevate;
  quint32 error = 0;
  if (IsDesktopEntryName(File)) {
    QString target, arguments, linkDir, description;
    bool runAsAdmin = false;
    const qint32 read = ReadShellLinkEx(ShellLinkFileName(File), target, arguments, linkDir,
                                        description, runAsAdmin);
    if (read != 0) return quint32(read);
    // The link's own arguments come before those of the caller. Its folder counts only when
    // WorkDir is empty, while elevation can be asked for by either side.
    command = QStringList{target} + SplitCommandLine(arguments) + Parameters;
    if (workDir.isEmpty()) workDir = linkDir;
    elevate = elevate || runAsAdmin;
  } else if (!ResolveProgram(File, error).isEmpty()) {
    command = QStringList{File} + Parameters;
  } else if (QFileInfo::exists(File)) {
    // A document or a folder: opened by the application the desktop names.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
      gDetail = _("No program to open files is installed (xdg-open)");
      return WinError::NotSupported;
    }
    // Parameters are not passed on. The wait below is for xdg-open, which may end long before the
    // application it starts.
    command = QStringList{opener, QFileInfo(File).absoluteFilePath()};
  } else {
    return error ? error : quint32(WinError::FileNotFound);
  }

  bool viaPkexec = false;
  if (elevate && !IsElevated()) {
    const QStringList elevated = ElevatedCommand(command, workDir);
    if (elevated.isEmpty()) {
      gDetail =
          _("Running a program with administrator rights needs pkexec (polkit), which is "
            "not installed");
      return WinError::NotSupported;
    }
    command = elevated;
    viaPkexec = true;
  }

  TProcessHandle process;
  TSpawnOptions options;
  // The folder already travels inside the elevated command, as ElevatedCommand was given workDir.
  options.WorkDir = viaPkexec ? QString() : workDir;
  error = Spawn(command, options, process);
  if (error) return error;
  QByteArray none;
  const TWaitEnd end = Timeout != 0
                           ? WaitFor(*process, qAbs(qint64(Timeout)), nullptr, nullptr, none)
                           : WaitFor(*process, -1, nullptr, nullptr, none);
  quint32 result = end == TWaitEnd::Ended ? 0 : WaitTimeoutResult;
  // Leaving here lets go of the process. The program goes on, but unlike with WaitForProcess the
  // caller has no handle to wait again.
  if (result == WaitTimeoutResult && !ReadExitCodeAlways) return result;
  if (viaPkexec && process->Ended()) {
    // pkexec's own codes: the authorisation was dismissed, or refused.
    if (process->ExitCode() == 126) return WinError::Cancelled;
    if (process->ExitCode() == 127) return WinError::AccessDenied;
  }
  return ExitResult(*process, result);
}

quint32 ShellExecuteAndWait(const QString &File, const QString &Parameters, const QString &WorkDir,
                            bool Elevate, qint32 Timeout, bool ReadExitCodeAlways) {
  return ShellExecuteAndWait(File, SplitCommandLine(Parameters), WorkDir, Elevate, Timeout,
                             ReadExitCodeAlways);
}

// Starts File through pkexec without waiting for it. True says only that pkexec was started, not
// that the authorisation was given. If this process is elevated already, nothing is started and
// the result is false with an empty detail.
bool RunElevated(const QString &File, const QStringList &Parameters) {
  gDetail.clear();
  if (IsElevated()) return false;
  const QStringList command = ElevatedCommand(QStringList{File} + Parameters, QDir::currentPath());
  if (command.isEmpty()) {
    gDetail =
        _("Running a program with administrator rights needs pkexec (polkit), which is "
          "not installed");
    return false;
  }
  TProcessHandle process;
  return Spawn(command, TSpawnOptions(), process) == 0;
}
