/*
 * Moves restore tasks between TRestoreTask and ini files in two forms: complete task files, and
 * the smaller set of settings the restore window keeps between uses. A third path derives a new
 * task from a backup task by working out where that backup put its files and where they came from.
 * Helpers shared by both forms keep the common key groups alike. The readers correct several
 * unusable values instead of rejecting the file. Some defaults for missing keys come from the task
 * passed in, so what the constructor or the caller set beforehand matters.
 */
#include "RestoreTask.h"

#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "Exception.h"
#include "IniFileUtils.h"
#include "PasswordProtection.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "SecurityCopyNames.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "ToolTaskCommon.h"
#include "Translation.h"

#include <QFileInfo>

#include <memory>

namespace {

const QString Restore = QStringLiteral("Restore");
const QString Global = QStringLiteral("Global");

// The kinds of security copies left out, as the file keeps them.
void ReadSecSelection(const TMemIniFile &Ini, const QString &Dirs, const QString &Files,
                      TSecSettings &Sec) {
  // Selection holds the kinds left out, while a key set to true means the kind is not left out, so
  // the keys are read inverted. BakDirs=0 puts ssDirs into the set; a missing key reads as true
  // and adds nothing. The set is emptied first so that no earlier choice remains.
  Sec.Selection = TSecSelections();
  if (!Ini.ReadBool(Restore, Dirs, true)) Sec.Selection.Include(ssDirs);
  if (!Ini.ReadBool(Restore, Files, true)) Sec.Selection.Include(ssFiles);
  Sec.DirMode = sdNone;
}

// Appends a question mark unless the text already has one at any position: "Drive" becomes
// "Drive?", while "D?x" stays as it is.
QString WithDriveMark(QString Id) {
  if (!Id.contains(QLatin1Char('?'))) Id += QLatin1Char('?');
  return Id;
}

// The identifier from the program settings comes first, and DefaultDriveId() only stands in when
// that is empty. Either one leaves here with the mark.
QString DefaultDriveIdent() {
  const QString id = ProgramSettings.OtherSettings.DefDriveId;
  return WithDriveMark(id.isEmpty() ? DefaultDriveId() : id);
}

// The security-copy switch and the names of both kinds, as task files and
// the restore window's own settings keep them.
void ReadSecurityCopyKeys(const TMemIniFile &f, TRestoreTask &Task) {
  // Prefixes and suffixes missing from the file come from the current program settings, not from
  // the task passed in.
  const TCvSecCopySettings &sec = ProgramSettings.SecCopySettings;
  Task.SecurityCopies = f.ReadBool(Restore, QStringLiteral("SecurityCopies"), false);
  ReadSecSelection(f, QStringLiteral("BakDirs"), QStringLiteral("BakFiles"), Task.BakSec);
  Task.BakSec.DirPrefix = f.ReadString(Restore, QStringLiteral("BakPrefix"), sec.BakPrefix);
  Task.BakSec.FileSuffix = f.ReadString(Restore, QStringLiteral("BakSuffix"), sec.BakSuffix);
  ReadSecSelection(f, QStringLiteral("SyncDirs"), QStringLiteral("SyncFiles"), Task.SyncSec);
  Task.SyncSec.DirPrefix = f.ReadString(Restore, QStringLiteral("SyncPrefix"), sec.SyncPrefix);
  Task.SyncSec.FileSuffix = f.ReadString(Restore, QStringLiteral("SyncSuffix"), sec.SyncSuffix);
}

// The overwrite and age rules and the layout.
void WriteSelectionKeys(TMemIniFile &ini, const TRestoreTask &Task) {
  // The enums are stored as plain numbers, so renumbering their constants would change the meaning
  // of files already saved. Both forms use this writer, but ReadRestoreWindowSettings sets
  // Overwrite and AgeMode to fixed values instead of reading them.
  ini.WriteInteger(Restore, QStringLiteral("Overwrite"), Task.Overwrite);
  ini.WriteInteger(Restore, QStringLiteral("Mode"), Task.AgeMode);
  ini.WriteInteger(Restore, QStringLiteral("TimeCount"), Task.TimeCount);
  ini.WriteDate(Restore, QStringLiteral("Date"), Task.Date);
  ini.WriteInteger(Restore, QStringLiteral("RestoreMode"), Task.RestMode);
}

// Counterpart of ReadSecurityCopyKeys, with the same inversion. If only ssFiles is in the set,
// BakDirs is written as true and BakFiles as false, and reading them puts ssFiles alone back into
// the set.
void WriteSecurityCopyKeys(TMemIniFile &ini, const TRestoreTask &Task) {
  ini.WriteBool(Restore, QStringLiteral("SecurityCopies"), Task.SecurityCopies);
  ini.WriteBool(Restore, QStringLiteral("BakDirs"), !Task.BakSec.Selection.Contains(ssDirs));
  ini.WriteBool(Restore, QStringLiteral("BakFiles"), !Task.BakSec.Selection.Contains(ssFiles));
  ini.WriteString(Restore, QStringLiteral("BakPrefix"), Task.BakSec.DirPrefix);
  ini.WriteString(Restore, QStringLiteral("BakSuffix"), Task.BakSec.FileSuffix);
  ini.WriteBool(Restore, QStringLiteral("SyncDirs"), !Task.SyncSec.Selection.Contains(ssDirs));
  ini.WriteBool(Restore, QStringLiteral("SyncFiles"), !Task.SyncSec.Selection.Contains(ssFiles));
  ini.WriteString(Restore, QStringLiteral("SyncPrefix"), Task.SyncSec.DirPrefix);
  ini.WriteString(Restore, QStringLiteral("SyncSuffix"), Task.SyncSec.FileSuffix);
}

}  // namespace

