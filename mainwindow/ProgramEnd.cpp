/*
 * Brings the program to its end and runs the log-off backups when the session is about to close.
 * Requests come from runs, the desktop, logind or a termination signal; they record the wanted
 * action in DownTask, LogOffMode and SuspendMode, and EndProgram emits EndRequested once. A
 * shutdown or log-off waits for Finish, which acts only if DownTask is still set, whereas
 * suspending happens at once through DoSuspend. A session end that needs backups passes through
 * QueryEndSession or SessionTerminated to RunIdleBackups, with IdleBackup marking the queued run
 * and CanEndSession the finished one.
 */
#include "ProgramEnd.h"

#include "CvUtils.h"
#include "EventLog.h"
#include "ExtSysUtils.h"
#include "IniFileUtils.h"
#include "LogindEvents.h"
#include "Power.h"
#include "ProgramInit.h"
#include "RunInteraction.h"
#include "StartUi.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include <QTimer>

#include <cerrno>

namespace {

constexpr uint32_t EventShutdownFailed = 0xC0000012;
constexpr uint32_t EventSuspendFailed = 0xC0000013;
constexpr uint32_t EventWriteError = 0xC0000011;
constexpr uint32_t EventSessionEnd = 0x4000000C;

void WriteEvent(uint16_t Type, uint32_t Id, const QStringList &Strings) {
  if (EventLogAvailable) WriteEventLog(QStringLiteral("Corvane"), Type, 1, Id, Strings);
}

}  // namespace

TProgramEnd::TProgramEnd(TProgramFrame &Frame, TStartUi &Ui, TStartRuns Runs, QObject *Parent)
    : QObject(Parent), FFrame(Frame), FUi(Ui), FRuns(std::move(Runs)) {
  LogOffMode = Frame.Options.LogOffMode;
  SuspendMode = Frame.Options.SuspendMode;
  DownTask = Frame.DownTask;
  InterActiveMode = Frame.Options.InterActiveMode;
  BuThPr = Frame.Options.BuThPr;
  FResume.setSingleShot(true);
  connect(&FResume, &QTimer::timeout, this, &TProgramEnd::ResumeDelayElapsed);
}

TProgramEnd::~TProgramEnd() {
  if (FSessionLock) ReleaseInhibitor(SessionLockKey());
}

void TProgramEnd::SetExitCode(qint32 Code, qint32 TaskNr) {
  MainExitCode = Code;
  FailedTask = TaskNr;
}

void TProgramEnd::EndProgram(bool Standby) {
  // Stored even when the end was requested before: EndProgram(true) followed by EndProgram(false)
  // leaves GoStandby false but emits the signal only once.
  GoStandby = Standby;
  if (FEnded) return;
  FEnded = true;
  emit EndRequested();
}

void TProgramEnd::PerformAction(TBuResult Result) {
  switch (Result) {
    case brShutdown: DoEndProg(dmShutdown); break;
    case brLogOff: DoEndProg(dmLogOff); break;
    case brStandby: DoStandby(); break;
    case brHibernate: DoHibernate(); break;
    default: break;
  }
}

void TProgramEnd::DoEndProg(TDownMode Mode) {
  // What the user typed into a task window is not lost: it closes through
  // its save question first, and Cancel keeps the program.
  if (!FUi.CloseTaskWindows()) return;
  DownTask = true;
  LogOffMode = Mode;
  QString error;
  if (!FFrame.Settings.SaveToIni(&error)) ReportWriteError(error);
  // The result is ignored here: the chosen action stays pending even when these backups fail,
  // unlike in EndWithBackups.
  RunLogoffBackups();
  EndProgram(false);
}

void TProgramEnd::DoStandby() {
  SuspendMode = smStandby;
  DoSuspend();
}

void TProgramEnd::DoHibernate() {
  SuspendMode = smHibernate;
  DoSuspend();
}

bool TProgramEnd::EndWithoutBackup(TDownMode Mode) {
  if (!FUi.CloseTaskWindows()) return false;
  DownTask = true;
  LogOffMode = Mode;
  EndProgram(false);
  return true;
}

void TProgramEnd::ShutdownWithoutBackup() { EndWithoutBackup(dmPowerOff); }

void TProgramEnd::LogoffWithoutBackup() { EndWithoutBackup(dmLogOff); }

TBuResult TProgramEnd::RunLogoffBackups() {
  TBackupJobsRequest request;
  request.Mode = rjLogoffSlots;
  request.Priority = BuThPr;
  request.Interaction = InterActiveMode;
  const TRunOutcome outcome = CallBackupJobs(FRuns, request, FFrame.RunValues);
  MainExitCode = outcome.ExitCode;
  FFrame.Settings.LastError = outcome.LastError;
  SaveLastError();
  return outcome.Result;
}

