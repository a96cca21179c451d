/*
 * Tests whether sources, destination and backup method of a task fit together, and words the
 * message for the first conflict found. CheckTaskForRun chains the checks and stops at the first
 * failure, while CheckSourceForMethod and FindOverlappingEntry can also test one path against the
 * sources already listed. Folders are compared through ComparablePath, and drives through
 * DriveOfPath or the volume name. Nothing is kept between calls, but CheckSourceAndDestination,
 * and through it CheckTaskForRun, writes the tidied destination back into the task.
 */
#include "TaskChecks.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "PathUtils.h"
#include "Translation.h"
#include "VolumeInfo.h"

#include <QDir>

namespace {

bool IsShareText(const QString &Path) { return Path.startsWith(QLatin1String("//")); }

// The path whose components are compared: a share keeps its "//" and is
// only cleaned (its folders cannot be resolved here); anything else becomes
// absolute and clean, with the links of its existing part resolved.
QString ComparablePath(const QString &Path) {
  if (Path.isEmpty()) return Path;
  // cleanPath() would fold the leading "//" into one slash on Unix, so one slash is set aside and
  // put back: "//srv/a/../b" is cleaned as "/srv/a/../b" and becomes "//srv/b".
  if (IsShareText(Path)) return QStringLiteral("/") + QDir::cleanPath(Path.mid(1));
  return VolumeSystem::ResolvePath(Path);
}

bool SameText(const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// The folder name a source gives its destination folder under methods 3
// and 5; compared ignoring case (see HasDuplicateLastDirs).
QString LastDirKey(const QString &Path) { return GetLastDirName(Path).toCaseFolded(); }

bool OnReferenceDrive(const TExtensionList &Entry, const QString &Drive, const QString &Volume) {
  if (DriveOfPath(Entry.SPath) == Drive) return true;
  // An equal volume name also counts as the same drive. The name must not be empty, or two sources
  // without one would seem to share a drive.
  return !Volume.isEmpty() && SameText(Entry.VName, Volume);
}

// Row is the index in DirList of the source at fault; -1 means that the message concerns no single
// row.
TTaskCheck Failed(TTaskCheckCode Code, const QString &Text, int Row = -1) {
  return TTaskCheck{Code, Text, Row};
}

}  // namespace

// Both methods that separate by root directory share one caption, so a message that must tell
// plain files from archives adds SeparateFilesCaption or ZipArchivesCaption. An unknown method
// gives an empty text.
QString DestModeCaption(TDestMethod Method) {
  switch (Method) {
    case TDestMethod::PerDrive: return _("Separate directories for drives");
    case TDestMethod::FullPath: return _("Full original directory structure");
    case TDestMethod::OneFolder: return _("One directory without full path");
    case TDestMethod::PerRootFolder: return _("Separated by root directory");
    case TDestMethod::OneZip: return _("All files into one zip archive");
    case TDestMethod::ZipPerRootFolder: return _("Separated by root directory");
    case TDestMethod::ZipPerDriveFolder: return _("Separated by drive and subdirectory");
    case TDestMethod::ZipPerFolder: return _("Separated by subdirectory");
    default: return QString();
  }
}

QString SeparateFilesCaption() { return _("Separate files"); }
QString ZipArchivesCaption() { return _("Zip archive(s)"); }

// The order of the arguments matters: Dir is the outer folder, Path the one looked for inside it.
// An empty text on either side never counts as an overlap.
bool PathLiesIn(const QString &Dir, const QString &Path) {
  if (Dir.isEmpty() || Path.isEmpty()) return false;
  return IsPathInDir(ComparablePath(Dir), ComparablePath(Path));
}

// Every source is compared with the first one only. SourceType may be null; otherwise it receives
// the file system of the first source even when the answer is false, and fsNotAvail for an empty
// list, which itself counts as one drive.
bool SourcesOnOneDrive(const TBackupTaskModel &Task, TFileSystem *SourceType) {
  if (SourceType) *SourceType = fsNotAvail;
  if (Task.DirList.empty()) return true;
  const TExtensionList &first = Task.DirList.front();
  if (SourceType) *SourceType = GetFileSystem(first.SPath);
  const QString drive = DriveOfPath(first.SPath);
  for (size_t i = 1; i < Task.DirList.size(); ++i)
    if (!OnReferenceDrive(Task.DirList[i], drive, first.VName)) return false;
  return true;
}

// Gives false at once for methods that do not name destination folders after the sources.
// Otherwise each pair is compared once, ignoring case: last folders "Docs" and "docs" are
// duplicates.
bool HasDuplicateLastDirs(const TBackupTaskModel &Task) {
  const size_t n = Task.DirList.size();
  const TDestMethod method = Task.DestMethod();
  if (!(method == TDestMethod::PerRootFolder ||
        (method == TDestMethod::ZipPerRootFolder && n >= 2)))
    return false;
  for (size_t i = 0; i < n; ++i) {
    const QString name = LastDirKey(Task.DirList[i].SPath);
    // Sources without a last folder name are passed over, so two of them are not reported as
    // duplicates.
    if (name.isEmpty()) continue;
    for (size_t j = i + 1; j < n; ++j)
      if (LastDirKey(Task.DirList[j].SPath) == name) return true;
  }
  return false;
}

// With an empty Path the listed sources are checked against each other and Volume is ignored;
// otherwise Path and Volume describe a candidate that is checked against the list. ExceptIndex
// leaves out one row, such as the one the candidate would replace; -1 leaves out none. An empty
// list passes.
TTaskCheck CheckSourceForMethod(const TBackupTaskModel &Task, const QString &Path,
                                const QString &Volume, int ExceptIndex) {
  const int n = int(Task.DirList.size());
  if (n == 0) return {};
  const TDestMethod method = Task.DestMethod();
  if (ByRootFolder(method)) {
    bool unique = true;
    if (Path.isEmpty()) {
      unique = !HasDuplicateLastDirs(Task);
    } else {
      const QString last = LastDirKey(Path);
      for (int i = 0; i < n && unique && !last.isEmpty(); ++i)
        if (i != ExceptIndex && LastDirKey(Task.DirList[size_t(i)].SPath) == last) unique = false;
    }
    if (unique) return {};
    return Failed(TTaskCheckCode::UniqueLastDirs,
                  SafeFormat(_("The selected method \"%s\" requires\r\nunique names of the last "
                               "subdirectory of each selected path!"),
                             {DestModeCaption(TDestMethod::PerRootFolder)}));
  }
  if (OneSourceDrive(method)) {
    QString drive, volume;
    int start = 0;
    if (Path.isEmpty()) {
      drive = DriveOfPath(Task.DirList.front().SPath);
      volume = Task.DirList.front().VName;
      // The first source supplies the reference here, so the comparison starts with the second.
      start = 1;
    } else {
      drive = DriveOfPath(Path);
      volume = Volume;
    }
    for (int i = start; i < n; ++i) {
      if (i == ExceptIndex) continue;
      if (!OnReferenceDrive(Task.DirList[size_t(i)], drive, volume))
        return Failed(
            TTaskCheckCode::SeveralDrives,
            SafeFormat(_("If a task contains more than one source drive, you must use\r\n"
                         "either the method \"%s\" and \"%s\"\r\nor \"%s\" and \"%s\"!"),
                       {SeparateFilesCaption(), DestModeCaption(TDestMethod::PerDrive),
                        ZipArchivesCaption(), DestModeCaption(TDestMethod::ZipPerDriveFolder)}),
            i);
    }
  }
  return {};
}

// Destinations on FTP and methods that make a folder per drive are exempt. Sources are matched by
// DriveOfPath alone; their volume names play no part.
bool DestIsSourceDriveRoot(const TBackupTaskModel &Task) {
  if (Task.BuFtp || FoldersPerDrive(Task.DestMethod())) return false;
  const QString dest = ResolveVolumePath(Task.Destination, false);
  if (dest.isEmpty()) return false;
  const QString root = DriveOfPath(dest);
  // The destination is a root when the drive it lies on is the destination itself. Both go through
  // ComparablePath, so that a different spelling of the same folder does not hide this.
  if (root.isEmpty() || ComparablePath(root) != ComparablePath(dest)) return false;
  for (const TExtensionList &entry : Task.DirList)
    if (!entry.SPath.isEmpty() && DriveOfPath(entry.SPath) == root) return true;
  return false;
}

// Strips trailing blanks from the folder names and fills empty ones: "/backup//daily /" becomes
// "/backup/NewDir/daily".
QString NormaliseDestinationPath(const QString &Path) {
  if (Path.isEmpty()) return Path;
  QString rest = Path;
  QString head;
  if (IsShareText(rest)) {
    head = QStringLiteral("//");
    rest = rest.mid(2);
  }
  // The root stays as it is; one trailing delimiter ends the path and is no
  // empty last component.
  if (rest == QLatin1String("/")) return head + rest;
  // Only one delimiter is dropped, so a second one still leaves an empty component: "/a//" becomes
  // "/a/NewDir".
  if (rest.size() > 1 && rest.endsWith(QLatin1Char('/'))) rest.chop(1);
  QStringList parts = rest.split(QLatin1Char('/'));
  // Starts at 1 because the first part is the empty text before a leading "/", which must stay
  // empty to keep the path absolute. For a share it is the first name after "//", which is left as
  // it is.
  for (qsizetype i = 1; i < parts.size(); ++i) {
    QString &part = parts[i];
    while (!part.isEmpty() && part.back() == QLatin1Char(' ')) part.chop(1);
    if (part.isEmpty()) part = QStringLiteral("NewDir");
  }
  return head + parts.join(QLatin1Char('/'));
}

TTaskCheck CheckSourceAndDestination(TBackupTaskModel &Task) {
  if (Task.DirList.empty())
    return Failed(TTaskCheckCode::NoSources,
                  _("You must select at least one directory for backup!"));
  if (Task.BuFtp) {
    if (Task.FtpPar.Host.isEmpty() || Task.FtpPar.Username.isEmpty())
      return Failed(TTaskCheckCode::FtpIncomplete, _("Please specify FTP server and username"));
    // The remaining tests compare local folders and do not apply to an FTP destination.
    return {};
  }
  if (Task.Destination.isEmpty())
    return Failed(TTaskCheckCode::NoDestination,
                  _("Please select a destination directory for your backup!"));
  // Must come before dest is computed, so that the overlap tests see the same path that the task
  // keeps.
  Task.Destination = NormaliseDestinationPath(Task.Destination);
  const QString dest = ResolveVolumePath(Task.Destination, false);
  const QString overlap = _("Overlapping of source and destination directories is not allowed!");
  for (size_t i = 0; i < Task.DirList.size(); ++i) {
    const TExtensionList &entry = Task.DirList[i];
    // Methods 0 and 4 put the copies below folders of their own (per drive,
    // or into one archive), so a destination inside a source is allowed.
    const TDestMethod method = Task.DestMethod();
    if (method != TDestMethod::PerDrive && method != TDestMethod::OneZip &&
        PathLiesIn(entry.SPath, dest))
      return Failed(TTaskCheckCode::Overlap, overlap, int(i));
  }
  for (size_t i = 0; i < Task.DirList.size(); ++i) {
    const TExtensionList &entry = Task.DirList[i];
    // The opposite direction, a source inside the destination, is refused under every method, but
    // only for sources whose SubDirMode is sdmNormal.
    if (entry.SubDirMode == sdmNormal && PathLiesIn(dest, entry.SPath))
      return Failed(TTaskCheckCode::Overlap, overlap, int(i));
  }
  return {};
}

// Checks the text without changing it. In ":Backup:/daily" the closing colon is at 7, "Backup" is
// checked as the label, and "/daily" goes on to the test of its components.
bool IsLegalDestination(const QString &Text) {
  QString path = Text;
  if (IsShareText(path)) path = path.mid(2);
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
  if (path.startsWith(QLatin1Char(':'))) {
    // ":label:/rest": the label must be a legal name.
    const qsizetype close = path.indexOf(QLatin1Char(':'), 1);
    // A label that is opened but never closed makes the whole destination illegal.
    if (close < 0) return false;
    if (!IsValidFileName(path.mid(1, close - 1))) return false;
    path = path.mid(close + 1);
  }
  const QStringList parts = path.split(QLatin1Char('/'));
  for (const QString &part : parts)
    if (!IsValidFileName(part)) return false;
  return true;
}

// The destination is checked as entered; only the last step rewrites it, so a task that fails
// earlier keeps its text unchanged.
TTaskCheck CheckTaskForRun(TBackupTaskModel &Task) {
  if (!Task.BuFtp && !IsLegalDestination(Task.Destination))
    return Failed(TTaskCheckCode::IllegalDestination,
                  _("Illegal character in destination directory!"));
  if (DestIsSourceDriveRoot(Task))
    return Failed(TTaskCheckCode::DestIsSourceRoot,
                  SafeFormat(_("Your destination is the root directory of the source drive!\r\n"
                               "Select another destination path or the backup method \"%s\"!"),
                             {DestModeCaption(TDestMethod::PerDrive)}));
  // The empty path selects the check of the whole list, with no row left out.
  TTaskCheck check = CheckSourceForMethod(Task, QString(), QString(), -1);
  if (!check.Passed()) return check;
  return CheckSourceAndDestination(Task);
}

// Returns the first matching row or -1. Sources inside Path are searched first over the whole
// list, so such a row wins over an earlier row that contains Path.
int FindOverlappingEntry(const TBackupTaskModel &Task, const QString &Path, bool BothWays,
                         int ExceptIndex) {
  const int n = int(Task.DirList.size());
  for (int i = 0; i < n; ++i) {
    const TExtensionList &entry = Task.DirList[size_t(i)];
    if (i != ExceptIndex && entry.SubDirMode == sdmNormal && PathLiesIn(Path, entry.SPath))
      return i;
  }
  // In this direction SubDirMode is not considered: a source that contains Path counts whatever
  // its mode.
  if (BothWays) {
    for (int i = 0; i < n; ++i)
      if (i != ExceptIndex && PathLiesIn(Task.DirList[size_t(i)].SPath, Path)) return i;
  }
  return -1;
}

int FindOverlappingEntry(const TBackupTaskModel &Task, const QString &Path, int ExceptIndex) {
  return FindOverlappingEntry(Task, Path, true, ExceptIndex);
}

// Zip methods give 1 whatever the flags say. Otherwise 2 and 3 need both ClearDest and UseArch,
// with ArchBit choosing 3; without ClearDest the result is 0 and the other two flags have no
// effect.
int BackupModeIndex(const TBackupTaskModel &Task) {
  if (Task.ZipMethod()) return 1;
  if (!Task.ClearDest) return 0;
  if (Task.UseArch) return Task.ArchBit ? 3 : 2;
  return Task.ArchBit ? 1 : 0;
}

// The two warnings are independent, so the list holds none, one or both, with the one about
// deleted source files first.
QStringList RiskyOptionWarnings(const TBackupTaskModel &Task) {
  QStringList warnings;
  if (Task.DeleteFile)
    warnings << _(
        "You selected the option \"Delete source files after backup\"!\r\n"
        "After a successful backup, the files will be deleted at source!\r\n");
  // Zip methods must be excluded by name, because BackupModeIndex gives 1 for them and they would
  // otherwise get this warning.
  if (BackupModeIndex(Task) > 0 && !Task.ZipMethod())
    warnings << _(
        "You selected one of the backup modes \"Full\", \"Differential\" or "
        "\"Incremental\"!\r\nThis will delete the destination directory before "
        "backup!\r\n");
  return warnings;
}
