// The task editor opened from the main window offscreen: New goes through
// the wizard to the editor, Edit (double-click and Ctrl+E on the backup
// page's list) opens the listed task, a shortcut made from the page is a
// valid desktop entry, and the editor's questions reach the window's slotNumbers.

#include "BackupForm.h"
#include "BackupPage.h"
#include "DesktopIconDlg.h"
#include "DestinationPanel.h"
#include "FtpTestHelpers.h"
#include "CvUtils.h"
#include "TextViewer.h"
#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "HistoryList.h"
#include "IniFileUtils.h"
#include "SelectDlg.h"
#include "ProgressWindowDriver.h"
#include "ShowMessageDlg.h"
#include "SingleInstance.h"
#include "TaskSettingsPage.h"
#include "BackupTaskFile.h"
#include "BackupTask.h"
#include "ProgressBars.h"
#include "IconButtons.h"
#include "MainEditorHost.h"
#include "MainWindow.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "TestEnv.h"
#include "WinShell.h"
#include "EditorHostFixture.h"
#include "WindowTestFrame.h"
#include "Wizard.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTest>

using namespace DialogDriver;

namespace {

TEST(MainEditorHost, NewOpensTheWizardThenTheEditor) {
  HostFixture f;
  ProgramSettings.OtherSettings.UseWizard = true;
  bool wizardShown = false, editorShown = false;
  TEditStatus status = esSaved;
  QString taskName = "unset";
  OnNext<TWizardDialog>([&](TWizardDialog *w) {
    wizardShown = true;
    // The wizard's own time schedule is offered from the window.
    EXPECT_TRUE(w->btnSchedule->isEnabled());
    OnNext<TBackupForm>([&](TBackupForm *e) {
      editorShown = true;
      status = e->Task().EditStatus;
      taskName = e->Task().ActTaskName;
      Click(e, "bbBack");
    });
    Click(w, "btnConfigure");
  });
  f.page->NewClick();
  ProgramSettings.OtherSettings.UseWizard = false;
  EXPECT_TRUE(wizardShown);
  EXPECT_TRUE(editorShown);
  EXPECT_EQ(status, esNew);
  EXPECT_TRUE(taskName.isEmpty()) << taskName.toStdString();
  // Nothing was saved: the list is as before.
  EXPECT_EQ(f.page->lbMyBackups->count(), 2);
}

TEST(MainEditorHost, EditOpensTheListedTask) {
  HostFixture f;
  QString opened, destination;
  const auto close = [&](TBackupForm *e) {
    opened = e->Task().ActTaskName;
    destination = e->Task().Destination;
    Click(e, "bbBack");
  };
  // Ctrl+E at the list (typed while the window has the focus).
  ASSERT_TRUE(f.Select("alpha.buj"));
  OnNext<TBackupForm>(close);
  QTest::keyClick(f.page->lbMyBackups, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(opened, f.tasks + "alpha.buj");
  EXPECT_EQ(destination, "/tmp/alpha-dest");

  // A double-click on another task.
  QListWidgetItem *item = f.Select("beta.buj");
  ASSERT_TRUE(item);
  opened.clear();
  OnNext<TBackupForm>(close);
  QWidget *view = f.page->lbMyBackups->viewport();
  const QPoint at = f.page->lbMyBackups->visualItemRect(item).center();
  QTest::mouseClick(view, Qt::LeftButton, {}, at);
  QTest::mouseDClick(view, Qt::LeftButton, {}, at);
  // The page answers the double-click once the click is over.
  QCoreApplication::processEvents();
  EXPECT_EQ(opened, f.tasks + "beta.buj");
  EXPECT_EQ(destination, "/tmp/beta-dest");
}

TEST(MainEditorHost, ShortcutFromThePageIsAValidDesktopEntry) {
  if (!TestEnv::haveProgram(QStringLiteral("desktop-file-validate")))
    GTEST_SKIP() << "desktop-file-validate missing";
  HostFixture f;
  const QString desktop = GetDesktopFolder();
  ASSERT_TRUE(QDir().mkpath(desktop));
  ASSERT_TRUE(f.Select("alpha.buj"));
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) { Click(d, "OKBtn"); });
  f.page->ShortcutClick();
  const QString file = desktop + "/Cv-Bu-alpha.desktop";
  ASSERT_TRUE(QFile::exists(file));
  QString target, arguments, workDir, description;
  ASSERT_TRUE(ReadShellLink(file, target, arguments, workDir, description));
  EXPECT_EQ(target, f.host->ProgramFile());
  EXPECT_TRUE(arguments.startsWith(f.tasks + "alpha.buj -force")) << arguments.toStdString();
  const TestEnv::RunResult v = TestEnv::run(QStringLiteral("desktop-file-validate"), {file});
  EXPECT_EQ(v.exitCode, 0) << v.out.constData() << v.err.constData();
  EXPECT_TRUE(v.out.trimmed().isEmpty()) << v.out.constData();
  QFile::remove(file);
}

