/*
 * Builds the one State that both the window and the unattended run work on, from the command line,
 * the main program's settings and the tool's own settings file. Create has to run first: it
 * locates the main program and the Thunderbird profiles, settles the task folder and the settings
 * file, and picks a profile. CheckForce then relies on those values to run a backup without a
 * window and to end the session as asked. Errors go through ShowError, which uses the window's
 * hook as long as one is set.
 */
#include "MailToolFrame.h"

#include "CompanionUtils.h"
#include "CvUtils.h"
#include "DialogRecord.h"
#include "Exception.h"
#include "ExtSysUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "MailToolOptions.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "Power.h"
#include "ProgramRun.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "SysError.h"
#include "Translation.h"
#include "WinApiUtils.h"
#include "WinUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {

// The same section name serves the main program's settings file and the tool's own one.
const QString Config = QStringLiteral("Config");

}  // namespace

// Starts from the defaults of TMailToolOptions and overwrites fields as options turn up, so of two
// "-ini:" values the later one wins. An option that matches no keyword changes nothing and gives
// no message.
TMailToolOptions ParseMailToolCommandLine(const QStringList &Args) {
  TMailToolOptions o;
  // The leading number of a value (up to its first blank).
  const auto number = [](const QString &Value, bool &Ok) {
    // Leading blanks are skipped: " 10 s" gives 10, while "10s" has no blank to cut at, fails to
    // convert and leaves Ok false.
    return Value.section(u' ', 0, 0, QString::SectionSkipEmpty).toInt(&Ok);
  };
  for (const QString &arg : Args) {
    QString name;
    if (!IsCommandLineOption(arg, &name)) {
      // Further arguments that are no options are dropped once a profile name is set.
      if (o.Profile.isEmpty()) o.Profile = arg;
      continue;
    }
    QString value;
    bool ok = false;
    switch (MatchOptionTable<TMailToolOption>(name, MailToolOptions(), &value)) {
      case TMailToolOption::Force: o.Force = true; break;
      case TMailToolOption::Ini: o.Ini = value; break;
      case TMailToolOption::TaskDir: o.TaskDir = value; break;
      case TMailToolOption::BackupDir: o.BackupDir = value; break;
      case TMailToolOption::LogMode: {
        const int mode = number(value, ok);
        // A value that is no number gives 0, not -1, because -1 means that the option was not
        // given.
        o.LogMode = ok ? mode : 0;
        break;
      }
      case TMailToolOption::LogDir: o.LogDir = AddTrailingDelimiter(value); break;
      case TMailToolOption::Dark: o.Dark = true; break;
      case TMailToolOption::Exclude:
        // "*.tmp,*.bak,," becomes "*.tmp,*.bak"; a value of commas alone ends up empty.
        o.Exclude = value;
        // A list ending in "," adds no empty mask.
        while (o.Exclude.endsWith(u',')) o.Exclude.chop(1);
        break;
      // One value fills two fields, since "lockdown" asks for a locked screen as well as a
      // shutdown.
      case TMailToolOption::End: ReadEndOption(value, o.LogOffMode, o.LockScreen); break;
      case TMailToolOption::Suspend: ReadSuspendOption(value, o.SuspendMode); break;
      case TMailToolOption::Wait: {
        const int seconds = number(value, ok);
        o.Wait = ok ? seconds : 5;
        break;
      }
      case TMailToolOption::Prompt: {
        const QString p = value.toLower();
        // The numbers are the positions in the window's status list, so both sides have to change
        // together. A word that matches none of the four gives 1, which closes the status window
        // automatically.
        o.Prompt = MatchesOption(p, QStringLiteral("wait"))     ? 0
                   : MatchesOption(p, QStringLiteral("quiet"))  ? 2
                   : MatchesOption(p, QStringLiteral("error"))  ? 3
                   : MatchesOption(p, QStringLiteral("silent")) ? 4
                                                                : 1;
        break;
      }
      case TMailToolOption::None: break;
    }
  }
  return o;
}

