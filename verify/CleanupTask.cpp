/*
 * Converts clean-up tasks to and from INI keys, for task files and for the window's saved state.
 * ReadCleanupKeys and WriteCleanupKeys handle the section "Cleanup" for both uses, so a new
 * setting belongs in the two of them. Task files add the remote settings (FTP, mail, account)
 * around that pair. The window state passes through a scratch INI object and a key list, which
 * keep folder, synchronisation and log settings out of it. A task can also be derived from a
 * backup task file, starting from the constructor's defaults.
 */
#include "CleanupTask.h"

#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "Exception.h"
#include "ExtSysUtils.h"
#include "IniFileUtils.h"
#include "NumberUtils.h"
#include "PlaceHolders.h"
#include "PasswordProtection.h"
#include "SecurityCopyNames.h"
#include "StringUtils.h"
#include "ToolTaskCommon.h"
#include "Translation.h"

#include <memory>

namespace {

const QString Cleanup = QStringLiteral("Cleanup");
const QString Global = QStringLiteral("Global");

// Keeps the rule that a drive identifier holds a "?": "Drive" becomes "Drive?", an identifier with
// the mark anywhere in it stays as it is, and an empty one becomes "?".
QString WithDriveMark(QString Id) {
  if (!Id.contains(QLatin1Char('?'))) Id += QLatin1Char('?');
  return Id;
}

void ReadSelection(const TMemIniFile &Ini, const QString &Dirs, const QString &Files,
                   TSecSettings &Sec) {
  // Starts from an empty set, so a kind of copy whose key is missing or false ends up unselected,
  // whatever Sec held before.
  Sec.Selection = TSecSelections();
  if (Ini.ReadBool(Cleanup, Dirs, false)) Sec.Selection.Include(ssDirs);
  if (Ini.ReadBool(Cleanup, Files, false)) Sec.Selection.Include(ssFiles);
}

}  // namespace

// Example: 4102 is 0x1006, so bit 16 is clear (off), the count is 6 and the unit is 1, months. A
// unit number other than 1 or 2 reads as weeks.
TSecCopyAge UnpackSecCopyAge(qint32 Packed) {
  TSecCopyAge a;
  a.On = (Packed & 0x10000) != 0;
  a.Count = Packed & 0xFFF;
  const qint32 unit = (Packed >> 12) & 0xF;
  a.Unit = unit == 1 ? suMonths : unit == 2 ? suYears : suWeeks;
  return a;
}

// The reverse of UnpackSecCopyAge: 6 months gives 6 + 4096 = 4102, and 69638 when switched on. The
// count has 12 bits, so 4095 is the largest that survives; 4096 would be stored as 0.
qint32 PackSecCopyAge(const TSecCopyAge &Age) {
  return (Age.Count & 0xFFF) | (qint32(Age.Unit) << 12) | (Age.On ? 0x10000 : 0);
}

TCleanupTask::TCleanupTask() : Filter(true) {
  InitBakSecSettings(BakSec);
  InitSyncSecSettings(SyncSec);
  // The Init calls come first and the selections are emptied after them, so a new task names no
  // kind of security copy until a file or the user picks one.
  BakSec.Selection = TSecSelections();
  SyncSec.Selection = TSecSelections();
  const QString id = ProgramSettings.OtherSettings.DefDriveId;
  DriveIdent = WithDriveMark(id.isEmpty() ? DefaultDriveId() : id);
  Date = QDate::currentDate();
  ProtMode = GetToolLogMode(32);
  SecAge = UnpackSecCopyAge(4102);
}

