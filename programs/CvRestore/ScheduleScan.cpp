/*
 * Walks the cycle folders of a schedule and collects, for each relative name, the newest version
 * before the day limit. ScanSchedule empties the list and runs one scanner, which goes from cycle
 * folders, through drive folders if a mask is set, into a recursive ScanDir. TakeFile filters each
 * file and leaves the choice between versions to the candidate list. The stop hook is asked at
 * each entry, so a stopped scan leaves a partial list.
 */
#include "ScheduleScan.h"

#include "PathUtils.h"

bool IsFolderEntry(const TSearchRec &Sr) {
  return (Sr.Attr & faDirectory) != 0 && !IsReparseAttr(Sr.Attr);
}

void ForEachEntry(const QString &Dir, const QString &Mask, const TScanHooks &Hooks,
                  const std::function<void(const TSearchRec &)> &Visit) {
  TSearchRec sr;
  if (FindFirst(AddTrailingDelimiter(Dir) + Mask, faAnyFile, sr) != 0) return;
  do {
    if (Hooks.IsStopped()) break;
    if (sr.Name == QLatin1String(".") || sr.Name == QLatin1String("..")) continue;
    Visit(sr);
  } while (FindNext(sr) == 0);
  FindClose(sr);
}

namespace {

const QString AllEntries = QStringLiteral("*.*");

class TScheduleScanner {
 public:
  TScheduleScanner(const TScheduleScanOptions &Options, TCandidateList &List,
                   const TScanHooks &Hooks)
      : O(Options),
        FList(List),
        H(Hooks),
        FLimit(DayEnd(Options.Date)),
        FSelDir(NormaliseSelDir(Options.SelDir)) {}

  void ScanCycleDirs() {
    ForEachEntry(O.Source, O.DirMask.isEmpty() ? AllEntries : O.DirMask, H,
                 [this](const TSearchRec &Sr) {
                   // Links to folders may pass here; ScanDir turns them away by its own test of
                   // the path.
                   if (!(Sr.Attr & faDirectory)) return;
                   H.Wait();
                   const QString cycle = JoinPath(O.Source, Sr.Name);
                   if (H.Status) H.Status(cycle);
                   // The name starts below the cycle or drive folder, so the same file in two
                   // cycles gets the same relative name and competes.
                   if (O.DriveMask.isEmpty())
                     ScanDir(cycle, QString(), !O.OnlySelDir);
                   else
                     ScanDriveDirs(cycle);
                 });
  }

 private:
  void ScanDriveDirs(const QString &Cycle) {
    ForEachEntry(Cycle, O.DriveMask, H, [this, &Cycle](const TSearchRec &Sr) {
      if (!(Sr.Attr & faDirectory)) return;
      H.Wait();
      ScanDir(JoinPath(Cycle, Sr.Name), QString(), !O.OnlySelDir);
    });
  }

  void ScanDir(const QString &Base, const QString &Rel, bool TakeAll) {
    const QString dir = Rel.isEmpty() ? Base : JoinPath(Base, Rel);
    // A link to a folder may lead anywhere, also into a loop.
    if (IsReparsePoint(dir)) return;
    if (H.Found) H.Found(FList.Count());
    const bool take = TakeAll || Rel == FSelDir;
    if (take)
      ForEachEntry(dir, AllEntries, H, [&](const TSearchRec &Sr) {
        if (!IsFolderEntry(Sr)) TakeFile(dir, Rel, Sr);
      });
    // With "a/b" selected, "a" is walked but not taken, "a/b" is taken, and "a/b/c" inherits the
    // take only with SelSubDirs.
    const bool subTake = take && (!O.OnlySelDir || O.SelSubDirs);
    ForEachEntry(dir, AllEntries, H, [&](const TSearchRec &Sr) {
      if (IsFolderEntry(Sr)) ScanDir(Base, Rel.isEmpty() ? Sr.Name : Rel + u'/' + Sr.Name, subTake);
    });
  }

  void TakeFile(const QString &Dir, const QString &Rel, const TSearchRec &Sr) {
    QString name;
    TFileCopyInfo info = ClassifyByName(Sr.Name, O.Unpack, name);
    // A link keeps its name on disk and loses any compressed or encrypted mark, because it is
    // restored as a link and not unpacked.
    if (IsReparseAttr(Sr.Attr)) {
      name = Sr.Name;
      info = TFileCopyInfo();
      info.IsLink = true;
    }
    if (!O.Filter.MatchesFilter(name)) return;
    const QDateTime time = Sr.TimeStamp();
    // Strictly before: 23:59:59 of the chosen day counts, 00:00:00 of the next does not.
    if (!(time < FLimit)) return;
    info.Source = JoinPath(Dir, Sr.Name);
    info.FTimeStamp = time;
    info.FSize = Sr.Size;
    FList.AddOrKeepNewer(Rel.isEmpty() ? name : Rel + u'/' + name, info);
  }

  const TScheduleScanOptions &O;
  TCandidateList &FList;
  const TScanHooks &H;
  const QDateTime FLimit;
  const QString FSelDir;
};

}  // namespace

QDateTime DayEnd(const QDate &Date) { return Date.addDays(1).startOfDay(); }

// "/docs/old//" becomes "docs/old", the form in which ScanDir builds Rel.
QString NormaliseSelDir(const QString &Dir) {
  QString d = Dir;
  while (d.endsWith(u'/')) d.chop(1);
  if (d.startsWith(u'/')) d.remove(0, 1);
  return d;
}

bool ScanSchedule(const TScheduleScanOptions &Options, TCandidateList &List,
                  const TScanHooks &Hooks) {
  List.Clear();
  TScheduleScanner(Options, List, Hooks).ScanCycleDirs();
  return !Hooks.IsStopped();
}