TEST(MainEditorHost, SlotsOfTheWindowAnswerTheEditor) {
  HostFixture f;
  const QString alpha = f.tasks + "alpha.buj";
  EXPECT_TRUE(f.host->AddSchedule(alpha, QPoint(), false));
  const QList<int> slotNumbers = f.host->AutoTaskSlots(alpha);
  ASSERT_EQ(slotNumbers.size(), 1);
  EXPECT_EQ(f.host->AutoTasks().at(slotNumbers.first() - 1).TaskName, "alpha");
  EXPECT_EQ(f.frame.Settings.AutoTaskNames.value(slotNumbers.first() - 1), alpha);

  const QString renamed = f.tasks + "gamma.buj";
  f.host->RepointAutoTasks(slotNumbers, renamed);
  EXPECT_TRUE(f.host->AutoTaskSlots(alpha).isEmpty());
  EXPECT_EQ(f.host->AutoTaskSlots(renamed), slotNumbers);
  EXPECT_EQ(f.host->AutoTasks().at(slotNumbers.first() - 1).TaskName, "gamma");

  // Deleting the backup of an entry goes through the engine (beside the
  // settings folder, the fixture's folder: nothing in there is deleted).
  const QString backup = TestEnv::makeTempDir("editorhost-dest") + "/entry";
  TestEnv::writeFile(backup + "/one.txt", "1");
  TestEnv::writeFile(backup + "/sub/two.txt", "2");
  qint32 count = -1;
  QString error;
  ASSERT_TRUE(f.host->CanDeleteEntryBackups());
  EXPECT_TRUE(f.host->DeleteEntryBackup(backup, count, error)) << error.toStdString();
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(QFileInfo::exists(backup));
}

TEST(MainEditorHost, WizardScheduleGoesIntoItsSlot) {
  HostFixture f;
  ConnectAutoTaskSlots(f.frame);
  const QString alpha = f.tasks + "alpha.buj";
  struct Case {
    int slot;
    TAutoStart kind;
    QTime time;
    qint32 days;
    bool resume;
    bool timeKept, daysKept, resumeKept;
  };
  const Case cases[] = {
      {2, asDailyAt, QTime(21, 30), 0b0010101, true, true, true, true},
      {5, asLogoff, QTime(8, 15), 0b1111111, true, true, false, false},
      {7, asWeekly, QTime(), 0b0000100, true, false, true, true},
  };
  for (const Case &c : cases) {
    TNewTaskRecord r;
    r.NewTaskName = alpha;
    r.Mode = bmAuto;
    r.AutoNr = c.slot;
    r.AutoMode = c.kind;
    r.AutoTime = c.time;
    r.AutoDays = c.days;
    r.Resume = c.resume;
    const QDateTime before = QDateTime::currentDateTime();
    f.host->SetAutoTask(r);
    const TAutoTask &slot = f.window->Frame().AutoTasks[c.slot];
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(slot.TaskPath, alpha);
    EXPECT_EQ(slot.TaskName, "alpha");
    EXPECT_EQ(slot.BuProcess, c.kind);
    EXPECT_EQ(slot.RunIfMissed, c.resumeKept);
    EXPECT_GT(slot.NextTime, before);
    if (c.timeKept) {
      EXPECT_EQ(slot.NextTime.time(), c.time);
    }
    if (c.daysKept) {
      EXPECT_EQ(slot.WeekDay & 127, quint32(c.days));
      EXPECT_TRUE(c.days & (1 << (slot.NextTime.date().dayOfWeek() - 1)));
    }
    // The settings' mirror and the page follow.
    EXPECT_EQ(f.frame.Settings.AutoTaskNames.value(c.slot), alpha);
    EXPECT_EQ(f.frame.Settings.AutoTaskKinds.value(c.slot), c.kind);
  }
  // Saved with the settings: the slot's section holds the wizard's choice.
  f.window->SaveSettings();
  EXPECT_EQ(ReadIniString(f.ini, "AutoTask2", "Name", {}), alpha);
  EXPECT_EQ(ReadIniInteger(f.ini, "AutoTask2", "Mode", -1), int(asDailyAt));
  EXPECT_EQ(ReadIniInteger(f.ini, "AutoTask2", "WeekDay", 0) & 0x17f, 0b0010101 | 256);
  EXPECT_EQ(ReadIniInteger(f.ini, "AutoTask5", "Mode", -1), int(asLogoff));
}

