/*
 * Copies the versions chosen by a schedule scan to the target, one candidate after the other. Run
 * splits the relative name into folder and file, makes the folder, then restores a link itself or
 * hands a file to the RestoreFile hook. The result code decides which counters move.
 */
#include "ScheduleRestore.h"

#include "ExtFileTools.h"
#include "FileErrors.h"
#include "FileUtils.h"
#include "PathUtils.h"
#include "Translation.h"

qint64 RestoredSize(const QString &Backup, const TFileCopyInfo &Info) {
  TGzFileInfo gz;
  if (Info.ZipCompressed) {
    // An unreadable header falls through to the last line, so the size on disk stands in.
    if (GetZipFileInfo(Backup, gz) == 0 && gz.USize >= 0) return gz.USize;
  } else if (Info.Compressed) {
    if (GetGzFileInfo(Backup, gz) && gz.USize >= 0) return gz.USize;
  } else if (Info.Encrypted) {
    // A 1030-byte file counts as 1000; one shorter than 30 bytes counts as 0, not negative.
    return qMax<qint64>(0, GetFileSize64(Backup) - 30);
  }
  return Info.IsLink ? 0 : GetFileSize64(Backup);
}

void TScheduleRestore::Run(const TCandidateList &List, const QString &Target) {
  TDestFolders folders(Target, false);
  const QString target = folders.Target() + u'/';
  const int n = List.Count();
  for (const TCandidate &c : List.Items()) {
    if (Cancelled || !H.IsRestoring()) break;
    const QString &src = c.Info.Source;
    // "a/b/x.txt" gives rel "a/b" and name "x.txt"; without a slash, -1 + 1 = 0 keeps the whole
    // name.
    const qsizetype slash = c.Name.lastIndexOf(u'/');
    const QString rel = slash < 0 ? QString() : c.Name.left(slash);
    const QString name = c.Name.mid(slash + 1);
    const QString destDir = rel.isEmpty() ? folders.Target() : JoinPath(folders.Target(), rel);
    if (H.ShowFileName) H.ShowFileName(c.Name);
    H.Log(_("Restore: ") + c.Name + _(" to ") + target);
    const qint64 size = RestoredSize(src, c.Info);
    // Counted before the outcome is known, so kept, skipped and failed files are included.
    TotalBytes += size;
    int result;
    if (!folders.Make(rel))
      result = FileError(errCreateDirectory);
    else if (c.Info.IsLink)
      result = RestoreLink(src, JoinPath(destDir, name), H);
    else
      result = H.RestoreFile ? H.RestoreFile(src, c.Info, destDir, name) : FileError(errOpenFile);
    switch (result) {
      case 0:
        ++Restored;
        RestoredBytes += size;
        if (H.ShowRestoreCount) H.ShowRestoreCount(Restored, n);
        break;
      case drKept:
        H.Log(QStringLiteral("   => ") + _("An existing file was not overwritten"));
        break;
      case drSkipped: break;
      case drCancelled: Cancelled = true; break;
      default:
        ++Errors;
        H.Log(QStringLiteral("  *** ") + FileErrorText(result));
        if (H.AddError) H.AddError(_("Error restoring file: "), src, result);
    }
    H.Wait();
  }
}
