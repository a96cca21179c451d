#pragma once

// File selection: the tests that every file below a source directory passes
// before it is counted, previewed or backed up, and the walk that builds the
// preview lists. Subdirectory selection (tags, patterns, links) is not part
// of the two tests; the walks apply it (BackupWalk.h).

#include "BackupTask.h"
#include "BackupWalk.h"
#include "FileUtils.h"

#include <QList>
#include <QPair>
#include <QString>

// What MatchesFilters needs to know of a file (fnAttributes, fnTimes of
// BackupWalk.h): a caller that reads files itself fills only those parts of
// TFileInfo.
quint32 FilterNeeds(const TExtensionList &Entry, const TBackupTaskModel &Task);

// The time slot in force for an entry: the command line's when one was given
// (CmdTmPeriod not tmOff), else the entry's own. A command-line slot in mode
// tmError selects no file at all.
const TTimePeriod &EffectiveTimePeriod(const TExtensionList &Entry, const TBackupTaskModel &Task);

// Name filter, attributes, size and time slot, in this order. Attributes:
// every rule amInclude must be present and no present one may be amExclude.
// Sizes: szSmaller Size < MaxSize, szLarger Size > MinSize, szBetween
// MinSize <= Size <= MaxSize. The slot is tested with Task.Heute as today
// and Task.LastBackupTime as the last backup.
bool MatchesFilters(const TFileInfo &FileInfo, const TExtensionList &Entry,
                    const TBackupTaskModel &Task);

// The file's type against the entry's type lists: in "Only these" it must be
// in Include, in "All except" it must not be in Exclude (ignoring case). Ext
// receives the type (FileTypeOf).
bool MatchesFileType(const QString &FileName, const TExtensionList &Entry, QString &Ext);
// The same without the type: where no list can refuse the file (all types
// but none excluded), the type is not taken at all.
bool MatchesFileType(const QString &FileName, const TExtensionList &Entry);

// The lines of a preview, each with an integer:
//   "*" + directory   a directory whose files follow; its number of file lines
//   "#" + directory   a directory not listed in detail; 0
//   " " + name + "|" + time + "|" + size   a file; 0
// Directories are the full path with FullPaths, else "./" + the path below
// the entry's own directory ("./" for itself). The time is the creation time
// when the entry's slot tests creation times, else the last-write time.
using TPreviewLines = QList<QPair<QString, qint32>>;
// The time text of a file line: the program's short date and long time.
QString PreviewTimeText(const QDateTime &Time);

// Appends the preview of one directory and the directories below it to Lines
// and adds the files shown to Count and Bytes. Callers start with SubDir and
// LinkBase empty and InTagged false. Inverse lists what the backup would
// leave out; UseArchiveBit shows only files whose archive bit says so when
// the task selects by it.
void ListPreviewFiles(const TBackupTaskModel &Task, const QString &BaseDir, const QString &SubDir,
                      const QString &LinkBase, bool InTagged, bool Inverse, bool FullPaths,
                      bool UseArchiveBit, qint32 &Count, qint64 &Bytes, TPreviewLines &Lines,
                      const TExtensionList &Entry);
