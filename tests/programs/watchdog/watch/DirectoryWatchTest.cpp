// The directory watcher on real inotify (and its polling fallback) over
// temporary folders: every change seen with its name, new folders filled at
// once, overflows and an exhausted watch budget followed by rescans.
#include "DirectoryWatch.h"
#include "WatchTestHelpers.h"

#include "Exception.h"
#include "VolumeInfo.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace TestEnv;

namespace {

struct Watched {
  explicit Watched(int Id = 7) : Watch(Id) {
    Dir = makeTempDir("watch");
    Watch.SetDirectory(Dir);
    Rec.Attach(Watch);
  }
  void Start() {
    Watch.Start();
    ASSERT_TRUE(Rec.WaitReady(1));
  }
  QString Path(const QString &Rel) const { return Dir + "/" + Rel; }
  QString Dir;
  TDirectoryWatch Watch;
  WatchRecorder Rec;
};

}  // namespace

TEST(DirectoryWatchTest, StartRefusesMissingDirectories) {
  TDirectoryWatch watch(1);
  try {
    watch.Start();
    FAIL() << "no error";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Please specify a directory to watch");
  }
  watch.SetDirectory(makeTempDir() + "/missing");
  try {
    watch.Start();
    FAIL() << "no error";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), QString("Error trying to create file handle for \"%1\". Error code: 2")
                               .arg(watch.Directory()));
  }
  EXPECT_FALSE(watch.Running());
}

TEST(DirectoryWatchTest, FilesAddedModifiedRenamedRemoved) {
  Watched w;
  w.Start();
  writeFile(w.Path("a.txt"), "1");
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "a.txt"));
  writeFile(w.Path("a.txt"), "22");
  ASSERT_TRUE(w.Rec.WaitFor(waModified, "a.txt"));
  ASSERT_TRUE(QFile::rename(w.Path("a.txt"), w.Path("b.txt")));
  ASSERT_TRUE(w.Rec.WaitFor(waRenamedNew, "b.txt"));
  ASSERT_TRUE(QFile::remove(w.Path("b.txt")));
  ASSERT_TRUE(w.Rec.WaitFor(waRemoved, "b.txt"));
  // The rename is one pair, old name first, each with the watcher's id.
  const QStringList seen = w.Rec.Lines();
  const qsizetype old = seen.indexOf("renamed-old a.txt");
  ASSERT_GE(old, 0) << seen.join(", ").toStdString();
  EXPECT_EQ(seen.value(old + 1), "renamed-new b.txt");
  for (const WatchRecorder::Event &e : w.Rec.Events) EXPECT_EQ(e.Id, 7);
  EXPECT_TRUE(w.Rec.Errors.isEmpty());
}

TEST(DirectoryWatchTest, NewFolderFilledAtOnceIsSeenWhole) {
  Watched w;
  w.Start();
  // Made and filled faster than any watch could be set up on it: what was
  // there before the folder's watch stood comes from its first listing.
  QDir().mkpath(w.Path("new/deep/deeper"));
  writeFile(w.Path("new/one.txt"), "1");
  writeFile(w.Path("new/deep/two.txt"), "2");
  writeFile(w.Path("new/deep/deeper/three.txt"), "3");
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "new/deep/deeper/three.txt"));
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "new/deep/two.txt"));
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "new/one.txt"));
  EXPECT_TRUE(w.Rec.Has(waAdded, "new"));
  EXPECT_TRUE(w.Rec.Has(waAdded, "new/deep"));
  // And the new folders are watched from then on.
  writeFile(w.Path("new/deep/deeper/three.txt"), "33");
  ASSERT_TRUE(w.Rec.WaitFor(waModified, "new/deep/deeper/three.txt"));
  // A tree deleted: each file and folder in it.
  ASSERT_TRUE(QDir(w.Path("new")).removeRecursively());
  ASSERT_TRUE(w.Rec.WaitFor(waRemoved, "new"));
  for (const char *name : {"new/one.txt", "new/deep/two.txt", "new/deep/deeper/three.txt",
                           "new/deep/deeper", "new/deep"})
    EXPECT_TRUE(w.Rec.Has(waRemoved, name)) << name;
}

