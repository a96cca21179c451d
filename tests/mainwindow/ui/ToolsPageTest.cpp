// The page "Tools": the restore, verify and clean-up lists with their
// panels, commands, recent tasks, shortcuts and Start buttons, on a
// settings file of its own (headless, modal boxes answered by the driver).

#include "AutoBackups.h"
#include "BackupConsts.h"
#include "CleanupDlg.h"
#include "CleanupTask.h"
#include "ConfirmFilesDlg.h"
#include "CommandLine.h"
#include "CvUtils.h"
#include "DialogDriverHelpers.h"
#include "FtpTestHelpers.h"
#include "HistoryList.h"
#include "InitProg.h"
#include "MainWindow.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "ProgramMain.h"
#include "RestoreDlg.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "TestEnv.h"
#include "WindowTestFrame.h"
#include "ToolsPage.h"
#include "WinShell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace DialogDriver;

namespace {

// A window whose restore list holds three tasks (the second current), whose
// verify list holds two (one of them missing later) and whose clean-up list
// is empty; runs of single task files are recorded.
struct ToolsFixture {
  explicit ToolsFixture(bool WithRuns = true) {
    dir = TestEnv::makeTempDir("tools");
    tasks = dir + "/tasks/";
    TestEnv::writeFile(tasks + "alpha.rsj",
                       "[Restore]\nSource=/b/all.zip\nRestoreMode=2\nDestDir=/home/u\nMode=3\n"
                       "TimeCount=2\n");
    TestEnv::writeFile(tasks + "Beta.rsj", "[Restore]\nSource=/b/daily\nOrigin=1\nOverwrite=1\n");
    TestEnv::writeFile(tasks + "gamma.rsj", "[Restore]\nSource=/b/g\n");
    TestEnv::writeFile(tasks + "check.vfj", "[Verify]\nSource=/b/x\nMode=0\n");
    TestEnv::writeFile(tasks + "other.vfj", "[Verify]\nSource=/b/y\nMode=0\n");
    ini = dir + "/Corvane.ini";
    TestEnv::writeFile(ini,
                       ("[Config]\nJobDir=" + tasks +
                        "\n[MyRestore]\nCount=3\nTask0=gamma.rsj\nTask1=Beta.rsj\n"
                        "Task2=alpha.rsj\nLastFile=" +
                        tasks + "Beta.rsj\n[MyVerify]\nCount=2\nTask0=check.vfj\nTask1=other.vfj\n")
                           .toUtf8());
    frame = WindowTestFrame(dir, ini);
    window = std::make_unique<MainWindow>(frame);
    TStartRuns runs;
    if (WithRuns) {
      const auto record = [this](const TToolTaskCall &Call, const TRunCommandValues &) {
        calls << Call;
        return TRunOutcome{result, 0, 0, {}};
      };
      runs.ToolTasks = {record, record, nullptr};
    }
    end = std::make_unique<TProgramEnd>(frame, *window, runs);
    window->Attach(end.get(), nullptr, runs);
    window->InitWindow();
    page = qobject_cast<ToolsPage *>(window->Page(piTools));
    window->ShowMainWindow(1, QString());
  }
  ~ToolsFixture() {
    window.reset();
    end.reset();
  }
  ToolsPage::TToolList &L(TToolKind Kind) { return page->List(Kind); }
  QStringList Entries(TToolKind Kind) {
    QStringList r;
    for (int i = 0; i < L(Kind).List->count(); ++i) r << L(Kind).List->item(i)->text();
    return r;
  }
  QString Selected(TToolKind Kind) {
    auto *item = L(Kind).List->currentItem();
    return item ? item->text() : QString();
  }

