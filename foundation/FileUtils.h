#pragma once

// File primitives under the copy engine, the backup engine, restore, verify
// and clean-up: a file stream whose reads and writes report Windows error
// numbers, the exceptions of file and copy errors, time stamps and attributes
// (read, converted between file, local, DOS and Unix forms, written back),
// link targets, folder scans and tests, counting and deletion of trees.
//
// The unit is split by role: FileUtilsStream.cpp (stream, exceptions),
// FileUtilsTimes.cpp (conversions, time stamps), FileUtilsAttr.cpp
// (attribute data, attributes, link targets), FileUtilsCopy.cpp (copies of
// contents, permissions and streams), FileUtilsScan.cpp (folder scans,
// reparse points, junctions), FileUtilsDelete.cpp (counting and deletion).
//
// Conventions: functions that can fail return a Windows error number (0 =
// success) unless stated otherwise. "Following links" means that for a
// symbolic link the operation applies to its target.
//
// Dates and times are QDateTime. A QDateTime knows its time zone, so the
// conversions "with" and "without" time-zone conversion of Windows differ only
// in the zone of the QDateTime they return: local time, or UTC for the fields
// of a UTC file time. An invalid QDateTime stands where Windows would answer
// the date 0.

#include "Exception.h"
#include "ExtSysUtils.h"
#include "FileAttributes.h"
#include "FileOpen.h"
#include "FileTimes.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <memory>

// ---- Records ----------------------------------------------------------------

// The three times of a file, carried from a source to a copy (UTC).
struct TFileTimestamps {
  bool Valid = false;
  FILETIME CreationTime;
  FILETIME LastAccessTime;
  FILETIME LastWriteTime;

  void Reset();
  // Valid; creation time from CTime, access and write time from MTime.
  void SetTimeStamps(const QDateTime &CTime, const QDateTime &MTime);
};

// One entry of a folder scan.
struct TFileInfo {
  QString Name;            // without path
  QDateTime CreationTime;  // local
  QDateTime DateTime;      // local last-write time
  FILETIME FileTime;       // last-write time, UTC
  qint64 Size = 0;
  uint32_t Attr = 0;
  uint32_t Res = 0;  // reparse tag of a reparse point
};

// ---- Exceptions -------------------------------------------------------------

// A file could not be opened or created; ErrorCode is the Windows error.
class EExtFileStreamError : public Exception {
 public:
  EExtFileStreamError(const QString &Msg, uint32_t FError) : Exception(Msg), FErrorCode(FError) {}
  // Message = ResString formatted with Args (SafeFormat).
  static EExtFileStreamError CreateResFmt(const QString &ResString,
                                          std::initializer_list<FormatArg> Args, uint32_t FError);
  uint32_t ErrorCode() const { return FErrorCode; }

 private:
  uint32_t FErrorCode;
};

// Raised by CopyFileWithTime; ErrorCode is the Windows error of the failed step.
class ECopyError : public EExtFileStreamError {
 public:
  using EExtFileStreamError::EExtFileStreamError;
};

// ---- File stream --------------------------------------------------------------

// A file opened with a run-time open mode (FileOpen.h): fmOpenRead/Write/
// ReadWrite with a share mode, or fmCreate (created or truncated for reading
// and writing, share mode in its low byte). It is a QFile opened unbuffered
// on the descriptor, so pos(), size(), seek(), resize() and the engine's
// stream helpers work on it as on any file; Read and Write add the Windows
// error number of a failure.
//
// The constructor raises EExtFileStreamError with "Cannot open file "%s". %s"
// or "Cannot create file "%s". %s" (the absolute file name, the system text).
class TExtFileStream : public QFile {
 public:
  TExtFileStream(const QString &AFileName, uint16_t Mode);
  TExtFileStream(const QString &AFileName, uint16_t Mode, uint32_t Rights);
  ~TExtFileStream() override;

  const QString &FileName() const { return FFileName; }
  // One read or write; 0 or the Windows error (the count is then -1). A write
  // that stored fewer bytes than asked returns 0 and the smaller count (the
  // disk is full: callers report 112). Disk full is always 112.
  int Read(void *Buffer, qint64 Count, qint64 &ReadCount);
  int Write(const void *Buffer, qint64 Count, qint64 &WriteCount);
  // Writes the file's data to the disk (fsync); 0 or the Windows error.
  int FlushFileBuffers();
  // The Windows error of the last failed read or write.
  uint32_t LastError() const { return FLastError; }

 protected:
  qint64 readData(char *data, qint64 maxlen) override;
  qint64 writeData(const char *data, qint64 len) override;

 private:
  QString FFileName;
  uint32_t FLastError = 0;
};

