/*
 * Walks the listing once, in order, and restores what is selected in it. An archive entry opens
 * the reader in Run.RZip, and the file entries after it are extracted through that reader until
 * the next archive entry replaces it, so the list order must be kept. Events are pumped during
 * reading, between files and while paused, which is how Pause and Stop take effect in the middle
 * of the loop.
 */
#include "ZipRestore.h"

#include "CvFileList.h"
#include "CvRestoreRun.h"
#include "FileErrors.h"
#include "Translation.h"
#include "ZipUtilsRead.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <optional>

namespace {

// The folder of a directory entry below the target: the target itself for
// the top, else only a relative path that stays inside it.
bool FolderBelow(const QString &Target, const QString &Dest, QString &Path) {
  if (Dest.isEmpty()) {
    Path = Target;
    return true;
  }
  return ZipEntryTargetPath(Target, Dest, Path);
}

}  // namespace

ZipRestoreCounts RestoreZipSelection(TRestoreRun &Run, const TFileTransferList &List,
                                     const QString &CryptPwd, int KeyMode, bool EmptyDirs,
                                     const ZipRestoreHooks &Hooks) {
  ZipRestoreCounts counts;
  // A password the run already has wins over the listing's. This must come before the loop, which
  // hands Run.CryptPwd to every reader it opens.
  if (Run.CryptPwd.isEmpty()) Run.CryptPwd = CryptPwd.toUtf8();
  // Counted ahead of the loop, so that the progress display has its total at the first file.
  int total = 0;
  for (int i = 0; i < List.Count(); ++i)
    if (IsFileEntry(List.GetFileType(i)) && List.GetSelected(i)) ++total;
  auto pump = [&Run] {
    if (Run.ProcessEvents)
      Run.ProcessEvents();
    else
      QCoreApplication::processEvents();
  };
  const QString target = Run.Target();
  std::optional<TSkipPasswordScope> skip;
  // The scope exists only when the hook is set, and then stays in force until the function
  // returns.
  if (Hooks.AskPasswordSkip) skip.emplace(Run, Hooks.AskPasswordSkip);
  bool zipBroken = false;
  for (int i = 0; i < List.Count() && Run.Restoring(); ++i) {
    // Sleeping in steps of 100 ms keeps a paused run cheap, while pumping lets the click that
    // resumes or stops it arrive.
    while (Run.Paused() && Run.Restoring()) {
      QThread::msleep(100);
      pump();
    }
    if (!Run.Restoring()) break;
    const TFileTransferInfo *e = List.GetFileTransferInfo(i);
    if (e->FType == ftZipName) {
      // The previous reader is released before the next archive is opened, and a failure of the
      // previous archive no longer counts.
      Run.RZip.reset();
      zipBroken = false;
      Run.AddLogLine(_("Restore files from zip archive") + QStringLiteral(": ") + e->FSource);
      try {
        Run.RZip =
            std::make_unique<TZipRead>(e->FSource, Run.CryptPwd, KeyMode, ZipRestoreBufferSize);
        // The window stays responsive while the archive is read.
        Run.RZip->OnIdle = pump;
        Run.RZip->ReadDirectory();
      } catch (const EZipError &x) {
        // Its members cannot be restored: said once for the archive.
        Run.RZip.reset();
        zipBroken = true;
        // An exception without a code of its own is reported as a read error marked with feZip.
        const int code = x.ZipError ? x.ZipError : FileError(errReadFile) | feZip;
        Run.AddLogLine(QStringLiteral("  *** ") + FileErrorText(code));
        Run.AddError(_("Error restoring file: "), e->FSource, code);
        ++counts.Errors;
      }
    } else if ((e->FType == ftDir || (e->FType == ftEmpty && EmptyDirs)) && e->IsSelected) {
      QString folder;
      if (!FolderBelow(target, e->FDest, folder) || !QDir().mkpath(folder)) {
        Run.AddLogLine(QStringLiteral("  *** ") + FileErrorText(FileError(errCreateDirectory)) +
                       QStringLiteral(": ") + e->FDest);
        Run.AddError(_("Error restoring directory: "), e->FDest, FileError(errCreateDirectory));
        ++counts.Errors;
      }
    } else if (IsFileEntry(e->FType) && e->FromZip && e->IsSelected) {
      // Members of an unreadable archive are passed over silently: with 50 selected files in it,
      // Errors rises by 1 and Examined by 0.
      if (zipBroken) continue;
      ++counts.Examined;
      if (Hooks.ShowFileName) Hooks.ShowFileName(e->FSource);
      Run.AddLogLine(QStringLiteral("  ->  ") + _("Restore: ") + e->FSource + _(" to ") + target);
      QString dest;
      // Without a reader, as for a file entry that no archive entry precedes, the file fails with
      // a read error.
      const int r = !Run.RZip ? FileError(errReadFile) | feZip
                    : skip    ? skip->RestoreZipEntry(e->DirIndex, target, e->FDest)
                              : Run.RestoreZipEntry(e->DirIndex, target, e->FDest, dest, false);
      // The named results are tested before r > 0, which takes any other positive value as an
      // error code. A kept file adds to Examined but not to Copied, Skipped or Errors.
      if (r == drSkipped) {
        ++counts.Skipped;
      } else if (r == rrKept) {
        Run.AddLogLine(QStringLiteral("   => ") + _("An existing file was not overwritten"));
      } else if (r == rrCancelled) {
        counts.Cancelled = true;
        break;
      } else if (r > 0) {
        Run.AddLogLine(QStringLiteral("  *** ") + FileErrorText(r));
        Run.AddError(_("Error restoring file: "), e->FName, r);
        ++counts.Errors;
      } else if (r == rrRestored) {
        ++counts.Copied;
        if (Hooks.ShowRestoreCount) Hooks.ShowRestoreCount(counts.Copied, total);
      }
      pump();
    }
  }
  // Reached after Stop and Cancel too, so the last archive does not stay open in the run.
  Run.RZip.reset();
  return counts;
}
