// The main window with a program frame of its own (no start dispatcher):
// the task search, the key commands, the notification icon's task menu and
// icon choice, the language switch and closing with and without "Keep
// running in background", and an end request while a modal
// window is open.

#include "AutoBackupsPage.h"
#include "BackupPage.h"
#include "DialogDriverHelpers.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "LangUtils.h"
#include "MainWindow.h"
#include "MountWatcher.h"
#include "MountTable.h"
#include "ProgressWindow.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "SchedulePages.h"
#include "ShowMessageDlg.h"
#include "TaskScheduleDlg.h"
#include "TaskSchedulerPage.h"
#include "TestEnv.h"
#include "TimeSlotDlg.h"
#include "WindowTestFrame.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLineEdit>
#include <QMenu>
#include <QButtonGroup>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QStackedWidget>
#include <QTest>
#include <QElapsedTimer>
#include <QCursor>
#include <QScreen>
#include <QWindow>

using namespace DialogDriver;

namespace {

// A window on a settings file of its own with three backup tasks listed.
struct WindowFixture {
  WindowFixture() {
    dir = TestEnv::makeTempDir("main");
    const QString tasks = dir + "/tasks/";
    for (const char *t : {"Documents daily", "Photos daily", "Music weekly"})
      TestEnv::writeFile(tasks + t + ".buj", "[Global]\n");
    ini = dir + "/Corvane.ini";
    TestEnv::writeFile(
        ini, ("[Config]\nJobDir=" + tasks +
              "\nOldIcon=1\nTaskCount=16\n[MyBackup]\nCount=3\nTask0=Documents daily.buj\n"
              "Task1=Photos daily.buj\nTask2=Music weekly.buj\n"
              "[AutoTask0]\nName=" +
              tasks +
              "Documents daily.buj\nMode=1\n"
              "[AutoTask11]\nName=" +
              tasks + "Music weekly.buj\nMode=1\n")
                 .toUtf8());
    frame = WindowTestFrame(dir, ini);
    // The slots are read into this frame (the hooks hold on to it).
    ConnectAutoTaskSlots(frame);
    frame.Settings.LoadFromIni(ini);
    window = std::make_unique<MainWindow>(frame);
    end = std::make_unique<TProgramEnd>(frame, *window, TStartRuns());
    window->Attach(end.get(), nullptr, TStartRuns());
    window->InitWindow();
    page = qobject_cast<BackupPage *>(window->Page(piBackup));
  }
  ~WindowFixture() {
    window.reset();
    end.reset();
  }
  QString dir, ini;
  TProgramFrame frame;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<TProgramEnd> end;
  BackupPage *page = nullptr;
};

// A search that finds an entry.
void Find(BackupPage *Page, const QString &Text) {
  Page->edFind->setText(Text);
  Page->FindNext();
}

// A search that finds nothing: the text of its error box.
QString FindNothing(BackupPage *Page, const QString &Text) {
  Page->edFind->setText(Text);
  QString message;
  OnNext<TShowMsgDialog>([&](TShowMsgDialog *Box) {
    message = MessageText(Box);
    CloseBox(Box);
  });
  Page->FindNext();
  return message;
}

QStringList MenuTexts(QMenu *Menu) {
  QStringList r;
  for (QAction *a : Menu->actions()) r << a->text();
  return r;
}

}  // namespace

TEST(MainWindow, ShowsItsFrameWithTheBackupPage) {
  WindowFixture f;
  f.window->ShowMainWindow(0, QString());
  EXPECT_TRUE(f.window->isVisible());
  EXPECT_TRUE(f.window->windowTitle().endsWith(" - Control Panel"));
  EXPECT_EQ(f.window->laTitle->text(), "Data backups");
  EXPECT_EQ(f.window->CurrentPageIndex(), piBackup);
  ASSERT_NE(f.page, nullptr);
  EXPECT_EQ(f.page->lbMyBackups->count(), 3);
  EXPECT_TRUE(f.window->StatusPanels[1]->text().startsWith("User name: "));
  // Every page is there: none is a notice any more.
  f.window->ShowMainPage(piScheduler);
  EXPECT_EQ(f.window->laTitle->text(), "Scheduled tasks");
  for (int i = 0; i < MainPageCount; ++i)
    EXPECT_EQ(f.window->Page(TMainPageIndex(i))->findChild<QLabel *>("laNotice"), nullptr) << i;
}