bool TProgramEnd::EndWithBackups(TDownMode Mode) {
  if (!FUi.CloseTaskWindows()) return false;
  LogOffMode = Mode;
  QString error;
  if (!FFrame.Settings.SaveToIni(&error)) ReportWriteError(error);
  // brError leaves DownTask false, so Finish takes no action afterwards. Ending the program is
  // left to the caller, since EndProgram is not called here.
  DownTask = RunLogoffBackups() != brError;
  return DownTask;
}

bool TProgramEnd::SuspendWithBackups(TSuspendMode Mode) {
  SuspendMode = Mode;
  QString error;
  if (!FFrame.Settings.SaveToIni(&error)) ReportWriteError(error);
  const TBuResult result = RunLogoffBackups();
  // Suspends even after failed backups; the return value tells the caller about the failure.
  DoSuspend();
  return result != brError;
}

void TProgramEnd::ReportError(const QString &Format, uint32_t Error, uint32_t EventId) {
  const QString message = SystemErrorMessage(Error);
  RunInteraction ui(InterActiveMode, FUi.Dialogs());
  ui.ShowError(QStringLiteral("Corvane"), SafeFormat(Format, {message}));
  WriteEvent(EVENTLOG_ERROR_TYPE, EventId, {message});
}

bool TProgramEnd::PerformShutdown() {
  TPowerAction action = TPowerAction::LogOff;
  bool force = true;  // programs are closed by force, as a planned shutdown does
  switch (LogOffMode) {
    // Nothing to carry out counts as success, so no error is reported.
    case dmNone: return true;
    case dmShutdown:
    case dmIdleOff:
    case dmPowerOff:
    case dmHybrid: action = TPowerAction::PowerOff; break;
    case dmRestart: action = TPowerAction::Reboot; break;
    case dmLogOff: action = TPowerAction::LogOff; break;
  }
  const uint32_t error = RunPowerAction(action, force);
  if (error == 0) return true;
  ReportError(_("Error on shutting down or logging off!\r\n%s"), error, EventShutdownFailed);
  return false;
}

bool TProgramEnd::DoSuspend() {
  if (SuspendMode == smNone) return true;
  const uint32_t error = RunPowerAction(
      SuspendMode == smHibernate ? TPowerAction::Hibernate : TPowerAction::Suspend, false);
  if (error == 0) return true;
  ReportError(_("Error on suspending system!\r\n%s"), error, EventSuspendFailed);
  return false;
}

int TProgramEnd::Finish() {
  // The program's own delay lock goes first, because logind would otherwise hold back the shutdown
  // requested below until the lock is released or its time limit passes.
  if (FSessionLock) {
    ReleaseInhibitor(SessionLockKey());
    FSessionLock = false;
  }
  // Another person still logged on keeps an idle shutdown from happening;
  // so does not knowing it.
  if (DownTask && (LogOffMode != dmIdleOff || CountOtherLogonSessions() == 0)) PerformShutdown();
  return MainExitCode;
}

bool TProgramEnd::QueryEndSession(bool LogOff) {
  // Once RunIdleBackups has set CanEndSession, a repeated request is let through; without log-off
  // backups the first one already is.
  if (!FFrame.Settings.LogOffActive || CanEndSession) return true;
  IdleBackup = true;
  DownTask = true;
  const TCvShutdownSettings &shutdown = ProgramSettings.ShutdownSettings;
  if (LogOff)
    LogOffMode = dmLogOff;
  else if (shutdown.DownMode == dmHybrid && shutdown.LockComputer)
    LogOffMode = dmShutdown;
  else
    LogOffMode = shutdown.DownMode;
  QString word;
  switch (LogOffMode) {
    case dmPowerOff:
    case dmShutdown:
    case dmHybrid: word = _("shutdown"); break;
    case dmRestart: word = _("restart"); break;
    default: word = _("logoff"); break;
  }
  const QString reason = SafeFormat(_("is interrupting %s process to perform backups!\r\nThe %s "
                                      "will be continued automatically afterwards!"),
                                    {word, word});
  // The reason the desktop shows: the lock of the session end carries it.
  TakeInhibitor(SessionLockKey(), QStringLiteral("shutdown"), QStringLiteral("Corvane"), reason,
                TInhibitMode::Delay);
  FSessionLock = true;
  WriteEvent(EVENTLOG_INFORMATION_TYPE, EventSessionEnd, {word});
  // The backups run once the announcement has been answered.
  QTimer::singleShot(0, this, &TProgramEnd::RunIdleBackups);
  return false;
}