  QString dir, tasks, ini;
  TProgramFrame frame;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<TProgramEnd> end;
  ToolsPage *page = nullptr;
  QList<TToolTaskCall> calls;
  TBuResult result = brOK;
};

void AnswerNext(const QString &Caption, QString *Text = nullptr) {
  OnNext<TShowMsgDialog>([Caption, Text](TShowMsgDialog *Box) {
    if (Text) *Text = MessageText(Box);
    Answer(Box, Caption);
  });
}

QString NextMessage(const std::function<void()> &Act) {
  QString text;
  OnNext<TShowMsgDialog>([&](TShowMsgDialog *Box) {
    text = MessageText(Box);
    CloseBox(Box);
  });
  Act();
  return text;
}

const auto R = TToolKind::Restore;
const auto V = TToolKind::Verify;
const auto C = TToolKind::Cleanup;

}  // namespace

TEST(ToolsPage, ShowsTheListsAndThePanelOfTheCurrentTask) {
  ToolsFixture f;
  EXPECT_EQ(f.window->CurrentPageIndex(), piTools);
  EXPECT_EQ(f.window->laTitle->text(), "Restore files");
  EXPECT_EQ(f.page->pcTools->currentIndex(), 0);
  EXPECT_EQ(f.Entries(R), (QStringList{"gamma.rsj", "Beta.rsj", "alpha.rsj"}));
  EXPECT_EQ(f.Selected(R), "Beta.rsj");
  EXPECT_EQ(f.L(R).TaskEdit->text(), "Beta");
  EXPECT_EQ(f.L(R).TaskEdit->toolTip(), f.tasks + "Beta.rsj");
  EXPECT_EQ(f.L(R).ToEdit->text(), "Orginal source");
  EXPECT_EQ(f.L(R).Layout->text(), "Restore separated files from:");
  EXPECT_TRUE(f.L(R).Info->text().endsWith("\noverwrite older files"));
  EXPECT_TRUE(f.L(R).Start->isEnabled());
  EXPECT_TRUE(f.L(R).Shortcut->isEnabled());
  // Without a connected task scheduler its button stays off.
  EXPECT_FALSE(f.L(R).Schedule->isEnabled());
  // The recent tasks follow the list, also in the notification menu.
  EXPECT_EQ(f.frame.Settings.RestList, f.Entries(R));
  const QStringList menu = [&] {
    QStringList r;
    for (QAction *a : f.window->pmTaskbar->findChild<QMenu *>("itRestore")->actions())
      r << a->text();
    return r;
  }();
  EXPECT_TRUE(menu.join('|').contains("gamma.rsj")) << qPrintable(menu.join('|'));

  f.page->ShowToolsPage(2);
  EXPECT_EQ(f.window->laTitle->text(), "Delete files");
  EXPECT_EQ(f.page->property("ToolsTab").toInt(), 2);
  EXPECT_TRUE(f.L(C).TaskEdit->text().isEmpty());
  EXPECT_FALSE(f.L(C).Start->isEnabled());
}

