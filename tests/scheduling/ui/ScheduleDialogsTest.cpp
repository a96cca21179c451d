// The wizard's smaller dialogs: the list of a program's scheduled tasks
// (on a test store), the advanced schedule settings and the starter's run
// options.
#include "AdvancedScheduleDlg.h"
#include "AgentProtocol.h"
#include "DialogDriverHelpers.h"
#include "DialogTypes.h"
#include "IconButtons.h"
#include "SchedulingHelpers.h"
#include "SelectScheduledTaskDlg.h"
#include "ShortcutDlg.h"
#include "ShowMessageDlg.h"
#include "TestEnv.h"
#include "WinTaskScheduler.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

using namespace DialogDriver;

// ---- Scheduled-task list ------------------------------------------------------------------

namespace {

// Runs three smaller dialogs through callbacks that OnNext holds ready for the next dialog, then
// checks the values handed back when the blocking call returns. For the task list this fixture
// fills a test store with three tasks: two run the main program and one runs a copy of it named
// CvPlaner, so that filtering by program has something to leave out. SetUp has to copy the program
// and initialise the scheduler before Add can register anything. The tests of the advanced
// settings and the starter options need no store and work on plain values passed by reference.
class TaskList : public ::testing::Test {
 protected:
  void SetUp() override {
    planner = store.programDir + QStringLiteral("/CvPlaner");
    ASSERT_TRUE(QFile::copy(store.program, planner));
    scheduler = std::make_unique<TWinTaskScheduler>(store.store, DefaultAgentSocketPath());
    ASSERT_EQ(scheduler->Init(), 0u);
    Add(QStringLiteral("Backup-Daily"), store.program, ttDaily);
    Add(QStringLiteral("Schedule-Weekly"), planner, ttWeekly);
    Add(QStringLiteral("Backup-Wake"), store.program, ttEvent);
  }
  // An assertion that fails in here leaves only Add, so SetUp goes on to its next call; the
  // recorded fatal failure still keeps the test body from running.
  void Add(const QString &name, const QString &program, TWinTaskTriggerType type) {
    auto task = ProgramTask(program, QStringLiteral("/data/a.buj -force"));
    task->SetDescription(name + QStringLiteral(" described"));
    TWinTaskTrigger *t = task->NewTrigger(type);
    // Only the event trigger is given a query; the list later describes it as "on wake up".
    if (type == ttEvent) t->SetSubscription(QStringLiteral("<QueryList/>"));
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(name, *task, {}, {}), 0);
  }
  // Reads the rows as they are at the moment of the call, so calling it again after a tick or a
  // click shows what has changed.
  QStringList Column(const TSelectSchedTaskDialog *d, int column) {
    QStringList texts;
    for (int i = 0; i < d->lvTasks->topLevelItemCount(); ++i)
      texts << d->lvTasks->topLevelItem(i)->text(column);
    return texts;
  }

  // Declared before the scheduler, which works on this store: members are destroyed in reverse
  // order, so the scheduler goes first.
  TestStore store;
  QString planner;
  std::unique_ptr<TWinTaskScheduler> scheduler;
};

}  // namespace

