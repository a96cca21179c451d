// The real program cleans up without a display (`Corvane -clean x.cuj
// -prompt:quiet`): on a generated backup folder with fixed modification
// times each kind of selection deletes exactly the expected files; a
// synchronisation base that is missing or empty deletes nothing; links are
// never followed; trash mode moves into the private desktop trash.

#include "CleanupTask.h"
#include "RestoreTestHelpers.h"
#include "TestEnv.h"
#include "EngineTestHelpers.h"
#include "Trash.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <functional>

namespace {

const QString Program = QStringLiteral(CV_BINARY_DIR "/bin/Corvane");

const bool NoDisplay = [] {
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  return true;
}();

const QDateTime Now = QDateTime::currentDateTimeUtc();
const QDateTime OldTime = Now.addDays(-100);
const QDateTime NewTime = Now.addDays(-1);

// The backup folder: plain files, a packed one, security copies by suffix
// (undated and dated) and by folder prefix (dated folder).
const QStringList AllFiles = {
    QStringLiteral("a.txt.bak"),
    QStringLiteral("new.txt"),
    QStringLiteral("old.txt"),
    QStringLiteral("report.bak2020-01-15.txt"),
    QStringLiteral("sub/deep/old.log.gz"),
    QStringLiteral("sub/new.doc"),
    QStringLiteral("sub/old.doc"),
    QStringLiteral("~2020-01-01/x.txt"),
};

struct Fixture {
  Fixture() {
    Dir = TestEnv::makeTempDir(QStringLiteral("clean"));
    UseJobTestSettings(Dir);
    Bak = Dir + QStringLiteral("/bak");
    for (const QString &f : AllFiles)
      WriteFile(Bak + u'/' + f, "data of " + f.toUtf8(),
                f.contains(QLatin1String("new")) ? NewTime : OldTime);
    SetDirTime(Bak + QStringLiteral("/sub"), OldTime);
    SetDirTime(Bak + QStringLiteral("/~2020-01-01"), NewTime);
    Task.Directory = Bak;
    Task.AgeMode = caOlderDays;
    Task.TimeCount = 30;
    Task.BakSec.DirPrefix = QStringLiteral("~");
    Task.BakSec.FileSuffix = QStringLiteral("bak;bak%bdate%");
    Task.BakSec.Selection.Include(ssDirs);
    Task.BakSec.Selection.Include(ssFiles);
    Task.BakSec.GetBDateSeparator();
    Task.SyncSec.FileSuffix.clear();
    Task.SyncSec.DirPrefix.clear();
    Task.ProtMode = 3;
    Task.TaskLogName = Dir + QStringLiteral("/task.log");
  }
  static void SetDirTime(const QString &Path, const QDateTime &Time) {
    TestEnv::run(QStringLiteral("touch"), {QStringLiteral("-d"), Time.toString(Qt::ISODate), Path});
  }
  TestEnv::RunResult Run() {
    QFile::remove(Dir + QStringLiteral("/task.log"));
    const QString file = Dir + QStringLiteral("/t.cuj");
    EXPECT_TRUE(WriteCleanupTaskFile(file, Task));
    return TestEnv::run(Program, {QStringLiteral("-clean"), file, QStringLiteral("-prompt:quiet")});
  }
  QString Log() const {
    return QString::fromUtf8(TestEnv::readFile(Dir + QStringLiteral("/task.log")));
  }
  // The files of the backup folder that are gone.
  QStringList Deleted() const {
    QStringList gone;
    for (const QString &f : AllFiles)
      if (!QFileInfo::exists(Bak + u'/' + f)) gone << f;
    return gone;
  }
  QString Dir, Bak;
  TCleanupTask Task;
};

}  // namespace

