#include "ArchiveState.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <thread>

namespace {

// A record with the given last-write time and size (inode and change time fixed).
ArchiveRecord R(int64_t writeTimeNs, int64_t size) { return {writeTimeNs, size, 42, 7}; }

}  // namespace

TEST(ArchiveState, QueryResetForget) {
  const QString dir = TestEnv::makeTempDir();
  ArchiveStateStore store(dir + QStringLiteral("/settings/archive.db"));
  ASSERT_TRUE(store.Open()) << store.LastError().toStdString();
  EXPECT_TRUE(QFile::exists(store.DatabaseFile()));
  const QString f = dir + QStringLiteral("/data/a.txt");

  EXPECT_TRUE(store.IsArchiveSet(f, R(100, 5)));  // no record: set
  ASSERT_TRUE(store.Reset(f, R(100, 5)));
  EXPECT_FALSE(store.IsArchiveSet(f, R(100, 5)));
  EXPECT_TRUE(store.IsArchiveSet(f, R(101, 5)));  // another time
  EXPECT_TRUE(store.IsArchiveSet(f, R(100, 6)));  // another size
  // Another inode (renamed in, replaced) or change time (written, times set back).
  EXPECT_TRUE(store.IsArchiveSet(f, {100, 5, 43, 7}));
  EXPECT_TRUE(store.IsArchiveSet(f, {100, 5, 42, 8}));
  // The key is the clean absolute path.
  EXPECT_FALSE(store.IsArchiveSet(dir + QStringLiteral("/data/./x/../a.txt"), R(100, 5)));
  EXPECT_TRUE(store.IsArchiveSet(dir + QStringLiteral("/data/A.txt"), R(100, 5)));

  ASSERT_TRUE(store.Reset(dir + QStringLiteral("/data/b"), R(7, 8)));
  const auto records = store.FolderRecords(dir + QStringLiteral("/data"));
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records.value(QStringLiteral("b")).WriteTimeNs, 7);
  EXPECT_EQ(records.value(QStringLiteral("a.txt")).Size, 5);

  ASSERT_TRUE(store.Forget(f));
  EXPECT_TRUE(store.IsArchiveSet(f, R(100, 5)));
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
          EXPECT_TRUE(store.Reset(p, R(i, t))) << store.LastError().toStdString();
          EXPECT_FALSE(store.IsArchiveSet(p, R(i, t)));
        }
      });
    for (auto &w : workers) w.join();
    ASSERT_TRUE(store.Reset(f, R(1, 2)));
    EXPECT_EQ(store.FolderRecords(dir).size(), 101);
  }
  ArchiveStateStore again(db);
  EXPECT_FALSE(again.IsArchiveSet(f, R(1, 2)));
  EXPECT_FALSE(again.IsArchiveSet(dir + QStringLiteral("/t3-24"), R(24, 3)));
}

// The statements are kept prepared from file to file: one that was left
// with a row unread would keep its connection reading the database as it
// was, and a change another program made meanwhile would go unseen.
TEST(ArchiveState, EveryLookupSeesWhatOthersWroteSinceTheLast) {
  const QString dir = TestEnv::makeTempDir();
  const QString db = dir + QStringLiteral("/archive.db");
  const QString a = dir + QStringLiteral("/a"), b = dir + QStringLiteral("/b");
  ArchiveStateStore ours(db), other(db);
  ASSERT_TRUE(other.Reset(a, R(1, 1)));
  ASSERT_TRUE(other.Reset(b, R(2, 2)));
  // The lookup found its row, and read no further.
  EXPECT_FALSE(ours.IsArchiveSet(a, R(1, 1)));
  ASSERT_TRUE(other.Forget(b));
  ASSERT_TRUE(other.Reset(dir + QStringLiteral("/c"), R(3, 3)));
  auto records = ours.FolderRecords(dir);
  EXPECT_EQ(records.size(), 2);
  EXPECT_TRUE(records.contains(QStringLiteral("c")));
  EXPECT_FALSE(records.contains(QStringLiteral("b")));
  EXPECT_TRUE(ours.IsArchiveSet(b, R(2, 2)));
  // The same after a folder's records.
  ASSERT_TRUE(other.Forget(a));
  EXPECT_TRUE(ours.IsArchiveSet(a, R(1, 1)));
  ASSERT_TRUE(other.Reset(a, R(1, 1)));
  EXPECT_FALSE(ours.IsArchiveSet(a, R(1, 1)));
  // Our own writes between the lookups count too.
  ASSERT_TRUE(ours.Forget(a));
  EXPECT_TRUE(ours.IsArchiveSet(a, R(1, 1)));
  EXPECT_TRUE(ours.ForgetEntries(dir, {QStringLiteral("c")}));
  EXPECT_TRUE(ours.FolderRecords(dir).isEmpty());
}

