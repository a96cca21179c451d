#pragma once

// A clean-up task: which backup folder, what to delete there (files, root
// folders or only security copies) and by which rules (age, types, name
// filter, synchronisation with the sources, free space), and how (directly
// or into the desktop trash, what happens to folders left empty). The
// clean-up window edits one, the clean-up run reads one, and the task file
// "*.cuj" keeps one on disk.
//
// The task file is a UTF-16LE INI file with the sections "[Unicode]",
// "[Global]" (erased on every write), "[Cleanup]" (the settings below),
// "[Ftp]" and "[Proxy]", "[Mail]" and "[User]", written and read as the
// restore and verify task files are. The date is written as "yyyy-MM-dd"
// and read in that form first. Files of older versions without "TimeCount"
// keep a fixed period in "Mode" (1 one week, 2 four weeks, 3 six months,
// 4 one year), which reads as the age rule it stands for.

#include "BackupConsts.h"
#include "FtpSettings.h"
#include "MailSettings.h"
#include "TextFilter.h"

#include <QDate>
#include <QString>

class TMemIniFile;

// What is deleted (key "Subject").
enum TCleanupSubject : qint32 {
  csFiles = 0,     // files, security copies left alone
  csRootDirs = 1,  // the folders directly below the clean-up folder, each as a whole
  csSecCopies = 2  // only security copies
};

// Which by their age (key "Mode").
enum TCleanupAge : qint32 {
  caAll = 0,
  caOlderDays = 1,
  caOlderWeeks = 2,
  caOlderMonths = 3,
  caOlderYears = 4,
  caBefore = 5,  // older than Date
  caSince = 6,   // since Date
};

enum TCleanupTypes : qint32 { ctAll = 0, ctOnly = 1, ctExcept = 2 };

// Deleting what the sources no longer hold (key "Sync").
enum TCleanupSync : qint32 {
  cyOff = 0,
  cyOrigin = 1,  // the sources found through the per-drive folders of the backup
  cySelect = 2   // the folder SyncDir
};

// The packed age of security copies (key "SecOptions"): the count in bits
// 0-11, the unit in bits 12-15 (0 weeks, 1 months, 2 years), bit 16 on.
enum TSecAgeUnit : qint32 { suWeeks = 0, suMonths = 1, suYears = 2 };
struct TSecCopyAge {
  bool On = false;
  qint32 Count = 6;
  TSecAgeUnit Unit = suMonths;
};
TSecCopyAge UnpackSecCopyAge(qint32 Packed);
qint32 PackSecCopyAge(const TSecCopyAge &Age);

constexpr qint64 DefaultFreeSpaceSize = 104857600;

struct TCleanupTask {
  TCleanupTask();

  QString Directory;  // the folder to clean up; may be a volume-label path
  bool CuFtp = false;
  TFtpParams FtpPar;
  QString UserAccount;
  QString UserPwd;

  TCleanupSubject Subject = csFiles;
  TCleanupAge AgeMode = caOlderWeeks;
  qint32 TimeCount = 4;
  QDate Date;
  TCleanupTypes TypeMode = ctAll;
  QString TypeList;         // extensions, comma-separated
  bool UnCompress = true;   // packed single files taken by their inner name
  bool ConsiderEnc = true;  // ".enc" files taken by their name without it
  TCleanupSync Sync = cyOff;
  QString SyncDir;
  QString DriveIdent;      // always holds "?"
  bool FreeSpace = false;  // only the oldest files up to SpaceSize bytes
  qint64 SpaceSize = DefaultFreeSpaceSize;
  TSecSettings BakSec;  // Selection: the kinds of copies (to keep or to delete)
  TSecSettings SyncSec;
  TSecCopyAge SecAge;
  bool RetainEmptyDirs = false;
  bool RetainEmptyRoot = false;
  bool UseTrash = false;  // local folders: into the desktop trash
  TTextFilter Filter;

  qint32 ProtMode = 0;
  QString TaskLogName;
  TMailMode MailMode = mmNone;
  TMailData MailData;
};

bool ReadCleanupTaskFile(const QString &FileName, TCleanupTask &Task, QString *ErrorText = nullptr);
bool WriteCleanupTaskFile(const QString &FileName, const TCleanupTask &Task,
                          QString *ErrorText = nullptr);

// The clean-up window's own state in section "Cleanup" of the program's
// settings file: subject, age rule, types, options, security copies and
// their age, and the name filter (the drive identifier is written, never
// read back). Writing erases the section first.
void WriteCleanupWindowState(TMemIniFile &Ini, const TCleanupTask &Task);
// Reads that state into Task; what the section does not hold stays. The
// type mode is "All" whenever the type list is empty.
void ReadCleanupWindowState(const TMemIniFile &Ini, TCleanupTask &Task);

// A new clean-up task for the backup task file BuTask: its destination (or
// FTP server) as the folder to clean up, deleting files, with its drive
// identifier, security-copy names and network account. A missing BuTask
// gives a task for the Documents folder. It has no file until it is saved.
TCleanupTask CleanupTaskFromBackupTask(const QString &BuTask);