// The selections are emptied after the Init calls, so whatever those put there is dropped and a
// new task leaves out neither kind. DriveId and ProtMode also serve as defaults when
// ReadRestoreTaskFile finds no key for them.
TRestoreTask::TRestoreTask() : Filter(true) {
  InitBakSecSettings(BakSec);
  InitSyncSecSettings(SyncSec);
  BakSec.Selection = TSecSelections();
  SyncSec.Selection = TSecSelections();
  DriveId = DefaultDriveIdent();
  Date = QDate::currentDate();
  ProtMode = GetToolLogMode(16);
}

// An invalid date or one in the future becomes today. With 10 May as today, 12 May gives 10 May
// and 3 May stays.
QDate RestoreTaskDate(const QDate &Date, const QDate &Today) {
  return Date.isValid() && Date <= Today ? Date : Today;
}

// Returns false only when the file cannot be opened, and then Task is untouched, so a caller that
// goes on works with the values it passed in. Unusable values inside the file do not make it fail.
bool ReadRestoreTaskFile(const QString &FileName, TRestoreTask &Task, QString *ErrorText) {
  const std::unique_ptr<TUnicodeIniFile> ini = OpenToolTaskFile(FileName, ErrorText);
  if (!ini) return false;
  const TMemIniFile &f = *ini;

  Task.RsFtp = f.ReadBool(Restore, QStringLiteral("FtpBackup"), false);
  Task.Source = f.ReadString(Restore, QStringLiteral("Source"), QString());
  // SourceDir is a second key for the location and counts only when Source gives nothing.
  // WriteRestoreTaskFile writes Source.
  if (Task.Source.isEmpty())
    Task.Source = f.ReadString(Restore, QStringLiteral("SourceDir"), QString());
  // Without a location the stored DestDir is not read, and Task keeps the one it had.
  if (!Task.Source.isEmpty())
    Task.DestDir = f.ReadString(Restore, QStringLiteral("DestDir"), QString());
  Task.Origin = f.ReadBool(Restore, QStringLiteral("Origin"), false);
  Task.Overwrite =
      EnumInRange(f.ReadInteger(Restore, QStringLiteral("Overwrite"), owNone), owNone, owNone);
  Task.AgeMode =
      EnumInRange(f.ReadInteger(Restore, QStringLiteral("Mode"), raAll), raOnDate, raAll);
  Task.TimeCount = f.ReadInteger(Restore, QStringLiteral("TimeCount"), 0);
  // One value serves as both the default and the upper limit, so the two agree even if midnight
  // passes during the read.
  const QDate today = QDate::currentDate();
  Task.Date = RestoreTaskDate(f.ReadDate(Restore, QStringLiteral("Date"), today), today);
  Task.RestMode = EnumInRange(f.ReadInteger(Restore, QStringLiteral("RestoreMode"), rlSeparate),
                              rlSingleZip, rlSeparate);
  // The archive modes need a location that ends in .zip, in upper or lower case. With rlSingleZip
  // stored, "/bak/DOCS.ZIP" keeps that mode, while "/bak/docs" or an empty location ends as
  // rlSeparate. Source must therefore be read before this step.
  if (!Task.Source.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) Task.RestMode = rlSeparate;
  Task.ClearDest = f.ReadBool(Restore, QStringLiteral("ClearDest"), false);
  // The mask applies to the default only: without the key, the level and warning bits of the
  // caller's mode survive and its other bits are dropped. A stored number is taken whole.
  Task.ProtMode =
      f.ReadInteger(Restore, QStringLiteral("LogFile"), Task.ProtMode & (lmLevelMask | lmWarnings));
  Task.TaskLogName = f.ReadString(Restore, QStringLiteral("LogName"), QString());
  Task.CreationTime = f.ReadBool(Restore, QStringLiteral("CreationTime"), true);
  Task.CopyPermissions = f.ReadBool(Restore, QStringLiteral("CopyPermissions"), false);
  Task.AllowJunctions = f.ReadBool(Restore, QStringLiteral("AllowJunctions"), false);
  Task.CopySummary = f.ReadBool(Restore, QStringLiteral("CopySummary"), false);
  Task.CopyAltStreams = f.ReadBool(Restore, QStringLiteral("CopyAltStreams"), false);
  Task.EmptyDirs = f.ReadBool(Restore, QStringLiteral("EmptyDirs"), false);
  Task.ResetArchive = f.ReadBool(Restore, QStringLiteral("ArchBit"), false);
  Task.SyncMode = f.ReadBool(Restore, QStringLiteral("SyncMode"), false);
  // Two switches share this number: bit 0 is gzip and bit 1 is zip. A 3 turns on both, a 2 only
  // zip, and a missing key reads as 1, only gzip.
  const int unpack = f.ReadInteger(Restore, QStringLiteral("UnCompress"), 1);
  Task.GzUnpack = (unpack & 1) != 0;
  Task.ZipUnpack = (unpack & 2) != 0;
  Task.NoDecrypt = f.ReadBool(Restore, QStringLiteral("NoDecrypt"), false);
  Task.DefPwd = DecryptedTaskPassword(f.ReadString(Restore, QStringLiteral("Password"), QString()));
  ReadSecurityCopyKeys(f, Task);
  ReadTaskFilter(f, Restore, Task.Filter);
  // A file without the key keeps the identifier already in Task. The mark is added here too, since
  // a stored identifier may lack it.
  Task.DriveId = WithDriveMark(f.ReadString(Restore, QStringLiteral("DriveId"), Task.DriveId));
  Task.DeltaTime = f.ReadInteger(Restore, QStringLiteral("Timespan"), 2);
  // Zero and negative numbers are treated like a missing key and give 2, so 1 is the smallest
  // value kept.
  if (Task.DeltaTime < 1) Task.DeltaTime = 2;
  Task.DstIgnore = f.ReadBool(Restore, QStringLiteral("IgnoreDst"), false);

  ReadTaskRemote(f, Restore, Task.FtpPar, Task.MailMode, Task.MailData, Task.UserAccount,
                 Task.UserPwd);
  return true;
}

