#pragma once

// What a start of the program is for, decided once by the start timer's
// first tick, in this order: show a log ("showlog"), run clean-up, verify or
// restore task files ("clean", "verify", "restore"), run backup tasks
// ("force", "directory:" or an end action; in this process one after the
// other, or with "parallel" as child processes), run the due automatic
// backups ("auto") and stay or end, else the interactive start (the main
// window, the start dialog or an editor).
//
// Whatever the branch, the program then ends (with its exit code and maybe
// an end action, TProgramEnd), stays resident, or shows its main window.
// The decisions are headless; what is shown goes through TStartUi and the
// runs through TStartRuns.
//
// The timer's first tick in automatic mode only arms the second after the
// StartupDelay setting (5 to 3600 s); the state of the timer is kept apart
// from its interval, so no delay can confuse the two ticks. While a branch
// is busy the timer animates the notification icon every 200 ms. Waits
// (the delay of "delay:", the closing of the automatic mode) keep the event
// loop running.

#include "ParallelRuns.h"
#include "StartRuns.h"

#include <QObject>
#include <QTimer>

class TProgramEnd;
class TStartUi;
struct TProgramFrame;

class TStartDispatcher : public QObject {
  Q_OBJECT
 public:
  TStartDispatcher(TProgramFrame &Frame, TStartUi &Ui, TProgramEnd &End, TStartRuns Runs,
                   QObject *Parent = nullptr);
  ~TStartDispatcher() override;

  // Waits of the branches, in milliseconds; tests shorten them.
  struct TTimings {
    int Animation = 200;   // a frame of the notification icon
    int Second = 1000;     // one second of "delay:" and StartupDelay
    int Closing = 2000;    // before the closing balloon of the automatic mode
    int UpdateStep = 100;  // a look at a running update check
    int UpdateSteps = 100;
    int Final = 5000;  // before the automatic mode ends
  };
  TTimings Timings;

  // Arms the start timer with the frame's first interval.
  void Start();
  // The dispatch has run (or the program has been told to stay resident).
  bool Dispatched() const { return FState == TState::Done; }
  // True while a branch runs (BackupIsRunning).
  bool Busy() const { return FBusy; }
  // The program stays in the notification area after the automatic mode.
  bool Resident() const { return FResident; }

  // A task file handed over by a later start: ignored during an
  // interrupted session end, kept for the end of a busy branch, else opened
  // (ControlPanel: listed and shown in the main window).
  void HandleForwardedTask(bool ControlPanel, const QString &TaskFile);
  // A later start asks the program to end ("end:"): at once, or after the
  // branch that is busy.
  void RequestEnd();

  // The end action a run is to offer: brOK without AllowAction; with a
  // pending end of session brLogOff for a log-off, else brShutdown; else
  // brStandby, brHibernate by the suspend mode.
  TBuResult GetEndAction() const;
  // The end action may follow the run under the "erractions:" mask: always
  // after exit code 5 (aborted) and without a mask; never when the bit of the
  // exit code is set (1 bit 0, 2 bit 1, 3 bit 2, 6 bit 3, 4 bit 4).
  bool EndActionAllowed() const;
  // Turns the result of a batch run into the pending end action.
  void ApplyBatchResult(TBuResult Result);
  // The arguments of a parallel child run, without "-xinst:" and task.
  QStringList ChildArguments() const;

  // The text of the balloon of a batch run: the program title, the kind
  // and the task list ("#" all automatic backups, "#n" one, else the tasks
  // one a line, cut with " ff." before 245 characters).
  static QString BatchNotificationText(const QString &Kind, const QString &TaskList);

  // Values the command line set and the branches change.
  QString CmdTasks;
  QString OpenTaskName;
  bool AllowAction = true;
  qint32 NoActionOnError = 0;
  bool AppMinimized = false;

 signals:
  // The program stays resident: the automatic-backup timer takes over.
  void StayResident();

 private:
  enum class TState { First, AutoDelay, Busy, Done };

  void Tick();
  void Dispatch();
  void ShowLogBranch();
  void ToolBranch(TToolKind Kind);
  void BackupBranch();
  void ParallelRun();
  void AutoBranch();
  void InteractiveStart();
  void InteractiveRun();
  void InteractiveEdit(const QString &TaskFile);
  void ShowMainWindow(int ToolsPage, const QString &TaskFile);
  bool NeedWindows();
  void FinishBranch();
  void CloseStartScreen(int Interval);
  void DefaultInteraction();
  void LogBatchStart();
  TRunOutcome RunBackups(const QString &List, TRunJobsMode Mode, TInteraction Interaction,
                         TBuResult EndAction);
  void CatchUpInterruptedRun(bool SlotTest, TInteraction Interaction);

  TProgramFrame &FFrame;
  TStartUi &FUi;
  TProgramEnd &FEnd;
  TStartRuns FRuns;
  QTimer FTimer;  // tmStart
  TState FState = TState::First;
  bool FAnimating = false;
  bool FBusy = false;
  bool FResident = false;
  bool FIdleOffAsked = false;  // the command line asked for idle-off
  bool FEndAfterBranch = false;
  QString FTbIconID;
  int FTbIconCnt = 0;
  TRunTasksPtr FRunTasks;
};
