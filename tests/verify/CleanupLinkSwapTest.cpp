// A clean-up looks for links again when it deletes, not only when it
// scans: a folder swapped for a link to another place while the list waits
// for its confirmation is neither followed nor removed, and nothing outside
// the clean-up folder goes.

#include "CleanupRun.h"
#include "CleanupTask.h"
#include "EngineTestHelpers.h"
#include "RestoreTestHelpers.h"
#include "RestoreUi.h"
#include "TaskLog.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

// Confirms every list, after running Swap (what happens meanwhile).
struct SwappingUi : TRestoreUi {
  std::function<void()> Swap;
  int Lists = 0;
  bool ConfirmFileList(const TConfirmListRequest &, TFileTransferList &) override {
    ++Lists;
    if (Swap) Swap();
    return true;
  }
};

struct SwapFixture {
  SwapFixture() {
    Dir = TestEnv::makeTempDir(QStringLiteral("swap"));
    UseJobTestSettings(Dir);
    Bak = Dir + QStringLiteral("/bak");
    Outside = Dir + QStringLiteral("/outside");
    // The same names inside the folder and outside it.
    for (const QString &base : {Bak, Outside}) {
      WriteFile(base + QStringLiteral("/sub/a.txt"), "data of a");
      WriteFile(base + QStringLiteral("/sub/deep/b.txt"), "data of b");
    }
    WriteFile(Bak + QStringLiteral("/top.txt"), "data of top");
    Task.Directory = Bak;
    Task.AgeMode = caAll;
    Task.SyncSec.FileSuffix.clear();
    Task.SyncSec.DirPrefix.clear();
    Task.ProtMode = 3;
    Task.TaskLogName = Dir + QStringLiteral("/task.log");
    Ui.Swap = [this] {
      ASSERT_TRUE(QDir().rename(Bak + QStringLiteral("/sub"), Dir + QStringLiteral("/moved")));
      ASSERT_TRUE(QFile::link(Outside + QStringLiteral("/sub"), Bak + QStringLiteral("/sub")));
    };
  }
  TCleanupRunResult Run() {
    TTaskLog log;
    log.LogSize = 0;
    log.OpenLogFile(3, Dir + QStringLiteral("/task.log"), false);
    log.InitLog(QStringLiteral("Clean up"));
    TCleanupRunContext c;
    c.Interaction = iaPrompt;
    c.RestoreUi = &Ui;
    c.Log = &log;
    const TCleanupRunResult r = CleanupLocal(Task, c);
    log.CloseLogFile(false);
    EXPECT_EQ(Ui.Lists, 1);
    return r;
  }
  QString Log() const {
    return QString::fromUtf8(TestEnv::readFile(Dir + QStringLiteral("/task.log")));
  }
  // What is below Outside, unchanged.
  void ExpectOutsideUntouched() {
    EXPECT_EQ(Tree(Outside),
              (QStringList{QStringLiteral("sub/"), QStringLiteral("sub/a.txt"),
                           QStringLiteral("sub/deep/"), QStringLiteral("sub/deep/b.txt")}));
  }
  QString Dir, Bak, Outside;
  TCleanupTask Task;
  SwappingUi Ui;
};

}  // namespace

TEST(CleanupLinkSwap, FilesBelowASwappedFolderAreNotDeletedThroughTheLink) {
  SwapFixture f;
  const TCleanupRunResult r = f.Run();
  f.ExpectOutsideUntouched();
  EXPECT_TRUE(QFileInfo(f.Bak + QStringLiteral("/sub")).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(f.Bak + QStringLiteral("/top.txt")));
  // The two files the list named through the link could not go: errors.
  EXPECT_EQ(r.Deleted, 1) << f.Log().toStdString();
  EXPECT_EQ(r.Errors, 2);
  EXPECT_EQ(r.ExitCode, 4);
}

TEST(CleanupLinkSwap, ARootFolderSwappedForALinkStays) {
  SwapFixture f;
  f.Task.Subject = csRootDirs;
  const TCleanupRunResult r = f.Run();
  f.ExpectOutsideUntouched();
  EXPECT_TRUE(QFileInfo(f.Bak + QStringLiteral("/sub")).isSymLink());
  EXPECT_TRUE(f.Log().contains(QStringLiteral("=> Directory \"sub\" not deleted (link)")))
      << f.Log().toStdString();
  EXPECT_EQ(r.Dirs, 0);
  EXPECT_EQ(r.Errors, 0);
}