bool WriteRestoreTaskFile(const QString &FileName, const TRestoreTask &Task, QString *ErrorText) {
  // The key names must match those in ReadRestoreTaskFile: a key renamed on one side only would
  // silently read back as its default.
  const auto body = [&](TUnicodeIniFile &ini) {
    ini.WriteString(Restore, QStringLiteral("Source"), Task.Source);
    ini.WriteString(Restore, QStringLiteral("DestDir"), Task.DestDir);
    ini.WriteBool(Restore, QStringLiteral("Origin"), Task.Origin);
    WriteSelectionKeys(ini, Task);
    ini.WriteInteger(Restore, QStringLiteral("LogFile"), Task.ProtMode);
    ini.WriteString(Restore, QStringLiteral("LogName"), Task.TaskLogName);
    ini.WriteBool(Restore, QStringLiteral("CreationTime"), Task.CreationTime);
    ini.WriteBool(Restore, QStringLiteral("CopyPermissions"), Task.CopyPermissions);
    ini.WriteBool(Restore, QStringLiteral("AllowJunctions"), Task.AllowJunctions);
    ini.WriteBool(Restore, QStringLiteral("CopySummary"), Task.CopySummary);
    ini.WriteBool(Restore, QStringLiteral("CopyAltStreams"), Task.CopyAltStreams);
    ini.WriteBool(Restore, QStringLiteral("EmptyDirs"), Task.EmptyDirs);
    ini.WriteBool(Restore, QStringLiteral("ArchBit"), Task.ResetArchive);
    ini.WriteBool(Restore, QStringLiteral("SyncMode"), Task.SyncMode);
    // Packs the switches the way the reader takes them apart: gzip adds 1, zip adds 2.
    ini.WriteInteger(Restore, QStringLiteral("UnCompress"),
                     (Task.GzUnpack ? 1 : 0) | (Task.ZipUnpack ? 2 : 0));
    ini.WriteBool(Restore, QStringLiteral("NoDecrypt"), Task.NoDecrypt);
    // Without a password the key is left out altogether, rather than written with an encrypted
    // empty text.
    if (!Task.DefPwd.isEmpty())
      ini.WriteString(Restore, QStringLiteral("Password"),
                      EncryptPassword(CryptKey(), Task.DefPwd));
    WriteSecurityCopyKeys(ini, Task);
    WriteTaskFilter(ini, Restore, Task.Filter);
    ini.WriteString(Restore, QStringLiteral("DriveId"), Task.DriveId);
    ini.WriteInteger(Restore, QStringLiteral("Timespan"), Task.DeltaTime);
    ini.WriteBool(Restore, QStringLiteral("IgnoreDst"), Task.DstIgnore);
    ini.WriteBool(Restore, QStringLiteral("FtpBackup"), Task.RsFtp);
    WriteTaskRemote(ini, Restore, Task.FtpPar, Task.MailMode, Task.MailData, Task.UserAccount,
                    Task.UserPwd);
  };
  // The flag is true as soon as either the restore password or the account password is set.
  return WriteToolTaskFile(FileName, Restore, body,
                           !Task.DefPwd.isEmpty() || !Task.UserPwd.isEmpty(), ErrorText);
}