TEST(ToolsPage, SortMoveAndRemoveKeepListAndHistoryInStep) {
  ToolsFixture f;
  // Sort keeps the selected task selected.
  AnswerNext("&Yes");
  f.page->SortClick(R);
  EXPECT_EQ(f.Entries(R), (QStringList{"alpha.rsj", "Beta.rsj", "gamma.rsj"}));
  EXPECT_EQ(f.Selected(R), "Beta.rsj");
  EXPECT_EQ(f.frame.Settings.RestList, f.Entries(R));
  // Up on the first and Down on the last do nothing.
  f.L(R).List->setCurrentRow(0);
  f.page->MoveClick(R, -1);
  EXPECT_EQ(f.Entries(R).first(), "alpha.rsj");
  f.page->MoveClick(R, 1);
  EXPECT_EQ(f.Entries(R), (QStringList{"Beta.rsj", "alpha.rsj", "gamma.rsj"}));
  EXPECT_EQ(f.Selected(R), "alpha.rsj");
  f.page->MoveClick(R, 1);
  f.page->MoveClick(R, 1);
  EXPECT_EQ(f.Entries(R), (QStringList{"Beta.rsj", "gamma.rsj", "alpha.rsj"}));
  EXPECT_EQ(f.frame.Settings.RestList, f.Entries(R));
  EXPECT_EQ(f.frame.Settings.MyRestore.size(), 3);

  // Removing the last entry makes the new last one current; No changes
  // nothing.
  AnswerNext("&No");
  f.page->RemoveClick(R);
  EXPECT_EQ(f.Entries(R).size(), 3);
  AnswerNext("&Yes");
  f.page->RemoveClick(R);
  EXPECT_EQ(f.Entries(R), (QStringList{"Beta.rsj", "gamma.rsj"}));
  EXPECT_EQ(f.Selected(R), "gamma.rsj");
  EXPECT_EQ(f.frame.Settings.CurrentRest, f.tasks + "gamma.rsj");
  EXPECT_EQ(f.L(R).TaskEdit->text(), "gamma");
  EXPECT_TRUE(QFile::exists(f.tasks + "alpha.rsj"));  // the file stays
  // Removing all clears the panel and the current task.
  AnswerNext("&Yes");
  f.page->RemoveAllClick(R);
  EXPECT_TRUE(f.Entries(R).isEmpty());
  EXPECT_TRUE(f.frame.Settings.CurrentRest.isEmpty());
  EXPECT_TRUE(f.frame.Settings.RestList.isEmpty());
  EXPECT_TRUE(f.L(R).TaskEdit->text().isEmpty());
  EXPECT_FALSE(f.L(R).Start->isEnabled());
}

TEST(ToolsPage, OpenedFilesGoToTheTop) {
  ToolsFixture f;
  for (const char *t : {"n1.rsj", "n2.rsj"}) TestEnv::writeFile(f.tasks + t, "[Restore]\n");
  const QString outside = f.dir + "/elsewhere/x.rsj";
  TestEnv::writeFile(outside, "[Restore]\n");
  // Several files: at the top in the dialog's order, the first current; one
  // already listed moves up.
  f.page->AddOpenedFiles(R,
                         {f.tasks + "n1.rsj", outside, f.tasks + "alpha.rsj", f.tasks + "n2.rsj"});
  EXPECT_EQ(f.Entries(R),
            (QStringList{"n1.rsj", outside, "alpha.rsj", "n2.rsj", "gamma.rsj", "Beta.rsj"}));
  EXPECT_EQ(f.Selected(R), "n1.rsj");
  EXPECT_EQ(f.frame.Settings.CurrentRest, f.tasks + "n1.rsj");
  // One file already listed: the list stays, the file becomes current.
  f.L(R).List->setCurrentRow(4);
  f.page->AddOpenedFiles(R, {f.tasks + "Beta.rsj"});
  EXPECT_EQ(f.Entries(R).size(), 6);
  EXPECT_EQ(f.Entries(R).at(5), "Beta.rsj");
  EXPECT_EQ(f.Selected(R), "Beta.rsj");
}

// A list keeps 25 entries: the 26th drops the last one.
TEST(ToolsPage, AListHoldsTwentyFiveTasks) {
  ToolsFixture f;
  QStringList files;
  for (int i = 0; i < 23; ++i) {
    files << f.tasks + QStringLiteral("t%1.rsj").arg(i, 2, 10, QLatin1Char('0'));
    TestEnv::writeFile(files.last(), "[Restore]\n");
  }
  f.page->AddOpenedFiles(R, files);
  EXPECT_EQ(f.Entries(R).size(), 25);
  EXPECT_EQ(f.Entries(R).first(), "t00.rsj");
  EXPECT_EQ(f.Entries(R).last(), "Beta.rsj");  // "alpha.rsj" dropped
  EXPECT_EQ(f.frame.Settings.RestList, f.Entries(R));
  EXPECT_EQ(f.frame.Settings.MyRestore.size(), 25);
}