// Creates or truncates FileName so that it holds only the UTF-8 byte-order
// mark EF BB BF; 0 or the Windows error.
int CreateUtf8File(const QString &FileName);

// ---- Time conversions (pure) ----------------------------------------------------

// FILETIME to QDateTime in UTC (the fields of the file time); false and now
// when it is no valid file time.
bool TryFileTimeToDateTime(const FILETIME &FileTime, QDateTime &DateTime);
QDateTime FileTimeToDateTime(const FILETIME &FileTime);
// UTC FILETIME to local QDateTime; FileTimeToLocalDateTime gives 1980-01-01
// 00:00 local when invalid.
bool TryFileTimeToLocalDateTime(const FILETIME &FileTime, QDateTime &DateTime);
QDateTime FileTimeToLocalDateTime(const FILETIME &FileTime);
// QDateTime to UTC FILETIME (milliseconds kept). Both name the same instant;
// they stay two functions because callers say which form they hold.
FILETIME DateTimeToFileTime(const QDateTime &DateTime);
FILETIME LocalDateTimeToFileTime(const QDateTime &DateTime);
// A local file time is the count of the local wall-clock time.
FILETIME FileTimeToLocalFileTime(const FILETIME &FileTime);
FILETIME LocalFileTimeToFileTime(const FILETIME &LocalFileTime);
// DOS date/time (always local, years 1980 to 2107, 2-second steps).
QDateTime DosTimeToDateTime(int DosTime);              // 1980-01-01 when invalid
int FileTimeToLocalDosTime(const FILETIME &FileTime);  // -1 on failure
int FileTimeToDosTime(const FILETIME &FileTime);       // UTC fields; 0 on failure
// The DOS date/time of a local QDateTime; 0 for years outside 1980-2107.
int DateTimeToDosTime(const QDateTime &DateTime);
// Unix seconds (UTC).
qint64 DateTimeToUnixTime(const QDateTime &DateTime);
QDateTime UnixTimeToDateTime(qint64 Seconds);
qint64 DosTimeToUnixTime(int DosTime);  // 0 on failure
qint64 FileTimeToUnixTime(const FILETIME &FileTime);
FILETIME UnixTimeToFileTime(qint64 Seconds);
FILETIME NullFileTime();
// Date and time of the file time's fields, in the user's format; "???" when
// it is no valid file time.
QString FileTimeToStr(const FILETIME &FileTime);

// ---- Attribute data, sizes and time stamps ------------------------------------

int GetFileAttrData(const QString &Path, Win32FileAttributeData &Data, bool FollowLink);
// The directory entry of Path; true only for an existing entry that is no folder.
bool GetFindData(const QString &Path, Win32FindData &FindData);
qint64 GetFileSize64(const QString &Path);  // 0 on error
qint64 FindDataFileSize(const Win32FindData &FindData);
qint64 AttrDataFileSize(const Win32FileAttributeData &Data);
FILETIME GetFileLastWriteTime(const QString &Path);            // zero on error
QDateTime GetFileDateTimeUtc(const QString &Path);             // invalid on error
QDateTime FileDateTime(const QString &Path, bool FollowLink);  // local; invalid on error
bool GetDirDateTime(const QString &Path, QDateTime &DateTime);
QDateTime DirDateTime(const QString &Path);
// Local DOS date/time of a folder; -1 when it fails, 0 outside 1980-2107.
int DirAge(const QString &Path);
bool ReadFileInfo(const QString &Path, TFileInfo &Info, bool IncludeDirs);

// A folder held open to look up its entries by name relative to it: a walk
// that asks for many names of one folder spares the walk along the whole
// path for each. Links in the folder's own path are followed, as a lookup
// by path follows them.
class DirectoryHandle;

class TFolderLookup {
 public:
  // ArchiveBits false: for callers that never read the archive bit (of
  // copies, say, or who want the descriptor alone): no archive records are
  // read, and the bit reads as set.
  explicit TFolderLookup(bool ArchiveBits = true);
  ~TFolderLookup();
  TFolderLookup(const TFolderLookup &) = delete;
  TFolderLookup &operator=(const TFolderLookup &) = delete;
  // Opens Dir; false (and closed) when it cannot be opened, say because it
  // does not exist (yet).
  bool Open(const QString &Dir);
  // Takes Fd, a descriptor of the folder Dir open already, as its own.
  void Adopt(int Fd, const QString &Dir);
  void Close();
  bool IsOpen() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  const QString &Path() const { return FPath; }
  // As ReadFileInfo(Path() + "/" + Name, Info, false) for a name without
  // wildcards, except that CreationTime and DateTime (local times) are not
  // made: a name that is missing, a folder or no file to back up (FIFOs,
  // sockets, devices) gives false.
  // Any thread, several at once: the archive records of the folder are
  // read once, when it is opened (or adopted).
  bool ReadFileInfo(const QString &Name, TFileInfo &Info) const;
  // The attribute notes of the folder's tree that the lookups consult and
  // add to (see TAttributeNotes); kept through Open and Close.
  void SetNotes(TAttributeNotes *Notes) { FNotes = Notes; }
  // The open folder as a handle that may outlive the lookup (the copies of
  // its files may finish after the walk has left it); null when closed.
  // The handle holds the lookup's own descriptor, which the lookup goes on
  // using: no second one is taken.
  std::shared_ptr<const DirectoryHandle> Share();