TEST_F(TaskList, ListsTheProgramsTasksAndFollowsTheirStatus) {
  TSelectSchedTaskDialog dialog;
  OnNext<TSelectSchedTaskDialog>([this](TSelectSchedTaskDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Select Scheduled Task (Backup)"));
    // "Schedule-Weekly" is missing because its action runs CvPlaner and not the program the list
    // was opened for.
    EXPECT_EQ(Column(d, 0), (QStringList{"Backup-Daily", "Backup-Wake"}));
    EXPECT_EQ(d->LastStatusList().size(), 3) << "every task of the folder";
    EXPECT_EQ(Column(d, 1), (QStringList{"Ready", "Ready"}));
    EXPECT_EQ(Column(d, 2), (QStringList{"Not yet run", "Not yet run"}));
    EXPECT_EQ(d->lvTasks->topLevelItem(1)->text(3), QStringLiteral("on wake up"));
    EXPECT_EQ(d->gbDetails->title(), QStringLiteral("Properties of task: Backup-Daily"));
    // Shortened to the edit's width, the whole text as its hint.
    const QLineEdit *description = d->edDescription;
    EXPECT_EQ(description->toolTip().isEmpty() ? description->text() : description->toolTip(),
              QStringLiteral("Backup-Daily described"));
    EXPECT_EQ(d->lbTriggers->count(), 1);
    // The line numbers its schedule from 1, while the index handed back to the caller counts from
    // 0.
    EXPECT_TRUE(d->lbTriggers->item(0)->text().startsWith(QStringLiteral("1: ")));
    // The status is looked at every second while the dialog shows.
    EXPECT_TRUE(d->tmUpdate->isActive());
    EXPECT_EQ(d->tmUpdate->interval(), 1000);
    // Another program switches the first task off: the next tick shows it.
    TWinTaskScheduler other(store.store, DefaultAgentSocketPath());
    // A second scheduler object on the same store plays the other program, so its change can reach
    // the dialog only through the store.
    ASSERT_EQ(other.Init(), 0u);
    other.TaskFolder()
        ->Tasks(other.TaskFolder()->IndexOfTask(QStringLiteral("Backup-Daily")))
        ->SetEnabled(false);
    // The timer's signal is raised by hand, which saves waiting out the interval.
    QMetaObject::invokeMethod(d->tmUpdate, "timeout");
    EXPECT_EQ(Column(d, 1), (QStringList{"Disabled", "Ready"}));
    // The switch follows the selected task, here the first row. It stays enabled so that the task
    // can be turned on again, while running is blocked as long as it is off.
    EXPECT_FALSE(d->tsStatus->isChecked());
    EXPECT_TRUE(d->tsStatus->isEnabled());
    EXPECT_FALSE(d->btnRun->isEnabled());
    // Switched on again from the dialog.
    d->tsStatus->click();
    EXPECT_EQ(Column(d, 1), (QStringList{"Ready", "Ready"}));
    EXPECT_TRUE(d->btnRun->isEnabled());
    // The second task and no schedule line chosen: edited with schedule 0.
    d->lvTasks->setCurrentItem(d->lvTasks->topLevelItem(1));
    Click(d, "btnEdit");
  });
  // Values that are no valid result, so the checks below prove that Execute has set both.
  int taskIndex = -5, trgIndex = -5;
  EXPECT_EQ(dialog.Execute(QStringLiteral("Backup"), scheduler.get(), QStringLiteral("Corvane"),
                           taskIndex, trgIndex),
            mrOk);
  // The result is the index in the folder and not the row of the list: the folder also holds the
  // planner's task, which has no row here.
  EXPECT_EQ(taskIndex, scheduler->TaskFolder()->IndexOfTask(QStringLiteral("Backup-Wake")));
  EXPECT_EQ(trgIndex, 0);
  EXPECT_FALSE(dialog.tmUpdate->isActive());
}

TEST_F(TaskList, DeletingAndProgramsWithoutTasks) {
  int taskIndex = 0, trgIndex = 0;
  // No task of the program: no window at all.
  EXPECT_EQ(SelectScheduledTask(QStringLiteral("Start backups"), scheduler.get(),
                                QStringLiteral("CvStarter"), taskIndex, trgIndex),
            mrNo);
  EXPECT_EQ(taskIndex, -1);

  // Deleting one of two keeps the dialog open; the result then says so.
  OnNext<TSelectSchedTaskDialog>([this](TSelectSchedTaskDialog *d) {
    // Made ready before the click on "btnDelete", because that click does not return until the
    // question has been answered.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Delete selected task?"));
      Answer(box, QStringLiteral("&Yes"));
    });
    Click(d, "btnDelete");
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->TasksChanged());
    EXPECT_EQ(Column(d, 0), QStringList{"Backup-Wake"});
    // The details move on to the task that is left, so they do not describe the deleted one.
    EXPECT_EQ(d->gbDetails->title(), QStringLiteral("Properties of task: Backup-Wake"));
    Click(d, "btnClose");
  });
  // The dialog was left with "btnClose", yet the result is mrYes: it tells the caller that tasks
  // were changed and its own view needs a refresh.
  EXPECT_EQ(SelectScheduledTask(QStringLiteral("Backup"), scheduler.get(),
                                QStringLiteral("Corvane"), taskIndex, trgIndex),
            mrYes);
  EXPECT_EQ(scheduler->TaskFolder()->IndexOfTask(QStringLiteral("Backup-Daily")), -1);

  // Deleting the only one closes it.
  OnNext<TSelectSchedTaskDialog>([](TSelectSchedTaskDialog *d) {
    // No click on "btnClose" follows, so the call below returns only if the dialog closes itself
    // once the list is empty.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) { Answer(box, QStringLiteral("&Yes")); });
    Click(d, "btnDelete");
  });
  EXPECT_EQ(SelectScheduledTask(QStringLiteral("Backup"), scheduler.get(),
                                QStringLiteral("Corvane"), taskIndex, trgIndex),
            mrYes);
  EXPECT_EQ(scheduler->TaskFolder()->TaskCount(), 1) << "the planner's task stays";
}

