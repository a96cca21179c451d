/*
 * Decides which files of a source directory an entry selects and turns that decision into preview
 * lines. Callers ask FilterNeeds which parts of TFileInfo to fill, then give the record to
 * MatchesFilters and the name to MatchesFileType; a file is selected when both agree.
 * EffectiveTimePeriod serves FilterNeeds and MatchesFilters alike, so the data asked for fits the
 * slot tested. ListPreviewFiles runs these tests over a directory tree, with the walk path, the
 * totals and the line list shared by the levels of its recursion.
 */
#include "BackupFilters.h"

#include "ArchiveState.h"
#include "CvUtils.h"
#include "FileAttributes.h"
#include "PathUtils.h"
#include "SysError.h"

#include <functional>

namespace {

// The lock file of a running backup, never offered to a backup.
bool IsLockFileName(const QString &Name) {
  return Name.compare(QLatin1String("Corvane.lock"), Qt::CaseInsensitive) == 0;
}

bool AttributesPass(const TAttributes &Rules, uint32_t Attr) {
  // Ignored attributes leave both flags alone, so four ignored rules pass whatever Attr holds,
  // even unfilled. With ReadOnly amInclude and Hidden amExclude, a file that has both bits ends
  // with include true and exclude true and is refused.
  bool include = true;
  bool exclude = false;
  const auto test = [&](TAttrMode mode, uint32_t bit) {
    const bool has = Attr & bit;
    if (mode == amInclude) include = include && has;
    if (mode == amExclude) exclude = exclude || has;
  };
  test(Rules.Archive, faArchive);
  test(Rules.ReadOnly, faReadOnly);
  test(Rules.Hidden, faHidden);
  test(Rules.System, faSysFile);
  return include && !exclude;
}

bool SizePasses(const TSizeLimits &Limits, qint64 Size) {
  switch (Limits.Mode) {
    case szSmaller: return Size < Limits.MaxSize;
    case szLarger: return Size > Limits.MinSize;
    case szBetween: return Limits.MinSize <= Size && Size <= Limits.MaxSize;
    default: return true;
  }
}

QString PreviewDirText(const QString &BaseDir, const QString &SubDir, bool FullPaths) {
  return FullPaths ? JoinPath(BaseDir, SubDir) : QStringLiteral("./") + SubDir;
}

}  // namespace

QString PreviewTimeText(const QDateTime &Time) {
  const QLocale &loc = ProgramFormatSettings;
  return loc.toString(
      Time, loc.dateFormat(QLocale::ShortFormat) + u' ' + loc.timeFormat(QLocale::LongFormat));
}

quint32 FilterNeeds(const TExtensionList &Entry, const TBackupTaskModel &Task) {
  quint32 needs = 0;
  if (!Entry.Attributes.AllIgnored()) needs |= fnAttributes;
  if (EffectiveTimePeriod(Entry, Task).Mode != tmAll) needs |= fnTimes;
  return needs;
}

const TTimePeriod &EffectiveTimePeriod(const TExtensionList &Entry, const TBackupTaskModel &Task) {
  return Task.CmdTmPeriod.Mode == tmOff ? Entry.TmPeriod : Task.CmdTmPeriod;
}

bool MatchesFilters(const TFileInfo &FileInfo, const TExtensionList &Entry,
                    const TBackupTaskModel &Task) {
  if (!Entry.FFilter.MatchesFilter(FileInfo.Name)) return false;
  if (!AttributesPass(Entry.Attributes, FileInfo.Attr)) return false;
  if (!SizePasses(Entry.SizeLimits, FileInfo.Size)) return false;
  const TTimePeriod &period = EffectiveTimePeriod(Entry, Task);
  return FileInPeriod(period, FileInfo.DateTime, FileInfo.CreationTime, Task.Heute,
                      Task.LastBackupTime);
}

bool MatchesFileType(const QString &FileName, const TExtensionList &Entry, QString &Ext) {
  Ext = FileTypeOf(FileName);
  if (Entry.InclMode == buInclude) return Entry.Include.Contains(Ext);
  return !Entry.Exclude.Contains(Ext);
}

bool MatchesFileType(const QString &FileName, const TExtensionList &Entry) {
  // Holds only for "All except": an empty Include in buInclude refuses every file, so that case
  // goes through the full test.
  if (Entry.InclMode != buInclude && Entry.Exclude.IsEmpty()) return true;
  QString ext;
  return MatchesFileType(FileName, Entry, ext);
}

