#pragma once

// The long-path forms of the file functions that the engine, restore,
// verify, clean-up and the copy threads use on paths from a user's tree or a
// backup destination. Windows needs the extended-length form ("\\?\") for
// paths of 248 characters and more; Linux has no such limit, so MakeXlPath
// is the identity and every function here is its short-path form, kept so
// that callers keep one set of names for paths of any length. ("XL" in
// the names: extra-long.)

#include "FileUtils.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The path unchanged: Linux paths need no extended form.
QString MakeXlPath(const QString &Path);

// Makes Dir and its missing parents, each with Mode (less the umask).
bool ForceDirectoriesXL(const QString &Dir, unsigned Mode = 0777);
// Removes an empty folder; a link to a folder is removed as the link. As on
// Windows, a read-only folder (no owner write permission) is refused with 5.
int RemoveDirectoryXL(const QString &Dir);
int DeleteDirXL(const QString &Dir, bool ClearReadOnly);
bool DirectoryExistsXL(const QString &Dir, bool FollowLink = true);
bool DirectoryIsEmptyXL(const QString &Dir);
// An existing entry that is no folder.
bool FileExistsXL(const QString &Path, bool FollowLink = true);
bool PathMissingXL(const QString &Path);
int DeleteFileXL(const QString &Path, bool ClearReadOnly);
int DeleteFileIfExistsXL(const QString &Path, bool ClearReadOnly);
bool TryDeleteFileXL(const QString &Path, bool ClearReadOnly);
// Moves or renames a file or folder; never replaces an existing Dest (183,
// ERROR_ALREADY_EXISTS, and nothing changes). A file moves to another file
// system by copy (contents, times, permissions, streams) and delete; a
// folder cannot (17). 0 or the Windows error.
int MoveFileXL(const QString &Source, const QString &Dest);
// Gives the entry From (relative to the folder descriptor FromDir, or a
// path with AT_FDCWD) the name To (relative to ToDir) unless To exists: 0,
// 183 when To exists, 17 when the two lie on different file systems, or
// the Windows error. File systems without the no-replace rename (EINVAL,
// ENOSYS: NFS, FUSE, ...) get the new name as a hard link, which fails on
// an existing name, before the old name goes; where hard links are refused
// too (folders, FAT), the name is checked first and then taken by a plain
// rename.
int RenameNoReplaceAt(int FromDir, const QByteArray &From, int ToDir, const QByteArray &To);
// MoveFileXL, then FileSetAttrXL(Dest, Attr, links followed): the move's
// error, or the attribute error negated, or 0.
int RenameFileXL(const QString &Source, const QString &Dest, int Attr);
bool ReadFileInfoXL(const QString &Path, TFileInfo &Info);
bool GetFindDataXL(const QString &Path, Win32FindData &FindData);
qint64 GetFileSizeXL(const QString &Path);
int FileGetAttrXL(const QString &Path, bool FollowLink = true);
int FileSetAttrXL(const QString &Path, int Attr, bool FollowLink = true);
int ChangeFileAttrXL(const QString &Path, uint32_t Bits, bool Clear, bool FollowLink);
FILETIME GetFileLastWriteTimeXL(const QString &Path);
QDateTime FileDateTimeXL(const QString &Path, bool FollowLink = true);
// Local last-write time of the entry itself (links not followed); Default
// when it cannot be read.
QDateTime FileDateTimeOrDefaultXL(const QString &Path, const QDateTime &Default);
int SetDosFileTimeXL(const QString &Path, int DosTime, bool FollowLink);
int SetLastWriteTimeXL(const QString &Path, const FILETIME &LocalFileTime, bool FollowLink);
QDateTime DirDateTimeXL(const QString &Dir);
TFileTimestamps GetDirTimestampsXL(const QString &Dir, bool FollowLink = true);
int SetFileTimestampsXL(const QString &Path, const TFileTimestamps &Timestamps, bool CheckTime,
                        bool AllTimes, bool FollowLink);
// The root of the file system gives 0 without action; otherwise
// SetFileTimestamps with links not followed.
int SetDirTimestampsXL(const QString &Dir, const TFileTimestamps &Timestamps, bool CheckTime,
                       bool AllTimes);
bool IsReparsePointXL(const QString &Path);
int CreateJunctionXL(const QString &Dir, const QString &Target);
void CopyFileWithTimeXL(const QString &Source, const QString &Dest, int Attr, int BufSize);
int CopyFilePermissionsXL(const QString &Source, const QString &Dest);
int CopyAltStreamsXL(const QString &Source, const QString &Dest);
int DeleteFilesOlderThanXL(const QString &Dir, const QString &Mask, const QDateTime &Date);
bool CheckDirAccessXL(const QString &Dir, int &Error);
int FindFirstXL(const QString &Path, int Attr, TSearchRec &SearchRec);
