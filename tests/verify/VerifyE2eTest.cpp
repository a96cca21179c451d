// The real program verifies task files without a display (`Corvane -verify
// x.vfj -prompt:quiet`): a plain backup, a zip archive and an FTP backup
// on pyftpdlib report no errors, then exactly the damage done to their
// sources, with the exit codes of the run.

#include "ByteTree.h"
#include "CvUtils.h"
#include "FtpTestHelpers.h"
#include "PathUtils.h"
#include "RestoreRules.h"
#include "SecurityCopyNames.h"
#include "TestEnv.h"
#include "VerifyTestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <sys/stat.h>
#include <vector>

namespace {

const QString Program = QStringLiteral(CV_BINARY_DIR "/bin/Corvane");

const bool NoDisplay = [] {
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  return true;
}();

QString TaskLog(const VerifyFixture &F) {
  return QString::fromUtf8(TestEnv::readFile(F.Dir + QStringLiteral("/task.log")));
}

TestEnv::RunResult RunProgram(VerifyFixture &F) {
  QFile::remove(F.Dir + QStringLiteral("/task.log"));
  F.V.TaskLogName = F.Dir + QStringLiteral("/task.log");
  const QString file = F.Dir + QStringLiteral("/t.vfj");
  EXPECT_TRUE(WriteVerifyTaskFile(file, F.V));
  return TestEnv::run(Program, {QStringLiteral("-verify"), file, QStringLiteral("-prompt:quiet")});
}

// No errors first; then two differences and one missing reference. The
// members of a zip archive name the reference file that differs.
void VerifyCleanThenDamaged(VerifyFixture &F, bool Zip = false) {
  TestEnv::RunResult r = RunProgram(F);
  EXPECT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(F).toStdString();
  EXPECT_TRUE(TaskLog(F).contains(QStringLiteral("Status: OK (4 files verified)")))
      << TaskLog(F).toStdString();
  DamageSources(F.Src);
  r = RunProgram(F);
  EXPECT_EQ(r.exitCode, 4) << r.err.constData();
  const QString log = TaskLog(F);
  EXPECT_TRUE(
      log.contains(QStringLiteral("Status: 3 errors during verification (4 files verified)")))
      << log.toStdString();
  if (Zip) {
    const QRegularExpression difference(QStringLiteral("=> Difference to reference file: ") +
                                        QRegularExpression::escape(F.Src) +
                                        QStringLiteral("/[^\\r\\n]+ \\(D\\)\\r\\n"));
    EXPECT_EQ(log.count(difference), 2) << log.toStdString();
  } else {
    EXPECT_EQ(log.count(QStringLiteral("\" (D)")), 2) << log.toStdString();
  }
  EXPECT_EQ(log.count(QStringLiteral("\" (N)")), 1) << log.toStdString();
}

}  // namespace

TEST(VerifyE2e, PlainBackup) {
  ASSERT_TRUE(NoDisplay);
  VerifyFixture f;
  MakeVerifyTree(f.Src);
  f.BackupTask.Compress = true;
  ASSERT_EQ(f.Backup(f.Src, f.Bak).CopiedCount, VerifyTreeFiles);
  VerifyCleanThenDamaged(f);
}

// An empty backup folder (the mount point of a disk that is not there) is
// no verified backup; a filter that matches nothing in a full one is.
TEST(VerifyE2e, ABackupThatHoldsNothingIsNoSuccess) {
  {
    SCOPED_TRACE("an empty backup folder");
    VerifyFixture f;
    MakeVerifyTree(f.Src);
    ASSERT_TRUE(QDir().mkpath(f.Bak));
    EXPECT_EQ(RunProgram(f).exitCode, 3) << TaskLog(f).toStdString();
    EXPECT_TRUE(TaskLog(f).contains(
        QStringLiteral("  Status: Verification failed - No files found (No files verified)")))
        << TaskLog(f).toStdString();
  }
  {
    SCOPED_TRACE("a filter that matches no file of the backup");
    VerifyFixture f;
    MakeVerifyTree(f.Src);
    ASSERT_EQ(f.Backup(f.Src, f.Bak).CopiedCount, VerifyTreeFiles);
    f.V.Filter.SetMode(fmInclude);
    f.V.Filter.SetFilter(QStringLiteral("*.none"));
    EXPECT_EQ(RunProgram(f).exitCode, 0) << TaskLog(f).toStdString();
    EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("  Status: OK (No files verified)")))
        << TaskLog(f).toStdString();
  }
}

