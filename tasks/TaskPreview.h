#pragma once

// What a task selects before any backup: the files of one directory entry
// it selects or leaves out, the files the next backup would copy or leave
// out (the archive bit taken into account), and the files all checked
// entries would copy. The lists come from the same selection as a run
// (ListPreviewFiles: the tags, types and filters of BackupFilters.h).

#include "BackupFilters.h"
#include "BackupTask.h"

struct TPreviewResult {
  TPreviewLines Lines;  // as ListPreviewFiles writes them
  qint32 Count = 0;     // files listed
  qint64 Bytes = 0;     // their total size
};

// Whether the views of what the next backup copies take the archive bit
// into account: always for separate files, for zip archives as the task's
// "Use" box says.
bool BackupViewUsesArchiveBit(const TBackupTaskModel &Task);
// Whether those views are offered at all: the archive bit decides what a
// backup copies ("Use" with "Only files with archive bit set" or a
// destination emptied first), or the task writes zip archives.
bool BackupViewsOffered(const TBackupTaskModel &Task);

// One entry, directories relative to its own ("./sub/"). Inverse lists what
// the entry leaves out.
TPreviewResult ListEntryPreview(const TBackupTaskModel &Task, const TExtensionList &Entry,
                                bool Inverse, bool UseArchiveBit);
// Every checked entry in task order, directories with their full paths:
// what the next backup would copy.
TPreviewResult ListTaskBackupPreview(const TBackupTaskModel &Task);
