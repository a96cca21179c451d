#include "AtomicFile.h"

#include "DirectoryHandle.h"
#include "NativeNames.h"
#include "SysError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Linking an unnamed file in, and reading one, may go through its /proc
// descriptor link.
bool HaveProcFds() {
  static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
  return procFds;
}

// What follows the final name in a temporary name: ".~cv", 16 hexadecimal
// digits, ".tmp".
constexpr int TempSuffixSize = 4 + 16 + 4;
constexpr int MaxNameBytes = 255;

// A writer marks its temporary file with a lock on this one byte, far
// beyond any file's data and below the regions of the share modes
// (FileOpen.cpp, from 2^62 on), which a lock on the whole file would block.
constexpr off_t WriterMark = off_t(1) << 61;

struct flock WriterMarkLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = WriterMark;
  lock.l_len = 1;
  return lock;
}

// The process's umask, read without changing it (umask() would, for a
// moment, for every thread); 022 where the kernel does not tell.
mode_t CurrentUmask() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray &line : status.readAll().split('\n')) {
      if (!line.startsWith("Umask:")) continue;
      bool ok = false;
      const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
      if (ok) return mode_t(value & 0777);
    }
  }
  return 022;
}

const DirectoryHandle &HandleOf(const std::shared_ptr<const DirectoryHandle> &dir) {
  static const DirectoryHandle none;
  return dir ? *dir : none;
}