// Works in two stages: the backup task's settings are collected in local variables, then the
// location and the folder to restore into are derived from them. If the backup task cannot be
// opened, the second stage is skipped and a general task with preset values results. The task is
// only returned, not saved.
TRestoreTask RestoreTaskFromBackupTask(const QString &BuTask) {
  TRestoreTask task;
  task.AgeMode = raAll;
  task.Overwrite = owNone;
  QString destination, source, driveId, zipName;
  qint32 destMode = 0;
  bool ftp = false, compress = false, asZip = false;
  const std::unique_ptr<TUnicodeIniFile> ini = OpenBackupTaskFile(BuTask);
  if (ini) {
    const TMemIniFile &f = *ini;
    ftp = f.ReadBool(Global, QStringLiteral("FtpBackup"), false);
    // An FTP backup has its place in FtpPar, so destination stays empty in that case.
    if (ftp)
      LoadFtpParams(task.FtpPar, BuTask);
    else
      destination = f.ReadString(Global, QStringLiteral("Destination"), QString());
    // Only the first directory section is used: a backup task with several sources gives a restore
    // folder that fits the first one.
    source = f.ReadString(DirSectionName(0), QStringLiteral("Source"), DocumentsDir);
    compress = f.ReadBool(Global, QStringLiteral("Compress"), false);
    asZip = compress && f.ReadBool(Global, QStringLiteral("CompressAsZip"), false);
    destMode = f.ReadInteger(Global, QStringLiteral("DestMode"), 0);
    driveId =
        f.ReadString(Global, QStringLiteral("DriveId"), ProgramSettings.OtherSettings.DefDriveId);
    zipName = f.ReadString(Global, QStringLiteral("ZipName"), QString());
    ReadSecSettingsFromTask(f, task.BakSec, task.SyncSec);
    ReadTaskAccount(f, task.UserAccount, task.UserPwd);
  } else {
    // These values stand in for a backup task: restore into the documents folder, with zip
    // unpacking switched on further down through compress and asZip.
    ResetFtpParams(task.FtpPar);
    driveId = ProgramSettings.OtherSettings.DefDriveId;
    task.DestDir = DocumentsDir;
    asZip = true;
    compress = true;
  }
  // Last of three choices: the task's own key, the program setting, then DefaultDriveId().
  if (driveId.isEmpty()) driveId = DefaultDriveId();
  task.DriveId = WithDriveMark(driveId);
  if (zipName.isEmpty()) zipName = QStringLiteral("CV-Zip");
  zipName = AddFileExtension(zipName, QStringLiteral("zip"));

  if (ini) {
    const QString d = AddTrailingDelimiter(destination);
    const QString drive = DriveOfPath(source);
    QString location, restoreDir;
    // Here location is where the backup of the source lies, and restoreDir is the folder its
    // contents belong in. With source /home/a/docs and destination /bak, OneFolder restores /bak
    // into /home/a/docs, PerRootFolder restores /bak into the parent /home/a, and ZipPerRootFolder
    // restores /bak/docs.zip into /home/a/docs. PerDrive and ZipPerDriveFolder leave restoreDir
    // empty, which later sets Origin.
    switch (TDestMethod(destMode)) {
      case TDestMethod::PerDrive: location = destination; break;
      case TDestMethod::FullPath:
        location = MakeDestDir(TDestMethod::FullPath, driveId, destination, source);
        restoreDir = source;
        break;
      case TDestMethod::OneFolder:
        location = destination;
        restoreDir = source;
        break;
      case TDestMethod::PerRootFolder:
        location = destination;
        restoreDir = GetParentDir(source);
        break;
      case TDestMethod::OneZip:
        location = d + zipName;
        restoreDir = AddTrailingDelimiter(drive);
        break;
      case TDestMethod::ZipPerRootFolder:
        location = d + GetLastDirName(source) + QStringLiteral(".zip");
        restoreDir = source;
        break;
      // The archives of each directory lie where the backup made them.
      case TDestMethod::ZipPerDriveFolder:
        location = AddTrailingDelimiter(
                       MakeDestDir(TDestMethod::ZipPerDriveFolder, driveId, destination, source)) +
                   zipName;
        break;
      // Any number not named above lands here and is handled as ZipPerFolder.
      default:
        location = AddTrailingDelimiter(
                       MakeDestDir(TDestMethod::ZipPerFolder, driveId, destination, source)) +
                   zipName;
        restoreDir = source;
        break;
    }
    task.Source = location;
    task.DestDir = restoreDir;
  }
  // Compressed single files: one-entry zips or gzip files.
  task.ZipUnpack = compress && asZip;
  // At most one of the two switches is on: Compress with CompressAsZip gives zip, Compress alone
  // gives gzip, and no compression gives neither.
  task.GzUnpack = compress && !asZip;
  task.RsFtp = ftp;
  if (ftp) {
    task.RestMode = rlSeparate;
    // What the backup put in place of a placeholder is not known here, so the path is cut at that
    // point. The local branch does the same with Source.
    task.FtpPar.Directory = CutAtPlaceholder(task.FtpPar.Directory);
  } else {
    if (!task.Source.isEmpty()) task.Source = CutAtPlaceholder(task.Source);
    const TDestMethod method = TDestMethod(destMode);
    // The mode follows the backup method, not the ending of Source. A location that lost its .zip
    // ending in the cut can thus still have an archive mode here; the check for the ending applies
    // when a task is read from a file.
    task.RestMode = SeparateFiles(method)   ? rlSeparate
                    : ArchivePerRun(method) ? rlSingleZip
                                            : rlZipPerDir;
  }
  // An empty folder means a restore to the original place. This must stay after the last
  // assignment to DestDir.
  task.Origin = task.DestDir.isEmpty();
  return task;
}

