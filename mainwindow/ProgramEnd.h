#pragma once

// How the main program ends: its exit code, the end actions after runs
// (shut down, restart, power off, idle shutdown, log off, standby,
// hibernation), and the backups that run when the session ends.
//
// End actions go to systemd-logind (platform/Power.h): shut down, power off
// and the hybrid shut-down power the machine off (Linux has no hybrid
// shut-down), restart reboots, log off terminates this session, standby and
// hibernation suspend. An idle shutdown happens only when nobody else is
// logged on.
//
// The end of a session: the desktop's session manager asks the main window
// (QueryEndSession with LogOff true) and the first request is refused while
// log-off backups are configured; logind announces a shutdown or reboot
// (PrepareForShutdown) and waits for the program's "delay" lock, which it
// holds while log-off backups are configured, at most logind's
// InhibitDelayMaxSec. Either way the backups run from the event loop once
// the announcement has been answered, then the session end goes on.
//
// Sleep and wake-up come from logind as well: the automatic-backup timer
// stops before sleep and runs again StartupDelay seconds after waking.
//
// A resident program without a window learns of a log-out only when the
// session stops its processes (SIGTERM; SessionTerminated): the log-off
// backups then run until systemd's stop time-out ends the process.

#include "StartRuns.h"

#include <QObject>
#include <QTimer>

#include <memory>

class TLogindEvents;
class TStartUi;
struct TProgramFrame;

class TProgramEnd : public QObject {
  Q_OBJECT
 public:
  // The end actions of the command line ("end:", "suspend:"), its
  // interaction mode and speed become the state.
  TProgramEnd(TProgramFrame &Frame, TStartUi &Ui, TStartRuns Runs, QObject *Parent = nullptr);
  ~TProgramEnd() override;

  // ---- State (the main window's fields of the same names)
  TDownMode LogOffMode = dmNone;
  TSuspendMode SuspendMode = smNone;
  bool DownTask = false;       // an end-of-session action follows the end of the program
  bool GoStandby = false;      // closing the window keeps the program in the notification area
  bool CanEndSession = false;  // the log-off backups are done; the session may end
  bool IdleBackup = false;     // a refused session end waits for its backups
  qint32 FailedTask = 0;
  TInteraction InterActiveMode = iaNone;
  TThreadPriority BuThPr = tpNormal;

  // MainExitCode := Code; FailedTask := TaskNr.
  void SetExitCode(qint32 Code, qint32 TaskNr);

  // GoStandby := Standby, then the program ends (EndRequested).
  void EndProgram(bool Standby);
  bool EndRequestedOnce() const { return FEnded; }

  // The end action a run chose: brShutdown and brLogOff end the program
  // with that action (after the log-off backups), brStandby and
  // brHibernate suspend; other results do nothing.
  void PerformAction(TBuResult Result);
  void DoEndProg(TDownMode Mode);
  void DoStandby();
  void DoHibernate();
  // The program ends with the end action Mode and no log-off backups;
  // false when the user kept a task window open (CloseTaskWindows).
  bool EndWithoutBackup(TDownMode Mode);
  void ShutdownWithoutBackup();
  void LogoffWithoutBackup();
  // The slots due at log-off or shutdown, then LastError saved.
  TBuResult RunLogoffBackups();
  // Mode after the log-off backups; true (DownTask) unless they failed
  // or the user kept a task window open.
  bool EndWithBackups(TDownMode Mode);
  // Suspends after the log-off backups; false when they failed.
  bool SuspendWithBackups(TSuspendMode Mode);

  // Carries out LogOffMode now. False when it failed: reported as an error
  // (a box in the modes that show errors, else on the standard error
  // output) and in the event log.
  bool PerformShutdown();
  // Standby or hibernation by SuspendMode; failures as above.
  bool DoSuspend();

  // The last step of the program: a pending end-of-session action (an idle
  // shutdown only while no other session is logged on). Returns the exit
  // code of the process (MainExitCode).
  int Finish();

  // The desktop ends the session (LogOff: the user logs off, else the
  // machine shuts down). True: the session may end. False: refused once,
  // the log-off backups run from the event loop, then the program carries
  // out the session end itself.
  bool QueryEndSession(bool LogOff);

  // The session ends without asking (SIGTERM or SIGHUP of a resident
  // program): the log-off backups run as a refused session end's do, then
  // the program ends, with no end action of its own (the session goes on
  // ending by itself; a pending shut-down is dropped). Once only.
  void SessionTerminated();

  // Listens to logind (shutdown, sleep and wake-up) and, while log-off
  // backups are configured, holds the delay lock for them. False when the
  // system bus cannot be reached (nothing is watched).
  bool WatchSession();

  // [Config] LastError := LastError of the settings; a write error goes to
  // ReportWriteError.
  void SaveLastError();
  // A write error of the settings file: an error box in the modes that show
  // errors, else the event-log error 0xC0000011.
  void ReportWriteError(const QString &Text);

  // Tests shorten the waits (ShutdownDelay and StartupDelay are seconds).
  int MillisecondsPerSecond = 1000;

 signals:
  // The program ends now: the main window closes, a program without one
  // leaves its event loop. Emitted once.
  void EndRequested();
  // Stop the automatic-backup timer: the machine goes to sleep.
  void SleepStarting();
  // StartupDelay seconds after waking: the automatic-backup timer runs again.
  void ResumeDelayElapsed();

 private:
  void RunIdleBackups();
  void ShutdownAnnounced(bool Start);
  void SleepAnnounced(bool Start);
  void ReportError(const QString &Format, uint32_t Error, uint32_t EventId);
  uintptr_t SessionLockKey() const { return reinterpret_cast<uintptr_t>(&FSessionLock); }

  TProgramFrame &FFrame;
  TStartUi &FUi;
  TStartRuns FRuns;
  bool FEnded = false;
  bool FSessionLock = false;     // the delay lock for log-off backups is held
  bool FLogindShutdown = false;  // the session end came from logind: it goes on by itself
  bool FTerminated = false;      // SessionTerminated was called
  std::unique_ptr<TLogindEvents> FEvents;
  QTimer FResume;  // tmResume
};