TEST(CleanupE2e, EachSelectionDeletesExactlyItsFiles) {
  ASSERT_TRUE(NoDisplay);
  const struct {
    const char *Name;
    std::function<void(Fixture &)> Setup;
    QStringList Deleted;
  } cases[] = {
      {"files older than 30 days; security copies kept",
       [](Fixture &) {},
       {"old.txt", "sub/deep/old.log.gz", "sub/old.doc"}},
      {"only the type DOC",
       [](Fixture &F) {
         F.Task.TypeMode = ctOnly;
         F.Task.TypeList = QStringLiteral("doc");
       },
       {"sub/old.doc"}},
      {"all but DOC; packed files by their inner name",
       [](Fixture &F) {
         F.Task.TypeMode = ctExcept;
         F.Task.TypeList = QStringLiteral("DOC,log");
       },
       {"old.txt"}},
      {"a name filter, every age",
       [](Fixture &F) {
         F.Task.AgeMode = caAll;
         F.Task.Filter.SetMode(fmInclude);
         F.Task.Filter.SetFilter(QStringLiteral("new.*"));
       },
       {"new.txt", "sub/new.doc"}},
      {"root folders older than 30 days",
       [](Fixture &F) { F.Task.Subject = csRootDirs; },
       {"sub/deep/old.log.gz", "sub/new.doc", "sub/old.doc"}},
      {"security copies with an expired date in the name or the folder",
       [](Fixture &F) {
         F.Task.Subject = csSecCopies;
         F.Task.SecAge = {true, 1, suWeeks};
       },
       {"report.bak2020-01-15.txt", "~2020-01-01/x.txt"}},
      {"every security copy older than 30 days",
       [](Fixture &F) { F.Task.Subject = csSecCopies; },
       {"a.txt.bak", "report.bak2020-01-15.txt"}},
      {"synchronised with a folder",
       [](Fixture &F) {
         F.Task.AgeMode = caAll;
         F.Task.Sync = cySelect;
         F.Task.SyncDir = F.Dir + QStringLiteral("/src");
         for (const char *f : {"new.txt", "sub/old.doc", "sub/new.doc", "sub/deep/old.log"})
           WriteFile(F.Task.SyncDir + u'/' + QLatin1String(f), "x");
       },
       {"old.txt"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Fixture f;
    c.Setup(f);
    const TestEnv::RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.Log().toStdString();
    EXPECT_EQ(f.Deleted(), c.Deleted) << f.Log().toStdString();
    EXPECT_TRUE(f.Log().contains(QStringLiteral("Status: OK"))) << f.Log().toStdString();
  }
  {
    SCOPED_TRACE("empty folders go bottom-up, the clean-up folder stays when asked");
    Fixture f;
    f.Task.AgeMode = caAll;
    f.Task.RetainEmptyRoot = true;
    f.Task.BakSec.Selection = TSecSelections();
    EXPECT_EQ(f.Run().exitCode, 0);
    EXPECT_EQ(f.Deleted(), AllFiles);
    EXPECT_TRUE(QFileInfo(f.Bak).isDir());
    EXPECT_TRUE(QDir(f.Bak).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  }
}

TEST(CleanupE2e, NothingIsDeletedOnAGuess) {
  {
    SCOPED_TRACE("a synchronisation base that is missing, or empty as an unmounted source");
    for (const bool exists : {false, true}) {
      Fixture f;
      f.Task.AgeMode = caAll;
      f.Task.Sync = cySelect;
      f.Task.SyncDir = f.Dir + QStringLiteral("/src");
      if (exists) QDir().mkpath(f.Task.SyncDir);
      EXPECT_EQ(f.Run().exitCode, 3);
      EXPECT_TRUE(f.Deleted().isEmpty());
      EXPECT_TRUE(f.Log().contains(QStringLiteral("  *** The synchronization directory")))
          << f.Log().toStdString();
    }
  }
  {
    SCOPED_TRACE("synchronising with the sources without per-drive folders");
    Fixture f;
    f.Task.Sync = cyOrigin;
    EXPECT_EQ(f.Run().exitCode, 6);
    EXPECT_TRUE(f.Deleted().isEmpty());
    EXPECT_TRUE(f.Log().contains(QStringLiteral("No info found for synchronizing with origin!")));
  }
  {
    SCOPED_TRACE("a root folder that is a link is not followed");
    Fixture f;
    const QString elsewhere = f.Dir + QStringLiteral("/elsewhere");
    WriteFile(elsewhere + QStringLiteral("/keep.txt"), "keep", OldTime);
    Fixture::SetDirTime(elsewhere, OldTime);
    ASSERT_TRUE(QFile::link(elsewhere, f.Bak + QStringLiteral("/linked")));
    f.Task.Subject = csRootDirs;
    EXPECT_EQ(f.Run().exitCode, 4);
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo(f.Bak + QStringLiteral("/linked")).isSymLink());
    EXPECT_TRUE(f.Log().contains(QStringLiteral("not deleted (link)"))) << f.Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(f.Bak + QStringLiteral("/sub")));
  }
  {
    SCOPED_TRACE("the home folder is never cleaned up");
    Fixture f;
    f.Task.Directory = QDir::homePath();
    EXPECT_EQ(f.Run().exitCode, 6);
  }
  {
    SCOPED_TRACE("a missing folder");
    Fixture f;
    f.Task.Directory = f.Dir + QStringLiteral("/nowhere");
    EXPECT_EQ(f.Run().exitCode, 3);
    EXPECT_TRUE(f.Log().contains(QStringLiteral("  *** Could not find directory")));
  }
}

TEST(CleanupE2e, TrashMode) {
  Fixture f;
  f.Task.UseTrash = true;
  ASSERT_EQ(f.Run().exitCode, 0) << f.Log().toStdString();
  EXPECT_EQ(f.Deleted(),
            (QStringList{QStringLiteral("old.txt"), QStringLiteral("sub/deep/old.log.gz"),
                         QStringLiteral("sub/old.doc")}));
  // The private trash of the test (XDG_DATA_HOME), with its info records.
  const QString trash = HomeTrashDir();
  ASSERT_TRUE(trash.startsWith(QDir::homePath()) ||
              trash.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
  EXPECT_EQ(TestEnv::readFile(trash + QStringLiteral("/files/old.txt")), "data of old.txt");
  const QString info =
      QString::fromUtf8(TestEnv::readFile(trash + QStringLiteral("/info/old.txt.trashinfo")));
  EXPECT_TRUE(info.contains(
      QStringLiteral("Path=") +
      QString::fromLatin1(QUrl::toPercentEncoding(f.Bak + QStringLiteral("/old.txt"), "/"))))
      << info.toStdString();
  EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/old.doc")));
  EXPECT_TRUE(f.Log().contains(QStringLiteral("File was moved to Recycle Bin")));
}
