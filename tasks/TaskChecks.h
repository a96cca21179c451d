#pragma once

// The consistency checks of a backup task: that it has sources and a
// destination, that sources and destination do not overlap, that the
// sources suit the backup method, and which of its options delete files.
// They run before a task is saved or started and whenever its method or its
// source list changes. Each returns a code with the message to show; the
// editor shows it in a box (and asks where a check asks), a run or the
// command line logs it.
//
// Drives: the "drive" of a source is the mounted file system that holds it
// (DriveOfPath: its mount point, or "//server/share"); drives and paths
// compare case-sensitively, as the file system does. Volume labels compare
// ignoring case. Whether one path lies in another is decided component by
// component on the cleaned paths with the symbolic links of their existing
// parts resolved, never by a text prefix ("/data2" does not lie in "/data").

#include "BackupTask.h"

#include <QString>
#include <QStringList>

enum class TTaskCheckCode {
  Ok,
  NoSources,           // no directory entry
  FtpIncomplete,       // FTP destination without host or user name
  NoDestination,       // empty local destination
  Overlap,             // destination and a source overlap
  UniqueLastDirs,      // methods 3, 5: two sources end in the same folder name
  SeveralDrives,       // methods 1, 2, 4, 7: sources on more than one drive
  DestIsSourceRoot,    // the destination is the root of a source drive
  IllegalDestination,  // a character no backup destination accepts
};

struct TTaskCheck {
  TTaskCheckCode Code = TTaskCheckCode::Ok;
  QString Text;  // the message (translated); empty for Ok
  int Row = -1;  // the entry concerned, where there is one

  bool Passed() const { return Code == TTaskCheckCode::Ok; }
};

// The captions of the backup methods as the editor shows them and the
// messages name them: every method, and the two method pages.
QString DestModeCaption(TDestMethod Method);
QString SeparateFilesCaption();
QString ZipArchivesCaption();

// True when every entry lies on the drive of the first one, or carries the
// first one's volume label (when it has one). SourceType (optional) gets the
// file system of the first entry (fsNotAvail without entries).
bool SourcesOnOneDrive(const TBackupTaskModel &Task, TFileSystem *SourceType = nullptr);

// Methods 3 and 5 (with at least two entries for 5): two entries whose
// source paths end in the same folder name. Folder names compare ignoring
// case: they become names of destination folders or archives, and a
// destination on a case-insensitive file system would merge the two.
bool HasDuplicateLastDirs(const TBackupTaskModel &Task);

// Whether the sources suit the method, with Path (its volume label Volume)
// about to be added or to replace row ExceptIndex (-1: none). An empty Path
// checks the entries as they are.
TTaskCheck CheckSourceForMethod(const TBackupTaskModel &Task, const QString &Path,
                                const QString &Volume, int ExceptIndex);

// The destination (volume label resolved) is the root of the drive of a
// source; never for FTP destinations and methods 0 and 6, which give each
// drive a folder of its own.
bool DestIsSourceDriveRoot(const TBackupTaskModel &Task);

// The destination as it is stored: every component after the first loses
// its trailing blanks, an empty one becomes "NewDir", no trailing "/"
// except for the root. A leading "//" (a share) and the first component
// (a volume label ":label:", or the empty one before the root) stay.
QString NormaliseDestinationPath(const QString &Path);

// The sources and the destination are usable: entries exist, an FTP
// destination names host and user, a local one is not empty and does not
// overlap a source (unless the method is 0 or 4, no source may hold the
// destination; no normal entry may lie in it). Normalises Task.Destination
// first. The questions of the editor (FTP settings, a destination folder)
// follow FtpIncomplete and NoDestination.
TTaskCheck CheckSourceAndDestination(TBackupTaskModel &Task);

// The destination text holds only characters every backup destination
// accepts (IsValidFileName per component; the label of a volume-label path
// likewise). An empty text is legal.
bool IsLegalDestination(const QString &Text);

// The checks before a task is saved or started, in this order: a legal
// destination, not the root of a source drive, the method, then sources and
// destination. The first failure, or Ok. Normalises Task.Destination.
TTaskCheck CheckTaskForRun(TBackupTaskModel &Task);

// The row of the first entry other than ExceptIndex that overlaps Path:
// a normal entry at or below Path, or, with BothWays, any entry that holds
// Path. -1 when none.
int FindOverlappingEntry(const TBackupTaskModel &Task, const QString &Path, bool BothWays,
                         int ExceptIndex);
int FindOverlappingEntry(const TBackupTaskModel &Task, const QString &Path, int ExceptIndex);

// The backup mode the settings express: 0 update, 1 full, 2 differential,
// 3 incremental (zip methods always 1).
int BackupModeIndex(const TBackupTaskModel &Task);

// The warnings about options that delete files (source deletion; a backup
// mode that empties a separate-files destination first), in the order they
// are to be confirmed; the caller appends its question to each. Empty when
// nothing needs asking.
QStringList RiskyOptionWarnings(const TBackupTaskModel &Task);

// Dir is Path or holds it, component by component (see above).
bool PathLiesIn(const QString &Dir, const QString &Path);
