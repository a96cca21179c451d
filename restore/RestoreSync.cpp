// Synchronisation after a restore of separate files: the destination files
// that have no copy in the backup are deleted, only inside the folders the
// backup itself holds. A restore to the original place maps a whole drive
// folder onto a drive; the rest of that drive was never backed up by it.

#include "CvUtils.h"
#include "DeletionGuard.h"
#include "DirectoryHandle.h"
#include "ExtFileTools.h"
#include "ExtFileToolsCopyThread.h"
#include "FileStat.h"
#include "FileUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "ProgressSink.h"
#include "RestoreRunner.h"
#include "RestoreScan.h"
#include "RestoreUi.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "TaskLog.h"
#include "Translation.h"
#include "NativeNames.h"
#include "SysError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Arrow = QStringLiteral("  ->  ");

// The folder of Dest below the target Root, opened without following a link
// on its way down (a folder swapped for a link since the scan leads
// nowhere), and Dest's name in it. False where that is not possible.
bool OpenParentBelow(const QString &Root, const QString &Dest, DirectoryHandle &Dir,
                     QByteArray &Name) {
  QString dest = Dest;
  while (dest.size() > 1 && dest.endsWith(QLatin1Char('/'))) dest.chop(1);
  TDestBelowTarget split;
  if (!SplitDestBelowTarget(Root, dest, split)) return false;
  if (DirectoryHandle::OpenBeneath(split.Target, split.Folder, false, Dir) != 0) return false;
  Name = EncodeFileName(split.Name);
  return true;
}

// Deletes the file Dest below Root as DeleteFileXL does (a read-only file
// too, its attribute cleared first), through its folder held open: 0 or the
// Windows error.
int DeleteFileBelow(const QString &Root, const QString &Dest) {
  DirectoryHandle dir;
  QByteArray name;
  if (!OpenParentBelow(Root, Dest, dir, name)) return WinError::AccessDenied;
  struct stat st {};
  if (::fstatat(dir.Fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return int(LastWinError());
  if (S_ISDIR(st.st_mode)) return WinError::AccessDenied;
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR) &&
      ::fchmodat(dir.Fd(), name.constData(), (st.st_mode & 07777) | S_IWUSR, 0) != 0)
    return int(LastWinError());
  return ::unlinkat(dir.Fd(), name.constData(), 0) == 0 ? 0 : int(LastWinError());
}

// A copy the backup's folder cannot tell about (one that may be listed but
// not searched) may be there: only "no such file" makes a file stale.
bool HasBackupCopy(const QString &B) {
  for (const char *ext : {"", ".enc", ".gz", ".gze", ".cvlink"}) {
    FileStat st;
    const uint32_t err = StatPath(B + QLatin1String(ext), false, st);
    if (err != WinError::FileNotFound && err != WinError::PathNotFound) return true;
  }
  return ZipCopyExists(B);
}

}  // namespace

void TRestoreRunner::ScanSyncFiles(const QString &Source, const QString &Dest,
                                   const QString &SubDir, bool Held, TFileTransferList &SyncList,
                                   qint32 &Count) {
  if (Stopped() || !SyncRefusal.isEmpty()) return;
  const QString destDir = JoinPath(Dest, SubDir);
  const QString srcDir = JoinPath(Source, SubDir);
  if (Ctx.Progress) Ctx.Progress->SetPrompt(destDir);
  if (SubDir.isEmpty())
    SyncList.AddItem(ShortenPath(destDir, 50), ftRoot, destDir, destDir, QDateTime(), 0);
  // What the backup itself holds at this level: a folder with a copy of a
  // file of its own is the backup of a source folder, and so is every
  // folder below it. The folders above (the path from a drive folder down
  // to a source) hold nothing of their own: their other files and folders
  // on the target were never part of the backup.
  QStringList backupDirs;
  bool holdsFiles = false;
  TSearchRec rec;
  for (int r = FindFirstXL(AddTrailingDelimiter(srcDir) + QLatin1Char('*'), faAnyFile, rec); r == 0;
       r = FindNext(rec)) {
    if (!IsNotDotDir(rec.Name)) continue;
    if (!(rec.Attr & faDirectory))
      holdsFiles = holdsFiles || !IsRestoreExcludedName(rec.Name);
    else if (!(rec.Attr & faReparsePoint))
      backupDirs << rec.Name;
  }
  FindClose(rec);
  if (!Held && !holdsFiles) {
    backupDirs.sort();
    for (const QString &name : backupDirs) {
      const QString d = JoinPath(destDir, name);
      if (DirectoryExistsXL(d, false) && !IsReparsePointXL(d))
        ScanSyncFiles(Source, Dest, JoinPath(SubDir, name), false, SyncList, Count);
    }
    return;
  }
  const QString refusal = DeletionRefusal(destDir, {Source});
  if (!refusal.isEmpty()) {
    SyncRefusal = refusal;
    return;
  }
  SyncList.AddAndSelectItem(SubDir.isEmpty() ? destDir : QStringLiteral("./") + SubDir, ftDir,
                            srcDir, destDir, QDateTime(), 0);
  QStringList subDirs;
  for (int r = FindFirstXL(AddTrailingDelimiter(destDir) + QLatin1Char('*'), faAnyFile, rec);
       r == 0; r = FindNext(rec)) {
    const QString &name = rec.Name;
    if (!IsNotDotDir(name)) continue;
    if (rec.Attr & faDirectory) {
      // Links to folders are neither entered nor removed.
      if (!(rec.Attr & faReparsePoint)) subDirs << name;
      continue;
    }
    if (IsLinkFile(name) || IsRestoreExcludedName(name) || !Task.Filter.MatchesFilter(name))
      continue;
    const QString b = JoinPath(srcDir, name);
    if (HasBackupCopy(b)) continue;
    SyncList.AddAndSelectItem(name, ftFile, b, JoinPath(destDir, name),
                              FileTimeToDateTime(rec.FindData.ftLastWriteTime), 0,
                              quint32(rec.Attr), false);
    ++Count;
    if (Ctx.Progress) Ctx.Progress->SetActionHint(MakeRelativePath(Source, b));
  }
  FindClose(rec);
  subDirs.sort();
  for (const QString &name : subDirs)
    ScanSyncFiles(Source, Dest, JoinPath(SubDir, name), true, SyncList, Count);
}

