#pragma once

// The two scheduling pages in the main window's frame: "Backup schedules"
// (the automatic-backup slots) and "Scheduled tasks" (the scheduled
// tasks that start this program). The pages themselves are widgets of the
// scheduling windows; these classes join them to the frame: titles, keys,
// the flags and "Keep running in background", the editors and runs of the
// program.

#include "MainWindowPage.h"

#include "ScheduledJobs.h"
#include "WinTaskScheduler.h"

#include <memory>

class TAutoBackupsPage;
class TTaskSchedulerPage;
class TTaskScheduleDialog;
class TWinTaskScheduler;

class AutoBackupsMainPage : public MainWindowPage {
  Q_OBJECT
 public:
  explicit AutoBackupsMainPage(MainWindow *Window);

  QString Title() const override;
  int HelpTag() const override { return 1; }
  void PageShown() override;
  void PageLeaving() override;
  bool Command(TMainCommand Command, int Arg) override;
  void SettingsChanged() override;

  TAutoBackupsPage *Panel() const { return FPanel; }
  // The settings' mirror of the slots (task files, kinds, flags) follows
  // them; KeepTicked: "Keep running in background" stays ticked.
  void SyncFlags(bool KeepTicked);

 private:
  TAutoBackupsPage *FPanel;
  int FRequested = -1;  // the slot a key or menu asked for
};

class TaskSchedulerMainPage : public MainWindowPage {
  Q_OBJECT
 public:
  // Connects to the scheduler once (Scheduler null: the user's own).
  TaskSchedulerMainPage(MainWindow *Window, std::unique_ptr<TWinTaskScheduler> Scheduler = {});
  ~TaskSchedulerMainPage() override;

  QString Title() const override;
  int HelpTag() const override { return 2; }
  void PageShown() override;
  void PageLeaving() override;
  bool Command(TMainCommand Command, int Arg) override;

  TTaskSchedulerPage *Panel() const { return FPanel; }
  TTaskScheduleDialog *Wizard() const { return FWizard.get(); }
  // The wizard for a new scheduled task of Action that runs Tasks (a task
  // file or a comma list of them), asked again while it says so: its last
  // answer (TScheduleResult).
  int NewScheduledTask(TCvAction Action, const QString &Tasks);

 private:
  std::unique_ptr<TWinTaskScheduler> FScheduler;
  std::unique_ptr<TTaskScheduleDialog> FWizard;
  TTaskSchedulerPage *FPanel;
};
