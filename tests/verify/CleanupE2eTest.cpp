// The real program cleans up without a display (`Corvane -clean x.cuj
// -prompt:quiet`): on a generated backup folder with fixed modification
// times each kind of selection deletes exactly the expected files; a
// synchronisation base that is missing or empty deletes nothing; links are
// never followed; trash mode moves into the private desktop trash. On an
// FTP server (pyftpdlib) with times set by MFMT the same selections delete
// exactly their files, and the server's root is refused; synchronised with
// the sources through a per-drive folder on the server, a file gone from its
// source goes, and a source folder that is missing deletes nothing.

#include "ByteTree.h"
#include "CleanupTask.h"
#include "CvUtils.h"
#include "FtpPaths.h"
#include "FtpTestHelpers.h"
#include "FtpUtils.h"
#include "PathUtils.h"
#include "RestoreRules.h"
#include "RestoreTestHelpers.h"
#include "SmtpTestServer.h"
#include "TestEnv.h"
#include "EngineTestHelpers.h"
#include "Trash.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <sys/stat.h>

#include <functional>
#include <vector>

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
  // Backup: the backup folder (default: "bak" in a new temporary folder).
  explicit Fixture(const QString &Backup = QString()) {
    Dir = TestEnv::makeTempDir(QStringLiteral("clean"));
    UseJobTestSettings(Dir);
    Bak = Backup.isEmpty() ? Dir + QStringLiteral("/bak") : Backup;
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
  TestEnv::RunResult Run(const QString &WorkDir = {}) {
    QFile::remove(Dir + QStringLiteral("/task.log"));
    const QString file = Dir + QStringLiteral("/t.cuj");
    EXPECT_TRUE(WriteCleanupTaskFile(file, Task));
    return TestEnv::run(Program, {QStringLiteral("-clean"), file, QStringLiteral("-prompt:quiet")},
                        {}, 120000, WorkDir);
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

// The selections that every kind of clean-up folder, local or on the
// server, must make exactly.
struct SelectionCase {
  const char *Name;
  std::function<void(Fixture &)> Setup;
  QStringList Deleted;
};

const std::vector<SelectionCase> &CommonCases() {
  static const std::vector<SelectionCase> cases = {
      {"files older than 30 days; security copies kept; empty folders removed",
       [](Fixture &) {},
       {"old.txt", "sub/deep/old.log.gz", "sub/old.doc"}},
      {"only the type DOC",
       [](Fixture &F) {
         F.Task.TypeMode = ctOnly;
         F.Task.TypeList = QStringLiteral("doc");
       },
       {"sub/old.doc"}},
      {"all but DOC and LOG; packed files by their inner name",
       [](Fixture &F) {
         F.Task.TypeMode = ctExcept;
         F.Task.TypeList = QStringLiteral("DOC,log");
       },
       {"old.txt"}},
      {"security copies with an expired date in the name or the folder",
       [](Fixture &F) {
         F.Task.Subject = csSecCopies;
         F.Task.SecAge = {true, 1, suWeeks};
       },
       {"report.bak2020-01-15.txt", "~2020-01-01/x.txt"}},
      {"every security copy older than 30 days",
       [](Fixture &F) { F.Task.Subject = csSecCopies; },
       {"a.txt.bak", "report.bak2020-01-15.txt"}},
      // The source holds "old.log.gz" itself (copied as it is): examined
      // by its inner name or not, the backup of a file that is there stays.
      {"synchronised with a folder that holds a packed file as it is",
       [](Fixture &F) {
         F.Task.AgeMode = caAll;
         F.Task.Sync = cySelect;
         F.Task.SyncDir = F.Dir + QStringLiteral("/src");
         for (const char *f : {"new.txt", "sub/old.doc", "sub/new.doc", "sub/deep/old.log.gz"})
           WriteFile(F.Task.SyncDir + u'/' + QLatin1String(f), "x");
       },
       {"old.txt"}},
      // Folder times are set on disk (MFMT sets the times of files only).
      {"root folders older than 30 days",
       [](Fixture &F) {
         F.Task.Subject = csRootDirs;
         Fixture::SetDirTime(F.Bak + QStringLiteral("/sub"), OldTime);
         Fixture::SetDirTime(F.Bak + QStringLiteral("/~2020-01-01"), NewTime);
       },
       {"sub/deep/old.log.gz", "sub/new.doc", "sub/old.doc"}},
  };
  return cases;
}

}  // namespace

TEST(CleanupE2e, EachSelectionDeletesExactlyItsFiles) {
  ASSERT_TRUE(NoDisplay);
  std::vector<SelectionCase> cases = CommonCases();
  cases.push_back({"a name filter, every age",
                   [](Fixture &F) {
                     F.Task.AgeMode = caAll;
                     F.Task.Filter.SetMode(fmInclude);
                     F.Task.Filter.SetFilter(QStringLiteral("new.*"));
                   },
                   {"new.txt", "sub/new.doc"}});
  cases.push_back(
      {"synchronised with a folder",
       [](Fixture &F) {
         F.Task.AgeMode = caAll;
         F.Task.Sync = cySelect;
         F.Task.SyncDir = F.Dir + QStringLiteral("/src");
         for (const char *f : {"new.txt", "sub/old.doc", "sub/new.doc", "sub/deep/old.log"})
           WriteFile(F.Task.SyncDir + u'/' + QLatin1String(f), "x");
       },
       {"old.txt"}});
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

// Names that are no text are deleted by their own bytes when they are due
// and kept when they are not; a folder of such a name empties and goes.
TEST(CleanupE2e, NamesThatAreNoText) {
  Fixture f;
  const auto cleanup = qScopeGuard([&f] {
    TestEnv::run(QStringLiteral("rm"), {QStringLiteral("-rf"), f.Bak});
  });
  const QByteArray names = f.Bak.toUtf8() + "/names";
  const QMap<QByteArray, QByteArray> tree = TestEnv::makeByteNameTree(names);
  for (auto it = tree.begin(); it != tree.end(); ++it) {
    const bool kept = it.key() == "caf\xe9.txt";
    const qint64 t = (kept ? NewTime : OldTime).toSecsSinceEpoch();
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (names + '/' + it.key()).constData(), times, 0), 0);
  }
  const TestEnv::RunResult r = f.Run();
  EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.Log().toStdString();
  EXPECT_EQ(TestEnv::byteTree(names).keys(), QList<QByteArray>{"caf\xe9.txt"})
      << f.Log().toStdString();
  EXPECT_EQ(f.Deleted(), (QStringList{"old.txt", "sub/deep/old.log.gz", "sub/old.doc"}));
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
    // Refusing it is the rule at work, not a failure: a warning, exit code
    // 0, and the status counts only the folder that went.
    SCOPED_TRACE("a root folder that is a link is not followed");
    Fixture f;
    const QString elsewhere = f.Dir + QStringLiteral("/elsewhere");
    WriteFile(elsewhere + QStringLiteral("/keep.txt"), "keep", OldTime);
    Fixture::SetDirTime(elsewhere, OldTime);
    ASSERT_TRUE(QFile::link(elsewhere, f.Bak + QStringLiteral("/linked")));
    f.Task.Subject = csRootDirs;
    EXPECT_EQ(f.Run().exitCode, 0) << f.Log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo(f.Bak + QStringLiteral("/linked")).isSymLink());
    EXPECT_TRUE(f.Log().contains(QStringLiteral("=> Directory \"linked\" not deleted (link)")))
        << f.Log().toStdString();
    EXPECT_TRUE(
        f.Log().contains(QStringLiteral("  Status: OK (1 directory deleted - 3 files deleted)")))
        << f.Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(f.Bak + QStringLiteral("/sub")));
  }
  {
    SCOPED_TRACE("the home folder is never cleaned up");
    Fixture f;
    f.Task.Directory = QDir::homePath();
    EXPECT_EQ(f.Run().exitCode, 2);
    EXPECT_TRUE(f.Deleted().isEmpty());
    EXPECT_TRUE(f.Log().contains(QStringLiteral("is the home folder or holds it")))
        << f.Log().toStdString();
  }
  for (const char *folder : {"bak", "%profile%/bak", "<dir>/%perspath%"}) {
    // Started where "bak" is the backup folder: a relative name, or one
    // with a placeholder, is still no folder the task names.
    SCOPED_TRACE(folder);
    Fixture f;
    f.Task.Directory = QString::fromUtf8(folder).replace(QStringLiteral("<dir>"), f.Dir);
    f.Task.AgeMode = caAll;
    EXPECT_EQ(f.Run(f.Dir).exitCode, 6) << f.Log().toStdString();
    EXPECT_TRUE(f.Deleted().isEmpty());
    EXPECT_TRUE(f.Log().contains(QStringLiteral("  *** Invalid task configuration: ")))
        << f.Log().toStdString();
  }
  {
    SCOPED_TRACE("a missing folder");
    Fixture f;
    f.Task.Directory = f.Dir + QStringLiteral("/nowhere");
    EXPECT_EQ(f.Run().exitCode, 3);
    EXPECT_TRUE(f.Log().contains(QStringLiteral("  *** Could not find directory")));
  }
}