TEST(DirectoryWatchTest, RenamedAndMovedFoldersKeepTheirNamesRight) {
  Watched w;
  QDir().mkpath(w.Path("old/sub"));
  const QString outside = makeTempDir("outside");
  QDir().mkpath(outside + "/in/sub");
  writeFile(outside + "/in/sub/x.txt", "x");
  w.Start();
  ASSERT_TRUE(QDir().rename(w.Path("old"), w.Path("new")));
  ASSERT_TRUE(w.Rec.WaitFor(waRenamedNew, "new"));
  EXPECT_TRUE(w.Rec.Has(waRenamedOld, "old"));
  writeFile(w.Path("new/sub/f.txt"), "f");
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "new/sub/f.txt"));
  // Moved out: gone for the watch, and no longer watched there.
  ASSERT_TRUE(QDir().rename(w.Path("new"), outside + "/gone"));
  ASSERT_TRUE(w.Rec.WaitFor(waRemoved, "new"));
  // Moved in: new, with everything in it.
  ASSERT_TRUE(QDir().rename(outside + "/in", w.Path("in")));
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "in/sub/x.txt"));
  writeFile(outside + "/gone/sub/late.txt", "l");
  writeFile(w.Path("in/sub/y.txt"), "y");
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "in/sub/y.txt"));
  for (const QString &line : w.Rec.Lines()) EXPECT_FALSE(line.contains("late.txt"));
}

TEST(DirectoryWatchTest, ActionsAndSubTreeLimitWhatIsReported) {
  Watched w;
  QDir().mkpath(w.Path("sub"));
  TWatchActions actions = AllWatchActions;
  actions.Exclude(waModified);
  w.Watch.SetWatchActions(actions);
  w.Watch.SetWatchSubTree(false);
  w.Start();
  writeFile(w.Path("sub/inner.txt"), "i");
  writeFile(w.Path("top.txt"), "t");
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "top.txt"));
  writeFile(w.Path("top.txt"), "tt");
  writeFile(w.Path("last.txt"), "l");
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "last.txt"));
  EXPECT_EQ(w.Rec.Lines(), QStringList({"added top.txt", "added last.txt"}));
}

TEST(DirectoryWatchTest, OverflowLeadsToARescanThatFindsEveryChange) {
  const int queue = QueuedEventLimit();
  ASSERT_GT(queue, 0);
  Watched w;
  QDir().mkpath(w.Path("keep"));
  writeFile(w.Path("keep/changed.txt"), "1");
  writeFile(w.Path("keep/removed.txt"), "1");
  writeFile(w.Path("keep/renamed.txt"), "1");
  w.Start();
  w.Watch.SetHoldReading(true);
  // More changes than the kernel keeps for an unread watch.
  for (int i = 0; i <= queue / 2 + 10; ++i) {
    writeFile(w.Path(QString("burst%1").arg(i)), "b");
    QFile::remove(w.Path(QString("burst%1").arg(i)));
  }
  writeFile(w.Path("keep/changed.txt"), "changed");
  QFile::remove(w.Path("keep/removed.txt"));
  QFile::rename(w.Path("keep/renamed.txt"), w.Path("keep/renamed2.txt"));
  QDir().mkpath(w.Path("late/sub"));
  writeFile(w.Path("late/sub/new.txt"), "n");
  w.Rec.Events.clear();
  w.Watch.SetHoldReading(false);
  ASSERT_TRUE(w.Rec.WaitReady(2));
  ASSERT_FALSE(w.Rec.Errors.isEmpty());
  EXPECT_EQ(w.Rec.Errors.first().first, 1022);
  EXPECT_TRUE(w.Rec.Has(waModified, "keep/changed.txt"));
  EXPECT_TRUE(w.Rec.Has(waRemoved, "keep/removed.txt"));
  EXPECT_TRUE(w.Rec.Has(waRenamedOld, "keep/renamed.txt"));
  EXPECT_TRUE(w.Rec.Has(waRenamedNew, "keep/renamed2.txt"));
  EXPECT_TRUE(w.Rec.Has(waAdded, "late/sub/new.txt"));
  // The folders found by the rescan are watched.
  writeFile(w.Path("late/sub/after.txt"), "a");
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "late/sub/after.txt"));
}

