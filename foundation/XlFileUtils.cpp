/*
 * Gives the program its file and folder operations on paths that first go through MakeXlPath. Many
 * functions only map the path and hand over to the helper of the same purpose, while removing
 * folders and moving files are worked out here with direct system calls. The int results of
 * deleting and moving are 0 on success and an error code otherwise. MoveFileXL tries an atomic
 * rename first and falls back to a hard link, a plain rename or a copy, depending on errno.
 * Functions ending in XL expect unmapped paths and map them themselves, so a path is mapped once
 * on its way down.
 */
#include "XlFileUtils.h"

#include "FileStat.h"
#include "PathUtils.h"
#include "SysError.h"

#include <QDir>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

// Returns the path unchanged. As the wrappers below pass their paths through here, a change to
// this mapping reaches them all, including the names given to the system calls.
QString MakeXlPath(const QString &Path) { return Path; }

// Creates missing parents too, and is also true when the folder already exists. An empty name is
// refused before mkpath sees it.
bool ForceDirectoriesXL(const QString &Dir) {
  return !Dir.isEmpty() && QDir().mkpath(MakeXlPath(Dir));
}

// Removes an empty folder, or a link to a folder without touching the folder it points to. The
// path is examined without following links, as otherwise the link branch could never be taken.
int RemoveDirectoryXL(const QString &Dir) {
  const QString path = MakeXlPath(Dir);
  TFileStat st;
  if (uint32_t err = StatPath(path, false, st)) return int(err);
  const QByteArray p = QFile::encodeName(path);
  if (st.IsLink()) {
    if (!st.LinkToDir) return WinError::Directory;  // 267: not a folder
    return unlink(p.constData()) == 0 ? 0 : int(LastWinError());
  }
  if (!st.IsDir()) return WinError::Directory;
  // rmdir itself asks for write permission on the parent, not on the folder, so a folder without
  // its owner write bit is turned down here explicitly. DeleteDirXL can clear the read-only
  // attribute beforehand.
  if (!(st.Mode & S_IWUSR)) return WinError::AccessDenied;
  return rmdir(p.constData()) == 0 ? 0 : int(LastWinError());
}

// The attribute has to be cleared first, because RemoveDirectoryXL refuses a folder its owner may
// not write to. If clearing fails, nothing is removed and that error is returned.
int DeleteDirXL(const QString &Dir, bool ClearReadOnly) {
  if (ClearReadOnly) {
    if (const int err = ChangeFileAttr(MakeXlPath(Dir), faReadOnly, true, false)) return err;
  }
  return RemoveDirectoryXL(Dir);
}

bool DirectoryExistsXL(const QString &Dir, bool FollowLink) {
  const int attr = FileGetAttr(MakeXlPath(Dir), FollowLink);
  // The test for -1 must come first: converted to uint32_t it has all bits set, faDirectory among
  // them, and a missing path would pass for a folder.
  return attr != -1 && (uint32_t(attr) & faDirectory);
}

bool DirectoryIsEmptyXL(const QString &Dir) { return DirectoryIsEmpty(MakeXlPath(Dir)); }

// False for a folder as well as for a path without attributes, so a false result does not mean
// that the name is free.
bool FileExistsXL(const QString &Path, bool FollowLink) {
  const int attr = FileGetAttr(MakeXlPath(Path), FollowLink);
  return attr != -1 && !(uint32_t(attr) & faDirectory);
}

bool PathMissingXL(const QString &Path) { return PathMissing(MakeXlPath(Path)); }

int DeleteFileXL(const QString &Path, bool ClearReadOnly) {
  const QString path = MakeXlPath(Path);
  if (ClearReadOnly) {
    if (const int err = ChangeFileAttr(path, faReadOnly, true, false)) return err;
  }
  return DeleteSingleFile(path);
}

// A path that FileExistsXL does not take for a file, a folder included, is left alone and counts
// as success (0).
int DeleteFileIfExistsXL(const QString &Path, bool ClearReadOnly) {
  return FileExistsXL(Path, true) ? DeleteFileXL(Path, ClearReadOnly) : 0;
}

bool TryDeleteFileXL(const QString &Path, bool ClearReadOnly) {
  return DeleteFileXL(Path, ClearReadOnly) == 0;
}

