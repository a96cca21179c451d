#include "AtomicFile.h"

#include "SysError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AtomicFile::AtomicFile(QString finalPath) : FFinalPath(std::move(finalPath)) {}

AtomicFile::~AtomicFile() { Abort(); }

namespace {

// An absolute path without "//", "." or ".." parts and without a slash at
// the end: cleaning it would change nothing (a name beginning with a dot
// gets cleaned all the same, which changes nothing either).
bool IsCleanAbsolute(const QString &path) {
  if (!path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/'))) return false;
  const QChar *c = path.constData();
  for (qsizetype i = 1; i < path.size(); ++i)
    if (c[i - 1] == QLatin1Char('/') && (c[i] == QLatin1Char('/') || c[i] == QLatin1Char('.')))
      return false;
  return true;
}

}  // namespace

bool AtomicFile::Begin() {
  Abort();
  if (FFinalPath.isEmpty()) return false;
  if (IsCleanAbsolute(FFinalPath))
    FTarget = FFinalPath;
  else
    FTarget = QDir::isAbsolutePath(FFinalPath) ? QDir::cleanPath(FFinalPath)
                                               : QFileInfo(FFinalPath).absoluteFilePath();
  return true;
}

uint32_t AtomicFile::Create() {
  if (!Begin()) return WinError::PathNotFound;
  struct stat st {};
  // One look at the entry; only a link needs a second one, at its target.
  FExisted = ::lstat(QFile::encodeName(FTarget).constData(), &st) == 0;
  if (FExisted && S_ISLNK(st.st_mode)) {
    const QFileInfo info(FTarget);
    const QString canonical = info.canonicalFilePath();
    FTarget = canonical.isEmpty() ? info.symLinkTarget() : canonical;
    FExisted = ::stat(QFile::encodeName(FTarget).constData(), &st) == 0;
  }
  return CreateTemp(FExisted ? &st : nullptr, FExisted ? 0 : errno);
}

uint32_t AtomicFile::Create(const FileStat &entry) {
  if (entry.IsLink()) return Create();
  if (!Begin()) return WinError::PathNotFound;
  struct stat st {};
  st.st_mode = mode_t(entry.Mode);
  st.st_uid = entry.Uid;
  st.st_gid = entry.Gid;
  FExisted = true;
  return CreateTemp(&st, 0);
}

uint32_t AtomicFile::CreateNew() {
  if (!Begin()) return WinError::PathNotFound;
  FExisted = false;
  return CreateTemp(nullptr, ENOENT);
}

QString AtomicFile::RandomTempPath() const {
  const qsizetype slash = FTarget.lastIndexOf(u'/');
  const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
  return FTarget.left(std::max<qsizetype>(slash, 0)) + QStringLiteral("/.") +
         FTarget.mid(slash + 1) + QLatin1Char('.') + suffix + QStringLiteral(".tmp");
}

uint32_t AtomicFile::CreateTemp(const struct stat *existing, int lookupError) {
  if (existing) {
    if (S_ISDIR(existing->st_mode) || !(existing->st_mode & S_IWUSR)) return WinError::AccessDenied;
    FMode = existing->st_mode & 07777;
    FUid = existing->st_uid;
    FGid = existing->st_gid;
  } else if (lookupError != ENOENT) {
    return WinErrorFromErrno(lookupError);
  }
  const mode_t mode = FExisted || FPrivate ? 0600 : 0666;
  if (!existing && FUnnamed) {
    // Linking the file in later may have to go through its /proc descriptor link.
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    const qsizetype slash = FTarget.lastIndexOf(u'/');
    const QString dir = slash <= 0 ? QStringLiteral("/") : FTarget.left(slash);
    FFd = procFds ? ::open(QFile::encodeName(dir).constData(), O_RDWR | O_TMPFILE | O_CLOEXEC, mode)
                  : -1;
    if (FFd >= 0) {
      FNoName = true;
      return 0;
    }
    // Without O_TMPFILE there (or with any other failure, which the named
    // file tells again): a named temporary file.
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    FTempPath = RandomTempPath();
    FFd = ::open(QFile::encodeName(FTempPath).constData(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (FFd >= 0) return 0;
    if (errno != EEXIST) break;
  }
  const uint32_t err = LastWinError();
  FTempPath.clear();
  return err;
}

namespace {

// Gives the unnamed file Fd the name Target; 0 or -1 with errno. Linking the
// descriptor itself (AT_EMPTY_PATH) spares the walk through /proc; kernels
// before 6.10 allow that only with CAP_DAC_READ_SEARCH and answer ENOENT.
int LinkFd(int fd, const char *target) {
  static std::atomic<bool> direct{true};
  if (direct.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", AT_FDCWD, target, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
  }
  const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
  if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, target, AT_SYMLINK_FOLLOW) != 0) return -1;
  // The same link through /proc works: the direct one is refused here.
  direct.store(false, std::memory_order_relaxed);
  return 0;
}

}  // namespace

uint32_t AtomicFile::LinkUnnamed() {
  if (LinkFd(FFd, QFile::encodeName(FTarget).constData()) == 0) {
    FNoName = false;
    return 0;
  }
  if (errno != EEXIST) return LastWinError();
  // Something took the final name since Create looked: as with a named
  // temporary file, the complete file replaces it by a rename.
  for (int attempt = 0; attempt < 100; ++attempt) {
    FTempPath = RandomTempPath();
    if (LinkFd(FFd, QFile::encodeName(FTempPath).constData()) == 0) {
      FNoName = false;
      return 0;
    }
    if (errno != EEXIST) break;
  }
  const uint32_t err = LastWinError();
  FTempPath.clear();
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

uint32_t AtomicFile::Commit(bool syncData) {
  if (FFd < 0) return WinError::InvalidHandle;
  if (FExisted && (FUid != ::geteuid() || FGid != ::getegid()))
    (void)!::fchown(FFd, FUid, FGid);  // only root may; otherwise the file stays ours
  if ((FExisted || FPrivate) && ::fchmod(FFd, FPrivate ? 0600 : FMode) != 0) return LastWinError();
  if (syncData && ::fsync(FFd) != 0) return LastWinError();
  // An unnamed file gets its final name here, or a temporary one when the
  // name has been taken meanwhile.
  const bool unnamed = FNoName;
  if (unnamed) {
    if (const uint32_t err = LinkUnnamed()) return err;
  }
  const int closed = ::close(FFd);
  FFd = -1;
  if (closed != 0) {
    // A file that already has its final name but failed to close is no
    // complete copy: it goes again.
    if (unnamed && FTempPath.isEmpty()) ::unlink(QFile::encodeName(FTarget).constData());
    return LastWinError();
  }
  if (!FTempPath.isEmpty()) {
    const QByteArray temp = QFile::encodeName(FTempPath);
    if (::rename(temp.constData(), QFile::encodeName(FTarget).constData()) != 0)
      return LastWinError();
    FTempPath.clear();
  }
  if (syncData) {
    const int dirFd = ::open(QFile::encodeName(QFileInfo(FTarget).absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      ::fsync(dirFd);
      ::close(dirFd);
    }
  }
  return 0;
}

void AtomicFile::Abort() {
  if (FFd >= 0) {
    ::close(FFd);  // an unnamed file is gone with it
    FFd = -1;
  }
  FNoName = false;
  if (!FTempPath.isEmpty()) {
    ::unlink(QFile::encodeName(FTempPath).constData());
    FTempPath.clear();
  }
}