TEST(MainWindow, KeysSwitchPagesAndListKeysStayOnTheirPage) {
  WindowFixture f;
  f.window->ShowMainWindow(0, QString());
  QTest::keyClick(f.page->lbMyBackups, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(f.window->CurrentPageIndex(), piAutoBackup);
  QTest::keyClick(f.window.get(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(f.window->CurrentPageIndex(), piBackup);
  QTest::keyClick(f.window.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(f.window->CurrentPageIndex(), piTools);
  EXPECT_EQ(f.window->pmiHelpContext->text(), "Verify files");
  // Alt+B on the schedules page does nothing.
  f.window->ShowMainPage(piAutoBackup);
  f.window->ExecuteKey(MainKeyCommand(Qt::Key_B, Qt::AltModifier, -1));
  EXPECT_EQ(f.window->CurrentPageIndex(), piAutoBackup);
}

TEST(MainWindow, SchedulePagesJoinTheFrame) {
  WindowFixture f;
  f.window->ShowMainWindow(0, QString());
  f.window->ExecuteKey({TMainCommand::ShowSlot, 12});
  auto *autoPage = qobject_cast<AutoBackupsMainPage *>(f.window->Page(piAutoBackup));
  ASSERT_NE(autoPage, nullptr);
  EXPECT_EQ(f.window->laTitle->text(), "Backup schedules (Automatic backups)");
  TAutoBackupsPage *panel = autoPage->Panel();
  EXPECT_EQ(panel->AutoTaskNr(), 11);
  EXPECT_EQ(panel->AutoTaskName->text(), "Music weekly");
  EXPECT_EQ(panel->lvSchedules->topLevelItemCount(), 4);
  // A time-of-day slot keeps the program in the background, and the
  // settings file gets the new kind.
  f.window->cbSysTray->setChecked(false);
  OnNext<TShowMsgDialog>([](TShowMsgDialog *box) {
    EXPECT_EQ(MessageText(box),
              "Do you really want to change this automatic backup (Music weekly)?");
    Answer(box, "&Yes");
  });
  panel->cbAutoStartCloseUp(asDailyAt);
  EXPECT_TRUE(f.frame.Settings.WaitActive);
  EXPECT_TRUE(f.window->cbSysTray->isChecked());
  EXPECT_EQ(f.frame.Settings.AutoTaskKinds.at(11), asDailyAt);
  f.window->ShowMainPage(piBackup);
  f.window->SaveSettings();
  EXPECT_EQ(ReadIniInteger(f.ini, "AutoTask11", "Mode", -1), int(asDailyAt));

  // The Task Scheduler page lists the (empty) store of this user.
  f.window->ExecuteKey({TMainCommand::ShowSchedulerPage, 0});
  auto *schedPage = qobject_cast<TaskSchedulerMainPage *>(f.window->Page(piScheduler));
  ASSERT_NE(schedPage, nullptr);
  EXPECT_EQ(f.window->laTitle->text(), "Scheduled tasks");
  EXPECT_TRUE(schedPage->Wizard()->IsAvailable());
  EXPECT_EQ(schedPage->Panel()->lvTasks->topLevelItemCount(), 0);
  f.window->ShowMainPage(piBackup);
  EXPECT_FALSE(schedPage->Panel()->tmTaskScheduler->isActive());
}

// A run on the engine's thread whose "timeslot:" was left open asks through
// the window's thread.
TEST(MainWindow, TimeSlotIsAskedForFromTheRunsThread) {
  WindowFixture f;
  OnNext<TTimeSlotDialog>([](TTimeSlotDialog *d) {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    d->rgMode->button(tmLastDays)->click();
    d->reDays->setValue(3);
    Click(d, "OKBtn");
  });
  TTimePeriod period;
  period.Mode = tmPrompt;
  bool chosen = false;
  std::unique_ptr<QThread> run(QThread::create([&] { chosen = f.window->SelectTimeSlot(period); }));
  run->start();
  while (!run->wait(10)) QCoreApplication::processEvents();
  EXPECT_TRUE(chosen);
  EXPECT_EQ(period.Mode, tmLastDays);
  EXPECT_EQ(period.Days, 3);
}

TEST(TaskSearch, WrapsWithBothMessages) {
  WindowFixture f;
  f.window->ShowMainWindow(0, QString());
  BackupPage *p = f.page;
  Find(p, "DAILY");
  EXPECT_EQ(p->lbMyBackups->currentItem()->text(), "Documents daily.buj");
  Find(p, "daily");
  EXPECT_EQ(p->lbMyBackups->currentItem()->text(), "Photos daily.buj");
  EXPECT_EQ(f.frame.Settings.CurrentTask, "Photos daily.buj");
  EXPECT_EQ(FindNothing(p, "daily"), "No more matching tasks found!");
  Find(p, "daily");
  EXPECT_EQ(p->lbMyBackups->currentItem()->text(), "Documents daily.buj");
  p->ClearFind();
  EXPECT_EQ(p->edFind->text(), "");
  EXPECT_EQ(FindNothing(p, ""), "No matching task found!");
  EXPECT_EQ(FindNothing(p, "nothing like it"), "No matching task found!");

  // The list shrank below the place of the next search.
  TTaskSearch search;
  QString message;
  EXPECT_EQ(search.Next({"a", "b", "c"}, "c", &message), 2);
  EXPECT_EQ(search.Next({"a"}, "a", &message), -1);
  EXPECT_EQ(message, "No more matching tasks found!");
  EXPECT_EQ(search.Next({"a"}, "a", &message), 0);
}

TEST(NotificationIcon, TaskMenuAndIconChoice) {
  WindowFixture f;
  // The icon choice of the settings file: 1 is the yellow arrow.
  EXPECT_TRUE(f.window->itIcons[1]->isChecked());
  f.window->BuildTaskMenu();
  EXPECT_TRUE(f.window->itStartBackup->isEnabled());
  EXPECT_EQ(MenuTexts(f.window->itStartBackup),
            (QStringList{"All \"By request\"", "1 - Documents daily", "c - Music weekly"}));

  f.window->itIcons[2]->trigger();
  EXPECT_EQ(ReadIniInteger(f.ini, "Config", "OldIcon", -1), 2);
  EXPECT_TRUE(f.window->itIcons[2]->isChecked());

  f.window->SetProgressInfo("Copy", "", 40);
  EXPECT_EQ(f.window->ProgressInfo(), " - Copy - 40%");

  // No slots: the submenu is disabled.
  f.frame.Settings.AutoTaskNames.fill(QString());
  f.window->BuildTaskMenu();
  EXPECT_FALSE(f.window->itStartBackup->isEnabled());
  EXPECT_TRUE(f.window->itStartBackup->actions().isEmpty());
}

TEST(MainWindow, LanguageSwitchRetranslatesTheWindow) {
  const QString base = TestEnv::makeTempDir("prog");
  const QString lc = base + "/locale/de/LC_MESSAGES/";
  TestEnv::writeFile(
      lc + "Units.po",
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
      "msgid \"Data backups\"\nmsgstr \"Datensicherungen\"\n\n"
      "msgid \"Control Panel\"\nmsgstr \"Systemsteuerung\"\n\n"
      "msgid \"Keep running in background\"\nmsgstr \"Im Hintergrund weiterlaufen\"\n\n"
      "msgid \"Help\"\nmsgstr \"Hilfe\"\n\n"
      "msgid \"Find task\"\nmsgstr \"Aufgabe suchen\"\n");
  ASSERT_EQ(TestEnv::run("msgfmt", {"-o", lc + "Units.mo", lc + "Units.po"}).exitCode, 0);
  SetLocaleBaseDir(base);
  InitConfigAndLanguage(TestEnv::makeTempDir("cfg"), "Corvane.cfg", {"Units"}, {"/lang:en"});
  {
    WindowFixture f;
    f.window->ShowMainWindow(0, QString());
    EXPECT_EQ(f.window->laTitle->text(), "Data backups");
    f.window->SetLanguageClick("de");
    QApplication::processEvents();
    EXPECT_EQ(f.window->laTitle->text(), "Datensicherungen");
    EXPECT_TRUE(f.window->windowTitle().endsWith(" - Systemsteuerung"));
    EXPECT_EQ(f.window->cbSysTray->text(), "Im Hintergrund weiterlaufen");
    EXPECT_EQ(f.window->pmMain->findChild<QMenu *>("pmiHelp")->title(), "Hilfe");
    EXPECT_EQ(f.window->pmiHelpContext->text(), "Datensicherungen");
    EXPECT_EQ(f.page->edFind->placeholderText(), "Aufgabe suchen");
    f.window->SetLanguageClick("en");
    QApplication::processEvents();
    EXPECT_EQ(f.window->laTitle->text(), "Data backups");
    EXPECT_EQ(f.window->pmMain->findChild<QMenu *>("pmiHelp")->title(), "Help");
  }
  SetLocaleBaseDir(QString());
}

TEST(MainWindow, ClosingKeepsRunningInTheBackgroundOrEnds) {
  WindowFixture f;
  f.window->ShowMainWindow(0, QString());
  f.window->cbSysTray->setChecked(true);
  bool background = false;
  QObject::connect(f.window.get(), &MainWindow::WentToBackground, [&] { background = true; });
  f.window->close();
  EXPECT_TRUE(background);
  EXPECT_FALSE(f.end->EndRequestedOnce());
  // The offscreen desktop has no notification area: the window waits on
  // the taskbar.
  EXPECT_TRUE(f.window->isMinimized() || !f.window->isVisible());
  // The settings were saved on the way, the check box with them.
  EXPECT_TRUE(ReadIniBool(f.ini, "Config", "SysTray", false));

  f.window->ShowMainWindow(0, QString());
  f.window->cbSysTray->setChecked(false);
  f.window->close();
  EXPECT_TRUE(f.end->EndRequestedOnce());
}

// A later start's "end:" closes a modal window first, as the user's close
// would: one that refuses (a save question answered with Cancel) keeps
// the program; one that closes lets it end.
TEST(MainWindow, EndRequestClosesModalWindowsUnlessOneStays) {
  WindowFixture f;
  f.window->ShowMainWindow(0, QString());
  struct Editor : QDialog {
    using QDialog::QDialog;
    bool Refuse = true;
    int Closes = 0;
    void done(int Result) override {
      ++Closes;
      if (!Refuse) QDialog::done(Result);
    }
  } editor(f.window.get());
  bool stayed = false, closed = false;
  QTimer::singleShot(0, &editor, [&] {
    f.window->EndInstance();
    stayed = editor.isVisible() && !f.end->EndRequestedOnce();
    editor.Refuse = false;
    f.window->EndInstance();
    closed = !editor.isVisible();
    if (!closed) editor.reject();  // the test goes on either way
  });
  editor.exec();
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(editor.Closes, 2);
  EXPECT_TRUE(f.end->EndRequestedOnce());
}

// A volume that comes or goes (the mount table changes): the shown task's
// information is read again, so that its destination's state is current.
// A hidden window is left alone.
TEST(MainWindow, AVolumeThatComesOrGoesRefreshesTheShownTask) {
  WindowFixture f;
  const QString mountinfo = f.dir + "/mountinfo";
  const auto table = [&](bool Stick) {
    QByteArray text = "1 1 8:1 / / rw shared:1 - ext4 /dev/vda rw\n";
    if (Stick) text += "2 1 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n";
    TestEnv::writeFile(mountinfo, text);
  };
  table(false);
  f.window->DriveWatcher->SetMountInfoFile(mountinfo);
  f.window->ShowMainWindow(0, QString());
  ASSERT_TRUE(f.page->CurrentTask.endsWith("/Documents daily.buj"));
  const QString task = f.page->CurrentTask;
  EXPECT_EQ(f.page->edBuDest->text(), "");
  // The task now points at the stick; nothing shows it until a volume comes.
  TestEnv::writeFile(task, "[Global]\nDestination=/media/stick/backup\n");
  f.window->DriveWatcher->Check();
  EXPECT_EQ(f.page->edBuDest->text(), "");
  table(true);
  f.window->DriveWatcher->Check();
  EXPECT_EQ(f.page->edBuDest->text(), "/media/stick/backup");
  // The stick goes while the window is hidden: nothing is read.
  f.window->hide();
  TestEnv::writeFile(task, "[Global]\nDestination=/media/other\n");
  table(false);
  f.window->DriveWatcher->Check();
  EXPECT_EQ(f.page->edBuDest->text(), "/media/stick/backup");
}

// Minimising the window stops the updates of a progress window nobody sees
// and restoring starts them again; a progress window in view goes on.
TEST(MainWindow, MinimisingHoldsTheUpdatesOfAProgressWindowOutOfView) {
  WindowFixture f;
  f.window->ShowMainWindow(0, QString());
  ProgressWindow *progress = f.window->StatusWindow();
  ASSERT_TRUE(progress);
  QObject owner;
  progress->ShowProgress(&owner, "Documents daily", "Dest", QString(), TProgressOptions{}, 0, false,
                         false);
  ASSERT_TRUE(progress->isVisible());
  ASSERT_TRUE(progress->AutoUpdate);
  // Coming to the front with one screen: no box about the progress window.
  f.window->FormActivate();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  f.window->showMinimized();
  EXPECT_TRUE(f.window->AppMinimized());
  EXPECT_TRUE(progress->AutoUpdate);
  f.window->showNormal();
  EXPECT_FALSE(f.window->AppMinimized());

  progress->showMinimized();
  f.window->showMinimized();
  EXPECT_FALSE(progress->AutoUpdate);
  f.window->showNormal();
  EXPECT_TRUE(progress->AutoUpdate);
  progress->CloseStatus();
}

// A test that needs two screens runs again in a program of its own on the
// offscreen platform with two screens side by side, the right one with
// twice the device pixels: true there (the caller goes on), false here once
// that program passed the test.
bool WithTwoScreens() {
  if (qEnvironmentVariable("QT_QPA_PLATFORM").contains("configfile")) {
    EXPECT_EQ(QGuiApplication::screens().size(), 2);
    return QGuiApplication::screens().size() == 2;
  }
  const QString config = TestEnv::makeTempDir("screens") + "/screens.json";
  TestEnv::writeFile(config, R"({"screens": [
    {"name": "left", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96,
     "logicalBaseDpi": 96, "dpr": 1},
    {"name": "right", "x": 1600, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96,
     "logicalBaseDpi": 96, "dpr": 2}]})");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  const TestEnv::RunResult r = TestEnv::runWith(
      env, QCoreApplication::applicationFilePath(),
      {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
  EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
  EXPECT_TRUE(r.out.contains("[       OK ]")) << r.out.constData();
  return false;
}

void ShowOnScreen(WindowFixture &f, QScreen *Screen) {
  f.window->ShowMainWindow(0, QString());
  f.window->windowHandle()->setScreen(Screen);
}

// Moving to a screen with another resolution lays the window out for it.
TEST(MainWindow, AScreenOfAnotherResolutionLaysTheWindowOutAgain) {
  const QList<QScreen *> screens = QGuiApplication::screens();
  if (!WithTwoScreens()) return;
  WindowFixture f;
  ShowOnScreen(f, screens[0]);
  QCoreApplication::processEvents();
  const qreal left = f.window->LayoutDpi();
  EXPECT_EQ(left, 96);
  f.window->windowHandle()->setScreen(screens[1]);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.window->LayoutDpi(), 192);
  EXPECT_TRUE(f.page->CurrentTask.endsWith("/Documents daily.buj"));
  f.window->windowHandle()->setScreen(screens[0]);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.window->LayoutDpi(), 96);
}

// The window activated while a job's progress window lies on the other
// screen and the mouse is over the window: a box at the mouse says so.
TEST(MainWindow, AProgressWindowOnAnotherScreenIsPointedOut) {
  const QList<QScreen *> screens = QGuiApplication::screens();
  if (!WithTwoScreens()) return;
  WindowFixture f;
  ShowOnScreen(f, screens[0]);
  f.window->move(100, 100);
  ProgressWindow *progress = f.window->StatusWindow();
  ASSERT_TRUE(progress);
  QObject owner;
  progress->ShowProgress(&owner, "Documents daily", "Dest", QString(), TProgressOptions{}, 0, false,
                         false);
  progress->SetDescription("Documents daily");
  progress->windowHandle()->setScreen(screens[1]);
  progress->move(screens[1]->geometry().topLeft() + QPoint(50, 50));
  QCoreApplication::processEvents();
  ASSERT_EQ(progress->screen(), screens[1]);
  ASSERT_EQ(f.window->screen(), screens[0]);
  progress->activateWindow();
  QTest::qWait(50);

  QCursor::setPos(f.window->mapToGlobal(QPoint(60, 60)));
  const QString running = BoxTextOf([&] { f.window->activateWindow(); }, 10000);
  EXPECT_TRUE(running.contains("Documents daily")) << running.toStdString();
  EXPECT_TRUE(running.endsWith("is currently running!")) << running.toStdString();
  progress->CloseStatus();
}
