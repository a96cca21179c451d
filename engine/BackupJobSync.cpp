// Synchronisation: what a backup destination holds without a counterpart
// at the source is deleted, moved to the trash or renamed into a
// synchronisation copy, so that the destination mirrors the task's
// selection. A local or network destination is walked through the file
// system, an FTP destination through the FTP client; both read the names
// back by the same rules (SyncNames.h).
//
// Nothing is deleted on a guess: a source that is missing, unreadable or
// not mounted (the empty mount point of a removed stick) deletes nothing,
// a source that changes during the walk stops the deeper levels, and an
// error anywhere below a level leaves that level's files and folders where
// they are. Links in the destination are never followed; time-stamp and
// link files, and the system folders at the root of a mounted file system
// ("lost+found", the trash folders) are never touched.

#include "BackupJob.h"
#include "BackupRun.h"

#include "BackupFilters.h"
#include "CvUtils.h"
#include "DeletionGuard.h"
#include "ExtSysUtils.h"
#include "ExtFileTools.h"
#include "FtpPaths.h"
#include "FtpUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "SecurityCopyNames.h"
#include "StringUtils.h"
#include "SyncCopyPlaces.h"
#include "SyncNames.h"
#include "SysError.h"
#include "TimeStampFile.h"
#include "Translation.h"
#include "Trash.h"
#include "UserInteraction.h"
#include "VolumeInfo.h"
#include "WinDevUtils.h"
#include "WinNet.h"

#include <algorithm>

namespace {

// Folder-level messages in the log are set in by six blanks, the verdict and the details on a
// single file by eight, so a file's lines stand below the line that announced it.
const QString Indent6 = QStringLiteral("      ");
const QString Indent8 = QStringLiteral("        ");

// At least one character is kept, so "/" stays "/", while "/a//" becomes "/a". An empty path comes
// back empty.
QString WithoutTrailing(QString Path) {
  while (Path.size() > 1 && Path.endsWith(u'/')) Path.chop(1);
  return Path;
}

// Success (0) and errors such as a refused access are not "missing". The callers rely on that: a
// missing source may lead to a deletion, any other failure must keep the destination's file or
// folder. Adding a number to this list therefore widens what synchronisation may delete.
bool IsMissingError(uint32_t Error) { return Error == 2 || Error == 3 || Error == 123; }

void SecCopyPlaces(const TSecSettings &Sec, const QString &BaseDir, const QString &D,
                   const QString &DestDir, const QString &SubDir, QString &DirPattern,
                   QString &RelPath);

// Whether Dir is the root of a mounted file system: it lies on another
// mount than its parent, or (AskMountTable) the mount table lists it.
bool IsMountRootDir(const QString &Dir, bool AskMountTable) {
  // The callers pass a folder with a trailing slash; it is taken off before the folder is compared
  // with its parent.
  const QString dir = WithoutTrailing(Dir);
  if (dir == QLatin1String("/")) return true;
  // The mount table is asked with the resolved path, so a destination that is reached through a
  // link is still found. The callers ask for this at the top level of a walk; the levels below it
  // rely on the comparison with the parent.
  if (AskMountTable &&
      VolumeSystem::Current()->Mounts().FindMountPoint(VolumeSystem::ResolvePath(dir)))
    return true;
  FileStat st, parent;
  if (StatPath(dir, true, st) != 0 || !st.IsDir()) return false;
  if (StatPath(GetParentDir(dir), true, parent) != 0) return false;
  // Either difference is enough. A bind mount can show the same device under another mount, so
  // comparing the devices alone would miss it. If one of the two folders cannot be read, the
  // answer is "no mount root".
  return st.MountId != parent.MountId || st.Device != parent.Device;
}

// Folders of the file system itself at the root of a mount: the repair
// folder of ext file systems and the trash folders of the desktop.
bool IsMountSystemDir(const QString &Name) {
  // ".Trash-1000" matches by its prefix, ".Trashes" does not. The names count at the root of a
  // mount, where the callers ask; an ordinary folder with such a name deeper down is handled like
  // its neighbours.
  return Name == QLatin1String("lost+found") || Name == QLatin1String(".Trash") ||
         Name.startsWith(QLatin1String(".Trash-"));
}

// Files synchronisation never touches: the time-stamp file, the shadow-copy
// document of the top level and the link files of linked folders.
bool IsKeptFile(const QString &Name, bool Top) {
  // Names compare without regard to case. A kept file is skipped before it is counted as examined,
  // so the counters of a level do not show it; the tests for an emptied folder have to look for it
  // separately.
  if (Name.compare(QLatin1String(TimeStampFileName), Qt::CaseInsensitive) == 0) return true;
  if (Top && Name.compare(QLatin1String("VssBackupDoc.xml"), Qt::CaseInsensitive) == 0) return true;
  return Name.endsWith(QLatin1String(".cvlink"), Qt::CaseInsensitive);
}

// Three states, because "not there" and "cannot be told" must lead to different results: Missing
// can remove a destination folder, Unknown leaves it and makes the level fail.
enum class TSourceState { Present, Missing, Unknown };

// A source folder of a destination folder: with UseJunctions a link to a
// folder counts, otherwise only a real folder (the backup stores a link as
// a link file). Any error but "missing" leaves it unknown.
TSourceState SourceDirState(const QString &Path, bool UseJunctions, uint32_t &Error) {
  FileStat st;
  // The trailing slash has to go first: on POSIX systems a path that ends in a slash resolves a
  // link even when the call is told not to follow it, and a linked folder would then pass for a
  // real one.
  Error = StatPath(WithoutTrailing(Path), UseJunctions, st);
  if (Error != 0) return IsMissingError(Error) ? TSourceState::Missing : TSourceState::Unknown;
  // A file, or a link that is not followed, under the folder's name counts as Missing: there is no
  // source folder for the destination folder.
  return st.IsDir() ? TSourceState::Present : TSourceState::Missing;
}

// The real folders among Items, sorted by name (links count as files).
std::vector<TDirItem> SortedItems(const QString &Dir, uint32_t &Error) {
  // Files and folders come back in one list; the callers tell them apart with Stat.IsDir(). A read
  // error is handed over beside the list, and each caller decides what it means.
  std::vector<TDirItem> items;
  Error = ReadDirItems(Dir, items, nullptr);
  SortByName(items);
  return items;
}

// Tells whether a folder that was just walked still holds a folder. A folder that cannot be read
// counts as holding one, so it is kept. That also covers a folder which the walk below has already
// removed as emptied: reading it fails, and it is not deleted a second time.
bool HasSubDirectory(const QString &Dir) {
  uint32_t error = 0;
  const std::vector<TDirItem> items = SortedItems(Dir, error);
  return error != 0 ||
         std::any_of(items.begin(), items.end(), [](const TDirItem &i) { return i.Stat.IsDir(); });
}

// The top-level files of a "tagged only" entry are no part of it: they all go.
bool TopFileOfTaggedEntry(const TBackupTaskModel &Task, const TExtensionList &Entry, bool Top) {
  // For these files no source name is worked out and the source is not asked. The run and the
  // simulation both test this before they call DecideFile.
  return Task.SyncRule() == TSyncMode::SelectedDelete && Entry.IncludeDirs && Top;
}

// What a walk decides for one destination file.
struct TFileDecision {
  // Mapped holds the names read back from the destination name: Source is looked up at the source,
  // Derived is the destination name without its packing extension.
  TSyncName Mapped;
  QString SourcePath;
  bool SourceExists = false;
  bool Remove = false;
};

// Reaches the verdict without changing anything. The run (through SyncFileGoes) and both simulated
// walks share it, so a rule changed here changes what is deleted and what is announced together.
TFileDecision DecideFile(const TBackupTaskModel &Task, const TExtensionList &Entry,
                         const TSyncRules &Rules, const QString &SrcLevel, const QString &Name,
                         bool Top) {
  TFileDecision d;
  d.Mapped = MapSyncName(Name, Rules);
  d.SourcePath = SrcLevel + d.Mapped.Source;
  FileStat st;
  const uint32_t error = StatPath(d.SourcePath, true, st);
  // Only a missing file is missing: any other error counts as there.
  d.SourceExists = !IsMissingError(error);
  // The check for stale files may ask for further names in the source folder. The mapped name is
  // answered from the result above, which spares a second access; other names are looked up when
  // asked for, under the same rule for errors.
  const auto exists = [&](const QString &N) {
    if (N == d.Mapped.Source) return d.SourceExists;
    FileStat other;
    return !IsMissingError(StatPath(SrcLevel + N, true, other));
  };
  const bool stale = SyncFileStale(Name, d.Mapped, Rules, exists);
  // Stays true for the rules that do not go by selection, so the filters have no say in the
  // verdict there.
  bool selected = true;
  if (SyncBySelection(Task.SyncRule())) {
    QString ext;
    selected = MatchesFileType(d.Mapped.Source, Entry, ext) &&
               Entry.FFilter.MatchesFilter(d.Mapped.Source);
    // The name is tested first, as it costs no access. Size, time and the other properties are
    // filtered when the source file was read and is a regular file. If reading it failed, the name
    // alone decides.
    if (selected && error == 0 && st.IsRegular()) {
      TDirItem item;
      item.Name = d.Mapped.Source;
      item.Stat = st;
      TFileInfo info;
      FillFileInfo(SrcLevel, item, FilterNeeds(Entry, Task), nullptr, info);
      selected = MatchesFilters(info, Entry, Task);
    }
  }
  d.Remove = SyncRemovesFile(Task.SyncRule(), Entry.IncludeDirs, Top, stale, selected);
  return d;
}

}  // namespace

