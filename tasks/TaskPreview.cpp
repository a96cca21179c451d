/*
 * Lists the files a task selects, with their count and total size, for a single entry or for the
 * whole task as a backup would see it.
 */
#include "TaskPreview.h"

bool BackupViewUsesArchiveBit(const TBackupTaskModel &Task) {
  return !Task.ZipMethod() || Task.UseArch;
}

bool BackupViewsOffered(const TBackupTaskModel &Task) {
  return (Task.UseArch && (Task.OnlyArch || Task.ClearDest)) || Task.ZipMethod();
}

TPreviewResult ListEntryPreview(const TBackupTaskModel &Task, const TExtensionList &Entry,
                                bool Inverse, bool UseArchiveBit) {
  TPreviewResult r;
  ListPreviewFiles(Task, Entry.SPath, QString(), QString(), false, Inverse, false, UseArchiveBit,
                   r.Count, r.Bytes, r.Lines, Entry);
  return r;
}

TPreviewResult ListTaskBackupPreview(const TBackupTaskModel &Task) {
  TPreviewResult r;
  const bool archive = BackupViewUsesArchiveBit(Task);
  // Unselected entries are skipped; the others all report into the same r, so the result covers
  // the whole task.
  for (const TExtensionList &entry : Task.DirList)
    if (entry.Selected)
      ListPreviewFiles(Task, entry.SPath, QString(), QString(), false, false, true, archive,
                       r.Count, r.Bytes, r.Lines, entry);
  return r;
}