bool SameInode(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

AtomicFile::AtomicFile(QString finalPath) : FFinalPath(std::move(finalPath)), FDirFd(AT_FDCWD) {}

AtomicFile::AtomicFile(const DirectoryHandle &dir, const QString &name)
    : AtomicFile(dir.IsOpen() ? ::fcntl(dir.Fd(), F_DUPFD_CLOEXEC, 0) : -1, dir, name) {}

AtomicFile::AtomicFile(DirectoryHandle &&dir, const QString &name)
    : AtomicFile(dir.Release(), dir, name) {}

AtomicFile::AtomicFile(std::shared_ptr<const DirectoryHandle> dir, const QString &name)
    : AtomicFile(dir ? dir->Fd() : -1, HandleOf(dir), name) {
  FSharedDir = std::move(dir);
}

AtomicFile::AtomicFile(int ownDirFd, const DirectoryHandle &dir, const QString &name)
    : FFinalPath(dir.PathOf(name)),
      FDirFd(ownDirFd),
      FHeld(true),
      FHeldPath(dir.Path()),
      FTarget(EncodeFileName(name)),
      FDirName(QByteArrayLiteral(".")) {}

AtomicFile::~AtomicFile() {
  Abort();
  if (FHeld && FDirFd >= 0 && !FSharedDir) ::close(FDirFd);
}

uint32_t AtomicFile::Begin() {
  Abort();
  // A NUL would end the name early: another file than the one meant.
  if (FFinalPath.contains(QChar(0))) return WinError::InvalidName;
  if (FHeld)
    return FDirFd >= 0 && !FTarget.isEmpty() && !FTarget.contains('/') && FTarget != "." &&
                   FTarget != ".."
               ? 0
               : uint32_t(WinError::InvalidName);
  if (FFinalPath.isEmpty()) return WinError::PathNotFound;
  QString target;
  if (IsCleanAbsolute(FFinalPath))
    target = FFinalPath;
  else
    target = QDir::isAbsolutePath(FFinalPath) ? QDir::cleanPath(FFinalPath)
                                              : QFileInfo(FFinalPath).absoluteFilePath();
  FTarget = EncodeFileName(target);
  return 0;
}

uint32_t AtomicFile::Create() {
  if (const uint32_t err = Begin()) return err;
  struct stat st {};
  if (FHeld) {
    // A link in the name's place is replaced like any other entry.
    FExisted = ::fstatat(FDirFd, FTarget.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const int err = errno;
    if (FExisted && S_ISLNK(st.st_mode)) return CreateTemp(nullptr, ENOENT);
    return CreateTemp(FExisted ? &st : nullptr, FExisted ? 0 : err);
  }
  int lookupError = 0;
  LookAtTarget(st, FExisted, lookupError);
  return CreateTemp(FExisted ? &st : nullptr, lookupError);
}

void AtomicFile::LookAtTarget(struct stat &st, bool &existed, int &lookupError) {
  // One look at the entry; only a link needs a second one, at its target.
  existed = ::lstat(FTarget.constData(), &st) == 0;
  if (existed && S_ISLNK(st.st_mode)) {
    const QFileInfo info(DecodeFileName(FTarget));
    const QString canonical = info.canonicalFilePath();
    FTarget = EncodeFileName(canonical.isEmpty() ? info.symLinkTarget() : canonical);
    existed = ::stat(FTarget.constData(), &st) == 0;
  }
  lookupError = existed ? 0 : errno;
}

uint32_t AtomicFile::TakeTarget(const struct stat *existing) {
  FMode = 0;
  FUid = FGid = 0;
  if (!existing) return 0;
  if (S_ISDIR(existing->st_mode) || (!(existing->st_mode & S_IWUSR) && !FReplaceReadOnly))
    return WinError::AccessDenied;
  FMode = existing->st_mode & 07777;
  if (FReplaceReadOnly) FMode |= S_IWUSR;
  FUid = existing->st_uid;
  FGid = existing->st_gid;
  return 0;
}

uint32_t AtomicFile::Retarget(const QString &finalPath) {
  if (FHeld || FFd < 0) return WinError::InvalidHandle;
  if (finalPath.isEmpty() || finalPath.contains(QChar(0))) return WinError::InvalidName;
  const QString target = QDir::isAbsolutePath(finalPath) ? QDir::cleanPath(finalPath)
                                                         : QFileInfo(finalPath).absoluteFilePath();
  const QByteArray oldTarget = FTarget;
  const bool oldExisted = FExisted;
  FTarget = EncodeFileName(target);
  struct stat st {};
  int lookupError = 0;
  bool existed = false;
  LookAtTarget(st, existed, lookupError);
  uint32_t err = existed ? TakeTarget(&st) : 0;
  if (!existed && lookupError != ENOENT) err = WinErrorFromErrno(lookupError);
  if (err != 0) {
    FTarget = oldTarget;
    FExisted = oldExisted;
    return err;
  }
  FFinalPath = finalPath;
  FExisted = existed;
  FModeApplied = false;
  return 0;
}

uint32_t AtomicFile::Create(const FileStat &entry) {
  if (entry.IsLink() && !FHeld) return Create();
  if (const uint32_t err = Begin()) return err;
  if (entry.IsLink()) {
    // In a held folder a link in the name's place is replaced like any
    // other entry (as Create does).
    FExisted = true;
    return CreateTemp(nullptr, ENOENT);
  }
  struct stat st {};
  st.st_mode = mode_t(entry.Mode);
  st.st_uid = entry.Uid;
  st.st_gid = entry.Gid;
  FExisted = true;
  return CreateTemp(&st, 0);
}

uint32_t AtomicFile::CreateNew() {
  if (const uint32_t err = Begin()) return err;
  FExisted = false;
  return CreateTemp(nullptr, ENOENT);
}

QByteArray AtomicFile::RandomTempName() const {
  const qsizetype slash = FTarget.lastIndexOf('/');
  QByteArray base = FTarget.mid(slash + 1);
  // A name of the longest kind leaves no room for the suffix: only so much
  // of it as fits, cut before a whole UTF-8 character.
  qsizetype keep = std::min<qsizetype>(base.size(), MaxNameBytes - 1 - TempSuffixSize);
  while (keep > 0 && keep < base.size() && (uchar(base[keep]) & 0xC0) == 0x80) --keep;
  base.truncate(keep);
  const QByteArray digits =
      QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
  return FTarget.left(slash + 1) + '.' + base + ".~cv" + digits + ".tmp";
}

bool AtomicFile::IsTempName(const QByteArray &name) {
  if (name.size() < 2 + TempSuffixSize || !name.startsWith('.') || !name.endsWith(".tmp"))
    return false;
  const char *suffix = name.constData() + name.size() - TempSuffixSize;
  if (qstrncmp(suffix, ".~cv", 4) != 0) return false;
  for (int i = 4; i < 20; ++i) {
    const char c = suffix[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

int AtomicFile::RemoveStaleTempFiles(int dirFd) {
  const int scanFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scanFd < 0) return 0;
  DIR *dir = ::fdopendir(scanFd);
  if (!dir) {
    ::close(scanFd);
    return 0;
  }
  int removed = 0;
  const uid_t me = ::geteuid();
  while (const dirent *e = ::readdir(dir)) {
    if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    const QByteArray name(e->d_name);
    if (!IsTempName(name)) continue;
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {
    }, named{};
    struct flock lock = WriterMarkLock(F_RDLCK);
    // Ours, held by no writer (a writer holds its file locked from creation
    // to rename: a file system without such locks keeps its files), and
    // still the file of that name.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me &&
        ::fcntl(fd, F_OFD_SETLK, &lock) == 0 &&
        ::fstatat(dirFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameInode(st, named) && ::unlinkat(dirFd, name.constData(), 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

void AtomicFile::CleanFolderOnce() {
  // Once per folder and process: a temporary file of a writer that was
  // killed stays until the next one comes. The set only grows with the
  // folders written to; past a limit it starts afresh.
  static std::mutex lock;
  static QSet<QByteArray> swept;
  QByteArray key;
  // A held folder goes by the path it was opened with (no look at it for
  // every file written there); one opened otherwise by its identity.
  if (FHeld && FHeldPath.startsWith(QLatin1Char('/'))) {
    key = EncodeFileName(FHeldPath);
  } else if (FHeld) {
    struct stat st {};
    if (::fstat(FDirFd, &st) != 0) return;
    key = QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
  } else {
    const qsizetype slash = FTarget.lastIndexOf('/');
    key = slash <= 0 ? QByteArray("/") : FTarget.left(slash);
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    if (swept.contains(key)) return;
    if (swept.size() > 100000) swept.clear();
    swept.insert(key);
  }
  if (FHeld) {
    RemoveStaleTempFiles(FDirFd);
    return;
  }
  const int dirFd = ::open(key.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  RemoveStaleTempFiles(dirFd);
  ::close(dirFd);
}

bool AtomicFile::LockTemp() {
  struct flock lock = WriterMarkLock(F_WRLCK);
  // Waits the moment a sweep holds the file for its look. A file system
  // without these locks leaves the file unlocked (and sweeps keep off it).
  if (::fcntl(FFd, F_OFD_SETLKW, &lock) != 0) return true;
  // The lock stays with this second descriptor while the first is closed
  // before the rename (its close reports errors of delayed writes).
  FLockFd = ::fcntl(FFd, F_DUPFD_CLOEXEC, 0);
  if (FNoName) return true;
  struct stat mine {
  }, named{};
  if (::fstat(FFd, &mine) == 0 &&
      ::fstatat(FDirFd, FTempName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameInode(mine, named))
    return true;
  if (FLockFd >= 0) ::close(FLockFd);
  FLockFd = -1;
  return false;
}

uint32_t AtomicFile::CreateTemp(const struct stat *existing, int lookupError) {
  if (existing) {
    if (const uint32_t err = TakeTarget(existing)) return err;
  } else if (lookupError != ENOENT) {
    return WinErrorFromErrno(lookupError);
  }
  if (!FHeld) {
    const qsizetype slash = FTarget.lastIndexOf('/');
    FDirName = slash <= 0 ? QByteArray("/") : FTarget.left(slash);
  }
  if (!FInNewFolder) CleanFolderOnce();
  const mode_t mode = FExisted || FPrivate || FPrivateWhileWritten || FFinalModeSet ? 0600 : 0666;
  if (FUnnamed && HaveProcFds()) {
    FFd = ::openat(FDirFd, FDirName.constData(), O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
    if (FFd >= 0) {
      // Locked only if it ever gets a temporary name (LinkUnnamed).
      FNoName = true;
      return 0;
    }
    // Without O_TMPFILE there (or with any other failure, which the named
    // file tells again): a named temporary file.
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    FTempName = RandomTempName();
    FFd = ::openat(FDirFd, FTempName.constData(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (FFd >= 0) {
      if (LockTemp()) return 0;
      // A sweep took it before the lock: another name.
      ::close(FFd);
      FFd = -1;
      errno = EEXIST;
      continue;
    }
    if (errno != EEXIST) break;
  }
  const uint32_t err = LastWinError();
  FTempName.clear();
  return err;
}

QString AtomicFile::TempPath() const {
  if (FTempName.isEmpty()) return QString();
  const QString name = DecodeFileName(FTempName);
  return FHeld ? FHeldPath + QLatin1Char('/') + name : name;
}

QString AtomicFile::ReadablePath() const {
  // A file of a held folder is read through its descriptor too: its path
  // could lead elsewhere meanwhile.
  if (FFd >= 0 && (FNoName || FHeld) && HaveProcFds())
    return QStringLiteral("/proc/self/fd/") + QString::number(FFd);
  return TempPath();
}

namespace {

// Gives the unnamed file Fd the name Target in DirFd; 0 or -1 with errno.
// Linking the descriptor itself (AT_EMPTY_PATH) spares the walk through
// /proc; kernels before 6.10 allow that only with CAP_DAC_READ_SEARCH and
// answer ENOENT.
int LinkFd(int fd, int dirFd, const char *target) {
  static std::atomic<bool> direct{true};
  if (direct.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", dirFd, target, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
  }
  const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
  if (::linkat(AT_FDCWD, proc.constData(), dirFd, target, AT_SYMLINK_FOLLOW) != 0) return -1;
  // The same link through /proc works: the direct one is refused here.
  direct.store(false, std::memory_order_relaxed);
  return 0;
}

}  // namespace

uint32_t AtomicFile::LinkUnnamed() {
  // A new file takes its name at once; one that replaces a file, or whose
  // name has been taken since Create looked, is linked under a temporary
  // name and renamed over what is there, as a named temporary file is.
  if (!FExisted) {
    if (LinkFd(FFd, FDirFd, FTarget.constData()) == 0) {
      FNoName = false;
      return 0;
    }
    if (errno != EEXIST) return LastWinError();
    if (FNoReplace) return WinError::FileExists;
  }
  // A sweep must leave the temporary name alone until the rename.
  if (FLockFd < 0) LockTemp();
  for (int attempt = 0; attempt < 100; ++attempt) {
    FTempName = RandomTempName();
    if (LinkFd(FFd, FDirFd, FTempName.constData()) == 0) {
      FNoName = false;
      return 0;
    }
    if (errno != EEXIST) break;
  }
  const uint32_t err = LastWinError();
  FTempName.clear();
  return err;
}

uint32_t AtomicFile::WriteAll(const void *data, int64_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t n = ::write(FFd, p, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastWinError();
    }
    if (n == 0) return WinError::DiskFull;
    p += n;
    size -= n;
  }
  return 0;
}

void AtomicFile::SetFinalMode(uint32_t mode) {
  FFinalModeSet = true;
  FFinalMode = mode & 07777;
  FModeApplied = false;
  // A file made before is narrowed at once.
  if (FFd >= 0) (void)!::fchmod(FFd, 0600);
}

uint32_t AtomicFile::ApplyFinalMode() {
  if (FFd < 0) return WinError::InvalidHandle;
  if (FModeApplied) return 0;
  if (FExisted && (FUid != ::geteuid() || FGid != ::getegid()))
    (void)!::fchown(FFd, FUid, FGid);  // only root may; otherwise the file stays ours
  if (FFinalModeSet && !FPrivate) {
    if (::fchmod(FFd, mode_t(FFinalMode)) != 0 && errno != EPERM && errno != ENOTSUP &&
        errno != EOPNOTSUPP)
      return LastWinError();
    FModeApplied = true;
    return 0;
  }
  mode_t mode = FPrivate ? 0600 : FMode;
  if (!FExisted && !FPrivate && FPrivateWhileWritten) mode = 0666 & ~CurrentUmask();
  if ((FExisted || FPrivate || FPrivateWhileWritten) && ::fchmod(FFd, mode) != 0)
    return LastWinError();
  FModeApplied = true;
  return 0;
}

uint32_t AtomicFile::Commit(bool syncData) {
  if (FFd < 0) return WinError::InvalidHandle;
  if (const uint32_t err = ApplyFinalMode()) return err;
  if (syncData && ::fsync(FFd) != 0) return LastWinError();
  // An unnamed file gets its final name here, or a temporary one.
  const bool unnamed = FNoName;
  if (unnamed) {
    if (const uint32_t err = LinkUnnamed()) return err;
  }
  const int closed = ::close(FFd);
  const int closeError = errno;
  FFd = -1;
  if (closed != 0) {
    // A file that already has its final name but failed to close is no
    // complete copy: it goes again.
    if (unnamed && FTempName.isEmpty()) ::unlinkat(FDirFd, FTarget.constData(), 0);
    return WinErrorFromErrno(closeError);
  }
  if (!FTempName.isEmpty()) {
    if (FNoReplace && !FExisted) {
      if (const uint32_t err = RenameNoReplace()) return err;
    } else if (::renameat(FDirFd, FTempName.constData(), FDirFd, FTarget.constData()) != 0) {
      return LastWinError();
    }
    FTempName.clear();
  }
  if (FLockFd >= 0) ::close(FLockFd);
  FLockFd = -1;
  if (syncData && !FOwnerFlushesName) {
    const int dirFd = ::openat(FDirFd, FDirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      ::fsync(dirFd);
      ::close(dirFd);
    }
  }
  return 0;
}

uint32_t AtomicFile::RenameNoReplace() {
  if (::renameat2(FDirFd, FTempName.constData(), FDirFd, FTarget.constData(), RENAME_NOREPLACE) ==
      0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS) return LastWinError();
  // A file system without the flag: a second name that cannot replace
  // anything, then the temporary one goes.
  if (::linkat(FDirFd, FTempName.constData(), FDirFd, FTarget.constData(), 0) != 0)
    return LastWinError();
  ::unlinkat(FDirFd, FTempName.constData(), 0);
  return 0;
}

void AtomicFile::Abort() {
  if (FFd >= 0) {
    ::close(FFd);  // an unnamed file is gone with it
    FFd = -1;
  }
  FNoName = false;
  FModeApplied = false;
  if (!FTempName.isEmpty()) {
    ::unlinkat(FDirFd, FTempName.constData(), 0);
    FTempName.clear();
  }
  // The lock goes only once the file is gone.
  if (FLockFd >= 0) ::close(FLockFd);
  FLockFd = -1;
}
