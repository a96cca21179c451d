/*
 * Deletes real files and folder trees in temporary folders and compares the results and counters
 * with what is left on disk. Each test builds its own tree first, because the calls under test use
 * it up. Links need the most care: one helper makes them, and another looks for them in a way that
 * also sees a link whose target is gone. The mount test depends on a scratch mount and is skipped
 * when none can be made. The last test only counts files, under similar rules for links.
 */
#include "../platform/ScratchMount.h"
#include "FileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Link(const QString &target, const QString &at) {
  // ASSERT_EQ returns from this helper only. A failed symlink marks the test as failed, but the
  // calling test runs on.
  ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

// exists() follows links and is false for a dangling one. Without the second half, a dangling link
// that was never deleted would pass for gone.
bool Exists(const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

}  // namespace

TEST(FileUtilsDelete, SingleFiles) {
  const QString d = TestEnv::makeTempDir();
  const QString ro = d + QStringLiteral("/ro");
  TestEnv::writeFile(ro, "x");
  // On Linux the right to unlink comes from the folder, not from the file's mode. The refusals
  // below must therefore come from the functions looking at the mode themselves.
  chmod(QFile::encodeName(ro).constData(), 0444);
  EXPECT_FALSE(DeleteFileIfExists(ro));  // read-only stays, as on Windows
  EXPECT_TRUE(Exists(ro));
  EXPECT_EQ(DeleteSingleFile(ro), 5);
  // EraseFile also removes a read-only file, so it has to come after the two calls that must
  // refuse it.
  EXPECT_TRUE(EraseFile(ro));
  EXPECT_FALSE(Exists(ro));
  EXPECT_TRUE(EraseFile(ro));  // gone already
  // True means that nothing is left at the path, not that this call removed something.
  EXPECT_TRUE(DeleteFileIfExists(ro));
  // A delete that checks for existence through the link would find nothing, report success and
  // leave the link behind.
  Link(QStringLiteral("nowhere"), d + QStringLiteral("/dangling"));
  EXPECT_TRUE(EraseFile(d + QStringLiteral("/dangling")));
  EXPECT_FALSE(Exists(d + QStringLiteral("/dangling")));
  QDir().mkpath(d + QStringLiteral("/folder"));
  EXPECT_FALSE(EraseFile(d + QStringLiteral("/folder")));
  EXPECT_EQ(DeleteSingleFile(d + QStringLiteral("/folder")), 5);
}

TEST(FileUtilsDelete, ByMaskAndAge) {
  const QString d = TestEnv::makeTempDir();
  for (const char *n : {"a.log", "b.LOG", ".c.log", "d.txt"})
    TestEnv::writeFile(d + QLatin1Char('/') + QLatin1String(n), "x");
  QDir().mkpath(d + QStringLiteral("/e.log"));
  chmod(QFile::encodeName(d + QStringLiteral("/a.log")).constData(), 0444);
  // The three are a.log, which is read-only, b.LOG, because case is ignored, and the hidden
  // .c.log.
  EXPECT_EQ(DeleteFilesByMask(d, QStringLiteral("*.log")), 3);
  EXPECT_TRUE(Exists(d + QStringLiteral("/d.txt")));
  EXPECT_TRUE(Exists(d + QStringLiteral("/e.log")));  // folders are not files

  TestEnv::writeFile(d + QStringLiteral("/old.txt"), "x");
  const QDateTime past = QDateTime::currentDateTime().addDays(-10);
  // With AllTimes off (the second flag) only the write time moves back ten days, so the file is
  // old by its write time alone.
  ASSERT_EQ(SetFileTimestamps(
                d + QStringLiteral("/old.txt"),
                [&] {
                  TFileTimestamps ts;
                  ts.SetTimeStamps(past, past);
                  return ts;
                }(),
                false, false, true),
            0);
  // old.txt is ten days old and passes the limit of one day. d.txt matches the mask too but was
  // written just now.
  EXPECT_EQ(
      DeleteFilesOlderThan(d, QStringLiteral("*.txt"), QDateTime::currentDateTime().addDays(-1)),
      1);
  EXPECT_FALSE(Exists(d + QStringLiteral("/old.txt")));
  EXPECT_TRUE(Exists(d + QStringLiteral("/d.txt")));
}

TEST(FileUtilsDelete, TreeWithReadOnlyEntries) {
  for (bool delRoot : {false, true}) {
    const QString d = TestEnv::makeTempDir();
    const QString root = d + QStringLiteral("/root");
    TestEnv::writeFile(root + QStringLiteral("/a/b/c.txt"), "x");
    TestEnv::writeFile(root + QStringLiteral("/ro.txt"), "x");
    TestEnv::writeFile(root + QStringLiteral("/.hidden"), "x");
    TestEnv::writeFile(root + QStringLiteral("/locked/inner"), "x");
    chmod(QFile::encodeName(root + QStringLiteral("/ro.txt")).constData(), 0444);
    // The mode is set after inner is written. For an ordinary user a folder without write
    // permission does not let its entries go, so the delete has to change the mode first.
    chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0555);
    TDeleteCounters count;
    EXPECT_TRUE(DeleteDirTree(root, delRoot, &count)) << delRoot;
    EXPECT_EQ(count.Dirs, delRoot ? 4 : 3);  // a, a/b, locked and the root
    // a/b/c.txt, ro.txt, .hidden and locked/inner.
    EXPECT_EQ(count.Files, 4);
    EXPECT_EQ(count.Failures, 0);
    EXPECT_EQ(Exists(root), !delRoot);
    if (!delRoot) {
      // Hidden and System are added to the filter because hidden files and broken links would
      // otherwise not be listed, and leftovers would go unnoticed.
      EXPECT_TRUE(QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot));
    }
  }
  EXPECT_TRUE(DeleteDirTree(TestEnv::makeTempDir() + QStringLiteral("/missing"), true));
}