// ---- Advanced schedule settings ------------------------------------------------------------

TEST(AdvancedSchedule, NumbersOpenInTheirUnits) {
  // The largest unit that fits is chosen. An interval of 120 opens as 2 hours, but 90 stays 90
  // minutes because it is no whole number of hours. A limit of 4320 is 4320 / 1440 = 3 days, 600
  // is 10 hours and 90 stays in minutes. 10100 minutes are 7 days and 20 minutes and open as 7
  // days, the rest not being shown.
  const struct {
    int interval, duration, limit;
    int intervalUnit, intervalNumber, durationUnit, durationNumber, limitUnit, limitNumber;
  } rows[] = {
      // units: interval/duration 0 hours, 1 minutes; limit 0 days, 1 hours, 2 minutes
      {90, 0, 4320, 1, 90, 0, 0, 0, 3},
      {120, 480, 10100, 0, 2, 0, 8, 0, 7},
      {60, 45, 90, 0, 1, 1, 45, 2, 90},
      {60, 480, 600, 0, 1, 0, 8, 1, 10},
  };
  for (const auto &row : rows) {
    TAdvancedSettings set = DefaultAdvancedSettings(QDateTime::currentDateTime());
    set.MinutesInterval = row.interval;
    set.MinutesDuration = row.duration;
    set.MinutesLimit = row.limit;
    const TAdvancedSettings before = set;
    // The row can be captured by reference because the dialog runs and closes within this pass of
    // the loop.
    OnNext<TAdvancedScheduleDialog>([&row](TAdvancedScheduleDialog *d) {
      EXPECT_EQ(d->cbxIntervalUnit->currentIndex(), row.intervalUnit) << row.interval;
      EXPECT_EQ(d->speInterval->value(), row.intervalNumber) << row.interval;
      EXPECT_EQ(d->cbxDurationUnit->currentIndex(), row.durationUnit) << row.duration;
      EXPECT_EQ(d->speDuration->value(), row.durationNumber) << row.duration;
      EXPECT_EQ(d->cbxLimitUnit->currentIndex(), row.limitUnit) << row.limit;
      EXPECT_EQ(d->speLimit->value(), row.limitNumber) << row.limit;
      // Cancel after changes leaves the record alone.
      d->cbRepeat->setChecked(true);
      d->speInterval->setValue(5);
      d->CancelBtn->click();
    });
    EXPECT_FALSE(EditAdvancedSchedule(set));
    // Compares the whole record, so a field changed by the dialog on the way to Cancel would show
    // up as well.
    EXPECT_EQ(set, before);
  }
}

