/*
 * Reads the starter's command line, finds its settings and log files, and carries out the
 * unattended run of backup groups. Create comes first: it parses the options, derives the file
 * locations, reads the settings and connects Runner with Log. CheckForce then does the run: it
 * closes other programs and locks the screen if asked, passes the groups to Runner one after
 * another, mails errors, writes the log and at last shuts down or suspends. The steps share
 * Options, Settings and Log, whose ErrCount decides whether a mail is sent.
 */
#include "StarterFrame.h"

#include "CodePages.h"
#include "CompanionUtils.h"
#include "CvUtils.h"
#include "EventLog.h"
#include "ImageLoader.h"
#include "FtpSettings.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "LangUtils.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "Power.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "SmtpMailer.h"
#include "StarterOptions.h"
#include "StringUtils.h"
#include "SysError.h"
#include "Translation.h"
#include "WinApiUtils.h"
#include "WinUtils.h"

#include "DesktopWindows.h"
#include "Users.h"
#include "DialogRecord.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>

#include <cstdio>
#include <unistd.h>

namespace {

// The system-log identity and the event of a failure nobody could be shown.
const QString kEventSource = QStringLiteral("CvStarter");
constexpr uint32_t EventStarterError = 0xC0000101;

// The programs of the desktop itself (shell, panels, session and window
// managers): their windows are never asked to close, even the ordinary ones.
const QSet<QString> &DesktopPrograms() {
  // Built at the first call and kept. The lookup is exact and case-sensitive, so a name must be
  // spelled as GetProcessExeName returns it.
  static const QSet<QString> names{
      QStringLiteral("gnome-shell"),   QStringLiteral("gnome-session-binary"),
      QStringLiteral("plasmashell"),   QStringLiteral("ksmserver"),
      QStringLiteral("kwin_x11"),      QStringLiteral("cinnamon"),
      QStringLiteral("xfdesktop"),     QStringLiteral("xfce4-panel"),
      QStringLiteral("xfce4-session"), QStringLiteral("xfwm4"),
      QStringLiteral("lxpanel"),       QStringLiteral("lxqt-panel"),
      QStringLiteral("lxsession"),     QStringLiteral("mate-panel"),
      QStringLiteral("mate-session"),  QStringLiteral("budgie-panel"),
      QStringLiteral("mutter"),        QStringLiteral("marco"),
      QStringLiteral("metacity"),      QStringLiteral("openbox")};
  return names;
}

// This process and those it runs under (its parent, the parent's parent,
// ...): closing the terminal a run was started from would end the run.
QSet<qint64> OwnProcessChain() {
  QSet<qint64> chain;
  // Stops before process 1, at an unreadable stat file, or at a number already seen, which could
  // otherwise loop forever if numbers are reused while the chain is read.
  for (qint64 pid = getpid(); pid > 1 && !chain.contains(pid);) {
    chain.insert(pid);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) break;
    // "pid (comm) state ppid ...": comm may hold blanks and brackets.
    const QByteArray text = stat.readAll();
    // Searching for the last bracket copes with names such as "812 (a (b) c) S 640": the rest
    // splits into S and 640, and the second field is the parent. A text too short gives 0, which
    // ends the loop.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    pid = fields.size() > 1 ? fields[1].toLongLong() : 0;
  }
  return chain;
}

// Logging off, restart and shutdown take precedence over suspending, in the same order in which
// CheckForce acts at its end. Empty means that no action follows.
QString DownModeLine(TDownMode LogOffMode, TSuspendMode SuspendMode) {
  switch (LogOffMode) {
    case dmShutdown: return _("The system will be shut down!");
    case dmRestart: return _("The system will be restarted!");
    case dmLogOff: return _("The user will be logged off!");
    case dmNone:
      if (SuspendMode == smStandby) return _("The system will enter the standby state!");
      if (SuspendMode == smHibernate) return _("The system will enter the hibernate state!");
      return {};
    default: return {};
  }
}

}  // namespace

// ---- Command line and settings location ------------------------------------

