// Clearing and synchronisation around the per-directory backup of an entry
// (the steps themselves are BackupJobClear.cpp and BackupJobSync.cpp).

#include "BackupRunSteps.h"

#include "CvUtils.h"
#include "DeletionGuard.h"
#include "PathUtils.h"
#include "TaskLog.h"

bool TBackupRun::SyncActive() const { return Sync; }

void TBackupRun::ReadLastFullTime() { Job->ReadLastFullTime(); }

void TBackupRun::ClearEntry(qint32 Index, TExtensionList &, const QString &Dest) {
  Job->ClearDestination(Index, FSrc, Dest, C);
}

void TBackupRun::SyncEntry(TExtensionList &Entry, const QString &Dest) {
  const bool ok = Task.BuFtp ? Job->SyncFtpEntry(Entry, FSrc, Dest, C)
                             : Job->SyncLocalEntry(Entry, FSrc, Dest, C);
  if (!ok) SyncErrors = true;
}

QString DestinationDeletionRefusal(const TBackupTaskModel &Task, const QString &BaseDir,
                                   const QString &FtpBaseDir, bool Deletes) {
  // Archives of methods 4 and 5 replace only their own files.
  if (ArchivePerRun(Task.DestMethod()) || !Deletes) return {};
  const QStringList sources = TaskSources(Task);
  for (const TExtensionList &entry : Task.DirList) {
    if (!entry.Selected || entry.SPath.isEmpty()) continue;
    const QString src = AddTrailingDelimiter(entry.SPath);
    const QString drive = DriveOfPath(src);
    const QString rel = MakeRelativePath(AddTrailingDelimiter(drive), src);
    QString refusal;
    if (Task.BuFtp) {
      // On a server only the root itself is refused: it is the account's
      // whole space, and folders below it are the usual destinations.
      QString sub = EntryDestinationDir(Task, QString(), drive, rel);
      while (sub.startsWith(u'/')) sub.remove(0, 1);
      while (sub.endsWith(u'/')) sub.chop(1);
      refusal =
          FtpDeletionRefusal(sub.isEmpty() ? FtpBaseDir : AddTrailingDelimiter(FtpBaseDir) + sub);
    } else {
      // A folder below the destination is as protected as the destination:
      // a home folder as destination keeps "~/Documents" too.
      refusal = BaseDir.isEmpty() ? QString() : DeletionRefusal(BaseDir, sources);
      if (refusal.isEmpty())
        refusal = DeletionRefusal(EntryDestinationDir(Task, BaseDir, drive, rel), sources);
    }
    if (!refusal.isEmpty()) return refusal;
  }
  return {};
}

bool TBackupRun::DeletionsAllowed() {
  // "Delete empty directories" deletes too: a user's empty folder in a
  // guarded place is as much the user's as a file.
  const QString refusal = DestinationDeletionRefusal(
      Task, Job->BaseDir, Job->FtpBaseDir, Task.ClearDest || SyncActive() || Task.EmptyDirs);
  if (refusal.isEmpty()) return true;
  DeletionRefused = refusal;
  ToMail(QStringLiteral("  *** ") + refusal);
  Log.WriteErrorToLog(QStringLiteral("B"), refusal);
  return false;
}
