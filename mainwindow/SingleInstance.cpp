#include "SingleInstance.h"

#include "CommandLine.h"
#include "CvUtils.h"
#include "InitProg.h"
#include "PathUtils.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A request larger than this is no path and no request of ours.
constexpr quint32 MaxRequestSize = 1 << 20;
constexpr int PollMs = 50;

QByteArray EncodeRequest(TInstanceRequest Kind, quint32 Parameter, const QString &Text) {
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
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  return qint64(cred.uid);
}

int OpenLockFile(const QString &FileName) {
  return open(QFile::encodeName(FileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
              0600);
}

}  // namespace

TInstancePaths InstancePaths() {
  TInstancePaths paths;
  // The program's private folder: $XDG_RUNTIME_DIR/Cv/ or a private folder
  // in the temporary folder, mode 0700 and ours.
  paths.Folder = GetProgramTempDir();
  const QString base = paths.Folder + QStringLiteral("Corvane-") + GetUserSidString();
  paths.Socket = base;
  paths.InstanceLock = base + QStringLiteral(".lock");
  paths.HandOverLock = base + QStringLiteral(".handover");
  return paths;
}

// ---- Lock files --------------------------------------------------------------------

bool TFileLock::Acquire(int TimeoutMs) {
  if (FFd >= 0) return true;
  const int fd = OpenLockFile(FFileName);
  if (fd < 0) return false;
  const QDeadlineTimer deadline(qMax(TimeoutMs, 0));
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      FFd = fd;
      return true;
    }
    if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) break;
    QThread::msleep(PollMs);
  }
  close(fd);
  return false;
}

void TFileLock::Release() {
  if (FFd < 0) return;
  flock(FFd, LOCK_UN);
  close(FFd);
  FFd = -1;
}

// ---- The instance ------------------------------------------------------------------

std::unique_ptr<TInstanceServer> TInstanceServer::TryCreate(QString *Error) {
  const TInstancePaths paths = InstancePaths();
  // A lock file that cannot be had counts as another instance's.
  const int fd = OpenLockFile(paths.InstanceLock);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<TInstanceServer> server(new TInstanceServer(fd));
  // Holding the lock, any socket file there is a crashed instance's.
  QLocalServer::removeServer(paths.Socket);
  server->FServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->FServer->listen(paths.Socket)) {
    if (Error) *Error = server->FServer->errorString();
    return nullptr;
  }
  return server;
}

TInstanceServer::TInstanceServer(int LockFd, QObject *Parent)
    : QObject(Parent), FLockFd(LockFd), FServer(new QLocalServer(this)) {
  connect(FServer, &QLocalServer::newConnection, this, &TInstanceServer::NewConnection);
}

TInstanceServer::~TInstanceServer() {
  const QString socket = FServer->fullServerName();
  FServer->close();
  if (!socket.isEmpty()) QLocalServer::removeServer(socket);
  flock(FLockFd, LOCK_UN);
  close(FLockFd);
}

QString TInstanceServer::SocketName() const { return FServer->fullServerName(); }