// Source, DestDir and TimeCount fall back to what Task already holds; most other keys have fixed
// defaults or take theirs from the program settings.
void ReadRestoreWindowSettings(const TMemIniFile &Ini, TRestoreTask &Task) {
  const TMemIniFile &f = Ini;
  Task.Source = f.ReadString(Restore, QStringLiteral("Source"), Task.Source);
  Task.DestDir = f.ReadString(Restore, QStringLiteral("DestDir"), Task.DestDir);
  Task.TimeCount = f.ReadInteger(Restore, QStringLiteral("TimeCount"), Task.TimeCount);
  const QDate date = f.ReadDate(Restore, QStringLiteral("Date"), QDate());
  // Only a missing or invalid date is replaced. A future date is kept, unlike in RestoreTaskDate.
  Task.Date = date.isValid() ? date : QDate::currentDate();
  Task.RestMode = EnumInRange(f.ReadInteger(Restore, QStringLiteral("RestoreMode"), rlSeparate),
                              rlSingleZip, rlSeparate);
  // The same rule as for task files, and it too depends on Source having been read above.
  if (!Task.Source.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) Task.RestMode = rlSeparate;
  Task.Origin = f.ReadBool(Restore, QStringLiteral("Origin"), false);
  const int unpack = f.ReadInteger(Restore, QStringLiteral("UnCompress"), 1);
  Task.GzUnpack = (unpack & 1) != 0;
  Task.ZipUnpack = (unpack & 2) != 0;
  Task.NoDecrypt = f.ReadBool(Restore, QStringLiteral("NoDecrypt"), false);
  ReadSecurityCopyKeys(f, Task);
  ReadTaskFilter(f, Restore, Task.Filter);
  Task.DeltaTime = f.ReadInteger(Restore, QStringLiteral("Timespan"), 2);
  if (Task.DeltaTime < 1) Task.DeltaTime = 2;
  Task.DstIgnore = f.ReadBool(Restore, QStringLiteral("IgnoreDst"), false);
  // Between uses the window always starts with these.
  Task.Overwrite = owOlder;
  Task.AgeMode = raAll;
  // The identifier comes from the current program settings, even though WriteRestoreWindowSettings
  // stores a DriveId key.
  Task.DriveId = DefaultDriveIdent();
  // CreationTime starts switched off here, while a task file without that key reads as switched
  // on.
  Task.CreationTime = Task.CopyPermissions = Task.CopySummary = Task.CopyAltStreams = false;
  Task.AllowJunctions = Task.EmptyDirs = Task.ResetArchive = Task.SyncMode = false;
}