// A source folder the user may not read still holds its files: the copies
// below it are not stale, and nothing else is judged against that base.
TEST(CleanupE2e, ASynchronisationFolderThatCannotBeReadDeletesNothing) {
  if (TestEnv::ranAsNobody([](const QString &Fixture) {
        for (const QString &file : AllFiles)
          if (file != QLatin1String("old.txt"))
            WriteFile(Fixture + QStringLiteral("/src/") + file, "source", OldTime);
        ::chmod(QFile::encodeName(Fixture + QStringLiteral("/src/sub")).constData(), 0);
      }))
    return;
  Fixture f;
  f.Task.AgeMode = caAll;
  f.Task.Sync = cySelect;
  f.Task.SyncDir = TestEnv::unprivilegedFixture() + QStringLiteral("/src");
  EXPECT_EQ(f.Run().exitCode, 3) << f.Log().toStdString();
  EXPECT_EQ(f.Deleted(), QStringList()) << f.Log().toStdString();
  EXPECT_TRUE(f.Log().contains(QStringLiteral("  *** The synchronization directory \"") +
                               f.Task.SyncDir + QStringLiteral("/sub\" cannot be read")))
      << f.Log().toStdString();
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
  EXPECT_TRUE(f.Log().contains(QStringLiteral("File was moved to Trash")));
}