TEST(VerifyE2e, ZipArchive) {
  if (!TestEnv::haveProgram(QStringLiteral("zip"))) GTEST_SKIP() << "zip is not installed";
  VerifyFixture f;
  MakeVerifyTree(f.Src);
  const QString zip = f.Dir + QStringLiteral("/all.zip");
  ASSERT_EQ(TestEnv::run(QStringLiteral("zip"), {QStringLiteral("-qr"), zip, QStringLiteral(".")},
                         {}, 60000, f.Src)
                .exitCode,
            0);
  f.V.VerifyMode = vlSingleZip;
  f.V.Source = zip;
  VerifyCleanThenDamaged(f, true);
}

TEST(VerifyE2e, FtpBackup) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  VerifyFixture f;
  MakeVerifyTree(f.Src);
  f.BackupTask.Compress = true;
  // The backup as the engine lays it out, put where the server serves it.
  ASSERT_EQ(f.Backup(f.Src, server.Root() + QStringLiteral("/backup")).CopiedCount,
            VerifyTreeFiles);
  f.V.VfFtp = true;
  f.V.FtpPar = TestServerParams(server.Port(), QStringLiteral("/backup"));
  VerifyCleanThenDamaged(f);
  {
    // TLS "when offered" from a server that offers none: as the backup and
    // the restore, the login never goes in clear; the run fails with 3.
    SCOPED_TRACE("TLS asked for, the server has none");
    const qsizetype before = server.Commands().size();
    f.V.FtpPar.SecureMode = fsmExplicitOptional;
    EXPECT_EQ(RunProgram(f).exitCode, 3) << TaskLog(f).toStdString();
    EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("  *** Connection to FTP server failed")))
        << TaskLog(f).toStdString();
    const QStringList later = server.Commands().mid(before);
    EXPECT_TRUE(later.contains(QStringLiteral("AUTH TLS"))) << later.join(u' ').toStdString();
    for (const QString &c : later) EXPECT_FALSE(c.startsWith(QLatin1String("PASS")));
    f.V.FtpPar.SecureMode = fsmNone;
  }
  // A server that cannot be reached: 3.
  f.V.FtpPar.Port = 1;
  EXPECT_EQ(RunProgram(f).exitCode, 3);
  EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("Connection to FTP server failed")));
}

TEST(VerifyE2e, FtpBackupAgainstSourceDirectory) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  VerifyFixture f;
  MakeVerifyTree(f.Src);
  f.BackupTask.Compress = true;
  // The drive-folder layout: the folder of the source's drive on the server
  // holds the source's path below that drive.
  const QString src = QFileInfo(f.Src).canonicalFilePath();
  const QString drive = DriveOfPath(src);
  const QString name = DriveName(drive);
  ASSERT_EQ(MountedDriveRoot(name), drive) << src.toStdString();
  const QString inDrive =
      QStringLiteral("/bak/Drv") + name + u'/' + src.mid(AddTrailingDelimiter(drive).size());
  ASSERT_EQ(f.Backup(f.Src, server.Root() + inDrive).CopiedCount, VerifyTreeFiles);
  f.V.VfFtp = true;
  f.V.Origin = true;
  f.V.DestDir.clear();
  f.V.DriveIdent = QStringLiteral("Drv?");
  f.V.FtpPar = TestServerParams(server.Port(), QStringLiteral("/bak"));
  {
    SCOPED_TRACE("inside a drive folder: that folder against its place on the drive");
    f.V.FtpPar.Directory = inDrive;
    EXPECT_EQ(RunProgram(f).exitCode, 0) << TaskLog(f).toStdString();
    const QString log = TaskLog(f);
    EXPECT_TRUE(log.contains(QStringLiteral("Status: OK (4 files verified)"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("  With: ") + src + u'/')) << log.toStdString();
  }
  // Above the drive folders: each one against its drive.
  f.V.FtpPar.Directory = QStringLiteral("/bak");
  VerifyCleanThenDamaged(f);
  EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("  With: ") + AddTrailingDelimiter(drive)))
      << TaskLog(f).toStdString();
}

// A backup that holds security copies of older versions verifies OK over
// FTP as it does locally: the copies are no files of the source.
TEST(VerifyE2e, FtpBackupWithSecurityCopies) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  VerifyFixture f;
  MakeVerifyTree(f.Src);
  f.BackupTask.BakFiles = true;
  // The program's own default: one copy, "a.bak.txt".
  TCvSecCopySettings defaults;
  defaults.BakPrefix = QStringLiteral("~");
  defaults.BakSuffix = QStringLiteral("bak");
  InitBakSecSettings(f.BackupTask.BakSec, defaults);
  f.V.BakSec = f.BackupTask.BakSec;
  const QString bak = server.Root() + QStringLiteral("/backup");
  ASSERT_EQ(f.Backup(f.Src, bak).CopiedCount, VerifyTreeFiles);
  WriteFile(f.Src + QStringLiteral("/a.txt"), "second content of a", Old.addDays(10));
  WriteFile(f.Src + QStringLiteral("/sub/deep/c with blank.txt"), "second c", Old.addDays(10));
  ASSERT_EQ(f.Backup(f.Src, bak).CopiedCount, 2);
  // The backup holds more files than the source: the two security copies.
  ASSERT_EQ(Tree(bak).filter(QRegularExpression(QStringLiteral("[^/]$"))).size(),
            VerifyTreeFiles + 2)
      << Tree(bak).join(u' ').toStdString();

  for (const bool ftp : {false, true}) {
    SCOPED_TRACE(ftp ? "FTP" : "local");
    f.V.VfFtp = ftp;
    f.V.Source = bak;
    f.V.FtpPar = TestServerParams(server.Port(), QStringLiteral("/backup"));
    const TestEnv::RunResult r = RunProgram(f);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(f).toStdString();
    EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("Status: OK (4 files verified)")))
        << TaskLog(f).toStdString();
  }
}

