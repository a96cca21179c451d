/*
 * Deletes one backup folder, either on the local system or on an FTP server, through a TBackupJob
 * built for that single call with a log of its own. The local way asks DeletionRefusal first and
 * then uses the job's tree delete. The FTP way lets the job connect, compares the folder with the
 * directory the server reports, and deletes it by name from its parent.
 */
#include "EntryBackupDelete.h"

#include "BackupJob.h"
#include "DeletionGuard.h"
#include "ExtSysUtils.h"
#include "FtpPaths.h"
#include "FtpUtils.h"
#include "TaskLog.h"
#include "Translation.h"

bool DeleteEntryBackupDir(const QString &Dir, qint32 &Count, QString &ErrorText) {
  Count = 0;
  ErrorText = DeletionRefusal(Dir);
  if (!ErrorText.isEmpty()) return false;
  // A job without a log, progress or questions: only its delete is used.
  TBackupTaskModel task;
  TTaskLog log;
  TBackupJob job(task, log);
  TBackupCounters failures;
  if (job.DeleteDirFiles(Dir, QString(), QStringLiteral("D"), true, false, 0, 0, Count, failures))
    return true;
  // DeleteDirFiles can return false without a counted error. ErrorText is then empty, so a caller
  // must go by the result and not by the text.
  const qint32 errors = failures.ErrCount;
  ErrorText = errors > 0 ? FormatCount(QString(), _("1 file could not be deleted"),
                                       _("%u files could not be deleted"), errors, true)
                         : QString();
  return false;
}

TFtpEntryDeletion DeleteFtpEntryBackupDir(const TBackupTaskModel &Task, const QString &ServerDir,
                                          const QString &BackupDir, UserInteraction *Ui,
                                          qint32 &Count, QString &Failed) {
  Count = 0;
  Failed.clear();
  TBackupTaskModel task = Task;
  task.FtpPar.Directory = ServerDir;
  TTaskLog log;
  TBackupJob job(task, log, nullptr, Ui);
  job.MayAsk = Ui != nullptr;
  QString error;
  // Connects and enters the server directory, made when missing.
  if (!job.CheckFtpDestination(QString(), error) || !job.FTP) return fedNoConnection;
  TExtFtp &ftp = *job.FTP;
  // Both sides are compared with their trailing slash: below /backup/ the folder /backup/docs
  // passes, while /backup itself and /backup2/docs are refused.
  const QString base = IncludeTrailingSlash(ftp.CurrentDir());
  const QString dir = ExcludeTrailingSlash(BackupDir);
  const QString parent = ExtractFtpDir(dir);
  const QString name = ExtractFtpFileName(QStringLiteral("/"), dir);
  // Only a folder below the task's directory, entered by its own name.
  if (dir.isEmpty() || IncludeTrailingSlash(dir) == base ||
      !IncludeTrailingSlash(dir).startsWith(base) || !IsPlainFtpEntryName(name))
    return fedDeleteFailed;
  if (!ftp.ChangeToDir(dir)) {
    Failed = dir;
    return fedNoDirectory;
  }
  // Entering dir has shown that it exists; DeleteTree gets the bare name and therefore has to
  // start from the parent.
  if (!ftp.ChangeToDir(parent.isEmpty() ? QStringLiteral("/") : parent)) {
    Failed = parent;
    return fedNoDirectory;
  }
  int count = 0;
  bool ok = false;
  try {
    ok = ftp.DeleteTree(name, true, count);
  } catch (const EFtpError &e) {
    // ok is still false here, and count holds whatever DeleteTree had stored before it threw.
    ftp.SetIndyError(e.Message());
  }
  Count = count;
  return ok ? fedDeleted : fedDeleteFailed;
}