TEST(CleanupE2e, FtpServerFolder) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  const QString bak = server.Root() + QStringLiteral("/bak");
  const auto prepare = [&](Fixture &F) {
    QDir(bak).removeRecursively();
    // Every file is written now; the server's own MFMT sets the ages.
    for (const QString &f : AllFiles) WriteFile(bak + u'/' + f, "data of " + f.toUtf8(), Now);
    auto ftp = MakeClient(server.Port());
    ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
    for (const QString &f : AllFiles) {
      ASSERT_TRUE(ftp->ChangeToDir(QStringLiteral("/bak/") + QFileInfo(f).path()));
      ASSERT_TRUE(ftp->SetTimeStamp(QFileInfo(f).fileName(),
                                    f.contains(QLatin1String("new")) ? NewTime : OldTime, true))
          << ftp->IndyError().toStdString();
    }
    ftp->Disconnect();
    F.Task.CuFtp = true;
    F.Task.Directory.clear();
    F.Task.FtpPar = TestServerParams(server.Port(), QStringLiteral("/bak"));
  };
  for (const SelectionCase &c : CommonCases()) {
    SCOPED_TRACE(c.Name);
    Fixture f(bak);
    prepare(f);
    c.Setup(f);
    const TestEnv::RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.Log().toStdString();
    EXPECT_EQ(f.Deleted(), c.Deleted) << f.Log().toStdString();
    EXPECT_TRUE(f.Log().contains(QStringLiteral("Status: OK"))) << f.Log().toStdString();
    if (c.Deleted.contains(QStringLiteral("sub/deep/old.log.gz"))) {
      EXPECT_FALSE(QFileInfo::exists(bak + QStringLiteral("/sub/deep")));
      EXPECT_TRUE(QFileInfo(bak).isDir());
    }
  }
  {
    // TLS "when offered" from a server that offers none: as the backup and
    // the restore, the login never goes in clear, nothing is deleted, 3.
    SCOPED_TRACE("TLS asked for, the server has none");
    Fixture f(bak);
    prepare(f);
    f.Task.AgeMode = caAll;
    f.Task.FtpPar.SecureMode = fsmExplicitOptional;
    const qsizetype before = server.Commands().size();
    EXPECT_EQ(f.Run().exitCode, 3) << f.Log().toStdString();
    EXPECT_TRUE(f.Deleted().isEmpty());
    EXPECT_TRUE(f.Log().contains(QStringLiteral("  *** Connection to FTP server failed")))
        << f.Log().toStdString();
    const QStringList later = server.Commands().mid(before);
    EXPECT_TRUE(later.contains(QStringLiteral("AUTH TLS"))) << later.join(u' ').toStdString();
    for (const QString &c : later) EXPECT_FALSE(c.startsWith(QLatin1String("PASS")));
  }
  {
    SCOPED_TRACE("the server's root is never cleaned up");
    Fixture f(bak);
    prepare(f);
    f.Task.AgeMode = caAll;
    f.Task.FtpPar.Directory = QStringLiteral("/");
    EXPECT_EQ(f.Run().exitCode, 6) << f.Log().toStdString();
    EXPECT_TRUE(f.Deleted().isEmpty());
    EXPECT_TRUE(f.Log().contains(QStringLiteral("root of the FTP server")))
        << f.Log().toStdString();
  }
  {
    SCOPED_TRACE("synchronised with the sources through a per-drive folder on the server");
    // The sources lie on the drive of the test's folder; its per-drive
    // folder on the server holds their path below that drive.
    const QString src =
        QFileInfo(TestEnv::makeTempDir(QStringLiteral("origin"))).canonicalFilePath();
    const QString drive = DriveOfPath(src);
    const QString name = DriveName(drive);
    ASSERT_EQ(MountedDriveRoot(name), drive) << src.toStdString();
    const QString inDrive =
        QStringLiteral("/bak/Drv") + name + u'/' + src.mid(AddTrailingDelimiter(drive).size());
    QDir(bak).removeRecursively();
    Fixture f(server.Root() + inDrive);
    for (const char *s : {"new.txt", "sub/old.doc", "sub/new.doc", "sub/deep/old.log"})
      WriteFile(src + u'/' + QLatin1String(s), "x");
    f.Task.CuFtp = true;
    f.Task.Directory.clear();
    f.Task.FtpPar = TestServerParams(server.Port(), QStringLiteral("/bak"));
    f.Task.AgeMode = caAll;
    f.Task.Sync = cyOrigin;
    f.Task.DriveIdent = QStringLiteral("Drv?");
    const TestEnv::RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.Log().toStdString();
    EXPECT_EQ(f.Deleted(), QStringList{QStringLiteral("old.txt")}) << f.Log().toStdString();
    // Inside the per-drive folder, compared with the source folder itself:
    // gone from the disk, it cannot tell what is stale.
    f.Task.FtpPar.Directory = inDrive;
    ASSERT_TRUE(QDir(src).removeRecursively());
    EXPECT_EQ(f.Run().exitCode, 3) << f.Log().toStdString();
    EXPECT_EQ(f.Deleted(), QStringList{QStringLiteral("old.txt")});
    EXPECT_TRUE(f.Log().contains(QStringLiteral("  *** The synchronization directory")))
        << f.Log().toStdString();
  }
}

