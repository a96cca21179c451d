// The per-directory backup of fixture trees: what lands in the destination,
// what a second run does, the packing forms, zip archives per directory
// and security copies.

#include "EngineFixture.h"

#include "AesLib.h"
#include "ExtFileToolsRestore.h"
#include "FileUtils.h"
#include "LinkFiles.h"
#include "Lookahead.h"
#include "WalkAhead.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>

#include <sys/stat.h>

namespace {

const QDateTime Old(QDate(2023, 1, 2), QTime(3, 4, 5));

void SetTime(const QString &Path, const QDateTime &Time) {
  FILETIME ft = DateTimeToFileTime(Time);
  ASSERT_EQ(SetFileLastWriteTime(Path, ft, false), 0) << Path.toStdString();
}

void Write(const QString &Path, const QByteArray &Data, const QDateTime &Time = Old) {
  TestEnv::writeFile(Path, Data);
  SetTime(Path, Time);
}

// Every entry below Dir ("sub/", "sub/a.txt"), hidden ones included.
QStringList Tree(const QString &Dir) {
  QStringList out;
  QDirIterator it(Dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    out << QDir(Dir).relativeFilePath(path) +
               (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
  }
  out.sort();
  return out;
}

QDateTime MTime(const QString &Path) { return QFileInfo(Path).lastModified(); }

}  // namespace

TEST(BackupDirectory, FixtureTreeAndSecondRun) {
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  const QString outside = f.Dir + QStringLiteral("/outside");
  Write(src + QStringLiteral("/a.txt"), "alpha");
  Write(src + QStringLiteral("/.hidden"), "hidden");
  Write(src + QStringLiteral("/sub/b.bin"), QByteArray(70000, 'b'));
  ASSERT_EQ(chmod(QFile::encodeName(src + QStringLiteral("/sub/b.bin")).constData(), 0640), 0);
  Write(src + QStringLiteral("/sub/deep/c.txt"), "gamma");
  Write(src + QStringLiteral("/tagged/t.txt"), "tagged");
  Write(outside + QStringLiteral("/o.txt"), "outside");
  ASSERT_TRUE(QFile::link(outside, src + QStringLiteral("/linkdir")));
  SetTime(src + QStringLiteral("/sub/deep"), Old.addDays(1));
  SetTime(src + QStringLiteral("/sub"), Old.addDays(2));
  // The destination lies inside the source.
  const QString base = src + QStringLiteral("/backup");
  const QString dest = base + QStringLiteral("/data");
  f.Entry.SubDirList.Add(src + QStringLiteral("/tagged/"));
  f.Task.CopyPermissions = true;

  TBackupCounters c = f.Backup(src, dest, base);
  EXPECT_EQ(c.CopiedCount, 4);
  EXPECT_EQ(c.ErrCount, 0);
  EXPECT_EQ(Tree(dest), (QStringList{QStringLiteral(".hidden"), QStringLiteral("a.txt"),
                                     QStringLiteral("linkdir.cvlink"), QStringLiteral("sub/"),
                                     QStringLiteral("sub/b.bin"), QStringLiteral("sub/deep/"),
                                     QStringLiteral("sub/deep/c.txt")}));
  EXPECT_EQ(Tree(base), (QStringList{QStringLiteral("data/")} + [&] {
              QStringList l;
              for (const QString &e : Tree(dest)) l << QStringLiteral("data/") + e;
              return l;
            }()));
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/sub/b.bin")), QByteArray(70000, 'b'));
  EXPECT_EQ(QFileInfo(dest + QStringLiteral("/sub/b.bin")).permissions() & 0x0777,
            QFileInfo(src + QStringLiteral("/sub/b.bin")).permissions() & 0x0777);
  for (const char *name : {"a.txt", ".hidden", "sub/b.bin", "sub/deep/c.txt"})
    EXPECT_EQ(MTime(dest + '/' + QLatin1String(name)), Old) << name;
  EXPECT_EQ(MTime(dest + QStringLiteral("/sub/deep")), Old.addDays(1));
  EXPECT_EQ(MTime(dest + QStringLiteral("/sub")), Old.addDays(2));
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/linkdir.cvlink")),
            LinkFileContent(outside, rtSymbolic));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Skipped, destination of this backup")));

