// The page "Backup schedules": a slot's start kind changes with their
// questions and defaults, the seventeenth slot, the error state of a slot,
// the list of coming runs and the clipboard table.
#include "AutoBackupsPage.h"
#include "CheckBoxes.h"
#include "DialogDriverHelpers.h"
#include "ShowMessageDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

using namespace DialogDriver;

namespace {

// The 45 seconds matter: they show whether a time is cut to whole minutes and whether 10:30 counts
// as already past.
const QDateTime Now(QDate(2024, 3, 13), QTime(10, 30, 45));  // a Wednesday

struct PageFixture {
  PageFixture() : page(autoTasks) {
    // The clock, title and flag callback are replaced before the page is shown, so results do not
    // depend on the real time or on a main window.
    page.Now = [] { return Now; };
    page.Title = [] { return QStringLiteral("Corvane (1.2)"); };
    page.FlagsChanged = [this](bool Keep) {
      ++flagCalls;
      lastKeep = Keep;
    };
    // Qt reports a child as visible only when its parents are shown, so the isVisible checks need
    // this call.
    page.show();
  }
  // Slot Index used by /tasks/Name.buj with the start kind Kind.
  void Use(int Index, const QString &Name, TAutoStart Kind) {
    // This writes to the slot directly and leaves the widgets alone; a test calls ShowAutoBackups
    // afterwards to bring it into the page.
    autoTasks[Index] = TAutoTask(QStringLiteral("/tasks/") + Name + QStringLiteral(".buj"));
    autoTasks[Index].BuProcess = Kind;
    autoTasks[Index].NextTime = Now;
  }
  // The texts of the list's rows, columns joined by "|".
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < page.lvSchedules->topLevelItemCount(); ++i) {
      const QTreeWidgetItem *item = page.lvSchedules->topLevelItem(i);
      rows << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
    }
    return rows;
  }
  // The page works on this very list, which is how the tests see its changes. It is declared
  // before the page so that it is built first and destroyed last.
  TAutoTaskList autoTasks;
  TAutoBackupsPage page;
  int flagCalls = 0;
  bool lastKeep = false;
};

}  // namespace

TEST(AutoBackupsPage, NeverToDailyAtTimeAsksNothingAndSetsItsDefaults) {
  PageFixture f;
  f.Use(0, QStringLiteral("Docs"), asNone);
  f.page.ShowAutoBackups(0);
  EXPECT_EQ(f.page.gbAutoStart->title(), QStringLiteral("1st Backup schedule"));
  EXPECT_FALSE(f.page.dtpAutoTime->isVisible());
  f.page.cbAutoStartCloseUp(asDailyAt);  // no dialog: a question would fail the test
  const TAutoTask &slot = f.autoTasks[0];
  EXPECT_EQ(slot.BuProcess, asDailyAt);
  // 127 is 1 + 2 + 4 + 8 + 16 + 32 + 64, all seven days.
  EXPECT_EQ(f.page.ccWeekdays->Selected(), 127u);
  EXPECT_EQ(slot.WeekDay, 127u);
  EXPECT_TRUE(f.page.dtpAutoTime->isVisible());
  EXPECT_EQ(f.page.laAutoTime->text(), QStringLiteral("at"));
  EXPECT_EQ(f.page.dtpAutoTime->time(), QTime(10, 30)) << "the current time, whole minutes";
  EXPECT_EQ(f.page.AutoEndCbx->currentText(), QStringLiteral("Close automatically"));
  // 10:30 is not after 10:30:45: tomorrow.
  EXPECT_EQ(slot.NextTime, QDateTime(QDate(2024, 3, 14), QTime(10, 30)));
  EXPECT_TRUE(f.page.cbRunIfMissed->isChecked());
  EXPECT_TRUE(f.lastKeep);
  // The end action reaches the slot with the next store.
  f.page.StoreAutoTaskSettings(0);
  EXPECT_EQ(slot.AutoEnd, iaDelay);
  // A later time of day is today.
  f.page.dtpAutoTime->setTime(QTime(22, 15));
  EXPECT_EQ(slot.NextTime, QDateTime(QDate(2024, 3, 13), QTime(22, 15)));
}

