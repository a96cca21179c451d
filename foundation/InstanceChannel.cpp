/*
 * Keeps a program to one instance per user by means of flock and passes requests to that instance
 * over a local socket. TryCreate takes the lock before it touches the socket file, and the channel
 * keeps both until its destructor runs. On the serving side NewConnection checks the peer and
 * ReadRequest decodes the frame, calls the handler and answers. SendInstanceRequest is the
 * blocking counterpart, and both sides get their file names from InstancePaths.
 */
#include "InstanceChannel.h"

#include "CvUtils.h"
#include "NativeNames.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A request larger than this is no path and no request of ours.
constexpr quint32 MaxRequestSize = 1 << 20;
// Pause between two tries, both for a lock that is held and for a socket that does not accept yet.
constexpr int PollMs = 50;

// The length counts only what follows it: a text of 3 bytes gives length 8 and a frame of 12
// bytes, with the kind at offset 4, the parameter at 5 and the text from 9.
QByteArray EncodeRequest(quint8 Kind, quint32 Parameter, const QString &Text) {
  const QByteArray text = Text.toUtf8();
  QByteArray frame(4 + 1 + 4, '\0');
  qToBigEndian<quint32>(quint32(1 + 4 + text.size()), frame.data());
  frame[4] = char(Kind);
  qToBigEndian<quint32>(Parameter, frame.data() + 5);
  return frame + text;
}

// The uid of the process at the other end of a local socket; -1 when it
// cannot be told.
qint64 PeerUid(QLocalSocket *Socket) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  const int fd = int(Socket->socketDescriptor());
  // The uid is widened to 64 bits, so -1 equals no real uid and NewConnection turns the peer away.
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  return qint64(cred.uid);
}

int OpenLockFile(const QString &FileName) {
  // O_CLOEXEC keeps the descriptor out of programs started from here; an inherited copy would hold
  // the flock after this process has ended. O_NOFOLLOW makes the open fail when the name is a
  // symbolic link.
  return open(EncodeFileName(FileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
              0600);
}

// True when process Pid has a descriptor open on the file Dev/Ino.
bool HasFileOpen(qint64 Pid, dev_t Dev, ino_t Ino) {
  const QString fdDir = QStringLiteral("/proc/%1/fd").arg(Pid);
  const QStringList fds = QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
  for (const QString &fd : fds) {
    struct stat st {};
    // stat follows the link in /proc to the open file itself, so device and inode can be compared
    // with those of the lock file.
    if (stat(EncodeFileName(fdDir + QLatin1Char('/') + fd).constData(), &st) == 0 &&
        st.st_dev == Dev && st.st_ino == Ino)
      return true;
  }
  return false;
}

}  // namespace

TInstancePaths InstancePaths(const QString &Name) {
  TInstancePaths paths;
  // The program's private folder: $XDG_RUNTIME_DIR/Cv/ or a private folder
  // in the temporary folder, mode 0700 and ours.
  paths.Folder = GetProgramTempDir();
  const QString base = paths.Folder + Name + QLatin1Char('-') + GetUserSidString();
  paths.Socket = base;
  paths.InstanceLock = base + QStringLiteral(".lock");
  paths.HandOverLock = base + QStringLiteral(".handover");
  return paths;
}

// ---- Lock files --------------------------------------------------------------------

bool TFileLock::Acquire(int TimeoutMs) {
  // An flock belongs to the open file description, so opening the file again would compete with
  // the lock this object already holds.
  if (FFd >= 0) return true;
  const int fd = OpenLockFile(FFileName);
  if (fd < 0) return false;
  // A negative timeout counts as 0; QDeadlineTimer would take -1 as forever. The deadline is
  // checked after the attempt, so 0 still gives one try.
  const QDeadlineTimer deadline(qMax(TimeoutMs, 0));
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      FFd = fd;
      return true;
    }
    // Only a lock held elsewhere or an interrupted call is worth another try; other errors end the
    // wait at once.
    if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) break;
    QThread::msleep(PollMs);
  }
  close(fd);
  return false;
}

// The lock file stays on disk. If it were deleted, one process could hold the old file while
// another locks a new one of the same name.
void TFileLock::Release() {
  if (FFd < 0) return;
  flock(FFd, LOCK_UN);
  close(FFd);
  FFd = -1;
}

qint64 InstanceLockHolder(const QString &Name) {
  struct stat lockFile {};
  if (stat(EncodeFileName(InstancePaths(Name).InstanceLock).constData(), &lockFile) != 0) return 0;
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return 0;
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF". The device numbers
  // there are the super block's, which differ from stat's on some file
  // systems (btrfs subvolumes): the inode picks the candidates, and the
  // process must have the very file open.
  const QList<QByteArray> lines = locks.readAll().split('\n');
  for (const QByteArray &line : lines) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // A waiting process is listed with "->" in the second field, so this test passes over it and
    // keeps to holders.
    if (fields.size() < 6 || fields[1] != "FLOCK") continue;
    bool ok = false;
    const qint64 pid = fields[4].toLongLong(&ok);
    if (!ok || pid <= 0) continue;
    const QList<QByteArray> device = fields[5].split(':');
    // The third part is the inode in decimal, 5678 in the line above.
    if (device.size() != 3 || device[2].toULongLong() != quint64(lockFile.st_ino)) continue;
    if (HasFileOpen(pid, lockFile.st_dev, lockFile.st_ino)) return pid;
  }
  return 0;
}

