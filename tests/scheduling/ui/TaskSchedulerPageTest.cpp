// The page "Scheduled tasks" on a test store: which tasks it lists,
// their run times, a task's schedules with the previous and next buttons,
// running, stopping and deleting a task.
#include "AgentProtocol.h"
#include "DialogDriverHelpers.h"
#include "SchedulingHelpers.h"
#include "ShowMessageDlg.h"
#include "TaskScheduleDlg.h"
#include "TaskSchedulerPage.h"
#include "WinTaskScheduler.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace DialogDriver;

namespace {

// Registers three tasks: two start the store's program, the third starts a copy of it under
// another name. Members are destroyed in reverse order, so the page goes first, then the wizard it
// points to, then the scheduler the wizard was given, and the store last; keep this order when
// adding members.
class SchedulerPage : public ::testing::Test {
 protected:
  void SetUp() override {
    other = store.programDir + QStringLiteral("/CvPlaner");
    // The copy makes a second, equally real program in the same folder, so that Other-Task differs
    // from the listed tasks in the program it starts. A failed ASSERT in SetUp keeps the test body
    // from running.
    ASSERT_TRUE(QFile::copy(store.program, other));
    scheduler = std::make_unique<TWinTaskScheduler>(store.store, DefaultAgentSocketPath());
    ASSERT_EQ(scheduler->Init(), 0u);
    wizard.InitTaskScheduler(scheduler.get());
    wizard.SetProgramPath(store.program);
    CurrentTaskDir = QStringLiteral("/data/");
    // Three trigger types make three schedules to step through. The second path is quoted because
    // it holds a space.
    Add(QStringLiteral("Backup-Three"), store.program, {ttDaily, ttWeekly, ttLogon},
        QStringLiteral("/data/a.buj \"/data/b c.buj\" -force"));
    Add(QStringLiteral("Backup-Wake"), store.program, {ttEvent},
        QStringLiteral("/data/wake.buj -force"));
    Add(QStringLiteral("Other-Task"), other, {ttDaily}, QStringLiteral("/data/a.buj"));
  }
  // Builds a task with one trigger per entry of types, in that order, and registers it under name.
  // The ASSERT at the end leaves only this method, so SetUp goes on with its next call, but the
  // test body is still skipped.
  void Add(const QString &name, const QString &program,
           std::initializer_list<TWinTaskTriggerType> types, const QString &args) {
    auto task = ProgramTask(program, args);
    for (TWinTaskTriggerType type : types) {
      TWinTaskTrigger *t = task->NewTrigger(type);
      if (type == ttEvent) t->SetSubscription(QStringLiteral("<QueryList/>"));
    }
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(name, *task, {}, {}), 0)
        << scheduler->TaskFolder()->ErrorMessage().toStdString();
  }
  // Reads the rows from top to bottom, so comparing the result checks the sort order as well as
  // the contents.
  QStringList Column(int column) const {
    QStringList texts;
    for (int i = 0; i < page->lvTasks->topLevelItemCount(); ++i)
      texts << page->lvTasks->topLevelItem(i)->text(column);
    return texts;
  }
  // Makes the named row current and then shows its first schedule by a direct call. The row has to
  // be current first, because SelectedTask is asked afterwards. A name that is not listed changes
  // nothing and reports nothing.
  void Select(const QString &name) {
    for (int i = 0; i < page->lvTasks->topLevelItemCount(); ++i)
      if (page->lvTasks->topLevelItem(i)->text(0) == name) {
        page->lvTasks->setCurrentItem(page->lvTasks->topLevelItem(i));
        page->ShowScheduledTask(page->SelectedTask(), 0);
      }
  }

  TestStore store;
  QString other;
  std::unique_ptr<TWinTaskScheduler> scheduler;
  TTaskScheduleDialog wizard;
  std::unique_ptr<TTaskSchedulerPage> page = std::make_unique<TTaskSchedulerPage>(&wizard);
};

}  // namespace

TEST_F(SchedulerPage, ListsOnlyTheProgramsTasksWithTheirTimes) {
  ASSERT_TRUE(page->ShowTaskSchedulerPage(-1));
  EXPECT_EQ(Column(0), (QStringList{"Backup-Three", "Backup-Wake"}))
      << "a task of another program is not listed though it names a task file";
  EXPECT_EQ(Column(1), (QStringList{"Not yet run", "Not yet run"}));
  EXPECT_EQ(Column(2).at(1), QStringLiteral("on wake up"));
  // The timer runs while the page is shown and has to stop once the page is left.
  EXPECT_TRUE(page->tmTaskScheduler->isActive());
  page->PageLeaving();
  EXPECT_FALSE(page->tmTaskScheduler->isActive());
  // Sorting by name; a second click reverses.
  page->HeaderClicked(0);
  // The list was in this order already, so the first click alone shows no change; the second one
  // proves that the sorting works.
  EXPECT_EQ(Column(0), (QStringList{"Backup-Three", "Backup-Wake"}));
  page->HeaderClicked(0);
  EXPECT_EQ(Column(0), (QStringList{"Backup-Wake", "Backup-Three"}));
}