  // Nothing changed: nothing is copied.
  c = f.Backup(src, dest, base);
  EXPECT_EQ(c.CopiedCount, 0);
  EXPECT_EQ(c.FoundCount, 4);
  EXPECT_EQ(c.ErrCount, 0);

  // One file touched: that file.
  Write(src + QStringLiteral("/sub/deep/c.txt"), "gamma, changed", Old.addDays(3));
  c = f.Backup(src, dest, base);
  EXPECT_EQ(c.CopiedCount, 1);
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/sub/deep/c.txt")), "gamma, changed");
  EXPECT_EQ(MTime(dest + QStringLiteral("/sub/deep/c.txt")), Old.addDays(3));
  EXPECT_EQ(MTime(dest + QStringLiteral("/sub/deep")), Old.addDays(1));
  // No temporary file is left anywhere.
  for (const QString &e : Tree(base))
    EXPECT_FALSE(e.contains(QStringLiteral(".tmp"))) << e.toStdString();
}

// The entry's type lists pick the files the walk copies: all types, all
// but the excluded ones, or only the included ones (case ignored).
TEST(BackupDirectory, TypeListsPickTheFiles) {
  struct Case {
    const char *name;
    TIncludeMode mode;
    QStringList types;
    QStringList copied;
  };
  const Case cases[] = {
      {"all", buExclude, {}, {"a.txt", "b.LOG", "c", "d.log.gz", "e."}},
      {"all but log", buExclude, {"log"}, {"a.txt", "c", "d.log.gz", "e."}},
      {"only txt and log", buInclude, {"TXT", "Log"}, {"a.txt", "b.LOG"}},
      {"only none", buInclude, {}, {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EngineFixture f;
    const QString src = f.Dir + QStringLiteral("/src");
    for (const char *name : {"a.txt", "b.LOG", "c", "d.log.gz", "e."})
      Write(src + u'/' + QLatin1String(name), name);
    f.Entry.InclMode = k.mode;
    for (const QString &t : k.types)
      (k.mode == buInclude ? f.Entry.Include : f.Entry.Exclude).Add(t);
    const QString dest = f.Dir + QStringLiteral("/dest");
    const TBackupCounters c = f.Backup(src, dest);
    EXPECT_EQ(c.ErrCount, 0);
    EXPECT_EQ(c.CopiedCount, k.copied.size());
    QStringList got = Tree(dest);
    EXPECT_EQ(got, k.copied);
  }
}

TEST(BackupDirectory, TaggedOnlyAndFollowedLinks) {
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  Write(src + QStringLiteral("/root.txt"), "r");
  Write(src + QStringLiteral("/a/a.txt"), "a");
  Write(src + QStringLiteral("/a/b/wanted/w.txt"), "w");
  Write(src + QStringLiteral("/a/b/wanted/deeper/d.txt"), "d");
  ASSERT_TRUE(QFile::link(src + QStringLiteral("/a"), src + QStringLiteral("/a/b/wanted/loop")));
  f.Entry.IncludeDirs = true;
  f.Entry.SubDirList.Add(src + QStringLiteral("/a/b/wanted/"));
  f.Task.UseJunctions = true;
  const QString dest = f.Dir + QStringLiteral("/dest");
  const TBackupCounters c = f.Backup(src, dest);
  EXPECT_EQ(c.ErrCount, 0);
  EXPECT_TRUE(QFile::exists(dest + QStringLiteral("/a/b/wanted/w.txt")));
  EXPECT_TRUE(QFile::exists(dest + QStringLiteral("/a/b/wanted/deeper/d.txt")));
  EXPECT_FALSE(QFile::exists(dest + QStringLiteral("/root.txt")));
  EXPECT_FALSE(QFile::exists(dest + QStringLiteral("/a/a.txt")));
  // The link back up is never walked in a loop.
  EXPECT_FALSE(QFile::exists(dest + QStringLiteral("/a/b/wanted/loop/b")));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("recursive (skipped)")));
}