TStarterOptions ParseStarterCommandLine(const QStringList &Args) {
  // Arguments that are not options are group names, wherever they stand: A -force B, with -force
  // as an option, gives the ConfigList "A,B" and the LastTask "A".
  TStarterOptions o;
  QStringList groups;
  for (const QString &arg : Args) {
    QString option;
    if (!IsCommandLineOption(arg, &option)) {
      groups << arg;
      continue;
    }
    QString value;
    switch (MatchOptionTable<TStarterOption>(option, StarterOptions(), &value)) {
      case TStarterOption::Force: o.Force = true; break;
      case TStarterOption::Term: o.TermProgs = true; break;
      case TStarterOption::LogMode: {
        // The value's leading number; 1 when it has none.
        qsizetype digits = 0;
        while (digits < value.size() && value[digits].isDigit()) ++digits;
        // No digits or a number other than 0 turns the log on: an empty value and 2 do, 0 does
        // not.
        o.WriteLog = digits == 0 || value.left(digits).toLongLong() != 0;
        break;
      }
      case TStarterOption::Prompt: o.ActPrompt = true; break;
      case TStarterOption::LockScreen: o.LockScreen = true; break;
      case TStarterOption::Dark: o.UseDarkMode = true; break;
      case TStarterOption::End: ReadEndOption(value, o.LogOffMode, o.LockScreen); break;
      case TStarterOption::Suspend: ReadSuspendOption(value, o.SuspendMode); break;
      case TStarterOption::Ini:
        // Set even for an empty value. StarterSettingsLocation then uses the default file, but
        // Create does not take over earlier settings.
        o.HasIni = true;
        o.Ini = value;
        break;
      // An unknown option is ignored without a message.
      case TStarterOption::None: break;
    }
  }
  o.ConfigList = groups.join(QLatin1Char(','));
  o.LastTask = groups.value(0);
  return o;
}

// An absolute path from the options moves the settings, the log and Corvane.ini to its folder. A
// relative one is completed from AppPath and moves only the settings file and the log: SettingsDir
// stays at the default and AIniPath stays empty.
TStarterLocation StarterSettingsLocation(const TStarterOptions &Options, const QString &AppPath) {
  TStarterLocation l;
  l.SettingsDir = AddTrailingDelimiter(
      ForceDirOrDefault(GetRegistryIniPath(AppPath), AddTrailingDelimiter(AppPath)));
  if (Options.HasIni && !Options.Ini.isEmpty()) {
    const QString path = ReplacePathPlaceholders(Options.Ini);
    if (IsAbsolutePath(path)) {
      // cleanPath drops a trailing slash, but the slash marks a folder and so is put back.
      const QString full = QDir::cleanPath(path) + (path.endsWith(QLatin1Char('/')) ? "/" : "");
      // A path without a suffix counts as a folder: /data/cfg gives /data/cfg/CvStarter.ini, while
      // /data/my.ini is the file itself. /data/cfg.d would be a file too; /data/cfg.d/ is a folder
      // thanks to its slash.
      if (full.endsWith(QLatin1Char('/')) || QFileInfo(full).suffix().isEmpty())
        l.IniName = AddTrailingDelimiter(full) + QStringLiteral("CvStarter.ini");
      else
        l.IniName = full;
      l.AIniPath = AddTrailingDelimiter(QFileInfo(l.IniName).path());
      l.SettingsDir = l.AIniPath;
    } else {
      l.IniName = CompleteFileName(AddTrailingDelimiter(AppPath), path, QStringLiteral("ini"));
    }
  } else {
    l.IniName = l.SettingsDir + QStringLiteral("CvStarter.ini");
  }
  l.LogName = AddTrailingDelimiter(QFileInfo(l.IniName).path()) + QStringLiteral("CvStarter.log");
  l.MainIniName = l.SettingsDir + QStringLiteral("Corvane.ini");
  return l;
}

// ---- Start-up ---------------------------------------------------------------------------

TStarterFrame::TStarterFrame() = default;
// Defined here, where SmtpMailer.h is included, because a unique pointer needs the full type of
// the mailer to delete it.
TStarterFrame::~TStarterFrame() = default;