TEST_F(SchedulerPage, ShowsATaskWithItsSchedules) {
  ASSERT_TRUE(page->ShowTaskSchedulerPage(-1));
  Select(QStringLiteral("Backup-Three"));
  EXPECT_EQ(page->laTrigger->text(), QStringLiteral("Backup-Three: 3 schedules"));
  // Both files appear without their folder, joined by a comma, and the switch -force is left out.
  EXPECT_EQ(page->edBuTask->text(), QStringLiteral("a.buj,b c.buj"));
  EXPECT_EQ(page->laBuTask->text(), QStringLiteral("Backup task:"));
  EXPECT_TRUE(page->bbEditSchedTask->isEnabled());
  EXPECT_EQ(page->edStatus->text(), QStringLiteral("Ready"));
  EXPECT_EQ(page->paTrgNr->text(), QStringLiteral("Schedule 1:"));
  EXPECT_FALSE(page->laTriggerProp->text().isEmpty());
  EXPECT_FALSE(page->bbPrevTrigger->isEnabled());
  EXPECT_TRUE(page->bbNextTrigger->isEnabled());
  // Two clicks lead from schedule 1 over 2 to 3, the last one, where only the way back remains
  // open.
  page->bbNextTrigger->click();
  page->bbNextTrigger->click();
  EXPECT_EQ(page->paTrgNr->text(), QStringLiteral("Schedule 3:"));
  EXPECT_TRUE(page->bbPrevTrigger->isEnabled());
  EXPECT_FALSE(page->bbNextTrigger->isEnabled());
  EXPECT_TRUE(page->bbRemTrigger->isEnabled());
  // Choosing another task starts again at its first schedule. With a single one, both buttons are
  // off and the label uses the singular.
  Select(QStringLiteral("Backup-Wake"));
  EXPECT_EQ(page->laTrigger->text(), QStringLiteral("Backup-Wake: 1 schedule"));
  EXPECT_FALSE(page->bbPrevTrigger->isEnabled());
  EXPECT_FALSE(page->bbNextTrigger->isEnabled());
  // The task of a backup task file.
  EXPECT_EQ(page->GetSchedIndex(QStringLiteral("/data/WAKE.buj")),
            scheduler->TaskFolder()->IndexOfTask(QStringLiteral("Backup-Wake")));
  // The look-up above found wake.buj through WAKE.buj, so case does not matter, and it gave the
  // index in the task folder rather than a row of the list. A file that no task names gives -1.
  EXPECT_EQ(page->GetSchedIndex(QStringLiteral("/data/none.buj")), -1);
}

// Each handler is installed before the click it serves, since click() runs the page's code at once
// and the box opens inside that call.
TEST_F(SchedulerPage, RunWithoutAgentSaysSoAndDeleteAsks) {
  ASSERT_TRUE(page->ShowTaskSchedulerPage(-1));
  Select(QStringLiteral("Backup-Wake"));
  // No scheduler agent runs in this test: the start fails and says so.
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box), QStringLiteral("Could not start task: Backup-Wake"));
    CloseBox(box);
  });
  page->btbRunWinSched->click();
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box), QStringLiteral("Could not stop task: Backup-Wake"));
    CloseBox(box);
  });
  page->btbStopWinSched->click();

  // No answers No: the task stays.
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) { Answer(box, QStringLiteral("&No")); });
  page->btnDelSched->click();
  EXPECT_EQ(Column(0).size(), 2);
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box), QStringLiteral("Delete selected task?"));
    Answer(box, QStringLiteral("&Yes"));
  });
  page->btnDelSched->click();
  EXPECT_EQ(Column(0), (QStringList{"Backup-Three"}));
  // The row must be gone from the list and the task from the store; a negative index means that
  // the folder has no such task.
  EXPECT_LT(scheduler->TaskFolder()->IndexOfTask(QStringLiteral("Backup-Wake")), 0);
}

// Uses no fixture, so the wizard never receives a scheduler. One handler is installed, for the box
// that the first call opens; the two calls after it report the same state by returning -1.
TEST(SchedulerPageWithoutScheduler, SaysWhyAndShowsNothing) {
  TTaskScheduleDialog wizard;
  TTaskSchedulerPage page(&wizard);
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_FALSE(MessageText(box).isEmpty());
    CloseBox(box);
  });
  EXPECT_FALSE(page.ShowTaskSchedulerPage(-1));
  EXPECT_EQ(page.FillTaskList(), -1);
  EXPECT_EQ(page.GetSchedIndex(QStringLiteral("/data/a.buj")), -1);
}