TEST(BackupDirectory, PackingFormsIntoNewAndExistingDestinations) {
  struct Form {
    const char *name;
    bool compress, zip, encrypt;
    const char *ext;
  };
  for (const Form &form :
       {Form{"plain", false, false, false, ""}, Form{"gzip", true, false, false, ".gz"},
        Form{"encrypted", false, false, true, ".enc"},
        Form{"gzip encrypted", true, false, true, ".gze"},
        Form{"one-entry zip", true, true, false, ".zip"}}) {
    SCOPED_TRACE(form.name);
    EngineFixture f;
    const QString src = f.Dir + QStringLiteral("/src");
    const QString dest = f.Dir + QStringLiteral("/dest");
    f.Task.Compress = form.compress;
    f.Task.CompressAsZip = form.zip;
    f.Task.Verify = true;
    const QByteArray password("secret password");
    for (int round = 1; round <= 2; ++round) {
      const QByteArray data =
          QByteArray("version ") + QByteArray::number(round) + QByteArray(50000, 'x');
      Write(src + QStringLiteral("/file.txt"), data, Old.addDays(round));
      f.Entry.SPath = src;
      TBackupJob &job = f.NewJob();
      if (form.encrypt) job.Encryption = std::make_unique<TEncryption>(password, 3, 65536);
      job.BaseDir = dest;
      job.CurDir = dest;
      QDir().mkpath(dest);
      TBackupCounters c;
      job.BackupDirectory({.SrcBase = src, .DestBase = dest, .Counters = &c, .Entry = &f.Entry});
      EXPECT_EQ(c.CopiedCount, 1);
      EXPECT_EQ(c.ErrCount, 0) << f.LogText().toStdString();
      const QString copy = dest + QStringLiteral("/file.txt") + QLatin1String(form.ext);
      EXPECT_EQ(Tree(dest), QStringList{QFileInfo(copy).fileName()});
      EXPECT_EQ(MTime(copy), Old.addDays(round));
      QByteArray restored;
      if (!form.encrypt && form.compress && !form.zip) {
        restored = TestEnv::run(QStringLiteral("gzip"), {QStringLiteral("-dc"), copy}).out;
      } else if (form.zip) {
        restored = TestEnv::run(QStringLiteral("unzip"), {QStringLiteral("-p"), copy}).out;
      } else if (form.encrypt) {
        TEncryption enc(password, 3, 65536);
        const QString out = f.Dir + QStringLiteral("/restored");
        QFile::remove(out);
        std::unique_ptr<TCopyThread> t;
        if (form.compress)
          t = std::make_unique<TGUnZipThread>(copy, out, &enc);
        else
          t = std::make_unique<TDecryptThread>(copy, out, &enc);
        t->Start();
        t->WaitFor(-1);
        EXPECT_EQ(t->ErrorCode(), 0);
        restored = TestEnv::readFile(out);
      } else {
        restored = TestEnv::readFile(copy);
      }
      EXPECT_EQ(restored, data) << round;
    }
  }
}

TEST(BackupDirectory, ZipArchivePerDirectoryAndSourcesDeletedAfterIt) {
  if (!TestEnv::haveProgram(QStringLiteral("unzip"))) GTEST_SKIP() << "unzip is not installed";
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  Write(src + QStringLiteral("/one.txt"), "one");
  Write(src + QStringLiteral("/sub/two.txt"), "two");
  QDir().mkpath(src + QStringLiteral("/empty"));
  f.Task.DestMode = 7;
  f.Task.Compress = true;
  f.Task.Verify = true;
  f.Task.DeleteFile = true;
  f.Entry.SPath = src;
  const QString dest = f.Dir + QStringLiteral("/dest");
  TBackupJob &job = f.NewJob();
  job.ZipName = QStringLiteral("backup.zip");
  job.BaseDir = dest;
  job.CurDir = dest;
  QDir().mkpath(dest);
  TBackupCounters c;
  job.BackupDirectory({.SrcBase = src, .DestBase = dest, .Counters = &c, .Entry = &f.Entry});
  EXPECT_EQ(c.ErrCount, 0) << f.LogText().toStdString();
  EXPECT_EQ(c.CopiedCount, 2);
  for (const auto &[zip, entry, data] :
       {std::tuple{QStringLiteral("/backup.zip"), QStringLiteral("one.txt"), QByteArray("one")},
        std::tuple{QStringLiteral("/sub/backup.zip"), QStringLiteral("two.txt"),
                   QByteArray("two")}}) {
    EXPECT_EQ(TestEnv::run(QStringLiteral("unzip"), {QStringLiteral("-tq"), dest + zip}).exitCode,
              0);
    EXPECT_EQ(TestEnv::run(QStringLiteral("unzip"), {QStringLiteral("-p"), dest + zip, entry}).out,
              data);
  }
  // An empty directory gets no archive; no temporary archive is left.
  EXPECT_FALSE(QFile::exists(dest + QStringLiteral("/empty/backup.zip")));
  for (const QString &e : Tree(dest))
    EXPECT_FALSE(e.contains(QStringLiteral(".tmp"))) << e.toStdString();
  // The sources went once their archives were in place.
  EXPECT_FALSE(QFile::exists(src + QStringLiteral("/one.txt")));
  EXPECT_FALSE(QFile::exists(src + QStringLiteral("/sub/two.txt")));
}

