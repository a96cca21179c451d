/*
 * Works out where an entry's backup lies: the caller expands the local destination or the FTP
 * directory first, then hands the result to EntryBackupDir as Dest.
 */
#include "EntryBackup.h"

#include "CvUtils.h"
#include "PathUtils.h"
#include "TaskChecks.h"

QString FirstSourceVolume(const TBackupTaskModel &Task) {
  return Task.DirList.empty() ? QString() : Task.DirList.front().VName;
}

QString ExpandedTaskDestination(const TBackupTaskModel &Task, const QString &BuDir) {
  QString dest =
      ExpandTaskPlaceholders(Task.Destination, FirstSourceVolume(Task), Task.BackupCount);
  // With the destination "/mnt/bu", "week1" gives "/mnt/bu/week1", while "/tmp/x" replaces it.
  if (!BuDir.isEmpty()) dest = IsAbsolutePath(BuDir) ? BuDir : JoinPath(dest, BuDir);
  return dest;
}

QString ExpandedFtpDirectory(const TBackupTaskModel &Task) {
  return ExpandTaskPlaceholders(Task.FtpPar.Directory, FirstSourceVolume(Task), Task.BackupCount);
}

QString EntryBackupDir(const TBackupTaskModel &Task, const TExtensionList &Entry,
                       const QString &Dest) {
  return MakeDestDir(Task.DestMethod(), Task.DriveId, Dest, Entry.SPath);
}