// What lies beside and above the clean-up folder on the server stays, every
// kind of run; "Retain empty directories" and "Retain empty root
// directories" keep the folders they name, emptied; a server that cannot be
// reached deletes nothing and ends with exit code 3.
TEST(CleanupE2e, FtpFolderOnlyItsOwnAndNothingWithoutAConnection) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  const QString root = server.Root();
  const QString bak = root + QStringLiteral("/bak/in");
  const QStringList outside = {QStringLiteral("old.txt"), QStringLiteral("bak/old.doc"),
                               QStringLiteral("bak/in2/old.txt"),
                               QStringLiteral("other/sub/old.txt")};
  const auto prepare = [&](Fixture &F) {
    for (const QString &o : outside) WriteFile(root + u'/' + o, "keep " + o.toUtf8(), OldTime);
    for (const char *d : {"bak/in2", "other", "other/sub"})
      Fixture::SetDirTime(root + u'/' + QLatin1String(d), OldTime);
    F.Task.CuFtp = true;
    F.Task.Directory.clear();
    F.Task.FtpPar = TestServerParams(server.Port(), QStringLiteral("/bak/in"));
  };
  const auto outsideKept = [&] {
    for (const QString &o : outside)
      EXPECT_EQ(TestEnv::readFile(root + u'/' + o), "keep " + o.toUtf8()) << o.toStdString();
    EXPECT_TRUE(QFileInfo(bak).isDir());
  };
  const struct {
    const char *Name;
    TCleanupSubject Subject;
    TCleanupAge Age;
    bool RetainEmpty;
    QStringList Deleted;
    QStringList EmptyFolders;  // kept, with nothing in them
    QStringList GoneFolders;
  } cases[] = {
      {"every file; empty folders go",
       csFiles,
       caAll,
       false,
       {"new.txt", "old.txt", "sub/deep/old.log.gz", "sub/new.doc", "sub/old.doc"},
       {},
       {"sub", "sub/deep"}},
      {"old files; emptied folders retained",
       csFiles,
       caOlderDays,
       true,
       {"old.txt", "sub/deep/old.log.gz", "sub/old.doc"},
       {"sub/deep"},
       {}},
      {"root folders as trees",
       csRootDirs,
       caAll,
       false,
       {"sub/deep/old.log.gz", "sub/new.doc", "sub/old.doc", "~2020-01-01/x.txt"},
       {},
       {"sub", "~2020-01-01"}},
      {"root folders emptied, retained",
       csRootDirs,
       caAll,
       true,
       {"sub/deep/old.log.gz", "sub/new.doc", "sub/old.doc", "~2020-01-01/x.txt"},
       {"sub", "~2020-01-01"},
       {"sub/deep"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    QDir(bak).removeRecursively();
    Fixture f(bak);
    prepare(f);
    f.Task.Subject = c.Subject;
    f.Task.AgeMode = c.Age;
    f.Task.RetainEmptyDirs = c.Subject == csFiles && c.RetainEmpty;
    f.Task.RetainEmptyRoot = c.Subject == csRootDirs && c.RetainEmpty;
    const TestEnv::RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.Log().toStdString();
    EXPECT_EQ(f.Deleted(), c.Deleted) << f.Log().toStdString();
    for (const QString &d : c.EmptyFolders)
      EXPECT_TRUE(QFileInfo(bak + u'/' + d).isDir() &&
                  QDir(bak + u'/' + d).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot))
          << d.toStdString();
    for (const QString &d : c.GoneFolders)
      EXPECT_FALSE(QFileInfo::exists(bak + u'/' + d)) << d.toStdString();
    outsideKept();
  }
  {
    SCOPED_TRACE("a server that cannot be reached");
    PyFtpServer gone;
    ASSERT_TRUE(gone.Running());
    const int port = gone.Port();
    gone.Kill();
    QDir(bak).removeRecursively();
    Fixture f(bak);
    prepare(f);
    f.Task.AgeMode = caAll;
    f.Task.FtpPar.Port = port;
    EXPECT_EQ(f.Run().exitCode, 3) << f.Log().toStdString();
    EXPECT_TRUE(f.Deleted().isEmpty());
    EXPECT_TRUE(f.Log().contains(QStringLiteral("  *** Connection to FTP server failed: ftp://")))
        << f.Log().toStdString();
    EXPECT_FALSE(f.Log().contains(QStringLiteral("Status: OK"))) << f.Log().toStdString();
    outsideKept();
  }
}

