#include "EntryBackupDelete.h"

#include "BackupJob.h"
#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "DeletionGuard.h"
#include "FileStat.h"
#include "FtpPaths.h"
#include "FtpUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "TaskLog.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "WinDevUtils.h"

#include <QDir>

namespace {

QString WithoutTrailing(QString Path) {
  while (Path.size() > 1 && Path.endsWith(u'/')) Path.chop(1);
  return Path;
}

// The volume of the first entry, for the placeholder "%volume%".
QString FirstSourceVolume(const TBackupTaskModel &Task) {
  return Task.DirList.empty() ? QString() : Task.DirList.front().VName;
}

// The task's local destination with its placeholders expanded and the
// "/backupdir:" applied; a volume label is not resolved here.
QString LocalDestination(const TBackupTaskModel &Task, const QString &BuDir) {
  QString dest =
      ExpandTaskPlaceholders(Task.Destination, FirstSourceVolume(Task), Task.BackupCount);
  if (!BuDir.isEmpty()) dest = IsAbsolutePath(BuDir) ? BuDir : JoinPath(dest, BuDir);
  return dest;
}

QStringList SourcesOf(const TBackupTaskModel &Task) {
  QStringList sources;
  for (const TExtensionList &entry : Task.DirList) sources << entry.SPath;
  return sources;
}

QString BaseRefusal(const QString &Dir) {
  return SafeFormat(_("The directory \"%s\" is the destination of the task and is not deleted"),
                    {WithoutTrailing(Dir)});
}

// Finds the local destination as the run would (asking for a medium while
// it is missing); false when it is not there.
bool ResolveDestination(const TBackupTaskModel &Task, QString &Dest, UserInteraction *Ui) {
  QString label;
  const qint32 volume = ExpandVolumePath(Dest, label, Ui != nullptr, Ui);
  if (volume == 2) return false;
  if (volume == 1) return true;
  if (!IsAbsolutePath(Dest) && !Dest.startsWith(QLatin1String("//")))
    Dest = QDir::current().absoluteFilePath(Dest);
  for (;;) {
    if (CheckPathAccess(_("Delete"), Task.UserAccount, Task.UserPwd, Dest, Ui == nullptr, Ui))
      return true;
    const qint32 cls = GetDriveClass(Dest);
    if (!Ui || (cls != dcRemovable && cls != dcNotAvailable)) return false;
    if (!Ui->RetryMedium(
            SafeFormat(_("Drive \"%s\" not ready!\r\nPlease insert medium!"), {DriveOfPath(Dest)})))
      return false;
  }
}

TEntryBackupDeletion DeleteOnServer(const TBackupTaskModel &Task, const TExtensionList &Entry,
                                    UserInteraction *Ui) {
  TEntryBackupDeletion r;
  TBackupTaskModel task = Task;
  TTaskLog log;
  TBackupJob job(task, log, nullptr, Ui);
  job.MayAsk = Ui != nullptr;
  QString error;
  if (!job.CheckFtpDestination(QString(), error) || !job.FTP) {
    r.Status = TEntryBackupStatus::ConnectionFailed;
    r.Message = _("Connection to FTP server failed");
    return r;
  }
  TExtFtp &ftp = *job.FTP;
  const QString base = ftp.CurrentDir();
  r.BackupDir = MakeDestDir(Task.DestMode, Task.DriveId, base, Entry.SPath);
  const QString dir = ExcludeTrailingSlash(r.BackupDir);
  if (dir.isEmpty() || dir == QLatin1String("/") ||
      IncludeTrailingSlash(dir) == IncludeTrailingSlash(base)) {
    r.Status = TEntryBackupStatus::Refused;
    r.Message = BaseRefusal(dir);
    return r;
  }
  if (!ftp.ChangeToDir(dir)) {
    r.Status = TEntryBackupStatus::ChangeDirFailed;
    r.Message = SafeFormat(_("Could not change to directory: \"%s\""), {dir});
    return r;
  }
  const QString parent = ExtractFtpDir(dir);
  const QString name = ExtractFtpFileName(QStringLiteral("/"), dir);
  bool ok = ftp.ChangeToDir(parent.isEmpty() ? QStringLiteral("/") : parent);
  int count = 0;
  if (ok) {
    try {
      ok = ftp.DeleteTree(name, true, count);
    } catch (const EFtpError &e) {
      ftp.SetIndyError(e.Message());
      ok = false;
    }
  }
  r.Count = count;
  r.Status = ok ? TEntryBackupStatus::Deleted : TEntryBackupStatus::DeleteFailed;
  r.Message = ok ? SafeFormat(_("Directory was deleted: \"%s\""), {dir}) + QStringLiteral("\r\n") +
                       TBackupJob::DeletedFilesText(count)
                 : SafeFormat(_("Error deleting directory: \"%s\""), {dir});
  return r;
}

}  // namespace