// Shows no message for missing profiles or a missing main program; ProfFound and CvPath keep that
// result for CheckPrerequisites. The profiles are read early because the stored profile is checked
// against them at the end.
void TMailToolFrame::Create(const QStringList &Args) {
  InitVersionTitle(QStringLiteral("CvMailBackup"), QStringLiteral(" - Vers. 4.8"), QString(), 3,
                   ProgVersName, ProgVersDate);
  GetDefaultFolders(AppPath, UserPath);
  CvPath = LocateMainProgram();
  const QStringList folders = ThunderbirdProfileFolders();
  TbApp = AddTrailingDelimiter(
      folders.isEmpty() ? QDir::homePath() + QStringLiteral("/.thunderbird") : folders.first());
  ProfFound = ProfileList.ReadUserProfiles(TbApp);

  Options = ParseMailToolCommandLine(Args);
  // The command line's values have fields of their own beside the window's settings (WaitDelay
  // beside WaitTime, StatusPrompt beside StatusItem), and SaveSettings stores none of them.
  State.BuDir = Options.BackupDir;
  State.LogMode = Options.LogMode;
  State.LogDir = Options.LogDir;
  State.ExcludedDirs = Options.Exclude;
  State.StatusPrompt = Options.Prompt;
  State.WaitDelay = Options.Wait;

  SettingsDir = AddTrailingDelimiter(
      ForceDirOrDefault(GetRegistryIniPath(AppPath), AddTrailingDelimiter(AppPath)));
  const QString &settingsDir = SettingsDir;
  MainIni = settingsDir + QStringLiteral("Corvane.ini");
  const QString &mainIni = MainIni;
  QString jobDir;
  if (!Options.TaskDir.isEmpty())
    jobDir = AddTrailingDelimiter(
        QFileInfo(ReplacePathPlaceholders(Options.TaskDir)).absoluteFilePath());
  // A "-taskdir:" that is no existing folder is passed over without a message, and the configured
  // or default folder takes its place.
  if (jobDir.isEmpty() || !QFileInfo(jobDir).isDir()) {
    // This default need not exist yet, as CheckPrerequisites makes it. A configured "JobDir"
    // replaces it only when it is an existing folder.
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
    // Only the default settings file takes over earlier settings; a file named by "-ini:" is used
    // as it is.
    if (!TakeOverSettingsFile(IniName)) TakeOverPreviousSettings(UserAppDataDir(), IniName);
  } else {
    IniName =
        CompleteFileName(settingsDir, ReplacePathPlaceholders(Options.Ini), QStringLiteral("ini"));
  }
  // Only a candidate: the profile may have been removed since it was stored, so it goes into State
  // after the check below.
  QString stored;
  if (QFileInfo::exists(IniName)) {
    try {
      const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
      WindowPos = QPoint(ini.ReadInteger(Config, QStringLiteral("Left"), -1),
                         ini.ReadInteger(Config, QStringLiteral("Top"), -1));
      State.DestDir = ini.ReadString(Config, QStringLiteral("BackupDirectory"), {});
      stored = ini.ReadString(Config, QStringLiteral("MailProfile"), {});
      State.Calendar = ini.ReadBool(Config, QStringLiteral("BackupCalendar"), true);
      State.WaitTime = ini.ReadInteger(Config, QStringLiteral("WaitTime"), 5);
      State.StatusItem = ini.ReadInteger(Config, QStringLiteral("StatusWindow"), 1);
      State.ExcludedFiles =
          ini.ReadString(Config, QStringLiteral("ExcludedFiles"), State.ExcludedFiles);
      State.ExcludedTypes =
          ini.ReadString(Config, QStringLiteral("ExcludedTypes"), State.ExcludedTypes);
    } catch (const Exception &e) {
      // Values read before the error stay in State, the others keep their defaults, and start-up
      // goes on.
      ShowError(e.Message());
    }
  }
  // A name from the command line wins, and CheckForce or StartUp checks it later. With "-force"
  // the stored profile is skipped, so an unattended run without a name takes the default profile
  // whatever the window last used.
  if (!Options.Profile.isEmpty())
    State.MailProfile = Options.Profile;
  else if (!Options.Force && ProfileList.IsInList(stored))
    State.MailProfile = stored;
  else
    State.MailProfile = ProfileList.DefaultProfile();
}