namespace {

// Moves a file to another file system: a copy that carries contents, times,
// permissions and streams, made under a name nobody else can take, then the
// source is deleted. The copy never replaces an existing Dest.
int MoveFileAcross(const QString &source, const QString &dest) {
  TFileStat st;
  if (uint32_t err = StatPath(source, false, st)) return int(err);
  if (!st.IsRegular()) return WinError::NotSameDevice;  // folders and links stay put
  // Spares a long copy when the name is already taken. The binding check is the no-replace rename
  // at the end, since Dest can still appear while the copy is being made.
  if (StatPath(dest, false, st) == 0) return WinError::AlreadyExists;
  // The temporary name lies beside Dest, so the final rename stays within one folder. For "a.txt"
  // it is "a.txt.cvmove-" followed by a random 64-bit number of up to 13 base-36 digits.
  const QString temp = dest + QStringLiteral(".cvmove-") +
                       QString::number(QRandomGenerator::global()->generate64(), 36);
  if (const int err = CopyFileSimple(source, temp, 262144)) return err;
  int err = CopyFilePermissions(source, temp);
  if (err == WinError::NotSupported) err = 0;  // the new home keeps what it can
  // Permissions, streams and times are put on while the copy still has its temporary name, so a
  // file appears as Dest only when these steps are over.
  if (!err) {
    CopyAltStreams(source, temp);
    TFileTimestamps ts = GetTimestamps(source, false, false);
    err = SetFileTimestamps(temp, ts, false, true, false);
  }
  if (!err && renameat2(AT_FDCWD, QFile::encodeName(temp).constData(), AT_FDCWD,
                        QFile::encodeName(dest).constData(), RENAME_NOREPLACE) != 0)
    err = int(errno == EEXIST ? uint32_t(WinError::AlreadyExists) : LastWinError());
  // The error code was taken before this unlink, which may change errno. The source has not been
  // touched up to here, so giving up costs only the copy.
  if (err) {
    unlink(QFile::encodeName(temp).constData());
    return err;
  }
  // The source goes last, once the copy bears its final name.
  if (unlink(QFile::encodeName(source).constData()) != 0) return int(LastWinError());
  return 0;
}

}  // namespace

// Moves without replacing: an existing Dest gives AlreadyExists on each route. A folder can be
// renamed within its file system, but across file systems MoveFileAcross answers NotSameDevice for
// it.
int MoveFileXL(const QString &Source, const QString &Dest) {
  const QString s = MakeXlPath(Source), d = MakeXlPath(Dest);
  if (s.isEmpty() || d.isEmpty()) return WinError::PathNotFound;
  const QByteArray sp = QFile::encodeName(s), dp = QFile::encodeName(d);
  if (renameat2(AT_FDCWD, sp.constData(), AT_FDCWD, dp.constData(), RENAME_NOREPLACE) == 0)
    return 0;
  // errno must be read directly after the failed rename, before another call can change it.
  switch (errno) {
    case EEXIST: return WinError::AlreadyExists;
    case EXDEV: return MoveFileAcross(s, d);
    case EINVAL:
    case ENOSYS: {
      // File systems without the no-replace rename: a file is given its new
      // name as a hard link (which fails on an existing name), then loses the old.
      if (link(sp.constData(), dp.constData()) == 0)
        return unlink(sp.constData()) == 0 ? 0 : int(LastWinError());
      if (errno == EEXIST) return WinError::AlreadyExists;
      // Reached when no hard link could be made, as is the case for folders. Plain rename would
      // silently replace an existing file, hence the look at Dest first; links are not followed,
      // so a dangling link also counts as existing.
      TFileStat st;
      if (StatPath(d, false, st) == 0) return WinError::AlreadyExists;
      return rename(sp.constData(), dp.constData()) == 0 ? 0 : int(LastWinError());
    }
    default: return int(LastWinError());
  }
}

// The sign tells which step failed: a move error comes back as it is, an error of setting the
// attributes negated. If FileSetAttrXL returns 5, the result is -5 and the file already has its
// new name.
int RenameFileXL(const QString &Source, const QString &Dest, int Attr) {
  if (const int err = MoveFileXL(Source, Dest)) return err;
  return -FileSetAttrXL(Dest, Attr, true);
}

bool ReadFileInfoXL(const QString &Path, TFileInfo &Info) {
  return ReadFileInfo(MakeXlPath(Path), Info, false);
}