void WriteRestoreWindowSettings(TUnicodeIniFile &Ini, const TRestoreTask &Task) {
  // Clearing the section first removes keys left from an earlier save that are not written again
  // below. The restore password, log, mail and FTP settings are not among the values passed on
  // here.
  Ini.EraseSection(Restore);
  Ini.WriteString(Restore, QStringLiteral("Source"), Task.Source);
  Ini.WriteString(Restore, QStringLiteral("DestDir"), Task.DestDir);
  WriteSelectionKeys(Ini, Task);
  Ini.WriteBool(Restore, QStringLiteral("Origin"), Task.Origin);
  Ini.WriteInteger(Restore, QStringLiteral("UnCompress"),
                   (Task.GzUnpack ? 1 : 0) | (Task.ZipUnpack ? 2 : 0));
  Ini.WriteBool(Restore, QStringLiteral("NoDecrypt"), Task.NoDecrypt);
  WriteSecurityCopyKeys(Ini, Task);
  WriteTaskFilter(Ini, Restore, Task.Filter);
  Ini.WriteInteger(Restore, QStringLiteral("Timespan"), Task.DeltaTime);
  Ini.WriteBool(Restore, QStringLiteral("IgnoreDst"), Task.DstIgnore);
  Ini.WriteString(Restore, QStringLiteral("DriveId"), Task.DriveId);
}
