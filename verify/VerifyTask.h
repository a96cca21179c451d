#pragma once

// A verify task: where a backup lies and how it is laid out, what it is
// compared with, which files and how. The verify window edits one, the
// verify run reads one, and the task file "*.vfj" keeps one on disk.
//
// The task file is a UTF-16LE INI file (TUnicodeIniFile) with the sections
// "[Unicode]", "[Global]" (erased on every write, never read), "[Verify]"
// (the settings below), "[Ftp]" and "[Proxy]" (an FTP backup), "[Mail]"
// (the mail report) and "[User]" (the account of a network location).
// Sections the writer does not know survive a write. Passwords are kept in
// the stored-password form, and a file that holds one is written with mode
// 0600. The date of the age rule is written as "yyyy-MM-dd" and read in that
// form first (the user's short date form of older files still reads).
//
// Security copies are never verified: the directories with the prefixes
// and the files with the suffixes of BakSec and SyncSec are passed over.

#include "BackupConsts.h"
#include "FtpSettings.h"
#include "MailSettings.h"
#include "RestoreTask.h"
#include "TextFilter.h"

#include <QDate>
#include <QString>

class TMemIniFile;

// How the backup is laid out (key "VerifyMode").
enum TVerifyLayout : qint32 {
  vlSeparate = 0,   // single files
  vlZipPerDir = 1,  // a zip archive in every directory; Source names the root's archive
  vlSingleZip = 2,  // one zip archive
};

struct TVerifyTask {
  TVerifyTask();

  // -- The backup
  QString Source;   // a directory, or the archive of the zip layouts; may be a volume-label path
  QString ZipBase;  // zip per directory: the folder that holds the archives
  TVerifyLayout VerifyMode = vlSeparate;
  bool VfFtp = false;  // the backup lies on an FTP server (separate files only)
  TFtpParams FtpPar;
  QString UserAccount;  // the account of a network location
  QString UserPwd;

  // -- What it is compared with
  // True: the source files at their own place, found through the per-drive
  // directories (DriveIdent) of the backup; false: the folder DestDir.
  bool Origin = true;
  QString DestDir;
  QString DriveIdent;  // always holds "?"

  // -- Which files and how
  TRestoreAge AgeMode = raAll;
  qint32 TimeCount = 0;
  QDate Date;
  TTextFilter Filter;
  bool UnCompress = true;  // compressed single files are compared unpacked
  bool NoDecrypt = false;  // ".enc" files compared as they are stored
  QString DefPwd;          // the fixed password; empty: asked for
  TSecSettings BakSec;     // DirPrefix and FileSuffix of the copies passed over
  TSecSettings SyncSec;

  // -- Log and report
  qint32 ProtMode = 0;
  QString TaskLogName;
  TMailMode MailMode = mmNone;
  TMailData MailData;
};

// Reads FileName into Task; missing keys take their defaults (some from
// Task as it is: the log level, the drive identifier, the filter when the
// file's is broken). A missing file reads as a file without keys. False when
// the file exists but cannot be read.
bool ReadVerifyTaskFile(const QString &FileName, TVerifyTask &Task, QString *ErrorText = nullptr);
// Writes Task into FileName, keeping sections it does not know. False with
// "Error saving task "<file>"!" in ErrorText.
bool WriteVerifyTaskFile(const QString &FileName, const TVerifyTask &Task,
                         QString *ErrorText = nullptr);

// The verify window's own state in section "Verify" of the program's
// settings file: the backup location, compare folder, age rule, layout,
// packing and decryption, and the names of security copies (the drive
// identifier is written, never read back). Writing erases the section first.
void WriteVerifyWindowState(TMemIniFile &Ini, const TVerifyTask &Task);
// Reads that state into Task; what the section does not hold stays.
void ReadVerifyWindowState(const TMemIniFile &Ini, TVerifyTask &Task);

// A new verify task for the backup task file BuTask: the backup location,
// layout and reference folder by its destination layout (DestMode), its
// FTP server, packing, drive identifier, security-copy names and network
// account. A missing BuTask gives a task that compares with the Documents
// folder. The new task has no file until it is saved.
TVerifyTask VerifyTaskFromBackupTask(const QString &BuTask);
