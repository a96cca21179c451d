#pragma once

// Where synchronisation with synchronisation copies (the task's "SyncFiles")
// puts a file or folder it takes out of an entry's destination instead of
// deleting it, and what it leaves as it is. The run (BackupJobSync.cpp)
// moves them there; the simulated backup names the same places from the
// same rules and touches nothing.

#include "FileTimes.h"

#include <QDateTime>
#include <QString>

class TBackupTaskModel;
struct TSecSettings;
struct TSyncName;

class TSyncCopyPlaces {
 public:
  // DestDir: the entry's destination folder; BaseDir: the run's (empty when
  // there is none); SyncSuffix: the program's second half of the name of a
  // synchronisation-copy folder.
  TSyncCopyPlaces(const TBackupTaskModel &Task, const QString &SyncSuffix, const QString &BaseDir,
                  const QString &DestDir);

  // The folder (trailing "/") the copies of the destination folder D
  // (DestDir + SubDir) go into, by the task's folder mode: D itself when
  // they stay in place.
  QString Folder(const QString &D, const QString &SubDir) const;
  // Whether the copies of D go into a folder that may have to be made.
  bool InOwnFolder() const;
  // In place, a synchronisation copy is never renamed a second time: the
  // file Name (read back as Mapped) stays as it is.
  bool FileStays(const QString &Name, const TSyncName &Mapped) const;
  // The name of the copy of a file read back as Mapped, last written at
  // Time, with its packing extension.
  QString FileCopyName(const TSyncName &Mapped, const FILETIME &Time, const QDateTime &Now) const;
  // Whether the destination folder Name holds security copies (of the
  // synchronisation, or of the backup): it stays as it is.
  bool FolderHoldsCopies(const QString &Name) const;
  // The path the folder Name of D (last written at Time) is renamed to.
  QString FolderCopy(const QString &D, const QString &SubDir, const QString &Name,
                     const FILETIME &Time, const QDateTime &Now) const;
  // The new place of a moved file as the run's log names it: relative to
  // the entry's destination when the copies stay near it, else "/" and the
  // path relative to the run's base.
  QString ShownTarget(const QString &Target) const;

 private:
  const TBackupTaskModel &Task;
  const TSecSettings &Sec;
  QString FSyncSuffix, FBaseDir, FDestDir;
};
