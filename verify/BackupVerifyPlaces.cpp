/*
 * Works out where the verify window should look for a task's backup and for its source files. The
 * first directory entry, its drive and the zip name are found once; the switch then combines them
 * as the destination layout demands. A place that a layout does not set stays empty.
 */
#include "BackupVerifyPlaces.h"

#include "BackupRun.h"
#include "CvUtils.h"
#include "PathUtils.h"

namespace {

// The size check spares the root: "/a//" becomes "/a", while "/" stays.
QString WithoutTrailing(QString Path) {
  while (Path.size() > 1 && Path.endsWith(u'/')) Path.chop(1);
  return Path;
}

// The path below its drive with a trailing "/" (empty for the drive itself).
QString BelowDrive(const QString &Path, const QString &Drive) {
  const QString rel = MakeRelativePath(AddTrailingDelimiter(Drive), WithoutTrailing(Path));
  // Empty for the drive itself, so callers can append the zip name directly without a stray "./".
  return rel.isEmpty() || rel == QLatin1String(".") ? QString() : AddTrailingDelimiter(rel);
}

}  // namespace

TVerifyPlaces BackupVerifyPlaces(const TBackupTaskModel &Task, const QString &Documents) {
  const QString first = Task.DirList.empty() ? QString() : WithoutTrailing(Task.DirList[0].SPath);
  const QString dest = Task.Destination;
  const QString drive = first.isEmpty() ? QString() : DriveOfPath(first);
  const QString driveDir = AddTrailingDelimiter(drive);
  const QString zip = MakeZipName(Task, Task.ZipName);
  TVerifyPlaces p;
  switch (Task.DestMethod()) {
    case TDestMethod::PerDrive: p.Source = dest; break;
    case TDestMethod::FullPath:
      p.Source = dest;
      p.Dest = driveDir;
      break;
    case TDestMethod::OneFolder:
      p.Source = dest;
      p.Dest = first;
      break;
    case TDestMethod::PerRootFolder:
      p.Source = dest;
      p.Dest = first.isEmpty() ? QString() : GetParentDir(first);
      break;
    case TDestMethod::OneZip:
      p.Source = JoinPath(dest, zip);
      p.Dest = driveDir;
      break;
    case TDestMethod::ZipPerRootFolder:
      p.Source = JoinPath(dest, AddFileExtension(GetLastDirName(first) + ZipSuffixOf(Task),
                                                 QStringLiteral(".zip"), 0));
      p.Dest = first;
      break;
    case TDestMethod::ZipPerDriveFolder:
      p.Source =
          JoinPath(dest, MakeDriveDirName(Task.DriveId, drive) + BelowDrive(first, drive) + zip);
      p.Base = dest;
      break;
    default:
      p.Source = JoinPath(dest, BelowDrive(first, drive) + zip);
      p.Base = dest;
      p.Dest = driveDir;
      break;
  }
  // Comes after the switch because it replaces whatever the layout chose: without a first entry,
  // those values have no source folder to rest on.
  if (first.isEmpty()) p.Dest = Documents;
  return p;
}
