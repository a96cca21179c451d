#pragma once

// Where the backup of a task lies and where its source files are, as the
// task editor's "Verify backup ..." hands them to the verify window: by the
// task's destination layout, from its destination, zip name and first
// directory entry.

#include "BackupTask.h"

#include <QString>

struct TVerifyPlaces {
  QString Source;  // the backup: a folder or an archive
  QString Base;    // the folder of the archives of a layout per directory
  QString Dest;    // where the source files lie (empty: found by drive)
};

// Documents stands in for the source files of a task without entries.
TVerifyPlaces BackupVerifyPlaces(const TBackupTaskModel &Task, const QString &Documents);