void TRestoreRunner::RemoveEmptiedDirs(const QString &Root, const TFileTransferList &SyncList) {
  // Deepest first: the list holds each folder before the folders below it.
  for (int i = SyncList.Count() - 1; i >= 0 && !Stopped(); --i) {
    const TFileTransferInfo *e = SyncList.GetFileTransferInfo(i);
    // A folder of the backup stays (the first folder of each backed-up tree
    // is one): only folders the backup lacks go when they are empty.
    if (e->FType != ftDir || DirectoryExistsXL(e->FSource, false)) continue;
    // Only an empty folder goes, never a link, and never through one.
    DirectoryHandle dir;
    QByteArray name;
    if (OpenParentBelow(Root, e->FDest, dir, name))
      ::unlinkat(dir.Fd(), name.constData(), AT_REMOVEDIR);
  }
}

void TRestoreRunner::Synchronize() {
  // An empty or unreadable backup (a medium not mounted, a wrong folder)
  // must not wipe the destination.
  if (Scan->Counters.Found == 0 || !Scan->Errors.isEmpty()) {
    LogLine(1, QStringLiteral("  *** ") +
                   _("Synchronization skipped: the backup could not be read completely or "
                     "holds no matching file"));
    return;
  }
  for (const TRestoreTarget &t : Targets) {
    if (Stopped()) return;
    const QString d = t.Dest;
    if (R.Restored == 0) LogLine(1, Arrow + _("No matching files for Restore found!"));
    LogLine(1, Arrow + _("Synchronize") + QStringLiteral(": ") + d);
    TFileTransferList sync;
    if (Ctx.Progress) {
      Ctx.Progress->SetActionHint(_("Scanning directories for synchronizing"));
      Ctx.Progress->SetStepStyle(2);
    }
    qint32 n = 0;
    ScanSyncFiles(t.Source, d, QString(), false, sync, n);
    if (!SyncRefusal.isEmpty()) {
      // Nothing of this or any later target is deleted.
      ReportFailure(QStringLiteral("R"), SyncRefusal);
      if (Ctx.Progress) Ctx.Progress->SetStepStyle(0);
      return;
    }
    bool go = n > 0 && !Stopped();
    if (go && Prompt() && Ctx.RestoreUi) {
      TConfirmListRequest req;
      req.Mode = cmCleanupFiles;
      req.Context = cmView;
      req.TaskName = ShownTaskName(Ctx);
      req.Source = d;
      req.Dest = SafeFormat(_("will be synchronized with \"%s\""), {ShortenPath(t.Source, 40)});
      req.Lines << SafeFormat(_("Filter: %s"), {FilterText(Task.Filter)});
      req.Selected = n;
      go = Ctx.RestoreUi->ConfirmFileList(req, sync);
    }
    if (go) {
      if (Ctx.Progress) Ctx.Progress->SetActionHint(_("Deleting files"));
      for (int i = 0; i < sync.Count() && !Stopped(); ++i) {
        const TFileTransferInfo *e = sync.GetFileTransferInfo(i);
        if (e->FType != ftFile || !e->IsSelected) continue;
        const QString rel = MakeRelativePath(AddTrailingDelimiter(d), e->FDest);
        if (Ctx.Progress) Ctx.Progress->UpdatePrompt(ssFile, rel, _("is being deleted"), 0);
        if (const int err = DeleteFileBelow(d, e->FDest)) {
          ReportFailure(QStringLiteral("R"), SafeFormat(_("Error deleting file: \"%s\""), {rel}),
                        err);
        } else {
          ++R.Deleted;
          LogLine(2, QStringLiteral("      ") + SafeFormat(_("File was deleted: \"%s\""), {rel}));
        }
      }
      if (!Task.EmptyDirs) RemoveEmptiedDirs(d, sync);
    }
    if (Ctx.Progress) Ctx.Progress->SetStepStyle(0);
  }
}
