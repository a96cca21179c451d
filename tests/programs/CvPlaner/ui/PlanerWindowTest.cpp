// The planner's window, offscreen: the list and the editor of schedules
// with their checks, the weekday kept across changes of the steps, the
// settings file written on close, and the scheduled task "Schedule-<name>"
// created through the wizard in a test store and then marked active.
#include "PlanerWindow.h"

#include "AgentProtocol.h"
#include "DesktopIconDlg.h"
#include "DialogDriverHelpers.h"
#include "PathUtils.h"
#include "WinShell.h"
#include "SchedulingHelpers.h"
#include "SelectScheduledTaskDlg.h"
#include "ShowMessageDlg.h"
#include "TaskScheduleDlg.h"
#include "TestEnv.h"
#include "WinTaskScheduler.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>
#include <QTimeEdit>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

using namespace DialogDriver;

namespace {

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestEnv::makeTempDir(QStringLiteral("planer"));
    task = dir + QStringLiteral("/a.buj");
    ini = dir + QStringLiteral("/plans.ini");
    TestEnv::writeFile(task, "[Task]\r\n");
    TestEnv::writeFile(ini,
                       "[Config]\r\nCount=1\r\n[Sched00]\r\nName=Daily\r\nTask=" + task.toUtf8() +
                           "\r\nCycles=3\r\nSteps=5\r\nFirstDay=0\r\n"
                           "Differential=0\r\nNextCycle=4\r\n");
    const QString planer = store.programDir + QStringLiteral("/CvPlaner");
    ASSERT_TRUE(QFile::copy(store.program, planer));
    auto scheduler = std::make_unique<TWinTaskScheduler>(store.store, DefaultAgentSocketPath());
    const uint32_t status = scheduler->Init();
    ASSERT_EQ(status, 0u);
    w.Create({QStringLiteral("-ini:") + ini});
    w.Wizard->SetProgramPath(planer);
    w.UseScheduler(std::move(scheduler), status);
    ASSERT_TRUE(w.ShowWindow());
  }
  QString Cell(int Row, int Column) const {
    const QTreeWidgetItem *item = w.lvSchedules->topLevelItem(Row);
    return item ? item->text(Column) : QStringLiteral("<none>");
  }
  // Clicks Button and returns the text of the box it shows (closed), or
  // answers it with Answer.
  QString BoxOf(QPushButton *Button, const QString &Answer = {}) {
    QString text;
    OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
      text = MessageText(box);
      if (Answer.isEmpty())
        CloseBox(box);
      else
        DialogDriver::Answer(box, Answer);
    });
    Button->click();
    return text;
  }

  TestStore store;
  // Asked each time: the scheduler reads its folder afresh after a change.
  TWinTaskFolder *Folder() { return w.Scheduler()->TaskFolder(); }
  QString dir, task, ini;
  PlanerWindow w;
};