void TInstanceServer::NewConnection() {
  while (QLocalSocket *socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (PeerUid(socket) != qint64(geteuid())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
    if (socket->bytesAvailable() > 0) ReadRequest(socket);
  }
}

void TInstanceServer::ReadRequest(QLocalSocket *Socket) {
  if (Socket->property("cvDone").toBool() || Socket->bytesAvailable() < 4) return;
  uchar header[4];
  Socket->peek(reinterpret_cast<char *>(header), 4);
  const quint32 size = qFromBigEndian<quint32>(header);
  const auto answer = [Socket](bool Handled) {
    Socket->setProperty("cvDone", true);
    Socket->write(Handled ? "\x01" : "\x00", 1);
    Socket->flush();
    Socket->disconnectFromServer();
  };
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
  switch (TInstanceRequest(kind)) {
    case TInstanceRequest::Show:
      if (FHandler) FHandler->ShowInstance();
      break;
    case TInstanceRequest::TaskFile:
      if (FHandler) FHandler->HandleForwardedTask(parameter == 1, text);
      break;
    case TInstanceRequest::End:
      if (FHandler) FHandler->EndInstance();
      break;
    default: answer(false); return;
  }
  answer(true);
}

// ---- A later start -----------------------------------------------------------------

bool SendInstanceRequest(TInstanceRequest Kind, quint32 Parameter, const QString &Text,
                         int TimeoutMs, int ConnectMs, QString *Error) {
  const QString socketName = InstancePaths().Socket;
  QLocalSocket socket;
  const QDeadlineTimer connectDeadline(qMax(ConnectMs, 0));
  for (;;) {
    socket.connectToServer(socketName);
    if (socket.waitForConnected(qMax(1, int(connectDeadline.remainingTime())))) break;
    if (connectDeadline.hasExpired()) {
      if (Error) *Error = socket.errorString();
      return false;
    }
    socket.abort();
    QThread::msleep(PollMs);
  }
  socket.write(EncodeRequest(Kind, Parameter, Text));
  if (!socket.waitForBytesWritten(5000)) {
    if (Error) *Error = socket.errorString();
    return false;
  }
  const QDeadlineTimer deadline =
      TimeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(TimeoutMs);
  while (socket.bytesAvailable() < 1) {
    if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired() ||
        !socket.waitForReadyRead(deadline.isForever() ? -1 : int(deadline.remainingTime()))) {
      if (socket.bytesAvailable() >= 1) break;
      if (Error) *Error = _("The running instance gave no answer");
      return false;
    }
  }
  char reply = 0;
  socket.read(&reply, 1);
  if (reply != 1 && Error) *Error = _("The running instance refused the request");
  return reply == 1;
}

TInstanceStart StartSingleInstance(quint8 Flags, const QStringList &Args,
                                   const TStartDialogFunc &StartDialog) {
  TInstanceStart start;
  start.Flags = Flags;
  if (Flags & (sfBatch | sfEdit | sfEndAction | sfOwnSettings)) {
    // An end action asks a running instance to end, so that it does not
    // stand in the way of the shutdown or log-off after this run.
    if (Flags & sfEndAction) SendInstanceRequest(TInstanceRequest::End, 0, QString(), 5000, 0);
    return start;
  }

  QString error;
  start.Server = TInstanceServer::TryCreate(&error);
  if (start.Server) return start;
  if (!error.isEmpty()) {
    // The instance lock was ours, but the socket could not be served.
    start.Action = TInstanceAction::End;
    start.ExitCode = 1;
    start.Error = error;
    return start;
  }

  // A later start: the instance lock is held by the running instance (or
  // could not be had at all, which counts the same).
  start.Action = TInstanceAction::End;
  const QString file = FirstBareParameter(Args);
  if (!file.isEmpty() && QFileInfo(file).isFile()) {
    auto lock = std::make_unique<TFileLock>(InstancePaths().HandOverLock);
    if (lock->Acquire(5000)) {
      // The instance has its own current folder: hand over the full path.
      const QString path = QFileInfo(file).absoluteFilePath();
      const QString ext = GetExtWithoutDot(path).toLower();
      int answer = sdEdit;
      if (ext != QLatin1String("rsj") && ext != QLatin1String("cuj") &&
          ext != QLatin1String("vfj") && StartDialog)
        answer = StartDialog(path);
      switch (answer) {
        case sdEdit:
        case sdControlPanel:
          if (!SendInstanceRequest(TInstanceRequest::TaskFile, answer == sdControlPanel ? 1 : 0,
                                   path, -1, 5000, &error)) {
            start.ExitCode = 1;
            start.Error = error;
            return start;
          }
          break;
        case sdStartBackup:
          // Runs the task itself, beside the instance; later starts still
          // hand over to the instance (the lock goes with this scope).
          start.Action = TInstanceAction::Continue;
          start.Flags = sfIndependent;
          return start;
        default: return start;  // Cancel
      }
    }
  }
  if (Flags == 0) SendInstanceRequest(TInstanceRequest::Show, 0, QString(), 5000, 5000);
  return start;
}

QString ProgramVersionTitle() {
  TFileVersionInfo info;
  QString name = QStringLiteral("Corvane");
  QString version = QStringLiteral("6.4");
  if (ReadVersionInfo(ProgramDir + ProgramName, info)) {
    if (!info.InternalName.isEmpty()) name = info.InternalName;
    if (!info.Version.isEmpty()) version = info.Version;
  }
  const qsizetype dot = version.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) version.truncate(dot);
  return name + QLatin1Char(' ') + version;
}