TEST(ToolsPage, MissingFilesOfTheLists) {
  ToolsFixture f;
  // Restore: a click on a missing task reports it and drops the entry.
  QFile::remove(f.tasks + "alpha.rsj");
  // (The click follows the change of the row once the list has settled.)
  EXPECT_EQ(NextMessage([&] {
              f.L(R).List->setCurrentRow(2);
              QApplication::processEvents();
            }),
            "File\n\"" + f.tasks + "alpha.rsj\"\nnot found!");
  EXPECT_EQ(f.Entries(R), (QStringList{"gamma.rsj", "Beta.rsj"}));
  // Verify: the panel empties, the entry stays.
  f.page->ShowToolsPage(1);
  QFile::remove(f.tasks + "other.vfj");
  f.L(V).List->setCurrentRow(1);
  QApplication::processEvents();
  EXPECT_EQ(f.Entries(V).size(), 2);
  EXPECT_TRUE(f.L(V).TaskEdit->text().isEmpty());
  EXPECT_FALSE(f.L(V).Start->isEnabled());
  EXPECT_FALSE(f.L(V).Shortcut->isEnabled());
  // A recent task of the notification menu that is gone leaves menu and
  // list.
  QFile::remove(f.tasks + "gamma.rsj");
  QAction *item = nullptr;
  for (QAction *a : f.window->pmTaskbar->findChild<QMenu *>("itRestore")->actions())
    if (a->text().endsWith("gamma.rsj")) item = a;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(NextMessage([&] {
              item->trigger();
              QApplication::processEvents();
            }),
            "File\n\"" + f.tasks + "gamma.rsj\"\nnot found!");
  EXPECT_EQ(f.Entries(R), QStringList{"Beta.rsj"});
  EXPECT_EQ(f.frame.Settings.RestList, QStringList{"Beta.rsj"});
  for (QAction *a : f.window->pmTaskbar->findChild<QMenu *>("itRestore")->actions())
    EXPECT_FALSE(a->text().endsWith("gamma.rsj"));
  // A task file from outside: listed at the top and current, or reported.
  TestEnv::writeFile(f.dir + "/new.cuj", "[Cleanup]\n");
  EXPECT_EQ(f.window->OpenToolTask(C, f.dir + "/new.cuj"), 3);
  EXPECT_EQ(f.Entries(C), QStringList{f.dir + "/new.cuj"});
  EXPECT_EQ(f.frame.Settings.CurrentClean, f.dir + "/new.cuj");
  int page = 0;
  EXPECT_EQ(NextMessage([&] { page = f.window->OpenToolTask(V, f.dir + "/none.vfj"); }),
            "File\n\"" + f.dir + "/none.vfj\"\nnot found!");
  EXPECT_EQ(page, ToolPageNone);
}

TEST(ToolsPage, ShortcutRunsTheTaskAsABatch) {
  ToolsFixture f;
  const QString task = f.tasks + "my task.v1.rsj";
  TestEnv::writeFile(task, "[Restore]\n");
  f.page->AddOpenedFiles(R, {task});
  QString question;
  AnswerNext("&Yes", &question);
  f.page->ShortcutClick(R);
  EXPECT_EQ(question, "Create desktop shortcut for \"my task.v1\"?");
  const QString link = GetDesktopFolder() + "/Cv-Rest-my task.v1.desktop";
  ASSERT_TRUE(QFile::exists(link));
  EXPECT_TRUE(TestEnv::readFile(link).contains("\nIcon=CvIcons-2\n"));
  QString target, arguments, work, description;
  bool admin = true;
  ASSERT_EQ(ReadShellLinkEx(link, target, arguments, work, description, admin), 0);
  EXPECT_EQ(description, "Restore: my task.v1");
  EXPECT_EQ(QDir::cleanPath(work), QDir::cleanPath(f.tasks));
  EXPECT_FALSE(admin);
  // The arguments start a hidden restore batch run of exactly that task.
  QStringList args;
  while (!arguments.isEmpty()) args << CutNextQuotedToken(arguments, u' ', u'"');
  const TStartOptions options = ParseCommandLine(args, f.dir);
  EXPECT_TRUE(options.RestTask);
  EXPECT_TRUE(options.NoSplash);
  EXPECT_EQ(SplitTaskNames(options.CmdTasks), QStringList{task});
  // A second time it asks to replace it.
  AnswerNext("&No", &question);
  f.page->ShortcutClick(R);
  EXPECT_EQ(question, "Replace existing desktop shortcut \"Cv-Rest-my task.v1\"?");
}

