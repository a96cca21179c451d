// FileUtils: counting files and deleting files and folder trees.

#include "FileUtils.h"

#include "FileStat.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "SysError.h"

#include <QSet>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TFolderId = QPair<quint64, quint64>;  // device, inode

// Subfolders first, depth first in scan order, then the folder's own files.
// Links are never entered; a folder met a second time (a bind mount of an
// ancestor) is not entered again.
int CountLevel(const QString &dir, bool recursive, const QString &mask, QSet<TFolderId> &visited) {
  int count = 0;
  TSearchRec sr;
  if (recursive) {
    for (int rc = FindFirst(JoinPath(dir, QStringLiteral("*")), faAnyFile, sr); rc == 0;
         rc = FindNext(sr)) {
      if (!(sr.Attr & faDirectory) || (sr.Attr & faReparsePoint) || !IsNotDotDir(sr.Name)) continue;
      const QString sub = JoinPath(dir, sr.Name);
      FileStat st;
      if (StatPath(sub, false, st) != 0 || visited.contains({st.Device, st.Inode})) continue;
      visited.insert({st.Device, st.Inode});
      count += CountLevel(sub, true, mask, visited);
    }
    FindClose(sr);
  }
  for (int rc = FindFirst(JoinPath(dir, mask), faAllFiles, sr); rc == 0; rc = FindNext(sr)) ++count;
  FindClose(sr);
  return count;
}

// Empties the open folder Fd. Subfolders first: each is opened without
// following links and on the same mount only, emptied and removed; then
// every other entry (files, symbolic links, special files) is unlinked.
// True when every non-folder entry of this level went.
bool EmptyFolder(int fd, uint64_t mountId, TDeleteCounters &c, QSet<TFolderId> &visited) {
  // A folder without owner write permission reads as read-only; the reset
  // of the attributes before deleting gives the permission back.
  struct stat self {};
  if (fstat(fd, &self) == 0 && (self.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
    fchmod(fd, (self.st_mode & 07777) | S_IWUSR | S_IXUSR);

  const int listFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR *d = listFd >= 0 ? fdopendir(listFd) : nullptr;
  if (!d) {
    if (listFd >= 0) close(listFd);
    ++c.Failures;
    return false;
  }
  QList<QByteArray> dirs, others;
  while (dirent *e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    (S_ISDIR(st.st_mode) ? dirs : others).append(QByteArray(e->d_name));
  }
  closedir(d);

  for (const QByteArray &name : std::as_const(dirs)) {
    const int sub = openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      ++c.Failures;
      continue;
    }
    FileStat st;
    const bool enter = StatFd(sub, st) == 0;
    bool emptied = false;
    // Another mount inside the tree (a mounted disk, a bind mount) is not
    // part of it: it is neither entered nor emptied.
    if (enter && st.MountId == mountId && !visited.contains({st.Device, st.Inode})) {
      visited.insert({st.Device, st.Inode});
      emptied = EmptyFolder(sub, mountId, c, visited);
    }
    close(sub);
    if (!enter || st.MountId != mountId) {
      ++c.Failures;
      continue;
    }
    if (!emptied) continue;  // left; its own failures are counted
    if (unlinkat(fd, name.constData(), AT_REMOVEDIR) == 0)
      ++c.Dirs;
    else
      ++c.Failures;
  }

  bool allGone = true;
  for (const QByteArray &name : std::as_const(others)) {
    if (unlinkat(fd, name.constData(), 0) == 0) {
      ++c.Files;
    } else {
      ++c.Failures;
      allGone = false;
    }
  }
  return allGone;
}

}  // namespace

int CountFiles(const QString &Dir, bool Recursive, const QString &Ext) {
  const QString mask = Ext.isEmpty() ? QStringLiteral("*.*") : QStringLiteral("*.") + Ext;
  QSet<TFolderId> visited;
  FileStat st;
  if (StatPath(Dir, true, st) == 0) visited.insert({st.Device, st.Inode});
  return CountLevel(Dir, Recursive, mask, visited);
}

int DeleteSingleFile(const QString &Path) {
  FileStat st;
  if (uint32_t err = StatPath(Path, false, st)) return int(err);
  if (st.IsDir()) return WinError::AccessDenied;
  // Windows keeps a read-only file from being deleted; so do we.
  if (!st.IsLink() && !(st.Mode & S_IWUSR)) return WinError::AccessDenied;
  return unlink(EncodeFileName(Path).constData()) == 0 ? 0 : int(LastWinError());
}

bool EraseFile(const QString &Path) {
  FileStat st;
  // A dangling link is an entry too: it is removed like any other.
  if (StatPath(Path, false, st) != 0) return true;
  if (!st.IsLink() && !st.IsDir() && !(st.Mode & S_IWUSR) &&
      FileSetAttr(Path, faArchive, false) != 0)
    return false;
  return DeleteSingleFile(Path) == 0;
}

bool DeleteFileIfExists(const QString &Path) {
  FileStat st;
  if (StatPath(Path, false, st) != 0) return true;
  return DeleteSingleFile(Path) == 0;
}

namespace {

template <typename Pred>
int DeleteMatching(const QString &Dir, const QString &Mask, Pred pred) {
  QStringList names;
  TSearchRec sr;
  for (int rc = FindFirst(JoinPath(Dir, Mask), faAllFiles, sr); rc == 0; rc = FindNext(sr))
    if (pred(sr)) names.append(sr.Name);
  FindClose(sr);
  int removed = 0;
  for (const QString &n : std::as_const(names))
    if (EraseFile(JoinPath(Dir, n))) ++removed;
  return removed;
}

}  // namespace

int DeleteFilesByMask(const QString &Dir, const QString &Mask) {
  return DeleteMatching(Dir, Mask, [](const TSearchRec &) { return true; });
}

int DeleteFilesOlderThan(const QString &Dir, const QString &Mask, const QDateTime &Date) {
  return DeleteMatching(Dir, Mask, [&](const TSearchRec &sr) { return sr.TimeStamp() < Date; });
}

bool DeleteDirTree(const QString &Dir, bool DelRoot, TDeleteCounters *Counters) {
  // The folder the caller names is followed when it is a link (it is what
  // the caller means to empty); nothing below it is.
  if (Counters) *Counters = {};
  FileStat st;
  if (StatPath(Dir, true, st) != 0 || !st.IsDir()) return true;
  const QByteArray d = EncodeFileName(Dir);
  const int fd = open(d.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (Counters) Counters->Failures = 1;
    return false;
  }
  TDeleteCounters c;
  QSet<TFolderId> visited{{st.Device, st.Inode}};
  const bool emptied = EmptyFolder(fd, st.MountId, c, visited);
  close(fd);
  if (DelRoot && emptied) {
    FileStat self;
    const bool isLink = StatPath(Dir, false, self) == 0 && self.IsLink();
    if ((isLink ? unlink(d.constData()) : rmdir(d.constData())) == 0)
      ++c.Dirs;
    else
      ++c.Failures;
  }
  if (Counters) *Counters = c;
  return c.Failures == 0;
}