TEST(ArchiveState, PruneForgetsVanishedFiles) {
  const QString dir = TestEnv::makeTempDir();
  ArchiveStateStore store(dir + QStringLiteral("/archive.db"));
  TestEnv::writeFile(dir + QStringLiteral("/kept"), "1");
  ASSERT_TRUE(store.Reset(dir + QStringLiteral("/kept"), R(1, 1)));
  ASSERT_TRUE(store.Reset(dir + QStringLiteral("/gone"), R(1, 1)));
  EXPECT_EQ(store.Prune(), 1);
  EXPECT_EQ(store.FolderRecords(dir).keys(), QStringList{QStringLiteral("kept")});
}

// Only the folders below the tree that are gone lose their records: not
// those still there, nor those of a tree beside it whose name begins alike,
// nor a missing file's in a folder that is there (the walk forgets those).
TEST(ArchiveState, PruneTreeForgetsTheFoldersThatWentBelowIt) {
  const QString dir = TestEnv::makeTempDir();
  ArchiveStateStore store(dir + QStringLiteral("/archive.db"));
  const QString root = dir + QStringLiteral("/src");
  TestEnv::writeFile(root + QStringLiteral("/here/a"), "1");
  TestEnv::writeFile(dir + QStringLiteral("/src2/x"), "1");
  TestEnv::writeFile(dir + QStringLiteral("/src-b/x"), "1");
  for (const char *path : {"/src/here/a", "/src/here/missing", "/src/gone/b", "/src/gone/deep/c",
                           "/src2/gone/d", "/src-b/gone/e", "/src/file-now/f"})
    ASSERT_TRUE(store.Reset(dir + QLatin1String(path), R(1, 1)));
  TestEnv::writeFile(root + QStringLiteral("/file-now"), "a file where the folder was");
  EXPECT_EQ(store.PruneTree(root), 3);
  EXPECT_EQ(store.FolderRecords(root + QStringLiteral("/here")).size(), 2);
  EXPECT_TRUE(store.FolderRecords(root + QStringLiteral("/gone")).isEmpty());
  EXPECT_TRUE(store.FolderRecords(root + QStringLiteral("/gone/deep")).isEmpty());
  EXPECT_TRUE(store.FolderRecords(root + QStringLiteral("/file-now")).isEmpty());
  EXPECT_EQ(store.FolderRecords(dir + QStringLiteral("/src2/gone")).size(), 1);
  EXPECT_EQ(store.FolderRecords(dir + QStringLiteral("/src-b/gone")).size(), 1);
}

// A tree forgotten whole: its own record and every one below it go; its
// parent's other entries and a tree beside it whose name begins alike keep
// theirs.
TEST(ArchiveState, ForgetTreeForgetsTheTreeAndItsOwnRecord) {
  const QString dir = TestEnv::makeTempDir();
  ArchiveStateStore store(dir + QStringLiteral("/archive.db"));
  for (const char *path :
       {"/src", "/src/a", "/src/sub/b", "/src/sub/deep/c", "/other", "/src-b/x", "/src2/y"})
    ASSERT_TRUE(store.Reset(dir + QLatin1String(path), R(1, 1)));
  EXPECT_EQ(store.ForgetTree(dir + QStringLiteral("/src/")), 3);
  EXPECT_TRUE(store.IsArchiveSet(dir + QStringLiteral("/src"), R(1, 1)));
  EXPECT_TRUE(store.FolderRecords(dir + QStringLiteral("/src")).isEmpty());
  EXPECT_TRUE(store.FolderRecords(dir + QStringLiteral("/src/sub")).isEmpty());
  EXPECT_TRUE(store.FolderRecords(dir + QStringLiteral("/src/sub/deep")).isEmpty());
  EXPECT_FALSE(store.IsArchiveSet(dir + QStringLiteral("/other"), R(1, 1)));
  EXPECT_EQ(store.FolderRecords(dir + QStringLiteral("/src-b")).size(), 1);
  EXPECT_EQ(store.FolderRecords(dir + QStringLiteral("/src2")).size(), 1);
}