// The task listed on the page and chosen there, ready for Start; the
// window's progress window (null when it has none, or the entry is missing).
static ProgressWindow *ListForStart(HostFixture &f, const RunTask &t) {
  f.page->AddBackupTask(t.file);
  if (!f.Select(QFileInfo(t.file).fileName())) return nullptr;
  f.page->ListClick();
  return f.window->StatusWindow();
}

TEST(MainEditorHost, StartFromThePageRunsTheTaskInTheProgressWindow) {
  HostFixture f;
  RunTask t(f, "gamma");
  ASSERT_TRUE(t.Save());
  ProgressWindow *progress = ListForStart(f, t);
  ASSERT_TRUE(progress);
  int total = -1;
  QString status;
  WhenStatusWaits(*progress, [&] {
    total = progress->TotalBar->Position();
    status = progress->StatusLabel1->text();
    QTest::mouseClick(progress->Button, Qt::LeftButton);
  });
  f.page->StartClick();
  // The engine copied the tree; the window showed the run's end and closed.
  EXPECT_EQ(t.Copied(), QStringList({"a.txt", "b.dat"}));
  EXPECT_EQ(total, 100);
  EXPECT_FALSE(status.isEmpty());
  EXPECT_FALSE(progress->isVisible());
  // The status went back into the task file and the page shows it.
  EXPECT_EQ(ReadIniInteger(t.file, "Global", "LastResult", -1), int(brOK));
  EXPECT_FALSE(ReadIniString(t.file, "Global", "LastBackup", {}).isEmpty());
  EXPECT_NE(f.page->laLastBuTime->text(), "Last backed up: Not yet run");
  EXPECT_TRUE(QFileInfo::exists(t.task.TaskLogName));
}

// "Log" in the final status of a run from the page ends the status and
// opens the run's log in the log viewer.
TEST(MainEditorHost, LogButtonOfTheFinalStatusOpensTheLog) {
  HostFixture f;
  RunTask t(f, "delta");
  ASSERT_TRUE(t.Save());
  ProgressWindow *progress = ListForStart(f, t);
  ASSERT_TRUE(progress);
  bool pressed = false;
  WhenStatusWaits(*progress, [&] {
    ASSERT_TRUE(progress->ViewLog->isVisible());
    pressed = true;
    QTest::mouseClick(progress->ViewLog, Qt::LeftButton);
  });
  QString viewer, shown;
  OnNextModal([&](QWidget *w) {
    viewer = w->objectName();
    if (auto *memo = w->findChild<QPlainTextEdit *>()) shown = memo->toPlainText();
    if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
  });
  f.page->StartClick();
  ASSERT_TRUE(pressed);
  EXPECT_EQ(viewer, "ShowTextDialog");
  // What the viewer showed is the run's own log.
  ASSERT_TRUE(QFileInfo::exists(t.task.TaskLogName));
  EXPECT_TRUE(shown.contains("Status: ")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(t.src)) << shown.toStdString();
}

