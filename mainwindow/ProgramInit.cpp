#include "ProgramInit.h"

#include "CvUtils.h"
#include "CvVersion.h"
#include "Exception.h"
#include "ExitCodes.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "PathUtils.h"
#include "StartUi.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include <QCoreApplication>

TProgramFrame CreateProgramFrame(quint8 StartFlags, const TStartOptions &Options,
                                 const TSettingsLocation &Location) {
  TProgramFrame f;
  f.StartFlags = StartFlags;
  f.Options = Options;
  f.Location = Location;
  f.ProgramFile = QCoreApplication::applicationFilePath();

  QString appData;
  GetDefaultFolders(appData, DocumentsDir, ProgramFilesDir);
  if (DocumentsDir.isEmpty()) DocumentsDir = AddTrailingDelimiter(ProgramDir);
  SettingsDir = Location.SettingsDir;

  // Reading files of other users is a right of root here; asking for it
  // tells nothing more than whether the process has it.
  SetPrivilege(QStringLiteral("SeBackupPrivilege"), true);
  f.LogonTime = GetSessionLogonTime();
  const QString home = GetUserProfileDir();
  f.ProfPfad = AddTrailingDelimiter(home.isEmpty() ? ProgramDir : home);
  CurrentUser = GetCurrentUserName();
  f.IsBatch = IsBatchLogon(CurrentUser);
  f.IsAdmin = IsAdministrator();
  f.IsElevated = IsElevated();
  EventLogAvailable = EventSourceExists(QStringLiteral("Corvane"));
  // The program's name and version head every log and mail.
  QString title, versionDate;
  InitVersionTitle(QStringLiteral("Corvane"), QStringLiteral(CV_VERSION_TEXT), QString(), 3, title,
                   versionDate);

  SetDefaultSettings(ProgramSettings);
  DefaultTempDir = GetProgramTempDir();
  CurrentTaskDir.clear();
  f.DefTaskDir = AddTrailingDelimiter(DocumentsDir + QStringLiteral("Corvane"));
  f.Settings.LastExpDir = DocumentsDir;

  const TStartOptions &o = Options;
  // A run of task files shows no start screen, unless a task is to be
  // edited.
  f.NoSplash =
      o.NoSplash ||
      ((!o.CmdTasks.isEmpty() || o.VerifyTask || o.CleanTask || o.RestTask || o.ForceTask) &&
       !o.DoEdit);
  f.DownTask = o.LogOffMode != dmNone;
  return f;
}

bool StatusWindowOnTop(TStatusStyle Style, bool StatusOnTopSetting, qint32 CvInstance) {
  switch (Style) {
    case ssOnTop: return true;
    case ssNormal:
    case ssBehind: return false;
    case ssDefault: break;
  }
  return CvInstance > 1 ? false : StatusOnTopSetting;
}

int FirstStartInterval(bool StartTask, bool NoSplash) {
  if (StartTask) return StartTickAuto;
  return NoSplash ? StartTickWithoutScreen : StartTickWithScreen;
}

void ConnectAutoTaskSlots(TProgramFrame &Frame) {
  Frame.AutoTasks.Clear();
  TAutoTaskList &autoTasks = Frame.AutoTasks;
  TSettingsFile &s = Frame.Settings;
  s.Hooks.LoadAutoTask = [&autoTasks](const TMemIniFile &Ini, int Index, const QString &Section,
                                      const QString &TaskPath) {
    return autoTasks.LoadSlot(Ini, Index, Section, TaskPath, QDateTime::currentDateTime());
  };
  s.Hooks.SaveAutoTask = [&autoTasks](TUnicodeIniFile &Ini, int Index, const QString &Section) {
    autoTasks.SaveSlot(Ini, Index, Section);
  };
}