// Gives the verdict for one file and reports it. Examined must already include this file, as both
// callers count before they ask. Mapped is filled in either case, since the deletion and the
// renaming need it afterwards.
bool TBackupJob::SyncFileGoes(const TExtensionList &Entry, const TSyncRules &Rules,
                              const QString &SrcLevel, const QString &Name, const QString &Shown,
                              bool Top, qint32 Examined, TSyncName &Mapped) {
  if (TopFileOfTaggedEntry(Task, Entry, Top)) {
    // The name stands for itself here, so that later steps which build on Derived find an unpacked
    // name.
    Mapped = TSyncName();
    Mapped.Derived = Mapped.Source = Name;
    return true;
  }
  // The share of the expected number of files: with SyncCount 200 and 50 examined, 100 / 200 * 50
  // gives 25 percent. Without a count the division is left out.
  if (Entry.SyncCount > 0 && Progress)
    Progress->SetStepProgress(qint32(qRound(100.0 / double(Entry.SyncCount) * double(Examined))));
  ShowElapsed();
  HandleRequests();
  const TFileDecision d = DecideFile(Task, Entry, Rules, SrcLevel, Name, Top);
  Mapped = d.Mapped;
  // A kept file is logged with the reason: either its source file is there, or the task's rules
  // keep it although it is not.
  if (!d.Remove)
    Log.WriteToLog(
        3, Indent8 + (d.SourceExists ? SafeFormat(_("Existing source file: \"%s\""), {d.SourcePath})
                                     : SafeFormat(_("Excluded file: \"%s\""), {Shown})));
  return d.Remove;
}

QString TBackupJob::DeletedFilesText(qint32 Count) {
  return FormatCount(_("No files deleted"), _("1 file deleted"), _("%u files deleted"), Count,
                     true);
}

// ---- The step of one entry ------------------------------------------------------------------

bool TBackupJob::SyncEnabled(const TBackupTaskModel &Task) {
  // The run and the simulation share this condition. A task with ClearDest set does not
  // synchronise, and neither does a layout of destination method and number of entries that
  // SyncLayout turns down.
  return Synchronises(Task.SyncRule()) && !Task.ClearDest &&
         SyncLayout(Task.DestMethod(), Task.DirList.size());
}

// AddToMail is a callback that may be unset; the line reaches the log in either case.
void TBackupJob::WriteSyncLine(const QString &Line) {
  if (AddToMail) AddToMail(Line);
  Log.WriteToLog(1, Line);
}

// Every check runs only while no error was found, so the first problem is the one reported. On
// success the identity of the source folder is stored, which SyncSourceUnchanged compares at the
// start of every level. This call must therefore come before the walk.
bool TBackupJob::SyncSourceReady(const QString &SourceDir, TBackupCounters &Counters) {
  int error = 0;
  // A network path gets one attempt to reconnect and is then tested again; if it is still not
  // available, it is reported like a missing folder.
  if (GetDriveClass(SourceDir) == dcNotAvailable) {
    ReconnectNetworkPath(SourceDir);
    if (GetDriveClass(SourceDir) == dcNotAvailable) error = 3;
  }
  // A stick that is not plugged in leaves its empty mount point behind: it
  // reads as an empty source, which would empty the destination.
  if (error == 0 && VolumeSystem::Current()->LiesOnMissingMount(SourceDir)) error = 3;
  if (error == 0) CheckDirAccessXL(SourceDir, error);
  FileStat st;
  if (error == 0) {
    error = int(StatPath(WithoutTrailing(SourceDir), true, st));
    // A source path that leads to something other than a folder gets the same error as a missing
    // one, as it has no content to compare with.
    if (error == 0 && !st.IsDir()) error = 3;
  }
  if (error == 0) {
    // Device and mount reveal a source that was unmounted or replaced by another mount. The birth
    // time adds what the inode number cannot show: a file system may give the number of a deleted
    // folder to a new one.
    FSyncSourceDev = st.Device;
    FSyncSourceIno = st.Inode;
    FSyncSourceMount = st.MountId;
    FSyncSourceBorn = st.HasBirthTime;
    FSyncSourceBirth = st.CreationTime;
    return true;
  }
  const QString text = WriteSyncDirError(SourceDir, error);
  // The message box appears only if the run may ask and the task does not skip folders. Log, mail
  // and error counter get the failure in any case.
  if (MayAsk && !Task.SkipDir) InteractionOf(Ui).ShowError(_("Synchronize"), text);
  if (AddToMail) AddToMail(QStringLiteral("  *** ") + text);
  ReportFailure(Counters);
  return false;
}

// Returns the text it logged, so that the caller can show and mail the same words.
QString TBackupJob::WriteSyncDirError(const QString &Dir, qint32 Error) {
  const QString text = _("Synchronize") + QStringLiteral(" - ") +
                       SafeFormat(DirErrorText(Error), {WithoutTrailing(Dir)});
  Log.WriteErrorToLog(QStringLiteral("S"), text, Error);
  return text;
}

// Used for the levels below the top; the top was checked by SyncSourceReady. A false result makes
// the level fail, and through the results of the levels above it the folder stays.
bool TBackupJob::SyncSourceLevelReadable(const QString &SrcLevel) {
  int error = 0;
  if (CheckDirAccessXL(SrcLevel, error)) return true;
  WriteSyncDirError(SrcLevel, error);
  return false;
}

// Guards against a source that disappears during the walk. If a stick is pulled out, its path may
// still exist as an empty folder, but on another device, and the comparison fails before the level
// deletes anything.
bool TBackupJob::SyncSourceUnchanged(const QString &SourceDir) const {
  FileStat st;
  if (StatPath(WithoutTrailing(SourceDir), true, st) != 0 || !st.IsDir()) return false;
  // Birth times are compared if the file system supplies them. If it supplied one at the start and
  // does not now, or the other way round, that is already a change.
  return st.Device == FSyncSourceDev && st.Inode == FSyncSourceIno &&
         st.MountId == FSyncSourceMount && st.HasBirthTime == FSyncSourceBorn &&
         (!st.HasBirthTime || (st.CreationTime.dwLowDateTime == FSyncSourceBirth.dwLowDateTime &&
                               st.CreationTime.dwHighDateTime == FSyncSourceBirth.dwHighDateTime));
}

// Switches the pause button off for the step. Every path that gets here has to reach SyncStepEnd,
// which switches it on again.
void TBackupJob::SyncStepStart(const QString &DestText) {
  WriteSyncLine(QStringLiteral("  ->  ") + _("Synchronize") + QStringLiteral(": ") + DestText);
  if (Progress) {
    Progress->SetActionHint(_("is being synchronized"));
    Progress->SetStepProgress(0);
    Progress->SetPauseEnabled(false);
  }
}

// SyncDeleted runs on through all entries, so the caller passes its value from before the step: 12
// before and 15 now are reported as 3 files.
void TBackupJob::SyncStepEnd(bool Ok, qint32 DeletedBefore) {
  WriteSyncLine(QStringLiteral("    => ") + _("Status: ") +
                DeletedFilesText(SyncDeleted - DeletedBefore));
  if (!Ok) {
    WriteSyncLine(QStringLiteral("  *** ") +
                  _("Warning: There were errors during synchronization!"));
    // Remembered beyond this entry: it is set here and when a step is refused, and a later entry
    // without errors does not reset it.
    SyncErrors = true;
  }
  if (Progress) {
    Progress->SetStepProgress(0);
    Progress->SetPauseEnabled(true);
  }
  HandleRequests();
}

void TBackupJob::ShowSyncDeleted(qint32 Deleted) {
  if (Progress) Progress->WriteStatus(2, DeletedFilesText(Deleted));
}

// Synchronises one entry with a folder in the file system. Both the refusal check and the source
// check come before SyncStepStart, so a refused step deletes nothing and leaves the progress
// display as it was.
bool TBackupJob::SyncLocalEntry(TExtensionList &Entry, const QString &SourceDir,
                                const QString &DestDir, TBackupCounters &Counters) {
  // An empty text means that deleting is allowed; otherwise the text is the reason, which goes to
  // the mail and the failure report.
  const QString refusal = DestDeletionRefusal(DestDir, SourceDir);
  if (!refusal.isEmpty()) {
    if (AddToMail) AddToMail(QStringLiteral("  *** ") + refusal);
    ReportFailure(Counters, QStringLiteral("S"), refusal);
    SyncErrors = true;
    return false;
  }
  if (!SyncSourceReady(SourceDir, Counters)) {
    SyncErrors = true;
    return false;
  }
  SyncStepStart(DestDir);
  // Files are counted ahead only if no number is known from before. CountSyncFiles adds to
  // Entry.SyncCount, which is why it has to start from zero.
  if (Entry.SyncCount == 0) {
    if (Progress) Progress->SetPrompt(_("Found: ") + _("No files"));
    HandleRequests();
    CountSyncFiles(SourceDir, DestDir, QString(), Entry);
  }
  if (Progress)
    Progress->SetActionHint(_("is being synchronized") + QStringLiteral(" (") +
                            FileCountText(qint32(Entry.SyncCount)) + ')');
  const qint32 before = SyncDeleted;
  qint32 examined = 0;
  // The member SyncDeleted is passed as the running total, so the walk counts straight into it;
  // examined belongs to this entry alone.
  const bool ok = SyncDestDir(SourceDir, DestDir, QString(), false, SyncDeleted, examined, Entry);
  // The number really examined replaces the estimate and serves as the expected number next time.
  // The lower bound of 0 keeps a negative value from turning into a huge unsigned one.
  Entry.SyncCount = quint32(std::max(0, examined));
  SyncStepEnd(ok, before);
  return ok;
}

