#include "WinNet.h"

#include "FileStat.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "NetworkMount.h"
#include "PathUtils.h"
#include "VolumeInfo.h"
#include "WinDevUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

enum : int32_t {
  ERROR_ACCESS_DENIED = 5,
  ERROR_NOT_SUPPORTED = 50,
  ERROR_BAD_NETPATH = 53,
  ERROR_NETNAME_DELETED = 64,
  ERROR_ALREADY_ASSIGNED = 85,
  ERROR_CONNECTION_UNAVAIL = 1201,
  ERROR_DEVICE_ALREADY_REMEMBERED = 1202,
  ERROR_SESSION_CREDENTIAL_CONFLICT = 1219,
  ERROR_CANCELLED = 1223,
  ERROR_LOGON_FAILURE = 1326,
  ERROR_NOT_CONNECTED = 2250,  // also NERR_UseNotFound
};

constexpr int MaxAttempts = 3;

// The unit globals: the last connection, the default account, the prompt.
QString LastConnectUser;
QString LastConnectRemote;
TUserAccount DefaultAccount;
TNetCredentialPrompt CredentialPrompt;
std::shared_ptr<const NetworkMount> Connector;
bool CloseAtExitRegistered = false;

const NetworkMount &Net() {
  if (!Connector) Connector = std::make_shared<NetworkMount>();
  return *Connector;
}

void WipeText(QString &s) {
  if (!s.isEmpty()) {
    std::memset(static_cast<void *>(s.data()), 0, size_t(s.size()) * sizeof(QChar));
    s.clear();
  }
}

// Counts the codes that mean "connected already" as success.
int32_t Connected(int32_t code) {
  if (code == ERROR_ALREADY_ASSIGNED || code == ERROR_DEVICE_ALREADY_REMEMBERED ||
      code == ERROR_SESSION_CREDENTIAL_CONFLICT)
    return 0;
  return code;
}

QString LocalFolderOf(const QString &share) {
  return Net().LocalPathOf(share, VolumeSystem::Current()->Mounts());
}

// One connection through gvfs, tried again while it reports a lost
// connection, at most three times, one second apart. A connection that
// gvfs exposes no folder for (no gvfsd-fuse) cannot be used for files.
int32_t ConnectShare(const QString &remote, const QString &user, const QString &password,
                     bool havePassword) {
  SharePath p;
  if (!ParseSharePath(remote, p)) return ERROR_BAD_NETPATH;
  int32_t code = ERROR_NETNAME_DELETED;
  for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
    if (attempt > 1) QThread::sleep(1);
    code = Connected(Net().Connect(p.Server, p.Share, user, password, havePassword));
    if (code != ERROR_NETNAME_DELETED) break;
  }
  if (code == 0 && LocalFolderOf(remote).isEmpty()) code = ERROR_NOT_SUPPORTED;
  return code;
}

int32_t DisconnectShare(const QString &remote, const QString &user) {
  SharePath p;
  if (!ParseSharePath(remote, p)) return ERROR_NOT_CONNECTED;
  return Net().Disconnect(p.Server, p.Share, user);
}

void CloseAtExit() { CloseNetworkConnection(); }

}  // namespace

int32_t PrepareNetResource(const QString &Path, TNetResource &Res) {
  Res = TNetResource();
  if (IsSharePath(Path)) {
    Res.RemoteName = ShareRootOf(Path);
    return ERROR_NOT_CONNECTED;
  }
  const auto system = VolumeSystem::Current();
  if (Path.isEmpty()) return ERROR_NOT_CONNECTED;
  const QString resolved = VolumeSystem::ResolvePath(Path);
  const MountTable table = system->Mounts();
  const MountEntry *mount = table.FindMountOf(resolved);
  // A configured network mount that is not mounted now.
  for (const FstabEntry &f : system->Fstab()) {
    if (!IsNetworkFsType(f.FsType) || !f.MountPoint.startsWith(QLatin1Char('/'))) continue;
    const QString point = QDir::cleanPath(f.MountPoint);
    if (PathIsAtOrBelow(resolved, point) && !table.FindMountPoint(point) &&
        (!mount || !PathIsAtOrBelow(mount->MountPoint, point))) {
      Res.LocalName = point;
      Res.RemoteName = f.Source;
      return ERROR_CONNECTION_UNAVAIL;
    }
  }
  if (mount && IsNetworkFsType(mount->FsType)) {
    Res.LocalName = mount->MountPoint;
    Res.RemoteName = mount->Source;
    return 0;
  }
  return ERROR_NOT_CONNECTED;
}