void InitProgram(TProgramFrame &f, TStartUi &Ui) {
  const TStartOptions &o = f.Options;
  TSettingsFile &s = f.Settings;

  const TCommandFolders folders = CommandLineFolders(o, f.Location);
  s.DefTaskDir = f.DefTaskDir;
  s.CmdTaskDir = folders.TaskDir;
  s.CmdLogDir = folders.LogDir;
  s.CmdTempDir = folders.TempDir;
  s.IniLoc = f.Location.IniLoc;
  s.ResetForm = o.ResetForm;
  ConnectAutoTaskSlots(f);

  f.Updates.UpdateCheck = o.UpdateCheck;
  LoadUpdateSettings(ConfigFileName, f.Updates, ProgramSettings.StartSettings,
                     QDate::currentDate());
  f.SettingsLoaded = s.LoadFromIni(f.Location.IniName);
  // A run that must never wait ("-prompt:quiet", "-prompt:silent": cron, a
  // scheduled job) keeps the default preferences instead of asking. So does
  // an end request ("-end:"): whoever asks the computer to shut down or the
  // session to end has walked away, and a question would keep it running.
  const bool endRequest = o.LogOffMode != dmNone;
  const bool neverAsk =
      o.InterActiveMode == iaQuiet || o.InterActiveMode == iaQuietError || endRequest;
  bool newUser = false;
  if (!f.SettingsLoaded && f.Location.IniLoc != ilCommand && !neverAsk) {
    const TFirstStartAnswer answer = Ui.AskFirstStart();
    if (answer.Choice == TFirstStartAnswer::Import) Ui.ImportSettings();
    if (answer.Choice != TFirstStartAnswer::None && answer.Customize) Ui.EditSettings(3);
    newUser = answer.Choice != TFirstStartAnswer::Import;
  }
  if (newUser) {
    // The icon-style question is for those who come from a version without
    // icon styles; a new user starts with the default style, kept so that
    // no later start asks.
    try {
      WriteIniInteger(ConfigFileName, QStringLiteral("Config"), QStringLiteral("IconStyle"),
                      ProgramSettings.ViewSettings.ViewStyle);
    } catch (const Exception &) {
      // Not kept: a later start asks once more.
    }
  } else if (!(o.VerifyTask || o.CleanTask || o.RestTask || o.ForceTask || o.StartTask ||
               endRequest)) {
    Ui.AskIconStyle();
  }

  MainExitCode = ecOK;
  CallerId = o.CallerId;

  TRunCommandValues &v = f.RunValues;
  v.CmdZip = o.AltZip;
  if (v.CmdZip.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) v.CmdZip.chop(4);
  v.CmdTmPeriod = o.tp;
  v.CmdProtMode = o.LogModeOverride;
  v.BuDir = o.SubDir;
  if (o.ForceTask) v.ReplSourceDrv = o.ReplSDrv;
  v.ReplSourceDir = o.SDir;
  v.CmdAltUser = o.User;
  v.SpecMode = o.BuM;
  v.DelTemp = o.DelTemp;
  v.StatusStyle = o.StatusStyle;
  v.CvInstance = o.CvInstance;
  v.SoundOn = o.SoundOn;
  v.WaitCmd = o.MsgWaitTime >= 0;
  v.MsgWaitTime = v.WaitCmd ? o.MsgWaitTime : ProgramSettings.ViewSettings.AutoWaitTime;
  v.CmdTaskDir = s.CmdTaskDir;
  v.CmdLogDir = s.CmdLogDir;
  v.CmdTempDir = s.CmdTempDir;
  v.StatusOnTop =
      StatusWindowOnTop(o.StatusStyle, ProgramSettings.ViewSettings.StatusOnTop, o.CvInstance);

  f.NoSplash = f.NoSplash || ProgramSettings.StartSettings.NoSplashScreen;
  if (!f.NoSplash)
    Ui.ShowStartScreen((f.StartFlags & sfBatch) ? _("Starting batch processing")
                                                : _("Starting Corvane"));
  f.StartInterval = FirstStartInterval(o.StartTask, f.NoSplash);
}
