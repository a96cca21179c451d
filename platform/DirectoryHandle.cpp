#include "DirectoryHandle.h"

#include "NativeNames.h"
#include "SysError.h"

#include <QFile>
#include <QStringBuilder>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

DirectoryHandle::~DirectoryHandle() { Close(); }

DirectoryHandle::DirectoryHandle(DirectoryHandle &&other) noexcept
    : FFd(other.FFd), FPath(std::move(other.FPath)) {
  other.FFd = -1;
}

DirectoryHandle &DirectoryHandle::operator=(DirectoryHandle &&other) noexcept {
  if (this != &other) {
    Close();
    FFd = other.FFd;
    FPath = std::move(other.FPath);
    other.FFd = -1;
  }
  return *this;
}

void DirectoryHandle::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

int DirectoryHandle::Release() { return std::exchange(FFd, -1); }

void DirectoryHandle::Adopt(int fd, const QString &path) {
  Close();
  FFd = fd;
  FPath = path;
}

uint32_t DirectoryHandle::Duplicate(DirectoryHandle &out) const {
  return DuplicateOf(FFd, FPath, out);
}

uint32_t DirectoryHandle::DuplicateOf(int fd, const QString &path, DirectoryHandle &out) {
  out.Close();
  if (fd < 0) return WinError::InvalidHandle;
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return WinErrorFromErrno(errno);
  out.FFd = own;
  out.FPath = path;
  return 0;
}

QString DirectoryHandle::PathOf(const QString &name) const {
  // In one piece: every file made in a held folder is named by it.
  return FPath.endsWith(QLatin1Char('/')) ? QString(FPath % name)
                                          : QString(FPath % QLatin1Char('/') % name);
}

namespace {

// The folder Name below the open folder Dir, never through a link; made
// (with the permission bits Mode) when missing and Create is set (Made then
// tells so). The descriptor or -1 with errno.
int OpenChildAt(int dir, const QByteArray &name, bool create, bool *made = nullptr,
                unsigned mode = 0777, bool makeFirst = false) {
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  // Where the folder is most likely missing, the look that would find it
  // gone is spared; whatever mkdirat refuses (it is there, say) is opened
  // or refused as below.
  if (create && makeFirst && ::mkdirat(dir, name.constData(), mode_t(mode)) == 0 && made)
    *made = true;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::openat(dir, name.constData(), flags);
    if (fd >= 0 || errno != ENOENT || !create) return fd;
    // Another writer may make it at the same time: then open what is there.
    if (::mkdirat(dir, name.constData(), mode_t(mode)) == 0) {
      if (made) *made = true;
    } else if (errno != EEXIST) {
      return -1;
    }
  }
  errno = ENOENT;
  return -1;
}

// O_NOFOLLOW answers ELOOP for a link, O_DIRECTORY ENOTDIR for a file.
uint32_t ChildError(int err) {
  if (err == ELOOP || err == ENOTDIR) return WinError::CantResolveFilename;
  return err == ENOENT ? uint32_t(WinError::PathNotFound) : WinErrorFromErrno(err);
}

}  // namespace

uint32_t DirectoryHandle::OpenChild(const QString &name, bool create, DirectoryHandle &out,
                                    bool *made, unsigned mode, bool makeFirst) const {
  out.Close();
  out.FPath.clear();
  if (made) *made = false;
  if (FFd < 0) return WinError::InvalidHandle;
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')))
    return WinError::InvalidName;
  const int child = OpenChildAt(FFd, EncodeFileName(name), create, made, mode, makeFirst);
  if (child < 0) return ChildError(errno);
  out.FFd = child;
  out.FPath = PathOf(name);
  return 0;
}

uint32_t DirectoryHandle::OpenBeneath(const QString &root, const QString &relative, bool create,
                                      DirectoryHandle &out) {
  out.Close();
  out.FPath.clear();
  if (root.isEmpty()) return WinError::PathNotFound;
  const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString &part : parts)
    if (part == QLatin1String(".") || part == QLatin1String("..")) return WinError::InvalidName;
  int fd = ::open(EncodeFileName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastWinError();
  QString path = root;
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  for (const QString &part : parts) {
    const int child = OpenChildAt(fd, EncodeFileName(part), create);
    const int err = errno;
    ::close(fd);
    if (child < 0) return ChildError(err);
    fd = child;
    path += (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + part;
  }
  out.FFd = fd;
  out.FPath = path;
  return 0;
}
