/*
 * Builds the built-in settings and works out which settings file is in force. The location comes
 * in two steps: DefaultSettingsLocation picks a folder and leaves IniName empty, and
 * CompleteSettingsFile then fills in the file, because the command line is parsed in between with
 * that folder. CommandLineFolders needs both steps done, as it compares the finished file's folder
 * with the settings folder. SetIniPath changes the choice later and works on the shared
 * SettingsDir and SettingsFileName.
 */
#include "ProgramSettings.h"

#include "CommandLine.h"
#include "CvUtils.h"
#include "InitProg.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "Registry.h"
#include "WinDevUtils.h"

#include <QDir>
#include <QFileInfo>

const char DefaultNoCompress[] =
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,"
    "otp,ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

namespace {

const QString RegistryKey = QStringLiteral("Software\\Corvane6");
const QString IniPathValue = QStringLiteral("IniPath");

QString SettingsFileIn(const QString &Folder) {
  return AddTrailingDelimiter(Folder) + QLatin1String(MainProgramName) + QStringLiteral(".ini");
}

}  // namespace

void SetDefaultSettings(TCvSettings &S, const QString &DefTaskDir) {
  // Assigning a fresh object first drops whatever S held, so a member not set below ends at its
  // default and not at an older value.
  S = TCvSettings();
  S.CopySettings.NoCompress = QLatin1String(DefaultNoCompress);
  S.CopySettings.CompMode = cpZip;
  S.CopySettings.BufferSize = 4194304;
  S.CopySettings.FTPBufferSize = 262144;

  S.SecCopySettings.BakPrefix = QStringLiteral("~");
  S.SecCopySettings.SyncPrefix = QStringLiteral("_");
  S.SecCopySettings.BakSuffix = QStringLiteral("bak");
  S.SecCopySettings.SyncSuffix = QStringLiteral("sync");
  S.SecCopySettings.SetFileDateFormat(0);

  TCvViewSettings &view = S.ViewSettings;
  view.WindowActions = TWindowActions();
  view.PlaySound = true;
  view.ShowNotifications = true;
  view.ShowToolTips = true;
  view.AutoWaitTime = 5;
  // The colours hold red in the lowest byte: 10551295 is hex A0FFFF, so red and green are FF and
  // blue is A0; 255 is red alone.
  view.ComBgCol = 10551295;  // light yellow
  view.ComFgCol = 255;       // red
  view.SvgFactory = svgImage32;

  TCvStartSettings &start = S.StartSettings;
  start.FailNotification = true;
  start.ScanOnStart = true;
  start.CheckUpdates = true;
  start.ProxySettings = TProxyParams();
  start.ProxySettings.Port = 80;
  start.StartupDelay = 10;

  S.ShutdownSettings.DownMode = dmShutdown;

  S.PrinterSettings.Init();

  S.LogSettings.LogMode = 57;
  S.LogSettings.LogSize = 1000;
  S.LogSettings.MailLogPrefix = QStringLiteral("CV");

  S.OtherSettings.DefDriveId = DefaultDriveId();
  S.OtherSettings.MinPwdLength = 8;
  S.OtherSettings.MaxWaitTime = 2;
  S.OtherSettings.UseWizard = true;

  S.Directories.TaskDir = DefTaskDir;
  S.Directories.IniLoc = ilNormal;
  S.Directories.UseTaskDir = S.Directories.UseLogDir = S.Directories.UseTempDir = true;
}

TSettingsLocation DefaultSettingsLocation() {
  TSettingsLocation location;
  QString documents, programFiles;
  GetDefaultFolders(location.AppPfad, documents, programFiles);
  // This case leaves IniLoc at ilNormal and does not read IniPath, so a folder chosen earlier has
  // no effect on a program run from a USB drive.
  if (location.AppPfad.isEmpty() || IsUsbDrive(ProgramDir)) {
    location.SettingsDir = AddTrailingDelimiter(ProgramDir);
  } else {
    const QString chosen = ReadIniPath();
    if (chosen.isEmpty()) {
      location.SettingsDir = location.AppPfad;
    } else {
      location.SettingsDir = AddTrailingDelimiter(chosen);
      location.IniLoc = ilRegistry;
    }
  }
  return location;
}

