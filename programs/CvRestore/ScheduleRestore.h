#pragma once

// The restore of the versions a schedule scan chose: every candidate goes to
// the destination under its relative name, its folder made on the way (never
// through a link). Counts files and bytes for the closing message.

#include "DirectoryRestore.h"
#include "ScheduleCandidates.h"

#include <QString>

// The size a backup file has once restored: the uncompressed size from a
// gzip header or a one-entry zip archive, the size less the 30 bytes of the
// encryption header for an ".enc" file, else the file's size.
qint64 RestoredSize(const QString &Backup, const TFileCopyInfo &Info);

class TScheduleRestore {
 public:
  explicit TScheduleRestore(const TRestoreHooks &Hooks) : H(Hooks) {}

  // Restores every candidate of List into Target (which exists).
  void Run(const TCandidateList &List, const QString &Target);

  int Restored = 0;
  int Errors = 0;
  qint64 TotalBytes = 0;
  qint64 RestoredBytes = 0;
  bool Cancelled = false;

 private:
  const TRestoreHooks &H;
};
