#include "MailToolFrame.h"

#include "CompanionUtils.h"
#include "CvUtils.h"
#include "DialogRecord.h"
#include "Exception.h"
#include "ExtSysUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "ProgramRun.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {

const QString Config = QStringLiteral("Config");

}  // namespace

TMailToolOptions ParseMailToolCommandLine(const QStringList &Args) {
  TMailToolOptions o;
  for (const QString &arg : Args) {
    QString name;
    if (!IsCommandLineOption(arg, &name)) {
      if (o.Profile.isEmpty()) o.Profile = arg;
      continue;
    }
    QString value = name;
    bool ok = false;
    if (MatchesOption(name, QStringLiteral("force"))) {
      o.Force = true;
    } else if (ReadOptionValue(value, QStringLiteral("ini"))) {
      o.Ini = value;
    } else if (ReadOptionValue(value, QStringLiteral("taskdir"))) {
      o.TaskDir = value;
    } else if (ReadOptionValue(value, QStringLiteral("backupdir"))) {
      o.BackupDir = value;
    } else if (ReadOptionValue(value, QStringLiteral("logmode"))) {
      const int mode = value.toInt(&ok);
      o.LogMode = ok ? mode : -1;
    } else if (ReadOptionValue(value, QStringLiteral("logdir"))) {
      o.LogDir = AddTrailingDelimiter(value);
    } else if (ReadOptionValue(value, QStringLiteral("exclude"))) {
      o.Exclude = value;
      // A list ending in "," adds no empty mask.
      while (o.Exclude.endsWith(u',')) o.Exclude.chop(1);
    } else if (ReadOptionValue(value, QStringLiteral("prompt"))) {
      const QString p = value.toLower();
      o.Prompt = p == QLatin1String("wait")     ? 0
                 : p == QLatin1String("quiet")  ? 2
                 : p == QLatin1String("error")  ? 3
                 : p == QLatin1String("silent") ? 4
                                                : 1;
    } else if (ReadOptionValue(value, QStringLiteral("wait"))) {
      const int seconds = value.toInt(&ok);
      if (ok) o.Wait = seconds;
    } else if (MatchesOption(name, QStringLiteral("dark"))) {
      o.Dark = true;
    }
  }
  return o;
}

void TMailToolFrame::Create(const QStringList &Args) {
  QString versName, versDate;
  InitVersionTitle(QStringLiteral("CvMailBackup"), QStringLiteral(" - Vers. 4.8"), QString(), 3,
                   versName, versDate);
  GetDefaultFolders(AppPath, UserPath);
  CvPath = LocateMainProgram();
  const QStringList folders = ThunderbirdProfileFolders();
  TbApp = AddTrailingDelimiter(
      folders.isEmpty() ? QDir::homePath() + QStringLiteral("/.thunderbird") : folders.first());
  ProfFound = ProfileList.ReadUserProfiles(TbApp);

  Options = ParseMailToolCommandLine(Args);
  State.BuDir = Options.BackupDir;
  State.LogMode = Options.LogMode;
  State.LogDir = Options.LogDir;
  State.ExcludedDirs = Options.Exclude;
  State.StatusPrompt = Options.Prompt;
  State.WaitDelay = Options.Wait;

  const QString settingsDir = AddTrailingDelimiter(
      ForceDirOrDefault(GetRegistryIniPath(AppPath), AddTrailingDelimiter(AppPath)));
  const QString mainIni = settingsDir + QStringLiteral("Corvane.ini");
  QString jobDir;
  if (!Options.TaskDir.isEmpty())
    jobDir = AddTrailingDelimiter(
        QFileInfo(ReplacePathPlaceholders(Options.TaskDir)).absoluteFilePath());
  if (jobDir.isEmpty() || !QFileInfo(jobDir).isDir()) {
    jobDir = UserPath + QStringLiteral("Corvane/");
    if (QFileInfo::exists(mainIni)) {
      const QString configured =
          AddTrailingDelimiter(ReadIniString(mainIni, Config, QStringLiteral("JobDir"), {}));
      if (!configured.isEmpty() && QFileInfo(configured).isDir()) jobDir = configured;
    }
  }
  State.JobDir = AddTrailingDelimiter(QFileInfo(jobDir).absoluteFilePath());

  if (Options.Ini.isEmpty()) {
    IniName = settingsDir + QStringLiteral("CvMailBackup.ini");
    if (!TakeOverSettingsFile(IniName)) TakeOverPreviousSettings(UserAppDataDir(), IniName);
  } else {
    IniName =
        CompleteFileName(settingsDir, ReplacePathPlaceholders(Options.Ini), QStringLiteral("ini"));
  }
  QString stored;
  if (QFileInfo::exists(IniName)) {
    try {
      const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
      State.DestDir = ini.ReadString(Config, QStringLiteral("BackupDirectory"), {});
      stored = ini.ReadString(Config, QStringLiteral("MailProfile"), {});
      State.Calendar = ini.ReadBool(Config, QStringLiteral("BackupCalendar"), false);
      State.WaitTime = ini.ReadInteger(Config, QStringLiteral("WaitTime"), 5);
      State.StatusItem = ini.ReadInteger(Config, QStringLiteral("StatusWindow"), 1);
      State.ExcludedFiles =
          ini.ReadString(Config, QStringLiteral("ExcludedFiles"), State.ExcludedFiles);
      State.ExcludedTypes =
          ini.ReadString(Config, QStringLiteral("ExcludedTypes"), State.ExcludedTypes);
    } catch (const Exception &e) {
      ShowError(e.Message());
    }
  }
  if (!Options.Profile.isEmpty())
    State.MailProfile = Options.Profile;
  else if (!Options.Force && ProfileList.IsInList(stored))
    State.MailProfile = stored;
  else
    State.MailProfile = ProfileList.DefaultProfile();
}

void TMailToolFrame::ShowError(const QString &Text) const {
  if (!DialogRecorded() && QGuiApplication::platformName() == QLatin1String("offscreen")) {
    std::fprintf(stderr, "CvMailBackup: %s\n",
                 qPrintable(QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
    return;
  }
  ShowErrorMsg(Text);
}

bool TMailToolFrame::CheckForce() {
  if (!Options.Force) return false;
  if (!ProfFound) {
    ShowError(_("No Thunderbird profiles found!"));
    return true;
  }
  if (CvPath.isEmpty()) {
    ShowError(SafeFormat(_("\"%s\" not found on this system!"), {QStringLiteral("Corvane")}));
    return true;
  }
  if (!QDir().mkpath(State.JobDir)) {
    ShowError(SafeFormat(_("Error accessing directory: \"%s\""), {State.JobDir}));
    return true;
  }
  if (ProfileList.NotInList(State.MailProfile)) {
    ShowError(SafeFormat(_("Profile \"%s\" not found!"), {State.MailProfile}));
    return true;
  }
  State.MailDir = ProfileList.GetFullPath(State.MailProfile);
  const QString task = MailTaskFileName(State.JobDir, State.MailProfile);
  ReadBackupTask(task, State);
  QStringList errors;
  StartBackup(CvPath, task, State, true, &errors, {});
  for (const QString &error : errors) ShowError(error);
  return true;
}