 private:
  int FFd = -1;
  std::shared_ptr<const DirectoryHandle> FShared;  // holds FFd once shared
  bool FArchiveBits = true;
  TAttributeNotes *FNotes = nullptr;
  QString FPath;
  // Null without an archive-state store or archive bits (and after Close).
  std::unique_ptr<QHash<QString, ArchiveRecord>> FRecords;
  void ReadRecords();
};
bool ReadFileInfoFields(const QString &Path, qint64 &Size, FILETIME &FileTime, uint32_t &Attr,
                        uint32_t &Res, bool IncludeDirs);
TFileTimestamps FindDataToTimestamps(const Win32FindData &FindData);
TFileTimestamps GetTimestamps(const QString &Path, bool IsDir, bool FollowLink);
TFileTimestamps GetDirTimestamps(const QString &Path, bool FollowLink);

// Sets the times of a file or folder. Timestamps not valid: all times become
// now. CheckTime: a time that is no valid file time or lies more than one day
// after now becomes now. AllTimes: access and write time (Linux has no
// creation time to set; it is skipped), else the write time only.
int SetFileTimestamps(const QString &Path, const TFileTimestamps &Timestamps, bool CheckTime,
                      bool AllTimes, bool FollowLink);
// The same for an open file.
int SetFileTimestampsFd(int Fd, const TFileTimestamps &Timestamps, bool CheckTime, bool AllTimes);
// The last-write time of the open file Fd from a DOS date and time (local
// time); 0 or the Windows error.
int SetDosFileTimeFd(int Fd, int DosTime);
// Only the last-write time (UTC), links followed; CheckTime as above.
int SetFileLastWriteTime(const QString &Path, const FILETIME &FileTime, bool CheckTime);
// The last-write time from a local file time.
int SetLastWriteTime(const QString &Path, const FILETIME &LocalFileTime, bool FollowLink);
int SetDosFileTime(const QString &Path, int DosTime, bool FollowLink);
// As SetLastWriteTime; the root of the file system is left alone (0).
int SetDirLastWriteTime(const QString &Path, const FILETIME &LocalFileTime, bool FollowLink);

// ---- Attributes -----------------------------------------------------------------

// "r", "a", "h", "s", "v" ("-" when not set), then "L" for a reparse point.
QString FileAttrToStr(uint32_t Attr);
// The run time's attribute read; -1 when Path cannot be read.
int FileGetAttr(const QString &Path, bool FollowLink);
// Writes Attr masked to faSettable (see WriteFileAttributes); 0 or the error.
int FileSetAttr(const QString &Path, int Attr, bool FollowLink);
// Sets (Clear false) or clears the bits; writes only when the word changes.
// 2 when the attributes cannot be read.
int ChangeFileAttr(const QString &Path, uint32_t Bits, bool Clear, bool FollowLink);

// ---- Copy -------------------------------------------------------------------------

// Copies the contents only. Source and Dest naming the same file (same device
// and inode, or the same path) do nothing. Dest is written under a temporary
// name and renamed over the old file when complete. 0 or the Windows error.
int CopyFileSimple(const QString &Source, const QString &Dest, int BufSize);
// Copies contents, last-write time and attributes (Attr < 0: the source's);
// raises ECopyError.
void CopyFileWithTime(const QString &Source, const QString &Dest, int Attr, int BufSize);
// Mode, owner, group and POSIX ACLs (Acl.h): 0, the Windows error, or 50 when
// the destination could not take the ACL.
int CopyFilePermissions(const QString &Source, const QString &Dest);
// The alternate data streams: the user xattrs except "user.cv.*". 0, the
// Windows error, or 50 when the destination keeps no xattrs.
int CopyAltStreams(const QString &Source, const QString &Dest);

// ---- Link targets -------------------------------------------------------------------

// Linux paths are drive paths already: the text unchanged.
QString DevicePathToDrivePath(const QString &DevicePath);
// The path of an open descriptor (/proc/self/fd); empty when unknown.
QString GetHandleObjectName(int Handle);
bool GetHandlePath(int Handle, QString &Path);
// The final target of the symbolic link Path (all links resolved); false for
// no link or a target that does not exist.
bool GetReparseTargetPath(const QString &Path, QString &Target);