TEST_F(Window, EditorChecksAndKeepsTheWeekday) {
  ASSERT_EQ(w.lvSchedules->topLevelItemCount(), 1);
  EXPECT_EQ(Cell(0, 0), QStringLiteral("Daily"));
  EXPECT_EQ(Cell(0, 1), QStringLiteral("a.buj"));
  EXPECT_EQ(Cell(0, 3), QStringLiteral("3"));
  EXPECT_EQ(Cell(0, 5), QString());
  EXPECT_EQ(Cell(0, 6), QStringLiteral("Incr"));
  EXPECT_EQ(w.leName->text(), QStringLiteral("Daily"));
  EXPECT_FALSE(w.cbWeekDay->isEnabled());

  w.btnReset->click();
  EXPECT_EQ(w.edSteps->value(), 7);
  EXPECT_EQ(w.cbWeekDay->currentIndex(), 1);
  EXPECT_TRUE(w.rbIncr->isChecked());
  w.cbWeekDay->setCurrentIndex(5);
  w.edSteps->setValue(5);
  EXPECT_EQ(w.cbWeekDay->currentIndex(), 0);
  w.edSteps->setValue(7);
  EXPECT_EQ(w.cbWeekDay->currentIndex(), 5) << "the weekday chosen before";

  EXPECT_EQ(BoxOf(w.btnAdd), QStringLiteral("Please specify a name for this schedule!"));
  w.leName->setText(QStringLiteral("DAILY"));
  EXPECT_EQ(BoxOf(w.btnAdd), QStringLiteral("Please select a unique name for this schedule!"));
  w.leName->setText(QStringLiteral("Weekly"));
  w.leTask->setText(task);
  w.edCycles->setValue(100);
  EXPECT_EQ(BoxOf(w.btnAdd),
            QStringLiteral("The total number of steps exceeds the maximum of 693!"));
  w.edCycles->setValue(99);
  w.btnAdd->click();
  ASSERT_EQ(w.lvSchedules->topLevelItemCount(), 2);
  EXPECT_EQ(Cell(1, 0), QStringLiteral("Weekly"));
  EXPECT_EQ(Cell(1, 4), QStringLiteral("7"));
  EXPECT_EQ(Cell(1, 5), TPlanerFrame::LocalDayName(5, false));

  // Replacing resets the progress; the file is written when the window closes.
  w.lvSchedules->setCurrentItem(w.lvSchedules->topLevelItem(0));
  w.LoadSchedule(0);
  w.edCycles->setValue(4);
  EXPECT_EQ(BoxOf(w.btnReplace, QStringLiteral("&Yes")),
            QStringLiteral("Replace and reset selected backup schedule \"Daily\"?"));
  w.close();
  TPlanerConfig config;
  const TSchedules saved = ReadSchedules(ini, config);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].Cycles, 4);
  EXPECT_EQ(saved[0].NextCyc, 0);
  EXPECT_EQ(saved[1].SName, QStringLiteral("Weekly"));
  EXPECT_EQ(saved[1].FirstDay, 5);
  EXPECT_EQ(saved[1].Cycles, 99);
}

TEST_F(Window, RemoveAsksFirst) {
  EXPECT_EQ(BoxOf(w.btnRemove, QStringLiteral("&No")),
            QStringLiteral("Remove selected backup schedule \"Daily\" from list?"));
  EXPECT_EQ(w.lvSchedules->topLevelItemCount(), 1);
  BoxOf(w.btnRemove, QStringLiteral("&Yes"));
  EXPECT_EQ(w.lvSchedules->topLevelItemCount(), 0);
  EXPECT_TRUE(w.leName->text().isEmpty());
}

TEST_F(Window, ScheduledTaskInTheTestStore) {
  EXPECT_EQ(Cell(0, 2), QStringLiteral(" "));
  ASSERT_TRUE(w.btnCreateTask->isEnabled());
  OnNext<TTaskScheduleDialog>([](TTaskScheduleDialog *wizard) {
    for (int page = 0; page < 4 && wizard->isVisible(); ++page) Click(wizard, "btnNext");
  });
  w.btnCreateTask->click();
  const int index = Folder()->IndexOfTask(QStringLiteral("Schedule-Daily"));
  ASSERT_GE(index, 0);
  const QString arguments = Folder()->Tasks(index)->Definition().Actions(0)->Arguments();
  EXPECT_TRUE(arguments.startsWith(QStringLiteral("Daily "))) << arguments.toStdString();
  EXPECT_TRUE(Folder()->Tasks(index)->Definition().Actions(0)->ExecPath().endsWith("/CvPlaner"));

  // Marked active once the list is worked out again (as on the next start).
  w.btnAdd->setFocus();
  w.leName->setText(QStringLiteral("Other"));
  w.leTask->setText(task);
  w.btnAdd->click();
  EXPECT_EQ(Cell(0, 2), QStringLiteral("A"));
  EXPECT_EQ(Cell(1, 2), QStringLiteral(" "));

  // An invalid name never reaches the wizard.
  w.leName->setText(QStringLiteral("a/b"));
  const QString refused = BoxOf(w.btnCreateTask);
  EXPECT_TRUE(refused.startsWith(QStringLiteral("\"a/b\" contains invalid")))
      << refused.toStdString();
}