TEST(AdvancedSchedule, WhatOkWritesBack) {
  TAdvancedSettings set = DefaultAdvancedSettings(QDateTime::currentDateTime());
  OnNext<TAdvancedScheduleDialog>([](TAdvancedScheduleDialog *d) {
    // A year ahead at 23:59:59, stored without its seconds.
    EXPECT_FALSE(d->dpExpire->isEnabled());
    EXPECT_EQ(d->tpExpire->time(), QTime(23, 59, 59));
    d->cbExpire->setChecked(true);
    EXPECT_TRUE(d->dpExpire->isEnabled());
    // The repetition in minutes; the time limit's unit changed to minutes.
    d->cbRepeat->setChecked(true);
    // Changing the unit also sets a new number and step for that unit: minutes start at 30 and
    // move by 10.
    d->cbxIntervalUnit->setCurrentIndex(1);
    EXPECT_EQ(d->speInterval->value(), 30);
    EXPECT_EQ(d->speInterval->singleStep(), 10);
    d->cbLimit->setChecked(true);
    const int intervalStep = d->speInterval->singleStep();
    d->cbxLimitUnit->setCurrentIndex(2);
    EXPECT_EQ(d->speLimit->value(), 30);
    EXPECT_EQ(d->speLimit->singleStep(), 10);
    EXPECT_EQ(d->speInterval->singleStep(), intervalStep);
    // AC power off: the battery box is cleared and disabled.
    EXPECT_TRUE(d->cbStopBattery->isChecked());
    // A real click, which turns the checked box off and raises the same signals as the user would.
    d->cbPowerOnly->click();
    EXPECT_FALSE(d->cbStopBattery->isEnabled());
    EXPECT_FALSE(d->cbStopBattery->isChecked());
    d->cbWakeUp->setChecked(true);
    d->OKBtn->click();
  });
  ASSERT_TRUE(EditAdvancedSchedule(set));
  EXPECT_TRUE(set.UseEndDate);
  EXPECT_EQ(set.EndDate.time(), QTime(23, 59));
  // A year is 365 or 366 days depending on a leap day in between, hence a lower bound and not an
  // exact number.
  EXPECT_GE(QDate::currentDate().daysTo(set.EndDate.date()), 365);
  EXPECT_TRUE(set.RepeatTask);
  EXPECT_EQ(set.MinutesInterval, 30);
  // Not touched in the dialog: the default of 8 hours comes back as 8 * 60 = 480 minutes.
  EXPECT_EQ(set.MinutesDuration, 480);
  EXPECT_TRUE(set.UseLimit);
  EXPECT_EQ(set.MinutesLimit, 30);
  EXPECT_FALSE(set.PowerOnly);
  EXPECT_FALSE(set.StopBattery);
  EXPECT_TRUE(set.WakeUp);
}

// ---- Starter run options ------------------------------------------------------------------

TEST(StarterOptionsDialog, ReadsEditsAndRefusesWithoutAGroup) {
  TShortcutDialog dialog;
  QString name = QStringLiteral("Nightly");
  // Each switch takes a different path: -force is kept, -lockscreen has its box hidden and is
  // dropped, -end:restart gives way to the action chosen below, and -term is read into its box.
  QString cmdLine = QStringLiteral("-force -lockscreen -end:restart -term");
  OnNext<TShortcutDialog>([](TShortcutDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Scheduled Task"));
    EXPECT_EQ(d->OKBtn->text(), QStringLiteral("Next"));
    EXPECT_TRUE(d->cbLockScreen->isHidden());
    EXPECT_TRUE(d->cbTerm->isChecked());
    // No group selected: OK is refused.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
      EXPECT_EQ(MessageText(box), QStringLiteral("Please select at least one backup group!"));
      CloseBox(box);
    });
    d->OKBtn->click();
    // Checked before going on, since the steps below need a dialog that is still open after the
    // refusal.
    ASSERT_TRUE(d->isVisible());
    // The second entry of the comma-separated list given to Execute, "Weekly full".
    d->lbConfigs->item(1)->setSelected(true);
    // "Prompt" cannot terminate programs; with Standby the box may be
    // checked but is not written.
    d->ActionButtons->button(saPrompt)->click();
    EXPECT_FALSE(d->cbTerm->isEnabled());
    EXPECT_FALSE(d->cbTerm->isChecked());
    d->ActionButtons->button(saStandby)->click();
    d->cbTerm->setChecked(true);
    d->edName->setText(QStringLiteral("Weekly job"));
    d->OKBtn->click();
  });
  ASSERT_TRUE(dialog.Execute(QStringLiteral("Edit Scheduled Task"), QStringLiteral("Name of task:"),
                             false, QStringLiteral("Daily,Weekly full"), name, cmdLine,
                             QStringLiteral("Next")));
  // Name and command line are passed in and out: they fill the dialog and carry its result.
  EXPECT_EQ(name, QStringLiteral("Weekly job"));
  // The selected group comes first, in quotes because of its space, so that it stays one argument.
  // The standby action replaces -end:restart, and -term is left out although its box was checked.
  EXPECT_EQ(cmdLine, QStringLiteral("\"Weekly full\" -force -suspend:standby"));
}
