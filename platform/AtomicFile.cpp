#include "AtomicFile.h"

#include "SysError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TAtomicFile::TAtomicFile(QString finalPath) : FFinalPath(std::move(finalPath)) {}

TAtomicFile::~TAtomicFile() { Abort(); }

uint32_t TAtomicFile::Create() {
  Abort();
  if (FFinalPath.isEmpty()) return WinError::PathNotFound;
  FTarget = QDir::isAbsolutePath(FFinalPath) ? QDir::cleanPath(FFinalPath)
                                             : QFileInfo(FFinalPath).absoluteFilePath();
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

uint32_t TAtomicFile::Create(const TFileStat &entry) {
  Abort();
  if (FFinalPath.isEmpty()) return WinError::PathNotFound;
  if (entry.IsLink()) return Create();
  FTarget = QDir::isAbsolutePath(FFinalPath) ? QDir::cleanPath(FFinalPath)
                                             : QFileInfo(FFinalPath).absoluteFilePath();
  struct stat st {};
  st.st_mode = mode_t(entry.Mode);
  st.st_uid = entry.Uid;
  st.st_gid = entry.Gid;
  FExisted = true;
  return CreateTemp(&st, 0);
}

uint32_t TAtomicFile::CreateNew() {
  Abort();
  if (FFinalPath.isEmpty()) return WinError::PathNotFound;
  FTarget = QDir::isAbsolutePath(FFinalPath) ? QDir::cleanPath(FFinalPath)
                                             : QFileInfo(FFinalPath).absoluteFilePath();
  FExisted = false;
  return CreateTemp(nullptr, ENOENT);
}

uint32_t TAtomicFile::CreateTemp(const struct stat *existing, int lookupError) {
  if (existing) {
    if (S_ISDIR(existing->st_mode) || !(existing->st_mode & S_IWUSR)) return WinError::AccessDenied;
    FMode = existing->st_mode & 07777;
    FUid = existing->st_uid;
    FGid = existing->st_gid;
  } else if (lookupError != ENOENT) {
    return WinErrorFromErrno(lookupError);
  }
  const qsizetype slash = FTarget.lastIndexOf(u'/');
  const QString dir = slash <= 0 ? QStringLiteral("/") : FTarget.left(slash);
  const QString name = FTarget.mid(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
    FTempPath = (slash == 0 ? QString() : dir) + QStringLiteral("/.") + name + QLatin1Char('.') +
                suffix + QStringLiteral(".tmp");
    FFd = ::open(QFile::encodeName(FTempPath).constData(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 FExisted || FPrivate ? 0600 : 0666);
    if (FFd >= 0) return 0;
    if (errno != EEXIST) break;
  }
  const uint32_t err = LastWinError();
  FTempPath.clear();
  return err;
}

uint32_t TAtomicFile::WriteAll(const void *data, int64_t size) {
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

uint32_t TAtomicFile::Commit(bool syncData) {
  if (FFd < 0) return WinError::InvalidHandle;
  if (FExisted && (FUid != ::geteuid() || FGid != ::getegid()))
    (void)!::fchown(FFd, FUid, FGid);  // only root may; otherwise the file stays ours
  if ((FExisted || FPrivate) && ::fchmod(FFd, FPrivate ? 0600 : FMode) != 0) return LastWinError();
  if (syncData && ::fsync(FFd) != 0) return LastWinError();
  const int closed = ::close(FFd);
  FFd = -1;
  if (closed != 0) return LastWinError();
  const QByteArray temp = QFile::encodeName(FTempPath);
  if (::rename(temp.constData(), QFile::encodeName(FTarget).constData()) != 0)
    return LastWinError();
  FTempPath.clear();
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

void TAtomicFile::Abort() {
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
  if (!FTempPath.isEmpty()) {
    ::unlink(QFile::encodeName(FTempPath).constData());
    FTempPath.clear();
  }
}