namespace {

// A server whose listings name "." and "..", paths up and out, an absolute
// path and a name with a slash beside the real entries; its own DELE and
// RMD change nothing, so the commands tell what the program asked for.
const QString HostileTree = QStringLiteral(R"({
  "/outside": ["-rw-r--r-- 1 u g 5 Jan 01  2020 precious.txt"],
  "/box": ["drwxr-xr-x 1 u g 0 Jan 01  2020 .",
           "drwxr-xr-x 1 u g 0 Jan 01  2020 ..",
           "drwxr-xr-x 1 u g 0 Jan 01  2020 ../outside",
           "-rw-r--r-- 1 u g 5 Jan 01  2020 ../outside/precious.txt",
           "-rw-r--r-- 1 u g 5 Jan 01  2020 /outside/precious.txt",
           "-rw-r--r-- 1 u g 5 Jan 01  2020 f.txt",
           "drwxr-xr-x 1 u g 0 Jan 01  2020 sub",
           "drwxr-xr-x 1 u g 0 Jan 01  2020 a/b"],
  "/box/sub": ["drwxr-xr-x 1 u g 0 Jan 01  2020 ..",
               "-rw-r--r-- 1 u g 5 Jan 01  2020 g.txt"],
  "/box/a": ["drwxr-xr-x 1 u g 0 Jan 01  2020 b"],
  "/box/a/b": ["-rw-r--r-- 1 u g 5 Jan 01  2020 never.txt"]})");