void CompleteSettingsFile(TSettingsLocation &Location, const QString &CmdIniName) {
  const QString ini = QStringLiteral("ini");
  if (!CmdIniName.isEmpty()) {
    // Placeholders go first, since the tests below judge the resolved text: one that expands to an
    // absolute path counts as absolute.
    const QString name = ReplacePathPlaceholders(CmdIniName);
    if (IsAbsolutePath(name)) {
      Location.IniName = name.endsWith(QLatin1Char('/'))
                             ? name + QLatin1String(MainProgramName) + QStringLiteral(".ini")
                             : AddFileExtension(name, ini);
    } else if (!name.contains(QLatin1Char('/'))) {
      Location.IniName = CompleteFileName(Location.SettingsDir, name, ini);
    } else {
      // From "/home/u/x", the name "../a/work" becomes "/home/u/a/work.ini"; cleanPath removes the
      // "..".
      Location.IniName =
          QDir::cleanPath(QDir::current().absoluteFilePath(AddFileExtension(name, ini)));
    }
    Location.IniLoc = ilCommand;
  } else {
    Location.IniName = SettingsFileIn(Location.SettingsDir);
    // mkpath also succeeds for a folder that already exists, so the take-over is tried at each
    // start without a file on the command line.
    if (QDir().mkpath(Location.SettingsDir))
      TakeOverPreviousSettings(UserAppDataDir(), Location.IniName);
    else
      Location.IniName = SettingsFileIn(Location.AppPfad);
  }
  // Both branches end here. An existing file is kept without touching its folder; IniLoc keeps its
  // value even when the name falls back.
  if (!QFileInfo::exists(Location.IniName) &&
      !QDir().mkpath(QFileInfo(Location.IniName).absolutePath()))
    Location.IniName = SettingsFileIn(Location.SettingsDir);
}

TCommandFolders CommandLineFolders(const TStartOptions &Options,
                                   const TSettingsLocation &Location) {
  TCommandFolders folders;
  // Without this test an absent task folder would become the current folder, since
  // absoluteFilePath of an empty name gives the folder itself.
  if (!Options.DirName.isEmpty())
    folders.TaskDir = AddTrailingDelimiter(QDir::cleanPath(
        QDir::current().absoluteFilePath(ReplacePathPlaceholders(Options.DirName))));
  folders.TempDir = ReplacePathPlaceholders(Options.TDir);
  folders.LogDir = ReplacePathPlaceholders(Options.LDir);
  if (folders.LogDir.isEmpty() && Location.IniLoc == ilCommand) {
    // A settings file of its own outside the settings folder keeps its logs
    // beside it.
    const QString iniFolder = QFileInfo(Location.IniName).absolutePath();
    // With the settings folder "/home/u/.config/Corvane6/" and the file "/data/jobs/work.ini", the
    // logs go to "/data/jobs/".
    if (!IsPathInDir(Location.SettingsDir, iniFolder))
      folders.LogDir = AddTrailingDelimiter(iniFolder);
  }
  return folders;
}

QString ReadIniPath() { return GetRegistryIniPath(QString()); }

void SetIniPath(const QString &Folder, const QString &AppPfad) {
  TRegistry registry(TRegRoot::CurrentUser);
  if (!Folder.isEmpty()) {
    if (registry.OpenKey(RegistryKey, true)) registry.WriteString(IniPathValue, Folder);
    SettingsDir = AddTrailingDelimiter(Folder);
  } else {
    if (registry.OpenKey(RegistryKey, false)) registry.DeleteValue(IniPathValue);
    // AppPfad is taken as it stands, so it must already end with "/", unlike Folder above.
    SettingsDir = AppPfad;
  }
  registry.CloseKey();
  // Derived from SettingsDir, so it must follow the branches; no settings file is moved or copied
  // here.
  SettingsFileName = SettingsFileIn(SettingsDir);
}