void ListPreviewFiles(const TBackupTaskModel &Task, const QString &BaseDir, const QString &SubDir,
                      const QString &LinkBase, bool InTagged, bool Inverse, bool FullPaths,
                      bool UseArchiveBit, qint32 &Count, qint64 &Bytes, TPreviewLines &Lines,
                      const TExtensionList &Entry) {
  TWalkPath path;
  // The walk of one directory; its own link base and tag state go down.
  std::function<void(const QString &, QString, bool)> walk;
  // linkBase and inTagged are copies, so a change made for one directory reaches its
  // subdirectories but not its siblings.
  walk = [&](const QString &subDir, QString linkBase, bool inTagged) {
    const QString dir = AddTrailingDelimiter(AddTrailingDelimiter(BaseDir) + subDir);
    if (!subDir.isEmpty() && IsReparsePoint(dir.chopped(1))) {
      QString target;
      if (!EnterLinkedDir(Task.UseJunctions, dir, linkBase, target)) return;
    } else {
      linkBase = dir;
    }
    bool counts;
    if (Entry.IncludeDirs || Inverse) {
      inTagged = inTagged || Entry.SubDirList.Contains(dir);
      counts = inTagged;
    } else {
      // No tag state is passed down here: a tagged directory is not listed, and the test before
      // the descent then keeps the walk out of everything below it.
      counts = !Entry.SubDirList.Contains(dir);
    }
    const bool listed = counts != Inverse;
    std::vector<TDirItem> items;
    if (const uint32_t err = ReadDirItems(dir, items, &path)) {
      // A directory that cannot be listed shows as empty; one the walk is
      // inside already (a link loop) not at all.
      if (err != WinError::CantResolveFilename)
        Lines.append({(listed ? u'*' : u'#') + PreviewDirText(BaseDir, subDir, FullPaths), 0});
      return;
    }
    if (listed) {
      // Kept as an index because the appends below may move the list's storage; the number of
      // files is filled in after the loop.
      const qsizetype header = Lines.size();
      Lines.append({u'*' + PreviewDirText(BaseDir, subDir, FullPaths), 0});
      const bool byArchive =
          UseArchiveBit && Task.UseArch && (Task.OnlyArch || Task.ClearDest || Task.ZipMethod());
      // Times are wanted even when no slot tests them, since each file line prints one.
      quint32 needs = FilterNeeds(Entry, Task) | fnTimes;
      if (byArchive) needs |= fnAttributes;
      QHash<QString, ArchiveRecord> records;
      const auto store = GetArchiveStateStore();
      if (store && (needs & fnAttributes)) records = store->FolderRecords(dir);
      const bool creation = Entry.TmPeriod.TmRef == trCreate;
      qint32 shown = 0;
      for (const TDirItem &item : items) {
        if (item.IsDir || IsLockFileName(item.Name)) continue;
        TFileInfo info;
        FillFileInfo(dir, item, needs, store ? &records : nullptr, info);
        QString ext;
        const bool sel =
            MatchesFileType(item.Name, Entry, ext) && MatchesFilters(info, Entry, Task);
        // With byArchive a file must pass the filters either way and Inverse flips only the
        // archive-bit test: a selected file with the bit clear shows only under Inverse. Without
        // byArchive, Inverse shows the files that fail.
        const bool show =
            byArchive ? sel && (bool(info.Attr & faArchive) != Inverse) : sel != Inverse;
        if (!show) continue;
        Lines.append({u' ' + item.Name + u'|' +
                          PreviewTimeText(creation ? info.CreationTime : info.DateTime) + u'|' +
                          FormatSize(info.Size, false),
                      0});
        ++shown;
        ++Count;
        Bytes += info.Size;
      }
      Lines[header].second = shown;
    } else {
      Lines.append({u'#' + PreviewDirText(BaseDir, subDir, FullPaths), 0});
    }
    // With IncludeDirs true and Inverse false the walk enters untagged directories too, because a
    // tagged one may lie deeper. With both false it stops at a tagged directory.
    if (listed || Entry.IncludeDirs != Inverse) {
      for (const TDirItem &item : items)
        if (item.IsDir) walk(JoinPath(subDir, item.Name), linkBase, inTagged);
    }
    // Reached only after a successful ReadDirItems; this directory leaves the shared path before
    // the walk goes on to a sibling.
    path.Pop();
  };
  walk(SubDir, LinkBase, InTagged);
}
