/*
 * Walks the directory of a zip archive and either restores the chosen entries or lists them for a
 * preview. Chosen picks the files for both, so the file lines of a preview match what a restore
 * examines. The restore goes over the same directory twice, files first and folder entries second,
 * because writing a file into a folder changes that folder's time again. The archive's reader
 * lives in the run during both passes, and the counts go back through Counts or Preview.
 */
#include "DirectoryRestoreZip.h"

#include "CvRestoreRun.h"
#include "FileErrors.h"
#include "FileUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "Translation.h"
#include "ZipUtilsRead.h"

#include <QCoreApplication>

namespace {

constexpr int kZipBuffer = 524288;

QString FolderName(const QString &Entry) {
  QString name = Entry;
  while (name.endsWith(u'/')) name.chop(1);
  return name;
}

QString FileNamePart(const QString &Entry) { return Entry.mid(Entry.lastIndexOf(u'/') + 1); }

// The filter sees only the last part of the name, while Inner is compared with the whole entry:
// "docs/a.txt" is tested as "a.txt" by the filter and in full against an Inner such as "docs".
bool Chosen(const QString &Entry, const QString &Inner, const TDirectoryScanOptions &Options) {
  return Options.Filter.MatchesFilter(FileNamePart(Entry)) &&
         (Inner.isEmpty() || Entry.startsWith(Inner, Qt::CaseInsensitive));
}

}  // namespace

void RestoreDirectoryFromZip(TRestoreRun &Run, TSkipPasswordScope &Scope, const QString &Archive,
                             const QString &Inner, const TDirectoryScanOptions &Options,
                             TDirectoryRestore &Counts) {
  const TRestoreHooks &h = Scope.Hooks;
  QString target = Run.Target();
  while (target.size() > 1 && target.endsWith(u'/')) target.chop(1);
  Run.RZip = std::make_unique<TZipRead>(Archive, QByteArray(), 0, kZipBuffer);
  // The window stays responsive while the archive is read.
  Run.RZip->OnIdle = [&Run] { Run.Pump(); };
  // The reader goes with the mode, also when the run was stopped.
  struct Release {
    TRestoreRun &R;
    ~Release() { R.RZip.reset(); }
  } release{Run};
  Run.AddLogLine(_("Restore files from zip archive") + QStringLiteral(": ") + Archive);
  // A password the run already has is handed to the reader before any entry is read.
  if (!Run.CryptPwd.isEmpty()) Run.RZip->InitEncryption(Run.CryptPwd, 0);
  Run.RZip->ReadDirectory();
  const TZipDirectory &dir = Run.RZip->Directory();
  for (int i = 0; i < dir.Count(); ++i) {
    h.Wait();
    // Tested after Wait, so that a stop that came in while waiting ends the loop before the next
    // file.
    if (Counts.Cancelled || !h.IsRestoring()) break;
    const QString entry = dir.Strings(i);
    if (dir.Objects(i)->IsDir || !Chosen(entry, Inner, Options)) continue;
    ++Counts.Examined;
    if (h.ShowFileName) h.ShowFileName(entry);
    Run.AddLogLine(QStringLiteral("  ->  ") + _("Restore: ") + entry + _(" to ") + Run.Target());
    const int result = Scope.RestoreZipEntry(i, target, entry);
    switch (result) {
      case 0: ++Counts.Restored; break;
      case drKept:
        Run.AddLogLine(QStringLiteral("   => ") + _("An existing file was not overwritten"));
        break;
      case drSkipped: break;
      case drCancelled: Counts.Cancelled = true; break;
      default:
        ++Counts.Errors;
        Run.AddLogLine(QStringLiteral("  *** ") + FileErrorText(result));
        Run.AddError(_("Error restoring file: "), Archive + u':' + entry, result);
    }
  }
  if (Counts.Cancelled || !h.IsRestoring()) return;
  // The folders' times and attributes, after all files. Empty folders of
  // the archive are made only when they are to be restored.
  TDestFolders folders(target, false);
  for (int i = 0; i < dir.Count(); ++i) {
    const TPkHeader *pk = dir.Objects(i);
    const QString entry = FolderName(dir.Strings(i));
    if (!pk->IsDir || entry.isEmpty() ||
        !(Inner.isEmpty() || entry.startsWith(Inner, Qt::CaseInsensitive)))
      continue;
    QString rel;
    if (!SafeRelativeName(entry, rel)) continue;  // a name that would lead outside
    const QString path = JoinPath(target, rel);
    int code = 0;
    // A missing folder is no error when EmptyDirs is off: the code stays 0 and the entry is passed
    // over. With EmptyDirs on it is made here, and only a failure of Make is reported. For a
    // folder that is there, time and then attributes follow, and the first failing step gives the
    // code.
    if (!folders.Exists(rel) && (!Options.EmptyDirs || !folders.Make(rel)))
      code = Options.EmptyDirs ? FileError(errCreateDirectory) : 0;
    else if (SetDosFileTimeXL(path, int(pk->TimeStamp), false) != 0)
      code = FileError(errTimestamp);
    else if (pk->Attr && ChangeFileAttrXL(path, pk->Attr & faSettable, false, false) != 0)
      code = FileError(errAttributes);
    if (code == 0) continue;
    ++Counts.Errors;
    Run.AddError(_("Error restoring directory: "), Archive + u':' + entry, code);
  }
}

void PreviewZipContents(const QString &Archive, const QString &Inner,
                        const TDirectoryScanOptions &Options, TDirectoryPreview &Preview) {
  TZipRead zip(Archive, QByteArray(), 0, kZipBuffer);
  zip.OnIdle = [] { QCoreApplication::processEvents(); };
  zip.ReadDirectory();
  const TZipDirectory &dir = zip.Directory();
  // The line of the latest folder entry. Files ahead of the first folder entry find -1 and count
  // for no group; the entries "docs/", "docs/a" and "docs/b" give the line "*./docs" the number 2.
  qsizetype group = -1;
  for (int i = 0; i < dir.Count(); ++i) {
    const TPkHeader *pk = dir.Objects(i);
    const QString entry = dir.Strings(i);
    if (pk->IsDir) {
      group = Preview.Lines.size();
      Preview.Lines.append({QStringLiteral("*./") + FolderName(entry), 0});
      continue;
    }
    if (!Chosen(entry, Inner, Options)) continue;
    TFileCopyInfo info(entry, DosTimeToDateTime(int(pk->TimeStamp)), pk->USize);
    Preview.Lines.append({PreviewFileLine(FileNamePart(entry), info), 0});
    if (group >= 0) ++Preview.Lines[group].second;
    ++Preview.Count;
    Preview.Size += pk->USize;
  }
}