namespace {

// The keys of section "Cleanup" (the task file's remote sections aside).
void ReadCleanupKeys(const TMemIniFile &f, TCleanupTask &Task) {
  const TCvSecCopySettings &sec = ProgramSettings.SecCopySettings;
  Task.Directory = f.ReadString(Cleanup, QStringLiteral("Directory"), QString());
  // The meaning of Mode depends on TimeCount, so both are read before either is interpreted. If
  // both keys are missing, mode 2 with count 0 takes the second case below and gives "older than 4
  // weeks", the same rule a new task starts with.
  const qint32 mode = f.ReadInteger(Cleanup, QStringLiteral("Mode"), caOlderWeeks);
  Task.TimeCount = f.ReadInteger(Cleanup, QStringLiteral("TimeCount"), 0);
  if (Task.TimeCount == 0) {
    // A fixed period of older versions.
    switch (mode) {
      case 1: Task.AgeMode = caOlderWeeks, Task.TimeCount = 1; break;
      case 2: Task.AgeMode = caOlderWeeks, Task.TimeCount = 4; break;
      case 3: Task.AgeMode = caOlderMonths, Task.TimeCount = 6; break;
      case 4: Task.AgeMode = caOlderYears, Task.TimeCount = 1; break;
      // Modes without a fixed period, such as 5 (before Date), keep their meaning; the count
      // becomes 1 so that it is not left at 0.
      default: Task.AgeMode = EnumInRange(mode, caSince, caAll), Task.TimeCount = 1; break;
    }
  } else {
    Task.AgeMode = EnumInRange(mode, caSince, caAll);
  }
  const QDate today = QDate::currentDate();
  Task.Date = f.ReadDate(Cleanup, QStringLiteral("Date"), today);
  // Covers a date that is present but cannot be read; a missing key already gives today.
  if (!Task.Date.isValid()) Task.Date = today;
  Task.TypeMode =
      EnumInRange(f.ReadInteger(Cleanup, QStringLiteral("Types"), ctAll), ctExcept, ctAll);
  Task.Subject =
      EnumInRange(f.ReadInteger(Cleanup, QStringLiteral("Subject"), csFiles), csSecCopies, csFiles);
  Task.UnCompress = f.ReadBool(Cleanup, QStringLiteral("Compressed"), true);
  Task.ConsiderEnc = f.ReadBool(Cleanup, QStringLiteral("IgnoreEnc"), true);
  Task.FreeSpace = f.ReadBool(Cleanup, QStringLiteral("FreeSpace"), false);
  const QString size = f.ReadString(Cleanup, QStringLiteral("SpaceSize"), QString());
  // Accepts decimal or "0x" hexadecimal: "0x6400000" and "104857600" are the same size. An empty,
  // unreadable or negative value gives the default. WriteCleanupKeys writes decimal only.
  bool ok = false;
  Task.SpaceSize = size.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                       ? size.mid(2).toLongLong(&ok, 16)
                       : size.toLongLong(&ok);
  if (!ok || Task.SpaceSize < 0) Task.SpaceSize = DefaultFreeSpaceSize;
  Task.TypeList = f.ReadString(Cleanup, QStringLiteral("TypeList"), QString());
  Task.DriveIdent =
      WithDriveMark(f.ReadString(Cleanup, QStringLiteral("DriveId"), Task.DriveIdent));
  Task.Sync = EnumInRange(f.ReadInteger(Cleanup, QStringLiteral("Sync"), cyOff), cySelect, cyOff);
  Task.SyncDir = f.ReadString(Cleanup, QStringLiteral("SyncDir"), Task.SyncDir);
  Task.UseTrash = f.ReadBool(Cleanup, QStringLiteral("UseRecycler"), false);
  // The two keys say that empty folders are removed, the fields that they are retained, hence the
  // negation here and in WriteCleanupKeys. A missing key means removal.
  Task.RetainEmptyDirs = !f.ReadBool(Cleanup, QStringLiteral("EmptyDirs"), true);
  Task.RetainEmptyRoot = !f.ReadBool(Cleanup, QStringLiteral("EmptyRoot"), true);
  ReadSelection(f, QStringLiteral("BakDirs"), QStringLiteral("BakFiles"), Task.BakSec);
  Task.BakSec.DirPrefix = f.ReadString(Cleanup, QStringLiteral("BakPrefix"), sec.BakPrefix);
  Task.BakSec.FileSuffix = f.ReadString(Cleanup, QStringLiteral("BakSuffix"), sec.BakSuffix);
  ReadSelection(f, QStringLiteral("SyncDirs"), QStringLiteral("SyncFiles"), Task.SyncSec);
  Task.SyncSec.DirPrefix = f.ReadString(Cleanup, QStringLiteral("SyncPrefix"), sec.SyncPrefix);
  Task.SyncSec.FileSuffix = f.ReadString(Cleanup, QStringLiteral("SyncSuffix"), sec.SyncSuffix);
  Task.BakSec.GetBDateSeparator();
  Task.SyncSec.GetBDateSeparator();
  Task.SecAge = UnpackSecCopyAge(f.ReadInteger(Cleanup, QStringLiteral("SecOptions"), 4102));
  ReadTaskFilter(f, Cleanup, Task.Filter);
  // Without the key, the log mode already in Task is used, cut down to its level and warning bits.
  Task.ProtMode =
      f.ReadInteger(Cleanup, QStringLiteral("LogFile"), Task.ProtMode & (lmLevelMask | lmWarnings));
  Task.TaskLogName = f.ReadString(Cleanup, QStringLiteral("LogName"), QString());
  Task.CuFtp = f.ReadBool(Cleanup, QStringLiteral("FtpBackup"), false);
}

void WriteCleanupKeys(TUnicodeIniFile &ini, const TCleanupTask &Task) {
  ini.WriteString(Cleanup, QStringLiteral("Directory"), Task.Directory);
  ini.WriteInteger(Cleanup, QStringLiteral("Mode"), Task.AgeMode);
  ini.WriteInteger(Cleanup, QStringLiteral("TimeCount"), Task.TimeCount);
  ini.WriteDate(Cleanup, QStringLiteral("Date"), Task.Date);
  ini.WriteInteger(Cleanup, QStringLiteral("Types"), Task.TypeMode);
  ini.WriteInteger(Cleanup, QStringLiteral("Subject"), Task.Subject);
  ini.WriteBool(Cleanup, QStringLiteral("Compressed"), Task.UnCompress);
  ini.WriteBool(Cleanup, QStringLiteral("IgnoreEnc"), Task.ConsiderEnc);
  ini.WriteBool(Cleanup, QStringLiteral("FreeSpace"), Task.FreeSpace);
  ini.WriteString(Cleanup, QStringLiteral("SpaceSize"), QString::number(Task.SpaceSize));
  ini.WriteString(Cleanup, QStringLiteral("TypeList"), Task.TypeList);
  ini.WriteString(Cleanup, QStringLiteral("DriveId"), Task.DriveIdent);
  ini.WriteInteger(Cleanup, QStringLiteral("Sync"), Task.Sync);
  ini.WriteString(Cleanup, QStringLiteral("SyncDir"), Task.SyncDir);
  ini.WriteBool(Cleanup, QStringLiteral("UseRecycler"), Task.UseTrash);
  ini.WriteBool(Cleanup, QStringLiteral("EmptyDirs"), !Task.RetainEmptyDirs);
  ini.WriteBool(Cleanup, QStringLiteral("EmptyRoot"), !Task.RetainEmptyRoot);
  ini.WriteBool(Cleanup, QStringLiteral("BakDirs"), Task.BakSec.Selection.Contains(ssDirs));
  ini.WriteBool(Cleanup, QStringLiteral("BakFiles"), Task.BakSec.Selection.Contains(ssFiles));
  ini.WriteString(Cleanup, QStringLiteral("BakPrefix"), Task.BakSec.DirPrefix);
  ini.WriteString(Cleanup, QStringLiteral("BakSuffix"), Task.BakSec.FileSuffix);
  ini.WriteBool(Cleanup, QStringLiteral("SyncDirs"), Task.SyncSec.Selection.Contains(ssDirs));
  ini.WriteBool(Cleanup, QStringLiteral("SyncFiles"), Task.SyncSec.Selection.Contains(ssFiles));
  ini.WriteString(Cleanup, QStringLiteral("SyncPrefix"), Task.SyncSec.DirPrefix);
  ini.WriteString(Cleanup, QStringLiteral("SyncSuffix"), Task.SyncSec.FileSuffix);
  ini.WriteInteger(Cleanup, QStringLiteral("SecOptions"), PackSecCopyAge(Task.SecAge));
  WriteTaskFilter(ini, Cleanup, Task.Filter);
  ini.WriteInteger(Cleanup, QStringLiteral("LogFile"), Task.ProtMode);
  ini.WriteString(Cleanup, QStringLiteral("LogName"), Task.TaskLogName);
  ini.WriteBool(Cleanup, QStringLiteral("FtpBackup"), Task.CuFtp);
}

// What the clean-up window keeps of its task in the program's settings file.
const QStringList WindowStateKeys = {
    QStringLiteral("Subject"),    QStringLiteral("Mode"),       QStringLiteral("TimeCount"),
    QStringLiteral("Date"),       QStringLiteral("Types"),      QStringLiteral("UseRecycler"),
    QStringLiteral("EmptyDirs"),  QStringLiteral("Compressed"), QStringLiteral("IgnoreEnc"),
    QStringLiteral("TypeList"),   QStringLiteral("BakDirs"),    QStringLiteral("BakFiles"),
    QStringLiteral("BakPrefix"),  QStringLiteral("BakSuffix"),  QStringLiteral("SyncDirs"),
    QStringLiteral("SyncFiles"),  QStringLiteral("SyncPrefix"), QStringLiteral("SyncSuffix"),
    QStringLiteral("SecOptions"), QStringLiteral("Regular"),    QStringLiteral("FilterMode"),
    QStringLiteral("Filter"),     QStringLiteral("DriveId")};

}  // namespace

