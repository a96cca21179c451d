// Restore, verify and clean-up task files started with the Start buttons of
// the page "Tools" run with the program's own runs and show their course in
// the main window's progress window, up to the final status that waits for
// the user (headless, modal boxes answered by the driver).

#include "AutoBackups.h"
#include "CleanupTask.h"
#include "ConfirmFilesDlg.h"
#include "DialogDriverHelpers.h"
#include "FtpTestHelpers.h"
#include "IconButtons.h"
#include "MainWindow.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "ProgressBars.h"
#include "ProgressWindowDriver.h"
#include "RestoreEntry.h"
#include "RestoreTask.h"
#include "ShowMessageDlg.h"
#include "StartRuns.h"
#include "TestEnv.h"
#include "ToolsPage.h"
#include "VerifyTask.h"
#include "WindowTestFrame.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QApplication>

#include <functional>

using namespace DialogDriver;

namespace {

// A main window with the runs of the program: each run's progress goes to
// the window's progress window.
struct RunFixture {
  RunFixture() {
    dir = TestEnv::makeTempDir("toolrun");
    ini = dir + "/Corvane.ini";
    TestEnv::writeFile(ini, ("[Config]\nJobDir=" + dir + "/\n").toUtf8());
    frame = WindowTestFrame(dir, ini);
    window = std::make_unique<MainWindow>(frame);
    autoBackups = std::make_unique<TAutoBackups>(frame.AutoTasks);
    MainWindow *w = window.get();
    // The runs as the program composes them with its window (ProgramMain).
    runs = ProgramStartRuns(
        *autoBackups, [w](TInteraction) { return w->MakeRunProgress(); }, RestoreWindowUi());
    end = std::make_unique<TProgramEnd>(frame, *window, runs);
    window->Attach(end.get(), nullptr, runs);
    window->InitWindow();
    page = qobject_cast<ToolsPage *>(window->Page(piTools));
    window->ShowMainWindow(1, QString());
  }
  ~RunFixture() {
    window.reset();
    end.reset();
  }
  // Two files below Root.
  void Tree(const QString &Root) {
    TestEnv::writeFile(Root + "/a.txt", "alpha");
    TestEnv::writeFile(Root + "/sub/b.dat", "beta data");
  }

  QString dir, ini;
  QString data = TestEnv::makeTempDir("toolrun-data");
  TProgramFrame frame;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<TAutoBackups> autoBackups;
  TStartRuns runs;
  std::unique_ptr<TProgramEnd> end;
  ToolsPage *page = nullptr;
};

struct KindCase {
  const char *name;
  TToolKind kind;
  // Writes the task file of a small run into the fixture's folder and
  // returns its name.
  std::function<QString(RunFixture &)> task;
  // What the run left on disk.
  std::function<void(RunFixture &)> check;
};

}  // namespace

TEST(ToolRunProgress, StartedRunsEndInTheProgressWindow) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  const QString onServer = server.Root() + "/bak";
  const std::vector<KindCase> cases = {
      {"restore", TToolKind::Restore,
       [](RunFixture &f) {
         f.Tree(f.dir + "/bak");
         TRestoreTask t;
         t.Source = f.dir + "/bak";
         t.DestDir = f.dir + "/back";
         t.TaskLogName = f.dir + "/restore.log";
         const QString file = f.dir + "/r.rsj";
         EXPECT_TRUE(WriteRestoreTaskFile(file, t));
         return file;
       },
       [](RunFixture &f) {
         EXPECT_EQ(TestEnv::readFile(f.dir + "/back/a.txt"), "alpha");
         EXPECT_EQ(TestEnv::readFile(f.dir + "/back/sub/b.dat"), "beta data");
       }},
      {"verify", TToolKind::Verify,
       [](RunFixture &f) {
         f.Tree(f.dir + "/src");
         f.Tree(f.dir + "/bak");
         TVerifyTask t;
         t.Source = f.dir + "/bak";
         t.Origin = false;
         t.DestDir = f.dir + "/src";
         t.TaskLogName = f.dir + "/verify.log";
         const QString file = f.dir + "/v.vfj";
         EXPECT_TRUE(WriteVerifyTaskFile(file, t));
         return file;
       },
       [](RunFixture &f) { EXPECT_TRUE(QFileInfo(f.dir + "/verify.log").isFile()); }},
      {"clean-up", TToolKind::Cleanup,
       [](RunFixture &f) {
         // Beside the settings folder (the fixture's folder): a clean-up
         // never deletes anything in there.
         f.Tree(f.data + "/bak");
         TCleanupTask t;
         t.Directory = f.data + "/bak";
         t.AgeMode = caAll;
         t.TaskLogName = f.dir + "/cleanup.log";
         const QString file = f.dir + "/c.cuj";
         EXPECT_TRUE(WriteCleanupTaskFile(file, t));
         return file;
       },
       [](RunFixture &f) {
         EXPECT_FALSE(QFile::exists(f.data + "/bak/a.txt"));
         EXPECT_FALSE(QFile::exists(f.data + "/bak/sub/b.dat"));
       }},
      {"clean-up on an FTP server", TToolKind::Cleanup,
       [&](RunFixture &f) {
         f.Tree(onServer);
         TestEnv::writeFile(server.Root() + "/beside.txt", "stays");
         TCleanupTask t;
         t.CuFtp = true;
         t.FtpPar = TestServerParams(server.Port(), "/bak");
         t.AgeMode = caAll;
         t.TaskLogName = f.dir + "/cleanup.log";
         const QString file = f.dir + "/f.cuj";
         EXPECT_TRUE(WriteCleanupTaskFile(file, t));
         return file;
       },
       [&](RunFixture &) {
         EXPECT_FALSE(QFile::exists(onServer + "/a.txt"));
         EXPECT_FALSE(QFileInfo::exists(onServer + "/sub"));
         EXPECT_TRUE(QFileInfo(onServer).isDir());
         EXPECT_EQ(TestEnv::readFile(server.Root() + "/beside.txt"), "stays");
       }},
  };
  for (const KindCase &c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    const QString file = c.task(f);
    f.page->ShowToolsPage(int(c.kind));
    f.page->AddOpenedFiles(c.kind, {file});
    ProgressWindow *progress = f.window->StatusWindow();
    ASSERT_TRUE(progress);
    int total = -1;
    QString status;
    bool shown = false;
    WhenStatusWaits(*progress, [&] {
      shown = true;
      total = progress->TotalBar->Position();
      status = progress->StatusLabel1->text();
      QTest::mouseClick(progress->Button, Qt::LeftButton);
    });
    // A run whose end never shows in the window is not waited for forever.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [progress] {
      QWidget *modal = QApplication::activeModalWidget();
      ADD_FAILURE() << "the progress window showed no final status; open: "
                    << (modal ? modal->metaObject()->className() : "nothing");
      if (modal) modal->close();
      progress->CloseStatus();
    });
    guard.start(30000);
    // Verify asks before it starts, restore and clean-up show the files
    // they are about to restore or delete: all are answered yes.
    if (c.kind == TToolKind::Verify)
      OnNext<TShowMsgDialog>([](TShowMsgDialog *Box) { Answer(Box, "&Yes"); });
    if (c.kind != TToolKind::Verify)
      OnNext<TConfirmFilesDialog>([](TConfirmFilesDialog *d) { Click(d, "btnYes"); });
    f.page->StartClick(c.kind);
    guard.stop();
    EXPECT_TRUE(shown);
    EXPECT_EQ(total, 100);
    EXPECT_FALSE(status.isEmpty());
    EXPECT_FALSE(progress->isVisible());
    c.check(f);
  }
}
