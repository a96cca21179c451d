#include "ProcessEnd.h"

#include "CompanionRequests.h"
#include "CompanionUtils.h"
#include "ExtSysUtils.h"
#include "NativeNames.h"
#include "SysError.h"
#include "Sessions.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include <QFile>
#include <QDeadlineTimer>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A pidfd of Pid, closed when it goes; -1 when the process does not exist.
class TPidFd {
 public:
  explicit TPidFd(qint64 Pid) {
#ifdef SYS_pidfd_open
    if (Pid > 0) FFd = int(syscall(SYS_pidfd_open, pid_t(Pid), 0));
#endif
  }
  ~TPidFd() {
    if (FFd >= 0) close(FFd);
  }
  TPidFd(const TPidFd &) = delete;
  TPidFd &operator=(const TPidFd &) = delete;
  int Fd() const { return FFd; }
  // Waits up to WaitMs; true when the process has ended.
  bool WaitEnd(int WaitMs) const {
    if (FFd < 0) return true;
    pollfd p{FFd, POLLIN, 0};
    for (;;) {
      const int n = poll(&p, 1, WaitMs);
      if (n >= 0) return n > 0;
      if (errno != EINTR) return false;
    }
  }
  bool Signal(int Sig) const {
#ifdef SYS_pidfd_send_signal
    return FFd >= 0 && syscall(SYS_pidfd_send_signal, FFd, Sig, nullptr, 0) == 0;
#else
    (void)Sig;
    return false;
#endif
  }

 private:
  int FFd = -1;
};

bool OwnedByUser(qint64 Pid) {
  struct stat st {};
  return stat(EncodeFileName(QStringLiteral("/proc/%1").arg(Pid)).constData(), &st) == 0 &&
         st.st_uid == getuid();
}

// The instance answered, and its answer was no.
bool IsRefusal(const QString &Error) {
  return Error == _("The running instance refused the request");
}

}  // namespace

bool WaitForProcessEnd(qint64 Pid, int WaitMs) { return TPidFd(Pid).WaitEnd(WaitMs); }

bool TerminateVerifiedProcess(qint64 Pid, const QString &ExeName, int WaitMs, QString *Error) {
  const TPidFd process(Pid);
  if (process.Fd() < 0) return true;  // already gone
  // Checked after the pidfd is held: the process checked is the one signalled.
  const QString image = GetProcessImagePath(quint32(Pid));
  if (!OwnedByUser(Pid) || image.isEmpty() || QFileInfo(image).fileName() != ExeName) {
    if (Error)
      *Error =
          SafeFormat(_("Process %s is not the program \"%s\""), {QString::number(Pid), ExeName});
    return false;
  }
  if (!process.Signal(SIGTERM)) {
    if (process.WaitEnd(0)) return true;
    if (Error) *Error = SystemErrorMessage(WinErrorFromErrno(errno));
    return false;
  }
  if (process.WaitEnd(WaitMs)) return true;
  if (Error) *Error = _("The program did not end");
  return false;
}

QList<qint64> UserProcessesOf(const QString &ImagePath) {
  QList<qint64> found;
  QList<pid_t> pids;
  if (ImagePath.isEmpty() || !ListProcessIds(pids)) return found;
  for (const pid_t pid : pids)
    if (pid != getpid() && OwnedByUser(pid) && GetProcessImagePath(quint32(pid)) == ImagePath)
      found << pid;
  return found;
}

TMainProgramEnd EndMainProgram(int WaitMs, QString *Error) {
  const qint64 holder = InstanceLockHolder(MainInstanceName);
  if (holder == 0) return TMainProgramEnd::NotRunning;
  const TPidFd process(holder);
  QString error;
  // Asked as RequestMainProgramEnd asks, but one that does not answer
  // within WaitMs counts as hung.
  if (SendInstanceRequest(MainInstanceName, quint8(TInstanceRequest::End), 0, QString(), WaitMs,
                          2000, &error)) {
    if (process.WaitEnd(WaitMs)) return TMainProgramEnd::Ended;
    if (Error) *Error = _("The program did not end");
    return TMainProgramEnd::Failed;
  }
  // It answered: it is alive and has its reasons (a run that must not be
  // interrupted). Only one that is gone or does not answer is signalled.
  if (IsRefusal(error)) {
    if (Error) *Error = error;
    return TMainProgramEnd::Refused;
  }
  if (process.WaitEnd(0) || TerminateVerifiedProcess(holder, MainProgramFileName, WaitMs, &error))
    return TMainProgramEnd::Ended;
  if (Error) *Error = error;
  return TMainProgramEnd::Failed;
}

bool WaitForProgramEnd(const QString &ImagePath, int WaitMs) {
  QDeadlineTimer deadline(WaitMs);
  for (const qint64 pid : UserProcessesOf(ImagePath))
    if (!WaitForProcessEnd(pid, int(deadline.remainingTime()))) return false;
  return true;
}