TEST(BackupDirectory, HistoryCopiesOfReplacedFiles) {
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  const QString dest = f.Dir + QStringLiteral("/dest");
  f.Task.BakFiles = true;
  f.Task.BakSec.DirMode = sdNone;
  f.Task.BakSec.FileSuffix = QStringLiteral("bak#");
  f.Task.BakSec.MaxHist = 3;
  f.Task.BakSec.MinHist = 1;
  for (int v = 1; v <= 4; ++v) {
    Write(src + QStringLiteral("/report.txt"), "v" + QByteArray::number(v), Old.addDays(v));
    EXPECT_EQ(f.Backup(src, dest).CopiedCount, 1);
  }
  EXPECT_EQ(Tree(dest),
            (QStringList{QStringLiteral("report.bak1.txt"), QStringLiteral("report.bak2.txt"),
                         QStringLiteral("report.bak3.txt"), QStringLiteral("report.txt")}));
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/report.txt")), "v4");
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/report.bak1.txt")), "v3");
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/report.bak2.txt")), "v2");
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/report.bak3.txt")), "v1");

  // Twelve copies: two digits, and the one-digit copies are moved up.
  f.Task.BakSec.MaxHist = 12;
  Write(src + QStringLiteral("/report.txt"), "v5", Old.addDays(5));
  EXPECT_EQ(f.Backup(src, dest).CopiedCount, 1);
  EXPECT_EQ(Tree(dest),
            (QStringList{QStringLiteral("report.bak01.txt"), QStringLiteral("report.bak02.txt"),
                         QStringLiteral("report.bak03.txt"), QStringLiteral("report.bak04.txt"),
                         QStringLiteral("report.txt")}));
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/report.bak01.txt")), "v4");
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/report.bak04.txt")), "v1");
}

// History copies older than the age limit go, but never below the
// minimum the task keeps: on replacement (the copies move up) and on a run
// that leaves the file as it is.
TEST(BackupDirectory, AgedHistoryCopiesKeepTheMinimum) {
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  const QString dest = f.Dir + QStringLiteral("/dest");
  f.Task.BakFiles = true;
  f.Task.BakSec.DirMode = sdNone;
  f.Task.BakSec.FileSuffix = QStringLiteral("bak#");
  f.Task.BakSec.MaxHist = 5;
  f.Task.BakSec.MinHist = 2;
  f.Task.BakSec.AgeInWeeks = 1;  // every copy below is years old
  for (int v = 1; v <= 4; ++v) {
    Write(src + QStringLiteral("/report.txt"), "v" + QByteArray::number(v), Old.addDays(v));
    EXPECT_EQ(f.Backup(src, dest).CopiedCount, 1);
  }
  const QStringList kept{QStringLiteral("report.bak1.txt"), QStringLiteral("report.bak2.txt"),
                         QStringLiteral("report.txt")};
  EXPECT_EQ(Tree(dest), kept);
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/report.bak1.txt")), "v3");
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/report.bak2.txt")), "v2");
  // Unchanged: the old copies are looked at again, and the minimum stays.
  EXPECT_EQ(f.Backup(src, dest).CopiedCount, 0);
  EXPECT_EQ(Tree(dest), kept);
  // A copy beyond the minimum that is old goes on such a run.
  Write(dest + QStringLiteral("/report.bak3.txt"), "v0", Old);
  EXPECT_EQ(f.Backup(src, dest).CopiedCount, 0);
  EXPECT_EQ(Tree(dest), kept);
}