TEST_F(Window, EditScheduledTaskOfThePlan) {
  OnNext<TTaskScheduleDialog>([](TTaskScheduleDialog *wizard) {
    for (int page = 0; page < 4 && wizard->isVisible(); ++page) Click(wizard, "btnNext");
  });
  w.btnCreateTask->click();
  ASSERT_EQ(Folder()->TaskCount(), 1);
  // The list offers the planner's task; its schedule is edited in the wizard.
  QStringList listed;
  OnNext<TSelectSchedTaskDialog>([&](TSelectSchedTaskDialog *list) {
    for (int i = 0; i < list->lvTasks->topLevelItemCount(); ++i)
      listed << list->lvTasks->topLevelItem(i)->text(0);
    list->lvTasks->setCurrentItem(list->lvTasks->topLevelItem(0));
    OnNext<TTaskScheduleDialog>([](TTaskScheduleDialog *wizard) {
      for (int page = 0; page < 4 && wizard->isVisible(); ++page) {
        if (wizard->pcPages->currentWidget() == wizard->tsSchedule)
          wizard->StartTimes.value(0)->setTime(QTime(3, 4));
        Click(wizard, "btnNext");
      }
    });
    Click(list, "btnEdit");
  });
  w.btnShowTasks->click();
  EXPECT_EQ(listed, QStringList{QStringLiteral("Schedule-Daily")});
  Folder()->Refresh();
  ASSERT_EQ(Folder()->TaskCount(), 1);
  const int index = Folder()->IndexOfTask(QStringLiteral("Schedule-Daily"));
  ASSERT_GE(index, 0);
  const TWinTask &task = Folder()->Tasks(index)->Definition();
  ASSERT_EQ(task.TriggerCount(), 1);
  EXPECT_EQ(task.Triggers(0)->StartTime().time(), QTime(3, 4));
  EXPECT_TRUE(task.Actions(0)->Arguments().startsWith(QStringLiteral("Daily ")));
}

TEST_F(Window, EditTaskOpensTheMainProgramsEditor) {
  const QString log = dir + QStringLiteral("/starts.log");
  qputenv("CORVANE_STANDIN_LOG", QFile::encodeName(log));
  w.Frame.CvPath = QStringLiteral(CV_BINARY_DIR "/tests/CvStandIn");
  w.bbEdit->click();
  // The planner does not wait: the start is recorded once the editor runs.
  QStringList args;
  EXPECT_TRUE(WaitFor([&] {
    if (!QFile::exists(log)) return false;
    const QList<QByteArray> lines = TestEnv::readFile(log).split('\n');
    args =
        QJsonDocument::fromJson(lines.value(0)).object().value("args").toVariant().toStringList();
    return !args.isEmpty();
  }));
  EXPECT_EQ(args,
            (QStringList{task, QStringLiteral("-startapp:cvplaner"), QStringLiteral("-edit")}));
  // A main program that cannot be started: an error box, no start.
  w.Frame.CvPath = dir + QStringLiteral("/missing/Corvane");
  EXPECT_FALSE(BoxOf(w.bbEdit).isEmpty());
  qunsetenv("CORVANE_STANDIN_LOG");
  EXPECT_EQ(TestEnv::readFile(log).count('\n'), 1);
}

TEST_F(Window, DesktopShortcutRunsTheScheduleInteractively) {
  const QString desktop = GetDesktopFolder();
  ASSERT_TRUE(QDir().mkpath(desktop));
  w.leName->setText(QStringLiteral("Week ly"));
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    EXPECT_EQ(d->edShortcut->text(), QStringLiteral("CvSched-Week ly"));
    EXPECT_EQ(d->edDescription->text(), QStringLiteral("Week ly"));
    Click(d, "OKBtn");
  });
  w.btnShortcut->click();
  const QString file = AddTrailingDelimiter(desktop) + QStringLiteral("CvSched-Week ly.desktop");
  QString target, arguments, workDir, description;
  ASSERT_TRUE(ReadShellLink(file, target, arguments, workDir, description));
  // The name as one argument, the options as the dialog left them (it adds
  // its own status choice), then "-interactive".
  const QStringList items = SplitCommandItems(arguments);
  ASSERT_GE(items.size(), 3);
  EXPECT_EQ(items.first(), QStringLiteral("Week ly"));
  EXPECT_EQ(items.last(), QStringLiteral("-interactive"));
  EXPECT_TRUE(items.contains(QStringLiteral("-ini:") + ini)) << arguments.toStdString();
  EXPECT_TRUE(items.contains(QStringLiteral("-logmode:1"))) << arguments.toStdString();
  EXPECT_EQ(description, QStringLiteral("Week ly"));
}

}  // namespace