// The counterpart of SyncLocalEntry for a server. Files are not counted ahead here: without a
// number from before, the step runs without a file count in its hint and without a percentage.
bool TBackupJob::SyncFtpEntry(TExtensionList &Entry, const QString &SourceDir,
                              const QString &DestDir, TBackupCounters &Counters) {
  if (!SyncSourceReady(SourceDir, Counters)) {
    SyncErrors = true;
    return false;
  }
  SyncStepStart(DestDir);
  if (Progress && Entry.SyncCount != 0)
    Progress->SetActionHint(_("is being synchronized") + QStringLiteral(" (") +
                            FileCountText(qint32(Entry.SyncCount)) + ')');
  const qint32 before = SyncDeleted;
  qint32 examined = 0;
  // The folder the client stands in now is the root of the walk. The refusal check judges it, and
  // the walk reconnects to it if the connection has dropped.
  const QString serverDir = FTP ? FTP->CurrentDir() : QString();
  if (FTP) {
    const QString refusal = FtpDeletionRefusal(serverDir);
    if (!refusal.isEmpty()) {
      if (AddToMail) AddToMail(QStringLiteral("  *** ") + refusal);
      ReportFailure(Counters, QStringLiteral("S"), refusal);
      SyncErrors = true;
      // The step has already begun at this point, so it must be closed before returning, or the
      // pause button would stay disabled.
      SyncStepEnd(false, before);
      return false;
    }
  }
  const bool ok = FTP && SyncFtpDir(SourceDir, DestDir, QString(), serverDir, false, SyncDeleted,
                                    examined, Entry);
  // Without a client the whole run is stopped as broken. A connection that is lost during the walk
  // is dealt with in SyncFtpLevel.
  if (!FTP) {
    Log.WriteErrorToLog(QStringLiteral("S"), _("FTP connection lost!"));
    SetStopped();
    BuStatus = bsBroken;
  }
  Entry.SyncCount = quint32(std::max(0, examined));
  SyncStepEnd(ok, before);
  return ok;
}

// ---- Counting ------------------------------------------------------------------------------

void TBackupJob::CountSyncFiles(const QString &SourceDir, const QString &DestDir,
                                const QString &SubDir, TExtensionList &Entry) {
  // The count feeds the progress display and its texts; no deletion depends on it, so it may
  // differ from what the walk examines later.
  const QString d = AddTrailingDelimiter(JoinPath(DestDir, SubDir));
  const QString srcLevel = AddTrailingDelimiter(JoinPath(SourceDir, SubDir));
  const bool mountRoot = IsMountRootDir(d, SubDir.isEmpty());
  uint32_t error = 0;
  const std::vector<TDirItem> items = SortedItems(d, error);
  for (const TDirItem &item : items) {
    if (FStopped) break;
    if (!item.Stat.IsDir() || (mountRoot && IsMountSystemDir(item.Name))) continue;
    // The folder list holds source paths with a trailing slash, so the path is built that way.
    // Unless all files are synchronised, a subfolder counts if being listed agrees with
    // IncludeDirs: with IncludeDirs set the listed folders count, without it those that are not
    // listed.
    const bool tagged = Entry.SubDirList.Contains(srcLevel + item.Name + u'/');
    if (Task.SyncRule() == TSyncMode::AllFiles || tagged == Entry.IncludeDirs)
      CountSyncFiles(SourceDir, DestDir, JoinPath(SubDir, item.Name), Entry);
  }
  // If the folder could not be read in full, its files are left out of the count; the subfolders
  // that were found have been counted by then.
  if (error != 0 || FStopped) return;
  const TSyncRules rules = TSyncRules::FromTask(Task);
  for (const TDirItem &item : items) {
    if (item.Stat.IsDir() || IsKeptFile(item.Name, SubDir.isEmpty())) continue;
    const TSyncName m = MapSyncName(item.Name, rules);
    QString ext;
    // Type and filter are tested on the name without the packing extension, as the pattern "*.txt"
    // would otherwise miss a packed "a.txt.zip".
    if (Task.SyncRule() == TSyncMode::AllFiles ||
        (MatchesFileType(m.Derived, Entry, ext) && Entry.FFilter.MatchesFilter(m.Derived)))
      ++Entry.SyncCount;
  }
  if (Progress)
    Progress->UpdatePrompt(ssDir,
                           WithoutTrailing(DestDir) + QStringLiteral(" - ") + _("Found: ") +
                               FileCountText(qint32(Entry.SyncCount)),
                           _("is being synchronized"), 0);
  HandleRequests();
}

// ---- The local walk ---------------------------------------------------------------------------

