// Synchronisation after a restore of separate files: the destination files
// that have no copy in the backup are deleted.

#include "CvUtils.h"
#include "ExtFileTools.h"
#include "FileUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "ProgressSink.h"
#include "RestoreRunner.h"
#include "RestoreUi.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "TaskLog.h"
#include "Translation.h"

namespace {

const QString Arrow = QStringLiteral("  ->  ");

bool HasBackupCopy(const QString &B) {
  for (const char *ext : {"", ".enc", ".gz", ".gze", ".cvlink"})
    if (FileExistsXL(B + QLatin1String(ext), false)) return true;
  return ZipCopyExists(B);
}

}  // namespace

void TRestoreRunner::ScanSyncFiles(const QString &Source, const QString &Dest,
                                   const QString &SubDir, TFileTransferList &SyncList,
                                   qint32 &Count) {
  if (Stopped()) return;
  const QString destDir = JoinPath(Dest, SubDir);
  const QString srcDir = JoinPath(Source, SubDir);
  if (Ctx.Progress) Ctx.Progress->SetPrompt(destDir);
  if (SubDir.isEmpty()) {
    SyncList.AddItem(ShortenPath(destDir, 50), ftRoot, destDir, destDir, QDateTime(), 0);
    SyncList.AddAndSelectItem(destDir, ftDir, srcDir, destDir, QDateTime(), 0);
  } else {
    SyncList.AddAndSelectItem(QStringLiteral("./") + SubDir, ftDir, srcDir, destDir, QDateTime(),
                              0);
  }
  QStringList subDirs;
  TSearchRec rec;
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
    ScanSyncFiles(Source, Dest, JoinPath(SubDir, name), SyncList, Count);
}

bool TRestoreRunner::RemoveEmptyDirs(const QString &Root, const QString &SubDir) {
  const QString dir = JoinPath(Root, SubDir);
  if (!DirectoryExistsXL(dir, false) || IsReparsePointXL(dir)) return true;
  int count = 0;
  TSearchRec rec;
  for (int r = FindFirstXL(AddTrailingDelimiter(dir) + QLatin1Char('*'), faAnyFile, rec); r == 0;
       r = FindNext(rec)) {
    if (!IsNotDotDir(rec.Name)) continue;
    if ((rec.Attr & faDirectory) && !(rec.Attr & faReparsePoint)) {
      if (!RemoveEmptyDirs(Root, JoinPath(SubDir, rec.Name))) ++count;
    } else {
      ++count;
    }
  }
  FindClose(rec);
  if (Stopped()) return false;
  // The destination folder itself stays: it is the user's.
  if (count > 0 || SubDir.isEmpty()) return false;
  return RemoveDirectoryXL(dir) == 0;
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
    ScanSyncFiles(t.Source, d, QString(), sync, n);
    bool go = n > 0 && !Stopped();
    if (go && Prompt() && Ctx.RestoreUi) {
      TConfirmListRequest req;
      req.Mode = cmCleanupFiles;
      req.Context = cmView;
      req.TaskName = Ctx.TaskFile;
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
        if (const int err = DeleteFileXL(e->FDest, true)) {
          ++R.Errors;
          Log->WriteErrorToLog(QStringLiteral("R"),
                               SafeFormat(_("Error deleting file: \"%s\""), {rel}), err);
        } else {
          ++R.Deleted;
          LogLine(2, QStringLiteral("      ") + SafeFormat(_("File was deleted: \"%s\""), {rel}));
        }
      }
      if (!Task.EmptyDirs && sync.Count() > 0) RemoveEmptyDirs(d, QString());
    }
    if (Ctx.Progress) Ctx.Progress->SetStepStyle(0);
  }
}