// Under Qt's "offscreen" platform a box would wait for a click that nobody can give, so the text
// goes to standard error unless dialogs are recorded.
void TMailToolFrame::ShowError(const QString &Text) const {
  if (ErrorBox) {
    ErrorBox(Text);
    return;
  }
  if (!DialogRecorded() && QGuiApplication::platformName() == QLatin1String("offscreen")) {
    std::fprintf(stderr, "CvMailBackup: %s\n",
                 qPrintable(QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
    return;
  }
  ShowErrorMsg(Text);
}

// More than a test: it also creates the task folder with its missing parents. It stops at the
// first failure, so the user gets one message.
bool TMailToolFrame::CheckPrerequisites() const {
  if (!ProfFound) {
    ShowError(_("No Thunderbird profiles found!"));
    return false;
  }
  if (CvPath.isEmpty()) {
    ShowError(SafeFormat(_("\"%s\" not found on this system!"), {MainProgramFileName}));
    return false;
  }
  if (!QDir().mkpath(State.JobDir)) {
    ShowError(SafeFormat(_("Error accessing directory: \"%s\""), {State.JobDir}));
    return false;
  }
  return true;
}

// The keys must match those that Create reads. Encryption, log and synchronisation choices are not
// stored here.
void TMailToolFrame::SaveSettings(QPoint Pos) {
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
    ini.WriteInteger(Config, QStringLiteral("Top"), Pos.y());
    ini.WriteInteger(Config, QStringLiteral("Left"), Pos.x());
    ini.WriteString(Config, QStringLiteral("BackupDirectory"), State.DestDir);
    ini.WriteString(Config, QStringLiteral("MailProfile"), State.MailProfile);
    ini.WriteBool(Config, QStringLiteral("BackupCalendar"), State.Calendar);
    ini.WriteInteger(Config, QStringLiteral("WaitTime"), State.WaitTime);
    ini.WriteInteger(Config, QStringLiteral("StatusWindow"), State.StatusItem);
    ini.WriteString(Config, QStringLiteral("ExcludedFiles"), State.ExcludedFiles);
    ini.WriteString(Config, QStringLiteral("ExcludedTypes"), State.ExcludedTypes);
    ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("CvMailBackup"));
    ini.WriteProgramInfo(QStringLiteral("Version"), ProgramVersionInfo.Version);
    ini.UpdateFile();
    // Reached only after a successful write, so a failed one leaves the remembered position as it
    // was.
    WindowPos = Pos;
  } catch (const Exception &e) {
    ShowError(e.Message());
  }
}

// The result tells only that "-force" was given, not that a backup succeeded.
bool TMailToolFrame::CheckForce() {
  if (!Options.Force) return false;
  if (CheckPrerequisites()) {
    if (ProfileList.NotInList(State.MailProfile)) {
      ShowError(SafeFormat(_("Profile \"%s\" not found!"),
                           {ProfileList.GetProfileName(State.MailProfile)}));
      return true;
    }
    // Create settles only the profile's name; its folder is looked up here, as ShowProfile does
    // for the window.
    State.MailDir = ProfileList.GetFullPath(State.MailProfile);
    const QString task = MailTaskFileName(State.JobDir, State.MailProfile);
    // The result is not needed: without a task file State stays as Create left it, and the run
    // uses those values.
    ReadBackupTask(task, State);
    // "-end:lockdown": the screen is locked while the backup runs and the
    // computer shuts down after it, as the main program does. A screen that
    // cannot be locked keeps neither from happening.
    if (Options.LockScreen) RunPowerAction(TPowerAction::Lock);
    QStringList errors;
    if (StartBackup(CvPath, task, State, true, &errors, RunOptions) == TStartBackupResult::Refused)
      ForceExitCode = 6;
    for (const QString &error : errors) ShowError(error);
  }
  EndSession();
  return true;
}

// Logging off, restarting or shutting down goes before suspending, so with both "-end:" and
// "-suspend:" only the first is done. With neither, the session goes on.
void TMailToolFrame::EndSession() const {
  if (Options.LogOffMode != dmNone) {
    // Only logging off uses ExitFromWindows. The other modes go through InitiateShutdown, whose
    // second argument is true for a restart alone.
    const bool done =
        Options.LogOffMode == dmLogOff
            ? ExitFromWindows(QString(), EWX_LOGOFF | EWX_FORCEIFHUNG, SHTDN_REASON_FLAG_PLANNED)
            : InitiateShutdown(QString(), Options.LogOffMode == dmRestart,
                               SHTDN_REASON_FLAG_PLANNED);
    if (!done)
      ShowError(QStringLiteral("  *** ") +
                SafeFormat(_("Error on shutting down or logging off!\r\n%s"),
                           {SystemErrorMessage(LastWinError())}));
  } else if (Options.SuspendMode != smNone) {
    if (!SuspendSystem(Options.SuspendMode == smHibernate, false, false))
      ShowError(QStringLiteral("  *** ") + SafeFormat(_("Error on suspending system!\r\n%s"),
                                                      {SystemErrorMessage(LastWinError())}));
  }
}
