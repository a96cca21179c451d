/*
 * Gives programs their way to the agent: where its socket and lock lie, how to ask it something,
 * how to start it, and how one instance keeps others out. Both paths hang on one private folder;
 * when that folder cannot be had, the path is empty, a request on it fails as "not running" and a
 * lock on it is not held. A request opens its own connection, sends one line and blocks for one
 * line back. The running check is such a request, and starting the agent repeats that check until
 * it succeeds or time runs out.
 */
#include "AgentProtocol.h"

#include "NativeNames.h"
#include "WinTaskTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder that only this user can reach: made 0700 when missing; refused
// when it is a link or belongs to someone else.
bool privateDir(const QString &dir) {
  const QByteArray path = EncodeFileName(dir);
  // Creating first and accepting EEXIST leaves no gap between a check and the creation; a folder
  // that was already there must pass the tests below.
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat does not follow a link, so a link fails S_ISDIR here even when it points to a folder of
  // this user.
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  if ((st.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
  return true;
}

QJsonObject failure(uint32_t code, const QString &detail = {}) {
  QJsonObject o;
  o[QStringLiteral("ok")] = false;
  o[QStringLiteral("code")] = qint64(code);
  o[QStringLiteral("message")] = detail;
  return o;
}

}  // namespace

QString AgentRuntimeDir() {
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (base.isEmpty() || !QFileInfo(base).isDir())
    base = QDir::tempPath() + QStringLiteral("/corvane-") + QString::number(::geteuid());
  else
    base += QStringLiteral("/corvane");
  return privateDir(base) ? base : QString();
}

QString DefaultAgentSocketPath() {
  const QString dir = AgentRuntimeDir();
  return dir.isEmpty() ? QString() : dir + QStringLiteral("/scheduler.sock");
}

QString DefaultAgentLockPath() {
  const QString dir = AgentRuntimeDir();
  return dir.isEmpty() ? QString() : dir + QStringLiteral("/scheduler.lock");
}

QString DefaultAgentProgram() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/CvScheduler");
}

QJsonObject AgentRequest(const QJsonObject &request, const QString &socketPath, int timeoutMs) {
  if (socketPath.isEmpty()) return failure(SchedResult::ServiceNotRunning);
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(timeoutMs)) return failure(SchedResult::ServiceNotRunning);
  socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
  QElapsedTimer timer;
  timer.start();
  QByteArray line;
  while (!line.endsWith('\n')) {
    // The wait gets what is left of timeoutMs, but at least 1 ms, since -1 would mean no limit:
    // with 5000 allowed and 5001 elapsed it is 1, not -1.
    if (socket.bytesAvailable() == 0 &&
        !socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - timer.elapsed()))))
      return failure(SchedResult::ServiceNotRunning);
    // readLine also returns a part of a line, so the pieces are gathered until the newline
    // arrives.
    line += socket.readLine(AgentMaxLine);
    if (line.size() >= AgentMaxLine) return failure(SchedResult::InvalidParameter);
  }
  const QJsonObject answer = QJsonDocument::fromJson(line).object();
  return answer.contains(QStringLiteral("ok")) ? answer : failure(SchedResult::ServiceNotRunning);
}

bool AgentIsRunning(const QString &socketPath) {
  QJsonObject request;
  request[QStringLiteral("cmd")] = QStringLiteral("status");
  return AgentRequest(request, socketPath, 2000).value(QStringLiteral("ok")).toBool();
}

bool StartAgent(const QString &program, const QString &socketPath, int timeoutMs) {
  if (!QFileInfo(program).isExecutable() || !QProcess::startDetached(program, {})) return false;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    if (AgentIsRunning(socketPath)) return true;
    QThread::msleep(50);
  }
  return false;
}

TAgentLock::TAgentLock(const QString &path) {
  if (path.isEmpty()) return;
  FFd = ::open(EncodeFileName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FFd < 0) return;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // F_SETLK returns at once instead of waiting. The kernel drops the lock when the process ends,
  // so a lock file left by a crash blocks nobody.
  if (::fcntl(FFd, F_SETLK, &lock) == 0) {
    FHeld = true;
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(FFd, 0) == 0 && ::pwrite(FFd, pid.constData(), size_t(pid.size()), 0) < 0) {
    }
    return;
  }
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  // F_UNLCK means that the holder let go between the two calls; FHolder then stays 0.
  if (::fcntl(FFd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) FHolder = probe.l_pid;
}

TAgentLock::~TAgentLock() {
  if (FFd >= 0) ::close(FFd);
}
