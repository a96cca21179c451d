#include "FileStat.h"

#include "NativeNames.h"
#include "SysError.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

timespec ToTimespec(const statx_timestamp &t) {
  timespec ts{};
  ts.tv_sec = t.tv_sec;
  ts.tv_nsec = t.tv_nsec;
  return ts;
}

// The mount id: glibc before 2.37 has no name for the field yet and keeps
// it as the first word of its padding, where the kernel puts it.
template <typename S>
uint64_t MountIdOf(const S &sx) {
  if constexpr (requires { sx.stx_mnt_id; })
    return sx.stx_mnt_id;
  else
    return sx.__statx_pad2[0];
}

}  // namespace

namespace {

uint32_t DoStat(int dirFd, const char *name, int flags, FileStat &st) {
  st = FileStat{};
  struct statx sx {};
  flags |= AT_STATX_SYNC_AS_STAT;
  if (statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &sx) != 0)
    return LastWinError();
  st.Mode = sx.stx_mode;
  st.Size = sx.stx_size;
  st.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.Inode = sx.stx_ino;
  st.Uid = sx.stx_uid;
  st.Gid = sx.stx_gid;
  st.Links = sx.stx_nlink;
  st.MountId = (sx.stx_mask & STATX_MNT_ID) ? MountIdOf(sx) : st.Device;
  st.WriteTime = ToTimespec(sx.stx_mtime);
  st.ChangeTime = ToTimespec(sx.stx_ctime);
  st.LastWriteTime = TimespecToFileTime(st.WriteTime);
  st.LastAccessTime = TimespecToFileTime(ToTimespec(sx.stx_atime));
  st.HasBirthTime = (sx.stx_mask & STATX_BTIME) != 0;
  st.CreationTime =
      st.HasBirthTime ? TimespecToFileTime(ToTimespec(sx.stx_btime)) : st.LastWriteTime;
  if (st.IsLink()) {
    struct stat target {};
    st.LinkToDir = fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
  }
  return 0;
}

}  // namespace

uint32_t StatAt(int dirFd, const char *name, bool followLink, FileStat &st) {
  return DoStat(dirFd, name, followLink ? 0 : AT_SYMLINK_NOFOLLOW, st);
}

uint32_t StatFd(int fd, FileStat &st) { return DoStat(fd, "", AT_EMPTY_PATH, st); }

uint32_t StatPath(const QString &path, bool followLink, FileStat &st) {
  if (path.isEmpty()) {
    st = FileStat{};
    return WinError::PathNotFound;
  }
  const QByteArray p = EncodeFileName(path);
  return StatAt(AT_FDCWD, p.constData(), followLink, st);
}

bool SameFileEntry(const QString &a, const QString &b) {
  FileStat sa, sb;
  return StatPath(a, true, sa) == 0 && StatPath(b, true, sb) == 0 && sa.Device == sb.Device &&
         sa.Inode == sb.Inode;
}

namespace {

// The file systems of disks and memory; every other one (NFS, SMB, FUSE,
// 9P, Ceph, ...) counts as remote.
bool LocalFileSystemType(const struct statfs &fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x9123683E:  // btrfs
    case 0x58465342:  // XFS
    case 0xF2F52010:  // F2FS
    case 0x2FC12FC1:  // ZFS
    case 0xCA451A4E:  // bcachefs
    case 0x3153464A:  // JFS
    case 0x52654973:  // ReiserFS
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0x794C7630:  // overlayfs
    case 0x4D44:      // FAT
    case 0x2011BAB0:  // exFAT
    case 0x7366746E:  // NTFS (the kernel's ntfs3)
    case 0x5346544E:  // NTFS (the kernel's older driver)
    case 0x482B:      // HFS+
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
      return true;
    default: return false;
  }
}

}  // namespace

bool OnLocalFileSystem(const QString &path) {
  struct statfs fs {};
  return !path.isEmpty() && ::statfs(EncodeFileName(path).constData(), &fs) == 0 &&
         LocalFileSystemType(fs);
}

bool OnLocalFileSystemFd(int Fd) {
  struct statfs fs {};
  return Fd >= 0 && ::fstatfs(Fd, &fs) == 0 && LocalFileSystemType(fs);
}