TEST(ToolsPage, StartButtons) {
  ToolsFixture f;
  f.frame.RunValues.MsgWaitTime = 9;
  f.page->StartClick(R);
  ASSERT_EQ(f.calls.size(), 1);
  EXPECT_EQ(f.calls[0].FileName, f.tasks + "Beta.rsj");
  EXPECT_EQ(f.calls[0].Interaction, iaPrompt);
  EXPECT_EQ(f.calls[0].SelAction, brOK);
  EXPECT_EQ(f.calls[0].WaitTime, 9);
  // Verify asks first; No runs nothing.
  f.page->ShowToolsPage(1);
  QString question;
  AnswerNext("&No", &question);
  f.page->StartClick(V);
  EXPECT_EQ(question, "Start verify task \"check.vfj\"?");
  EXPECT_EQ(f.calls.size(), 1);
  // An end action that the run returns is carried out.
  const QString power = qEnvironmentVariable("CORVANE_POWER_LOG");
  QFile::remove(power);
  f.result = brStandby;
  AnswerNext("&Yes");
  f.page->StartClick(V);
  EXPECT_EQ(f.calls.size(), 2);
  EXPECT_EQ(f.calls[1].Kind, V);
  EXPECT_TRUE(QFile::exists(power));
  // A kind without its run says so.
  TestEnv::writeFile(f.dir + "/c.cuj", "[Cleanup]\n");
  f.page->AddOpenedFiles(C, {f.dir + "/c.cuj"});
  EXPECT_EQ(NextMessage([&] { f.page->StartClick(C); }),
            "Cleanup task: this run is not available in this version of Corvane.");
  EXPECT_EQ(f.calls.size(), 2);
}

TEST(ToolsPage, TaskSchedulerButtonFollowsTheSchedulerAndTheTask) {
  TaskSchedulerAvailable = true;
  ToolsFixture f;
  EXPECT_TRUE(f.L(R).Schedule->isEnabled());
  QList<QPair<TToolKind, QString>> scheduled;
  f.window->Parts.ScheduleToolTask = [&](TToolKind Kind, const QString &File) {
    scheduled.append({Kind, File});
  };
  f.L(R).Schedule->click();
  ASSERT_EQ(scheduled.size(), 1);
  EXPECT_EQ(scheduled[0].first, R);
  EXPECT_EQ(scheduled[0].second, f.tasks + "Beta.rsj");
  // The empty clean-up list has no task to schedule.
  f.page->ShowToolsPage(2);
  EXPECT_FALSE(f.L(C).Schedule->isEnabled());
  TaskSchedulerAvailable = false;
}

