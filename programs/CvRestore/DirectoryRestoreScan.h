#pragma once

// What a restore of a whole backup folder takes from each folder, and the
// preview of it. The files pass the name filter (tested on the restored
// name, after the packing's extension is dropped); security copies, named
// with a suffix such as "report.bak-2.txt", are ignored (restored as
// ordinary files), excluded, or included: then for every file the newest
// version up to the end of the chosen day is taken, the file itself or one
// of its security copies, and restored under the file's own name.

#include "ScheduleCandidates.h"
#include "ScheduleScan.h"
#include "TextFilter.h"

#include <QDate>
#include <QString>
#include <QStringList>

enum TBakMode : qint32 { bmIgnore = 0, bmExclude = 1, bmInclude = 2 };

inline const QString DefaultBakSuffix = QStringLiteral("bak-#");

// The mask of security-copy names: with a "#" in the suffix "*." + the text
// before it + "*" ("bak-#" gives "*.bak-*"), otherwise the suffix itself.
QString BakSuffixMask(const QString &Suffix);
// Name matches the mask (wildcards, ignoring case).
bool IsBakCopyName(const QString &Name, const QString &Suffix);
// The name of the file a security copy was made from: the dot-component
// that begins with the fixed part of the suffix (the text before "#",
// ignoring case) is removed, "#" read as a version number of any length
// ("a.bak-2.txt", "a.bak-02.txt", "Makefile.bak-1"). Unchanged when there is
// none, and when nothing but the suffix would remain.
QString RemoveBakSuffix(const QString &Name, const QString &Suffix);

struct TDirectoryScanOptions {
  TUnpackOptions Unpack;
  TTextFilter Filter{true};
  qint32 BakMode = bmIgnore;
  QString BakSuffix = DefaultBakSuffix;
  QDate BakDate;           // the day of the include mode
  bool SubDirs = true;     // descend into subfolders
  bool EmptyDirs = false;  // keep folders that end up empty
};

// The candidates of the one folder Dir, in the order the scan returns the
// files; Examined counts the files that pass the filter. SubDirs, when
// given, receives the names of the folders inside (no links).
void CollectFolderCandidates(const QString &Dir, const TDirectoryScanOptions &Options,
                             TCandidateList &List, int &Examined, QStringList *SubDirs = nullptr,
                             const TScanHooks &Hooks = {});

struct TDirectoryPreview {
  TPreviewLines Lines;
  int Count = 0;
  qint64 Size = 0;
};

// Appends the preview of Base/Rel (and, with SubDirs, its subfolders): a
// group line "*./" + Rel per folder with the number of its files, then the
// folder's files sorted by name (newest first in the include mode).
void PreviewDirectory(const QString &Base, const QString &Rel, const TDirectoryScanOptions &Options,
                      TDirectoryPreview &Preview, const TScanHooks &Hooks = {});

// The hint of the preview: PreviewHint, and in the include mode
// " (≤ <short date>)".
QString DirectoryPreviewHint(const TDirectoryPreview &Preview,
                             const TDirectoryScanOptions &Options);