// The order matters: the folders must be known before the locations are derived, the defaults set
// before the file is read, and old settings taken over before that too.
void TStarterFrame::Create(const QStringList &Args) {
  InitVersionTitle(QStringLiteral("CvStarter"), QStringLiteral(" - Vers. 4.5"), QString(), 3,
                   ProgVersName, ProgVersDate);
  GetDefaultFolders(AppPath, UserPath, ProgPath);
  Settings = TStarterSettings();
  Settings.MailData = DefaultStarterMailData();
  JobDir = UserPath + QStringLiteral("Corvane/");
  CvPath = LocateMainProgram();

  Options = ParseStarterCommandLine(Args);
  const TStarterLocation location = StarterSettingsLocation(Options, AppPath);
  IniName = location.IniName;
  AIniPath = location.AIniPath;
  LogName = location.LogName;
  MainIniName = location.MainIniName;
  SettingsDir = location.SettingsDir;  // the log folder of the mail's dialogue log
  // The second call is made only if the first returns false. With a settings file given on the
  // command line neither is made.
  if (!Options.HasIni && !TakeOverSettingsFile(IniName))
    TakeOverPreviousSettings(UserAppDataDir(), IniName);

  Settings.LastTask = Options.LastTask;
  try {
    // A failure is reported but does not end the start: the program goes on with what Settings
    // holds at that point. The last argument is true only when the command line names no group.
    ReadStarterSettings(IniName, Settings, Options.LastTask.isEmpty());
  } catch (const Exception &e) {
    ShowError(e.Message());
  }
  SmtpMailer = std::make_unique<TSmtpMailer>(DefaultCertInfos());
  // The error mail is sent on this thread: its windows repaint meanwhile.
  SmtpMailer->OnIdle = [] { QCoreApplication::processEvents(); };
  Log = TRunLog();
  TaskIndex = IndexOfGroup(Settings.Groups, Settings.LastTask);
  // An unknown group falls back to the first one; TaskIndex stays negative only when there are no
  // groups.
  if (TaskIndex < 0 && !Settings.Groups.empty()) TaskIndex = 0;

  Runner.CvPath = CvPath;
  Runner.AIniPath = AIniPath;
  // Runner keeps the address of this member. A new run must therefore assign to Log, as CheckForce
  // does, and this object must stay in place.
  Runner.Log = &Log;
}

