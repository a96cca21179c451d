#pragma once

// The page "Scheduled tasks" of the main window: the scheduled tasks
// of the connection's current folder whose action starts this program, with
// their last and next run times (refreshed every second while the page is
// shown), one task with its schedules, and the commands that create, edit,
// import, export, run, stop and delete them through the scheduled-task
// wizard. The wizard owns the connection (nullptr: not available).

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TSvgIconList;
class TTaskScheduleDialog;
class TWinRegisteredTask;

class TTaskSchedulerPage : public QWidget {
  Q_OBJECT
 public:
  TTaskSchedulerPage(TTaskScheduleDialog *Wizard, QWidget *Parent = nullptr);

  // ---- Hooks of the frame
  // The current backup task file (preselected for new scheduled tasks).
  std::function<QString()> CurrentTask;
  // The task files for "New backup as scheduled task" (comma list; empty:
  // cancelled). Default: an open dialog in the task folder.
  std::function<QString(const QString &Current)> SelectTaskFiles;
  // Opens a task file by its extension in its editor.
  std::function<void(const QString &TaskFile)> EditTaskFile;
  std::function<void(const QString &TaskFile)> ShowLog;
  // Export and import of a definition (tests put in their own): export
  // true when written; import the chosen file or empty.
  std::function<bool(TWinRegisteredTask *Task)> ExportTask;
  std::function<QString()> SelectImportFile;

  // ---- What the frame calls
  // False (and an error box with the connection's error) when the Task
  // Scheduler is not available; else the list shown with ATaskIndex.
  bool ShowTaskSchedulerPage(int ATaskIndex);
  // The page gives way to another: its timer stops.
  void PageLeaving();
  // The folder index of the first task that starts this program with ATask
  // among its files; -1 when none or not available.
  int GetSchedIndex(const QString &ATask);
  // The wizard for a new scheduled task of TaskName (comma list); true
  // unless it changed nothing.
  bool NewScheduledTask(const QString &TaskName);

  // ---- The list and the shown task
  int FillTaskList();
  void RefreshTaskSchedulerPage(int ATaskIndex, int ATrgIndex);
  void ShowScheduledTask(TWinRegisteredTask *ATask, int ATrgIndex);
  void ShowTrigger(int AIndex);
  TWinRegisteredTask *SelectedTask() const;
  void TimerTick();

  // ---- Commands
  void NewClick();
  void EditScheduledTask(int ATrgIndex);
  void DeleteTriggerClick();
  void DeleteTaskClick();
  void RunTaskClick();
  void StopTaskClick();
  void ExportClick();
  void ImportClick();
  void EditBackupTaskClick();
  void ShowLogClick();
  void HeaderClicked(int Column);

  // ---- Controls
  QLabel *laBuTask;
  QLineEdit *edBuTask;
  QLineEdit *edCreated;
  QLineEdit *edUserAccount;
  QLineEdit *edStatus;
  QPushButton *btnCreateSched;
  QPushButton *btnEditSched;
  QPushButton *btbRunWinSched;
  QPushButton *btbStopWinSched;
  QPushButton *bbEditSchedTask;
  QPushButton *btnDelSched;
  QPushButton *btnExpSched;
  QPushButton *btnImpSched;
  QTreeWidget *lvTasks;
  QMenu *pmSched;
  QAction *pmiShowLog;
  QLabel *laTrigger;
  QLabel *paTrgNr;
  QLabel *laTriggerProp;
  QPushButton *bbPrevTrigger;
  QPushButton *bbNextTrigger;
  QPushButton *bbNewTrigger;
  QPushButton *bbRemTrigger;
  QTimer *tmTaskScheduler;
  TSvgIconList *imlStatus;

  int MaxTrigger = 0;
  int CurrentTrigger = 0;

 private:
  QString ProgramFilter() const;
  void SortList();
  // Run (true) or Stop of the selected task; a failure says so.
  void TaskCommand(bool Run);
  // The wizard's Execute again while it answers "retry".
  int RunWizard(const std::function<int(bool Retry)> &Call);

  TTaskScheduleDialog *FWizard;
  int FSortColumn = -1;
  bool FDescending = false;
};
