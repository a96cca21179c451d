#pragma once

// The rules every restore scan (and the verify scans) share: which files by
// their time (age selection), which existing files are replaced (overwrite
// rule), which security copies are left out and where the files of included
// security-copy directories go, and where files go back to when they are
// restored to the place they came from (per-drive directories).
//
// Times are compared as Unix seconds (UTC, 64-bit). A reference date of the
// age rule is a local date: its midnight is turned into UTC by the local
// time zone of that date, and a zip entry's local DOS time likewise.

#include "BackupConsts.h"
#include "TextFilter.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// What the age rule selects, as a test and a reference time.
enum TAgeTest : qint32 {
  atAll = 0,     // every file
  atBefore = 1,  // FileTime < Ref
  atSince = 2,   // FileTime >= Ref
  atOnDay = 3,   // Ref <= FileTime < Ref + 86400
};

struct TAgeSelection {
  QString Text;  // "All files", "Only files older than 3 days", ...
  qint64 Ref = 0;
  TAgeTest Test = atAll;
};

// The age rule AgeMode (TRestoreAge) with its count and date, at the time
// Now (local): "today" is Now's date at midnight; a rule "older than n
// months" counts calendar months back from today.
TAgeSelection GetAgeSelection(qint32 AgeMode, qint32 Count, const QDate &Date,
                              const QDateTime &Now = QDateTime::currentDateTime());
bool CheckAge(TAgeTest Test, qint64 FileTime, qint64 Ref);

// Unix seconds of a local date's midnight.
qint64 LocalMidnightUnix(const QDate &Date);
// Unix seconds of a zip entry's DOS date and time (local); 0 when invalid.
qint64 DosTimeToUtcUnix(quint32 DosTime);

// The overwrite rule (TOverwriteRule) for a file of time FileTime whose
// destination exists (DestExists) with the time DestTime: true when the
// file is taken. owOlder takes it when it is more than DeltaTime seconds
// newer; with DstIgnore a difference of one hour within the tolerance
// counts as equal.
bool OverwriteTakes(qint32 Rule, qint64 FileTime, bool DestExists, qint64 DestTime,
                    qint32 DeltaTime, bool DstIgnore);
// The same with the destination looked up (links not followed).
bool OverwriteTakes(qint32 Rule, qint64 FileTime, const QString &Dest, qint32 DeltaTime,
                    bool DstIgnore);

// The security copies a scan passes over: files by name (Filter, set to
// exclude what it matches; off when nothing is excluded) and directories by
// wildcard mask (an empty mask matches nothing).
struct TSecCopyExclusion {
  TTextFilter Filter;
  QString BakDirMask;
  QString SyncDirMask;

  TSecCopyExclusion();
  // Passes the name of a stored file.
  bool PassesFile(const QString &Name) const;
  // A directory that holds security copies and is passed over.
  bool ExcludesDir(const QString &Name) const;
};

// The exclusion of security copies of a task that takes them into account
// (Enabled), from the kinds left out of BakSec and SyncSec (a kind not in
// Selection is left out). Without Enabled nothing is excluded.
TSecCopyExclusion BuildSecCopyExclusion(bool Enabled, const TSecSettings &BakSec,
                                        const TSecSettings &SyncSec);

// The destination sub-path of SubDir when included security-copy directories
// are merged into the directory they belong to: the components that begin
// (ignoring case) with Sec.DirPrefix + Sec.DirSuffix are dropped. False (and
// DestSubDir = SubDir) when Sec does not include its directories.
bool StripSecCopyDirs(const TSecSettings &Sec, const QString &SubDir, QString &DestSubDir);

// ---- Restoring to the place the files came from -------------------------------------

// The folder a drive name of a per-drive directory stands for (the mount
// point whose DriveName it is); empty when none.
using TDriveRootResolver = std::function<QString(const QString &DriveName)>;
// The mounted file systems, by their DriveName.
QString MountedDriveRoot(const QString &DriveName);

struct TRestoreTarget {
  QString Source;   // the backup directory of the target (with trailing "/")
  QString Dest;     // where its files go (with trailing "/")
  QString DirName;  // the per-drive directory's name (for FTP changes)
};

// The targets of a restore to the original place from the backup directory
// Source (with "/" separators), whose per-drive directories are named by
// DriveId ("Drv?"):
//  - Source inside a per-drive directory ("/b/Drvroot/home/u/"): that one
//    directory, restored to the drive's folder + the rest ("/home/u/");
//  - otherwise, with ListDriveDirs: every sub-directory of Source named by
//    DriveId whose drive is known (SubDirs lists the names to look at);
//  - none when DriveId has no "?".
QList<TRestoreTarget> OriginTargets(const QString &Source, const QString &DriveId,
                                    bool ListDriveDirs, const QStringList &SubDirs,
                                    const TDriveRootResolver &DriveRoot);
// The sub-directories of a local directory, for OriginTargets.
QStringList LocalSubDirs(const QString &Dir);