// ---- Folder scans (the run time's FindFirst/FindNext/FindClose) -----------------------

struct TFindState;

struct TSearchRec {
  // Local DOS date/time of the last write (0 outside 1980-2107), made when
  // asked: a local time costs more than the look at the entry.
  int Time() const;
  qint64 Size = 0;
  int Attr = 0;
  QString Name;
  int ExcludeAttr = 0;
  // Set before FindFirst: the attributes of the entries are those their
  // status gives (directory, link, read-only, hidden name); neither the
  // attribute word stored with each entry nor the archive-state store is
  // read (the archive bit reads as set). For a scan that looks at names,
  // sizes and times only.
  bool StatOnly = false;
  std::shared_ptr<TFindState> FindHandle;
  Win32FindData FindData;
  QDateTime TimeStamp() const;  // local last-write time
};

// Nothing (more) found.
inline constexpr int ErrorNoMoreFiles = 18;

// Starts a scan of Path: a folder followed by "/" and a mask ("*", "*.*",
// "*.txt", "?" for one character; letters compare ignoring case). Entries with
// the hidden, system or directory bit are left out unless Attr holds that bit.
// "." and ".." come first as in any Windows scan. Entries that are FIFOs,
// sockets or devices are passed over. 0, 2 when nothing matched the name, 3
// when the folder is missing, 18 when nothing passed the attributes; the
// Windows error (5, ...) when a listed name cannot be looked at (a folder
// that may be listed but not searched), which also ends FindNext.
int FindFirst(const QString &Path, int Attr, TSearchRec &F);
int FindNext(TSearchRec &F);  // 0, 18 at the end, or the error that ended the scan
void FindClose(TSearchRec &F);

void SearchRecToFileInfo(TFileInfo &Info, const TSearchRec &SearchRec);

// ---- Reparse points -----------------------------------------------------------------------

enum TReparseType { rtNone, rtJunction, rtSymbolic, rtCloud, rtOther };

bool IsReparseAttr(int Attr);
bool IsReparsePoint(const QString &Path);
// A symbolic link is rtSymbolic (Linux does not tell a junction apart).
TReparseType GetReparseType(const QString &Path);
QString GetReparseTarget(const QString &Path);
bool GetLinkTargetAndType(const QString &Path, int Attr, QString &Target, TReparseType &RType);
bool GetLinkTarget(const QString &Path, int Attr, QString &Target);
// A junction is a symbolic link to a folder. Dir must be empty (145) or
// missing (created with its parents, then replaced by the link). A Target
// that is no existing folder leaves the empty folder and gives 0; a Target
// written "\??\<path>" is linked as it is.
int CreateJunction(const QString &Dir, const QString &Target);

// ---- Folder tests ---------------------------------------------------------------------

bool IsDirectory(const QString &Path);  // links not followed
bool DirectoryIsEmpty(const QString &Dir);
bool DirectoryHasNoSubDirs(const QString &Dir);
bool CheckDirAccess(const QString &Dir, int &Error);
bool DirectoryAccessible(const QString &Dir);
// True only when Path is missing (2, 3 or 123); false for other errors.
bool PathMissing(const QString &Path);

// ---- Counting and deletion ----------------------------------------------------------

// Files matching "*." + Ext ("*.*" when empty) of Dir (and its subfolders).
// Symbolic links to folders are never entered, and no folder is visited twice.
int CountFiles(const QString &Dir, bool Recursive, const QString &Ext);
// Deletes the file Path as Windows does: a folder or a read-only file
// (without owner write permission) is refused with 5; a symbolic link is
// removed itself. 0 or the Windows error.
int DeleteSingleFile(const QString &Path);
// Clears read-only, then deletes; true when deleted or missing.
bool EraseFile(const QString &Path);
// Deletes without touching the attributes (a read-only file stays); true
// when deleted or missing.
bool DeleteFileIfExists(const QString &Path);
int DeleteFilesByMask(const QString &Dir, const QString &Mask);
int DeleteFilesOlderThan(const QString &Dir, const QString &Mask, const QDateTime &Date);
// What a tree deletion removed and how often it failed.
struct TDeleteCounters {
  int Dirs = 0;
  int Files = 0;  // files, links and special files
  int Failures = 0;
};
// Deletes the contents of Dir and, with DelRoot, Dir itself. A symbolic link
// is removed as a link, never entered: nothing outside the tree is touched.
// True when nothing failed. Counters, when given, receive the counts.
bool DeleteDirTree(const QString &Dir, bool DelRoot, TDeleteCounters *Counters = nullptr);
