/*
 * Moves a verify task between its struct, its task file and the program's settings, and derives a
 * new one from a backup task. ReadVerifyKeys and WriteVerifyKeys are the shared core: the task
 * file functions add the remote sections around them, while the window state functions run them on
 * an INI object in memory and let only chosen keys through. A key added to one of the two must be
 * added to the other, or its value is lost on the next save and load.
 */
#include "VerifyTask.h"

#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "Exception.h"
#include "IniFileUtils.h"
#include "PasswordProtection.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "SecurityCopyNames.h"
#include "StringUtils.h"
#include "ToolTaskCommon.h"
#include "Translation.h"

#include <QFileInfo>

#include <memory>

namespace {

const QString Verify = QStringLiteral("Verify");
const QString Global = QStringLiteral("Global");

// Keeps the rule that a drive identifier holds a "?": "Drive_" becomes "Drive_?", "Disk ? files"
// stays as it is, and an empty text becomes "?".
QString WithDriveMark(QString Id) {
  if (!Id.contains(QLatin1Char('?'))) Id += QLatin1Char('?');
  return Id;
}

QString DefaultDriveIdent() {
  const QString id = ProgramSettings.OtherSettings.DefDriveId;
  return WithDriveMark(id.isEmpty() ? DefaultDriveId() : id);
}

bool IsZipName(const QString &Name) {
  return Name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

}  // namespace

// The values set here are more than a start: ReadVerifyKeys uses DestDir, ProtMode, Filter and
// DriveIdent of the task it is given as defaults for missing keys.
TVerifyTask::TVerifyTask() : Filter(true) {
  InitBakSecSettings(BakSec);
  InitSyncSecSettings(SyncSec);
  DriveIdent = DefaultDriveIdent();
  Date = QDate::currentDate();
  ProtMode = GetToolLogMode(8);
}

namespace {

// The keys of section "Verify" (the task file's remote sections aside).
void ReadVerifyKeys(const TMemIniFile &f, TVerifyTask &Task) {
  const TCvSecCopySettings &sec = ProgramSettings.SecCopySettings;

  Task.Source = f.ReadString(Verify, QStringLiteral("Source"), QString());
  Task.VerifyMode = EnumInRange(f.ReadInteger(Verify, QStringLiteral("VerifyMode"), vlSeparate),
                                vlSingleZip, vlSeparate);
  // The other two layouts need an archive as Source. A task with VerifyMode 2 and the Source
  // "/backup/data" is therefore read as single files. This must come before ZipBase, which depends
  // on the corrected layout.
  if (!IsZipName(Task.Source)) Task.VerifyMode = vlSeparate;
  Task.ZipBase = Task.VerifyMode == vlZipPerDir
                     ? f.ReadString(Verify, QStringLiteral("Directory"), QString())
                     : QString();
  Task.DestDir = f.ReadString(Verify, QStringLiteral("DestDir"), Task.DestDir);
  Task.Origin = f.ReadBool(Verify, QStringLiteral("Origin"), true);
  Task.AgeMode = EnumInRange(f.ReadInteger(Verify, QStringLiteral("Mode"), raAll), raOnDate, raAll);
  Task.TimeCount = f.ReadInteger(Verify, QStringLiteral("TimeCount"), 0);
  const QDate today = QDate::currentDate();
  Task.Date = RestoreTaskDate(f.ReadDate(Verify, QStringLiteral("Date"), today), today);
  // Only the level and warning bits of the task's present mode serve as the default; a stored
  // value is taken with all its bits.
  Task.ProtMode =
      f.ReadInteger(Verify, QStringLiteral("LogFile"), Task.ProtMode & (lmLevelMask | lmWarnings));
  Task.TaskLogName = f.ReadString(Verify, QStringLiteral("LogName"), QString());
  Task.UnCompress = f.ReadBool(Verify, QStringLiteral("UnCompress"), true);
  Task.NoDecrypt = f.ReadBool(Verify, QStringLiteral("NoDecrypt"), false);
  Task.DefPwd = DecryptedTaskPassword(f.ReadString(Verify, QStringLiteral("Password"), QString()));
  // The defaults for the security-copy names come from the program settings, not from the task
  // passed in.
  Task.BakSec.DirPrefix = f.ReadString(Verify, QStringLiteral("BakPrefix"), sec.BakPrefix);
  Task.BakSec.FileSuffix = f.ReadString(Verify, QStringLiteral("BakSuffix"), sec.BakSuffix);
  Task.SyncSec.DirPrefix = f.ReadString(Verify, QStringLiteral("SyncPrefix"), sec.SyncPrefix);
  Task.SyncSec.FileSuffix = f.ReadString(Verify, QStringLiteral("SyncSuffix"), sec.SyncSuffix);
  ReadTaskFilter(f, Verify, Task.Filter);
  Task.DriveIdent = WithDriveMark(f.ReadString(Verify, QStringLiteral("DriveId"), Task.DriveIdent));
  Task.VfFtp = f.ReadBool(Verify, QStringLiteral("FtpBackup"), false);
}

void WriteVerifyKeys(TUnicodeIniFile &ini, const TVerifyTask &Task) {
  ini.WriteInteger(Verify, QStringLiteral("VerifyMode"), Task.VerifyMode);
  ini.WriteString(Verify, QStringLiteral("Source"), Task.Source);
  // Written empty for the other layouts, so that no archive folder stays behind after a change of
  // layout.
  ini.WriteString(Verify, QStringLiteral("Directory"),
                  Task.VerifyMode == vlZipPerDir ? Task.ZipBase : QString());
  ini.WriteString(Verify, QStringLiteral("DestDir"), Task.DestDir);
  ini.WriteBool(Verify, QStringLiteral("Origin"), Task.Origin);
  ini.WriteInteger(Verify, QStringLiteral("Mode"), Task.AgeMode);
  ini.WriteInteger(Verify, QStringLiteral("TimeCount"), Task.TimeCount);
  ini.WriteDate(Verify, QStringLiteral("Date"), Task.Date);
  ini.WriteInteger(Verify, QStringLiteral("LogFile"), Task.ProtMode);
  ini.WriteString(Verify, QStringLiteral("LogName"), Task.TaskLogName);
  ini.WriteBool(Verify, QStringLiteral("UnCompress"), Task.UnCompress);
  ini.WriteBool(Verify, QStringLiteral("NoDecrypt"), Task.NoDecrypt);
  // Without a fixed password no key is written here, and reading then starts from an empty text.
  if (!Task.DefPwd.isEmpty())
    ini.WriteString(Verify, QStringLiteral("Password"), EncryptPassword(CryptKey(), Task.DefPwd));
  ini.WriteString(Verify, QStringLiteral("BakPrefix"), Task.BakSec.DirPrefix);
  ini.WriteString(Verify, QStringLiteral("BakSuffix"), Task.BakSec.FileSuffix);
  ini.WriteString(Verify, QStringLiteral("SyncPrefix"), Task.SyncSec.DirPrefix);
  ini.WriteString(Verify, QStringLiteral("SyncSuffix"), Task.SyncSec.FileSuffix);
  WriteTaskFilter(ini, Verify, Task.Filter);
  ini.WriteString(Verify, QStringLiteral("DriveId"), Task.DriveIdent);
  ini.WriteBool(Verify, QStringLiteral("FtpBackup"), Task.VfFtp);
}

// What the verify window keeps of its task in the program's settings file.
const QStringList WindowStateKeys = {
    QStringLiteral("Source"),     QStringLiteral("DestDir"),    QStringLiteral("Mode"),
    QStringLiteral("TimeCount"),  QStringLiteral("Date"),       QStringLiteral("VerifyMode"),
    QStringLiteral("UnCompress"), QStringLiteral("NoDecrypt"),  QStringLiteral("BakPrefix"),
    QStringLiteral("BakSuffix"),  QStringLiteral("SyncPrefix"), QStringLiteral("SyncSuffix"),
    QStringLiteral("DriveId")};

}  // namespace

// Nothing in Task is touched before the file is open, so a caller that gets false still has its
// old values.
bool ReadVerifyTaskFile(const QString &FileName, TVerifyTask &Task, QString *ErrorText) {
  const std::unique_ptr<TUnicodeIniFile> ini = OpenToolTaskFile(FileName, ErrorText);
  if (!ini) return false;
  const TMemIniFile &f = *ini;
  ReadVerifyKeys(f, Task);
  ReadTaskRemote(f, Verify, Task.FtpPar, Task.MailMode, Task.MailData, Task.UserAccount,
                 Task.UserPwd);
  return true;
}

bool WriteVerifyTaskFile(const QString &FileName, const TVerifyTask &Task, QString *ErrorText) {
  const auto body = [&](TUnicodeIniFile &ini) {
    WriteVerifyKeys(ini, Task);
    WriteTaskRemote(ini, Verify, Task.FtpPar, Task.MailMode, Task.MailData, Task.UserAccount,
                    Task.UserPwd);
  };
  return WriteToolTaskFile(FileName, Verify, body,
                           !Task.DefPwd.isEmpty() || !Task.UserPwd.isEmpty(), ErrorText);
}

void WriteVerifyWindowState(TMemIniFile &Ini, const TVerifyTask &Task) {
  // The scratch object has no file name and receives the complete task, password included. Only
  // the keys in WindowStateKeys are copied on, so the password, filter and log settings do not
  // reach the settings file by this way.
  TUnicodeIniFile scratch(QString(), false, false);
  WriteVerifyKeys(scratch, Task);
  Ini.EraseSection(Verify);
  CopyIniKeys(scratch, Ini, Verify, WindowStateKeys);
}

void ReadVerifyWindowState(const TMemIniFile &Ini, TVerifyTask &Task) {
  TUnicodeIniFile scratch(QString(), false, false);
  CopyIniKeys(Ini, scratch, Verify, WindowStateKeys);
  // Read into a copy, because ReadVerifyKeys also sets fields whose keys are not part of the
  // window state. Taking over single fields below keeps the log mode, filter, password and drive
  // identifier of Task.
  TVerifyTask read = Task;
  ReadVerifyKeys(scratch, read);
  Task.Source = read.Source;
  Task.VerifyMode = read.VerifyMode;
  Task.DestDir = read.DestDir;
  Task.TimeCount = read.TimeCount;
  Task.Date = read.Date;
  Task.UnCompress = read.UnCompress;
  Task.NoDecrypt = read.NoDecrypt;
  Task.BakSec = read.BakSec;
  Task.SyncSec = read.SyncSec;
}

// Reads the destination layout of the backup task and works out three paths from it: where the
// backup lies (source), what it is compared with (ref) and the folder that holds the archives
// (base). Only the first source folder, section 0, is considered.
TVerifyTask VerifyTaskFromBackupTask(const QString &BuTask) {
  TVerifyTask task;
  task.ProtMode = GetToolLogMode(8);
  const std::unique_ptr<TUnicodeIniFile> ini = OpenBackupTaskFile(BuTask);
  // Comes before the early return, so that a task without a backup task also starts with reset FTP
  // settings.
  ResetFtpParams(task.FtpPar);
  if (!ini) {
    task.DestDir = DocumentsDir;
    task.Origin = false;
    task.UnCompress = false;
    return task;
  }
  const TMemIniFile &f = *ini;
  task.VfFtp = f.ReadBool(Global, QStringLiteral("FtpBackup"), false);
  // For an FTP backup the local destination stays empty; its location is kept in FtpPar instead.
  const QString d =
      task.VfFtp ? QString() : f.ReadString(Global, QStringLiteral("Destination"), QString());
  const QString s = f.ReadString(DirSectionName(0), QStringLiteral("Source"), DocumentsDir);
  const qint32 destMode = f.ReadInteger(Global, QStringLiteral("DestMode"), 0);
  QString driveId =
      f.ReadString(Global, QStringLiteral("DriveId"), ProgramSettings.OtherSettings.DefDriveId);
  if (driveId.isEmpty()) driveId = DefaultDriveId();
  task.DriveIdent = WithDriveMark(driveId);
  task.UnCompress = f.ReadBool(Global, QStringLiteral("Compress"), false);
  const qint32 backupCount = f.ReadInteger(Global, QStringLiteral("BackupCount"), 1);
  const QString volume = f.ReadString(DirSectionName(0), QStringLiteral("Volume"), QString());
  const QString zipName = f.ReadString(Global, QStringLiteral("ZipName"), QStringLiteral("CV-Zip"));
  ReadSecSettingsFromTask(f, task.BakSec, task.SyncSec);
  ReadTaskAccount(f, task.UserAccount, task.UserPwd);

  if (task.VfFtp) {
    LoadFtpParams(task.FtpPar, BuTask);
    task.FtpPar.CaseMode = tcNone;
    task.FtpPar.Directory = CutAtPlaceholder(task.FtpPar.Directory);
    task.VerifyMode = vlSeparate;
  }
  // The archive name with its placeholders cut to a mask.
  const qsizetype percent = zipName.indexOf(QLatin1Char('%'));
  // For example "Data-%x" has its first percent sign at 5 and becomes "Data-*"; a name without one
  // is used unchanged.
  const QString z = percent >= 0 ? zipName.left(percent) + QLatin1Char('*') : zipName;
  const auto zip = [](const QString &X) { return AddFileExtension(X, QStringLiteral("zip")); };
  const QString drive = DriveOfPath(s);
  QString source, ref, base;
  switch (TDestMethod(destMode)) {
    // With ref left empty, Origin becomes true below: the files are compared at their own place,
    // found through the per-drive folders.
    case TDestMethod::PerDrive: source = d; break;
    case TDestMethod::FullPath:
      source = MakeDestDir(TDestMethod::FullPath, task.DriveIdent, d, s);
      ref = s;
      break;
    case TDestMethod::OneFolder:
      source = d;
      ref = s;
      break;
    case TDestMethod::PerRootFolder:
      source = d;
      // The backup holds the root folder under its own name, so the reference is one level higher.
      // For the source "/home/data/Photos" it is "/home/data".
      ref = GetParentDir(s);
      break;
    case TDestMethod::OneZip:
      source = JoinPath(d, zip(z));
      ref = AddTrailingDelimiter(drive);
      break;
    case TDestMethod::ZipPerRootFolder: {
      const qsizetype dash = zipName.indexOf(QLatin1Char('-'));
      // The archive is named after the source folder, followed by the archive name from its first
      // dash on. "CV-Zip" with the source folder "Photos" gives "Photos-Zip.zip"; without a dash
      // it is just "Photos.zip".
      const QString tail =
          dash >= 0 ? ExpandTaskPlaceholders(zipName.mid(dash), volume, backupCount) : QString();
      source = JoinPath(d, zip(GetLastDirName(s) + tail));
      ref = s;
      break;
    }
    case TDestMethod::ZipPerDriveFolder:
      source = JoinPath(MakeDestDir(TDestMethod::ZipPerDriveFolder, task.DriveIdent, d, s), zip(z));
      base = d;
      break;
    // Also takes DestMode values that match no case above.
    default:
      source = JoinPath(MakeDestDir(TDestMethod::ZipPerFolder, task.DriveIdent, d, s), zip(z));
      ref = s;
      base = d;
      break;
  }
  // An FTP task keeps the vlSeparate set above and an empty Source, but the reference folder below
  // applies to it as well.
  if (!task.VfFtp) {
    task.Source = source.isEmpty() ? QString() : CutAtPlaceholder(source);
    task.ZipBase = base;
    const TDestMethod method = TDestMethod(destMode);
    task.VerifyMode = SeparateFiles(method)   ? vlSeparate
                      : ArchivePerRun(method) ? vlSingleZip
                                              : vlZipPerDir;
  }
  task.DestDir = ref;
  // Origin and DestDir exclude each other: an empty reference folder means comparing with the
  // original places.
  task.Origin = ref.isEmpty();
  task.AgeMode = raAll;
  return task;
}