// A restore task made on the Tools page and saved under a name typed
// without its suffix, in the windows as the program puts them together:
// the file gets ".rsj", so the page shows it with its panel and starts it.
TEST(ToolsPage, ARestoreTaskSavedWithoutItsSuffixIsShownAndStarted) {
  const QString dir = TestEnv::makeTempDir("newtask");
  const QString tasks = dir + "/tasks/";
  ASSERT_TRUE(QDir().mkpath(tasks));
  const QString ini = dir + "/Corvane.ini";
  TestEnv::writeFile(ini, ("[Config]\nJobDir=" + tasks + "\n").toUtf8());
  TProgramFrame frame = WindowTestFrame(dir, ini);
  std::unique_ptr<TProgramWindows> windows(CorvaneProgramWindows());
  windows->MakeWindow(frame);
  auto *window = dynamic_cast<MainWindow *>(&windows->Ui());
  ASSERT_NE(window, nullptr);
  QList<TToolTaskCall> calls;
  const auto record = [&calls](const TToolTaskCall &Call, const TRunCommandValues &) {
    calls << Call;
    return TRunOutcome{brOK, 0, 0, {}};
  };
  TStartRuns runs;
  runs.ToolTasks = {record, record, nullptr};
  TProgramEnd end(frame, *window, runs);
  window->Attach(&end, nullptr, runs);
  window->InitWindow();
  window->ShowMainWindow(1, QString());
  auto *page = qobject_cast<ToolsPage *>(window->Page(piTools));
  ASSERT_NE(page, nullptr);

  bool typed = false;
  OnNext<TRestoreDialog>([&](TRestoreDialog *Dlg) {
    Dlg->cbSource->setEditText(dir + "/backup");
    Dlg->cbDest->setEditText(dir + "/restored");
    OnNext<QFileDialog>([&](QFileDialog *Save) {
      auto *name = Save->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QStringLiteral("Restore My Data"));
      typed = true;
      static_cast<QDialog *>(Save)->accept();
    });
    Dlg->btSaveAs->click();
    Dlg->reject();
  });
  page->NewClick(R);
  ASSERT_TRUE(typed);
  const QString saved = tasks + "Restore My Data.rsj";
  ASSERT_TRUE(QFileInfo(saved).isFile());
  EXPECT_FALSE(QFileInfo::exists(tasks + "Restore My Data"));
  ASSERT_FALSE(page->List(R)
                   .List->findItems(QStringLiteral("Restore My Data"), Qt::MatchStartsWith)
                   .isEmpty());
  EXPECT_TRUE(page->List(R).Start->isEnabled());
  page->StartClick(R);
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(QFileInfo(calls[0].FileName).absoluteFilePath(), QFileInfo(saved).absoluteFilePath());
}

namespace {

// "Old copies.cuj" in the task folder Tasks (named in the settings file
// Ini): a clean-up of every file in Bak, which holds "old.doc".
QString OldCopiesTask(const QString &Tasks, const QString &Ini, const QString &Bak) {
  TestEnv::writeFile(Bak + "/old.doc", "an old copy");
  EXPECT_TRUE(QDir().mkpath(Tasks));
  TestEnv::writeFile(Ini, ("[Config]\nJobDir=" + Tasks + "\n").toUtf8());
  TCleanupTask task;
  task.Directory = Bak;
  task.AgeMode = caAll;
  const QString file = Tasks + "Old copies.cuj";
  EXPECT_TRUE(WriteCleanupTaskFile(file, task));
  return file;
}

// The program's windows and runs as Corvane puts them together when it has
// a window, the main window shown.
struct ProgramWindowsFixture {
  ProgramWindowsFixture(const QString &Dir, const QString &Ini)
      : frame(WindowTestFrame(Dir, Ini)), windows(CorvaneProgramWindows()) {
    windows->MakeWindow(frame);
    window = dynamic_cast<MainWindow *>(&windows->Ui());
    if (!window) return;
    autoBackups = std::make_unique<TAutoBackups>(frame.AutoTasks);
    // The restore window's confirmation comes with the runs, not with
    // each start.
    runs = ProgramStartRuns(*autoBackups, windows->MakeProgress(), windows->RestoreUi());
    end = std::make_unique<TProgramEnd>(frame, *window, runs);
    window->Attach(end.get(), nullptr, runs);
    window->InitWindow();
    window->ShowMainWindow(1, QString());
  }
  TProgramFrame frame;
  std::unique_ptr<TProgramWindows> windows;
  MainWindow *window = nullptr;
  std::unique_ptr<TAutoBackups> autoBackups;
  TStartRuns runs;
  std::unique_ptr<TProgramEnd> end;
};

}  // namespace

