#pragma once

// One running instance of a program per user, and the requests that other
// programs of the suite send to it.
//
// An instance is known by its name ("Corvane", "CvWatchdog"). The process
// that holds the instance lock (an flock on "<name>-<uid>.lock") is the
// instance; it listens on the local socket "<name>-<uid>" as long as it
// runs. Another program of the same user finds the lock held and sends its
// request over the socket: the main program's later starts hand over task
// files, Cvterminate asks the main program to end, CvForceWatchdog asks the
// watchdog for a backup pass. A program that only wants to keep an instance
// from starting (the uninstaller while it removes the settings) holds the
// lock with TFileLock and serves nothing.
//
// Socket, locks and their folder are private to the user: the folder is the
// program's private folder in $XDG_RUNTIME_DIR (mode 0700), the socket is
// the owner's only, and an instance answers only peers with its own uid. A
// crashed instance leaves a socket file but no lock (the kernel drops it),
// so the next start takes over.
//
// Wire format, one request per connection: a 4-byte big-endian length N,
// then N bytes: the request kind (1 byte), a 4-byte big-endian parameter and
// the text in UTF-8. The instance answers one byte: 1 handled, 0 refused.
// Unknown kinds, oversized requests and foreign peers are refused.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// The main program's instance and the requests it understands.
inline const QString MainInstanceName = QStringLiteral("Corvane");
enum class TInstanceRequest : quint8 {
  Show = 1,      // bring the main window to the front
  TaskFile = 2,  // open a task file (parameter 1: show it in the control panel)
  End = 3,       // end the instance
};

// The folder, socket and lock files of an instance of the current user.
struct TInstancePaths {
  QString Folder;
  QString Socket;
  QString InstanceLock;
  QString HandOverLock;  // serialises later starts that hand something over
};
TInstancePaths InstancePaths(const QString &Name);

// A lock file held with flock; released when the object goes.
class TFileLock {
 public:
  explicit TFileLock(const QString &FileName) : FFileName(FileName) {}
  ~TFileLock() { Release(); }
  TFileLock(const TFileLock &) = delete;
  TFileLock &operator=(const TFileLock &) = delete;
  // Takes the lock, waiting up to TimeoutMs (0: one try).
  bool Acquire(int TimeoutMs);
  void Release();
  bool Held() const { return FFd >= 0; }

 private:
  QString FFileName;
  int FFd = -1;
};

// The running instance: owns the instance lock and serves the socket.
class TInstanceChannel : public QObject {
  Q_OBJECT
 public:
  // Called on the thread of the channel for every request of a peer of the
  // same user; true handles it (answer 1), false refuses it (answer 0).
  using TRequestHandler = std::function<bool(quint8 Kind, quint32 Parameter, const QString &Text)>;

  // The instance when this process could take the instance lock of Name;
  // nullptr when another process holds it or the lock file cannot be had,
  // and nullptr with Error when the socket cannot be served.
  static std::unique_ptr<TInstanceChannel> TryCreate(const QString &Name, QString *Error = nullptr);
  ~TInstanceChannel() override;

  // Without a handler every request is refused.
  void SetRequestHandler(TRequestHandler Handler) { FHandler = std::move(Handler); }
  QString SocketName() const;

 private:
  TInstanceChannel(int LockFd, QObject *Parent = nullptr);
  void NewConnection();
  void ReadRequest(QLocalSocket *Socket);

  int FLockFd;
  QLocalServer *FServer;
  TRequestHandler FHandler;
};

// Sends a request to the running instance of Name and waits up to TimeoutMs
// for its answer (-1: as long as it takes). Connecting is retried for up to
// ConnectMs while an instance that has just started does not listen yet.
// True when the instance handled the request; false with Error when there
// is no instance, it refused, or it did not answer in time.
bool SendInstanceRequest(const QString &Name, quint8 Kind, quint32 Parameter, const QString &Text,
                         int TimeoutMs, int ConnectMs = 5000, QString *Error = nullptr);

// The process that holds the instance lock of Name: one of this user's
// processes that has the lock file open and holds an flock on it (as
// /proc/locks reports). 0 when no process holds it.
qint64 InstanceLockHolder(const QString &Name);