TEST(FileUtilsDelete, TreeNeverReachesThroughLinks) {
  const QString d = TestEnv::makeTempDir();
  const QString outside = d + QStringLiteral("/outside");
  TestEnv::writeFile(outside + QStringLiteral("/precious.txt"), "keep");
  // The path steps back out of outside, so this file lands in d, where the link below and the last
  // check expect it.
  TestEnv::writeFile(outside + QStringLiteral("/../outside-file"), "keep");
  const QString tree = d + QStringLiteral("/tree");
  TestEnv::writeFile(tree + QStringLiteral("/sub/f"), "x");
  Link(outside, tree + QStringLiteral("/sub/to-outside"));
  Link(d + QStringLiteral("/outside-file"), tree + QStringLiteral("/file-link"));
  // The target is resolved from tree/sub and so means tree. A walk that followed it would come
  // back to sub again and again.
  Link(QStringLiteral(".."), tree + QStringLiteral("/sub/cycle"));  // a link cycle

  TDeleteCounters count;
  EXPECT_TRUE(DeleteDirTree(tree, true, &count));
  EXPECT_EQ(count.Dirs, 2);   // sub and the tree
  // Links to folders count as files too, since the link itself is what gets removed.
  EXPECT_EQ(count.Files, 4);  // sub/f and the three links
  EXPECT_FALSE(Exists(tree));
  EXPECT_EQ(TestEnv::readFile(outside + QStringLiteral("/precious.txt")), "keep");
  EXPECT_EQ(TestEnv::readFile(d + QStringLiteral("/outside-file")), "keep");

  // The folder named by the caller may itself be a link: its contents go,
  // the link goes with DelRoot, the folder it points to stays.
  const QString real = d + QStringLiteral("/real");
  TestEnv::writeFile(real + QStringLiteral("/x"), "x");
  Link(real, d + QStringLiteral("/named"));
  // Only the path given by the caller is followed. A link met inside the tree, like to-outside
  // above, is removed without touching its target.
  EXPECT_TRUE(DeleteDirTree(d + QStringLiteral("/named"), true));
  EXPECT_FALSE(Exists(d + QStringLiteral("/named")));
  EXPECT_TRUE(QFileInfo(real).isDir());
  EXPECT_FALSE(Exists(real + QStringLiteral("/x")));
}

TEST(FileUtilsDelete, TreeNeverEntersAnotherMount) {
  const QString d = TestEnv::makeTempDir();
  const QString tree = d + QStringLiteral("/tree");
  TestEnv::writeFile(tree + QStringLiteral("/f"), "x");
  QString why;
  // The mount point lies inside the tree, so the walk meets it like a normal subfolder.
  const QString mnt = TestEnv::MountRamfsIn(tree, why, QStringLiteral("mounted"));
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  // Written after mounting, so that the file lies on the other file system and not underneath the
  // mount point.
  TestEnv::writeFile(mnt + QStringLiteral("/on-the-other-disk"), "keep");
  TDeleteCounters count;
  EXPECT_FALSE(DeleteDirTree(tree, true, &count));  // the mount point could not go
  EXPECT_EQ(count.Files, 1);
  // The mount point stays, and so must the tree that holds it. The test leaves open whether both
  // are counted.
  EXPECT_GE(count.Failures, 1);
  EXPECT_EQ(TestEnv::readFile(mnt + QStringLiteral("/on-the-other-disk")), "keep");
  EXPECT_FALSE(Exists(tree + QStringLiteral("/f")));
}

TEST(FileUtilsDelete, CountFiles) {
  const QString d = TestEnv::makeTempDir();
  TestEnv::writeFile(d + QStringLiteral("/a.txt"), "x");
  TestEnv::writeFile(d + QStringLiteral("/.h.txt"), "x");
  TestEnv::writeFile(d + QStringLiteral("/b.dat"), "x");
  TestEnv::writeFile(d + QStringLiteral("/s1/c.txt"), "x");
  TestEnv::writeFile(d + QStringLiteral("/s1/s2/.d"), "x");
  const QString other = TestEnv::makeTempDir();
  TestEnv::writeFile(other + QStringLiteral("/elsewhere.txt"), "x");
  Link(other, d + QStringLiteral("/s1/to-other"));
  Link(QStringLiteral(".."), d + QStringLiteral("/s1/s2/cycle"));
  Link(QStringLiteral("a.txt"), d + QStringLiteral("/alias.txt"));  // a link to a file is a file

  // Six: a.txt, .h.txt, b.dat, alias.txt, s1/c.txt and s1/s2/.d. The two links to folders are
  // neither counted nor entered, so elsewhere.txt is not seen.
  EXPECT_EQ(CountFiles(d, true, QString()), 6);
  // The extension is given without dot or star. It fits a.txt, .h.txt, alias.txt and s1/c.txt.
  EXPECT_EQ(CountFiles(d, true, QStringLiteral("txt")), 4);
  EXPECT_EQ(CountFiles(d, false, QString()), 4);
  EXPECT_EQ(CountFiles(d + QStringLiteral("/missing"), true, QString()), 0);
}
