/*
 * Works out where the copies kept by a synchronization lie and recognizes them again by name.
 * Folder turns the directory mode of the settings into a path, and FolderCopy builds on it.
 * FolderHoldsCopies and FileStays test names against the same prefixes and suffixes, so a change
 * in how names are made must be matched there.
 */
#include "SyncCopyPlaces.h"

#include "BackupTask.h"
#include "PathUtils.h"
#include "SecurityCopyNames.h"
#include "StringUtils.h"
#include "SyncNames.h"

namespace {

QString WithoutTrailing(QString Path) {
  while (Path.size() > 1 && Path.endsWith(u'/')) Path.chop(1);
  return Path;
}

QString RelativeTo(const QString &Base, const QString &Path) {
  return Base.isEmpty() ? Path : MakeRelativePath(AddTrailingDelimiter(Base), Path);
}

}  // namespace

TSyncCopyPlaces::TSyncCopyPlaces(const TBackupTaskModel &ATask, const QString &SyncSuffix,
                                 const QString &BaseDir, const QString &DestDir)
    : Task(ATask),
      Sec(ATask.SyncSec),
      FSyncSuffix(SyncSuffix),
      FBaseDir(BaseDir),
      FDestDir(DestDir) {}

// D must end with "/", as names are appended to it directly. With base "/b", entry "/b/C", D
// "/b/C/x/", SubDir "x" and c "S", sdSepDir and sdRootDrive give "/b/C/S/x/", sdRootDir gives
// "/b/S/C/x/" and sdSubDir "/b/C/x/S/".
QString TSyncCopyPlaces::Folder(const QString &D, const QString &SubDir) const {
  const QString c = Sec.DirPrefix + FSyncSuffix;
  const bool belowBase = !FBaseDir.isEmpty() && IsPathInDir(AddTrailingDelimiter(FBaseDir), D);
  TSecDirMode mode = Sec.DirMode;
  // Without the run's base the copies can only be near the entry.
  if (!belowBase && (mode == sdRootDir || mode == sdRootDate || mode == sdRootDrive))
    mode = sdSepDir;
  switch (mode) {
    case sdNone: return D;
    case sdSubDir: return AddTrailingDelimiter(D + c);
    case sdSepDir:
      return AddTrailingDelimiter(JoinPath(JoinPath(WithoutTrailing(FDestDir), c), SubDir));
    case sdRootDrive: {
      QString rest = MakeRelativePath(AddTrailingDelimiter(FBaseDir), D);
      // Takes the first part off rest, so rest must not be used for the path before this.
      const QString drive = CutNextToken(rest, QLatin1Char('/'));
      return AddTrailingDelimiter(
          JoinPath(JoinPath(JoinPath(WithoutTrailing(FBaseDir), drive), c), rest));
    }
    case sdRootDir:
    case sdRootDate:
      return AddTrailingDelimiter(JoinPath(JoinPath(WithoutTrailing(FBaseDir), c),
                                           MakeRelativePath(AddTrailingDelimiter(FBaseDir), D)));
  }
  return D;
}

bool TSyncCopyPlaces::InOwnFolder() const { return Sec.DirMode != sdNone; }

bool TSyncCopyPlaces::FileStays(const QString &Name, const TSyncName &Mapped) const {
  // Copies with a folder of their own do not turn up among the files, so only sdNone needs the
  // test by name.
  return Sec.DirMode == sdNone &&
         !IsNotSyncCopy(Name, Sec.FileSuffix, Mapped.Zip(), Mapped.Gzip(), Mapped.Encrypted());
}

QString TSyncCopyPlaces::FileCopyName(const TSyncName &Mapped, const FILETIME &Time,
                                      const QDateTime &Now) const {
  return MakeSyncCopyNameAt(Mapped.Derived, Sec.FileSuffix, Time, Now) + Mapped.PackExt();
}

bool TSyncCopyPlaces::FolderHoldsCopies(const QString &Name) const {
  const auto keeps = [&](const QString &Prefix) {
    return MatchesWildcard(QString(Prefix + u'*'), Name);
  };
  if (!Task.SyncFiles) return Task.BakFiles && keeps(Task.BakSec.DirPrefix);
  // Must agree with the names made above and below: FolderCopy puts only the prefix before a name
  // for sdNone, while Folder uses prefix and suffix.
  const bool isCopyDir =
      Sec.DirMode == sdNone ? keeps(Sec.DirPrefix) : keeps(Sec.DirPrefix + FSyncSuffix);
  return isCopyDir ||
         (Task.BakFiles && Task.BakSec.DirMode != sdNone && keeps(Task.BakSec.DirPrefix));
}

QString TSyncCopyPlaces::FolderCopy(const QString &D, const QString &SubDir, const QString &Name,
                                    const FILETIME &Time, const QDateTime &Now) const {
  const QString suffix = ExpandSyncDirSuffixAt(Sec.DirSuffix, Time, Now);
  // Beside the originals only the prefix marks a copy: "Docs" with prefix "~" becomes "~Docs" and
  // the suffix. Elsewhere the folder is the mark.
  if (Sec.DirMode == sdNone) return D + Sec.DirPrefix + Name + suffix;
  return Folder(D, SubDir) + Name + suffix;
}

QString TSyncCopyPlaces::ShownTarget(const QString &Target) const {
  // The leading "/" marks a path that counts from the run's base instead of the entry's folder.
  return Sec.DirMode == sdSubDir || Sec.DirMode == sdSepDir || Sec.DirMode == sdNone
             ? RelativeTo(FDestDir, Target)
             : QLatin1Char('/') + RelativeTo(FBaseDir, Target);
}
