/*
 * Tells whether anything may be deleted in a folder, by a chain of path tests that ends at the
 * first one that fails and returns its translated message. An empty string means that no test
 * objected. Nothing is deleted here, so a caller has to ask before its first deletion. TaskSources
 * builds the source list for DeletionRefusal; FtpDeletionRefusal judges a server directory by its
 * text alone.
 */
#include "DeletionGuard.h"

#include "BackupConsts.h"
#include "BackupTask.h"
#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "PathUtils.h"
#include "TaskChecks.h"
#include "Translation.h"
#include "Users.h"
#include "VolumeInfo.h"

#include <QDir>

namespace {

// "//srv/data" counts as a share; "//" and "///tmp" do not and are cleaned as local paths.
bool IsShare(const QString &Path) {
  return Path.startsWith(QLatin1String("//")) && Path.size() > 2 && Path[2] != u'/';
}

// A share path ("//server/share/...") keeps its two leading slashes.
QString CleanPath(const QString &Path) {
  // One slash is taken off before cleaning and put back after it: "//srv/a/../b" is cleaned as
  // "/srv/a/../b" and comes back as "//srv/b".
  if (IsShare(Path)) return QStringLiteral("/") + QDir::cleanPath(Path.mid(1));
  return QDir::cleanPath(Path);
}

}  // namespace

QString DeletionRefusal(const QString &Dir, const QStringList &Sources, const QString &Keep) {
  const QString dir = CleanPath(Dir);
  const auto refuse = [&dir](const QString &Text, const QString &Other = QString()) {
    return SafeFormat(Text, {dir, Other});
  };
  // This test comes first because the comparisons below need an absolute path.
  if (dir.isEmpty() || !IsAbsolutePath(dir))
    return refuse(_("The directory \"%s\" is no absolute path: nothing is deleted in it"));
  // The links of the existing part resolved: a link to "/" is "/".
  const QString real = IsShare(dir) ? dir : CleanPath(VolumeSystem::ResolvePath(dir));
  if (dir == QLatin1String("/") || real == QLatin1String("/"))
    return refuse(
        _("The directory \"%s\" is the root of the file system: nothing is deleted in it"));
  const QString home = CurrentUserHomeDir();
  // The first argument of PathLiesIn is the outer folder: with the home "/home/u", "/home" is
  // refused here and "/home/u/backup" is not.
  if (!home.isEmpty() && PathLiesIn(dir, home))
    return refuse(
        _("The directory \"%s\" is the home folder or holds it: nothing is deleted in it"));
  // Both spellings are tested, so a link that points to a mount root is caught through its
  // resolved path.
  for (const QString &path : {dir, real}) {
    const QString drive = DriveOfPath(path);
    if (!drive.isEmpty() && CleanPath(drive) == path)
      return refuse(
          _("The directory \"%s\" is the root of a mounted file system: nothing is deleted in it"));
  }
  if (!SettingsDir.isEmpty()) {
    const QString settings = CleanPath(SettingsDir);
    if (PathLiesIn(dir, settings) || PathLiesIn(settings, dir))
      return refuse(
          _("The directory \"%s\" is, holds or lies inside the program's settings folder \"%s\": "
            "nothing is deleted in it"),
          settings);
  }
  for (const QString &source : Sources) {
    if (source.isEmpty()) continue;
    const QString s = CleanPath(source);
    if (PathLiesIn(dir, s))
      return refuse(
          _("The directory \"%s\" is or holds the source \"%s\" of the task: nothing is deleted in "
            "it"),
          s);
    // Equality was already caught above, so this is left for folders strictly inside a source.
    if (PathLiesIn(s, dir))
      return refuse(
          _("The directory \"%s\" lies inside the source \"%s\" of the task: nothing is deleted in "
            "it"),
          s);
  }
  // Tested in one direction only: folders below Keep, such as one entry's backup, pass.
  if (!Keep.isEmpty() && PathLiesIn(dir, CleanPath(Keep)))
    return refuse(
        _("The directory \"%s\" is or holds the destination \"%s\" of the task: it is not "
          "deleted as a whole"),
        CleanPath(Keep));
  return QString();
}

QString FtpDeletionRefusal(const QString &ServerDir) {
  const QString dir = ServerDir.trimmed();
  // The added slash makes relative names comparable: "docs/.." becomes "/docs/..", which cleans to
  // "/" and is refused.
  if (!dir.isEmpty() && QDir::cleanPath(QStringLiteral("/") + dir) != QLatin1String("/"))
    return QString();
  return SafeFormat(
      _("The directory \"%s\" is the root of the FTP server: nothing is deleted in it"),
      {dir.isEmpty() ? QStringLiteral("/") : dir});
}

// Entries without a source path are left out; no other setting of an entry is looked at.
QStringList TaskSources(const TBackupTaskModel &Task) {
  QStringList sources;
  for (const TExtensionList &entry : Task.DirList)
    if (!entry.SPath.isEmpty()) sources << entry.SPath;
  return sources;
}
