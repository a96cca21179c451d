// The restore of a whole backup folder: subfolders, links restored as links
// and never entered (nothing is written outside the destination, also not
// through a link that was in the destination before), empty folders removed
// only where this run made them, folder times set after everything else,
// and the end of the whole run when the password dialogue is cancelled.
#include "DirectoryRestore.h"
#include "ScheduleTestFixture.h"
#include "TestEnv.h"

#include "FileStat.h"
#include "FileUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

using ScheduleFixture::Local;
using ScheduleFixture::Put;

// Every entry below Dir, sorted: "name" for a file, "name/" for a folder,
// "name->target" for a link.
QStringList Tree(const QString &Dir) {
  QStringList r;
  QDirIterator it(Dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString rel = QDir(Dir).relativeFilePath(path);
    if (info.isSymLink())
      r << rel + "->" + QFile::symLinkTarget(path).section(u'/', -1);
    else
      r << (info.isDir() ? rel + "/" : rel);
  }
  r.sort();
  return r;
}

struct Fixture {
  TDirectoryScanOptions Options;
  TRestoreHooks Hooks;
  QStringList Errors;
  QStringList Copied;
  QString CancelAt;  // the password dialogue is cancelled for this name

  Fixture() {
    Options.BakDate = QDate(2100, 1, 1);
    // The copy of one file: a plain copy, as the run's copy would make it.
    Hooks.RestoreFile = [this](const QString &Backup, const TFileCopyInfo &, const QString &DestDir,
                               const QString &Name) {
      if (Name == CancelAt) return int(drCancelled);
      Copied << Name;
      return QFile::copy(Backup, DestDir + "/" + Name) ? 0 : 0x101;
    };
    Hooks.MayOverwrite = [](const QString &, qint64) { return true; };
    Hooks.AddError = [this](const QString &Prefix, const QString &Name, int) {
      Errors << Prefix + Name;
    };
  }

  TDirectoryRestore Go(const QString &Source, const QString &Target, bool Created = false) {
    TDirectoryRestore r(Options, Hooks);
    r.Run(Source, Target, Created);
    return r;
  }
};

}  // namespace

TEST(DirectoryRestore, NothingOutsideAndOnlyItsOwnEmptyFoldersGo) {
  const QString src = TestEnv::makeTempDir("src");
  const QString dst = TestEnv::makeTempDir("dst");
  const QString outside = TestEnv::makeTempDir("outside");
  const QString trap = TestEnv::makeTempDir("trap");
  Put(outside + "/o.txt", Local(2024, 1, 1));
  Put(src + "/a.txt", Local(2024, 1, 1));
  Put(src + "/sub/b.txt", Local(2024, 1, 1));
  ASSERT_TRUE(QDir().mkpath(src + "/sub/empty"));
  Put(src + "/logs/x.log", Local(2024, 1, 1));  // filtered out
  Put(src + "/evil/x.txt", Local(2024, 1, 1));
  ASSERT_TRUE(QFile::link(outside, src + "/away"));
  ASSERT_TRUE(QFile::link("a.txt", src + "/sub/to-a"));
  // Before the run: an empty folder, and a link where the backup has a folder.
  ASSERT_TRUE(QDir().mkpath(dst + "/keep-empty"));
  ASSERT_TRUE(QFile::link(trap, dst + "/evil"));
  const QStringList outsideBefore = Tree(outside);

  Fixture run;
  run.Options.Filter.SetFilter("*.txt|to-a.|away.");
  run.Options.Filter.SetMode(fmInclude);
  const TDirectoryRestore r = run.Go(src, dst);

  EXPECT_EQ(Tree(dst), QStringList({"a.txt", "away->" + outside.section(u'/', -1),
                                    "evil->" + trap.section(u'/', -1), "keep-empty/", "sub/",
                                    "sub/b.txt", "sub/to-a->a.txt"}));
  EXPECT_EQ(QFile::symLinkTarget(dst + "/sub/to-a"), dst + "/sub/a.txt");  // the text as it was
  EXPECT_EQ(Tree(outside), outsideBefore);
  EXPECT_TRUE(Tree(trap).isEmpty());
  EXPECT_EQ(run.Errors, QStringList({"Error restoring directory: evil"}));
  EXPECT_EQ(r.Restored, 4);
  EXPECT_EQ(r.Errors, 1);
  EXPECT_EQ(r.Examined, 4);
  EXPECT_FALSE(r.Cancelled);
}

