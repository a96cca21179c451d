#pragma once

// The window of CvPlaner ("Configure backup schedules"): the list of
// schedules, the editor of one schedule, the scheduled tasks ("Schedule-"
// and the name, through the scheduled-task wizard) and desktop shortcuts
// that run a schedule, and the main program opened to edit a schedule's
// backup task. Changes reach the settings file when the window closes.

#include "PlanerFrame.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class TTaskScheduleDialog;
class TWinTaskScheduler;

class PlanerWindow : public QWidget {
  Q_OBJECT
 public:
  explicit PlanerWindow(QWidget *Parent = nullptr);
  ~PlanerWindow() override;

  // The start-up of the frame (command line, settings, schedules).
  void Create(const QStringList &Args);
  // The connection to the scheduled-task store: the user's, or (tests) a
  // given one with its status.
  void ConnectScheduler();
  void UseScheduler(std::unique_ptr<TWinTaskScheduler> Scheduler, uint32_t Status);
  TWinTaskScheduler *Scheduler() const { return TaskScheduler.get(); }
  // Shows the window; false when the scheduled-task store cannot be
  // reached (the error was shown and the window closed).
  bool ShowWindow();

  TPlanerFrame Frame;

  // ---- Controls (named as the user sees them)
  QTreeWidget *lvSchedules;
  QLineEdit *leName, *leTask;
  QSpinBox *edCycles, *edSteps;
  QComboBox *cbWeekDay;
  QRadioButton *rbDiff, *rbIncr;
  QCheckBox *cbSilent;
  QPushButton *btnAdd, *btnReplace, *btnRemove, *btnReset, *btnSelTask, *bbEdit;
  QPushButton *btnCreateTask, *btnShowTasks, *btnShortcut, *btInfo, *bbHelp, *btnQuit;
  std::unique_ptr<TTaskScheduleDialog> Wizard;

  // The editor's schedule (progress at 0).
  TSchedTask EditorSchedule() const;
  // Fills the list and selects Row (at most the last); an empty list
  // resets the editor.
  void FillList(int Row);
  void LoadSchedule(int Index);
  void ResetEditor();
  // The check of the editor for a new schedule (Replaced -1) or the one at
  // Replaced; shows the error and focuses its field. True when usable.
  bool CheckEntries(int Replaced);

  void AddSchedule();
  void ReplaceSchedule();
  void RemoveSchedule();
  void SelectTask();
  void EditTask();
  void CreateScheduledTask();
  void EditScheduledTasks();
  void CreateShortcut();

  // The options as a command-line text (items with blanks in quotes).
  static QString OptionsText(const QStringList &Options);

 protected:
  void closeEvent(QCloseEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;

 private:
  int SelectedRow() const;
  void MarkActive();
  std::unique_ptr<TWinTaskScheduler> TaskScheduler;
  uint32_t TaskSchedStatus = 0;
  int LastWd = 1;
};
