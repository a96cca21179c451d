#include "FileOpen.h"

#include "NativeNames.h"
#include "SysError.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Share modes live in open-file-description locks, far beyond any file's
// data, in four regions: one for the streams that read, one for those that
// write, one for those that deny reading and one for those that deny
// writing. Every stream marks each region that applies to it with a lock on
// one byte of its own (a read lock where the descriptor reads, else a write
// lock), then looks for another stream's mark in the regions that conflict
// with it. A lock of another program covers the data and so every region;
// it counts as before: its write lock denies everything, its read lock
// denies writing.
constexpr off_t RegionSize = off_t(1) << 32;
constexpr off_t RegionBase = off_t(1) << 62;
enum TRegion { ReadAccess, WriteAccess, ReadDenied, WriteDenied };

off_t RegionStart(TRegion r) { return RegionBase + off_t(r) * RegionSize; }

struct flock Range(short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return fl;
}

// Another open file description's lock in the region.
struct TSeen {
  bool Any = false;
  bool Foreign = false;  // wider than a mark: another program's lock
  short Type = F_UNLCK;
};

TSeen Look(int fd, TRegion r) {
  struct flock fl = Range(F_WRLCK, RegionStart(r), RegionSize);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return {};
  const bool mark =
      fl.l_len == 1 && fl.l_start >= RegionStart(r) && fl.l_start < RegionStart(r) + RegionSize;
  return {true, !mark, fl.l_type};
}

// 0, or errno: EAGAIN when another program's lock is in the way.
int Mark(int fd, TRegion r, bool readable) {
  // The byte only needs to differ from other streams' bytes: a generator of
  // the thread's own spares the lock of the shared one.
  thread_local QRandomGenerator64 pick(QRandomGenerator::global()->generate());
  for (int tries = 0; tries < 16; ++tries) {
    const off_t at = RegionStart(r) + off_t(pick.bounded(qint64(RegionSize)));
    struct flock fl = Range(readable ? F_RDLCK : F_WRLCK, at, 1);
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES) return errno;
    if (Look(fd, r).Foreign) return EAGAIN;  // else the byte of another stream: another one
  }
  return EAGAIN;
}

// File systems without locks (some network and FUSE mounts) open unlocked.
bool LockUnsupported(int err) {
  return err == ENOLCK || err == EINVAL || err == EOPNOTSUPP || err == EOVERFLOW;
}

// OpenFileShared of Name (encoded) relative to DirFd (AT_FDCWD: a path);
// without Marked the stream leaves no marks (a reader that denies nothing).
int OpenSharedAt(int dirFd, const char *name, uint16_t mode, uint32_t rights, uint32_t &winError,
                 struct stat *Info, bool Marked = true) {
  const bool create = mode >= fmCreate;
  const int access = create ? 2 : std::min(mode & 3, 2);
  // fmCreate's low byte $FF means exclusive, like 0.
  const int share = create && (mode & 0xFF) == 0xFF ? 1 : (mode & 0xF0) >> 4;
  const bool canRead = access == 0 || access == 2;
  const bool canWrite = access == 1 || access == 2;
  const bool denyRead = share <= 1 || share == 3;  // compatible (0), exclusive, deny read
  const bool denyWrite = share <= 2;               // compatible, exclusive, deny write

  int flags = O_CLOEXEC | O_NONBLOCK;
  flags |= access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  if (create) flags |= O_CREAT;  // truncated only once the locks allow it
  const int fd = ::openat(dirFd, name, flags, rights ? mode_t(rights) : mode_t(0666));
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
  // Blocking reads and writes from here on. The status flags are those of
  // the open above (F_SETFL leaves the access mode and the others alone). A
  // regular file reads and writes alike with or without the flag.
  if (!S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  // Our marks first, the others' afterwards: of two streams opened at the
  // same moment, at most one wins.
  const std::pair<bool, TRegion> marks[] = {{canRead, ReadAccess},
                                            {canWrite, WriteAccess},
                                            {denyRead, ReadDenied},
                                            {denyWrite, WriteDenied}};
  bool locking = true;
  for (const auto &[applies, region] : marks) {
    if (!applies || !Marked) continue;
    const int err = Mark(fd, region, canRead);
    if (!err) continue;
    if (err == EAGAIN) return fail(WinError::SharingViolation);
    if (!LockUnsupported(err)) return fail(WinErrorFromErrno(err));
    locking = false;
    break;
  }
  if (locking) {
    const auto conflict = [&](TRegion r, bool foreignReadLockCounts) {
      const TSeen s = Look(fd, r);
      return s.Any && (!s.Foreign || s.Type == F_WRLCK || foreignReadLockCounts);
    };
    if ((canRead && conflict(ReadDenied, false)) || (canWrite && conflict(WriteDenied, true)) ||
        (denyRead && conflict(ReadAccess, true)) || (denyWrite && conflict(WriteAccess, false)))
      return fail(WinError::SharingViolation);
  }
  if (create && S_ISREG(st.st_mode) && st.st_size > 0 && ftruncate(fd, 0) != 0)
    return fail(LastWinError());
  if (Info) {
    *Info = st;
    if (create && S_ISREG(st.st_mode)) Info->st_size = 0;
  }
  return fd;
}

}  // namespace

int OpenFileShared(const QString &path, uint16_t mode, uint32_t rights, uint32_t &winError,
                   struct stat *Info) {
  winError = 0;
  if (path.isEmpty()) {
    winError = WinError::PathNotFound;
    return -1;
  }
  return OpenSharedAt(AT_FDCWD, EncodeFileName(path).constData(), mode, rights, winError, Info);
}

namespace {

// An entry's own name, no path: else PathNotFound.
bool EntryName(int dirFd, const QString &name, uint32_t &winError) {
  winError = 0;
  if (dirFd >= 0 && !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
      !name.contains(QLatin1Char('/')))
    return true;
  winError = WinError::PathNotFound;
  return false;
}

}  // namespace

int OpenFileSharedAt(int dirFd, const QString &name, uint16_t mode, uint32_t rights,
                     uint32_t &winError, struct stat *Info) {
  if (!EntryName(dirFd, name, winError)) return -1;
  return OpenSharedAt(dirFd, EncodeFileName(name).constData(), mode, rights, winError, Info);
}

int OpenFileToReadAt(int dirFd, const QString &name, uint32_t &winError, struct stat *Info) {
  if (!EntryName(dirFd, name, winError)) return -1;
  return OpenSharedAt(dirFd, EncodeFileName(name).constData(), fmOpenRead | fmShareDenyNone, 0,
                      winError, Info, false);
}