// A clean-up task changed in its window and started there, in the windows
// and runs as the program puts them together: it runs from a private copy,
// yet its confirmation names the task as the user saved it, never the
// copy's temporary path; Cancel there deletes nothing; a run that finds
// nothing to delete says so in a box.
TEST(ToolsPage, ACleanupStartedInItsWindowConfirmsUnderItsOwnName) {
  const QString dir = TestEnv::makeTempDir("cleanupwin");
  const QString bak = TestEnv::makeTempDir("cleanupbak");
  const QString tasks = dir + "/tasks/";
  const QString ini = dir + "/Corvane.ini";
  const QString file = OldCopiesTask(tasks, ini, bak);

  ProgramWindowsFixture program(dir, ini);
  MainWindow *window = program.window;
  ASSERT_NE(window, nullptr);

  QString title, info;
  bool stillThere = false;
  OnNext<TCleanUpDialog>([&](TCleanUpDialog *Dlg) {
    Dlg->UnPackCB->click();
    ASSERT_NE(Dlg->EditStatus(), esSaved);
    OnNext<TConfirmFilesDialog>([&](TConfirmFilesDialog *Confirm) {
      title = Confirm->windowTitle();
      Confirm->reject();
    });
    Dlg->bbtStart->click();
    stillThere = QFileInfo::exists(bak + "/old.doc");
    ASSERT_TRUE(QFile::remove(bak + "/old.doc"));
    OnNext<TShowMsgDialog>([&](TShowMsgDialog *Box) {
      info = MessageText(Box);
      CloseBox(Box);
    });
    Dlg->bbtStart->click();
    OnNext<QMessageBox>([](QMessageBox *Box) {  // the change is not saved
      ASSERT_NE(Box->button(QMessageBox::No), nullptr);
      Box->button(QMessageBox::No)->click();
    });
    Dlg->reject();
  });
  window->Parts.EditToolTask(C, file);
  EXPECT_EQ(title, "Delete files [Old copies.cuj ]");
  EXPECT_TRUE(stillThere);
  EXPECT_EQ(info, "No matching files for Cleanup found!");
}

// A clean-up task of a folder on an FTP server opens in its window with the
// server's address where the local folder would be; started there, its
// confirmation names the server's folder, and Cancel deletes nothing there;
// a server that cannot be reached is named in an error box.
TEST(ToolsPage, AnFtpCleanupStartedInItsWindowNamesTheServer) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  const QString dir = TestEnv::makeTempDir("cleanupftpwin");
  const QString tasks = dir + "/tasks/";
  const QString ini = dir + "/Corvane.ini";
  const QString bak = server.Root() + "/bak";
  TestEnv::writeFile(bak + "/old.doc", "an old copy");
  ASSERT_TRUE(QDir().mkpath(tasks));
  TestEnv::writeFile(ini, ("[Config]\nJobDir=" + tasks + "\n").toUtf8());
  TCleanupTask task;
  task.CuFtp = true;
  task.FtpPar = TestServerParams(server.Port(), "/bak");
  task.AgeMode = caAll;
  const QString file = tasks + "Server copies.cuj";
  ASSERT_TRUE(WriteCleanupTaskFile(file, task));

  ProgramWindowsFixture program(dir, ini);
  MainWindow *window = program.window;
  ASSERT_NE(window, nullptr);

  const QString url = GetFtpUrl(task.FtpPar);
  bool ftpChosen = false, localShown = true, named = false;
  QString shown, failure;
  OnNext<TCleanUpDialog>([&](TCleanUpDialog *Dlg) {
    ftpChosen = Dlg->rbFtp->isChecked();
    localShown = Dlg->cbDir->isVisible();
    shown = Dlg->edtFtp->text();
    OnNext<TConfirmFilesDialog>([&](TConfirmFilesDialog *Confirm) {
      for (const QLabel *l : Confirm->findChildren<QLabel *>())
        if (l->text() == url) named = true;
      Confirm->reject();
    });
    Dlg->bbtStart->click();
    // With the server gone the start says so in a box, and nothing goes.
    server.Kill();
    OnNext<QMessageBox>([&](QMessageBox *Box) {
      failure = Box->text();
      Box->reject();
    });
    Dlg->bbtStart->click();
    Dlg->reject();
  });
  window->Parts.EditToolTask(C, file);
  EXPECT_EQ(failure, "Connection to FTP server failed: " + url);
  EXPECT_TRUE(ftpChosen);
  EXPECT_FALSE(localShown);
  EXPECT_EQ(shown, url);
  EXPECT_TRUE(named);
  EXPECT_EQ(TestEnv::readFile(bak + "/old.doc"), "an old copy");
}

