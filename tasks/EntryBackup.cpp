#include "EntryBackup.h"

#include "CvUtils.h"
#include "PathUtils.h"
#include "TaskChecks.h"
#include "Translation.h"
#include "Users.h"

#include <QDir>

QString FirstSourceVolume(const TBackupTaskModel &Task) {
  return Task.DirList.empty() ? QString() : Task.DirList.front().VName;
}

QString ExpandedTaskDestination(const TBackupTaskModel &Task, const QString &BuDir) {
  QString dest =
      ExpandTaskPlaceholders(Task.Destination, FirstSourceVolume(Task), Task.BackupCount);
  if (!BuDir.isEmpty()) dest = IsAbsolutePath(BuDir) ? BuDir : JoinPath(dest, BuDir);
  return dest;
}

QString ExpandedFtpDirectory(const TBackupTaskModel &Task) {
  return ExpandTaskPlaceholders(Task.FtpPar.Directory, FirstSourceVolume(Task), Task.BackupCount);
}

QString EntryBackupDir(const TBackupTaskModel &Task, const TExtensionList &Entry,
                       const QString &Dest) {
  return MakeDestDir(Task.DestMode, Task.DriveId, Dest, Entry.SPath);
}

namespace {

// A share path ("//server/share/...") keeps its two leading slashes.
QString CleanPath(const QString &Path) {
  if (Path.startsWith(QLatin1String("//")))
    return QStringLiteral("/") + QDir::cleanPath(Path.mid(1));
  return QDir::cleanPath(Path);
}

}  // namespace

QString TreeDeletionRefusal(const QString &Dir, const QString &DestBase,
                            const QStringList &Sources) {
  const QString dir = CleanPath(Dir);
  const auto refused = [&dir] {
    return SafeFormat(_("The directory \"%s\" cannot be deleted as a whole!"), {dir});
  };
  if (dir.isEmpty() || !IsAbsolutePath(dir) || dir == QLatin1String("/")) return refused();
  // A mount point holds a whole file system (a removable drive, a share).
  const QString drive = DriveOfPath(dir);
  if (!drive.isEmpty() && CleanPath(drive) == dir) return refused();
  const QString home = CurrentUserHomeDir();
  if (!home.isEmpty() && PathLiesIn(dir, home)) return refused();
  if (!DestBase.isEmpty() && PathLiesIn(dir, CleanPath(DestBase))) return refused();
  for (const QString &source : Sources)
    if (!source.isEmpty() && PathLiesIn(dir, CleanPath(source))) return refused();
  return QString();
}