bool TBackupJob::SyncDestDir(const QString &SourceDir, const QString &DestDir,
                             const QString &SubDir, bool Selected, qint32 &Deleted,
                             qint32 &Examined, TExtensionList &Entry) {
  // A source that went away or was unmounted since the step began deletes
  // nothing below here.
  if (!SyncSourceUnchanged(SourceDir)) return false;
  // Gathers the outcome of the level and of everything below it. An error does not end the loop
  // over the folders, but result stays false from then on, which holds back this level's files and
  // makes the parent keep this folder.
  bool result = true;
  const bool top = SubDir.isEmpty();
  const QString d = AddTrailingDelimiter(JoinPath(DestDir, SubDir));
  const QString srcLevel = AddTrailingDelimiter(JoinPath(SourceDir, SubDir));
  Log.WriteToLog(3, Indent6 + SafeFormat(_("Current directory: \"%s\""), {d}));
  // A level that is neither the top nor selected is only passed through on the way to its
  // subfolders; its files are not judged.
  const bool examineFiles = top || Selected;
  // A source folder that cannot be read tells nothing about what is stale.
  if (!top && !SyncSourceLevelReadable(srcLevel)) return false;
  uint32_t readError = 0;
  // Read once and used by both loops. What the walk itself creates in this folder later, such as a
  // folder for copies, is not in the list and is not examined.
  const std::vector<TDirItem> items = SortedItems(d, readError);
  // A destination that does not exist yet holds nothing to synchronise.
  if (top && IsMissingError(readError)) return true;
  const bool mountRoot = IsMountRootDir(d, top);
  // subDirs counts the folders found, including those that are then removed, while examined and
  // removed count files of this level. A folder that had subfolders at the start is therefore not
  // taken for emptied at the end of this pass.
  qint32 subDirs = 0, examined = 0, removed = 0;

  for (const TDirItem &item : items) {
    if (FStopped) break;
    if (!item.Stat.IsDir()) continue;
    if (mountRoot && IsMountSystemDir(item.Name)) continue;
    ++subDirs;
    const QString sub = JoinPath(SubDir, item.Name);
    const QString p = srcLevel + item.Name + u'/';
    uint32_t error = 0;
    const TSourceState state = SourceDirState(p, Task.UseJunctions, error);
    if (state == TSourceState::Unknown) {
      // Whether the source is there cannot be told: keep it.
      WriteSyncDirError(p, qint32(error));
      result = false;
      continue;
    }
    // The action is Walk, Remove or neither; with neither the folder stays as it is and is not
    // entered.
    const TSyncDirAction action =
        SyncDirAction(Task.SyncRule(), Entry.IncludeDirs, state == TSourceState::Present, Selected,
                      Entry.SubDirList.Contains(p));
    // After the walk a folder with RemoveWhenBare goes if no folder is left in it. Files do not
    // keep it: they are removed together with it. The test reads the folder again, since the walk
    // has just changed it.
    if (action.Kind == TSyncDirAction::Walk) {
      const bool ok =
          SyncDestDir(SourceDir, DestDir, sub, action.Selected, Deleted, Examined, Entry);
      result = ok && result;
      // An error below keeps the folder.
      if (ok && action.RemoveWhenBare && !FStopped && !HasSubDirectory(d + item.Name))
        result = DeleteDestDir(DestDir, SubDir, item.Name, Deleted, Examined) && result;
    } else if (action.Kind == TSyncDirAction::Remove) {
      // The call stands to the left of && on purpose: an earlier error must not stop this folder
      // from being handled. Turned round, the deletion would be skipped as soon as result is
      // false.
      result = DeleteDestDir(DestDir, SubDir, item.Name, Deleted, Examined) && result;
    }
    HandleRequests();
  }
  // Reported after the loop, so the folders that were read have been handled; the error then
  // blocks the pass over the files.
  if (readError != 0) {
    Log.WriteErrorToLog(QStringLiteral("S"), SafeFormat(_("Error reading directory: \"%s\""), {d}),
                        qint32(readError));
    result = false;
  }
  // Files are judged after all subfolders, and only if nothing below failed. After an error the
  // level ends here with its files in place.
  if (FStopped || !result || !examineFiles) return result;

  Log.WriteToLog(3, Indent6 + SafeFormat(_("Scan for files in \"%s\""), {d}));
  if (Progress) Progress->SetPrompt(d);
  HandleRequests();
  const TSyncRules rules = TSyncRules::FromTask(Task);
  for (const TDirItem &item : items) {
    if (item.Stat.IsDir()) continue;
    if (IsKeptFile(item.Name, top)) continue;
    const QString name = item.Name;
    Log.WriteToLog(
        3, Indent6 + SafeFormat(_("File at destination is being examined: \"%s\""), {d + name}));
    // Attributes are fetched and formatted in verbose mode alone, which spares the work for every
    // file in the other modes.
    if (Log.CurrentLogMode() == lmVerbose) {
      const quint32 attr = AttributesFromStat(d + name, item.Stat, false);
      Log.WriteToLog(3, Indent8 + FormatSize(qint64(item.Stat.Size)) + u' ' + FileAttrToStr(attr) +
                            u' ' +
                            FileTimeToLocalDateTime(item.Stat.LastWriteTime)
                                .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    }
    // The lower-case counter belongs to this level and decides whether the folder was emptied; the
    // upper-case one runs through the whole entry and drives the progress.
    ++examined;
    ++Examined;
    TSyncName mapped;
    if (SyncFileGoes(Entry, rules, srcLevel, name, d + name, top, Examined, mapped)) {
      // With SyncFiles a stale file is kept as a renamed copy. It counts as removed only if it
      // left this folder; a copy that stays here or in a subfolder keeps the folder in use.
      if (Task.SyncFiles) {
        bool movedOut = false, skipped = false;
        const bool ok = RenameToSyncCopy(DestDir, SubDir, name, mapped, movedOut, skipped, Deleted);
        if (ok && movedOut) ++removed;
        result = ok && result;
      } else {
        const bool ok = DeleteSyncFile(DestDir, SubDir, name, mapped, Deleted);
        if (ok) ++removed;
        result = ok && result;
      }
    }
    // A stop takes effect between two files, not in the middle of one, and leaves out the removal
    // of empty folders below.
    if (FStopped) return result;
    HandleRequests();
  }

  // Folders of security copies that the deletions emptied.
  if (SyncRemovesEmptySecurityCopyDirs(Task, d))
    for (const QString &folder : EmptySecurityCopyDirs(Task, BaseDir, DestDir, SubDir, {}))
      if (RemoveDirectoryXL(folder) == 0)
        Log.WriteToLog(3, Indent6 + SafeFormat(_("Empty directory was deleted: \"%s\""), {folder}));
  // A folder that synchronisation emptied.
  if (SyncEmptiesFolder(Task, top, subDirs, examined, removed) && result && DirectoryIsEmptyXL(d)) {
    // The counters alone do not decide: a link file or another kept file is not counted but still
    // lies in the folder, so its real content was checked too. The attributes are read before the
    // read-only flag is cleared, because a folder that cannot be removed gets them back.
    const int attr = FileGetAttrXL(d, false);
    ChangeFileAttrXL(WithoutTrailing(d), faReadOnly, true, false);
    if (const int error = RemoveDirectoryXL(d)) {
      Log.WriteErrorToLog(QStringLiteral("S"),
                          SafeFormat(_("Error deleting directory: \"%s\""), {d}), error);
      if (attr >= 0) FileSetAttrXL(d, attr, false);
      result = false;
    } else {
      ++FolderChanges;
      Log.WriteToLog(3, Indent6 + SafeFormat(_("Empty directory was deleted: \"%s\""), {d}));
    }
  }
  return result;
}

// ---- Places of security and synchronisation copies ---------------------------------------------

namespace {

// The folders the backup keeps the security copies of destination folder
// D in (SubDir below the entry's backup DestDir; BaseDir the run's
// destination), as a wildcard pattern of folders and the path below them.
void SecCopyPlaces(const TSecSettings &Sec, const QString &BaseDir, const QString &D,
                   const QString &DestDir, const QString &SubDir, QString &DirPattern,
                   QString &RelPath) {
  const QString name = Sec.DirPrefix + Sec.DirSuffix;
  // A destination outside the run's base has no path relative to it. The modes that place copies
  // under the base then fall back to a folder beside the entry.
  const bool belowBase = !BaseDir.isEmpty() && IsPathInDir(AddTrailingDelimiter(BaseDir), D);
  TSecDirMode mode = Sec.DirMode;
  // Without the run's base the copies can only be near the entry.
  if (!belowBase && (mode == sdRootDir || mode == sdRootDate || mode == sdRootDrive))
    mode = sdSepDir;
  // Example with base "/b", entry "/b/t", subfolder "x" and the folder name "S": sdSubDir gives
  // "/b/t/x/S" with an empty path below, sdSepDir "/b/t/S" with "x", sdRootDir "/b/S" with "t/x",
  // and sdRootDrive "/b/t/S" with "x".
  switch (mode) {
    case sdNone:
    case sdSubDir:
      DirPattern = D + name;
      RelPath.clear();
      break;
    case sdSepDir:
      DirPattern = JoinPath(WithoutTrailing(DestDir), name);
      RelPath = SubDir;
      break;
    case sdRootDir:
      DirPattern = JoinPath(WithoutTrailing(BaseDir), name);
      RelPath = MakeRelativePath(AddTrailingDelimiter(BaseDir), D);
      break;
    case sdRootDate:
    case sdRootDrive: {
      QString rest = MakeRelativePath(AddTrailingDelimiter(BaseDir), D);
      // The first component below the base is cut off and becomes part of the folder pattern; what
      // remains in rest is the path below the copy folder.
      const QString drive = CutNextToken(rest, QLatin1Char('/'));
      DirPattern = JoinPath(JoinPath(WithoutTrailing(BaseDir), drive), name);
      if (mode == sdRootDate) DirPattern += QStringLiteral("-\?\?\?\?-\?\?-\?\?");
      RelPath = rest;
      break;
    }
  }
  RelPath = WithoutTrailing(RelPath);
}

// Every real folder that matches the last component of Pattern in its
// parent folder.
QStringList MatchingDirs(const QString &Pattern) {
  // Wildcards are allowed in the last component; the parent is taken literally. If the parent
  // cannot be read, what the list lacks is simply not found, and no error is reported.
  QStringList dirs;
  const QString parent = GetParentDir(Pattern);
  const QString mask = GetLastDirName(Pattern);
  uint32_t error = 0;
  for (const TDirItem &item : SortedItems(parent, error))
    if (item.Stat.IsDir() && MatchesWildcard(mask, item.Name)) dirs << JoinPath(parent, item.Name);
  return dirs;
}

}  // namespace

QStringList SyncFileSecurityCopies(const TBackupTaskModel &Task, const QString &BaseDir,
                                   const QString &DestDir, const QString &SubDir,
                                   const QString &Name, const TSyncName &Mapped) {
  const TSecSettings &sec = Task.BakSec;
  // With sdNone there is no folder of copies to search, and without BakFiles the task keeps no
  // security copies.
  if (!Task.BakFiles || sec.DirMode == sdNone) return {};
  const QString d = AddTrailingDelimiter(JoinPath(DestDir, SubDir));
  QString pattern, rel;
  SecCopyPlaces(sec, BaseDir, d, DestDir, SubDir, pattern, rel);
  // The name of a copy: the name with the suffix before its extension, then
  // the packing. Only the suffix is a pattern; the name's own characters
  // compare as they are.
  const QChar mark(0x1);
  // The mark shows where a suffix would be inserted. For "report.txt" it lands before ".txt", so
  // head becomes "report" and tail ".txt"; if the file is stored as "report.txt.zip", the ".zip"
  // is added to tail.
  const QString marked = InsertBeforeExtension(Mapped.Derived, QString(mark));
  const QString head = marked.left(marked.indexOf(mark));
  const QString tail = marked.mid(marked.indexOf(mark) + 1) + Name.mid(Mapped.Derived.size());
  // Describes what may stand between head and tail. Without a suffix the mask stays empty, and a
  // copy must then have exactly the name of the file.
  QString sfxMask;
  if (!sec.FileSuffix.isEmpty()) {
    sfxMask = SuffixMask(QLatin1Char('.') + sec.FileSuffix);
    sfxMask.replace(u'#', u'*');
  }
  QStringList copies;
  for (const QString &x : MatchingDirs(pattern)) {
    const QString folder = AddTrailingDelimiter(JoinPath(x, rel));
    uint32_t error = 0;
    for (const TDirItem &item : SortedItems(folder, error)) {
      const QString &n = item.Name;
      // The length is tested because head and tail could otherwise overlap: for "a.x.x" head is
      // "a.x" and tail ".x", and the unrelated file "a.x" both starts with the one and ends with
      // the other.
      if (item.Stat.IsDir() || n.size() < head.size() + tail.size() || !n.startsWith(head) ||
          !n.endsWith(tail))
        continue;
      const QString middle = n.mid(head.size(), n.size() - head.size() - tail.size());
      // Whatever lies between head and tail must fit the suffix mask. Without this test, deleting
      // "report.txt" would also take "report-old.txt" from the folder of copies.
      if (sfxMask.isEmpty() ? !middle.isEmpty() : !MatchesWildcard(sfxMask, middle)) continue;
      copies << folder + n;
    }
  }
  return copies;
}

bool SyncEmptiesFolder(const TBackupTaskModel &Task, bool Top, qint32 SubDirs, qint32 Examined,
                       qint32 Removed) {
  // A folder without any files fulfils this too, as 0 examined equals 0 removed, so folders that
  // were already empty go as well. The top folder of an entry stays.
  return Task.EmptyDirs && !Top && SubDirs == 0 && Examined == Removed;
}

bool SyncRemovesEmptySecurityCopyDirs(const TBackupTaskModel &Task, const QString &D) {
  // Inside a folder of security copies nothing is looked for, since its own name begins with the
  // prefix. With an empty prefix the mask is "*", which fits every name, so no folder of copies is
  // removed then.
  return !Task.SyncFiles && Task.BakFiles && Task.BakSec.DirMode != sdNone &&
         !MatchesWildcard(QString(Task.BakSec.DirPrefix + u'*'), GetLastDirName(D));
}

// Gone lets the simulation treat files as deleted that still exist. Without it, as in the run,
// only a folder that is really empty qualifies.
QStringList EmptySecurityCopyDirs(const TBackupTaskModel &Task, const QString &BaseDir,
                                  const QString &DestDir, const QString &SubDir,
                                  const std::function<bool(const QString &)> &Gone) {
  const QString d = AddTrailingDelimiter(JoinPath(DestDir, SubDir));
  QString pattern, rel;
  SecCopyPlaces(Task.BakSec, BaseDir, d, DestDir, SubDir, pattern, rel);
  QStringList empty;
  for (const QString &x : MatchingDirs(pattern)) {
    const QString folder = JoinPath(x, rel);
    if (!DirectoryExistsXL(folder, false)) continue;
    uint32_t error = 0;
    const std::vector<TDirItem> items = SortedItems(folder, error);
    // A folder that could not be read may look empty, so it is left out.
    if (error != 0) continue;
    const QString in = AddTrailingDelimiter(folder);
    // For an empty list all_of is true, and Gone is not asked. For the others every single item
    // has to be reported as gone.
    if (std::all_of(items.begin(), items.end(),
                    [&](const TDirItem &I) { return Gone && Gone(in + I.Name); }))
      empty << folder;
  }
  return empty;
}

// ---- Removing files and folders at a local destination ----------------------------------------

bool TBackupJob::DeleteSyncFile(const QString &DestDir, const QString &SubDir, const QString &Name,
                                const TSyncName &Mapped, qint32 &Deleted) {
  // The security copies go first, then the file. A copy that cannot be deleted is logged but does
  // not stop the file or change the result, and copies are not counted in Deleted. They are
  // deleted directly, even if the file itself goes to the trash.
  const QString d = AddTrailingDelimiter(JoinPath(DestDir, SubDir));
  const QString path = d + Name;
  // Its security copies in folders of security copies go with it.
  for (const QString &copy : SyncFileSecurityCopies(Task, BaseDir, DestDir, SubDir, Name, Mapped)) {
    FileStat cs;
    const bool link = StatPath(copy, false, cs) == 0 && cs.IsLink();
    const int err = DeleteFileXL(copy, !link);
    if (err == 0)
      Log.WriteToLog(3, Indent6 + SafeFormat(_("File was deleted: \"%s\""), {copy}));
    else if (!IsMissingError(uint32_t(err)))
      Log.WriteErrorToLog(2, QStringLiteral("S"),
                          SafeFormat(_("Error deleting file: \"%s\""), {copy}), err);
  }
  FileStat st;
  // The link itself is looked at, not its target, as a link is deleted with a different argument.
  const bool isLink = StatPath(path, false, st) == 0 && st.IsLink();
  int error;
  QString message;
  if (Task.UseRecycler) {
    error = int(MoveToTrash(path));
    message = _("File was moved to Trash: \"%s\"");
  } else {
    error = DeleteFileXL(path, !isLink);
    message = _("File was deleted: \"%s\"");
  }
  const QString rel = Rel(DestDir, path);
  // If the file is already gone, the aim is reached: it is counted and logged like a deleted one.
  if (error != 0 && !IsMissingError(uint32_t(error))) {
    Log.WriteErrorToLog(QStringLiteral("S"), SafeFormat(_("Error deleting file: \"%s\""), {rel}),
                        error);
    return false;
  }
  ++Deleted;
  ShowSyncDeleted(Deleted);
  if (Log.CurrentLogMode() == lmVerbose)
    Log.WriteToLog(3, QStringLiteral("     -> ") + SafeFormat(message, {rel}));
  else
    Log.WriteToLog(2, Indent6 + SafeFormat(message, {rel}));
  return true;
}

bool TBackupJob::RenameToSyncCopy(const QString &DestDir, const QString &SubDir,
                                  const QString &Name, const TSyncName &Mapped, bool &MovedOut,
                                  bool &Skipped, qint32 &Deleted) {
  // Keeps a stale file under a new name instead of deleting it. MovedOut tells the caller whether
  // the file has left the folder, Skipped that it was left alone; both are set before any return.
  const TSecSettings &sec = Task.SyncSec;
  const TSyncCopyPlaces places(Task, Settings.SyncSuffix, BaseDir, DestDir);
  const QString d = AddTrailingDelimiter(JoinPath(DestDir, SubDir));
  const QString path = d + Name;
  MovedOut = false;
  Skipped = false;
  // A negative value means "do not carry attributes over" and leads to the plain move below. It
  // arises from the task's setting or when the attributes cannot be read.
  const int attr = Task.CopyNoAttributes ? -1 : FileGetAttrXL(path, false);
  // A file that is to stay, such as one that already is a copy, is no error: the result is true,
  // and as MovedOut remains false, the folder does not count as emptied.
  if (places.FileStays(Name, Mapped)) {
    Skipped = true;
    return true;
  }
  const QString base = places.FileCopyName(Mapped, GetFileLastWriteTimeXL(path), Now());
  const QString dir = places.Folder(d, SubDir);
  // Without its folder the copy has no place, so the file stays where it is and the level reports
  // an error.
  if (places.InOwnFolder() && !CreateDestDirectory(dir, QStringLiteral("S"), true)) return false;
  const QString target = dir + base;
  if (FileExistsXL(target, false)) DeleteFileXL(target, true);
  const int error = attr < 0 ? MoveFileXL(path, target) : RenameFileXL(path, target, attr);
  // The sign carries the meaning: above 0 the file was not moved, below 0 it was moved but its
  // attributes could not be set, 0 is full success.
  if (error > 0) {
    Log.WriteErrorToLog(2, QStringLiteral("S"),
                        SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""),
                                   {_("File"), Rel(DestDir, path), Rel(DestDir, target)}) +
                            QStringLiteral(" (") +
                            FileAttrToStr(quint32(std::max(0, FileGetAttrXL(target, false)))) + ')',
                        error);
    return false;
  }
  ++Deleted;
  // With sdNone the copy lies in the same folder and with sdSubDir in a folder below it; in both
  // cases the original folder is still in use.
  MovedOut = sec.DirMode != sdNone && sec.DirMode != sdSubDir;
  ShowSyncDeleted(Deleted);
  const QString indent = Log.CurrentLogMode() == lmVerbose ? QStringLiteral("     -> ") : Indent6;
  if (sec.DirMode == sdNone) {
    Log.WriteToLog(
        2, indent + SafeFormat(_("%s was renamed: \"%s\" to \"%s\""), {_("File"), Name, base}));
  } else {
    Log.WriteToLog(2, Indent6 + SafeFormat(_("File \"%s\" was moved to: \"%s\""),
                                           {Rel(DestDir, path), places.ShownTarget(target)}));
  }
  if (error < 0) {
    // Moved, but without its attributes.
    Log.WriteErrorToLog(
        6, QStringLiteral("S"),
        SafeFormat(_("Error setting attributes of \"%s\""), {Rel(DestDir, target)}) +
            QStringLiteral(" (") + FileAttrToStr(quint32(attr)) + ')',
        -error);
    return false;
  }
  return true;
}