int32_t ConnectNetworkPath(const QString &Path, const QString &UserName,
                           const TUserAccount &Account, bool NoWriteTest, bool Interactive) {
  LastConnectUser.clear();
  LastConnectRemote.clear();
  TNetResource res;
  const int32_t prepared = PrepareNetResource(Path, res);
  if (prepared == 0) return 0;
  const QString remote = res.RemoteName;
  if (remote.isEmpty()) return 0;  // a local path: nothing to connect
  int32_t result;
  if (prepared == ERROR_CONNECTION_UNAVAIL) {
    // A configured mount brings its own credentials.
    result = Net().MountConfigured(res.LocalName);
  } else if (Account.Username.isEmpty()) {
    const QString folder = LocalFolderOf(remote);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
      result = 0;
    } else {
      // Nobody is connected to the share.
      result = ERROR_LOGON_FAILURE;
      if (!UserName.isEmpty()) result = ConnectShare(remote, UserName, QString(), false);
    }
  } else {
    result = ConnectShare(remote, Account.Username, Account.Password, true);
    if (result == 0) {
      LastConnectUser = Account.Username;
      if (!CloseAtExitRegistered) {
        // A connection made with an account never outlives the program.
        qAddPostRoutine(CloseAtExit);
        CloseAtExitRegistered = true;
      }
    }
  }
  if (result == 0) LastConnectRemote = remote;

  if (result != 0 && result != ERROR_BAD_NETPATH && result != ERROR_NOT_SUPPORTED &&
      prepared != ERROR_CONNECTION_UNAVAIL) {
    if (Interactive && CredentialPrompt) {
      do {
        const int32_t cancelled = DisconnectShare(remote, QString());
        if (cancelled != 0 && cancelled != ERROR_NOT_CONNECTED) {
          result = ERROR_CANCELLED;
          break;
        }
        QString user = Account.Username.isEmpty() ? UserName : Account.Username;
        QString password;
        if (!CredentialPrompt(remote, user, password)) {
          result = ERROR_CANCELLED;
          break;
        }
        result = ConnectShare(remote, user, password, true);
        WipeText(password);
      } while (result != 0 && result != ERROR_CANCELLED);
      if (result == 0) LastConnectRemote = remote;
    }
    if (!NoWriteTest && result == 0 && !TestWriteAccess(remote)) result = ERROR_ACCESS_DENIED;
  }
  return result;
}

int32_t ReconnectNetworkPathCode(const QString &Path) {
  if (IsSharePath(Path)) return ConnectShare(ShareRootOf(Path), QString(), QString(), false);
  TNetResource res;
  const int32_t prepared = PrepareNetResource(Path, res);
  if (prepared == ERROR_CONNECTION_UNAVAIL) return Net().MountConfigured(res.LocalName);
  if (prepared == 0) return ERROR_ALREADY_ASSIGNED;
  return ERROR_NOT_CONNECTED;
}

bool ReconnectNetworkPath(const QString &Path) { return ReconnectNetworkPathCode(Path) == 0; }

QString FileSystemPathOf(const QString &Path) {
  return IsSharePath(Path) ? LocalFolderOf(Path) : Path;
}

bool IsPathAccessible(const QString &Path) {
  QString local = Path;
  if (IsSharePath(Path)) local = LocalFolderOf(Path);
  if (local.isEmpty()) return false;
  struct statvfs sv {};
  return ::statvfs(EncodeFileName(AddTrailingDelimiter(local)).constData(), &sv) == 0;
}

bool TestWriteAccess(const QString &Dir) {
  QString dir = Dir;
  if (IsSharePath(Dir)) dir = LocalFolderOf(Dir);
  if (dir.isEmpty()) return false;
  dir = QDir::cleanPath(QDir(dir).absolutePath());
  // The folders this test creates, deepest last.
  QStringList created;
  const auto removeCreated = [&created] {
    for (auto it = created.crbegin(); it != created.crend(); ++it)
      ::rmdir(EncodeFileName(*it).constData());
  };
  FileStat st;
  for (QString d = dir; StatPath(d, false, st) != 0; d = GetParentDir(d)) {
    created.prepend(d);
    if (d == GetParentDir(d)) break;
  }
  if (!created.isEmpty() && !ForceDirectoriesXL(dir)) {
    removeCreated();
    return false;
  }
  // A folder that is there on a local file system answers by its rights
  // (read-only mounts and immutable folders included): a test file would
  // change the folder's times on every run, even one with nothing to do.
  // A share may grant what its server then refuses: it gets the test file.
  if (created.isEmpty() && OnLocalFileSystem(dir)) {
    FileStat target;  // a link to a folder is the folder
    return StatPath(dir, true, target) == 0 && target.IsDir() &&
           ::faccessat(AT_FDCWD, EncodeFileName(dir).constData(), W_OK | X_OK, AT_EACCESS) == 0;
  }
  // A name of its own: a user's file that happens to look like a test file
  // is never opened, truncated or deleted.
  QByteArray name = EncodeFileName(dir) + "/test-XXXXXX.tmp";
  const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  const bool ok = fd >= 0;
  if (ok) {
    ::close(fd);
    ::unlink(name.constData());
  }
  removeCreated();
  return ok;
}

bool CheckDriveAvailable(const QString &Path) {
  if (GetDriveClass(Path) != dcNotAvailable) return true;
  return ReconnectNetworkPath(Path) && GetDriveClass(Path) != dcNotAvailable;
}

QString GetNetworkRemoteName() { return LastConnectRemote; }

bool GetNetworkUserName(QString &UserName) {
  UserName = LastConnectUser;
  return !UserName.isEmpty();
}

TUserAccount MakeUserAccount(const QString &Username, const QString &Password) {
  return TUserAccount{Username, Password};
}

void SetDefaultAccount(const QString &Username, const QString &Password) {
  WipeText(DefaultAccount.Password);
  DefaultAccount = TUserAccount{Username, Password};
}

TUserAccount GetDefaultAccount() { return DefaultAccount; }

int32_t CloseNetworkConnectionEx(QString &RemoteName, QString &UserName) {
  RemoteName = LastConnectRemote;
  UserName = LastConnectUser;
  int32_t result = -1;
  if (!RemoteName.isEmpty() && !UserName.isEmpty()) {
    result = DisconnectShare(RemoteName, UserName);
    DefaultAccount.Username.clear();
    WipeText(DefaultAccount.Password);
  }
  LastConnectUser.clear();
  LastConnectRemote.clear();
  return result;
}

int32_t CloseNetworkConnection() {
  QString remote, user;
  return CloseNetworkConnectionEx(remote, user);
}

void SetNetCredentialPrompt(TNetCredentialPrompt Prompt) { CredentialPrompt = std::move(Prompt); }

void SetNetworkConnector(std::shared_ptr<const NetworkMount> C) { Connector = std::move(C); }