TEST(AutoBackupsPage, ChangingAKindAsksAndNoRestoresTheSlot) {
  PageFixture f;
  f.Use(0, QStringLiteral("Docs"), asLogon);
  f.page.ShowAutoBackups(0);
  // The answer is prepared before the call that opens the box, because the handler returns only
  // once the box has been answered.
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box),
              QStringLiteral("Do you really want to change this automatic backup (Docs)?"));
    Answer(box, QStringLiteral("&No"));
  });
  // Setting the index alone stands for the user's choice in the list; cbAutoStartCloseUp then does
  // the work. After No, the index must go back from asByRequest to asLogon.
  f.page.cbAutoStart->setCurrentIndex(asByRequest);
  f.page.cbAutoStartCloseUp(asByRequest);
  EXPECT_EQ(f.autoTasks[0].BuProcess, asLogon);
  EXPECT_EQ(f.page.cbAutoStart->currentIndex(), int(asLogon)) << "the slot shown again";

  // "Never", Yes: the task file stays, the slot is deactivated.
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box),
              QStringLiteral("Do you really want to disable this automatic backup (Docs)?"));
    Answer(box, QStringLiteral("&Yes"));
  });
  f.page.cbAutoStartCloseUp(asNone);
  EXPECT_EQ(f.autoTasks[0].BuProcess, asNone);
  EXPECT_EQ(f.autoTasks[0].TaskPath, QStringLiteral("/tasks/Docs.buj"));
  EXPECT_EQ(f.Rows(), (QStringList{"1st|Backup task: Docs|", "|Deactivated|"}));
  // The row's data is the slot index plus one, with state flags added: slot 0 without flags gives
  // 1.
  EXPECT_EQ(f.page.lvSchedules->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 1)
      << "inactive, no error";
}

TEST(AutoBackupsPage, SeventeenthScheduleIsRefused) {
  PageFixture f;
  // Slots 0 to 14 are filled, which leaves just the sixteenth, index 15, for the first
  // AddSchedule.
  for (int i = 0; i < 15; ++i) f.Use(i, QStringLiteral("T%1").arg(i), asLogon);
  // With true the schedule is added without a question; false, further down, asks first.
  EXPECT_TRUE(f.page.AddSchedule(QStringLiteral("/tasks/Sixteenth.buj"), true));
  EXPECT_EQ(f.autoTasks[15].TaskName, QStringLiteral("Sixteenth"));
  // Adding a schedule does not show it: no slot has been displayed yet, so the number is still -1.
  EXPECT_EQ(f.page.AutoTaskNr(), -1);
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box),
              QStringLiteral("The maximum number of 16 backup schedules is exceeded!"));
    CloseBox(box);
  });
  EXPECT_FALSE(f.page.AddSchedule(QStringLiteral("/tasks/Seventeenth.buj"), true));
  // An empty path is refused without a message, so no answer is prepared for this call.
  EXPECT_FALSE(f.page.AddSchedule(QString(), true));
  // With the question, No adds nothing.
  f.autoTasks[15] = TAutoTask();
  // Slot 15 has just been freed, so the call gets past the limit and reaches its question; after
  // No the slot must still be unused.
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box), QStringLiteral("Add new schedule for this backup?"));
    Answer(box, QStringLiteral("&No"));
  });
  EXPECT_FALSE(f.page.AddSchedule(QStringLiteral("/tasks/Other.buj"), false));
  EXPECT_FALSE(f.autoTasks[15].IsUsed());
}

TEST(AutoBackupsPage, ErrorsAndCyclesShowInTheList) {
  PageFixture f;
  f.Use(2, QStringLiteral("Daily"), asDaily);
  f.autoTasks[2].ErrStatus = 4;
  f.Use(4, QStringLiteral("Cycle"), asLogon);
  // These four values form the suffix checked below, (DW3/4-I): StepMode 2 gives DW, AktZyk and
  // NumZyk give 3/4, and smIncr gives I.
  f.autoTasks[4].SchedProps.StepMode = 2;
  f.autoTasks[4].SchedProps.NumZyk = 4;
  f.autoTasks[4].SchedProps.AktZyk = 3;
  f.autoTasks[4].SchedProps.SchedMode = smIncr;
  f.page.ShowAutoBackups(2);
  EXPECT_EQ(f.page.LastBackupStatus->text(), QStringLiteral("Errors during backup!"));
  EXPECT_EQ(f.page.LastAutoBuTime->text(), QStringLiteral("Not yet run"));
  EXPECT_TRUE(f.page.AutoTaskBtn[2]->isChecked());
  EXPECT_EQ(f.page.AutoTaskBtn[4]->toolTip(), QStringLiteral("Cycle"));
  const QStringList rows = f.Rows();
  // A used slot takes two rows, its name and then its schedule, and unused slots take none: rows 0
  // and 1 belong to slot 2, rows 2 and 3 to slot 4.
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0], QStringLiteral("3rd|Backup task: Daily|"));
  EXPECT_EQ(rows[3], QStringLiteral("|On next logon| (DW3/4-I)"));
  const QTreeWidgetItem *errorRow = f.page.lvSchedules->topLevelItem(1);
  // Slot 2 counts as 3 here, and the flags are added to it. Code that reads this value must
  // separate them again to find the slot.
  EXPECT_EQ(errorRow->data(0, Qt::UserRole).toInt(), 3 + srActive + srError);
  EXPECT_FALSE(errorRow->icon(0).isNull()) << "the error symbol";
  EXPECT_TRUE(f.page.lvSchedules->topLevelItem(0)->font(1).bold());
  // A click on a schedule row shows its slot (after storing the shown one).
  f.page.lvSchedulesClick(f.page.lvSchedules->topLevelItem(3));
  EXPECT_EQ(f.page.AutoTaskNr(), 4);
  EXPECT_FALSE(f.lastKeep) << "Keep running follows the waiting autoTasks";
  EXPECT_EQ(f.page.laSchedInfo->text(), f.autoTasks[4].GetScheduleInfo());

  TAutoTaskList none;
  TAutoBackupsPage empty(none);
  // With no slot in use the list holds a single hint row instead of staying empty.
  empty.UpdateSchedules(0);
  ASSERT_EQ(empty.lvSchedules->topLevelItemCount(), 1);
  EXPECT_EQ(empty.lvSchedules->topLevelItem(0)->text(1),
            QStringLiteral("No automatic backups configured"));
}