// Removes a whole destination folder in one of three ways: renamed to a copy with SyncFiles, moved
// to the trash with UseRecycler, otherwise deleted. The walk does not enter such a folder
// afterwards, so its files are added to Deleted and Examined here.
bool TBackupJob::DeleteDestDir(const QString &DestDir, const QString &SubDir, const QString &Name,
                               qint32 &Deleted, qint32 &Examined) {
  const QString parent = AddTrailingDelimiter(JoinPath(DestDir, SubDir));
  const QString e = parent + Name;
  if (Progress) Progress->SetPrompt(e);
  const QString indent = Log.CurrentLogMode() == lmVerbose ? QStringLiteral("     -> ") : Indent6;
  const qint32 level = Log.CurrentLogMode() == lmVerbose ? lmVerbose : lmLong;
  const QString keptText =
      Indent6 + SafeFormat(_("Directory \"%s\" contains security copies and was not deleted"),
                           {Task.SyncFiles ? Name : Rel(DestDir, e)});

  const TSyncCopyPlaces places(Task, Settings.SyncSuffix, BaseDir, DestDir);
  // A folder that itself holds copies has no counterpart at the source and would look stale.
  // Keeping it is the intended result, hence true.
  if (places.FolderHoldsCopies(Name)) {
    Log.WriteToLog(3, keptText);
    return true;
  }
  if (Task.SyncFiles) {
    const QString target =
        places.FolderCopy(parent, SubDir, Name, GetFileLastWriteTimeXL(e), Now());
    if (places.InOwnFolder() &&
        !CreateDestDirectory(places.Folder(parent, SubDir), QStringLiteral("S"), true))
      return false;
    // Whatever already has the name of the copy must give way first, be it a file or a folder with
    // content, because a folder cannot be renamed onto a filled one.
    if (FileExistsXL(target, false)) DeleteFileXL(target, true);
    if (DirectoryExistsXL(target, false) || FileExistsXL(target, false)) {
      qint32 count = 0;
      if (!DeleteDirFiles(target, QString(), QStringLiteral("S"), true, false, count) ||
          DirectoryExistsXL(target, false)) {
        Log.WriteErrorToLog(QStringLiteral("S"),
                            SafeFormat(_("Error deleting directory: \"%s\""), {target}));
        return true;
      }
    }
    const int attr = Task.CopyNoAttributes ? -1 : FileGetAttrXL(e, false);
    const int error = attr < 0 ? MoveFileXL(e, target) : RenameFileXL(e, target, attr);
    if (error > 0) {
      Log.WriteErrorToLog(2, QStringLiteral("S"),
                          SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""),
                                     {_("Directory"), Rel(DestDir, e), Rel(DestDir, target)}),
                          error);
      return false;
    }
    // Counted at the new place, as the old path no longer exists after the move.
    const qint32 n = CountFiles(target, true, QString());
    Deleted += n;
    Examined += n;
    ShowSyncDeleted(Deleted);
    Log.WriteToLog(2, indent +
                          SafeFormat(_("%s was renamed: \"%s\" to \"%s\""),
                                     {_("Directory"), Rel(DestDir, e), Rel(DestDir, target)}) +
                          QStringLiteral(" (") + FileCountText(n) + ')');
    return true;
  }

  if (Task.UseRecycler) {
    // Counted before the move, because afterwards the folder cannot be found under this path.
    const qint32 n = CountFiles(e, true, QString());
    if (const uint32_t error = MoveToTrash(e)) {
      Log.WriteErrorToLog(QStringLiteral("S"),
                          SafeFormat(_("Error deleting directory: \"%s\""), {Rel(DestDir, e)}),
                          qint32(error));
      return false;
    }
    Deleted += n;
    Examined += n;
    ShowSyncDeleted(Deleted);
    Log.WriteToLog(
        level, indent + SafeFormat(_("Directory was moved to Trash: \"%s\""), {Rel(DestDir, e)}) +
                   QStringLiteral(" (") + FileCountText(n) + ')');
    return true;
  }
  qint32 count = 0;
  const bool ok = DeleteDirFiles(e, QString(), QStringLiteral("S"), true, false, count);
  // The number is added even if the deletion failed half-way, so that the total matches the files
  // that are really gone.
  Deleted += count;
  Examined += count;
  ShowSyncDeleted(Deleted);
  if (!ok) {
    Log.WriteErrorToLog(QStringLiteral("S"),
                        SafeFormat(_("Error deleting directory: \"%s\""), {Rel(DestDir, e)}));
    return false;
  }
  Log.WriteToLog(level, indent + SafeFormat(_("Directory was deleted: \"%s\""), {Rel(DestDir, e)}) +
                            QStringLiteral(" (") + FileCountText(count) + ')');
  return true;
}