// F's task cleans up Dir on Server.
void CleanUpOnServer(Fixture &F, const TestServer &Server,
                     const QString &Dir = QStringLiteral("/box")) {
  F.Task.CuFtp = true;
  F.Task.Directory.clear();
  F.Task.FtpPar = TestServerParams(Server.Port(), Dir);
}

QStringList Deletions(const TestServer &Server) {
  QStringList d;
  for (const QString &c : Server.Commands())
    if (c.startsWith(QLatin1String("DELE")) || c.startsWith(QLatin1String("RMD"))) d << c;
  return d;
}

}  // namespace

// Odd listings never lead a clean-up out of its folder on the server; a
// connection for the deletion that the server refuses deletes nothing.
TEST(CleanupE2e, FtpListingsNeverLeadOutOfTheFolder) {
  const struct {
    const char *Name;
    TCleanupSubject Subject;
    QStringList Asked;
  } cases[] = {
      {"files", csFiles, {"DELE f.txt", "DELE g.txt"}},
      {"root folders", csRootDirs, {"DELE g.txt", "RMD sub"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    FakeFtpServer server({}, HostileTree);
    ASSERT_TRUE(server.Running());
    Fixture f;
    CleanUpOnServer(f, server);
    f.Task.Subject = c.Subject;
    f.Task.AgeMode = caAll;
    const TestEnv::RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.Log().toStdString();
    EXPECT_EQ(Deletions(server), c.Asked) << server.Commands().join(u' ').toStdString();
    for (const QString &cmd : server.Commands()) {
      EXPECT_FALSE(cmd.contains(QLatin1String("outside")) || cmd.contains(QLatin1String("never")) ||
                   cmd == QLatin1String("CWD a") || cmd.contains(QLatin1String("a/b")) ||
                   cmd.contains(QLatin1String("..")))
          << cmd.toStdString();
    }
  }
  {
    SCOPED_TRACE("the deletion's connection refused");
    FakeFtpServer server({QStringLiteral("--logins"), QStringLiteral("1")}, HostileTree);
    ASSERT_TRUE(server.Running());
    Fixture f;
    CleanUpOnServer(f, server);
    f.Task.AgeMode = caAll;
    EXPECT_EQ(f.Run().exitCode, 3) << f.Log().toStdString();
    EXPECT_TRUE(Deletions(server).isEmpty()) << server.Commands().join(u' ').toStdString();
    // The scan's own login went through: it listed the folder.
    EXPECT_FALSE(server.Commands().filter(QStringLiteral("LIST")).isEmpty());
    EXPECT_TRUE(f.Log().contains(QStringLiteral("  *** Connection to FTP server failed: ftp://")))
        << f.Log().toStdString();
    EXPECT_TRUE(f.Log().contains(
        QStringLiteral("  Status: Connection to FTP server failed (No files deleted)")))
        << f.Log().toStdString();
  }
}

// A stop (SIGTERM) while the server deletes a file: that file's answer is
// taken, nothing further is deleted, no emptied folder is removed, and the
// run ends as cancelled.
TEST(CleanupE2e, FtpStopDeletesNothingFurther) {
  FakeFtpServer server({QStringLiteral("--slow-dele"), QStringLiteral("1")}, HostileTree);
  ASSERT_TRUE(server.Running());
  Fixture f;
  CleanUpOnServer(f, server);
  f.Task.AgeMode = caAll;
  const QString file = f.Dir + QStringLiteral("/t.cuj");
  ASSERT_TRUE(WriteCleanupTaskFile(file, f.Task));
  QProcess program;
  program.start(Program, {QStringLiteral("-clean"), file, QStringLiteral("-prompt:quiet")});
  ASSERT_TRUE(program.waitForStarted());
  for (int i = 0; i < 3000 && Deletions(server).isEmpty() && program.state() == QProcess::Running;
       ++i)
    QThread::msleep(10);
  ASSERT_EQ(Deletions(server).size(), 1) << server.Commands().join(u' ').toStdString();
  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 5) << program.readAllStandardError().constData();
  EXPECT_EQ(Deletions(server), QStringList{QStringLiteral("DELE f.txt")})
      << server.Commands().join(u' ').toStdString();
  EXPECT_TRUE(f.Log().contains(QStringLiteral("  Status: Canceled by user")))
      << f.Log().toStdString();
}

// A server that refuses every step back up (CDUP) still has every folder of
// the clean-up folder looked at, each where it is: the old files of both
// sibling folders go, the new one stays.
TEST(CleanupE2e, FtpWalkNeedsNoStepUp) {
  FakeFtpServer server({QStringLiteral("--refuse-cdup")},
                       QStringLiteral(R"({
    "/box": ["drwxr-xr-x 1 u g 0 Jan 01  2020 a",
             "drwxr-xr-x 1 u g 0 Jan 01  2020 b"],
    "/box/a": ["drwxr-xr-x 1 u g 0 Jan 01  2020 b",
               "-rw-r--r-- 1 u g 5 Jan 01  2020 one.txt"],
    "/box/a/b": ["-rw-r--r-- 1 u g 5 Jan 01  2020 two.txt"],
    "/box/b": ["-rw-r--r-- 1 u g 5 Jan 01  2020 three.txt",
               "-rw-r--r-- 1 u g 5 )") +
                           Now.toLocalTime().toString(QStringLiteral("MMM dd hh:mm")) +
                           QStringLiteral(R"( fresh.txt"]})"));
  ASSERT_TRUE(server.Running());
  Fixture f;
  CleanUpOnServer(f, server);
  f.Task.RetainEmptyDirs = true;
  const TestEnv::RunResult r = f.Run();
  EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.Log().toStdString();
  QStringList deleted;
  QString where;
  for (const QString &c : server.Commands()) {
    if (c.startsWith(QLatin1String("CWD "))) where = c.mid(4);
    if (c.startsWith(QLatin1String("DELE "))) deleted << JoinFtpPath(where, c.mid(5));
  }
  EXPECT_EQ(deleted,
            (QStringList{QStringLiteral("/box/a/one.txt"), QStringLiteral("/box/a/b/two.txt"),
                         QStringLiteral("/box/b/three.txt")}))
      << server.Commands().join(u' ').toStdString();
}

// The report mail of a clean-up on a server, as a local one has it: the
// subject, the server's folder and the status with its counts; a server that
// cannot be reached sends the failure, marked as an error.
TEST(CleanupE2e, FtpReportMail) {
  if (!TestEnv::haveSmtpServer()) GTEST_SKIP() << "python3-aiosmtpd missing";
  TestEnv::SmtpTestServer smtp({});
  ASSERT_GT(smtp.Port(), 0);
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  const QString bak = server.Root() + QStringLiteral("/bak");
  const struct {
    const char *Name;
    bool Reachable;
    int ExitCode;
    QStringList InBody;
  } cases[] = {
      {"done", true, 0, {"  Directory: ftp://", "  Status: OK (3 files deleted)"}},
      {"no connection", false, 3, {"  *** Connection to FTP server failed: ftp://"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const qsizetype before = smtp.Events(QStringLiteral("message")).size();
    QDir(bak).removeRecursively();
    Fixture f(bak);
    f.Task.CuFtp = true;
    f.Task.Directory.clear();
    f.Task.FtpPar = TestServerParams(c.Reachable ? server.Port() : 1, QStringLiteral("/bak"));
    f.Task.MailMode = mmAlways;
    TestEnv::mailToServer(f.Task.MailData, smtp);
    EXPECT_EQ(f.Run().exitCode, c.ExitCode) << f.Log().toStdString();
    const QList<QJsonObject> messages = smtp.Events(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), before + 1);
    const QJsonObject mail =
        TestEnv::parseMail(messages.last().value(QStringLiteral("file")).toString());
    EXPECT_TRUE(mail.value(QStringLiteral("headers"))
                    .toObject()
                    .value(QStringLiteral("Subject"))
                    .toString()
                    .startsWith(QStringLiteral("Corvane: Cleanup on ")));
    const QString body = QString::fromUtf8(
        TestEnv::partData(mail.value(QStringLiteral("parts")).toArray().first().toObject()));
    for (const QString &line : c.InBody) EXPECT_TRUE(body.contains(line)) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("secret"))) << body.toStdString();
  }
}

