#pragma once

// The automatic backups of the main program: which slots run when, and what
// happens around each run.
//
// RunBackupJobs is the program's one entry for backup work in this process:
// the slots due at an automatic start ("-auto", rjDueSlots), a list from the
// command line or the notification menu (task files, "#" every active slot,
// "#0" the on-request slots of today, "#n" slot n), and the slots due at
// log-off or shutdown (rjLogoffSlots). While the program waits in the
// notification area, the timer runs the time-of-day slots when their time
// comes.
//
// Each run of a slot: the step of its alternating cycle (none: no run now),
// a catch-up run with the cycle's starting step when the cycle needs one,
// the run itself (again while it asks to be repeated), then, unless it
// failed, the slot's next due time, last run and cycle step move on; the
// slot's run state is written to the settings file after every run
// ("ErrorStatus", and after a successful run its times and step).
//
// The runs themselves go to DoBackupJob (the backup engine); the clock is
// Now. Both are replaced in tests.

#include "AutoTaskList.h"
#include "BackupJobs.h"

#include <QObject>
#include <QTimer>

#include <functional>

class TAutoBackups : public QObject {
  Q_OBJECT
 public:
  // Slots stays the caller's; the object works on it.
  explicit TAutoBackups(TAutoTaskList &Slots, QObject *Parent = nullptr);
  ~TAutoBackups() override;

  // ---- Collaborators and settings
  TBackupJobFunc DoBackupJob;  // empty: a failed run (exit code ExitCodeNotBuilt)
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  QString SettingsFile;  // where the run states go; empty: nowhere
  // The user's logon (log-off slots of a session that began on an earlier
  // day count their run for that day).
  QDateTime LogonTime;
  // The program stays in the notification area for the slots ("Keep
  // running in background"): the timer runs only then. Asked at every
  // use; empty: never.
  std::function<bool()> WaitActive;
  // A folder backup of the command line ("directory:") without a task: the
  // default task for one-click backup runs it.
  bool FolderBackup = false;
  // A write error of the settings file (text of the error).
  std::function<void(const QString &Text)> ReportWriteError;
  // The window's parts (set where the program has a window; a batch run
  // without one has none of them). The notification menu of the slots is
  // rebuilt before an automatic start.
  std::function<void()> BuildTaskMenu;
  // rjEditTask: opens the task file in the task editor.
  std::function<void(const QString &TaskFile)> EditTask;
  // A folder backup without a default task: asks for one (not in a quiet
  // run); the chosen task file (remembered as the default by the caller),
  // or empty: the run ends with exit code 1, as it does where nobody can be
  // asked.
  std::function<QString()> SelectDefaultTask;

  // The timer of the time-of-day slots; tests shorten it.
  static constexpr int TimerInterval = 10000;
  QTimer &Timer() { return FTimer; }

  // ---- Runs
  TRunOutcome RunBackupJobs(const TBackupJobsRequest &Request);
  // The timer's tick: the time-of-day slots whose time has come.
  void ScheduleTimerTick();
  // A run of the timer is going on.
  bool TaskActive() const { return FTaskActive; }

 signals:
  // The timer's runs are done; ExitCode is the program's exit code now.
  void TimerRunsFinished(qint32 ExitCode);

 private:
  struct TPass;

  void RunDueSlots(TPass &Pass);
  void RunLogoffSlots(TPass &Pass);
  void RunTaskList(TPass &Pass, const TBackupJobsRequest &Request);
  void RunSlotRequest(TPass &Pass, const QString &Request, TInteraction Interaction);
  TBuResult RunSlot(TPass &Pass, int Index, TAutoStart Kind, const QDate &ADate,
                    TInteraction Interaction, const std::function<void()> &Advance);
  TBuResult RunSlotNow(TPass &Pass, int Index, qint32 Step, const QDate &ADate,
                       TInteraction Interaction, const std::function<void()> &Advance);
  void RunCatchUpBackup(TPass &Pass, int Index, const QDate &ADate, TInteraction Interaction);
  // The run of slot Index (Interaction iaNone: the slot's end action).
  TBackupJobCall SlotCall(int Index, TInteraction Interaction) const;
  TBackupJobResult CallJob(TPass &Pass, const TBackupJobCall &Call, bool Repeat);
  void SaveAutoTaskStatus(int Index, qint32 ExitCode, bool Succeeded);
  bool Waiting() const { return WaitActive && WaitActive(); }

  TAutoTaskList &FSlots;
  QTimer FTimer;  // tmSchedule
  bool FTaskActive = false;
};