TEST(ArchiveState, UnusableDatabaseReadsAsSet) {
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + QStringLiteral("/file"), "not a folder");
  ArchiveStateStore store(dir + QStringLiteral("/file/archive.db"));
  EXPECT_FALSE(store.Open());
  EXPECT_FALSE(store.LastError().isEmpty());
  EXPECT_TRUE(store.IsArchiveSet(dir + QStringLiteral("/a"), R(1, 1)));
  EXPECT_FALSE(store.Reset(dir + QStringLiteral("/a"), R(1, 1)));
}

TEST(ArchiveState, ForgetEntriesOfOneFolder) {
  const QString dir = TestEnv::makeTempDir();
  ArchiveStateStore store(dir + QStringLiteral("/archive.db"));
  for (const char *n : {"a", "b", "c"}) ASSERT_TRUE(store.Reset(dir + "/d/" + n, R(1, 1)));
  ASSERT_TRUE(store.Reset(dir + QStringLiteral("/e/a"), R(1, 1)));
  ASSERT_TRUE(store.ForgetEntries(dir + QStringLiteral("/d"), {"a", "c"}));
  EXPECT_EQ(store.FolderRecords(dir + QStringLiteral("/d")).keys(), QStringList{"b"});
  EXPECT_EQ(store.FolderRecords(dir + QStringLiteral("/e")).keys(), QStringList{"a"});
}

TEST(ArchiveState, RecordsOfTheOlderLayoutGo) {
  // Records of mtime and size only cannot tell a file whose time was set
  // back: every file of such a store reads as changed once.
  const QString dir = TestEnv::makeTempDir();
  const QString db = dir + QStringLiteral("/archive.db");
  {
    QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "older-layout");
    old.setDatabaseName(db);
    ASSERT_TRUE(old.open());
    QSqlQuery q(old);
    ASSERT_TRUE(
        q.exec("CREATE TABLE archive_state (dir TEXT NOT NULL, name TEXT NOT NULL, "
               "mtime_ns INTEGER NOT NULL, size INTEGER NOT NULL, PRIMARY KEY (dir, name))"));
    ASSERT_TRUE(q.exec("INSERT INTO archive_state VALUES ('" + dir + "', 'a', 1, 1)"));
    old.close();
  }
  QSqlDatabase::removeDatabase("older-layout");
  ArchiveStateStore store(db);
  ASSERT_TRUE(store.Open()) << store.LastError().toStdString();
  EXPECT_TRUE(store.FolderRecords(dir).isEmpty());
  EXPECT_TRUE(store.IsArchiveSet(dir + QStringLiteral("/a"), R(1, 1)));
}

TEST(ArchiveState, DamagedDatabaseIsSetAsideAndRebuilt) {
  const QString dir = TestEnv::makeTempDir();
  const QString db = dir + QStringLiteral("/settings/archive.db");
  TestEnv::writeFile(db, QByteArray(4096, 'x'));
  const ArchiveStoreOpening opening = InstallArchiveStateStore(db);
  const auto installed = GetArchiveStateStore();
  SetArchiveStateStore(nullptr);
  ASSERT_EQ(opening.State, ArchiveStoreState::Rebuilt) << opening.Error.toStdString();
  EXPECT_FALSE(opening.Error.isEmpty());
  EXPECT_EQ(opening.AsideFile, db + QStringLiteral(".damaged"));
  EXPECT_EQ(TestEnv::readFile(opening.AsideFile), QByteArray(4096, 'x'));
  ASSERT_TRUE(installed);
  EXPECT_TRUE(installed->Reset(dir + QStringLiteral("/f"), R(1, 1)));
  EXPECT_FALSE(installed->IsArchiveSet(dir + QStringLiteral("/f"), R(1, 1)));
}

