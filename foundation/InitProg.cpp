/*
 * Finds the program's own executable and derives from its path the program folder, the program
 * name, the version record and the title. ProgramDir and ProgramName get their values during
 * static initialisation, while ProgramVersionInfo stays empty until InitVersionTitle runs. Until
 * then ProgramVersionText asks the executable for its version at each call.
 */
#include "InitProg.h"

#include "Translation.h"
#include "WinShell.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <climits>
#include <unistd.h>

namespace {

// The full name of the running executable, read without the application
// object (the globals are set before main).
QString executablePath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the length it returns goes along to fromLocal8Bit.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return QString::fromLocal8Bit(buf, int(n));
}

QString executableDir() {
  const QString exe = executablePath();
  // Without a "/" lastIndexOf gives -1, so an empty path yields an empty folder.
  return exe.left(exe.lastIndexOf(QLatin1Char('/')) + 1);
}

QString executableName() { return QFileInfo(executablePath()).completeBaseName(); }

QString withSlash(const QString &dir) {
  // An empty folder stays empty here and does not turn into the root "/".
  return dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

}  // namespace

QString ProgramDir = executableDir();
QString ProgramName = executableName();
QString AppDataSubDirName;
QString ConfigFileName;
TFileVersionInfo ProgramVersionInfo;

QString UserAppDataDir() { return GetAppDataFolder(); }

QString AppDataSubDir(const QString &SubDir, bool Create) {
  const QString appData = UserAppDataDir();
  if (appData.isEmpty()) return ProgramDir;
  const QString dir = withSlash(appData) + SubDir;
  if (Create && !QDir().mkpath(dir)) return ProgramDir;
  return dir;
}

QString UserDocumentsDir() { return GetDocumentsFolder(); }

QString ProgramFilesRootDir() { return GetProgramFilesFolder(0); }

QString VersionToText(const QString &Version, int Parts) {
  QString v = Version;
  while (Parts > 0 && v.count(QLatin1Char('.')) >= Parts)
    v.truncate(v.lastIndexOf(QLatin1Char('.')));
  return _("Version") + QLatin1Char(' ') + v;
}

QString ProgramVersionText(int Parts, const QString &Default) {
  QString version = ProgramVersionInfo.Version;
  if (version.isEmpty()) version = GetFileVersion(executablePath(), Default);
  return VersionToText(version, Parts);
}

void InitVersionTitle(const QString &DefaultName, const QString &DefaultVersion,
                      const QString &DefaultCopyright, int Parts, QString &Title,
                      QString &VersionDate) {
  const QString exe = executablePath();
  if (ReadVersionInfo(exe, ProgramVersionInfo)) {
    if (ProgramVersionInfo.InternalName.isEmpty()) ProgramVersionInfo.InternalName = DefaultName;
  } else {
    ProgramVersionInfo = TFileVersionInfo();
    ProgramVersionInfo.InternalName = DefaultName;
    ProgramVersionInfo.Version = DefaultVersion;
    ProgramVersionInfo.Copyright = DefaultCopyright;
  }
  // Must follow the filling of the record, because ProgramVersionText reads its Version field. A
  // comment from the version resource is replaced.
  ProgramVersionInfo.Comments = ProgramVersionText(Parts, QStringLiteral("0.0.0.0"));
  Title = ProgramVersionInfo.InternalName + QStringLiteral(" (") + ProgramVersionInfo.Comments +
          QLatin1Char(')');
  VersionDate = QLocale().toString(QFileInfo(exe).lastModified().date(), QLocale::ShortFormat);
}
