// Clearing and synchronisation around the per-directory backup of an entry.

#include "BackupRunSteps.h"

#include "TimeStampFile.h"

bool TBackupRun::SyncActive() const { return Sync && !Task.ClearDest; }

void TBackupRun::ReadLastFullTime() {}

void TBackupRun::ClearEntry(qint32, TExtensionList &, const QString &) {}

void TBackupRun::SyncEntry(TExtensionList &, const QString &) {}