// ---- The FTP walk
// --------------------------------------------------------------------------------

bool TBackupJob::SyncFtpDir(const QString &SourceDir, const QString &DestDir, const QString &SubDir,
                            const QString &ServerDir, bool Selected, qint32 &Deleted,
                            qint32 &Examined, TExtensionList &Entry) {
  // Whether the top level still holds folders interests nobody above it, so the answer is dropped
  // here.
  bool hasSubDirs = false;
  return SyncFtpLevel(SourceDir, DestDir, SubDir, ServerDir, Selected, Deleted, Examined, Entry,
                      hasSubDirs);
}

// The client has a current folder, and all names here are relative to it. On entry it stands in
// the parent (at the top in the entry's folder itself); the level changes into its folder, works
// there and changes back. Code added in between must not leave the client elsewhere.
bool TBackupJob::SyncFtpLevel(const QString &SourceDir, const QString &DestDir,
                              const QString &SubDir, const QString &ServerDir, bool Selected,
                              qint32 &Deleted, qint32 &Examined, TExtensionList &Entry,
                              bool &HasSubDirs) {
  // Set in advance, so that every early return tells the parent that the folder is not bare and
  // has to stay.
  HasSubDirs = true;
  // Ends the whole run, not just this level: after a lost connection nobody knows in which folder
  // the client stands. It returns false so that it can be used directly in a return statement.
  const auto connectionLost = [&](const QString &Group, const QString &Detail) {
    Log.WriteErrorToLog(Group, _("FTP connection lost!"), Detail, QString());
    FStopped = true;
    BuStatus = bsBroken;
    return false;
  };
  if (!FTP) return connectionLost(QStringLiteral("S"), QString());
  // A level below the top has not been entered yet, so the client reconnects to the parent it
  // stands in; the top level goes back to the root of the walk.
  if (!FTP->ReConnect(SubDir.isEmpty() ? ServerDir : FTP->CurrentDir(), true, false))
    return connectionLost(QStringLiteral("S"), FTP->IndyError());
  if (!SyncSourceUnchanged(SourceDir)) return false;
  const bool top = SubDir.isEmpty();
  const QString srcLevel = AddTrailingDelimiter(JoinPath(SourceDir, SubDir));
  const QString name = GetLastDirName(SubDir);
  const QString subText = QString(SubDir).replace(u'\\', u'/');
  // A source folder that cannot be read tells nothing about what is stale.
  if (!top && !SyncSourceLevelReadable(srcLevel)) return false;
  // Remembered before the change of folder, as this is where the level has to return to. The
  // returns above and the failed change below need no way back, because the client has not left
  // this folder.
  const QString startDir = FTP->CurrentDir();
  if (!top) {
    FTP->SetValidDirectoryListing(false);
    if (!FTP->ChangeToDir(name)) {
      Log.WriteErrorToLog(QStringLiteral("S"),
                          _("Error changing to subdirectory on FTP server: ") +
                              IncludeTrailingSlash(startDir) + name,
                          FTP->IndyError(), QString());
      return false;
    }
  }
  FTP->SetValidDirectoryListing(false);
  const QString here = FTP->CurrentDir();
  bool result = true;
  const bool examineFiles = top || Selected;
  // Here left counts the folders that are still there after their turn and answers the parent's
  // question, while subDirs counts all that were found and serves the test for an emptied folder.
  qint32 subDirs = 0, left = 0, examined = 0, removed = 0;
  Log.WriteToLog(3, Indent6 + SafeFormat(_("Scanning FTP subdirectory: \"%s\""), {here}));

  TDirectoryList dirs;
  // A failed listing does not return at once: the client is already inside the folder and has to
  // go back first.
  if (!FTP->GetDirList(dirs)) {
    Log.WriteErrorToLog(QStringLiteral("S"),
                        _("Error reading directory list from FTP server - directory: ") + here,
                        FTP->IndyError(), QString());
    result = false;
  } else {
    for (int i = 0; i < dirs.Count(); ++i) {
      if (FStopped) {
        result = false;
        break;
      }
      const QString s = dirs.Name(i);
      ++subDirs;
      const QString sub = JoinPath(SubDir, s);
      const QString p = srcLevel + s + u'/';
      uint32_t error = 0;
      // A linked source folder counts: the server has no link files to
      // stand for it.
      const TSourceState state = SourceDirState(p, true, error);
      bool gone = false;
      bool childHasSubDirs = true;
      // Passes gone on by reference, so the count of remaining folders below learns whether the
      // folder disappeared or was kept as a folder of copies.
      const auto remove = [&] { return DeleteFtpDestDir(subText, s, Deleted, Examined, gone); };
      const auto recurse = [&](bool Sel) {
        return SyncFtpLevel(SourceDir, DestDir, sub, ServerDir, Sel, Deleted, Examined, Entry,
                            childHasSubDirs);
      };
      if (state == TSourceState::Unknown) {
        WriteSyncDirError(p, qint32(error));
        result = false;
      } else {
        const TSyncDirAction action =
            SyncDirAction(Task.SyncRule(), Entry.IncludeDirs, state == TSourceState::Present,
                          Selected, Entry.SubDirList.Contains(p));
        if (action.Kind == TSyncDirAction::Walk) {
          const bool ok = recurse(action.Selected);
          // Unlike the local walk, no second listing is needed to see whether the folder is bare:
          // the level below reports it in childHasSubDirs.
          result = ok && result;
          if (ok && action.RemoveWhenBare && !FStopped && !childHasSubDirs)
            result = remove() && result;
        } else if (action.Kind == TSyncDirAction::Remove) {
          result = remove() && result;
        }
      }
      if (!gone) ++left;
      if (FStopped) {
        result = false;
        break;
      }
      HandleRequests();
    }
  }
  // After an error the folder counts as filled, even if no folder was left, so the parent does not
  // remove it.
  HasSubDirs = left > 0 || !result;

  if (!FStopped && result && examineFiles) {
    FTP->SetValidDirectoryListing(false);
    // A failed file listing is treated as a lost connection and stops the run, which is why the
    // way back to the parent is left out here.
    if (!FTP->GetFileList()) {
      connectionLost(QStringLiteral("B"), FTP->IndyError());
      return false;
    }
    result = SyncFtpFiles(Entry, srcLevel, subText, top, Deleted, Examined, examined, removed);
  }

  if (top) return result;
  // Back to the folder the level came from, also after an error: a walk
  // that stood in another folder would delete in the wrong place.
  FTP->SetValidDirectoryListing(false);
  // If the server did not name the starting folder, one step up leads to the same place, since a
  // level goes exactly one folder deeper.
  const bool back = startDir.isEmpty() ? FTP->ChangeOneDirUp() : FTP->ChangeToDir(startDir);
  if (!back) {
    Log.WriteErrorToLog(QStringLiteral("S"),
                        _("Error changing to subdirectory on FTP server: ") + startDir,
                        _("Last FTP response: ") + FTP->ChangeDirResponse(), QString());
    FStopped = true;
    BuStatus = bsBroken;
    return false;
  }
  // Runs after the return to the parent, where the plain name leads to the folder. If the server
  // refuses the deletion, the folder stays and the result does not change.
  if (result && examineFiles && SyncEmptiesFolder(Task, top, subDirs, examined, removed) &&
      !FStopped && FTP->DeleteDir(name)) {
    HasSubDirs = false;
    Log.WriteToLog(3, Indent6 + SafeFormat(_("Empty directory was deleted: \"%s\""), {name}));
  }
  return result;
}