TEntryBackupPlace EntryBackupPlace(const TBackupTaskModel &Task, const TExtensionList &Entry,
                                   const QString &BuDir) {
  TEntryBackupPlace place;
  place.SourceDir = Entry.SPath;
  if (Task.ZipMethod() || Task.ClearDest) return place;
  if (Task.BuFtp) {
    const QString server =
        ExpandTaskPlaceholders(Task.FtpPar.Directory, FirstSourceVolume(Task), Task.BackupCount);
    place.BackupDir = MakeDestDir(Task.DestMode, Task.DriveId, server, Entry.SPath);
    place.OfferDelete = true;
    return place;
  }
  QString dest = LocalDestination(Task, BuDir);
  QString label;
  ExpandVolumePath(dest, label, false);
  place.BackupDir = MakeDestDir(Task.DestMode, Task.DriveId, dest, Entry.SPath);
  // A source inside the destination: its "backup" would be the source.
  place.OfferDelete = !IsPathInDir(AddTrailingDelimiter(dest), AddTrailingDelimiter(Entry.SPath));
  return place;
}

TEntryBackupDeletion DeleteEntryBackup(const TBackupTaskModel &Task, const TExtensionList &Entry,
                                       UserInteraction *Ui, const QString &BuDir) {
  if (Task.BuFtp) return DeleteOnServer(Task, Entry, Ui);
  TEntryBackupDeletion r;
  QString dest = LocalDestination(Task, BuDir);
  if (!ResolveDestination(Task, dest, Ui)) {
    r.Status = TEntryBackupStatus::NotAvailable;
    r.Message = SafeFormat(_("Directory \"%s\" not found!"), {dest});
    return r;
  }
  r.BackupDir = MakeDestDir(Task.DestMode, Task.DriveId, dest, Entry.SPath);
  QString refusal;
  if (AddTrailingDelimiter(QDir::cleanPath(r.BackupDir)) ==
          AddTrailingDelimiter(QDir::cleanPath(dest)) ||
      SameFileEntry(r.BackupDir, dest))
    refusal = BaseRefusal(r.BackupDir);
  if (refusal.isEmpty()) refusal = DeletionRefusal(r.BackupDir, SourcesOf(Task));
  if (!refusal.isEmpty()) {
    r.Status = TEntryBackupStatus::Refused;
    r.Message = refusal;
    return r;
  }
  TBackupTaskModel task = Task;
  TTaskLog log;
  TBackupJob job(task, log, nullptr, Ui);
  qint32 count = 0, errors = 0;
  const bool ok = job.DeleteDirFiles(r.BackupDir, QString(), QStringLiteral("D"), true, false, 0, 0,
                                     count, errors);
  r.Count = count;
  r.Status = ok ? TEntryBackupStatus::Deleted : TEntryBackupStatus::DeleteFailed;
  r.Message = ok ? SafeFormat(_("Directory was deleted: \"%s\""), {r.BackupDir}) +
                       QStringLiteral("\r\n") + TBackupJob::DeletedFilesText(count)
                 : SafeFormat(_("Error deleting directory: \"%s\""), {r.BackupDir});
  return r;
}

QString GetCommonSourceVolume(const TBackupTaskModel &Task) {
  if (Task.DirList.empty()) return QString();
  const auto driveOf = [](const TExtensionList &Entry) {
    return DriveOfPath(Entry.SPath.isEmpty() ? Entry.VPath : Entry.SPath);
  };
  const QString drive = driveOf(Task.DirList.front());
  if (drive.isEmpty()) return QString();
  for (const TExtensionList &entry : Task.DirList)
    if (driveOf(entry) != drive) return QString();
  QString label;
  return GetVolumeLabel(drive, label) ? label : QString();
}
