// Clearing and synchronisation around the per-directory backup of an entry
// (the steps themselves are BackupJobClear.cpp and BackupJobSync.cpp).

#include "BackupRunSteps.h"

#include "CvUtils.h"
#include "DeletionGuard.h"
#include "PathUtils.h"
#include "TaskLog.h"

bool TBackupRun::SyncActive() const { return Sync && !Task.ClearDest; }

void TBackupRun::ReadLastFullTime() { Job->ReadLastFullTime(); }

void TBackupRun::ClearEntry(qint32 Index, TExtensionList &, const QString &Dest) {
  Job->ClearDestination(Index, FSrc, Dest, C);
}

void TBackupRun::SyncEntry(TExtensionList &Entry, const QString &Dest) {
  const bool ok = Task.BuFtp ? Job->SyncFtpEntry(Entry, FSrc, Dest, C)
                             : Job->SyncLocalEntry(Entry, FSrc, Dest, C);
  if (!ok) SyncErrors = true;
}

bool TBackupRun::DeletionsAllowed() {
  // Archives of methods 4 and 5 replace only their own files.
  if (Task.DestMode == 4 || Task.DestMode == 5) return true;
  // "Delete empty directories" deletes too: a user's empty folder in a
  // guarded place is as much the user's as a file.
  if (!Task.ClearDest && !SyncActive() && !Task.EmptyDirs) return true;
  for (const TExtensionList &entry : Task.DirList) {
    if (!entry.Selected || entry.SPath.isEmpty()) continue;
    const QString src = AddTrailingDelimiter(entry.SPath);
    const QString drive = DriveOfPath(src);
    const QString rel = MakeRelativePath(AddTrailingDelimiter(drive), src);
    QString refusal;
    if (Task.BuFtp) {
      // On a server only the root itself is refused: it is the account's
      // whole space, and folders below it are the usual destinations.
      QString sub = EntryDestination(QString(), drive, rel);
      while (sub.startsWith(u'/')) sub.remove(0, 1);
      while (sub.endsWith(u'/')) sub.chop(1);
      refusal = FtpDeletionRefusal(sub.isEmpty() ? Job->FtpBaseDir
                                                 : AddTrailingDelimiter(Job->FtpBaseDir) + sub);
    } else {
      refusal = Job->DestDeletionRefusal(EntryDestination(Job->BaseDir, drive, rel), QString());
    }
    if (refusal.isEmpty()) continue;
    DeletionRefused = refusal;
    ToMail(QStringLiteral("  *** ") + refusal);
    Log.WriteErrorToLog(QStringLiteral("B"), refusal);
    return false;
  }
  return true;
}
