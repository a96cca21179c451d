/*
 * Turns a path into a folder descriptor and a last name for the system calls that work relative to
 * a folder. At does this: it looks among the held folders, then opens and keeps one below FBase,
 * and otherwise falls back to the path. FHeld only grows, so a folder is opened once and later
 * calls reuse its descriptor.
 */
#include "HeldFolders.h"

#include "FileAttributes.h"
#include "FileStat.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "SysError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void THeldFolders::Hold(const std::shared_ptr<const DirectoryHandle> &Folder) {
  if (Folder && Folder->IsOpen()) FHeld.push_back(Folder);
}

uint32_t THeldFolders::At(const QString &Path, int &Dir, QByteArray &Name) {
  const qsizetype slash = Path.lastIndexOf(u'/');
  const QString folder =
      WithoutTrailingDelimiters(slash <= 0 ? QStringLiteral("/") : Path.left(slash));
  Dir = AT_FDCWD;
  Name = EncodeFileName(Path.mid(slash + 1));
  for (const auto &held : FHeld) {
    if (held->Path() != folder) continue;
    Dir = held->Fd();
    return 0;
  }
  const QString base = WithoutTrailingDelimiters(FBase);
  // The added "/" keeps "/dst2" from counting as below a base "/dst". For "/dst/a/b.txt" the
  // folder "/dst/a" leaves "a" to be opened beneath the base; the base itself leaves an empty
  // rest.
  if (!base.isEmpty() && (folder == base || folder.startsWith(base + u'/'))) {
    DirectoryHandle opened;
    if (const uint32_t err =
            DirectoryHandle::OpenBeneath(base, folder.mid(base.size() + 1), false, opened))
      return err;
    FHeld.push_back(std::make_shared<const DirectoryHandle>(std::move(opened)));
    Dir = FHeld.back()->Fd();
    return 0;
  }
  // Dir is still AT_FDCWD here, so the bare name would be looked up in the working directory; the
  // whole path takes its place.
  Name = EncodeFileName(MakeXlPath(Path));
  return 0;
}

uint32_t THeldFolders::Stat(const QString &Path, FileStat &St) {
  int dir = AT_FDCWD;
  QByteArray name;
  if (const uint32_t err = At(Path, dir, name)) return err;
  return StatAt(dir, name.constData(), false, St);
}

bool THeldFolders::Exists(const QString &Path) {
  FileStat st;
  return Stat(Path, st) == 0 && !st.IsDir();
}

int THeldFolders::Delete(const QString &Path) {
  int dir = AT_FDCWD;
  QByteArray name;
  if (const uint32_t err = At(Path, dir, name)) return int(err);
  FileStat st;
  if (const uint32_t err = StatAt(dir, name.constData(), false, st)) return int(err);
  if (st.IsDir()) return int(WinError::AccessDenied);
  return ::unlinkat(dir, name.constData(), 0) == 0 ? 0 : int(LastWinError());
}

int THeldFolders::Move(const QString &From, const QString &To) {
  int fromDir = AT_FDCWD, toDir = AT_FDCWD;
  QByteArray from, to;
  if (const uint32_t err = At(From, fromDir, from)) return int(err);
  // This call may append to FHeld while fromDir is in use. The descriptor stays open because the
  // list holds shared pointers to the handles.
  if (const uint32_t err = At(To, toDir, to)) return int(err);
  const int err = RenameNoReplaceAt(fromDir, from, toDir, to);
  // Another file system below the destination: a copy and a deletion.
  return err == int(WinError::NotSameDevice) ? MoveFileXL(From, To) : err;
}

int THeldFolders::RemoveFolder(const QString &Path) {
  const QString self = WithoutTrailingDelimiters(Path);
  int dir = AT_FDCWD;
  QByteArray name;
  if (const uint32_t err = At(self, dir, name)) return int(err);
  FileStat st;
  if (const uint32_t err = StatAt(dir, name.constData(), false, st)) return int(err);
  if (!st.IsDir()) return int(WinError::CantResolveFilename);
  // Device and inode must match the entry just read: another folder that has since taken the held
  // one's name is refused, not removed.
  for (const auto &held : FHeld) {
    FileStat own;
    if (held->Path() == self &&
        (StatFd(held->Fd(), own) != 0 || own.Device != st.Device || own.Inode != st.Inode))
      return int(WinError::CantResolveFilename);
  }
  return ::unlinkat(dir, name.constData(), AT_REMOVEDIR) == 0 ? 0 : int(LastWinError());
}

int THeldFolders::Link(const QString &From, const QString &To, int &Errno) {
  Errno = 0;
  int fromDir = AT_FDCWD, toDir = AT_FDCWD;
  QByteArray from, to;
  if (const uint32_t err = At(From, fromDir, from)) return int(err);
  if (const uint32_t err = At(To, toDir, to)) return int(err);
  if (::linkat(fromDir, from.constData(), toDir, to.constData(), 0) == 0) return 0;
  // Kept before a later call can overwrite errno. A folder that could not be opened has returned
  // earlier, with Errno 0.
  Errno = errno;
  return int(WinErrorFromErrno(Errno));
}

int THeldFolders::OpenFile(const QString &Path) {
  int dir = AT_FDCWD;
  QByteArray name;
  if (const uint32_t err = At(Path, dir, name)) {
    // A folder that fails to open is never reported as EACCES: Attributes and SetAttributes answer
    // that error by going through the path, which would bypass the descriptors.
    errno = err == WinError::CantResolveFilename ? ELOOP : ENOENT;
    return -1;
  }
  // O_NOFOLLOW fails with ELOOP when the name itself is a link; O_NONBLOCK keeps a FIFO from
  // blocking the open until a writer comes.
  return ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int THeldFolders::Attributes(const QString &Path) {
  const int fd = OpenFile(Path);
  if (fd < 0) return errno == EACCES ? FileGetAttrXL(Path, false) : -1;
  FileStat st;
  const int attr = StatFd(fd, st) == 0 ? int(AttributesFromStatFd(Path, st, fd)) : -1;
  ::close(fd);
  return attr;
}

int THeldFolders::SetAttributes(const QString &Path, quint32 Attr) {
  const QString self = WithoutTrailingDelimiters(Path);
  for (const auto &held : FHeld)
    if (held->Path() == self) return int(WriteFileAttributesFd(self, held->Fd(), Attr));
  const int fd = OpenFile(Path);
  // A file its owner may not read: its attributes by its path, as before.
  if (fd < 0) return errno == EACCES ? FileSetAttrXL(Path, int(Attr), false) : int(LastWinError());
  const int err = int(WriteFileAttributesFd(Path, fd, Attr));
  ::close(fd);
  return err;
}
