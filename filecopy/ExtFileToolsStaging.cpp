#include "ExtFileToolsStaging.h"

#include "SysError.h"
#include "WinApiUtils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder only the user can enter: ours, no link, no access for others.
bool IsPrivateDir(const QByteArray &Path) {
  struct stat st {};
  return ::lstat(Path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

QString PrivateStagingDir(const QString &TempDir, uint32_t &Error) {
  Error = 0;
  QString base = TempDir.isEmpty() ? GetTempDir() : TempDir;
  while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
  // A folder that is private already (the program's own temporary folder)
  // serves as it is.
  if (IsPrivateDir(QFile::encodeName(base))) return base + QLatin1Char('/');
  const QString dir = base + QStringLiteral("/Cv-") + QString::number(uint(::geteuid()));
  const QByteArray d = QFile::encodeName(dir);
  if (::mkdir(d.constData(), 0700) != 0 && errno != EEXIST) {
    Error = LastWinError();
    return {};
  }
  // An existing entry must be our own folder, not a link someone placed
  // there, and closed to everyone else.
  struct stat st {};
  if (::lstat(d.constData(), &st) != 0) {
    Error = LastWinError();
    return {};
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    Error = WinError::AccessDenied;
    return {};
  }
  if ((st.st_mode & 077) != 0 && ::chmod(d.constData(), 0700) != 0) {
    Error = LastWinError();
    return {};
  }
  return dir + QLatin1Char('/');
}

std::unique_ptr<QIODevice> CreateStagingFile(const QString &TempDir, const QString &Prefix,
                                             uint32_t &Error) {
  const QString dir = PrivateStagingDir(TempDir, Error);
  if (dir.isEmpty()) return nullptr;
  QByteArray name = QFile::encodeName(dir + Prefix) + ".XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    Error = LastWinError();
    return nullptr;
  }
  ::unlink(name.constData());
  auto file = std::make_unique<QFile>();
  if (!file->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    Error = WinError::InvalidHandle;
    return nullptr;
  }
  return file;
}

std::unique_ptr<QIODevice> CreateStaging(bool InFile, const QString &TempDir, const QString &Prefix,
                                         uint32_t &Error) {
  Error = 0;
  if (InFile) return CreateStagingFile(TempDir, Prefix, Error);
  auto buffer = std::make_unique<QBuffer>();
  buffer->open(QIODevice::ReadWrite);
  return buffer;
}
