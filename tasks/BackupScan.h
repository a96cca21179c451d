#pragma once

// The source scan: walks the source directory of a directory entry, counts
// its files, their bytes and the files its filters select, and rebuilds the
// entry's type lists with a count and byte total per file type. The editor
// shows the numbers; a run relies on them for its progress and space checks.
//
// A scan reports to a progress sink (the status line is the directory being
// read, the information line the running total) and ends early when the
// sink says the user cancelled; without a sink it runs silently. It never
// writes to the sources. Directories that cannot be read are counted in the
// entry's ScanErrors (and named in the report), not taken as empty.

#include "BackupTask.h"

#include <QString>
#include <QStringList>

class TProgressSink;

struct TScanReport {
  QStringList UnreadableDirs;  // directories below the source that could not be read
  bool Cancelled = false;      // the user stopped the walk; the counts are partial
};

// Scans one entry (Task.Heute becomes today first). False, with the entry
// unchanged, when its source directory (SPath) does not exist; true
// otherwise, also when cancelled (the entry keeps the partial counts).
bool ScanDirEntry(TBackupTaskModel &Task, TExtensionList &Entry, TProgressSink *Progress,
                  TScanReport *Report = nullptr);

// Scans, in list order, every entry marked DoUpdate and, with AllSelected,
// every checked one; a scanned entry gets SyncCount 0 and DoUpdate false.
// Stops at the first entry whose source is missing (false); the entries
// after it keep their flags.
bool ScanDirEntries(TBackupTaskModel &Task, bool AllSelected, TProgressSink *Progress);

// "Found: " + the count text of the entry's running totals.
QString ScanFoundText(const TExtensionList &Entry);
