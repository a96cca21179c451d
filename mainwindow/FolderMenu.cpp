/*
 * Works out where the folder entry lies, tests whether it is there, and writes or deletes the
 * user's own copy. The user's path and the machine paths both go through ApplicationsFile, so one
 * file name is looked for in each data folder. UpdateFolderMenu touches the user's path alone. No
 * result is kept, so each question is answered from the disk and the current environment.
 */
#include "FolderMenu.h"

#include "DesktopEntry.h"
#include "SysError.h"
#include "Translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace {

QString ApplicationsFile(const QString &DataDir) {
  return QDir(DataDir).filePath(QStringLiteral("applications/")) +
         QLatin1String(FolderMenuFileName);
}

bool Readable(const QString &File) {
  const QFileInfo info(File);
  return info.isFile() && info.isReadable();
}

}  // namespace

QString UserFolderMenuFile() {
  return ApplicationsFile(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QStringList MachineFolderMenuFiles() {
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  // An unset and an empty variable are treated alike and give the two standard folders.
  if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share/:/usr/share/");
  QStringList files;
  for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    files << ApplicationsFile(dir);
  return files;
}

bool HasMachineFolderMenu() {
  const QStringList files = MachineFolderMenuFiles();
  return std::any_of(files.cbegin(), files.cend(), Readable);
}

bool HasUserFolderMenu() { return Readable(UserFolderMenuFile()); }

uint32_t UpdateFolderMenu(bool Remove, const QString &ProgramFile) {
  const QString file = UserFolderMenuFile();
  if (Remove) {
    // isFile follows links, so a link whose target is gone shows up only through isSymLink;
    // without that second test it would stay behind.
    if (!QFileInfo(file).isFile() && !QFileInfo(file).isSymLink()) return WinError::Success;
    return QFile::remove(file) ? uint32_t(WinError::Success) : uint32_t(WinError::AccessDenied);
  }
  DesktopEntry entry;
  entry.Name = _("Backup this folder using Corvane ..");
  entry.Exec << ProgramFile << QStringLiteral("-hide");
  // The folder is the value of "-dir:"; the launcher puts it in place of
  // %f (one argument, however it is spelt).
  entry.ExecFieldArgs = QStringLiteral("-dir:%f");
  // The icon is named like the program file without folder and last suffix: "/usr/bin/corvane"
  // gives "corvane".
  entry.Icon = QFileInfo(ProgramFile).completeBaseName();
  entry.Extra.insert(QStringLiteral("MimeType"), QStringLiteral("inode/directory;"));
  entry.Extra.insert(QStringLiteral("NoDisplay"), QStringLiteral("true"));
  return WriteDesktopEntry(file, entry, false);
}
