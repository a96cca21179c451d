#pragma once

// Names of security copies: what a backup makes of a destination file it
// replaces, and synchronisation of one it would delete. Backup, restore,
// verify, clean-up and the stand-alone restore program all find the copies
// again by these rules, so they live here, below all of them. The settings
// record TSecSettings and the program's defaults (TCvSecCopySettings) are
// declared with the shared constants (BuConsts.h); the dialogs that edit them
// belong to the verify widgets.
//
// Placeholders in suffixes (matched ignoring case, every occurrence):
//   "%fdate%"  the time stamp of the renamed file, in SecCopyDateFormat
//              (mask SecCopyDateMask)
//   "%bdate%"  the date when the name is made, "yyyy-mm-dd" ("????-??-??")
//   "%btime%"  the time when the name is made, "hh-nn-ss" ("??-??-??")
// In a backup suffix "#" stands for the two-digit version number (01 the
// newest). File times are FILETIMEs turned into date and time without any
// shift of time zone; one that cannot be turned gives the current time.
//
// The functions that expand "%bdate%" and "%btime%" take the current time
// from the clock; each has an "At" twin that takes it as an argument.

#include "BackupConsts.h"
#include "FileTimes.h"

#include <QDate>
#include <QDateTime>
#include <QString>

class TMemIniFile;

// The fixed part of a suffix: the text before its first "%", else before its
// first "#", else all of it.
QString SuffixBase(const QString &Suffix);
// The wildcard form of a suffix: each placeholder replaced by its mask; a
// "#" stays. Empty for an empty suffix.
QString SuffixMask(const QString &Suffix);
// Name (without its extension when WithoutExt) holds "." + SuffixBase,
// ignoring case; false when the fixed part is empty.
bool HasSuffix(const QString &Name, const QString &Suffix, bool WithoutExt);
// Name with the first dot-component removed that matches the whole mask of
// the suffix ("#" reads as the two-digit version number):
// "report.bak-03.txt" with "bak-#" gives "report.txt". Unchanged when no
// component matches, and when the suffix has no fixed part.
QString RemoveSuffix(const QString &Name, const QString &Suffix);

// A suffix, directory suffix or prefix that may become part of a name: no
// character that a file name of a backup destination may not hold (control
// characters, "/" and the others of IsValidFileName) and no "..". The empty
// text passes; whether it may be empty is the caller's rule.
bool IsValidSecCopyText(const QString &Text);

// Defaults from the program settings (ProgramSettings.SecCopySettings):
// backup copies in place with the suffix BakSuffix and the directory
// BakPrefix + BakSuffix; synchronisation copies with SyncSuffix and
// SyncPrefix; one copy, kept for ever.
void InitBakSecSettings(TSecSettings &Settings);
void InitSyncSecSettings(TSecSettings &Settings);
// The same from given program settings.
void InitBakSecSettings(TSecSettings &Settings, const TCvSecCopySettings &Defaults);
void InitSyncSecSettings(TSecSettings &Settings, const TCvSecCopySettings &Defaults);

// The task-file value "BakSuffix": FileSuffix, then MaxHist when it is 2 or
// more, then "/" AgeInWeeks "/" MinHist when AgeInWeeks is above 0
// ("bak-#5/4/2").
QString MakeBakSuffix(const QString &FileSuffix, qint32 MaxHist, qint32 MinHist, qint32 AgeInWeeks);
// The inverse: Value goes in packed and comes out as the FileSuffix. Values
// that do not read fall back to MaxHist 1, MinHist 1, AgeInWeeks 0.
// The file suffix of security copies as the runs use it: copies kept beside
// their files (DirMode sdNone) need one that tells them from the files, so
// an empty Suffix is then the program's setting BakSuffix.
QString UsableBakSuffix(const QString &Suffix, qint32 DirMode);

void ParseBakSuffix(QString &Value, qint32 &MaxHist, qint32 &MinHist, qint32 &AgeInWeeks);

// "%bdate%" and "%btime%" expanded, "%fdate%" left (FTP destinations); an
// empty suffix gives the setting BakSuffix as it is.
QString ExpandBakSuffix(const QString &Suffix);
QString ExpandBakSuffixAt(const QString &Suffix, const QDateTime &Now);
// The same with "%fdate%" expanded from FileTime first (local and network
// destinations).
QString ExpandBakFileSuffix(const QString &Suffix, const FILETIME &FileTime);
QString ExpandBakFileSuffixAt(const QString &Suffix, const FILETIME &FileTime,
                              const QDateTime &Now);

// "-" + the directory suffix with all three placeholders expanded; empty for
// an empty suffix.
QString ExpandSyncDirSuffix(const QString &Suffix, const FILETIME &DirTime);
QString ExpandSyncDirSuffixAt(const QString &Suffix, const FILETIME &DirTime, const QDateTime &Now);
// "-" + the suffix with "%bdate%" and "%btime%" expanded; empty for an empty
// suffix.
QString ExpandFtpSyncDirSuffix(const QString &Suffix);
QString ExpandFtpSyncDirSuffixAt(const QString &Suffix, const QDateTime &Now);
// As SuffixMask, but an empty suffix gives the setting SyncSuffix unmasked.
QString SyncSuffixMask(const QString &Suffix);
// "." + the suffix with all three placeholders expanded; empty for an empty
// suffix.
QString ExpandSyncFileSuffix(const QString &Suffix, const FILETIME &FileTime);
QString ExpandSyncFileSuffixAt(const QString &Suffix, const FILETIME &FileTime,
                               const QDateTime &Now);

// The name synchronisation gives a file it keeps instead of deleting: a
// suffix "+rest" appends "." + rest behind the extension ("report.txt.old"),
// any other is inserted before it ("report.sync.txt"). The caller appends
// the extension of the packing (".zip", ".gz", ".gze", ".enc").
QString MakeSyncCopyName(const QString &Name, const QString &Suffix, const FILETIME &FileTime);
QString MakeSyncCopyNameAt(const QString &Name, const QString &Suffix, const FILETIME &FileTime,
                           const QDateTime &Now);
// False when Name has the form of a synchronisation copy made with Suffix
// (for a "+" suffix with the packing's extension: ".zip" when Zip, else
// ".gz*" when GZip, else ".enc" when Encrypted).
bool IsNotSyncCopy(const QString &Name, const QString &Suffix, bool Zip, bool GZip, bool Encrypted);

// A date written as four digits of the year, two of the month and two of
// the day, starting at the 1-based Position of Name with one character of any
// kind between the parts ("2024-05-01", "2024_05_01"). False, Date invalid,
// when there is none there.
bool DateFromName(const QString &Name, qint32 Position, QDate &Date);
// That date as seconds since 1970-01-01 (midnight UTC); 0 and false when
// there is none.
bool UnixDateFromName(const QString &Name, qint32 Position, quint32 &Seconds);

// What restore, verify and clean-up need to know of the security copies of
// a backup task, from the section "Global" of its open task file: the start
// of the copy directories' names (prefix + the program's directory suffix)
// and the file suffix (a backup suffix cut before its first "/", else after
// its first "#"). Both DirModes become sdNone and both Selections empty; the
// other fields stay. Missing keys read as the program settings.
void ReadSecSettingsFromTask(const TMemIniFile &TaskFile, TSecSettings &BakSec,
                             TSecSettings &SyncSec);
