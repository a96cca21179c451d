/*
 * Creates directory entries for a task and refreshes what is known about their sources.
 * NewDirEntry makes the entry, and MakeFilesEntry can narrow it to given file names through a
 * subfolder pattern and a name filter. UpdateDirAvailability later resolves each source again and
 * renews SPath, from which CommonSourceVolume reads the drives it compares.
 */
#include "BackupDirEntries.h"

#include "BackupDirPatterns.h"
#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "WinDevUtils.h"

TExtensionList NewDirEntry(const TBackupTaskModel &Task, const QString &Path, bool FilesMode) {
  TExtensionList entry(Task.NewPeriod, FilesMode ? sdmFiles : sdmNormal);
  entry.VPath = Path;
  entry.SPath = ReplacePathPlaceholders(Path);
  const int32_t driveClass = GetDriveClass(entry.SPath);
  QString label;
  if (driveClass == dcRemovable && GetVolumeLabel(entry.SPath, label)) entry.VName = label;
  entry.IsAvailable = driveClass != dcNotAvailable;
  return entry;
}

namespace {

// A mask that matches exactly Name: the wildcard characters of a file name
// stand for themselves as one-character sets. The separator of the mask
// list cannot be written as a set; "?" takes its place.
QString NameMask(const QString &Name, QChar Separator) {
  QString mask;
  for (const QChar c : Name) {
    // With "|" as separator, "a*b|c" becomes "a[*]b?c"; the "?" also accepts other characters in
    // that place.
    if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
      mask += QLatin1Char('[') + c + QLatin1Char(']');
    else if (c == Separator)
      mask += QLatin1Char('?');
    else
      mask += c;
  }
  return mask;
}

}  // namespace

void MakeFilesEntry(TBackupTaskModel &Task, TExtensionList &Entry, const QStringList &FileNames) {
  const QString all = QStringLiteral("*");
  // The task's list must hold the pattern too, because DropUnknownDirMasks removes from an entry
  // what that list lacks.
  if (!Task.MaskExprs.contains(all)) Task.MaskExprs.append(all);
  // Takes off the tags of the old patterns, which has to happen while DirMask still holds them.
  ApplyDirMasks(Entry, false);
  Entry.DirMask = QStringList{all};
  ApplyDirMasks(Entry, true);
  Entry.FFilter.SetRegular(false);
  Entry.FFilter.SetMode(fmInclude);
  QStringList masks;
  for (const QString &name : FileNames) masks << NameMask(name, Entry.FFilter.Separator());
  Entry.FFilter.SetFilter(masks.join(Entry.FFilter.Separator()));
}

QList<int> UpdateDirAvailability(TBackupTaskModel &Task) {
  QList<int> changed;
  for (size_t i = 0; i < Task.DirList.size(); ++i) {
    TExtensionList &entry = Task.DirList[i];
    QString dir;
    const bool available = DefaultSourceResolver(Task, entry, false, dir) == 0;
    // A source may turn up under a new path while its availability stays the same; such a row is
    // updated but not reported.
    if (available && dir != entry.SPath) entry.SPath = dir;
    if (available != entry.IsAvailable) {
      entry.IsAvailable = available;
      changed.append(int(i));
    }
  }
  return changed;
}

QString CommonSourceVolume(const TBackupTaskModel &Task) {
  if (Task.DirList.empty()) return QString();
  const QString drive = DriveOfPath(Task.DirList.front().SPath);
  // Without this test, sources that all lack a drive would compare as equal.
  if (drive.isEmpty()) return QString();
  for (const TExtensionList &entry : Task.DirList)
    if (DriveOfPath(entry.SPath) != drive) return QString();
  QString label;
  return GetVolumeLabel(drive, label) ? label : QString();
}
