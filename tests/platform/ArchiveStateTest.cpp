#include "ArchiveState.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <thread>

TEST(ArchiveState, QueryResetForget) {
  const QString dir = TestEnv::makeTempDir();
  ArchiveStateStore store(dir + QStringLiteral("/settings/archive.db"));
  ASSERT_TRUE(store.Open()) << store.LastError().toStdString();
  EXPECT_TRUE(QFile::exists(store.DatabaseFile()));
  const QString f = dir + QStringLiteral("/data/a.txt");

  EXPECT_TRUE(store.IsArchiveSet(f, 100, 5));  // no record: set
  ASSERT_TRUE(store.Reset(f, 100, 5));
  EXPECT_FALSE(store.IsArchiveSet(f, 100, 5));
  EXPECT_TRUE(store.IsArchiveSet(f, 101, 5));  // another time
  EXPECT_TRUE(store.IsArchiveSet(f, 100, 6));  // another size
  // The key is the clean absolute path.
  EXPECT_FALSE(store.IsArchiveSet(dir + QStringLiteral("/data/./x/../a.txt"), 100, 5));
  EXPECT_TRUE(store.IsArchiveSet(dir + QStringLiteral("/data/A.txt"), 100, 5));

  ASSERT_TRUE(store.Reset(dir + QStringLiteral("/data/b"), 7, 8));
  const auto records = store.FolderRecords(dir + QStringLiteral("/data"));
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records.value(QStringLiteral("b")).WriteTimeNs, 7);
  EXPECT_EQ(records.value(QStringLiteral("a.txt")).Size, 5);

  ASSERT_TRUE(store.Forget(f));
  EXPECT_TRUE(store.IsArchiveSet(f, 100, 5));
  ASSERT_TRUE(store.ForgetAll());
  EXPECT_TRUE(store.FolderRecords(dir + QStringLiteral("/data")).isEmpty());
}

TEST(ArchiveState, KeptAcrossInstancesAndThreads) {
  const QString dir = TestEnv::makeTempDir();
  const QString db = dir + QStringLiteral("/archive.db");
  const QString f = dir + QStringLiteral("/x");
  {
    ArchiveStateStore store(db);
    // Several threads write and read at once, each through its own connection.
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
      workers.emplace_back([&store, &dir, t] {
        for (int i = 0; i < 25; ++i) {
          const QString p = dir + QStringLiteral("/t%1-%2").arg(t).arg(i);
          EXPECT_TRUE(store.Reset(p, i, t)) << store.LastError().toStdString();
          EXPECT_FALSE(store.IsArchiveSet(p, i, t));
        }
      });
    for (auto &w : workers) w.join();
    ASSERT_TRUE(store.Reset(f, 1, 2));
    EXPECT_EQ(store.FolderRecords(dir).size(), 101);
  }
  ArchiveStateStore again(db);
  EXPECT_FALSE(again.IsArchiveSet(f, 1, 2));
  EXPECT_FALSE(again.IsArchiveSet(dir + QStringLiteral("/t3-24"), 24, 3));
}

TEST(ArchiveState, PruneForgetsVanishedFiles) {
  const QString dir = TestEnv::makeTempDir();
  ArchiveStateStore store(dir + QStringLiteral("/archive.db"));
  TestEnv::writeFile(dir + QStringLiteral("/kept"), "1");
  ASSERT_TRUE(store.Reset(dir + QStringLiteral("/kept"), 1, 1));
  ASSERT_TRUE(store.Reset(dir + QStringLiteral("/gone"), 1, 1));
  EXPECT_EQ(store.Prune(), 1);
  EXPECT_EQ(store.FolderRecords(dir).keys(), QStringList{QStringLiteral("kept")});
}

TEST(ArchiveState, UnusableDatabaseReadsAsSet) {
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + QStringLiteral("/file"), "not a folder");
  ArchiveStateStore store(dir + QStringLiteral("/file/archive.db"));
  EXPECT_FALSE(store.Open());
  EXPECT_FALSE(store.LastError().isEmpty());
  EXPECT_TRUE(store.IsArchiveSet(dir + QStringLiteral("/a"), 1, 1));
  EXPECT_FALSE(store.Reset(dir + QStringLiteral("/a"), 1, 1));
}