TEST(BackupDirectory, SecurityCopyFolders) {
  EngineFixture f;
  f.Task.BakSec.DirPrefix = QStringLiteral("Old");
  f.Task.BakSec.DirSuffix = QStringLiteral("Files");
  f.Job->BaseDir = QStringLiteral("/b/Backup");
  const QString ddir = QStringLiteral("/b/Backup/C/Users/Docs");
  const QString destBase = QStringLiteral("/b/Backup/C/Users");
  const std::pair<TSecDirMode, QString> cases[] = {
      {sdNone, QStringLiteral("/b/Backup/C/Users/Docs/")},
      {sdSubDir, QStringLiteral("/b/Backup/C/Users/Docs/OldFiles/")},
      {sdSepDir, QStringLiteral("/b/Backup/C/Users/OldFiles/Docs/")},
      {sdRootDir, QStringLiteral("/b/Backup/OldFiles/C/Users/Docs/")},
      {sdRootDrive, QStringLiteral("/b/Backup/C/OldFiles/Users/Docs/")},
  };
  for (const auto &[mode, expected] : cases) {
    f.Task.BakSec.DirMode = mode;
    EXPECT_EQ(f.Job->SecurityCopyDir(ddir, destBase), expected) << mode;
  }
  f.Task.BakSec.DirMode = sdRootDate;
  f.Job->StartTime = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
  EXPECT_EQ(f.Job->SecurityCopyDir(ddir, destBase),
            QStringLiteral("/b/Backup/C/OldFiles-2024-05-01/Users/Docs/"));
}

namespace {

// The runs of FolderOfManyFilesLookedUpAhead.
void LookAheadRuns() {
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  const QString dest = f.Dir + QStringLiteral("/dest");
  const QStringList names{QStringLiteral("Case.txt"), QStringLiteral("a*b"),
                          QStringLiteral("a?c"),      QStringLiteral("aXb"),
                          QStringLiteral("case.txt"), QStringLiteral("f01"),
                          QStringLiteral("f02"),      QStringLiteral("f03"),
                          QStringLiteral("f04"),      QStringLiteral("f05")};
  for (const QString &n : names) Write(src + u'/' + n, n.toUtf8());
  ASSERT_TRUE(QFile::link(QStringLiteral("f01"), src + QStringLiteral("/ln")));
  ASSERT_TRUE(QFile::link(QStringLiteral("gone"), src + QStringLiteral("/dead")));
  Write(src + QStringLiteral("/sub/x"), "x");
  ASSERT_EQ(WriteFileAttributes(src + QStringLiteral("/f03"), faSysFile | faArchive, true), 0u);

  TBackupCounters c = f.Backup(src, dest, dest);
  EXPECT_EQ(c.CopiedCount, 12);  // the dangling link is no file
  EXPECT_EQ(c.ErrCount, 0);
  for (const QString &n : names)
    EXPECT_EQ(TestEnv::readFile(dest + u'/' + n), n.toUtf8()) << qPrintable(n);
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/ln")), "f01");
  uint32_t attr = 0;
  ASSERT_EQ(ReadFileAttributes(dest + QStringLiteral("/f03"), true, attr), 0u);
  EXPECT_TRUE(attr & faSysFile);

  for (int run = 0; run < 3; ++run) {
    c = f.Backup(src, dest, dest);
    EXPECT_EQ(c.CopiedCount, 0);
    EXPECT_EQ(c.FoundCount, 12);
    EXPECT_EQ(c.ErrCount, 0);
  }

  // A copy missing at the start, a changed source in the middle and at the
  // end, a copy whose attributes differ (read only) after them.
  QFile::remove(dest + QStringLiteral("/a?c"));
  Write(src + QStringLiteral("/aXb"), "aXb, changed", Old.addDays(1));
  Write(src + QStringLiteral("/f05"), "f05, changed", Old.addDays(1));
  ASSERT_EQ(WriteFileAttributes(dest + QStringLiteral("/f04"), faReadOnly | faArchive, true), 0u);
  c = f.Backup(src, dest, dest);
  EXPECT_EQ(c.CopiedCount, 3);
  EXPECT_EQ(c.ErrCount, 0);
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/a?c")), "a?c");
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/aXb")), "aXb, changed");
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/f05")), "f05, changed");
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/a*b")), "a*b");
  EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/f04")).isWritable());

  // Only the last file differs: the others come from the thread.
  Write(src + QStringLiteral("/f05"), "f05, again", Old.addDays(2));
  c = f.Backup(src, dest, dest);
  EXPECT_EQ(c.CopiedCount, 1);
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/f05")), "f05, again");
  c = f.Backup(src, dest, dest);
  EXPECT_EQ(c.CopiedCount, 0);
}

}  // namespace

