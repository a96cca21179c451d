/*
 * Finds the main program, takes over a settings file, builds the info box text and reads two
 * option values. TakeOverSettingsFile relies on SameFileOrPath so that a file is never copied onto
 * itself, and LocateMainProgram hands two folders to LocateMainProgramIn, the running program's
 * own folder first. The option readers write to the caller's variables only on a match, so
 * defaults set beforehand survive.
 */
#include "CompanionUtils.h"

#include "CvUtils.h"
#include "FileUtils.h"
#include "InitProg.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Cleaned absolute paths also match when neither file exists yet; device and inode numbers then
// catch one file reached through two names, such as a link.
bool SameFileOrPath(const QString &A, const QString &B) {
  if (QDir::cleanPath(QFileInfo(A).absoluteFilePath()) ==
      QDir::cleanPath(QFileInfo(B).absoluteFilePath()))
    return true;
  struct stat a {
  }, b{};
  return stat(EncodeFileName(A).constData(), &a) == 0 &&
         stat(EncodeFileName(B).constData(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

QString InstallProgramDir() { return QStringLiteral(CV_INSTALL_PROGRAMDIR); }

QString LocateMainProgramIn(const QStringList &Folders) {
  for (const QString &folder : Folders) {
    // Only a full folder: a relative one would be the current folder's.
    if (!IsAbsolutePath(folder)) continue;
    const QFileInfo candidate(AddTrailingDelimiter(folder) + MainProgramFileName);
    // A folder often has execute permission too, so isFile is needed to keep a directory of that
    // name from being returned.
    if (candidate.isFile() && candidate.isExecutable())
      return QDir::cleanPath(candidate.absoluteFilePath());
  }
  return {};
}

QString LocateMainProgram() { return LocateMainProgramIn({ProgramDir, InstallProgramDir()}); }

bool TakeOverSettingsFile(const QString &FileName) {
  const QString perUser =
      AppDataSubDir(QStringLiteral("Corvane6/"), false) + QFileInfo(FileName).fileName();
  if (SameFileOrPath(perUser, FileName)) return true;
  // Settings already at FileName win over the per-user ones and are not overwritten.
  if (QFileInfo::exists(FileName) || !QFileInfo::exists(perUser)) return false;
  try {
    CopyFileWithTime(perUser, FileName, -1, 256 * 1024);
  } catch (const Exception &) {
    // The program starts with its defaults.
  }
  return true;
}

QString ProgramInfoText(const QString &MainExe, const QString &VersionDate, int Parts) {
  const QString name =
      ProgramVersionInfo.InternalName.isEmpty() ? ProgramName : ProgramVersionInfo.InternalName;
  QString text = name + BitnessText() + QStringLiteral(" (") + _("Version") + QLatin1Char(' ') +
                 ProgramVersionInfo.Version + QStringLiteral(") - ") + VersionDate + CrLf +
                 CopyrightAddressText();
  TFileVersionInfo main;
  if (MainExe.isEmpty() || !ReadVersionInfo(MainExe, main)) return text;
  QString package =
      (main.InternalName.isEmpty() ? MainProgramFileName : main.InternalName) + BitnessText();
  if (Parts > 0)
    package += QStringLiteral(" (") + VersionToText(main.Version, Parts) + QLatin1Char(')');
  text += CrLf + _("Part of program package:") + CrLf + package;
  return text;
}

void ReadEndOption(const QString &Value, TDownMode &Mode, bool &LockScreen) {
  const QString v = Value.toLower();
  if (v.isEmpty()) return;
  // The first match wins: as prefixes are accepted, "l" and "lo" both give lockdown, and logoff
  // needs at least "log".
  if (MatchesOption(v, QStringLiteral("shutdown"))) {
    Mode = dmShutdown;
  } else if (MatchesOption(v, QStringLiteral("lockdown"))) {
    Mode = dmShutdown;
    // LockScreen is only ever set here, not cleared, so a true from the caller stays true
    // whichever word is given.
    LockScreen = true;
  } else if (MatchesOption(v, QStringLiteral("logoff"))) {
    Mode = dmLogOff;
  } else if (MatchesOption(v, QStringLiteral("restart"))) {
    Mode = dmRestart;
  } else if (MatchesOption(v, QStringLiteral("poweroff"))) {
    Mode = dmPowerOff;
  }
}

void ReadSuspendOption(const QString &Value, TSuspendMode &Mode) {
  const QString v = Value.toLower();
  if (v.isEmpty()) return;
  if (MatchesOption(v, QStringLiteral("standby")))
    Mode = smStandby;
  else if (MatchesOption(v, QStringLiteral("hibernate")))
    Mode = smHibernate;
}