bool TBackupJob::SyncFtpFiles(const TExtensionList &Entry, const QString &SrcLevel,
                              const QString &SubText, bool Top, qint32 &Deleted, qint32 &Examined,
                              qint32 &LevelExamined, qint32 &LevelRemoved) {
  bool result = true;
  // A copy of the client's list: deleting, renaming and changing folders in the loop work on the
  // client and must not disturb the list being run through.
  const TFileList files = FTP->FileList();
  const TSyncRules rules = TSyncRules::FromTask(Task);
  for (int i = 0; i < files.Count(); ++i) {
    const QString n = files.Name(i);
    Log.WriteToLog(
        3, Indent6 + SafeFormat(_("File at FTP destination is being examined: \"%s\""), {n}));
    if (IsKeptFile(n, Top)) continue;
    ++LevelExamined;
    ++Examined;
    const QString shown = JoinFtpPath(SubText, n);
    TSyncName mapped;
    if (SyncFileGoes(Entry, rules, SrcLevel, n, shown, Top, Examined, mapped)) {
      // A renamed file does not raise LevelRemoved: on the server its copy stays in this folder or
      // in a folder below it, so the folder is not emptied.
      if (Task.SyncFiles) {
        bool skipped = false;
        result = RenameFtpSyncCopy(SubText, n, mapped, skipped, Deleted) && result;
      } else if (FTP->DeleteFile(n, true)) {
        ++LevelRemoved;
        ++Deleted;
        ShowSyncDeleted(Deleted);
        const QString indent =
            Log.CurrentLogMode() == lmVerbose ? QStringLiteral("     -> ") : Indent6;
        Log.WriteToLog(2, indent + SafeFormat(_("File was deleted: \"%s\""), {shown}));
      } else {
        Log.WriteErrorToLog(QStringLiteral("S"),
                            SafeFormat(_("Error deleting file: \"%s\""), {shown}), FTP->IndyError(),
                            QString());
        result = false;
      }
    }
    if (FStopped) break;
    HandleRequests();
  }
  return result;
}

bool TBackupJob::RenameFtpSyncCopy(const QString &SubDir, const QString &Name,
                                   const TSyncName &Mapped, bool &Skipped, qint32 &Deleted) {
  const TSecSettings &sec = Task.SyncSec;
  Skipped = false;
  // Copies that lie beside their originals turn up in the walk again. Without this test each run
  // would make a copy of a copy.
  if (sec.DirMode == sdNone &&
      !IsNotSyncCopy(Name, sec.FileSuffix, Mapped.Zip(), Mapped.Gzip(), Mapped.Encrypted())) {
    Skipped = true;
    return true;
  }
  // The time stamp is worked into the name without its packing, and the packing extension is added
  // afterwards: for "a.txt.zip" the copy name is made from "a.txt" and then gets ".zip".
  const QString base =
      MakeSyncCopyNameAt(Mapped.Derived, sec.FileSuffix, FTP->GetLocalFileTime(Name), Now()) +
      Mapped.PackExt();
  QString target = base;
  // Turns false if an old copy cannot be removed or the folder of copies cannot be entered. The
  // renaming is then not tried, and the failure is reported in one place below.
  bool ready = true;
  if (sec.DirMode == sdNone) {
    if (FTP->DeleteExistingFile(base) < 0) ready = false;
  } else {
    // The copies of a server folder go to its own copy folder.
    const QString c = sec.DirPrefix + Settings.SyncSuffix;
    const QString here = FTP->CurrentDir();
    // The client goes into the folder of copies to clear the way for the new copy, then returns,
    // because the renaming starts from the original folder with a target of the form
    // "folder/name".
    const int r = FTP->ChangeToNewDir(c);
    if (r < 0) {
      ready = false;
    } else {
      FTP->SetValidDirectoryListing(false);
      if (FTP->DeleteExistingFile(base) < 0) ready = false;
      FTP->SetValidDirectoryListing(false);
      // If the way back fails, the files that follow would be looked for in the wrong folder, so
      // the run stops.
      if (!FTP->ChangeToDir(here)) {
        Log.WriteErrorToLog(QStringLiteral("S"),
                            _("Error changing to subdirectory on FTP server: ") + here,
                            _("Last FTP response: ") + FTP->ChangeDirResponse(), QString());
        FStopped = true;
        BuStatus = bsBroken;
        return false;
      }
    }
    target = c + u'/' + base;
  }
  FTP->SetValidDirectoryListing(false);
  const QString from = JoinFtpPath(SubDir, Name), to = JoinFtpPath(SubDir, target);
  if (!ready || !FTP->RenameFile(Name, target, true)) {
    Log.WriteErrorToLog(QStringLiteral("S"),
                        SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""), {_("File"), from, to}),
                        FTP->IndyError(), QString());
    return false;
  }
  ++Deleted;
  ShowSyncDeleted(Deleted);
  const QString indent = Log.CurrentLogMode() == lmVerbose ? QStringLiteral("     -> ") : Indent6;
  Log.WriteToLog(2,
                 indent + SafeFormat(_("%s was renamed: \"%s\" to \"%s\""), {_("File"), from, to}));
  return true;
}

// Removed becomes true only when the folder is gone under its name. A folder kept for its copies
// returns true with Removed false, so the caller can tell "no error" from "no longer there".
bool TBackupJob::DeleteFtpDestDir(const QString &SubDir, const QString &Name, qint32 &Deleted,
                                  qint32 &Examined, bool &Removed) {
  Removed = false;
  const QString shown = JoinFtpPath(SubDir, Name);
  const QString indent = Log.CurrentLogMode() == lmVerbose ? QStringLiteral("     -> ") : Indent6;
  const auto keeps = [&](const QString &Prefix) {
    return MatchesWildcard(QString(Prefix + u'*'), Name);
  };
  const QString keptText =
      Indent6 +
      SafeFormat(_("Directory \"%s\" contains security copies and was not deleted"), {shown});
  // A tree operation that fails half-way may leave the client in a folder
  // below: it returns to this one.
  const QString here = FTP->CurrentDir();
  // Keeps the message of the exception for the log line that follows, then leads the client back.
  // The following steps use names relative to this folder.
  const auto failed = [&](const EFtpError &e) {
    FTP->SetIndyError(e.Message());
    FTP->ChangeToDir(here);
  };
  qint32 n = 0;
  // The number serves the counters and the log texts. If counting fails, it stays 0 and the
  // operation goes on.
  try {
    n = FTP->DirFiles(Name);
  } catch (const EFtpError &e) {
    failed(e);
  }
  FTP->SetValidDirectoryListing(false);
  Examined += n;
  if (Task.SyncFiles) {
    const TSecSettings &sec = Task.SyncSec;
    // Folders of synchronisation copies are spared, and folders of security copies too if the task
    // makes them; otherwise they would be renamed again in each run.
    if (keeps(sec.DirPrefix) || (Task.BakFiles && keeps(Task.BakSec.DirPrefix))) {
      Log.WriteToLog(3, keptText);
      return true;
    }
    // The copy of a folder lies beside it in the same parent, whatever folder mode is set for
    // files.
    const QString target = sec.DirPrefix + Name + ExpandFtpSyncDirSuffixAt(sec.DirSuffix, Now());
    // A folder left under the target name is removed first. If that fails, the client is led back
    // and the renaming is tried all the same; its result decides.
    if (FTP->FtpDirExists(target)) {
      int count = 0;
      try {
        FTP->DeleteTree(target, true, count);
      } catch (const EFtpError &e) {
        failed(e);
      }
      FTP->SetValidDirectoryListing(false);
    }
    const QString to = JoinFtpPath(SubDir, target);
    if (!FTP->RenameFile(Name, target, true)) {
      Log.WriteErrorToLog(QStringLiteral("S"), SafeFormat(_("Error renaming %s: \"%s\" to \"%s\""),
                                                          {_("Directory"), shown, to}));
      return false;
    }
    Removed = true;
    Deleted += n;
    ShowSyncDeleted(Deleted);
    Log.WriteToLog(
        2, indent + SafeFormat(_("%s was renamed: \"%s\" to \"%s\""), {_("Directory"), shown, to}) +
               QStringLiteral(" (") + FileCountText(n) + ')');
    return true;
  }
  if (Task.BakFiles && keeps(Task.BakSec.DirPrefix)) {
    Log.WriteToLog(3, keptText);
    return true;
  }
  int count = 0;
  bool ok = false;
  try {
    ok = FTP->DeleteTree(Name, true, count);
  } catch (const EFtpError &e) {
    failed(e);
  }
  FTP->SetValidDirectoryListing(false);
  // DeleteTree counts through a reference, so what it had counted before an exception is still
  // added.
  Deleted += count;
  ShowSyncDeleted(Deleted);
  if (!ok) {
    Log.WriteErrorToLog(QStringLiteral("S"),
                        SafeFormat(_("Error deleting directory: \"%s\""), {shown}),
                        FTP->IndyError(), QString());
    return false;
  }
  Removed = true;
  Log.WriteToLog(2, indent + SafeFormat(_("Directory was deleted: \"%s\""), {shown}) +
                        QStringLiteral(" (") + FileCountText(n) + ')');
  return true;
}

// ---- What synchronisation would delete (the simulated backup) -------------------------------