void TProgramEnd::SessionTerminated() {
  if (FTerminated) return;
  FTerminated = true;
  // Whoever ends the session carries out its end; so does whoever stops
  // the program.
  DownTask = false;
  LogOffMode = dmNone;
  SuspendMode = smNone;
  FLogindShutdown = true;
  // A run queued by QueryEndSession has IdleBackup set and ends the program itself, so it is left
  // to do its work; with nothing to back up, or the backups done, the program ends now.
  if (!FFrame.Settings.LogOffActive || CanEndSession || IdleBackup) {
    if (!IdleBackup) EndProgram(false);
    return;
  }
  IdleBackup = true;
  WriteEvent(EVENTLOG_INFORMATION_TYPE, EventSessionEnd, {_("logoff")});
  QTimer::singleShot(0, this, &TProgramEnd::RunIdleBackups);
}

void TProgramEnd::RunIdleBackups() {
  if (!IdleBackup) return;
  // Cleared before the work, so that a second queued call returns at the top instead of running
  // the backups twice.
  IdleBackup = false;
  if (ProgramSettings.ShutdownSettings.LockComputer && !FTerminated)
    RunPowerAction(TPowerAction::Lock);
  RunLogoffBackups();
  // The lock is held through this wait, as releasing it sooner would let logind go on. A
  // ShutdownDelay of 5 waits 5 * 1000 = 5000 milliseconds.
  const qint32 delay = ProgramSettings.ShutdownSettings.ShutdownDelay;
  if (delay > 0) WaitWithEvents(delay * MillisecondsPerSecond);
  ReleaseInhibitor(SessionLockKey());
  FSessionLock = false;
  CanEndSession = true;
  // logind goes on with its shutdown once the lock is gone; a session end
  // refused to the desktop is carried out by the program at its end.
  if (FLogindShutdown) DownTask = false;
  EndProgram(false);
}

bool TProgramEnd::WatchSession() {
  // Created and connected once; a repeated call after a failed Connect then tries again without
  // doubling the signal handlers.
  if (!FEvents) {
    FEvents = std::make_unique<TLogindEvents>();
    connect(FEvents.get(), &TLogindEvents::PrepareForShutdown, this,
            &TProgramEnd::ShutdownAnnounced);
    connect(FEvents.get(), &TLogindEvents::PrepareForSleep, this, &TProgramEnd::SleepAnnounced);
  }
  if (!FEvents->Connect()) return false;
  // logind waits only for delay locks taken before it announces the shutdown, so the lock is
  // needed now, not when ShutdownAnnounced runs.
  if (FFrame.Settings.LogOffActive && !CanEndSession && !FSessionLock)
    FSessionLock =
        TakeInhibitor(SessionLockKey(), QStringLiteral("shutdown"), QStringLiteral("Corvane"),
                      _("Backups at log-off are pending"), TInhibitMode::Delay);
  return true;
}

void TProgramEnd::ShutdownAnnounced(bool Start) {
  if (!Start || IdleBackup || CanEndSession) return;
  // Set first because QueryEndSession queues the backups, whose end reads this flag to drop
  // DownTask. If it returns true, no run was queued and the flag is taken back.
  FLogindShutdown = true;
  if (QueryEndSession(false)) FLogindShutdown = false;
}

void TProgramEnd::SleepAnnounced(bool Start) {
  if (Start) {
    // A wake-up delay still counting from an earlier sleep is dropped, or its time-out could
    // restart the backup timer after SleepStarting stopped it.
    FResume.stop();
    emit SleepStarting();
    return;
  }
  // StartupDelay is held between MinStartupDelay and MaxStartupDelay before the conversion.
  // Starting a running timer begins its count anew, so two wake-ups in quick succession yield one
  // signal.
  FResume.start(
      qBound(MinStartupDelay, ProgramSettings.StartSettings.StartupDelay, MaxStartupDelay) *
      MillisecondsPerSecond);
}

// Writes this single value instead of saving the whole settings, and turns an Exception into a
// report so that the end of the program goes on.
void TProgramEnd::SaveLastError() {
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FFrame.Location.IniName, false);
    // The settings file may hold secrets of other owners.
    ini.SetPrivateFile(true);
    ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("LastError"),
                     FFrame.Settings.LastError);
    ini.UpdateFile();
  } catch (const Exception &e) {
    ReportWriteError(e.Message());
  }
}

void TProgramEnd::ReportWriteError(const QString &Text) {
  if (IsErrorPromptMode(InterActiveMode)) {
    RunInteraction ui(InterActiveMode, FUi.Dialogs());
    ui.ShowError(QStringLiteral("Corvane"), Text);
  } else {
    WriteEvent(EVENTLOG_ERROR_TYPE, EventWriteError, {Text});
  }
}