// A clean-up task started from the command line with a window and prompts
// ("Corvane -clean task.cuj -prompt:wait") shows its list before it deletes,
// as one started in the window does: the runs get the window's confirmation.
TEST(ToolsPage, ACommandLineCleanupWithPromptsConfirmsItsList) {
  const QString dir = TestEnv::makeTempDir("cleanupcmd");
  const QString bak = TestEnv::makeTempDir("cleanupcmdbak");
  const QString ini = dir + "/Corvane.ini";
  const QString file = OldCopiesTask(dir + "/", ini, bak);

  TProgramFrame frame = WindowTestFrame(dir, ini);
  std::unique_ptr<TProgramWindows> windows(CorvaneProgramWindows());
  windows->MakeWindow(frame);
  TAutoBackups autoBackups(frame.AutoTasks);
  // As the program composes its runs when it has a window.
  const TStartRuns runs =
      ProgramStartRuns(autoBackups, windows->MakeProgress(), windows->RestoreUi());
  TToolTaskCall call;
  call.Kind = TToolKind::Cleanup;
  call.FileName = file;
  call.Interaction = iaPrompt;
  call.Dialogs = windows->Ui().Dialogs();
  bool asked = false;
  OnNext<TConfirmFilesDialog>([&](TConfirmFilesDialog *Confirm) {
    asked = true;
    Confirm->reject();
  });
  runs.ToolTasks.Cleanup(call, TRunCommandValues());
  EXPECT_TRUE(asked);
  EXPECT_TRUE(QFileInfo::exists(bak + "/old.doc"));
}

// The recent tasks in the notification icon's menu are drawn as the menu's
// own items are (the window's drawing puts the caption one item height from
// the left edge; the style's plain look puts it elsewhere).
TEST(ToolsPage, RecentTasksInTheMenuAreDrawnAsItsOwnItems) {
  ToolsFixture f;
  QMenu *menu = f.window->pmTaskbar->findChild<QMenu *>("itRestore");
  ASSERT_TRUE(menu);
  menu->popup(QPoint(0, 0));
  QCoreApplication::processEvents();
  const QImage shot = menu->grab().toImage();
  const qreal dpr = shot.devicePixelRatio();
  const auto at = [&](int X, int Y) { return shot.pixel(int(X * dpr), int(Y * dpr)); };
  // The first column of an item's row that differs from the row's
  // background: where its caption begins, from the row's left edge.
  const auto textStart = [&](QAction *A) {
    const QRect r = menu->actionGeometry(A);
    const QRgb background = at(r.left() + 1, r.top() + 2);
    for (int x = r.left() + 1; x < r.right(); ++x)
      for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
        if (at(x, y) != background) return x - r.left();
    return -1;
  };
  QStringList recent;
  for (QAction *a : menu->actions()) {
    if (a->isSeparator()) continue;
    const int h = menu->actionGeometry(a).height();
    EXPECT_NEAR(textStart(a), h, 2) << qPrintable(a->text());
    if (a->text().endsWith(".rsj")) recent << a->text();
  }
  menu->hide();
  EXPECT_EQ(recent.join('|'), "1 gamma.rsj|2 Beta.rsj|3 alpha.rsj");
}