TEST(AutoBackupsPage, ClipboardTableHasItsColumns) {
  PageFixture f;
  f.Use(2, QStringLiteral("Daily"), asDaily);
  f.Use(9, QStringLiteral("Evening"), asDailyAt);
  f.autoTasks[9].NextTime = QDateTime(QDate(2024, 3, 13), QTime(20, 0));
  // Bits 1 and 2 are Monday and Tuesday, shown as Mon,Tue in the table.
  f.autoTasks[9].WeekDay = 1 | 2;
  f.autoTasks[9].SchedProps.StepMode = 1;
  f.autoTasks[9].SchedProps.NumZyk = 7;
  f.autoTasks[9].SchedProps.AktZyk = 3;
  f.autoTasks[9].SchedProps.SchedMode = smIncr2;
  f.page.ShowAutoBackups(0);
  f.page.bbSchedListClick();
  const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
  // Title, underline, column heads, rule and two slots make six lines; a line break after the last
  // one would add an empty seventh.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], QStringLiteral("Corvane (1.2) - Automatic backups"));
  EXPECT_EQ(lines[1], QString(lines[0].size(), u'='));
  EXPECT_EQ(lines[2], QStringLiteral("     Backup task              Schedule"));
  // Slot numbers start at 1 and are right-aligned to two places, so that 3 and 10 line up.
  EXPECT_EQ(lines[4], QStringLiteral(" 3:  Daily                    Once per day on logon"));
  // The schedule text has 19 characters and its column is 35 wide, so 16 blanks come before the
  // cycle. D3/7-I2 is built from StepMode 1, cycle 3 of 7 and smIncr2.
  EXPECT_EQ(lines[5].toStdString(),
            (QStringLiteral("10:  Evening                  At 20:00 on Mon,Tue") +
             QString(35 - 19, u' ') + QStringLiteral("D3/7-I2"))
                .toStdString());
  EXPECT_EQ(lines[3], QString(lines[5].size(), u'-')) << "as long as the longest slot line";
}

TEST(AutoBackupsPage, SlotButtonsStoreTheShownSlot) {
  PageFixture f;
  f.Use(0, QStringLiteral("Docs"), asLogon);
  f.Use(1, QStringLiteral("Photos"), asLogon);
  f.page.ShowAutoBackups(0);
  // These changes sit in the widgets alone until the click on another slot's button, which stores
  // the shown slot 0 before it loads slot 1.
  f.page.PriorityCB->setCurrentIndex(1);  // "Very low"
  f.page.AutoEndCbx->setCurrentIndex(4);
  f.page.AutoTaskBtn[1]->click();
  EXPECT_EQ(f.page.AutoTaskNr(), 1);
  EXPECT_EQ(f.autoTasks[0].ThPr, tpLowest);
  EXPECT_EQ(f.autoTasks[0].AutoEnd, TInteraction(4));
  // Slot 1 shows its own priority, so the widgets were reloaded and the value chosen for slot 0
  // did not carry over.
  EXPECT_EQ(f.page.PriorityCB->currentText(), QStringLiteral("Normal"));
  EXPECT_EQ(f.page.AutoTaskName->text(), QStringLiteral("Photos"));
  EXPECT_EQ(f.page.AutoTaskName->toolTip(), QStringLiteral("/tasks/Photos.buj"));
}
