/*
 * Tells whether a directory tree must be left alone, and why, as a translated sentence for the
 * user. The checks run in a fixed order and the first that applies gives the answer. The spelling
 * the caller passed serves the share and absolute path tests and the texts; the mount, home and
 * source checks compare resolved paths.
 */
#include "DeletionGuard.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "FileStat.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "Translation.h"
#include "Users.h"
#include "VolumeInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

// The size test keeps "/" itself from shrinking to an empty text.
QString WithoutTrailing(QString Path) {
  while (Path.size() > 1 && Path.endsWith(u'/')) Path.chop(1);
  return Path;
}

// The path with every link of its existing part resolved.
QString Resolved(const QString &Path) {
  const QString canonical = QFileInfo(Path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(Path) : canonical;
}

}  // namespace

bool IsMountRootDir(const QString &Dir, bool AskMountTable) {
  const QString dir = WithoutTrailing(Resolved(Dir));
  if (dir == QLatin1String("/")) return true;
  // Asked before any stat, so a listed mount point counts even where the stat below would fail.
  if (AskMountTable && VolumeSystem::Current()->Mounts().FindMountPoint(dir)) return true;
  FileStat st, parent;
  if (StatPath(dir, true, st) != 0 || !st.IsDir()) return false;
  if (StatPath(GetParentDir(dir), true, parent) != 0) return false;
  // Either difference is enough: a bind mount within one file system keeps the device number but
  // has a mount id of its own.
  return st.MountId != parent.MountId || st.Device != parent.Device;
}

QString DeletionRefusal(const QString &Dir, const QStringList &Sources) {
  const QString shown = WithoutTrailing(Dir);
  if (Dir.startsWith(QLatin1String("//"))) {
    // A share: its root is the root of a file system.
    if (AddTrailingDelimiter(DriveOfPath(Dir)) == AddTrailingDelimiter(Dir))
      return SafeFormat(_("The directory \"%s\" is the root of a mounted file system and is not "
                          "deleted"),
                        {shown});
  } else if (!IsAbsolutePath(Dir)) {
    // Refused before Resolved, which would read a relative path against the current directory of
    // the process.
    return SafeFormat(_("The directory \"%s\" is no absolute path and is not deleted"), {shown});
  }
  const QString dir = Resolved(Dir);
  if (IsMountRootDir(dir))
    return SafeFormat(
        _("The directory \"%s\" is the root of a mounted file system and is not deleted"), {shown});
  // $HOME, and the home of the account in the user database (a run under a
  // changed HOME still keeps the real one).
  QString accountHome;
  // An account without an entry in the user database leaves accountHome empty, and the loop skips
  // it.
  if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
    accountHome = QFile::decodeName(pw->pw_dir);
  for (const QString &home : {CurrentUserHomeDir(), accountHome}) {
    if (home.isEmpty() || !IsAbsolutePath(home)) continue;
    // With the home /home/user, both /home and /home/user are refused, while /home/user/old
    // passes.
    if (IsPathInDir(dir, Resolved(home)))
      return SafeFormat(_("The directory \"%s\" holds the home folder and is not deleted"),
                        {shown});
  }
  for (const QString &source : Sources) {
    if (source.isEmpty()) continue;
    if (IsPathInDir(dir, Resolved(source)))
      return SafeFormat(
          _("The directory \"%s\" holds the source directory \"%s\" and is not deleted"),
          {shown, source});
  }
  return QString();
}