namespace {

TEST(PlanerWindowScheduler, UnreachableShowsTheErrorAndCloses) {
  // The test's folder holds no scheduler agent: it cannot be started.
  const QString ini = TestEnv::makeTempDir(QStringLiteral("nosched")) + QStringLiteral("/p.ini");
  PlanerWindow w;
  w.Create({QStringLiteral("-ini:") + ini});
  w.ConnectScheduler();
  QString text;
  OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
    text = MessageText(box);
    CloseBox(box);
  });
  EXPECT_FALSE(w.ShowWindow());
  EXPECT_TRUE(text.startsWith(QStringLiteral("CvPlaner ("))) << text.toStdString();
  const QString error = TTaskScheduleDialog::TaskSchedulerErrorText(SchedResult::ServiceNotRunning);
  EXPECT_TRUE(text.contains(QString(error).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))))
      << text.toStdString();
  EXPECT_FALSE(w.isVisible());
  // The settings are saved as on every close.
  EXPECT_TRUE(QFile::exists(ini));
}

TEST(PlanerWindowPlace, OutsideTheMonitorComesBackInside) {
  const QString ini = TestEnv::makeTempDir(QStringLiteral("place")) + QStringLiteral("/p.ini");
  TestEnv::writeFile(ini, "[Config]\r\nLeft=100000\r\nTop=-4000\r\n");
  PlanerWindow w;
  w.Create({QStringLiteral("-ini:") + ini});
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Its left edge inside (the window may be wider than a small monitor).
  EXPECT_GE(w.x(), area.left());
  EXPECT_LT(w.x(), area.right() - 49);
  EXPECT_EQ(w.y(), area.top() + 50);
}

}  // namespace

namespace {

// The task button's file dialog offers the backup tasks (and all files) and
// lists the task files of the folder.
TEST_F(Window, TaskDialogListsTheBackupTasks) {
  TestEnv::writeFile(dir + QStringLiteral("/notes.txt"), "x");
  QStringList filters, names;
  OnNext<QFileDialog>([&](QFileDialog *dialog) {
    filters = dialog->nameFilters();
    // The names the dialog's list shows once its folder is read.
    auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      const QModelIndex root = view->rootIndex();
      names.clear();
      for (int r = 0; r < view->model()->rowCount(root); ++r)
        names << view->model()->index(r, 0, root).data().toString();
      if (names.contains(QStringLiteral("a.buj"))) break;
    }
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("a.buj"));
    static_cast<QDialog *>(dialog)->accept();
  });
  w.btnSelTask->click();
  EXPECT_EQ(filters, QStringList({"Backup tasks (*.buj)", "all (*)"}));
  EXPECT_TRUE(names.contains(QStringLiteral("a.buj"))) << names.join(u',').toStdString();
  EXPECT_FALSE(names.contains(QStringLiteral("notes.txt")));
  EXPECT_EQ(QFileInfo(w.leTask->text()).absoluteFilePath(), QFileInfo(task).absoluteFilePath());
}

// A first start has no settings file yet and asks for no schedule: the
// window opens without an error box.
TEST(PlanerFirstStart, NoErrorWithoutASettingsFile) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("first"));
  PlanerWindow w;
  w.Create({QStringLiteral("-ini:") + dir + QStringLiteral("/CvPlaner.ini")});
  w.Frame.IsBatch = false;
  w.Frame.CvPath = QStringLiteral("/bin/true");
  // A box would be shown modally inside the check: whatever shows up is
  // noted and closed.
  QString shown;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QWidget *box = QApplication::activeModalWidget()) {
      shown = box->metaObject()->className();
      if (auto *dialog = qobject_cast<QDialog *>(box)) dialog->reject();
    }
  });
  watch.start();
  EXPECT_FALSE(w.Frame.CheckSchedule());
  EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
}

}  // namespace
