#pragma once

// Where the backup of one directory entry lies. The editor uses it when an
// entry leaves a task together with its backup (the folders no deletion may
// take are refused by DeletionRefusal, DeletionGuard.h).

#include "BackupTask.h"

#include <QString>

// The volume label of the first entry's drive (the placeholder "%volume%"
// of destinations); empty without entries or label.
QString FirstSourceVolume(const TBackupTaskModel &Task);

// The local or network destination as a run expands it: the placeholders
// of Destination with FirstSourceVolume and BackupCount; BuDir (the
// "-backupdir:" value, may be empty) replaces it when absolute, else goes
// below it. A volume-label destination keeps its form.
QString ExpandedTaskDestination(const TBackupTaskModel &Task, const QString &BuDir);
// The task's directory on the FTP server, its placeholders expanded.
QString ExpandedFtpDirectory(const TBackupTaskModel &Task);

// The folder of the entry's backup below Dest (a local folder or a server
// directory) by the task's method and drive identifier.
QString EntryBackupDir(const TBackupTaskModel &Task, const TExtensionList &Entry,
                       const QString &Dest);