TEST(DirectoryWatchTest, ExhaustedWatchBudgetFallsBackToPolling) {
  Watched w;
  QDir().mkpath(w.Path("a"));
  QDir().mkpath(w.Path("b"));
  writeFile(w.Path("b/file.txt"), "1");
  w.Watch.SetMaxWatches(2);  // the root and one folder
  w.Watch.SetPollInterval(20);
  w.Watch.Start();
  ASSERT_TRUE(w.Rec.WaitReady(1));
  ASSERT_EQ(w.Rec.Errors.size(), 1);
  EXPECT_EQ(w.Rec.Errors.first().first, 1450);
  EXPECT_TRUE(w.Watch.Polling());
  writeFile(w.Path("b/file.txt"), "longer");
  ASSERT_TRUE(w.Rec.WaitFor(waModified, "b/file.txt"));
  QFile::rename(w.Path("b/file.txt"), w.Path("a/moved.txt"));
  ASSERT_TRUE(w.Rec.WaitFor(waRenamedNew, "a/moved.txt"));
  EXPECT_TRUE(w.Rec.Has(waRenamedOld, "b/file.txt"));
  QDir().mkpath(w.Path("c"));
  writeFile(w.Path("c/new.txt"), "n");
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "c/new.txt"));
  QFile::remove(w.Path("a/moved.txt"));
  ASSERT_TRUE(w.Rec.WaitFor(waRemoved, "a/moved.txt"));
}

TEST(DirectoryWatchTest, RemovedRootIsReportedAndStopEndsTheWatch) {
  Watched w;
  w.Start();
  ASSERT_TRUE(QDir(w.Dir).removeRecursively());
  ASSERT_TRUE(w.Rec.WaitError());
  EXPECT_EQ(w.Rec.Errors.first().first, 3);
  EXPECT_TRUE(w.Watch.Running());  // until stopped
  w.Watch.Stop();
  EXPECT_FALSE(w.Watch.Running());
  // A new start on another folder reports nothing of the old one.
  const QString other = makeTempDir("other");
  w.Watch.SetDirectory(other);
  w.Rec.Events.clear();
  w.Watch.Start();
  ASSERT_TRUE(w.Rec.WaitReady(2));
  writeFile(other + "/x", "x");
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "x"));
  for (const QString &line : w.Rec.Lines()) EXPECT_TRUE(line.endsWith(" x")) << line.toStdString();
}

TEST(DirectoryWatchTest, NetworkFileSystemsArePolled) {
  // A mount table in which the watched folder is an NFS share: inotify
  // would never see what other machines change there.
  Watched w;
  const QString table = makeTempDir("mounts") + "/mountinfo";
  writeFile(table, "1 0 8:1 / / rw shared:1 - ext4 /dev/vda rw\n2 1 0:50 / " +
                       QFile::encodeName(w.Dir) + " rw shared:2 - nfs4 server:/export rw\n");
  VolumeSystem::SetCurrent(std::make_shared<VolumeSystem>(QString(), table));
  const auto live = qScopeGuard([] { VolumeSystem::SetCurrent(nullptr); });
  w.Watch.SetPollInterval(20);
  w.Start();
  EXPECT_TRUE(w.Watch.Polling());
  EXPECT_TRUE(w.Rec.Errors.isEmpty());
  writeFile(w.Path("remote.txt"), "r");
  ASSERT_TRUE(w.Rec.WaitFor(waAdded, "remote.txt"));
  w.Watch.Stop();
  EXPECT_FALSE(w.Watch.Polling());
}