TEST(ArchiveState, StoreThatCannotBeMadeIsNotInstalled) {
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + QStringLiteral("/file"), "not a folder");
  const ArchiveStoreOpening opening = InstallArchiveStateStore(dir + QStringLiteral("/file/a.db"));
  EXPECT_EQ(opening.State, ArchiveStoreState::Failed);
  EXPECT_FALSE(opening.Error.isEmpty());
  EXPECT_FALSE(GetArchiveStateStore());
}

// A tree without records is noted once; its lookups answer alone until a
// record goes into it through the store, and a note never covers a folder
// beside it whose name only begins the same ("tree-old").
TEST(ArchiveState, TreesWithoutRecordsNeedNoQueryUntilARecordGoesThere) {
  const QString dir = TestEnv::makeTempDir();
  const QString db = dir + QStringLiteral("/archive.db");
  ArchiveStateStore ours(db), other(db);
  const QString tree = dir + QStringLiteral("/tree"), file = tree + QStringLiteral("/sub/f");
  ASSERT_TRUE(other.Reset(dir + QStringLiteral("/kept/x"), R(1, 1)));
  EXPECT_FALSE(ours.NoteTreeWithoutRecords(dir));  // a record lies below
  EXPECT_FALSE(ours.NoteTreeWithoutRecords(dir + QStringLiteral("/kept")));
  ASSERT_TRUE(ours.NoteTreeWithoutRecords(tree + u'/'));

  // Beside the tree, a record written elsewhere is seen.
  ASSERT_TRUE(other.Reset(dir + QStringLiteral("/tree-old/f"), R(2, 2)));
  ASSERT_TRUE(other.Reset(dir + QStringLiteral("/treetop"), R(3, 3)));
  EXPECT_FALSE(ours.IsArchiveSet(dir + QStringLiteral("/tree-old/f"), R(2, 2)));
  EXPECT_EQ(ours.FolderRecords(dir + QStringLiteral("/tree-old")).size(), 1);
  EXPECT_FALSE(ours.IsArchiveSet(dir + QStringLiteral("/treetop"), R(3, 3)));

  // Inside it, what another program writes meanwhile is not: it reads as set.
  ASSERT_TRUE(other.Reset(file, R(4, 4)));
  EXPECT_TRUE(ours.IsArchiveSet(file, R(4, 4)));
  EXPECT_TRUE(ours.FolderRecords(tree + QStringLiteral("/sub")).isEmpty());

  // A record of our own (here: the tree's own folder) ends the note.
  ASSERT_TRUE(ours.Reset(tree + QStringLiteral("/g"), R(5, 5)));
  EXPECT_FALSE(ours.IsArchiveSet(tree + QStringLiteral("/g"), R(5, 5)));
  EXPECT_FALSE(ours.IsArchiveSet(file, R(4, 4)));
  EXPECT_EQ(ours.FolderRecords(tree + QStringLiteral("/sub")).size(), 1);
  EXPECT_FALSE(ours.NoteTreeWithoutRecords(tree));

  // A note of a tree ends with a record below any of its folders, and of
  // the root "/" with any record.
  ArchiveStateStore fresh(dir + QStringLiteral("/fresh.db"));
  ASSERT_TRUE(fresh.NoteTreeWithoutRecords(QStringLiteral("/")));
  ASSERT_TRUE(fresh.NoteTreeWithoutRecords(tree));
  EXPECT_TRUE(fresh.FolderRecords(dir).isEmpty());
  ASSERT_TRUE(fresh.Reset(tree + QStringLiteral("/a/b/c"), R(6, 6)));
  EXPECT_FALSE(fresh.IsArchiveSet(tree + QStringLiteral("/a/b/c"), R(6, 6)));
  EXPECT_EQ(fresh.FolderRecords(tree + QStringLiteral("/a/b")).size(), 1);
}