namespace {

// SyncDestDir's walk of one level without deleting: the same decisions, each
// deletion told to Removed instead of carried out. Whether the level would
// hold a folder after the walk, as the run looks after it (or the walk
// could not tell, where the run fails and keeps the folders above); and in
// Emptied whether the run removes the level as emptied.
bool ListSyncLevel(const TBackupTaskModel &Task, const TExtensionList &Entry,
                   const QString &SourceDir, const QString &DestDir, const QString &SubDir,
                   bool Selected, const TSyncRemoved &Removed, bool &Emptied) {
  const bool top = SubDir.isEmpty();
  const QString d = AddTrailingDelimiter(JoinPath(DestDir, SubDir));
  const QString srcLevel = AddTrailingDelimiter(JoinPath(SourceDir, SubDir));
  uint32_t readError = 0;
  const std::vector<TDirItem> items = SortedItems(d, readError);
  // "Could not tell" is answered with true, as in the run a level that fails keeps the folders
  // above it. Emptied then keeps the false its caller set.
  if (readError != 0) return true;
  // A source folder that cannot be read tells nothing about what is stale.
  int accessError = 0;
  if (!top && !CheckDirAccessXL(srcLevel, accessError)) return true;
  const bool mountRoot = IsMountRootDir(d, top);
  bool left = false;
  qint32 subDirs = 0;
  for (const TDirItem &item : items) {
    if (!item.Stat.IsDir()) continue;
    bool gone = false;
    const bool system = mountRoot && IsMountSystemDir(item.Name);
    if (!system) ++subDirs;
    const QString p = srcLevel + item.Name + u'/';
    uint32_t error = 0;
    const TSourceState state =
        system ? TSourceState::Unknown : SourceDirState(p, Task.UseJunctions, error);
    if (state != TSourceState::Unknown) {
      const TSyncDirAction action =
          SyncDirAction(Task.SyncRule(), Entry.IncludeDirs, state == TSourceState::Present,
                        Selected, Entry.SubDirList.Contains(p));
      // Describes one removal for the callback: the destination folder, its path below the entry,
      // the name and whether it is a folder. Removed answers whether the item would really go, and
      // the counting below relies on that answer.
      TSyncRemoval removal{d, SubDir, item.Name, true, {}};
      if (action.Kind == TSyncDirAction::Walk) {
        bool emptied = false;
        const bool inner =
            ListSyncLevel(Task, Entry, SourceDir, DestDir, JoinPath(SubDir, item.Name),
                          action.Selected, Removed, emptied);
        // Tells apart two reasons for a folder to go after its walk: Emptied, if the level lost
        // all its files, or Taken, if it goes as a whole because no folder is left in it.
        removal.Kind = emptied ? TSyncRemoval::Emptied : TSyncRemoval::Taken;
        if (emptied || (action.RemoveWhenBare && !inner)) gone = Removed(removal);
      } else if (action.Kind == TSyncDirAction::Remove) {
        gone = Removed(removal);
      }
    }
    left = left || !gone;
  }
  // As in the run, the files of a level that is only passed through are not judged; Emptied stays
  // false for it.
  if (!top && !Selected) return left;
  const TSyncRules rules = TSyncRules::FromTask(Task);
  qint32 examined = 0, removed = 0;
  // Stands in for the run's look into the folder on disk. Nothing is deleted here, so a kept file
  // has to be remembered to show that the folder would not be empty.
  bool kept = false;
  for (const TDirItem &item : items) {
    if (item.Stat.IsDir()) continue;
    if (IsKeptFile(item.Name, top)) {
      kept = true;
      continue;
    }
    // Counted before the verdict, so a file that stays makes examined larger than removed: with 5
    // examined and 4 removed the folder is not emptied.
    ++examined;
    TSyncRemoval removal{d, SubDir, item.Name, false, {}};
    if (TopFileOfTaggedEntry(Task, Entry, top)) {
      removal.Mapped.Derived = removal.Mapped.Source = item.Name;
    } else {
      const TFileDecision decision = DecideFile(Task, Entry, rules, srcLevel, item.Name, top);
      if (!decision.Remove) continue;
      removal.Mapped = decision.Mapped;
    }
    if (Removed(removal)) ++removed;
  }
  // One message with an empty name stands for the folders of security copies that belong to this
  // level; it comes after the files, because their removal is what may empty those folders.
  if (SyncRemovesEmptySecurityCopyDirs(Task, d))
    Removed({d, SubDir, QString(), true, {}, TSyncRemoval::SecurityCopyFolders});
  Emptied = !kept && SyncEmptiesFolder(Task, top, subDirs, examined, removed);
  return left;
}

}  // namespace

// Uses the same condition as the run, so a task that does not synchronise announces nothing. The
// top level cannot be emptied, so that answer is not used.
void ListSyncDeletions(const TBackupTaskModel &Task, const TExtensionList &Entry,
                       const QString &SourceDir, const QString &DestDir,
                       const TSyncRemoved &Removed) {
  if (!TBackupJob::SyncEnabled(Task)) return;
  bool emptied = false;
  ListSyncLevel(Task, Entry, AddTrailingDelimiter(SourceDir), DestDir, QString(), false, Removed,
                emptied);
}

namespace {

// SyncFtpLevel's walk of the server folder the client stands in, without
// deleting: the same decisions on the server's listings, each deletion told
// to Removed with its server path. The client ends where it began; a folder
// it cannot enter or list holds nothing to tell. Whether the folder would
// hold a folder after the walk, as the run counts them (or the walk could
// not tell); and in Emptied whether the run removes it as emptied.
bool ListFtpSyncLevel(const TBackupTaskModel &Task, const TExtensionList &Entry, TExtFtp &Ftp,
                      const QString &SourceDir, const QString &SubDir, bool Selected,
                      const TSyncRemoved &Removed, bool &Emptied) {
  const bool top = SubDir.isEmpty();
  const QString srcLevel = AddTrailingDelimiter(JoinPath(SourceDir, SubDir));
  int accessError = 0;
  if (!top && !CheckDirAccessXL(srcLevel, accessError)) return true;
  // The caller has already changed into this folder, and the loop below returns here after every
  // subfolder. This differs from SyncFtpLevel, where a level enters and leaves its folder itself.
  const QString here = Ftp.CurrentDir();
  const QString dir = IncludeTrailingSlash(here);
  Ftp.SetValidDirectoryListing(false);
  TDirectoryList dirs;
  if (!Ftp.GetDirList(dirs)) return true;
  bool left = false;
  for (int i = 0; i < dirs.Count(); ++i) {
    const QString name = dirs.Name(i);
    const QString p = srcLevel + name + u'/';
    uint32_t error = 0;
    bool gone = false;
    // A linked source folder counts, as in the run.
    const TSourceState state = SourceDirState(p, true, error);
    // An unknown source gets a default action, which has to be neither Walk nor Remove: the folder
    // is passed over and counts as remaining, where the run would log an error.
    const TSyncDirAction action =
        state == TSourceState::Unknown
            ? TSyncDirAction{}
            : SyncDirAction(Task.SyncRule(), Entry.IncludeDirs, state == TSourceState::Present,
                            Selected, Entry.SubDirList.Contains(p));
    TSyncRemoval removal{dir, SubDir, name, true, {}};
    if (action.Kind == TSyncDirAction::Remove) {
      gone = Removed(removal);
    } else if (action.Kind == TSyncDirAction::Walk) {
      Ftp.SetValidDirectoryListing(false);
      // A folder that cannot be entered counts as remaining, so the folder above is not announced
      // as bare; the other folders are still walked.
      if (!Ftp.ChangeToDir(name)) {
        left = true;
        continue;
      }
      bool emptied = false;
      const bool inner = ListFtpSyncLevel(Task, Entry, Ftp, SourceDir, JoinPath(SubDir, name),
                                          action.Selected, Removed, emptied);
      Ftp.SetValidDirectoryListing(false);
      // A walk that stood in another folder would list the wrong files.
      if (!Ftp.ChangeToDir(here)) return true;
      removal.Kind = emptied ? TSyncRemoval::Emptied : TSyncRemoval::Taken;
      if (emptied || (action.RemoveWhenBare && !inner)) gone = Removed(removal);
    }
    left = left || !gone;
  }
  if (!top && !Selected) return left;
  Ftp.SetValidDirectoryListing(false);
  if (!Ftp.GetFileList()) return true;
  const TFileList files = Ftp.FileList();
  const TSyncRules rules = TSyncRules::FromTask(Task);
  // Kept files are skipped before they are counted. At the end examined is compared with the
  // length of the list: with 5 files listed and 1 of them kept, examined is 4, and the folder does
  // not count as emptied.
  qint32 examined = 0, removed = 0;
  for (int i = 0; i < files.Count(); ++i) {
    const QString name = files.Name(i);
    if (IsKeptFile(name, top)) continue;
    ++examined;
    TSyncRemoval removal{dir, SubDir, name, false, {}};
    if (TopFileOfTaggedEntry(Task, Entry, top)) {
      removal.Mapped.Derived = removal.Mapped.Source = name;
    } else {
      const TFileDecision decision = DecideFile(Task, Entry, rules, srcLevel, name, top);
      if (!decision.Remove) continue;
      removal.Mapped = decision.Mapped;
    }
    // A file renamed to its copy on the server leaves the folder in use.
    if (Removed(removal) && !Task.SyncFiles) ++removed;
  }
  // (A server keeps its kept files in the folder: it does not go then.)
  Emptied = examined == files.Count() &&
            SyncEmptiesFolder(Task, top, qint32(dirs.Count()), examined, removed);
  return left;
}

}  // namespace

// Announces the deletions at a server. The client is left in ServerDir and not taken back to the
// folder it stood in before, so a caller that needs that folder has to change to it.
void ListFtpSyncDeletions(const TBackupTaskModel &Task, const TExtensionList &Entry,
                          const QString &SourceDir, TExtFtp &Ftp, const QString &ServerDir,
                          const TSyncRemoved &Removed) {
  if (!TBackupJob::SyncEnabled(Task)) return;
  Ftp.SetValidDirectoryListing(false);
  // A folder the run has not made yet holds nothing to delete.
  if (!Ftp.ChangeToDir(ServerDir)) return;
  bool emptied = false;
  ListFtpSyncLevel(Task, Entry, Ftp, AddTrailingDelimiter(SourceDir), QString(), false, Removed,
                   emptied);
}
