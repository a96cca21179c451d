#pragma once

#include "FileTimes.h"

#include <QString>
#include <cstdint>
#include <sys/stat.h>

// What the file system knows about one directory entry, read with statx.
struct FileStat {
  uint32_t Mode = 0;  // st_mode: type and permission bits
  uint64_t Size = 0;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint32_t Uid = 0;
  uint32_t Gid = 0;
  uint32_t Links = 0;
  // The mount the entry lies on (statx mount id; the device number where the
  // kernel gives no mount id): a folder whose mount differs from its parent's
  // is a mount point.
  uint64_t MountId = 0;
  // Creation time is the birth time where the file system keeps one, else
  // the last-write time (HasBirthTime tells which).
  FILETIME CreationTime;
  FILETIME LastAccessTime;
  FILETIME LastWriteTime;
  bool HasBirthTime = false;
  timespec WriteTime{};  // the last-write time as the file system keeps it
  // The last change of data or status: no program can set it back, so a
  // file whose change time is the same has not been written since.
  timespec ChangeTime{};
  // For a symbolic link read without following it: whether its target is a
  // folder (a link to a folder is what Windows calls a junction).
  bool LinkToDir = false;

  bool IsDir() const { return S_ISDIR(Mode); }
  bool IsLink() const { return S_ISLNK(Mode); }
  bool IsRegular() const { return S_ISREG(Mode); }
  // FIFOs, sockets and device nodes: nothing a backup can copy.
  bool IsSpecial() const { return !IsDir() && !IsLink() && !IsRegular(); }
  int64_t WriteTimeNs() const { return int64_t(WriteTime.tv_sec) * 1000000000 + WriteTime.tv_nsec; }
};
// The name it was known by.
using TFileStat = FileStat;

// Reads the entry Path (with FollowLink its final target). 0 or the Windows error.
uint32_t StatPath(const QString &path, bool followLink, FileStat &st);

// The same for Name relative to the open folder DirFd.
uint32_t StatAt(int dirFd, const char *name, bool followLink, FileStat &st);

// The same for an open descriptor.
uint32_t StatFd(int fd, FileStat &st);

// Same device and inode: Linux's answer to "is this the same file". False
// when either cannot be read.
bool SameFileEntry(const QString &a, const QString &b);

// Whether the file system that holds Path keeps its data on a disk or in
// the memory of this machine (ext4, btrfs, XFS, tmpfs, FAT, ...). Network
// and FUSE file systems are not: their calls may wait on a server or a
// process without end. False when Path cannot be looked at.
bool OnLocalFileSystem(const QString &path);
// The same for the file system of an open descriptor.
bool OnLocalFileSystemFd(int Fd);
