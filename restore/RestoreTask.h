#pragma once

// A restore task: where a backup lies and how it is laid out, what to
// restore, where to and how. The restore window edits one (and parks its own
// settings meanwhile), the restore run reads one, and the task file "*.rsj"
// keeps one on disk.
//
// The task file is a UTF-16LE INI file (TUnicodeIniFile) with the sections
// "[Unicode]" (encoding, program, version), "[Global]" (erased on every
// write, never read), "[Restore]" (the settings below), "[Ftp]" and
// "[Proxy]" (the FTP source), "[Mail]" (the mail report) and "[User]" (the
// account of a network location). Sections the writer does not know survive
// a write. Passwords are kept in the stored-password form, and a file that
// holds one is written with mode 0600. The date of the age rule is written as
// "yyyy-MM-dd" and read in that form first (the user's short date form of
// older files still reads).
//
// The keys "BakDirs", "BakFiles", "SyncDirs" and "SyncFiles" say which kinds
// of security copies are left out (true: not restored), the other way round
// from the keys of the same names in clean-up task files.

#include "BackupConsts.h"
#include "FtpSettings.h"
#include "MailSettings.h"
#include "TextFilter.h"

#include <QDate>
#include <QString>

class TMemIniFile;
class TUnicodeIniFile;

// How the backup is laid out (key "RestoreMode").
enum TRestoreLayout : qint32 {
  rlSeparate = 0,   // a tree of single files (plain, packed, encrypted, link files)
  rlZipPerDir = 1,  // a zip archive in every directory; the location names the root's archive
  rlSingleZip = 2,  // one zip archive
};

// Which existing destination files are replaced (key "Overwrite").
enum TOverwriteRule : qint32 {
  owAll = 0,    // all existing files
  owOlder = 1,  // existing files when older (time tolerance, one-hour rule)
  owNone = 2,   // no existing files
};

// Which files by their time (key "Mode"): the values of the age rule.
enum TRestoreAge : qint32 {
  raAll = 0,
  raBefore = 1,  // older than Date
  raSince = 2,   // since Date
  raOlderDays = 3,
  raNewerDays = 4,
  raOlderWeeks = 5,
  raNewerWeeks = 6,
  raOlderMonths = 7,
  raNewerMonths = 8,
  raOlderYears = 9,
  raNewerYears = 10,
  raOnDate = 11,  // of the day Date
};

struct TRestoreTask {
  TRestoreTask();

  // -- Where the backup lies
  // A directory (separate files), the archive of the root directory (zip
  // per directory) or the archive (single zip); may be a volume-label path.
  QString Source;
  bool RsFtp = false;  // the backup lies on an FTP server (FtpPar)
  TFtpParams FtpPar;
  TRestoreLayout RestMode = rlSeparate;
  // The account of a network location.
  QString UserAccount;
  QString UserPwd;

  // -- Where to
  bool Origin = false;  // to the place the files were backed up from
  QString DestDir;      // the chosen folder (when not Origin)

  // -- What and how
  TOverwriteRule Overwrite = owNone;
  TRestoreAge AgeMode = raAll;
  qint32 TimeCount = 0;
  QDate Date;
  TTextFilter Filter;
  bool GzUnpack = true;    // ".gz"/".gze" restored unpacked
  bool ZipUnpack = false;  // one-entry zips restored unpacked
  bool NoDecrypt = false;  // ".enc" files restored as they are
  QString DefPwd;          // the fixed password of encrypted files; empty: asked for
  bool CreationTime = true;
  bool CopyPermissions = false;
  bool AllowJunctions = false;  // link files become symbolic links again
  bool CopySummary = false;
  bool CopyAltStreams = false;  // extended attributes
  bool EmptyDirs = false;
  bool ResetArchive = false;
  bool SyncMode = false;   // delete destination files that have no backup copy
  bool ClearDest = false;  // empty the destination first (only ever read from files)
  bool SecurityCopies = false;
  TSecSettings BakSec;
  TSecSettings SyncSec;
  // The name of the per-drive directories of backups separated by drives,
  // "?" standing for the drive's name; always holds "?".
  QString DriveId;
  qint32 DeltaTime = 2;    // seconds of tolerance of owOlder
  bool DstIgnore = false;  // a difference of one hour counts as equal

  // -- Log and report
  qint32 ProtMode = 0;
  QString TaskLogName;  // own log file; empty: the default
  TMailMode MailMode = mmNone;
  TMailData MailData;
};

// Reads FileName into Task. Values that the file does not hold take their
// read defaults, some of which come from Task as it is (the log level of
// ProtMode, the drive identifier) and from the program settings (the names
// of security copies). A missing file reads as a file without keys. False
// when the file exists but cannot be read (ErrorText says why).
bool ReadRestoreTaskFile(const QString &FileName, TRestoreTask &Task, QString *ErrorText = nullptr);

// Writes Task into FileName, keeping sections it does not know. False with
// "Error saving task "<file>"!" in ErrorText when it cannot be written.
bool WriteRestoreTaskFile(const QString &FileName, const TRestoreTask &Task,
                          QString *ErrorText = nullptr);

// The settings of a new restore task for the backup task file BuTask: the
// location, layout and restore directory by its destination layout, its
// FTP server, its packing (which kinds to unpack), drive identifier,
// security-copy names and network account. A missing BuTask gives a task
// that restores into the Documents folder. BuTask itself is not kept.
TRestoreTask RestoreTaskFromBackupTask(const QString &BuTask);

// The restore window's own settings between uses, in the section
// "[Restore]" of the program settings file: the location and restore
// directory, layout, age count and date, unpacking, decryption, security
// copies, filter and time tolerance. Reading starts the window with
// "existing files when older", all ages, the program's drive identifier and
// the options a task brings along (times, permissions, empty directories,
// archive bit, synchronisation) off; writing replaces the whole section.
void ReadRestoreWindowSettings(const TMemIniFile &Ini, TRestoreTask &Task);
void WriteRestoreWindowSettings(TUnicodeIniFile &Ini, const TRestoreTask &Task);

// The age rule's date to use: Date when valid and not after Today, else Today.
QDate RestoreTaskDate(const QDate &Date, const QDate &Today);