bool ReadCleanupTaskFile(const QString &FileName, TCleanupTask &Task, QString *ErrorText) {
  const std::unique_ptr<TUnicodeIniFile> ini = OpenToolTaskFile(FileName, ErrorText);
  // Task is left untouched when the file cannot be opened, so a caller that goes on regardless
  // works with what it passed in.
  if (!ini) return false;
  const TMemIniFile &f = *ini;
  ReadCleanupKeys(f, Task);
  ReadTaskRemote(f, Cleanup, Task.FtpPar, Task.MailMode, Task.MailData, Task.UserAccount,
                 Task.UserPwd);
  return true;
}

bool WriteCleanupTaskFile(const QString &FileName, const TCleanupTask &Task, QString *ErrorText) {
  const auto body = [&](TUnicodeIniFile &ini) {
    WriteCleanupKeys(ini, Task);
    WriteTaskRemote(ini, Cleanup, Task.FtpPar, Task.MailMode, Task.MailData, Task.UserAccount,
                    Task.UserPwd);
  };
  return WriteToolTaskFile(FileName, Cleanup, body, !Task.UserPwd.isEmpty(), ErrorText);
}

void WriteCleanupWindowState(TMemIniFile &Ini, const TCleanupTask &Task) {
  // WriteCleanupKeys writes every setting, so it fills a scratch object first, and only the keys
  // in WindowStateKeys are copied into the settings file. A setting the window is to remember must
  // be added to that list as well.
  TUnicodeIniFile scratch(QString(), false, false);
  WriteCleanupKeys(scratch, Task);
  Ini.EraseSection(Cleanup);
  CopyIniKeys(scratch, Ini, Cleanup, WindowStateKeys);
}

