#pragma once

// Where the backup of one directory entry lies, and which folders a
// deletion of a whole backup tree must never take. The editor uses it when
// an entry leaves a task together with its backup; clearing a destination
// before a run refuses the same folders.

#include "BackupTask.h"

#include <QString>
#include <QStringList>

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

// Why Dir must not be deleted (or emptied) as a whole tree; empty when it
// may be. Never the root, a mount point, the home folder or a folder that
// holds it, nor DestBase (the destination the task writes into; none when
// empty) or a folder that holds it, nor one of Sources or a folder that
// holds one. Paths compare component by component with the links of their
// existing parts resolved.
QString TreeDeletionRefusal(const QString &Dir, const QString &DestBase,
                            const QStringList &Sources = {});
