#include "LongPathFileUtils.h"

#include "FileStat.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "SysError.h"

#include <QDir>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

QString MakeXlPath(const QString &Path) { return Path; }

bool ForceDirectoriesXL(const QString &Dir, unsigned Mode) {
  if (Dir.isEmpty()) return false;
  // Folder by folder in the bytes of the names: QDir would make other
  // names of those that are no text.
  const QByteArray path = EncodeFileName(QDir::cleanPath(MakeXlPath(Dir)));
  // The ends of the folders on the way, the folder itself last.
  std::vector<qsizetype> ends;
  for (qsizetype at = path.indexOf('/', 1); at > 0; at = path.indexOf('/', at + 1))
    ends.push_back(at);
  ends.push_back(path.size());
  // The folder itself first, then up only while a parent is missing: the
  // folders of a backup are made one below another, and a walk down from
  // the root would ask for every folder that is there.
  size_t i = ends.size() - 1;
  for (;;) {
    if (::mkdir(path.left(ends[i]).constData(), mode_t(Mode)) == 0) break;
    if (errno != ENOENT || i == 0) {
      if (i == ends.size() - 1) {
        // There already (or not to be made): a folder is what counts.
        struct stat st {};
        return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      break;  // the folder above exists (or fails the way down too)
    }
    --i;
  }
  // Then down again through the folders that were missing.
  for (++i; i < ends.size(); ++i)
    if (::mkdir(path.left(ends[i]).constData(), mode_t(Mode)) != 0 && errno != EEXIST) break;
  if (i == ends.size()) return true;
  struct stat st {};
  return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

int RemoveDirectoryXL(const QString &Dir) {
  const QString path = MakeXlPath(Dir);
  FileStat st;
  if (uint32_t err = StatPath(path, false, st)) return int(err);
  const QByteArray p = EncodeFileName(path);
  if (st.IsLink()) {
    if (!st.LinkToDir) return WinError::Directory;  // 267: not a folder
    return unlink(p.constData()) == 0 ? 0 : int(LastWinError());
  }
  if (!st.IsDir()) return WinError::Directory;
  if (!(st.Mode & S_IWUSR)) return WinError::AccessDenied;
  return rmdir(p.constData()) == 0 ? 0 : int(LastWinError());
}

int DeleteDirXL(const QString &Dir, bool ClearReadOnly) {
  if (ClearReadOnly) {
    if (const int err = ChangeFileAttr(MakeXlPath(Dir), faReadOnly, true, false)) return err;
  }
  return RemoveDirectoryXL(Dir);
}

// Whether a path is a folder or a file needs its status only: the attribute
// xattr never holds the folder bit, so it is not read.
static bool IsDirStat(const FileStat &St) { return St.IsDir() || (St.IsLink() && St.LinkToDir); }

bool DirectoryExistsXL(const QString &Dir, bool FollowLink) {
  FileStat st;
  return StatPath(MakeXlPath(Dir), FollowLink, st) == 0 && IsDirStat(st);
}

bool DirectoryIsEmptyXL(const QString &Dir) { return DirectoryIsEmpty(MakeXlPath(Dir)); }

bool FileExistsXL(const QString &Path, bool FollowLink) {
  FileStat st;
  return StatPath(MakeXlPath(Path), FollowLink, st) == 0 && !IsDirStat(st);
}

bool PathMissingXL(const QString &Path) { return PathMissing(MakeXlPath(Path)); }

int DeleteFileXL(const QString &Path, bool ClearReadOnly) {
  const QString path = MakeXlPath(Path);
  if (ClearReadOnly) {
    if (const int err = ChangeFileAttr(path, faReadOnly, true, false)) return err;
  }
  return DeleteSingleFile(path);
}

int DeleteFileIfExistsXL(const QString &Path, bool ClearReadOnly) {
  return FileExistsXL(Path, true) ? DeleteFileXL(Path, ClearReadOnly) : 0;
}

bool TryDeleteFileXL(const QString &Path, bool ClearReadOnly) {
  return DeleteFileXL(Path, ClearReadOnly) == 0;
}

int RenameNoReplaceAt(int fromDir, const QByteArray &from, int toDir, const QByteArray &to) {
  const char *f = from.constData(), *t = to.constData();
  if (renameat2(fromDir, f, toDir, t, RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return WinError::AlreadyExists;
  if (errno != EINVAL && errno != ENOSYS) return int(LastWinError());
  if (linkat(fromDir, f, toDir, t, 0) == 0) {
    if (unlinkat(fromDir, f, 0) == 0) return 0;
    const int err = int(LastWinError());
    unlinkat(toDir, t, 0);  // as it was: the old name only
    return err;
  }
  if (errno == EEXIST) return WinError::AlreadyExists;
  if (errno == EXDEV) return WinError::NotSameDevice;
  struct stat st {};
  if (fstatat(toDir, t, &st, AT_SYMLINK_NOFOLLOW) == 0) return WinError::AlreadyExists;
  return renameat(fromDir, f, toDir, t) == 0 ? 0 : int(LastWinError());
}

namespace {

int RenameNoReplace(const QByteArray &from, const QByteArray &to) {
  return RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

// Moves a file to another file system: a copy that carries contents, times,
// permissions and streams, made under a name nobody else can take, then the
// source is deleted. The copy never replaces an existing Dest; when the
// source cannot be deleted, the copy goes again and nothing has changed.
int MoveFileAcross(const QString &source, const QString &dest) {
  FileStat st;
  if (uint32_t err = StatPath(source, false, st)) return int(err);
  if (!st.IsRegular()) return WinError::NotSameDevice;  // folders and links stay put
  if (StatPath(dest, false, st) == 0) return WinError::AlreadyExists;
  const QString temp = dest + QStringLiteral(".cvmove-") +
                       QString::number(QRandomGenerator::global()->generate64(), 36);
  if (const int err = CopyFileSimple(source, temp, 262144)) return err;
  int err = CopyFilePermissions(source, temp);
  if (err == WinError::NotSupported) err = 0;  // the new home keeps what it can
  if (!err) {
    CopyAltStreams(source, temp);
    TFileTimestamps ts = GetTimestamps(source, false, false);
    err = SetFileTimestamps(temp, ts, false, true, false);
  }
  const QByteArray t = EncodeFileName(temp), d = EncodeFileName(dest);
  if (!err) err = RenameNoReplace(t, d);
  if (err) {
    unlink(t.constData());
    return err;
  }
  if (unlink(EncodeFileName(source).constData()) != 0) {
    err = int(LastWinError());
    unlink(d.constData());
    return err;
  }
  return 0;
}

}  // namespace

int MoveFileXL(const QString &Source, const QString &Dest) {
  const QString s = MakeXlPath(Source), d = MakeXlPath(Dest);
  if (s.isEmpty() || d.isEmpty()) return WinError::PathNotFound;
  const int err = RenameNoReplace(EncodeFileName(s), EncodeFileName(d));
  return err == int(WinError::NotSameDevice) ? MoveFileAcross(s, d) : err;
}

int RenameFileXL(const QString &Source, const QString &Dest, int Attr) {
  if (const int err = MoveFileXL(Source, Dest)) return err;
  return -FileSetAttrXL(Dest, Attr, true);
}

bool ReadFileInfoXL(const QString &Path, TFileInfo &Info) {
  return ReadFileInfo(MakeXlPath(Path), Info, false);
}

bool GetFindDataXL(const QString &Path, Win32FindData &FindData) {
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
  if (IsRootPath(Dir)) return 0;
  return SetFileTimestamps(MakeXlPath(Dir), Timestamps, CheckTime, AllTimes, false);
}

bool IsReparsePointXL(const QString &Path) { return IsReparsePoint(MakeXlPath(Path)); }

int CreateJunctionXL(const QString &Dir, const QString &Target) {
  return CreateJunction(MakeXlPath(Dir), MakeXlPath(Target));
}

void CopyFileWithTimeXL(const QString &Source, const QString &Dest, int Attr, int BufSize) {
  CopyFileWithTime(MakeXlPath(Source), MakeXlPath(Dest), Attr, BufSize);
}

int CopyFilePermissionsXL(const QString &Source, const QString &Dest) {
  return CopyFilePermissions(MakeXlPath(Source), MakeXlPath(Dest));
}

int CopyAltStreamsXL(const QString &Source, const QString &Dest) {
  return CopyAltStreams(MakeXlPath(Source), MakeXlPath(Dest));
}

int DeleteFilesOlderThanXL(const QString &Dir, const QString &Mask, const QDateTime &Date) {
  return DeleteFilesOlderThan(MakeXlPath(Dir), Mask, Date);
}

bool CheckDirAccessXL(const QString &Dir, int &Error) {
  return CheckDirAccess(MakeXlPath(Dir), Error);
}

int FindFirstXL(const QString &Path, int Attr, TSearchRec &SearchRec) {
  return FindFirst(MakeXlPath(Path), Attr, SearchRec);
}