// Names that are no text are compared by their bytes: a packed backup of
// them verifies clean, and the one changed afterwards is found and named.
TEST(VerifyE2e, NamesThatAreNoText) {
  VerifyFixture f;
  const auto cleanup = qScopeGuard([&f] {
    TestEnv::run(QStringLiteral("rm"), {QStringLiteral("-rf"), f.Src, f.Bak});
  });
  const QMap<QByteArray, QByteArray> tree = TestEnv::makeByteNameTree(f.Src.toUtf8());
  ASSERT_EQ(tree.size(), 8);
  f.BackupTask.Compress = true;
  ASSERT_EQ(f.Backup(f.Src, f.Bak).CopiedCount, 7);
  TestEnv::RunResult r = RunProgram(f);
  EXPECT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(f).toStdString();
  EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("Status: OK (7 files verified)")))
      << TaskLog(f).toStdString();
  ASSERT_TRUE(TestEnv::writeBytes(f.Src.toUtf8() + "/dir\xe9/inner\xff.txt", "changed"));
  r = RunProgram(f);
  EXPECT_EQ(r.exitCode, 4) << r.err.constData();
  const QString log = TaskLog(f);
  EXPECT_TRUE(log.contains(QStringLiteral("dir\\xE9/inner\\xFF.txt.gz\" (D)")))
      << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("\" (D)")), 1) << log.toStdString();
}

// Plain copies around the sizes the compare reads in (one block of 256 KiB;
// the small files go many to a thread at once, the larger ones alone): a
// difference in the first, a middle or the last byte is found in each, and
// so are a longer reference, a missing one and references that are no
// regular file, wherever they fall among the others.
TEST(VerifyE2e, EveryDifferenceAroundTheReadSizesIsFound) {
  VerifyFixture f;
  const qint64 sizes[] = {1,      4095,   4096,   4097,   65536, 262143,
                          262144, 262145, 524288, 524289, 786433};
  QRandomGenerator random(82);
  struct Row {
    QString name;
    QByteArray backup, ref;
  };
  std::vector<Row> rows;
  for (const qint64 size : sizes) {
    QByteArray data(size, 0);
    for (char &c : data) c = char(random.generate());
    const struct {
      const char *where;
      qint64 at;
    } places[] = {{"same", -1}, {"first", 0}, {"middle", size / 2}, {"last", size - 1}};
    for (const auto &p : places) {
      QByteArray ref = data;
      if (p.at >= 0) ref[p.at] = char(ref[p.at] ^ 0x20);
      rows.push_back({QStringLiteral("s%1-%2").arg(size).arg(QLatin1String(p.where)), data, ref});
    }
    rows.push_back({QStringLiteral("s%1-longer").arg(size), data, data + 'x'});
  }
  for (const Row &r : rows) {
    WriteFile(f.Bak + QStringLiteral("/d/") + r.name, r.backup);
    WriteFile(f.Src + QStringLiteral("/d/") + r.name, r.ref);
  }
  // Among them: a reference that is missing, a folder or a FIFO.
  for (const char *odd : {"odd-missing", "odd-folder", "odd-fifo"})
    WriteFile(f.Bak + QStringLiteral("/d/") + QLatin1String(odd), "odd");
  ASSERT_TRUE(QDir().mkpath(f.Src + QStringLiteral("/d/odd-folder")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(f.Src + QStringLiteral("/d/odd-fifo")).constData(), 0600),
            0);
  const TestEnv::RunResult r = RunProgram(f);
  EXPECT_EQ(r.exitCode, 4) << r.err.constData();
  const QString log = TaskLog(f);
  int differing = 0;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name.toStdString());
    const bool same = row.backup == row.ref;
    differing += same ? 0 : 1;
    EXPECT_EQ(log.contains(QStringLiteral("d/") + row.name + QStringLiteral("\" (D)")), !same);
    EXPECT_EQ(log.contains(QStringLiteral("Verified: d/") + row.name + QStringLiteral(" (")), same);
  }
  EXPECT_TRUE(log.contains(QStringLiteral("d/odd-missing\" (N)"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("d/odd-folder\" (N)"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("d/odd-fifo\" (D)"))) << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("\" (D)")), differing + 1) << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("\" (N)")), 2) << log.toStdString();
  EXPECT_TRUE(
      log.contains(QStringLiteral("Status: %1 errors during verification (%2 files verified)")
                       .arg(differing + 3)
                       .arg(rows.size() + 3)))
      << log.toStdString();
}

