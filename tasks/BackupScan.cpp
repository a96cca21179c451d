#include "BackupScan.h"

#include "ArchiveState.h"
#include "BackupDescriptions.h"
#include "BackupFilters.h"
#include "BackupWalk.h"
#include "PathUtils.h"
#include "ProgressSink.h"
#include "SysError.h"
#include "LongPathFileUtils.h"
#include "Translation.h"

#include <QElapsedTimer>

namespace {

// One scan of one entry: the walk with what it needs at hand.
class TEntryScan {
 public:
  TEntryScan(const TBackupTaskModel &Task, TExtensionList &Entry, TProgressSink *Progress,
             TScanReport &Report)
      : FTask(Task), FEntry(Entry), FProgress(Progress), FReport(Report) {
    FNeeds = FilterNeeds(Entry, Task);
    if (FNeeds & fnAttributes) FStore = GetArchiveStateStore();
    FTypeFilterOn = Entry.EFilter.Mode() != fmOff;
    FTimer.start();
  }

  // The final totals on the display.
  void Finish() { Report(QString(), true); }
  // The walk of one directory; false once the user has cancelled.
  bool ScanDirTree(const QString &BaseDir, const QString &SubDir, QString LinkBase, bool InTagged,
                   bool IsLink);

 private:
  void SortIntoLists(const QString &Type, bool Selected, qint64 Size);
  void Report(const QString &Dir, bool Force);

  const TBackupTaskModel &FTask;
  TExtensionList &FEntry;
  TProgressSink *FProgress;
  TScanReport &FReport;
  quint32 FNeeds = 0;
  std::shared_ptr<ArchiveStateStore> FStore;
  bool FTypeFilterOn = false;
  TWalkPath FPath;
  QElapsedTimer FTimer;
  qint64 FLastReport = -1000;
};

void TEntryScan::Report(const QString &Dir, bool Force) {
  if (!FProgress) return;
  // The display is refreshed ten times a second at most: a scan of many
  // small directories must not wait for it.
  const qint64 now = FTimer.elapsed();
  if (!Force && now - FLastReport < 100) return;
  FLastReport = now;
  if (!Dir.isEmpty()) FProgress->WriteStatus(1, Dir);
  FProgress->WriteStatus(2, ScanFoundText(FEntry));
  FProgress->UpdateView();
}

bool TEntryScan::ScanDirTree(const QString &BaseDir, const QString &SubDir, QString LinkBase,
                             bool InTagged, bool IsLink) {
  const QString dir = AddTrailingDelimiter(AddTrailingDelimiter(BaseDir) + SubDir);
  if (!SubDir.isEmpty() && IsLink) {
    QString target;
    if (!EnterLinkedDir(FTask.UseJunctions, dir, LinkBase, target)) return true;
  } else {
    LinkBase = dir;
  }
  Report(dir, false);

  std::vector<TDirItem> items;
  if (const uint32_t err = ReadDirItems(dir, items, &FPath)) {
    // Gone meanwhile, or entered again through a link: nothing to count.
    // Unreadable: counted as an error, not as an empty directory.
    if (err != WinError::FileNotFound && err != WinError::PathNotFound &&
        err != WinError::CantResolveFilename) {
      ++FEntry.ScanErrors;
      FReport.UnreadableDirs << dir;
    }
    return true;
  }

  const bool counts = DirFilesCount(FEntry, dir, InTagged);
  bool result = true;
  if (FEntry.SubDirMode == sdmNormal && (counts || FEntry.IncludeDirs)) {
    for (const TDirItem &item : items) {
      if (!item.IsDir) continue;
      result =
          ScanDirTree(BaseDir, JoinPath(SubDir, item.Name), LinkBase, InTagged, item.Stat.IsLink());
      if (!result) break;
    }
  }

  if (counts && result) {
    QHash<QString, ArchiveRecord> records;
    if (FStore) records = FStore->FolderRecords(dir);
    TFileInfo info;
    for (const TDirItem &item : items) {
      if (item.IsDir) continue;
      if (FProgress && FProgress->Stopped()) {
        result = false;
        break;
      }
      ++FEntry.TCount;
      FillFileInfo(dir, item, FNeeds, FStore ? &records : nullptr, info);
      const bool selected = MatchesFilters(info, FEntry, FTask);
      SortIntoLists(FileTypeOf(item.Name), selected, info.Size);
    }
  }
  FPath.Pop();
  Report(QString(), false);
  return result;
}

void TEntryScan::SortIntoLists(const QString &Type, bool Selected, qint64 Size) {
  // "Add" a type: a new row, with this file's count when it is selected.
  // "Count" a row: one file and its bytes more.
  const auto addOrCount = [&](TTypeList &list, bool countRow) {
    const qsizetype row = list.IndexOf(Type);
    if (row < 0) {
      list.Add(Type, Selected ? 1 : 0, Selected ? Size : 0);
    } else if (countRow) {
      list[row].Data.FileCount += 1;
      list[row].Data.SizeCount += Size;
    }
  };
  TExtensionList &e = FEntry;
  if (FTypeFilterOn) {
    if (e.EFilter.MatchesFilter(Type)) {
      addOrCount(e.Include, Selected);
      if (Selected) {
        ++e.ICount;
        e.IBytes += Size;
      }
    } else {
      addOrCount(e.Exclude, Selected);
      if (Selected) {
        ++e.ECount;
        e.EBytes += Size;
      }
    }
    return;
  }
  TTypeList &own = e.InclMode == buInclude ? e.Include : e.Exclude;
  TTypeList &other = e.InclMode == buInclude ? e.Exclude : e.Include;
  // In "Only these" the listed types are backed up; in "All except" the
  // listed ones are left out. A type not listed goes to the other list.
  const bool listed = own.Contains(Type);
  const bool backedUp = (e.InclMode == buInclude) == listed;
  if (listed) {
    if (Selected) addOrCount(own, true);
  } else {
    addOrCount(other, Selected);
  }
  if (!Selected) return;
  if (backedUp) {
    ++e.ICount;
    e.IBytes += Size;
  } else {
    ++e.ECount;
    e.EBytes += Size;
  }
}

}  // namespace

QString ScanFoundText(const TExtensionList &Entry) {
  return _("Found: ") + DirCountText(Entry.ICount, Entry.IBytes);
}

bool ScanDirEntry(TBackupTaskModel &Task, TExtensionList &Entry, TProgressSink *Progress,
                  TScanReport *Report) {
  TScanReport localReport;
  TScanReport &report = Report ? *Report : localReport;
  report = TScanReport();
  Task.Heute = QDate::currentDate();
  if (!DirectoryExistsXL(Entry.SPath, true)) return false;
  if (Progress) {
    Progress->SetTitel(_("Corvane - ") + _("Scanning directories"));
    Progress->WriteStatus(1, QString());
  }
  if (Entry.EFilter.Mode() != fmOff)
    Entry.Clear();  // the type lists are rebuilt from the filter
  else
    Entry.Reset();
  TEntryScan scan(Task, Entry, Progress, report);
  report.Cancelled = !scan.ScanDirTree(Entry.SPath, QString(), QString(), false, false);
  scan.Finish();
  return true;
}

bool ScanDirEntries(TBackupTaskModel &Task, bool AllSelected, TProgressSink *Progress) {
  for (TExtensionList &entry : Task.DirList) {
    if (!entry.DoUpdate && !(AllSelected && entry.Selected)) continue;
    if (!ScanDirEntry(Task, entry, Progress)) return false;
    entry.SyncCount = 0;
    entry.DoUpdate = false;
  }
  return true;
}