TEST(DirectoryRestore, EmptyFoldersKeptOnRequestAndTheDestinationGoesOnlyWhenMade) {
  const QString src = TestEnv::makeTempDir("src");
  ASSERT_TRUE(QDir().mkpath(src + "/a/b"));
  for (const bool created : {false, true}) {
    const QString dst = TestEnv::makeTempDir("dst");
    Fixture run;
    run.Go(src, dst, created);
    EXPECT_EQ(QFileInfo::exists(dst), !created) << created;
  }
  const QString dst = TestEnv::makeTempDir("dst");
  Fixture run;
  run.Options.EmptyDirs = true;
  run.Go(src, dst, true);
  EXPECT_EQ(Tree(dst), QStringList({"a/", "a/b/"}));
}

// A folder's time is that of its backup, although an empty folder inside
// it was made and removed again during the run.
TEST(DirectoryRestore, FolderTimesAreSetLast) {
  const QString src = TestEnv::makeTempDir("src");
  const QString dst = TestEnv::makeTempDir("dst");
  Put(src + "/sub/b.txt", Local(2024, 1, 1));
  ASSERT_TRUE(QDir().mkpath(src + "/sub/empty"));
  ASSERT_EQ(SetFileLastWriteTime(src + "/sub", DateTimeToFileTime(Local(2023, 5, 6)), false), 0);
  Fixture run;
  const TDirectoryRestore r = run.Go(src, dst);
  EXPECT_EQ(r.Errors, 0);
  EXPECT_FALSE(QFileInfo::exists(dst + "/sub/empty"));
  EXPECT_EQ(QFileInfo(dst + "/sub").lastModified(), Local(2023, 5, 6));
}

// Cancel in the password dialogue ends the whole run: no later file, no
// later sibling folder.
TEST(DirectoryRestore, CancelEndsTheWholeRun) {
  const QString src = TestEnv::makeTempDir("src");
  const QString dst = TestEnv::makeTempDir("dst");
  for (const char *name : {"a/1.txt", "a/2.txt", "b/3.txt", "b/4.txt", "0.txt"})
    Put(src + "/" + name, Local(2024, 1, 1));
  Fixture run;
  // The first file of a subfolder is cancelled, whichever folder comes first.
  run.Hooks.RestoreFile = [&](const QString &Backup, const TFileCopyInfo &, const QString &DestDir,
                              const QString &Name) {
    if (DestDir != dst) return int(drCancelled);
    run.Copied << Name;
    return QFile::copy(Backup, DestDir + "/" + Name) ? 0 : 0x101;
  };
  const TDirectoryRestore r = run.Go(src, dst);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(run.Copied, QStringList{"0.txt"});
  EXPECT_EQ(r.Restored, 1);
  EXPECT_EQ(Tree(dst), QStringList({"0.txt"}));
}

// The destination the user chose may itself be a link to a folder: it is
// used, and never removed when it stays empty.
TEST(DirectoryRestore, ADestinationThatIsALinkIsKept) {
  const QString src = TestEnv::makeTempDir("src");
  ASSERT_TRUE(QDir().mkpath(src + "/empty"));
  const QString real = TestEnv::makeTempDir("real");
  const QString link = TestEnv::makeTempDir("links") + "/dst";
  ASSERT_TRUE(QFile::link(real, link));
  Fixture run;
  run.Go(src, link, true);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(real));
}
