#include "FileOpen.h"

#include "SysError.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock held by another open file description that conflicts with Type.
bool Denied(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// File systems without locks (some network and FUSE mounts) open unlocked.
bool LockUnsupported(int err) { return err == ENOLCK || err == EINVAL || err == EOPNOTSUPP; }

}  // namespace

int OpenFileShared(const QString &path, uint16_t mode, uint32_t rights, uint32_t &winError) {
  winError = 0;
  if (path.isEmpty()) {
    winError = WinError::PathNotFound;
    return -1;
  }
  const bool create = mode >= fmCreate;
  const int access = create ? 2 : std::min(mode & 3, 2);
  // fmCreate's low byte $FF means exclusive, like 0.
  const int share = create && (mode & 0xFF) == 0xFF ? 1 : (mode & 0xF0) >> 4;
  const bool canRead = access == 0 || access == 2;
  const bool canWrite = access == 1 || access == 2;

  int flags = O_CLOEXEC | O_NONBLOCK;
  flags |= access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  if (create) flags |= O_CREAT;  // truncated only once the locks allow it
  const QByteArray p = QFile::encodeName(path);
  const int fd = ::open(p.constData(), flags, rights ? mode_t(rights) : mode_t(0666));
  if (fd < 0) {
    winError = LastWinError();
    return -1;
  }
  const auto fail = [&](uint32_t err) {
    ::close(fd);
    winError = err;
    return -1;
  };

  struct stat st {};
  if (fstat(fd, &st) != 0) return fail(LastWinError());
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return fail(WinError::AccessDenied);
  if (S_ISDIR(st.st_mode)) return fail(WinError::AccessDenied);
  // Blocking reads and writes from here on.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  // Is our access denied by another stream's lock?
  if ((canWrite && Denied(fd, F_WRLCK)) || (canRead && Denied(fd, F_RDLCK)))
    return fail(WinError::SharingViolation);

  short lockType = F_UNLCK;
  switch (share) {
    case 0:
    case 1: lockType = canWrite ? F_WRLCK : F_RDLCK; break;  // exclusive
    case 2: lockType = canRead ? F_RDLCK : F_UNLCK; break;   // deny write
    case 3: lockType = canWrite ? F_WRLCK : F_UNLCK; break;  // deny read
    default: break;                                          // deny none
  }
  if (lockType != F_UNLCK) {
    struct flock fl {};
    fl.l_type = lockType;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
      if (errno == EAGAIN || errno == EACCES) return fail(WinError::SharingViolation);
      if (!LockUnsupported(errno)) return fail(LastWinError());
    }
  }
  if (create && S_ISREG(st.st_mode) && st.st_size > 0 && ftruncate(fd, 0) != 0)
    return fail(LastWinError());
  return fd;
}