// ---- The instance ------------------------------------------------------------------

std::unique_ptr<TInstanceChannel> TInstanceChannel::TryCreate(const QString &Name, QString *Error) {
  const TInstancePaths paths = InstancePaths(Name);
  // A lock file that cannot be had counts as another instance's.
  const int fd = OpenLockFile(paths.InstanceLock);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  // From here the channel owns the descriptor, so the return after a failed listen also releases
  // the lock through the destructor.
  std::unique_ptr<TInstanceChannel> channel(new TInstanceChannel(fd));
  // Holding the lock, any socket file there is a crashed instance's.
  QLocalServer::removeServer(paths.Socket);
  // The access option takes effect when listen creates the socket, so it has to be set before.
  channel->FServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!channel->FServer->listen(paths.Socket)) {
    if (Error) *Error = channel->FServer->errorString();
    return nullptr;
  }
  return channel;
}

TInstanceChannel::TInstanceChannel(int LockFd, QObject *Parent)
    : QObject(Parent), FLockFd(LockFd), FServer(new QLocalServer(this)) {
  connect(FServer, &QLocalServer::newConnection, this, &TInstanceChannel::NewConnection);
}

TInstanceChannel::~TInstanceChannel() {
  // The name is fetched first because close clears it. The socket file goes while the lock is
  // still held; after the unlock it could already be the next instance's.
  const QString socket = FServer->fullServerName();
  FServer->close();
  if (!socket.isEmpty()) QLocalServer::removeServer(socket);
  flock(FLockFd, LOCK_UN);
  close(FLockFd);
}

QString TInstanceChannel::SocketName() const { return FServer->fullServerName(); }

void TInstanceChannel::NewConnection() {
  while (QLocalSocket *socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The check comes before readyRead is connected, so no byte of a foreign peer reaches
    // ReadRequest.
    if (PeerUid(socket) != qint64(geteuid())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
    // Bytes that came in before the connect above raise no further readyRead of their own, so they
    // are handled here.
    if (socket->bytesAvailable() > 0) ReadRequest(socket);
  }
}

void TInstanceChannel::ReadRequest(QLocalSocket *Socket) {
  // Runs again for each arrival of data until the frame is complete. cvDone keeps bytes after the
  // answer from starting a second request.
  if (Socket->property("cvDone").toBool() || Socket->bytesAvailable() < 4) return;
  uchar header[4];
  // peek leaves the length in the buffer, so a frame that is still incomplete is judged afresh at
  // the next call.
  Socket->peek(reinterpret_cast<char *>(header), 4);
  const quint32 size = qFromBigEndian<quint32>(header);
  const auto answer = [Socket](bool Handled) {
    Socket->setProperty("cvDone", true);
    Socket->write(Handled ? "\x01" : "\x00", 1);
    Socket->flush();
    Socket->disconnectFromServer();
  };
  // 5 is the kind plus the parameter, the body of a request with empty text. The upper limit also
  // keeps the instance from waiting for a huge body.
  if (size < 5 || size > MaxRequestSize) {
    answer(false);
    return;
  }
  if (Socket->bytesAvailable() < qint64(4 + size)) return;
  Socket->read(4);
  const QByteArray body = Socket->read(size);
  const quint8 kind = quint8(body[0]);
  const quint32 parameter = qFromBigEndian<quint32>(body.constData() + 1);
  const QString text = QString::fromUtf8(body.mid(5));
  // The handler runs before the answer is written, so a slow one keeps the sender waiting, at most
  // for its TimeoutMs.
  answer(FHandler && FHandler(kind, parameter, text));
}

// ---- The other side -----------------------------------------------------------------

bool SendInstanceRequest(const QString &Name, quint8 Kind, quint32 Parameter, const QString &Text,
                         int TimeoutMs, int ConnectMs, QString *Error) {
  const QString socketName = InstancePaths(Name).Socket;
  QLocalSocket socket;
  const QDeadlineTimer connectDeadline(qMax(ConnectMs, 0));
  for (;;) {
    socket.connectToServer(socketName);
    // At least 1 ms, so that ConnectMs 0 still makes one attempt.
    if (socket.waitForConnected(qMax(1, int(connectDeadline.remainingTime())))) break;
    if (connectDeadline.hasExpired()) {
      if (Error) *Error = socket.errorString();
      return false;
    }
    socket.abort();
    QThread::msleep(PollMs);
  }
  socket.write(EncodeRequest(Kind, Parameter, Text));
  // Writing has its own limit of 5 seconds, apart from TimeoutMs, which covers only the wait for
  // the answer.
  if (!socket.waitForBytesWritten(5000)) {
    if (Error) *Error = socket.errorString();
    return false;
  }
  const QDeadlineTimer deadline =
      TimeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(TimeoutMs);
  while (socket.bytesAvailable() < 1) {
    if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired() ||
        !socket.waitForReadyRead(deadline.isForever() ? -1 : int(deadline.remainingTime()))) {
      // The instance disconnects right after answering, so the byte may be in the buffer although
      // the connection is gone or the wait failed.
      if (socket.bytesAvailable() >= 1) break;
      if (Error) *Error = _("The running instance gave no answer");
      return false;
    }
  }
  // Starts as 0, so a read that yields nothing counts as refused.
  char reply = 0;
  socket.read(&reply, 1);
  if (reply != 1 && Error) *Error = _("The running instance refused the request");
  return reply == 1;
}