// The FTP log of the main menu opens in the encoding of the last FTP
// session a run logged: 8-bit (code page 850) before any, UTF-8 after a run
// to a server that speaks it.
TEST(MainEditorHost, FtpLogOpensInTheEncodingOfTheLastSession) {
  if (!TestEnv::haveProgram("python3")) GTEST_SKIP() << "python3 missing";
  HostFixture f;
  const auto shownCodePage = [&] {
    int codePage = -1;
    OnNext<TShowTextDialog>([&](TShowTextDialog *Viewer) {
      codePage = Viewer->CodePage();
      static_cast<QDialog *>(Viewer)->reject();
    });
    QAction *show = f.window->pmMain->findChild<QAction *>("pmiShowFtpLog");
    EXPECT_TRUE(show);
    if (show) show->trigger();
    return codePage;
  };
  TestEnv::writeFile(GetLogDir() + "CvFtp.log", "220 ready\n");
  EXPECT_EQ(shownCodePage(), 850);

  PyFtpServer server;
  RunTask t(f, "epsilon");
  t.task.BuFtp = true;
  t.task.FtpPar.Host = "127.0.0.1";
  t.task.FtpPar.Port = server.Port();
  t.task.FtpPar.Username = "user";
  t.task.FtpPar.Password = "secret";
  t.task.FtpPar.Directory = "/backup";
  t.task.FtpPar.WriteLog = true;
  ASSERT_TRUE(t.Save());
  ProgressWindow *progress = ListForStart(f, t);
  ASSERT_TRUE(progress);
  WhenStatusWaits(*progress, [&] { QTest::mouseClick(progress->Button, Qt::LeftButton); });
  f.page->StartClick();
  EXPECT_EQ(ReadIniInteger(t.file, "Global", "LastResult", -1), int(brOK));
  EXPECT_TRUE(TestEnv::readFile(GetLogDir() + "CvFtp.log").contains("UTF8"));
  EXPECT_EQ(shownCodePage(), 65001);
}

TEST(MainEditorHost, StartInTheOpenEditorRunsItsTask) {
  HostFixture f;
  RunTask t(f, "omega");
  ASSERT_TRUE(t.Save());
  ProgressWindow *progress = f.window->StatusWindow();
  bool done = false;
  OnNext<TBackupForm>([&](TBackupForm *e) {
    WhenStatusWaits(*progress, [&] {
      done = true;
      // Through the window system, as a user's click: a window that a
      // modal one blocks would not get it.
      const QPoint at = progress->Button->mapTo(progress, progress->Button->rect().center());
      QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, {}, at);
    });
    // Should the click not arrive, the run's end is not waited for forever.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [progress] {
      ADD_FAILURE() << "the progress window took no click";
      progress->CloseStatus();
    });
    guard.start(30000);
    QTest::mouseClick(e->Dest->StartBtn, Qt::LeftButton);
    guard.stop();
    EXPECT_TRUE(e->isEnabled());
    Click(e, "bbBack");
  });
  f.host->EditBackupTask(t.file);
  EXPECT_TRUE(done);
  EXPECT_FALSE(progress->isVisible());
  EXPECT_EQ(t.Copied(), QStringList({"a.txt", "b.dat"}));
}

TEST(MainEditorHost, StartedTasksGoToTheEditorsHistoryEvenWhenCancelled) {
  HostFixture f;
  f.page->lbMyBackups->clearSelection();
  for (int i = 0; i < f.page->lbMyBackups->count(); ++i)
    f.page->lbMyBackups->item(i)->setSelected(true);
  OnNext<TSelectDialog>([](TSelectDialog *d) { Key(d, Qt::Key_Escape); });
  f.page->StartClick();
  const THistoryList *history = f.host->Editor().TaskList;
  ASSERT_GE(history->Count(), 2);
  EXPECT_EQ(history->Strings(0), "beta.buj");
  EXPECT_EQ(history->Strings(1), "alpha.buj");
}

