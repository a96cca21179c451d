#pragma once

// The scheduled-task wizard ("Scheduled Task Wizard"): creates and edits
// the scheduled tasks that run the suite's jobs: backup, restore, clean-up
// and verify tasks of the main program, alternating schedules of the
// planner, task groups of the starter and mail-profile backups. Up to three
// steps: the job's command line (settings page), one schedule (schedule
// page), the account (account page); then the definition is written and
// registered in the scheduler's current folder.
//
// One object per program, made at start and kept; InitTaskScheduler hands
// it the program's connection (nullptr: scheduled tasks are not
// available). The task a job starts is the running program
// (ProgramPath), so a companion's wizard schedules the companion.
//
// Results of Execute and DeleteTrigger:
//   1  the task was registered
//   2  nothing was changed (not available, cancelled, refused, a schedule
//      kind the wizard does not edit, a registration error a retry cannot
//      mend)
//   4  the registration failed for the account (another user, a password)
//      or an invalid parameter: the caller may run the wizard again
//   6  the task list ended without a task to edit
//   7  a starter job was to be chosen but the starter has no scheduled task
//
// Passwords are never stored: a task runs as the user who registers it. A
// password typed on the account page is refused (result 4) and wiped.

#include "DialogParts.h"
#include "ScheduleTriggers.h"
#include "ScheduledJobs.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;
class IconButton;
class TSvgIconList;
class TWinTask;
class TWinTaskScheduler;

// The wizard's results.
enum TScheduleResult : int {
  srRegistered = 1,
  srUnchanged = 2,
  srRetry = 4,
  srListChanged = 6,
  srNoStarterTask = 7,
};

class TTaskScheduleDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TTaskScheduleDialog(QWidget *parent = nullptr);
  ~TTaskScheduleDialog() override;

  // AIndex: below 0 a new task (-2: its definition read from the XML file
  // ATask), 0 the user chooses among the program's tasks, above 0 the task
  // with that 1-based index in the current folder. ATrgIndex: the 0-based
  // schedule to edit. APath: the task folder. ATask: the task files (comma
  // list), the schedule, starter task or mail profile name. AOptions: the
  // caller's options (for a starter job chosen from the list: the comma list
  // of the starter's groups). ATaskNr receives the task's index (-1 for a
  // new one until it is registered), ATrgNr the schedule's.
  int Execute(int AIndex, int ATrgIndex, TCvAction ACvAction, const QString &APath,
              const QString &ATask, const QString &AOptions, int &ATaskNr, int &ATrgNr, bool Retry);
  int Execute(int AIndex, TCvAction ACvAction, const QString &APath, const QString &ATask,
              const QString &AOptions, int &ATaskNr, int &ATrgNr, bool Retry);
  int Execute(int AIndex, TCvAction ACvAction, const QString &APath, const QString &ATask,
              const QString &AOptions, bool Retry);

  // Deletes schedule ATrgIndex of the task with 1-based index AIndex and
  // registers the task again: 1, 2 or 4.
  int DeleteTrigger(int AIndex, int ATrgIndex);
  // The names of the current folder's tasks whose program path ends with
  // AFilter (ignoring case) and their 0-based indexes. Returns 0.
  int GetActiveTasks(const QString &AFilter, QStringList &AList, QList<int> &AIndexes);
  // 1-based index of the first task whose user data is the kind's word,
  // "-" and UserId (ignoring case); 0 when none.
  int GetUserTask(TCvAction ACvAction, const QString &UserId);
  // "Status: ...\r\nLast run time: ...\r\nNext run time: ..." of the task
  // with that 1-based index; empty for any other index.
  QString GetStatus(int AIndex);
  void RunTask(int AIndex);
  void DeleteTask(int AIndex);

  void InitTaskScheduler(TWinTaskScheduler *ATaskSchedule) { TaskSchedule = ATaskSchedule; }
  bool IsAvailable() const { return TaskSchedule != nullptr; }
  // The text a program shows when connecting failed.
  static QString TaskSchedulerErrorText(uint32_t Code);

  // The program the jobs start: the running program unless set.
  QString ProgramPath() const;
  void SetProgramPath(const QString &Path) { FProgramPath = Path; }

  // ---- State of the job being edited
  TWinTaskScheduler *TaskSchedule = nullptr;
  TCvAction CvAction = paBackup;
  QString FPath;
  QString FTasks;
  QString ActionText;
  TAdvancedSettings AdvSet;
  int ActErr = 0;
  QString wut;
  bool ShowProgPage = true;
  // The definition being edited (a copy of a registered one, or new).
  TWinTask *Definition() const { return FTask.get(); }
  // The job settings of the controls.
  TJobSettings JobSettings() const;
  TScheduleSettings ScheduleSettings() const;

  // ---- Controls
  QStackedWidget *pcPages;
  QWidget *tsProgram;
  QWidget *tsSchedule;
  QWidget *tsUser;
  // Settings page
  QLabel *laTasks;
  QLineEdit *edTasks;
  IconButton *btnEditTasks;
  QLineEdit *edStartIn;
  IconButton *btnStartIn;
  QLineEdit *edIniFile;
  QComboBox *cbxPrompt;
  QSpinBox *speCloseAfter;
  QComboBox *cbxPriority;
  QComboBox *cbxLogMode;
  QCheckBox *cbParallel;
  QCheckBox *cbNoSplash;
  QComboBox *cbxSubAction;
  IconButton *btnErrorActions;
  QLineEdit *edUserParams;
  QLineEdit *edCmdLine;
  // Schedule page
  QLabel *laTrigger;
  QCheckBox *cbEnabled;
  QGroupBox *rgCycle;
  QButtonGroup *CycleButtons;  // ids: TScheduleKind
  QStackedWidget *pcSteps;
  QList<QDateEdit *> StartDates;  // one per step
  QList<QTimeEdit *> StartTimes;
  QRadioButton *rbEveryDay;
  QRadioButton *rbEveryNDays;
  QSpinBox *speDays;
  QSpinBox *speWeeks;
  QList<QCheckBox *> cbWeekDays;  // Monday ... Sunday
  QRadioButton *rbMonthDays;
  QRadioButton *rbMonthOn;
  QListWidget *lbxDays;
  QListWidget *lbxWeeks;
  QListWidget *lbxWeekdays;
  QList<QCheckBox *> cbMonths;  // Jan ... Dec
  QCheckBox *cbRandomDelay;
  QSpinBox *speRandomDelay;
  QComboBox *cbxRandomUnit;  // TDelayUnit
  QLabel *laEventCaption;
  QLabel *laEventUser;
  QCheckBox *cbActivate;
  QCheckBox *cbDelay;
  QSpinBox *speDelay;
  QComboBox *cbxDelayUnit;
  IconButton *btnUserEvent;
  IconButton *btnResetEvent;
  QList<IconButton *> AdvancedButtons;
  // Account page
  QLineEdit *edTaskName;
  QLineEdit *edDescription;
  QRadioButton *rbLoggedOn;
  QRadioButton *rbPassword;
  QLineEdit *edUserName;
  QLabel *laPassword;
  QLineEdit *edPassword;
  QCheckBox *cbHighest;
  // Buttons
  IconButton *btnHelp;
  IconButton *btnBack;
  IconButton *btnNext;
  IconButton *btnCancel;
  TSvgIconList *imlGlyphs;

  // Page flow (the buttons).
  void NextClick();
  void BackClick();

 protected:
  void showEvent(QShowEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void reject() override;

 private:
  QWidget *CreateSettingsPage();
  QWidget *CreateSchedulePage();
  QWidget *CreateAccountPage();
  QWidget *NewStep(const QString &Title, QWidget *Content);
  void SetActionTexts();
  void ResetControls();
  void SetJobControls(const TJobSettings &Job);
  void SetScheduleControls(const TScheduleSettings &Schedule);
  void ShowTasks();
  void RefreshPreview();
  void EnableCloseAfter();
  void ShowTriggerPage();
  void LogonModeChanged();
  void DateChanged(const QDate &Date);
  void TimeChanged(const QTime &Time);
  void ShowDelay(QCheckBox *Box, QSpinBox *Number, QComboBox *Unit, int Seconds, bool Checked);
  int DelaySeconds(const QSpinBox *Number, const QComboBox *Unit) const;
  void DelayUnitChanged(QSpinBox *Number, QComboBox *Unit);
  void EditTaskList();
  void SelectStartFolder();
  void EditErrorActions();
  void EditUserEvent();
  bool CheckSettingsPage();
  // Steps 5 and 9 of Execute.
  bool NewDefinition(int AIndex, const QString &ATask, const QString &AOptions, int &Result);
  bool ImportDefinition(const QString &FileName);
  int Register(const QString &ATask, int &ATaskNr, int &ATrgNr);
  void WipePasswordEdit();

  std::unique_ptr<TWinTask> FTask;
  QString FTaskName;
  QString FOldTaskName;  // a starter job renamed in its options dialog
  bool FIsNew = false;
  int FTrgIndex = -1;
  int FTaskIndexEdited = -1;
  QString FProvisional;
  QString FProgramPath;
  uint32_t FMonthDaysKept = 0;
  bool FSyncing = false;
  bool FNextUsed = false;
};

using TScheduledTaskWizard = TTaskScheduleDialog;