bool GetFindDataXL(const QString &Path, TWin32FindData &FindData) {
  return GetFindData(MakeXlPath(Path), FindData);
}

qint64 GetFileSizeXL(const QString &Path) { return GetFileSize64(MakeXlPath(Path)); }

int FileGetAttrXL(const QString &Path, bool FollowLink) {
  return FileGetAttr(MakeXlPath(Path), FollowLink);
}

int FileSetAttrXL(const QString &Path, int Attr, bool FollowLink) {
  return FileSetAttr(MakeXlPath(Path), Attr, FollowLink);
}

int ChangeFileAttrXL(const QString &Path, uint32_t Bits, bool Clear, bool FollowLink) {
  return ChangeFileAttr(MakeXlPath(Path), Bits, Clear, FollowLink);
}

FILETIME GetFileLastWriteTimeXL(const QString &Path) {
  return GetFileLastWriteTime(MakeXlPath(Path));
}

QDateTime FileDateTimeXL(const QString &Path, bool FollowLink) {
  return FileDateTime(MakeXlPath(Path), FollowLink);
}

// Default stands in whenever no valid time could be read, so a caller with a valid Default needs
// no check of its own.
QDateTime FileDateTimeOrDefaultXL(const QString &Path, const QDateTime &Default) {
  const QDateTime dt = FileDateTime(MakeXlPath(Path), false);
  return dt.isValid() ? dt : Default;
}

int SetDosFileTimeXL(const QString &Path, int DosTime, bool FollowLink) {
  return SetDosFileTime(MakeXlPath(Path), DosTime, FollowLink);
}

int SetLastWriteTimeXL(const QString &Path, const FILETIME &LocalFileTime, bool FollowLink) {
  return SetLastWriteTime(MakeXlPath(Path), LocalFileTime, FollowLink);
}

QDateTime DirDateTimeXL(const QString &Dir) { return DirDateTime(MakeXlPath(Dir)); }

TFileTimestamps GetDirTimestampsXL(const QString &Dir, bool FollowLink) {
  return GetDirTimestamps(MakeXlPath(Dir), FollowLink);
}

int SetFileTimestampsXL(const QString &Path, const TFileTimestamps &Timestamps, bool CheckTime,
                        bool AllTimes, bool FollowLink) {
  return SetFileTimestamps(MakeXlPath(Path), Timestamps, CheckTime, AllTimes, FollowLink);
}

int SetDirTimestampsXL(const QString &Dir, const TFileTimestamps &Timestamps, bool CheckTime,
                       bool AllTimes) {
  // The times of a root folder are not set, and this counts as success, so callers need no special
  // case for it.
  if (IsRootPath(Dir)) return 0;
  return SetFileTimestamps(MakeXlPath(Dir), Timestamps, CheckTime, AllTimes, false);
}

bool IsReparsePointXL(const QString &Path) { return IsReparsePoint(MakeXlPath(Path)); }

// Both paths are mapped, the target as well as the place of the junction.
int CreateJunctionXL(const QString &Dir, const QString &Target) {
  return CreateJunction(MakeXlPath(Dir), MakeXlPath(Target));
}

// Returns no code, unlike the two copy functions below.
void CopyFileWithTimeXL(const QString &Source, const QString &Dest, int Attr, int BufSize) {
  CopyFileWithTime(MakeXlPath(Source), MakeXlPath(Dest), Attr, BufSize);
}

int CopyFilePermissionsXL(const QString &Source, const QString &Dest) {
  return CopyFilePermissions(MakeXlPath(Source), MakeXlPath(Dest));
}

int CopyAltStreamsXL(const QString &Source, const QString &Dest) {
  return CopyAltStreams(MakeXlPath(Source), MakeXlPath(Dest));
}

// Only the folder is a path to be mapped; Mask is a name pattern and goes through as given.
int DeleteFilesOlderThanXL(const QString &Dir, const QString &Mask, const QDateTime &Date) {
  return DeleteFilesOlderThan(MakeXlPath(Dir), Mask, Date);
}

bool CheckDirAccessXL(const QString &Dir, int &Error) {
  return CheckDirAccess(MakeXlPath(Dir), Error);
}

int FindFirstXL(const QString &Path, int Attr, TSearchRec &SearchRec) {
  return FindFirst(MakeXlPath(Path), Attr, SearchRec);
}