TEST(MainEditorHost, RefusedStartsRunNothing) {
  HostFixture f;
  RunTask t(f, "delta");
  // Deleting the sources after the backup is asked about, with the question
  // of the run.
  t.task.DeleteFile = true;
  ASSERT_TRUE(t.Save());
  QString question;
  OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
    question = MessageText(box);
    Answer(box, QStringLiteral("&No"));
  });
  f.host->StartTaskFile(t.file, QPoint(10, 10));
  EXPECT_TRUE(question.contains("Delete source files after backup")) << question.toStdString();
  EXPECT_TRUE(question.endsWith("Do you really want to execute this task?"))
      << question.toStdString();
  EXPECT_TRUE(t.Copied().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(t.src + "/a.txt"));
  EXPECT_TRUE(ReadIniString(t.file, "Global", "LastBackup", {}).isEmpty());

  // A task that an automatic slot runs in an alternating cycle is not started
  // by hand.
  t.task.DeleteFile = false;
  ASSERT_TRUE(t.Save());
  ASSERT_TRUE(f.host->AddSchedule(t.file, QPoint(), false));
  const int slot = f.host->AutoTaskSlots(t.file).value(0) - 1;
  ASSERT_GE(slot, 0);
  TAutoTask &autoSlot = f.window->Frame().AutoTasks[slot];
  autoSlot.BuProcess = asDailyAt;
  autoSlot.SchedProps.StepMode = 1;
  EXPECT_TRUE(f.host->CheckSchedule(t.file));
  QString refusal;
  OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
    refusal = MessageText(box);
    CloseBox(box);
  });
  EXPECT_EQ(f.host->StartTaskFile(t.file, QPoint(10, 10)), brError);
  EXPECT_TRUE(refusal.contains("Starting manually is not allowed!")) << refusal.toStdString();
  EXPECT_TRUE(t.Copied().isEmpty());
  autoSlot.SchedProps.StepMode = 0;
  EXPECT_FALSE(f.host->CheckSchedule(t.file));
}

}  // namespace

namespace {

// Rewrites the fixture's alpha and beta as tasks that can be saved: a
// source folder and a destination that exist.
void MakeSavableTasks(HostFixture &F) {
  TestEnv::writeFile(F.dir + "/src/a.txt", "a");
  QDir().mkpath(F.dir + "/dest");
  for (const char *name : {"alpha.buj", "beta.buj"}) {
    TBackupTaskModel task;
    TExtensionList entry(task.NewPeriod);
    entry.VPath = entry.SPath = F.dir + "/src";
    task.DirList.push_back(entry);
    task.Destination = F.dir + "/dest";
    ASSERT_TRUE(WriteTaskFile(task, F.tasks + name));
  }
}

bool VerifyOptionOf(const QString &File) {
  TBackupTaskModel task;
  EXPECT_TRUE(ReadTaskFile(task, File, true, iaNone));
  return task.Verify;
}

}  // namespace