// A dialog on the off-screen platform could not be answered by anyone, so the text goes to stderr
// and the system log there, unless dialogs are recorded.
void TStarterFrame::ShowError(const QString &Text) {
  if (DialogRecorded() || QGuiApplication::platformName() != QLatin1String("offscreen")) {
    ShowErrorMsg(Text);
    return;
  }
  // replace changes its string, hence the copy. Line breaks become blanks to keep the message on
  // one line; the system log gets the text unchanged.
  std::fprintf(stderr, "CvStarter: %s\n",
               qPrintable(QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
  WriteSystemLog(kEventSource, EVENTLOG_ERROR_TYPE, 1, EventStarterError, {Text});
}

// An index outside the list starts nothing and returns true, as false stands for a run cancelled
// by the user.
bool TStarterFrame::RunGroup(int GroupIndex, bool Interactive) {
  if (GroupIndex < 0 || GroupIndex >= int(Settings.Groups.size())) return true;
  return Runner.RunGroup(Settings.Groups[size_t(GroupIndex)], Interactive);
}

void TStarterFrame::SaveSettings() {
  try {
    SaveStarterSettings(IniName, Settings);
  } catch (const Exception &e) {
    ShowError(e.Message());
  }
}

// ---- The unattended run ----------------------------------------------------------------

bool TStarterFrame::CheckForce() {
  if (CvPath.isEmpty()) {
    ShowError(SafeFormat(_("\"%s\" not found on this system!"), {MainProgramFileName}));
    return Options.Force;
  }
  if (!Options.Force) return false;

  if (Options.ActPrompt) {
    const int answer = SelectOption(
        QStringLiteral("Corvane"),
        _("Start configurated backups as different user:") + QStringLiteral("\r\n") +
            QString(Options.ConfigList).replace(QLatin1Char(','), QStringLiteral(", ")),
        mtConfirmation, TFontStyles{fsBold},
        {_("Only backup"), _("Backup + Standby"), _("Backup + Hibernate"), _("Backup + Logoff"),
         _("Backup + Restart"), _("Backup + Shutdown")},
        _("Terminate all running programs before starting backups"), 200, -1);
    // Cancelled: no group has run and no log is written.
    if (answer < 0) return true;
    // The low byte is the chosen entry, bit 0x100 the check mark: 0x103 means closing the programs
    // first and logging off afterwards. The mark replaces the command line's choice, also when it
    // is not set.
    Options.TermProgs = (answer & 0x100) != 0;
    switch (answer & 0xFF) {
      case 1: Options.SuspendMode = smStandby; break;
      case 2: Options.SuspendMode = smHibernate; break;
      case 3: Options.LogOffMode = dmLogOff; break;
      case 4: Options.LogOffMode = dmRestart; break;
      case 5: Options.LogOffMode = dmShutdown; break;
      default: break;  // "Only backup": the modes of the command line
    }
  }

  Log = TRunLog();
  Log.Lines << ProgramTitleText(4);
  Log.Lines << QStringLiteral("  ==> ") + _("Start: ") +
                   DisplayDateTime(QDateTime::currentDateTime());
  if (Options.TermProgs) TerminateAllPrograms();
  if (Options.LockScreen) {
    // Zero means success. A failed lock is counted as an error, but the backups still run.
    if (const uint32_t error = RunPowerAction(TPowerAction::Lock)) {
      Log.Lines << QStringLiteral("  *** ") + _("The screen could not be locked:") +
                       QStringLiteral(" ") + SystemErrorMessage(error);
      ++Log.ErrCount;
    }
  }
  QString list = Options.ConfigList;
  // The body runs at least once, so an empty list is looked up as an empty name. From "A, B" the
  // first round takes A and the second B, trimmed. The continue below jumps to the condition, so
  // an unknown last name ends the loop.
  do {
    const QString name = CutNextToken(list, QLatin1Char(',')).trimmed();
    const int index = IndexOfGroup(Settings.Groups, name);
    if (index < 0) {
      Log.Lines << QStringLiteral("  *** ") + _("Unknown group: ") + name;
      ++Log.ErrCount;
      continue;
    }
    const TTaskProperties &group = Settings.Groups[size_t(index)];
    Log.Lines << QStringLiteral("  ->  ") + _("Backup group:") + QLatin1Char(' ') + group.Desc +
                     QStringLiteral(" - ") + _("User name: ") +
                     (group.User.isEmpty() ? GetCurrentUserName() : group.User);
    // Cancelling skips the remaining groups only; the end line, the mail and the log still follow.
    if (!Runner.RunGroup(group, false)) {
      Log.Lines << QStringLiteral("  *** ") + _("Canceled by user");
      break;
    }
  } while (!list.isEmpty());
  Log.Lines << QStringLiteral("  ==> ") + _("End: ") +
                   DisplayDateTime(QDateTime::currentDateTime());
  const QString action = DownModeLine(Options.LogOffMode, Options.SuspendMode);
  if (!action.isEmpty()) Log.Lines << QStringLiteral("  ==> ") + action;

  // The mail goes first, so that a failed mail is in the run log.
  if (Settings.MailData.Enabled && Log.ErrCount > 0) MailErrors();
  // The log has to be on disk before the system goes down. A failure of the power action itself
  // comes too late for it and goes through ShowError.
  if (Options.WriteLog) WriteRunLog();
  if (Options.LogOffMode != dmNone)
    ShutdownAfterRun();
  else if (Options.SuspendMode != smNone)
    SuspendAfterRun();
  return true;
}

// Does not use ShowError, so a failed mail opens no dialog that would hold up the log and the
// shutdown. Without an error it leaves Log untouched.
void TStarterFrame::MailErrors() {
  const QString error = SendErrorMail(*SmtpMailer, Settings.MailData, Log.Lines, Log.ErrCount,
                                      ProgramTitleText(3), AddTrailingDelimiter(GetLogDir()));
  if (error.isEmpty()) return;
  const QString text = SafeFormat(_("The error mail could not be sent: %s"), {error});
  // One log entry stays one line: line breaks become dashes here, while the system log gets the
  // original text.
  Log.Lines << QStringLiteral("  *** ") +
                   QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" - "));
  ++Log.ErrCount;
  std::fprintf(stderr, "CvStarter: %s\n", qPrintable(Log.Lines.last().trimmed()));
  WriteSystemLog(kEventSource, EVENTLOG_ERROR_TYPE, 1, EventStarterError, {text});
}

void TStarterFrame::WriteRunLog() {
  QString text;
  for (const QString &line : Log.Lines) text += line + QStringLiteral("\r\n");
  // The file is appended to, so a blank line separates the runs.
  text += QStringLiteral("\r\n");
  bool lossless = false;
  QByteArray bytes = StringToAnsi(text, &lossless);
  // Nothing is lost: text that Windows-1252 cannot hold goes as UTF-8.
  if (!lossless) bytes = text.toUtf8();
  // Two tries, with a pause of two seconds after a failed one. flush is part of the test because
  // write may only fill the buffer, and a full disk would show up later.
  for (int attempt = 0; attempt < 2; ++attempt) {
    QFile file(LogName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size() &&
        file.flush())
      return;
    WaitWithEvents(2000);
  }
  Options.WriteLog = false;
}