// A folder of many files is looked up ahead on another thread: the same
// decisions as one lookup after the other, names with "*" and "?" taken as
// they are, links followed, and a change in the middle of the folder (the
// rest is then looked up one by one).
TEST(BackupDirectory, FolderOfManyFilesLookedUpAhead) {
  for (const bool settled : {true, false}) {
    // Settled: every file is the thread's; else most are the job's own.
    TLookahead::SettleEachBatch(settled);
    const auto reset = qScopeGuard([] { TLookahead::SettleEachBatch(false); });
    SCOPED_TRACE(settled ? "settled" : "not settled");
    LookAheadRuns();
  }
}

namespace {

// The runs of FoldersLookedUpAheadGiveTheSameDecisions: Entered is the count
// of folders the walk enters (what a settled walk takes from the threads).
void FolderAheadRuns(bool Settled) {
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  const QString dest = f.Dir + QStringLiteral("/dest");
  Write(src + QStringLiteral("/a.txt"), "a");
  Write(src + QStringLiteral("/d1/f1"), "f1");
  Write(src + QStringLiteral("/d1/f2"), "f2");
  Write(src + QStringLiteral("/d1/e1/g.txt"), "g");
  ASSERT_TRUE(QDir().mkpath(src + QStringLiteral("/d1/e1/h")));
  for (const char *name : {"x.txt", "Case.txt", "case.txt", "s"})
    Write(src + QStringLiteral("/d2/") + QLatin1String(name), name);
  ASSERT_EQ(WriteFileAttributes(src + QStringLiteral("/d2/s"), faSysFile | faArchive, true), 0u);
  ASSERT_TRUE(QFile::link(QStringLiteral("../a.txt"), src + QStringLiteral("/d2/ln")));
  ASSERT_TRUE(QFile::link(src + QStringLiteral("/d1"), src + QStringLiteral("/d2/dirlink")));
  Write(src + QStringLiteral("/d3/excluded.txt"), "excluded");
  f.Entry.SubDirList.Add(src + QStringLiteral("/d3/"));
  const auto entered = [&] { return f.Job->FoldersTakenAhead(); };

  TBackupCounters c = f.Backup(src, dest);
  EXPECT_EQ(c.ErrCount, 0);
  EXPECT_EQ(c.CopiedCount, 9);
  EXPECT_EQ(Tree(dest), (QStringList{"a.txt", "d1/", "d1/e1/", "d1/e1/g.txt", "d1/e1/h/", "d1/f1",
                                     "d1/f2", "d2/", "d2/Case.txt", "d2/case.txt",
                                     "d2/dirlink.cvlink", "d2/ln", "d2/s", "d2/x.txt"}));
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/d2/ln")), "a");
  uint32_t attr = 0;
  ASSERT_EQ(ReadFileAttributes(dest + QStringLiteral("/d2/s"), true, attr), 0u);
  EXPECT_TRUE(attr & faSysFile);
  // d1, d1/e1, d1/e1/h and d2; d3 is excluded and the link is not entered.
  if (Settled) {
    EXPECT_EQ(entered(), 4);
  }

  c = f.Backup(src, dest);
  EXPECT_EQ(c.CopiedCount, 0);
  EXPECT_EQ(c.FoundCount, 9);
  EXPECT_EQ(c.ErrCount, 0);
  if (Settled) {
    EXPECT_EQ(entered(), 4);
  }

  // A changed source deep down, a copy gone, a copy made read-only, a new
  // folder: those and nothing else.
  Write(src + QStringLiteral("/d1/e1/g.txt"), "g, changed", Old.addDays(1));
  QFile::remove(dest + QStringLiteral("/d2/x.txt"));
  ASSERT_EQ(WriteFileAttributes(dest + QStringLiteral("/d1/f2"), faReadOnly | faArchive, true), 0u);
  Write(src + QStringLiteral("/d5/n.txt"), "n");
  c = f.Backup(src, dest);
  EXPECT_EQ(c.ErrCount, 0);
  EXPECT_EQ(c.CopiedCount, 3);
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/d1/e1/g.txt")), "g, changed");
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/d2/x.txt")), "x.txt");
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/d5/n.txt")), "n");
  EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/d1/f2")).isWritable());
  c = f.Backup(src, dest);
  EXPECT_EQ(c.CopiedCount, 0);
  EXPECT_EQ(c.FoundCount, 10);

  // With security copies the copies are looked up as the walk comes to
  // them: the replaced copy is kept.
  f.Task.BakFiles = true;
  Write(src + QStringLiteral("/d1/f1"), "f1, changed", Old.addDays(1));
  c = f.Backup(src, dest);
  EXPECT_EQ(c.ErrCount, 0);
  EXPECT_EQ(c.CopiedCount, 1);
  EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/d1/f1")), "f1, changed");
  EXPECT_GT(Tree(dest).filter(QStringLiteral("f1")).size(), 1) << f.LogText().toStdString();
  f.Task.BakFiles = false;

  // Tagged folders only: the folders on the way are listed, and only the
  // tagged folder's files count.
  f.Entry.SubDirList.Clear();
  f.Entry.IncludeDirs = true;
  f.Entry.SubDirList.Add(src + QStringLiteral("/d1/e1/"));
  const QString tagged = f.Dir + QStringLiteral("/tagged");
  c = f.Backup(src, tagged);
  EXPECT_EQ(c.ErrCount, 0);
  EXPECT_EQ(c.CopiedCount, 1);
  EXPECT_TRUE(QFile::exists(tagged + QStringLiteral("/d1/e1/g.txt")));
  EXPECT_FALSE(QFile::exists(tagged + QStringLiteral("/d1/f1")));
  EXPECT_FALSE(QFile::exists(tagged + QStringLiteral("/d2/x.txt")));
}

}  // namespace