// A later start of the real program hands a second task over through the
// instance channel while the editor holds a changed task: the editor's
// task gives way only through the save question. Save keeps the change on
// disk and opens the task handed over; Cancel keeps the editor's task open
// and changed, and a box says why the other one did not open.
TEST(MainEditorHost, AHandOverToTheOpenEditorGoesThroughTheSaveQuestion) {
  HostFixture f;
  MakeSavableTasks(f);
  const QString alpha = f.tasks + "alpha.buj", beta = f.tasks + "beta.buj";
  const auto verifyOption = VerifyOptionOf;
  const bool before = verifyOption(alpha);

  QString error;
  std::unique_ptr<TInstanceServer> server = TInstanceServer::TryCreate(&error);
  ASSERT_TRUE(server) << error.toStdString();
  server->SetHandler(f.window.get());
  // The later start: the real program, without a display of its own.
  const auto handOver = [](const QString &TaskFile) {
    QProcess later;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    later.setProcessEnvironment(env);
    later.start(QStringLiteral(CV_BINARY_DIR "/bin/Corvane"), {TaskFile});
    EXPECT_TRUE(later.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    while (later.state() != QProcess::NotRunning && clock.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (later.state() != QProcess::NotRunning) {
      later.kill();
      later.waitForFinished(5000);
      ADD_FAILURE() << "the later start did not end";
    }
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().constData();
  };

  QStringList boxes;
  QString shown, afterCancel;
  TEditStatus statusAfterCancel = esSaved;
  OnNext<TBackupForm>([&](TBackupForm *e) {
    e->Settings->cbVerify->click();
    EXPECT_EQ(e->Task().EditStatus, esChanged);
    OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
      boxes << MessageText(box);
      Answer(box, "&Yes");
    });
    handOver(beta);
    shown = e->Task().ActTaskName;

    // Beta changed in turn; alpha handed over and the question cancelled.
    e->Settings->cbVerify->click();
    OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
      boxes << MessageText(box);
      OnNext<TShowMsgDialog>([&](TShowMsgDialog *error) {
        boxes << MessageText(error);
        CloseBox(error);
      });
      Answer(box, "Cancel");
    });
    handOver(alpha);
    afterCancel = e->Task().ActTaskName;
    statusAfterCancel = e->Task().EditStatus;
    // The user leaves the editor without saving beta.
    OnNext<TShowMsgDialog>([](TShowMsgDialog *box) { Answer(box, "&No"); });
    Click(e, "bbBack");
  });
  f.window->EditBackupTask(alpha);

  ASSERT_EQ(boxes.size(), 3) << boxes.join('|').toStdString();
  EXPECT_TRUE(boxes[0].contains("alpha.buj")) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[1].contains("beta.buj")) << boxes[1].toStdString();
  EXPECT_EQ(boxes[2], "The editor window is already opened for another task!");
  // Save: alpha's change is on disk, beta is open.
  EXPECT_EQ(verifyOption(alpha), !before);
  EXPECT_EQ(shown, beta);
  // Cancel: beta stays open and changed; its file is as it was.
  EXPECT_EQ(afterCancel, beta);
  EXPECT_EQ(statusAfterCancel, esChanged);
  EXPECT_EQ(verifyOption(beta), before);
  server->SetHandler(nullptr);
}

// Ending the program from the notification-area menu ("Shutdown without
// backup") closes the editor first, through its save question: Cancel
// keeps the editor with its change and the program; Save writes the change
// and the program ends.
TEST(MainEditorHost, EndingTheProgramClosesTheEditorThroughTheSaveQuestion) {
  HostFixture f;
  MakeSavableTasks(f);
  const QString alpha = f.tasks + "alpha.buj";
  const bool before = VerifyOptionOf(alpha);
  QAction *shutdown = f.window->findChild<QAction *>("itShutdownOff");
  ASSERT_TRUE(shutdown);
  QStringList boxes;
  bool endedAfterCancel = true, keptAfterCancel = false;
  OnNext<TBackupForm>([&](TBackupForm *e) {
    e->Settings->cbVerify->click();
    OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
      boxes << MessageText(box);
      Answer(box, "Cancel");
    });
    shutdown->trigger();
    endedAfterCancel = f.end->EndRequestedOnce() || f.end->DownTask;
    keptAfterCancel = e->isVisible() && e->Task().EditStatus == esChanged;
    OnNext<TShowMsgDialog>([&](TShowMsgDialog *box) {
      boxes << MessageText(box);
      Answer(box, "&Yes");
    });
    shutdown->trigger();
  });
  f.window->EditBackupTask(alpha);
  ASSERT_EQ(boxes.size(), 2) << boxes.join('|').toStdString();
  EXPECT_TRUE(boxes[0].contains("alpha.buj")) << boxes[0].toStdString();
  EXPECT_FALSE(endedAfterCancel);
  EXPECT_TRUE(keptAfterCancel);
  EXPECT_EQ(VerifyOptionOf(alpha), !before);
  EXPECT_TRUE(f.end->EndRequestedOnce());
  EXPECT_EQ(f.end->LogOffMode, dmPowerOff);
  // The test never carries the end action out (no Finish).
  f.end->DownTask = false;
}