// Links in the clean-up folder that the server lists as links (LIST "l"
// lines) are neither followed nor deleted, as in a local folder: what they
// lead to stays, and so do they.
TEST(CleanupE2e, FtpLinksAreNeitherFollowedNorDeleted) {
  PyServerOptions options;
  options.NoMlsd = true;
  PyFtpServer server(options);
  ASSERT_TRUE(server.Running());
  const QString root = server.Root();
  const QString bak = root + QStringLiteral("/bak");
  Fixture f(bak);
  CleanUpOnServer(f, server, QStringLiteral("/bak"));
  f.Task.AgeMode = caAll;
  WriteFile(root + QStringLiteral("/outside.txt"), "keep", OldTime);
  WriteFile(root + QStringLiteral("/other/old.txt"), "keep", OldTime);
  ASSERT_TRUE(
      QFile::link(root + QStringLiteral("/outside.txt"), bak + QStringLiteral("/link.txt")));
  ASSERT_TRUE(QFile::link(root + QStringLiteral("/other"), bak + QStringLiteral("/linkdir")));
  const TestEnv::RunResult r = f.Run();
  EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.Log().toStdString();
  EXPECT_EQ(f.Deleted(), (QStringList{"new.txt", "old.txt", "sub/deep/old.log.gz", "sub/new.doc",
                                      "sub/old.doc"}))
      << f.Log().toStdString();
  EXPECT_TRUE(QFileInfo(bak + QStringLiteral("/link.txt")).isSymLink());
  EXPECT_TRUE(QFileInfo(bak + QStringLiteral("/linkdir")).isSymLink());
  EXPECT_EQ(TestEnv::readFile(root + QStringLiteral("/outside.txt")), "keep");
  EXPECT_EQ(TestEnv::readFile(root + QStringLiteral("/other/old.txt")), "keep");
}
