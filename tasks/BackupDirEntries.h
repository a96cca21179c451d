#pragma once

// Making directory entries as the editor adds them, and finding out again
// which of a task's sources are there. The editor decides where a new entry
// goes and asks the questions; what an entry holds is decided here.

#include "BackupTask.h"

#include <QList>
#include <QString>
#include <QStringList>

// A new entry for Path as the user gave it: VPath keeps the placeholders,
// SPath has them replaced; a source on a removable drive remembers the
// drive's volume label (VName), so that it is found on whatever mount point
// the drive gets next time. Available when its drive class is not 0 (the
// scan decides whether the folder itself is there). FilesMode makes a files
// entry. The time slot starts from the task's NewPeriod.
TExtensionList NewDirEntry(const TBackupTaskModel &Task, const QString &Path, bool FilesMode);

// Turns a new files entry into the selection of FileNames (names without
// folder, all in the entry's folder): the task's pattern "*" tags every
// first-level subfolder (left out in mode "All except tagged"), and the name
// filter takes exactly these names ("only", masks joined by "|").
void MakeFilesEntry(TBackupTaskModel &Task, TExtensionList &Entry, const QStringList &FileNames);

// Finds every entry's source again (volume labels followed, nothing asked)
// and sets IsAvailable: the folder is found and can be listed. The rows
// whose availability changed.
QList<int> UpdateDirAvailability(TBackupTaskModel &Task);

// The volume label of the drive that holds every source; empty when the
// sources lie on different drives, there are none, or the drive has no
// label (a destination's "%volume%" needs it).
QString CommonSourceVolume(const TBackupTaskModel &Task);
