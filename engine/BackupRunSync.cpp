// Clearing and synchronisation around the per-directory backup of an entry
// (the steps themselves are BackupJobClear.cpp and BackupJobSync.cpp).

#include "BackupRunSteps.h"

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