// The folders the walk enters next are listed and looked up on other
// threads: the same decisions as the walk's own lookups, whether every
// folder comes from the threads (settled) or only some do.
TEST(BackupDirectory, FoldersLookedUpAheadGiveTheSameDecisions) {
  for (const bool settled : {true, false}) {
    TWalkAhead::SettleEachBatch(settled);
    const auto reset = qScopeGuard([] { TWalkAhead::SettleEachBatch(false); });
    SCOPED_TRACE(settled ? "settled" : "not settled");
    FolderAheadRuns(settled);
  }
}

// A copy in another form goes when the packing changes, once the copy in
// the new form stands, and becomes a security copy where the task keeps
// them; a copy named like another form is left when it is the copy of a
// source file of that name ("notes.txt.gz" beside "notes.txt").
TEST(BackupDirectory, OtherFormsGoButOtherSourcesCopiesStay) {
  for (const bool security : {false, true}) {
    SCOPED_TRACE(security ? "with security copies" : "without security copies");
    EngineFixture f;
    const QString src = f.Dir + QStringLiteral("/src");
    const QString dest = f.Dir + QStringLiteral("/dest");
    Write(src + QStringLiteral("/notes.txt"), "new text", Old.addDays(2));
    Write(src + QStringLiteral("/notes.txt.gz"), "packed notes", Old);
    // The last run: the packed source's copy, up to date, and the text
    // encrypted under the task's former packing.
    Write(dest + QStringLiteral("/notes.txt.gz"), "packed notes", Old);
    Write(dest + QStringLiteral("/notes.txt.enc"), "old encrypted text", Old);
    f.Task.BakFiles = security;
    f.Task.BakSec.FileSuffix = QStringLiteral("bak");
    f.Entry.SPath = src;
    TBackupJob &job = f.NewJob();
    job.BaseDir = dest;
    job.CurDir = dest;
    TBackupCounters c;
    job.BackupDirectory({.SrcBase = src, .DestBase = dest, .Counters = &c, .Entry = &f.Entry});
    EXPECT_EQ(c.ErrCount, 0) << f.LogText().toStdString();
    EXPECT_EQ(c.CopiedCount, 1);
    QStringList expected{QStringLiteral("notes.txt"), QStringLiteral("notes.txt.gz")};
    if (security) expected.prepend(QStringLiteral("notes.bak.txt.enc"));
    EXPECT_EQ(Tree(dest), expected);
    EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/notes.txt")), QByteArray("new text"));
    EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/notes.txt.gz")),
              QByteArray("packed notes"));
    if (security) {
      EXPECT_EQ(TestEnv::readFile(dest + QStringLiteral("/notes.bak.txt.enc")),
                QByteArray("old encrypted text"));
    }
  }
}