// Small plain copies of the same names in many folders, compared many to a
// thread (the compares queued while the scan goes on stop at a bound, and
// those queued after it go across the folders' bounds): each is compared
// with the reference of its own folder. A copy that holds the bytes of the
// same name's reference in the folder before it differs, as do a reference
// shorter than its copy and a difference in the last byte.
TEST(VerifyE2e, SmallCopiesAreComparedWithTheReferencesOfTheirOwnFolder) {
  VerifyFixture f;
  const auto content = [](int Folder, int File) {
    return QStringLiteral("folder %1 file %2 ")
        .arg(Folder)
        .arg(File)
        .toUtf8()
        .leftJustified(100, '.');
  };
  const auto name = [](int Folder, int File) {
    return QStringLiteral("d%1/same%2.txt").arg(Folder, 4, 10, QLatin1Char('0')).arg(File);
  };
  // More folders than compares are queued during the scan.
  constexpr int Folders = 1100, Files = 2;
  for (int d = 0; d < Folders; ++d) {
    for (int i = 0; i < Files; ++i) {
      WriteFile(f.Bak + u'/' + name(d, i), content(d, i));
      WriteFile(f.Src + u'/' + name(d, i), content(d, i));
    }
  }
  QStringList differing;
  for (const int d : {10, 1040, 1041, 1042, 1043, 1044, 1045}) {
    WriteFile(f.Bak + u'/' + name(d, 1), content(d - 1, 1));
    differing << name(d, 1);
  }
  for (const int d : {20, 1060}) {
    WriteFile(f.Src + u'/' + name(d, 0), content(d, 0).chopped(1));
    differing << name(d, 0);
  }
  for (const int d : {30, 1080}) {
    QByteArray last = content(d, 1);
    last[99] = 'x';
    WriteFile(f.Bak + u'/' + name(d, 1), last);
    differing << name(d, 1);
  }
  const TestEnv::RunResult r = RunProgram(f);
  EXPECT_EQ(r.exitCode, 4) << r.err.constData();
  const QString log = TaskLog(f);
  for (const QString &file : differing)
    EXPECT_TRUE(log.contains(file + QStringLiteral("\" (D)"))) << file.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("\" (D)")), differing.size());
  EXPECT_TRUE(
      log.contains(QStringLiteral("Status: %1 errors during verification (%2 files verified)")
                       .arg(differing.size())
                       .arg(Folders * Files)))
      << log.right(2000).toStdString();
}

// A copy and a reference that cannot be read, among small copies compared
// many to a thread: each is a failure of its own, named, and every other
// file is compared.
TEST(VerifyE2e, UnreadableFilesAmongSmallCopiesAreFailures) {
  constexpr int Files = 12;
  if (TestEnv::ranAsNobody([](const QString &Fixture) {
        for (int i = 0; i < Files; ++i) {
          WriteFile(Fixture + QStringLiteral("/bak/d/f%1.txt").arg(i), "same bytes");
          WriteFile(Fixture + QStringLiteral("/src/d/f%1.txt").arg(i), "same bytes");
        }
        ::chmod(QFile::encodeName(Fixture + QStringLiteral("/bak/d/f3.txt")).constData(), 0);
        ::chmod(QFile::encodeName(Fixture + QStringLiteral("/src/d/f6.txt")).constData(), 0);
      }))
    return;
  const QString fixture = TestEnv::unprivilegedFixture();
  VerifyFixture f;
  f.V.Source = fixture + QStringLiteral("/bak");
  f.V.DestDir = fixture + QStringLiteral("/src");
  const TestEnv::RunResult r = RunProgram(f);
  EXPECT_EQ(r.exitCode, 4) << r.err.constData();
  const QString log = TaskLog(f);
  for (const char *name : {"d/f3.txt", "d/f6.txt"})
    EXPECT_TRUE(log.contains(QLatin1String(name) + QStringLiteral("\" (")))
        << name << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("Verified: d/f")), Files - 2) << log.toStdString();
  EXPECT_TRUE(log.contains(
      QStringLiteral("Status: 2 errors during verification (%1 files verified)").arg(Files)))
      << log.toStdString();
}