// Programs are asked to close their windows, not killed, so one with unsaved work may stay open. A
// window that cannot be asked or does not close in time adds one error to the log, and the run
// goes on.
void TStarterFrame::TerminateAllPrograms() {
  TAppWindowList windows;
  if (!ListAppWindows(windows)) {
    // Only selects the wording: the variable tells a Wayland session from a missing X11 display.
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    Log.Lines << QStringLiteral("  *** ") +
                     (wayland ? _("Terminating all running programs is not supported under "
                                  "Wayland: programs cannot ask other programs to close there.")
                              : _("Terminating all running programs is not supported without an "
                                  "X11 display."));
    ++Log.ErrCount;
    return;
  }
  const auto failed = [this](const QString &Name, const QString &Why) {
    Log.Lines << QStringLiteral("  *** ") + SafeFormat(_("Terminating of \"%s\" failed:"), {Name});
    Log.Lines << QStringLiteral("      ") + Why;
    ++Log.ErrCount;
  };
  const QSet<qint64> chain = OwnProcessChain();
  const QString host = LocalHostName();
  const uint uid = getuid();
  TAppWindowList asked;
  for (const TAppWindow &w : windows) {
    // Only windows known to be this user's, on this machine, and not of the
    // desktop or of the programs this run depends on.
    if (w.Pid <= 0 || chain.contains(w.Pid)) continue;
    // A window that names no machine counts as local; otherwise the host name, in any case, or
    // localhost must match. A process number from another machine would point to an unrelated
    // process here.
    if (!w.Machine.isEmpty() && w.Machine.compare(host, Qt::CaseInsensitive) != 0 &&
        w.Machine != QLatin1String("localhost"))
      continue;
    // The owner of the /proc folder is the user of the process. A process that has ended meanwhile
    // has no folder and is skipped.
    const QFileInfo process(QStringLiteral("/proc/%1").arg(w.Pid));
    if (!process.exists() || process.ownerId() != uid) continue;
    if (DesktopPrograms().contains(GetProcessExeName(uint32_t(w.Pid)))) continue;
    if (CloseDesktopWindow(w.Window))
      asked << w;
    else
      failed(w.Caption, SystemErrorMessage(LastWinError()));
  }
  QElapsedTimer clock;
  clock.start();
  while (!asked.isEmpty()) {
    // Closed windows are removed before the time is checked, so one that closed during the last
    // pause is not reported as a failure.
    asked.removeIf([](const TAppWindow &w) { return !IsAppWindow(w.Window); });
    if (asked.isEmpty() || clock.elapsed() >= CloseWaitMs) break;
    WaitWithEvents(200);
  }
  for (const TAppWindow &w : asked) failed(w.Caption, _("The program did not close its window."));
}

// Must not be called with dmNone: whatever is neither dmLogOff nor dmRestart shuts the system
// down. CheckForce tests this first.
void TStarterFrame::ShutdownAfterRun() {
  const bool done =
      Options.LogOffMode == dmLogOff
          ? ExitFromWindows(QString(), EWX_LOGOFF | EWX_FORCEIFHUNG, SHTDN_REASON_FLAG_PLANNED)
          : InitiateShutdown(QString(), Options.LogOffMode == dmRestart, SHTDN_REASON_FLAG_PLANNED);
  if (!done)
    ShowError(QStringLiteral("  *** ") +
              SafeFormat(_("Error on shutting down or logging off!\r\n%s"),
                         {SystemErrorMessage(LastWinError())}));
}

// Every mode but smHibernate means standby here, so the caller has to rule out smNone.
void TStarterFrame::SuspendAfterRun() {
  if (!SuspendSystem(Options.SuspendMode == smHibernate, false, false))
    ShowError(QStringLiteral("  *** ") + SafeFormat(_("Error on suspending system!\r\n%s"),
                                                    {SystemErrorMessage(LastWinError())}));
}

// Uses no TStarterFrame, so it can run before one exists.
void InitStarterProgram(const QStringList &Args) {
  InitConfigAndLanguage(
      GetRegistryIniPath(QStringLiteral("Corvane6/")), QStringLiteral("Corvane.cfg"),
      {QStringLiteral("Quorvel10"), QStringLiteral("Indy10"), QStringLiteral("Units")}, Args);
  LoadImageGroups(QStringLiteral("images"), {QStringLiteral("dialogs")});
}