void ReadCleanupWindowState(const TMemIniFile &Ini, TCleanupTask &Task) {
  TUnicodeIniFile scratch(QString(), false, false);
  CopyIniKeys(Ini, scratch, Cleanup, WindowStateKeys);
  // Works on a copy, so whatever ReadCleanupKeys does not touch, such as mail, account and FTP
  // parameters, keeps its value from Task.
  TCleanupTask read = Task;
  ReadCleanupKeys(scratch, read);
  // The age rule is stored as it is: no period of older versions here.
  read.AgeMode = EnumInRange(Ini.ReadInteger(Cleanup, QStringLiteral("Mode"), caOlderWeeks),
                             caSince, caOlderWeeks);
  // ReadCleanupKeys has turned a count of 0 with Mode 1 into one week; reading both keys again
  // keeps it as days with a count of 0.
  read.TimeCount = Ini.ReadInteger(Cleanup, QStringLiteral("TimeCount"), 0);
  if (read.TypeList.isEmpty()) read.TypeMode = ctAll;
  // Apart from DriveIdent, these fields have no key in WindowStateKeys, so ReadCleanupKeys has
  // just overwritten them with its defaults, for instance Directory with an empty string. Each is
  // put back from Task. A key added to the list needs its line here removed, or the stored value
  // is lost.
  read.Directory = Task.Directory;
  read.DriveIdent = Task.DriveIdent;
  read.Sync = Task.Sync;
  read.SyncDir = Task.SyncDir;
  read.FreeSpace = Task.FreeSpace;
  read.SpaceSize = Task.SpaceSize;
  read.RetainEmptyRoot = Task.RetainEmptyRoot;
  read.ProtMode = Task.ProtMode;
  read.TaskLogName = Task.TaskLogName;
  read.CuFtp = Task.CuFtp;
  Task = read;
}

TCleanupTask CleanupTaskFromBackupTask(const QString &BuTask) {
  TCleanupTask task;
  ResetFtpParams(task.FtpPar);
  task.Subject = csFiles;
  const std::unique_ptr<TUnicodeIniFile> ini = OpenBackupTaskFile(BuTask);
  if (!ini) {
    task.Directory = DocumentsDir;
    return task;
  }
  const TMemIniFile &f = *ini;
  task.CuFtp = f.ReadBool(Global, QStringLiteral("FtpBackup"), false);
  if (task.CuFtp) {
    LoadFtpParams(task.FtpPar, BuTask);
    task.FtpPar.CaseMode = tcNone;
    task.FtpPar.Directory = CutAtPlaceholder(task.FtpPar.Directory);
  } else {
    // A backup destination may contain placeholders, but StartCleanup refuses a folder that has
    // one, so the path is cut there.
    task.Directory =
        CutAtPlaceholder(f.ReadString(Global, QStringLiteral("Destination"), QString()));
  }
  // The identifier comes from the backup task, else from the program settings; if the result is
  // empty, DefaultDriveId steps in. The mark is added last, so it is there whichever source was
  // used.
  QString driveId =
      f.ReadString(Global, QStringLiteral("DriveId"), ProgramSettings.OtherSettings.DefDriveId);
  if (driveId.isEmpty()) driveId = DefaultDriveId();
  task.DriveIdent = WithDriveMark(driveId);
  ReadSecSettingsFromTask(f, task.BakSec, task.SyncSec);
  ReadTaskAccount(f, task.UserAccount, task.UserPwd);
  return task;
}
