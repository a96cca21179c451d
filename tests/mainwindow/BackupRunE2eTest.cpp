// The real program runs backup task files from start to end without a
// display: every backup method over a fixture tree, compared with the
// destination layout, the exit code, the status written back into the task
// file and the log; a second run that finds nothing changed; "-mode:"; a
// run killed in the middle.

#include "ArchiveState.h"
#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "FileUtils.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "MainProgramE2e.h"
#include "OtherProgramLock.h"
#include "SmtpTestServer.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <sys/mount.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString WithoutTrailing(QString Path) {
  while (Path.size() > 1 && Path.endsWith(u'/')) Path.chop(1);
  return Path;
}

// Relative path -> content of every file below Root (folders as "dir/").
QMap<QString, QByteArray> TreeOf(const QString &Root) {
  QMap<QString, QByteArray> tree;
  QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString rel = QDir(Root).relativeFilePath(path);
    if (it.fileInfo().isDir())
      tree.insert(rel + u'/', QByteArray());
    else
      tree.insert(rel, TestEnv::readFile(path));
  }
  return tree;
}

QStringList ZipNames(const QString &Zip) {
  const TestEnv::RunResult r = TestEnv::run(QStringLiteral("zipinfo"), {"-1", Zip});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  QStringList names = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
  names.sort();
  return names;
}

QByteArray ZipEntry(const QString &Zip, const QString &Name) {
  return TestEnv::run(QStringLiteral("unzip"), {"-p", Zip, Name}).out;
}

struct RunFixture {
  RunFixture() {
    Dir = TestEnv::makeTempDir(QStringLiteral("run"));
    Src = Dir + QStringLiteral("/data/Docs");
    Dest = Dir + QStringLiteral("/backup");
    Logs = Dir + QStringLiteral("/logs");
    TaskFile = Dir + QStringLiteral("/task.buj");
    TestEnv::writeFile(Src + QStringLiteral("/a.txt"), "alpha\n");
    TestEnv::writeFile(Src + QStringLiteral("/sub/b.dat"), QByteArray(70000, 'b'));
    TestEnv::writeFile(Src + QStringLiteral("/sub/deeper/c with blank.txt"), "gamma");
    TestEnv::writeFile(Src + QStringLiteral("/.hidden"), "hidden");
    Task.Destination = Dest;
    TExtensionList entry;
    entry.VPath = entry.SPath = Src;
    entry.Selected = true;
    Task.DirList.push_back(entry);
    Task.TaskProtMode = 2;
    Task.TaskLogName = QStringLiteral("task.log");
  }

  void Save() {
    QString error;
    ASSERT_TRUE(WriteTaskFile(Task, TaskFile, nullptr, &error)) << error.toStdString();
  }

  TestEnv::RunResult Run(const QStringList &Extra = {}) {
    QStringList args{QStringLiteral("-force"), TaskFile, QStringLiteral("-hide"),
                     QStringLiteral("-prompt:quiet"), QStringLiteral("-logdir:") + Logs};
    args << Extra;
    return TestEnv::run(Program, args);
  }

  QString LogText() const {
    return QString::fromUtf8(TestEnv::readFile(Logs + QStringLiteral("/task.log")));
  }

  TMemIniFile Ini() const { return TMemIniFile(TaskFile); }

  // The source's path below its drive, and its drive folder, as the
  // destination layouts name them.
  QString Below() const {
    const QString drive = DriveOfPath(Src);
    return WithoutTrailing(MakeRelativePath(AddTrailingDelimiter(drive), Src));
  }
  QString DriveDir() const {
    return WithoutTrailing(MakeDriveDirName(Task.DriveId, DriveOfPath(Src)));
  }
  // The copies of the source folder in the layout of method 1.
  QString Copies() const { return Dest + u'/' + Below(); }

  QString Dir, Src, Dest, Logs, TaskFile;
  TBackupTaskModel Task;
};

// The files of the fixture below a folder prefix.
QMap<QString, QByteArray> Expected(const QString &Prefix) {
  const QString p = Prefix.isEmpty() ? QString() : Prefix + u'/';
  QMap<QString, QByteArray> tree;
  tree.insert(p + QStringLiteral("a.txt"), "alpha\n");
  tree.insert(p + QStringLiteral(".hidden"), "hidden");
  tree.insert(p + QStringLiteral("sub/b.dat"), QByteArray(70000, 'b'));
  tree.insert(p + QStringLiteral("sub/deeper/c with blank.txt"), "gamma");
  return tree;
}

QMap<QString, QByteArray> FilesOnly(const QMap<QString, QByteArray> &Tree) {
  QMap<QString, QByteArray> files;
  for (auto it = Tree.begin(); it != Tree.end(); ++it)
    if (!it.key().endsWith(u'/') && it.key() != QLatin1String("$TimeStamp.cvu"))
      files.insert(it.key(), it.value());
  return files;
}

}  // namespace

// The separate-files methods: the tree arrives where the method puts it,
// the status goes back into the task file, and a second run copies nothing.
TEST(BackupRunE2e, SeparateFileMethodsLayOutTheTree) {
  ASSERT_TRUE(NoDisplay);
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    RunFixture f;
    f.Task.DestMode = mode;
    f.Save();
    const TestEnv::RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    QString prefix;
    switch (mode) {
      case 0: prefix = f.DriveDir() + u'/' + f.Below(); break;
      case 1: prefix = f.Below(); break;
      case 2: prefix.clear(); break;
      default: prefix = QStringLiteral("Docs"); break;
    }
    EXPECT_EQ(FilesOnly(TreeOf(f.Dest)), Expected(prefix));
    const QString log = f.LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("4 files copied"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Status: OK"))) << log.toStdString();

    const TMemIniFile ini = f.Ini();
    EXPECT_EQ(ini.ReadInteger("Global", "BackupCount", 0), 2);
    EXPECT_EQ(ini.ReadInteger("Global", "LastResult", -1), int(brOK));
    EXPECT_FALSE(ini.ReadString("Global", "LastBackup", QString()).isEmpty());

    // Nothing changed: nothing is copied, and the task counts its runs.
    const TestEnv::RunResult again = f.Run();
    ASSERT_EQ(again.exitCode, 0) << again.err.constData();
    const QString log2 = f.LogText().mid(log.size());
    EXPECT_TRUE(log2.contains(QStringLiteral("No files copied"))) << log2.toStdString();
    EXPECT_EQ(f.Ini().ReadInteger("Global", "BackupCount", 0), 3);
  }
}

TEST(BackupRunE2e, ZipMethodsWriteTheirArchives) {
  const QString zipName = QStringLiteral("Backup-%date%");
  const QString date = QDate::currentDate().toString(Qt::ISODate);
  for (int mode : {4, 5, 6, 7}) {
    SCOPED_TRACE(mode);
    RunFixture f;
    f.Task.DestMode = mode;
    f.Task.ZipName = mode == 5 ? QStringLiteral("<root directory>-%date%") : zipName;
    f.Task.Compress = true;
    f.Save();
    const TestEnv::RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    const QString archive = QStringLiteral("Backup-") + date + QStringLiteral(".zip");
    const QMap<QString, QByteArray> tree = FilesOnly(TreeOf(f.Dest));
    if (mode == 4) {
      ASSERT_EQ(tree.keys(), QStringList{archive});
      const QString zip = f.Dest + u'/' + archive;
      const QStringList names = ZipNames(zip);
      const QString b = f.Below() + u'/';
      EXPECT_TRUE(names.contains(b + QStringLiteral("sub/deeper/c with blank.txt")))
          << names.join(u' ').toStdString();
      EXPECT_EQ(ZipEntry(zip, b + QStringLiteral("sub/b.dat")), QByteArray(70000, 'b'));
      EXPECT_EQ(TestEnv::run("unzip", {"-tq", zip}).exitCode, 0);
    } else if (mode == 5) {
      const QString name = QStringLiteral("Docs-") + date + QStringLiteral(".zip");
      ASSERT_EQ(tree.keys(), QStringList{name});
      const QStringList names = ZipNames(f.Dest + u'/' + name);
      EXPECT_TRUE(names.contains(QStringLiteral("a.txt"))) << names.join(u' ').toStdString();
      EXPECT_TRUE(names.contains(QStringLiteral("sub/deeper/c with blank.txt")));
    } else {
      const QString prefix = mode == 6 ? f.DriveDir() + u'/' + f.Below() + u'/' : f.Below() + u'/';
      // One archive per directory, each holding that directory's files.
      for (const QString &sub : {QString(), QStringLiteral("sub/"), QStringLiteral("sub/deeper/")})
        EXPECT_TRUE(tree.contains(prefix + sub + archive)) << (prefix + sub).toStdString();
      EXPECT_EQ(ZipEntry(f.Dest + u'/' + prefix + QStringLiteral("sub/deeper/") + archive,
                         QStringLiteral("c with blank.txt")),
                "gamma");
    }
    // No temporary archive is left behind.
    for (const QString &name : tree.keys())
      EXPECT_FALSE(name.contains(QStringLiteral(".tmp"))) << name.toStdString();
  }
}

// An archive with a segment size is written in ".z01", ".z02" ... segments
// and the ".zip" last, which zip joins and unzip reads back.
TEST(BackupRunE2e, ArchiveInSegments) {
  RunFixture f;
  f.Task.DestMode = 4;
  f.Task.ZipName = QStringLiteral("parts");
  f.Task.Compress = false;
  f.Task.MaxZipSize = 65536;
  TestEnv::writeFile(f.Src + QStringLiteral("/sub/e.bin"), QByteArray(90000, 'e'));
  f.Save();
  const TestEnv::RunResult r = f.Run();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  const QStringList parts = FilesOnly(TreeOf(f.Dest)).keys();
  EXPECT_EQ(parts, (QStringList{"parts.z01", "parts.z02", "parts.zip"}))
      << parts.join(u' ').toStdString();
  const QString whole = f.Dir + QStringLiteral("/whole.zip");
  const TestEnv::RunResult join =
      TestEnv::run("zip", {"-q", "-s", "0", f.Dest + QStringLiteral("/parts.zip"), "--out", whole});
  ASSERT_EQ(join.exitCode, 0) << join.out.constData() << join.err.constData();
  EXPECT_EQ(TestEnv::run("unzip", {"-tq", whole}).exitCode, 0);
  EXPECT_EQ(ZipEntry(whole, f.Below() + QStringLiteral("/sub/e.bin")), QByteArray(90000, 'e'));
}

namespace {

// One AES-256 zip archive "secret.zip" with the password "correct horse
// battery".
void MakeEncryptedZipTask(RunFixture &f) {
  f.Task.DestMode = 4;
  f.Task.ZipName = QStringLiteral("secret");
  f.Task.Encrypt = 3;
  f.Task.FixPassword = true;
  f.Task.CryptPwd = QStringLiteral("correct horse battery");
}

}  // namespace

TEST(BackupRunE2e, EncryptedArchiveOpensWith7z) {
  if (!TestEnv::haveProgram("7z")) GTEST_SKIP() << "7z missing";
  RunFixture f;
  MakeEncryptedZipTask(f);
  f.Save();
  const TestEnv::RunResult r = f.Run();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  const QString zip = f.Dest + QStringLiteral("/secret.zip");
  EXPECT_EQ(TestEnv::run("7z", {"t", "-pcorrect horse battery", zip}).exitCode, 0);
  EXPECT_NE(TestEnv::run("7z", {"t", "-pwrong", zip}).exitCode, 0);
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("(Encrypted)")));
}

// Small files go out whole from the data read and deflated ahead; a file
// above the limit of whole buffers (12 MiB) in chunks deflated on several
// threads, each encrypted as it comes back. 7-Zip checks every code and CRC
// and gives back the very bytes of each.
TEST(BackupRunE2e, EncryptedLargeAndSmallFilesComeBackFrom7z) {
  if (!TestEnv::haveProgram("7z")) GTEST_SKIP() << "7z missing";
  RunFixture f;
  MakeEncryptedZipTask(f);
  // Text and noise in turn: chunks that deflate well and chunks that do not.
  quint32 seed = 12345;
  const auto noise = [&seed](qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    for (char &c : b) c = char((seed = seed * 1103515245u + 12345u) >> 24);
    return b;
  };
  QByteArray big;
  for (int i = 0; big.size() < (13 << 20); ++i)
    big += i % 2 ? noise(300000) : QByteArray::number(i).repeated(40000);
  TestEnv::writeFile(f.Src + QStringLiteral("/big.bin"), big);
  QList<QByteArray> small;
  for (int i = 0; i < 40; ++i) {
    small.push_back(noise(i * 997) + QByteArray(i * 1500, char('a' + i % 26)));
    TestEnv::writeFile(f.Src + QStringLiteral("/many/f%1.dat").arg(i), small.back());
  }
  f.Save();
  const TestEnv::RunResult r = f.Run();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  const QString zip = f.Dest + QStringLiteral("/secret.zip");
  const QString pwd = QStringLiteral("-pcorrect horse battery");
  EXPECT_EQ(TestEnv::run("7z", {"t", pwd, zip}).exitCode, 0);
  const auto entry = [&](const QString &Name) {
    return TestEnv::run("7z", {"x", "-so", pwd, zip, f.Below() + u'/' + Name}).out;
  };
  EXPECT_TRUE(entry(QStringLiteral("big.bin")) == big);
  for (int i : {0, 1, 17, 39})
    EXPECT_TRUE(entry(QStringLiteral("many/f%1.dat").arg(i)) == small[i]) << i;
}

// Unattended, a task that encrypts but stores no password cannot run: it
// fails, says why, and writes the failure into the task file.
TEST(BackupRunE2e, QuietRunWithoutStoredPasswordFails) {
  RunFixture f;
  f.Task.DestMode = 1;
  f.Task.Encrypt = 1;
  f.Save();
  const TestEnv::RunResult r = f.Run();
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_FALSE(QFileInfo::exists(f.Dest + u'/' + f.Below()));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("No encryption password specified!")));
  EXPECT_EQ(f.Ini().ReadInteger("Global", "LastResult", -1), int(brError));
}

TEST(BackupRunE2e, ExitCodesOfFailedRuns) {
  {
    // A task file that does not exist.
    RunFixture f;
    const TestEnv::RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
  }
  {
    // A source that is gone: the other entries still run.
    RunFixture f;
    f.Task.DestMode = 1;
    TExtensionList missing;
    missing.VPath = missing.SPath = f.Dir + QStringLiteral("/gone");
    f.Task.DirList.push_back(missing);
    f.Save();
    const TestEnv::RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 3) << f.LogText().toStdString();
    EXPECT_EQ(FilesOnly(TreeOf(f.Dest)), Expected(f.Below()));
  }
  {
    // A destination that cannot be written.
    RunFixture f;
    TestEnv::writeFile(f.Dir + QStringLiteral("/file"), "x");
    f.Task.Destination = f.Dir + QStringLiteral("/file/backup");
    f.Save();
    const TestEnv::RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 2) << f.LogText().toStdString();
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("not available for backup!")));
  }
  {
    // No destination at all.
    RunFixture f;
    f.Task.Destination.clear();
    f.Save();
    EXPECT_EQ(f.Run().exitCode, 6);
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("Invalid task configuration")));
  }
}

// A source on a removable volume that is not plugged in: its task file
// keeps the label, the run looks for the volume and, finding none, logs the
// entry by its label, fails it with exit code 3 and backs up the others.
TEST(BackupRunE2e, SourceOnAnUnpluggedVolumeIsLookedForByItsLabel) {
  RunFixture f;
  f.Task.DestMode = 1;
  TExtensionList stick;
  stick.VPath = stick.SPath = f.Dir + QStringLiteral("/media/CVSTICK/photos");
  stick.VName = QStringLiteral("CVSTICK");
  stick.Selected = true;
  f.Task.DirList.push_back(stick);
  f.Save();
  ASSERT_EQ(f.Ini().ReadString(QStringLiteral("Dir001"), QStringLiteral("Volume"), QString()),
            QStringLiteral("CVSTICK"));
  const TestEnv::RunResult r = f.Run();
  const QString log = f.LogText();
  EXPECT_EQ(r.exitCode, 3) << log.toStdString();
  EXPECT_EQ(FilesOnly(TreeOf(f.Dest)), Expected(f.Below())) << log.toStdString();
  const QString below = WithoutTrailing(
      MakeRelativePath(AddTrailingDelimiter(DriveOfPath(stick.SPath)), stick.SPath));
  EXPECT_TRUE(log.contains(QStringLiteral("Source: :CVSTICK:/") + below)) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Error accessing directory: \"") + stick.SPath))
      << log.toStdString();
  // The label is still in the task file after the run wrote its status.
  EXPECT_EQ(f.Ini().ReadString(QStringLiteral("Dir001"), QStringLiteral("Volume"), QString()),
            QStringLiteral("CVSTICK"));
}

// The mail report of a run is dated in the zone the program runs in (TZ),
// as a mail client reads the header: half-hour and 45-minute offsets,
// west and east of UTC, one of them in daylight saving time today or not.
TEST(BackupRunE2e, MailReportDatedInTheLocalZone) {
  if (!TestEnv::haveSmtpServer()) GTEST_SKIP() << "python3-aiosmtpd missing";
  TestEnv::SmtpTestServer server({});
  ASSERT_GT(server.Port(), 0);
  const QByteArray oldTz = qgetenv("TZ");
  const auto restore = qScopeGuard([&] {
    if (oldTz.isNull())
      qunsetenv("TZ");
    else
      qputenv("TZ", oldTz);
  });
  const char *zones[] = {"Asia/Kolkata", "America/St_Johns", "Australia/Adelaide", "Asia/Kathmandu",
                         "Europe/Berlin"};
  int sent = 0;
  for (const char *zone : zones) {
    SCOPED_TRACE(zone);
    RunFixture f;
    f.Task.DestMode = 1;
    f.Task.MailMode = mmAlways;
    TestEnv::mailToServer(f.Task.MailData, server);
    f.Save();
    qputenv("TZ", zone);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const TestEnv::RunResult r = f.Run();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(r.exitCode, 0) << f.LogText().toStdString();
    const QList<QJsonObject> messages = server.Events(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), ++sent);
    const QJsonObject mail = TestEnv::parseMail(messages.last().value("file").toString());
    const QJsonObject date = mail.value("date").toObject();
    ASSERT_FALSE(date.isEmpty())
        << mail.value("headers").toObject().value("Date").toString().toStdString();
    const qint64 epoch = qint64(date.value("epoch").toDouble());
    EXPECT_GE(epoch, before - 1);
    EXPECT_LE(epoch, after);
    EXPECT_EQ(date.value("offset").toInt(),
              QTimeZone(zone).offsetFromUtc(QDateTime::fromSecsSinceEpoch(epoch)));
  }
}

// "Print automatically after backup": the run's log goes to the print
// spooler ("lp"); a spooler that refuses the job is named in the log and on
// the standard error output, and the run does not end with exit code 0.
TEST(BackupRunE2e, PrintAfterBackupGoesToTheSpooler) {
  const QByteArray oldPath = qgetenv("PATH");
  const auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });
  struct Case {
    const char *Name;
    int LpExit;
  };
  for (const Case c : {Case{"printed", 0}, Case{"refused", 1}}) {
    SCOPED_TRACE(c.Name);
    const QString spooler = TestEnv::fakeLp(c.LpExit, "lp: The printer is not responding.");
    qputenv("PATH", QFile::encodeName(spooler) + ':' + oldPath);
    RunFixture f;
    f.Task.DestMode = 1;
    f.Task.TaskProtMode = 1 | 0x40;
    f.Save();
    const TestEnv::RunResult r = f.Run();
    const QString printed = QString::fromUtf8(TestEnv::readFile(spooler + "/lp.data"));
    EXPECT_TRUE(printed.contains("Source: " + f.Src)) << printed.toStdString();
    EXPECT_FALSE(printed.startsWith(QChar(0xFEFF)));
    EXPECT_EQ(TestEnv::readFile(spooler + "/lp.args"), "-t\ntask\n");
    const QString failure = "The log could not be printed: lp: The printer is not responding.";
    if (c.LpExit == 0) {
      EXPECT_EQ(r.exitCode, 0) << r.err.constData();
      EXPECT_FALSE(f.LogText().contains(failure));
    } else {
      EXPECT_EQ(r.exitCode, 4) << r.err.constData();
      EXPECT_TRUE(f.LogText().contains("  *** " + failure)) << f.LogText().toStdString();
      EXPECT_TRUE(QString::fromUtf8(r.err).contains(failure)) << r.err.constData();
    }
  }
}

// Several task files after "-force" run one after the other.
TEST(BackupRunE2e, SeveralTaskFilesRunInTurn) {
  RunFixture a, b;
  a.Task.DestMode = 1;
  a.Save();
  b.Task.DestMode = 2;
  b.Save();
  const TestEnv::RunResult r =
      TestEnv::run(Program, {"-force", a.TaskFile, b.TaskFile, "-hide", "-prompt:quiet"});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(FilesOnly(TreeOf(a.Dest)), Expected(a.Below()));
  EXPECT_EQ(FilesOnly(TreeOf(b.Dest)), Expected(QString()));
}

// "-mode:" makes the run a full, differential or incremental one, whatever
// the task says.
TEST(BackupRunE2e, ModeOptionChoosesTheBackupKind) {
  RunFixture f;
  f.Task.DestMode = 1;
  f.Save();
  ASSERT_EQ(f.Run({"-mode:full"}).exitCode, 0);
  EXPECT_TRUE(f.LogText().contains(QStringLiteral(" (F)"))) << f.LogText().toStdString();
  ASSERT_EQ(f.Run({"-mode:incremental", "-backupdir:incr"}).exitCode, 0);
  EXPECT_TRUE(f.LogText().contains(QStringLiteral(" (I)")));
  // An incremental run after the full one has nothing new to copy.
  EXPECT_TRUE(FilesOnly(TreeOf(f.Dest + QStringLiteral("/incr"))).isEmpty())
      << f.LogText().toStdString();
}

namespace {

// The bytes the running process Pid has written so far into a file it
// holds open below Folder (a copy under way, named or not yet named); -1
// while it holds none.
qint64 BytesBeingWritten(qint64 Pid, const QString &Folder) {
  const QString fds = QStringLiteral("/proc/%1/fd").arg(Pid);
  qint64 most = -1;
  for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System)) {
    const QString path = fds + u'/' + fd;
    if (!QFile::symLinkTarget(path).startsWith(Folder + u'/')) continue;
    struct stat st {};  // of the file the descriptor holds, named or not
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
      most = qMax<qint64>(most, st.st_size);
  }
  return most;
}

// Waits until P is in the middle of writing a file below Folder (Bytes
// written at least): by then the run is under way, its signal handlers are
// in place, and the file is cut short if the run ends now. The ceiling is
// generous for a loaded machine; a run that has ended fails at once.
bool AwaitCopyUnderWay(QProcess &P, const QString &Folder, qint64 Bytes) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 120000) {
    if (P.state() != QProcess::Running) return false;
    if (BytesBeingWritten(P.processId(), Folder) >= Bytes) return true;
    QThread::msleep(20);
  }
  return false;
}

}  // namespace

// A run killed with SIGKILL leaves no lock that keeps the next one from
// running, and no file cut short under its final name.
TEST(BackupRunE2e, KilledRunLeavesNothingHalfDone) {
  RunFixture f;
  f.Task.DestMode = 1;
  f.Task.MaxRate = 512;  // kByte/s: the big file takes about twelve seconds
  QByteArray big(6 * 1024 * 1024, '\0');
  for (int i = 0; i < big.size(); ++i) big[i] = char((unsigned(i) * 7919u) >> 3);
  TestEnv::writeFile(f.Src + QStringLiteral("/big.bin"), big);
  f.Save();
  QProcess p;
  p.start(Program, {"-force", f.TaskFile, "-hide", "-prompt:quiet", "-logdir:" + f.Logs});
  ASSERT_TRUE(p.waitForStarted());
  const QString folder = f.Dest + u'/' + f.Below();
  const QString target = folder + QStringLiteral("/big.bin");
  ASSERT_TRUE(AwaitCopyUnderWay(p, folder, 256 * 1024)) << p.readAllStandardError().constData();
  ::kill(pid_t(p.processId()), SIGKILL);
  p.waitForFinished();
  EXPECT_FALSE(QFileInfo::exists(target));

  // SIGTERM (systemd, kill) cancels the next run cleanly: exit code 5, the
  // log closed with its end, still no file cut short.
  p.start(Program, {"-force", f.TaskFile, "-hide", "-prompt:quiet", "-logdir:" + f.Logs});
  ASSERT_TRUE(p.waitForStarted());
  ASSERT_TRUE(AwaitCopyUnderWay(p, folder, 256 * 1024)) << p.readAllStandardError().constData();
  p.terminate();
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 5) << p.readAllStandardError().constData();
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Canceled by user")))
      << f.LogText().toStdString();

  f.Task.MaxRate = 0;
  f.Save();
  const TestEnv::RunResult r = f.Run();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  EXPECT_EQ(TestEnv::readFile(target), big);
}

// Synchronisation: a file deleted from the source leaves the destination
// at the next run; clearing empties a full backup's folder first.
TEST(BackupRunE2e, SynchronisationAndClearing) {
  {
    RunFixture f;
    f.Task.DestMode = 1;
    f.Task.SyncMode = 1;
    f.Save();
    ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
    ASSERT_TRUE(QFile::remove(f.Src + QStringLiteral("/sub/b.dat")));
    const TestEnv::RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    QMap<QString, QByteArray> expected = Expected(f.Below());
    expected.remove(f.Below() + QStringLiteral("/sub/b.dat"));
    EXPECT_EQ(FilesOnly(TreeOf(f.Dest)), expected);
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("Synchronization: 1 file deleted")))
        << f.LogText().toStdString();
  }
  {
    RunFixture f;
    f.Task.DestMode = 3;
    f.Save();
    TestEnv::writeFile(f.Dest + QStringLiteral("/Docs/stale.txt"), "old");
    ASSERT_EQ(f.Run({"-mode:differential"}).exitCode, 0) << f.LogText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(f.Dest + QStringLiteral("/Docs/stale.txt")));
    EXPECT_TRUE(QFileInfo::exists(f.Dest + QStringLiteral("/$TimeStamp.cvu")));
  }
}

// With a display the same command line runs the same backup (here on Qt's
// offscreen platform) and ends with the run's exit code.
TEST(BackupRunE2e, RunsTheSameWithAnOffscreenDisplay) {
  RunFixture f;
  f.Task.DestMode = 1;
  f.Save();
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
  p.setProcessEnvironment(env);
  p.start(Program, {"-force", f.TaskFile, "-hide", "-prompt:quiet", "-logdir:" + f.Logs});
  ASSERT_TRUE(p.waitForFinished(60000)) << p.readAllStandardError().constData();
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
  EXPECT_EQ(FilesOnly(TreeOf(f.Dest)), Expected(f.Below()));
}

// "Delete previous log entries" of a task without a usable name of its own
// (the name cleared, or a placeholder without a value): the run writes
// into the task's own log, and the log that every other task shares keeps
// its history.
TEST(BackupRunE2e, DeletingPreviousLogEntriesSparesTheSharedLog) {
  for (const QString &name :
       {QString(), QStringLiteral("%taskname%"), QStringLiteral("%dest%/x")}) {
    SCOPED_TRACE(name.toStdString());
    RunFixture other;
    other.Task.TaskLogName.clear();
    other.Save();
    ASSERT_EQ(other.Run().exitCode, 0);
    const QStringList logs = QDir(other.Logs).entryList({QStringLiteral("*.log")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1) << logs.join(u' ').toStdString();
    const QString shared = other.Logs + u'/' + logs.first();
    const QByteArray history = TestEnv::readFile(shared);
    ASSERT_TRUE(history.contains(other.TaskFile.toUtf8())) << history.constData();

    RunFixture f;
    f.Logs = other.Logs;
    f.TaskFile = f.Dir + QStringLiteral("/daily.buj");
    f.Task.TaskLogName = name;
    // A destination placeholder without a value: a volume not mounted.
    if (name.startsWith(QLatin1String("%dest%")))
      f.Task.Destination = QStringLiteral(":NOSUCHVOLUME:/backup");
    f.Task.TaskProtMode = 2 + 0x100;
    f.Save();
    f.Run();
    EXPECT_TRUE(TestEnv::readFile(shared).startsWith(history)) << shared.toStdString();
    const QString own = f.Logs + QStringLiteral("/daily.log");
    EXPECT_TRUE(TestEnv::readFile(own).contains(f.TaskFile.toUtf8())) << own.toStdString();
  }
}

// Replacements never leave a name empty: a change of the packing onto a
// full destination keeps the old form; SIGKILLs while security copies are
// made leave every name with its old or its new copy, and the next run
// leaves no temporary file.

namespace {

const QDateTime Old(QDate(2024, 3, 4), QTime(5, 6, 7));

QByteArray Noise(qint64 Size, quint32 Seed) {
  QByteArray data(Size, Qt::Uninitialized);
  QRandomGenerator(Seed).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
  return data;
}

void WriteSource(const QString &Path, const QByteArray &Data, const QDateTime &Time) {
  TestEnv::writeFile(Path, Data);
  ASSERT_EQ(SetFileLastWriteTime(Path, DateTimeToFileTime(Time), false), 0);
}

// Whether Name is one a writer of ours gives a file it has not finished.
bool TemporaryName(const QString &Name) {
  const QString file = Name.mid(Name.lastIndexOf(u'/') + 1);
  return file.endsWith(QLatin1String(".tmp")) || file.endsWith(QLatin1String(".~tmp")) ||
         file.contains(QLatin1String(".~cv"));
}

}  // namespace

// gzip -> plain onto a destination without room for the plain copy: the
// ".gz" stays; with room it goes, or becomes a security copy where the task
// keeps them.
TEST(BackupRunE2e, PackingChangeKeepsTheOldFormUntilTheNewStands) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  for (const bool security : {false, true}) {
    SCOPED_TRACE(security ? "with security copies" : "without security copies");
    RunFixture f;
    f.Task.DestMode = 1;
    ASSERT_TRUE(QDir().mkpath(f.Dest));
    const QByteArray mount = QFile::encodeName(f.Dest);
    if (::mount("tmpfs", mount.constData(), "tmpfs", 0, "size=1m") != 0)
      GTEST_SKIP() << "no tmpfs mount here: " << strerror(errno);
    const auto unmount = qScopeGuard([&] { ::umount2(mount.constData(), MNT_DETACH); });
    // Noise does not shrink: its ".gz" takes about as much room as itself.
    const QByteArray first = Noise(600 * 1024, 1);
    WriteSource(f.Src + QStringLiteral("/big.bin"), first, Old);
    f.Task.Compress = true;
    f.Task.BakFiles = security;
    f.Task.BakSec.FileSuffix = QStringLiteral("bak-#");
    f.Task.BakSec.MaxHist = 3;
    f.Save();
    TestEnv::RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << f.LogText().toStdString();
    const QString gz = f.Copies() + QStringLiteral("/big.bin.gz");
    const QString plain = f.Copies() + QStringLiteral("/big.bin");
    const QByteArray packed = TestEnv::readFile(gz);
    ASSERT_FALSE(packed.isEmpty()) << f.LogText().toStdString();
    EXPECT_EQ(TestEnv::run(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz}).out, first);

    // Changed and no longer packed: the plain copy does not fit.
    WriteSource(f.Src + QStringLiteral("/big.bin"), Noise(600 * 1024, 2), Old.addDays(1));
    f.Task.Compress = false;
    f.Save();
    r = f.Run();
    EXPECT_NE(r.exitCode, 0) << f.LogText().toStdString();
    EXPECT_EQ(TestEnv::readFile(gz), packed) << f.LogText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(plain));
    for (const QString &name : FilesOnly(TreeOf(f.Dest)).keys())
      EXPECT_FALSE(TemporaryName(name)) << name.toStdString();

    // Room for both: the plain copy stands, then the ".gz" goes.
    ASSERT_EQ(::mount("tmpfs", mount.constData(), "tmpfs", MS_REMOUNT, "size=4m"), 0)
        << strerror(errno);
    r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << f.LogText().toStdString();
    EXPECT_EQ(TestEnv::readFile(plain), Noise(600 * 1024, 2));
    EXPECT_FALSE(QFileInfo::exists(gz));
    const QString kept = f.Copies() + QStringLiteral("/big.bak-1.bin.gz");
    if (security) {
      EXPECT_EQ(TestEnv::readFile(kept), packed)
          << FilesOnly(TreeOf(f.Dest)).keys().join(u' ').toStdString();
    } else {
      EXPECT_EQ(FilesOnly(TreeOf(f.Copies())).keys().filter(QStringLiteral("big")),
                QStringList{QStringLiteral("big.bin")});
    }
  }
}

// Security copies kept beside the copies with no suffix set take the
// program's suffix, and every later run knows them by it: a synchronising
// run must not take them for copies of files the source no longer has.
TEST(BackupRunE2e, SecurityCopiesBesideTheCopiesAlwaysHaveASuffix) {
  RunFixture f;
  f.Task.DestMode = 1;
  f.Task.SyncMode = 1;
  WriteSource(f.Src + QStringLiteral("/a.txt"), "first", Old);
  f.Task.BakFiles = true;
  f.Task.BakSec.FileSuffix.clear();
  f.Save();
  ASSERT_EQ(f.Ini().ReadString("Global", "BakSuffix", "unset"), "");
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  WriteSource(f.Src + QStringLiteral("/a.txt"), "second", Old.addDays(1));
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  const QMap<QString, QByteArray> copies = FilesOnly(TreeOf(f.Copies()));
  EXPECT_EQ(copies.value(QStringLiteral("a.txt")), "second");
  EXPECT_EQ(copies.value(QStringLiteral("a.bak.txt")), "first")
      << copies.keys().join(u' ').toStdString();
  for (const QString &name : copies.keys()) EXPECT_FALSE(name.contains("..")) << name.toStdString();
}

// SIGKILL again and again while a run replaces copies through security
// copies: after every kill each copy is under its own name with one of the
// contents its source had; the next complete run leaves no temporary file.
TEST(BackupRunE2e, KilledReplacementsKeepEveryName) {
  RunFixture f;
  f.Task.DestMode = 1;
  constexpr int Files = 12;
  constexpr qint64 Size = 160 * 1024;
  QMap<QString, QSet<QByteArray>> seen;  // copy name -> contents its source had
  const auto writeVersion = [&](int Version) {
    for (int i = 0; i < Files; ++i) {
      const QString name = QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0'));
      const QByteArray data = Noise(Size, quint32(Version * 100 + i));
      WriteSource(f.Src + u'/' + name, data, Old.addDays(Version));
      seen[name] << data;
    }
  };
  writeVersion(0);
  f.Task.BakFiles = true;
  f.Task.BakSec.FileSuffix = QStringLiteral("bak-#");
  f.Task.BakSec.MaxHist = 3;
  f.Task.Verify = true;
  f.Save();
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();

  // Held by the speed limit: a run over all files takes about two seconds.
  f.Task.MaxRate = 1000;
  f.Save();
  QElapsedTimer clock;
  clock.start();
  int kills = 0;
  QRandomGenerator random(7);
  for (int version = 1; clock.elapsed() < 6000 || kills < 3; ++version) {
    writeVersion(version);
    QProcess p;
    p.start(Program, {"-force", f.TaskFile, "-hide", "-prompt:quiet", "-logdir:" + f.Logs});
    ASSERT_TRUE(p.waitForStarted());
    p.waitForFinished(int(random.bounded(150, 1500)));
    if (p.state() == QProcess::Running) {
      ::kill(pid_t(p.processId()), SIGKILL);
      ++kills;
    }
    p.waitForFinished();
    const QMap<QString, QByteArray> now = FilesOnly(TreeOf(f.Copies()));
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
      ASSERT_TRUE(now.contains(it.key()))
          << "after kill " << kills << ": " << it.key().toStdString();
      EXPECT_TRUE(it.value().contains(now.value(it.key()))) << it.key().toStdString();
    }
    if (version > 40) break;
  }
  EXPECT_GE(kills, 3);

  f.Task.MaxRate = 0;
  f.Save();
  const TestEnv::RunResult r = f.Run();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  const QMap<QString, QByteArray> after = FilesOnly(TreeOf(f.Dest));
  for (auto it = after.cbegin(); it != after.cend(); ++it)
    EXPECT_FALSE(TemporaryName(it.key())) << it.key().toStdString();
  const QMap<QString, QByteArray> copies = FilesOnly(TreeOf(f.Copies()));
  for (const QString &name : seen.keys())
    EXPECT_EQ(copies.value(name), TestEnv::readFile(f.Src + u'/' + name)) << name.toStdString();
}

namespace {

// The entry Name of the split archive Zip where 7z finds the archive whole
// (every entry read and checked), else null. The parts are linked under
// names of their own in Scratch, as 7z finds segments by the ".zip" name:
// "<Zip without its extension>.z01", ... beside it.
// Where Or is given, a segment missing beside Zip is taken from beside Or.
QByteArray EntryOfWholeArchive(const QString &Zip, const QString &Name, const QString &Scratch,
                               const QString &Or = {}) {
  QDir(Scratch).removeRecursively();
  EXPECT_TRUE(QDir().mkpath(Scratch));
  if (!QFileInfo(Zip).isFile()) return {};
  const QString check = Scratch + QStringLiteral("/check.zip");
  EXPECT_EQ(::link(QFile::encodeName(Zip).constData(), QFile::encodeName(check).constData()), 0);
  const auto segment = [](const QString &Base, int I) {
    return Base.left(Base.lastIndexOf(u'.')) +
           QStringLiteral(".z%1").arg(I, 2, 10, QLatin1Char('0'));
  };
  for (int i = 1;; ++i) {
    QString part = segment(Zip, i);
    if (!QFileInfo(part).isFile() && !Or.isEmpty()) part = segment(Or, i);
    if (!QFileInfo(part).isFile()) break;
    EXPECT_EQ(::link(QFile::encodeName(part).constData(),
                     QFile::encodeName(segment(check, i)).constData()),
              0);
  }
  if (TestEnv::run(QStringLiteral("7z"), {"t", check}).exitCode != 0) return {};
  const TestEnv::RunResult entry = TestEnv::run(QStringLiteral("7z"), {"x", "-so", check, Name});
  return entry.exitCode == 0 ? entry.out : QByteArray();
}

}  // namespace

// A run is killed at each step of the replacement of a split archive (a
// name given, moved or removed), on a file system with hard links and on
// one without (strace refuses the links): one whole archive stands at every
// point, the old one or the new one, under the archive's names or, while
// the new parts take their names, under the aside names ("<name>.cv-old",
// "<name>.z01", ...). Without links the old archive is moved aside name by
// name: then it is whole in its parts under either name, and the next run
// finishes the move. The next run leaves the new archive alone under its
// names.
TEST(BackupRunE2e, AKilledReplacementOfASplitArchiveLeavesOneWhole) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  if (!TestEnv::haveProgram(QStringLiteral("7z"))) GTEST_SKIP() << "7z missing";
  const QByteArray oldData = Noise(90000, 1), newData = Noise(90000, 2);
  const char *const calls = "link,linkat,rename,renameat,renameat2,unlink,unlinkat";
  for (const bool links : {true, false}) {
    int killedMidway = 0;
    for (const char *call : {"linkat", "rename", "renameat", "renameat2", "unlink", "unlinkat"}) {
      for (int step = 1;; ++step) {
        SCOPED_TRACE(QStringLiteral("%1 %2 #%3")
                         .arg(links ? "links" : "no links", QLatin1String(call))
                         .arg(step)
                         .toStdString());
        RunFixture f;
        f.Task.DestMode = 4;
        f.Task.ZipName = QStringLiteral("parts");
        f.Task.Compress = false;
        f.Task.MaxZipSize = 65536;
        const QString source = f.Src + QStringLiteral("/sub/e.bin");
        const QString entry = f.Below() + QStringLiteral("/sub/e.bin");
        WriteSource(source, oldData, Old);
        f.Save();
        ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
        WriteSource(source, newData, Old.addDays(1));
        const QString zip = f.Dest + QStringLiteral("/parts.zip");
        const QString aside = zip + QStringLiteral(".cv-old");
        QStringList args{"-f", "-qq", "-o", "/dev/null", "-e", QStringLiteral("trace=") + calls};
        args << "-e" << QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(call).arg(step);
        // (Links refused only in the destination, where the calls name the
        // folder's descriptor; copies elsewhere, the log's for one, link.)
        if (!links)
          args << "-e"
               << "inject=link,linkat:error=EPERM"
               << "-P" << f.Dest;
        args << Program << "-force" << f.TaskFile << "-hide"
             << "-prompt:quiet"
             << "-logdir:" + f.Logs;
        QProcess killed;
        killed.start(QStringLiteral("strace"), args);
        ASSERT_TRUE(killed.waitForStarted());
        ASSERT_TRUE(killed.waitForFinished(120000));
        const QString scratch = f.Dir + QStringLiteral("/scratch");
        if (killed.exitStatus() == QProcess::NormalExit) {
          // The step is beyond the last of the run: it ended as always.
          EXPECT_EQ(killed.exitCode(), 0) << f.LogText().toStdString();
          EXPECT_EQ(EntryOfWholeArchive(zip, entry, scratch), newData);
          break;
        }
        const QByteArray asFinal = EntryOfWholeArchive(zip, entry, scratch);
        const QByteArray asAside = EntryOfWholeArchive(aside, entry, scratch);
        const QStringList names = FilesOnly(TreeOf(f.Dest)).keys();
        const QByteArray moving =
            links ? QByteArray() : EntryOfWholeArchive(aside, entry, scratch, zip);
        EXPECT_TRUE(asFinal == oldData || asFinal == newData || asAside == oldData ||
                    moving == oldData)
            << names.join(u' ').toStdString();
        if (asFinal != oldData) ++killedMidway;
        const TestEnv::RunResult next = f.Run();
        EXPECT_EQ(next.exitCode, 0) << f.LogText().toStdString();
        EXPECT_EQ(EntryOfWholeArchive(zip, entry, scratch), newData);
        for (const QString &name : FilesOnly(TreeOf(f.Dest)).keys())
          EXPECT_TRUE(name == QLatin1String("parts.zip") ||
                      (name.startsWith(QLatin1String("parts.z")) && name.size() == 9) ||
                      name.startsWith(QLatin1String("parts.tmp-")))
              << name.toStdString();
        ASSERT_LT(step, 40);
      }
    }
    // Some kills came while the new archive took the place of the old one.
    EXPECT_GT(killedMidway, 0) << (links ? "links" : "no links");
  }
}

namespace {

mode_t ModeOf(const QString &Path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(Path).constData(), &st), 0) << Path.toStdString();
  return st.st_mode & 07777;
}

// The one file below Root whose name starts with Name (its packed form).
QString CopyOf(const QString &Root, const QString &Name) {
  QStringList found;
  for (const QString &path : FilesOnly(TreeOf(Root)).keys())
    if (path.mid(path.lastIndexOf(u'/') + 1).startsWith(Name)) found << Root + u'/' + path;
  EXPECT_EQ(found.size(), 1) << found.join(u' ').toStdString();
  return found.value(0);
}

}  // namespace

// A backup copy is never more permissive than its source: a private file
// and a private folder keep their modes in every method that writes files,
// under a umask that would widen them, and an archive of many files is the
// owner's alone.
TEST(BackupRunE2e, PrivateFilesAndFoldersStayPrivate) {
  struct TMethod {
    const char *Label;
    int DestMode;
    bool Compress;
    bool Encrypt;
  } methods[] = {{"plain", 2, false, false},
                 {"gzip", 2, true, false},
                 {"AES", 2, false, true},
                 {"gzip and AES", 2, true, true},
                 {"zip archive", 4, true, false},
                 {"zip archive per entry", 5, true, false},
                 {"zip archive per folder", 7, true, false}};
  for (const TMethod &m : methods) {
    SCOPED_TRACE(m.Label);
    RunFixture f;
    f.Task.DestMode = m.DestMode;
    f.Task.ZipName = QStringLiteral("all");
    f.Task.Compress = m.Compress;
    if (m.Encrypt) {
      f.Task.Encrypt = 1;
      f.Task.FixPassword = true;
      f.Task.CryptPwd = QStringLiteral("modes password");
    }
    TestEnv::writeFile(f.Src + QStringLiteral("/.ssh/id_key"), "private key");
    TestEnv::writeFile(f.Src + QStringLiteral("/mail.txt"), "private mail");
    for (const char *name : {"/.ssh/id_key", "/mail.txt"})
      ASSERT_EQ(::chmod(QFile::encodeName(f.Src + QLatin1String(name)).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(f.Src + QStringLiteral("/a.txt")).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(f.Src + QStringLiteral("/.ssh")).constData(), 0700), 0);
    // Set-id bits are kept only with "Copy file permissions" (off here):
    // without them a copy is narrower; the sticky bit of a folder open to
    // all stays, or the copy would let everyone delete in it.
    TestEnv::writeFile(f.Src + QStringLiteral("/tool"), "a tool");
    TestEnv::writeFile(f.Src + QStringLiteral("/drop/note.txt"), "dropped");
    TestEnv::writeFile(f.Src + QStringLiteral("/team/plan.txt"), "planned");
    for (const auto &[name, mode] : {std::pair{"/tool", 04750}, {"/drop", 01777}, {"/team", 02770}})
      ASSERT_EQ(::chmod(QFile::encodeName(f.Src + QLatin1String(name)).constData(), mode_t(mode)),
                0);
    f.Save();
    const mode_t previous = ::umask(0);
    const TestEnv::RunResult r = f.Run();
    ::umask(previous);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    if (m.DestMode >= 4) {
      // Archives hold private files: the owner's alone, every one of them.
      const QStringList files = FilesOnly(TreeOf(f.Dest)).keys();
      EXPECT_FALSE(files.filter(QStringLiteral(".zip")).isEmpty())
          << files.join(u' ').toStdString();
      for (const QString &name : files)
        EXPECT_EQ(ModeOf(f.Dest + u'/' + name), 0600u) << name.toStdString();
      if (m.DestMode == 4) {
        EXPECT_EQ(ModeOf(f.Dest + QStringLiteral("/all.zip")), 0600u);
      }
      // The folders of archives per folder mirror the source's folders.
      if (m.DestMode == 7) {
        EXPECT_EQ(ModeOf(f.Copies() + QStringLiteral("/.ssh")), 0700u);
        EXPECT_EQ(ModeOf(f.Copies() + QStringLiteral("/team")), 0770u);
      }
      continue;
    }
    EXPECT_EQ(ModeOf(CopyOf(f.Dest, QStringLiteral("id_key"))), 0600u);
    EXPECT_EQ(ModeOf(CopyOf(f.Dest, QStringLiteral("mail.txt"))), 0600u);
    EXPECT_EQ(ModeOf(CopyOf(f.Dest, QStringLiteral("a.txt"))), 0644u);
    EXPECT_EQ(ModeOf(f.Dest + QStringLiteral("/.ssh")), 0700u);
    EXPECT_EQ(ModeOf(CopyOf(f.Dest, QStringLiteral("tool"))), 0750u);
    EXPECT_EQ(ModeOf(f.Dest + QStringLiteral("/drop")), 01777u);
    EXPECT_EQ(ModeOf(f.Dest + QStringLiteral("/team")), 0770u);
  }

  // The folders a backup makes: the entry's folder, the folders above it
  // that mirror the source's parents up to the drive folder, the security
  // copies' folders and those that mirror nothing. Each takes the bits of
  // the source folder it mirrors, or none beyond the owner's.
  struct TLayout {
    const char *Label;
    int DestMode;
    TSecDirMode Security;
  } layouts[] = {{"drive folders, security copies at the root", 0, sdRootDir},
                 {"path below the drive, security copies at the root", 1, sdRootDir},
                 {"root folder, security copies beside", 3, sdSubDir}};
  for (const TLayout &l : layouts) {
    SCOPED_TRACE(l.Label);
    RunFixture f;
    f.Task.DestMode = l.DestMode;
    f.Task.BakFiles = true;
    f.Task.BakSec.DirMode = l.Security;
    f.Task.BakSec.DirPrefix = QStringLiteral("old");
    f.Task.BakSec.FileSuffix = QStringLiteral("bak-#");
    f.Task.BakSec.MaxHist = 3;
    f.Save();
    const QString key = f.Src + QStringLiteral("/.ssh/id_key");
    WriteSource(key, "private key", Old);
    const QString data = QFileInfo(f.Src).path();
    const QList<QPair<QString, mode_t>> modes{{f.Src + QStringLiteral("/.ssh"), 0700},
                                              {f.Src + QStringLiteral("/sub"), 0755},
                                              {f.Src, 0750},
                                              {data, 0711}};
    for (const auto &[path, mode] : modes)
      ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    const auto run = [&f] {
      const mode_t previous = ::umask(0);
      const TestEnv::RunResult r = f.Run();
      ::umask(previous);
      ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    };
    run();
    WriteSource(key, "new private key", Old.addDays(1));
    run();
    // The copy of the source folder; the source folder that a folder
    // below the destination mirrors (empty for none).
    const QString drive = WithoutTrailing(DriveOfPath(f.Src));
    const QString entry = l.DestMode == 0   ? f.Dest + u'/' + f.DriveDir() + u'/' + f.Below()
                          : l.DestMode == 1 ? f.Copies()
                                            : f.Dest + QStringLiteral("/Docs");
    // The security copies' folder: the prefix and the suffix of the
    // program's settings.
    const auto isSecurityFolder = [](const QString &Name) {
      return Name.startsWith(QLatin1String("old"));
    };
    const auto mirrored = [&](QString Rel) -> QString {
      QStringList parts = Rel.split(u'/', Qt::SkipEmptyParts);
      parts.removeIf(isSecurityFolder);
      if (parts.isEmpty()) return QString();
      if (l.DestMode == 3) {
        parts.removeFirst();
        return parts.isEmpty() ? f.Src : f.Src + u'/' + parts.join(u'/');
      }
      if (l.DestMode == 0 && parts.takeFirst() != f.DriveDir()) return QString();
      return parts.isEmpty() ? drive : JoinPath(drive, parts.join(u'/'));
    };
    EXPECT_EQ(ModeOf(entry), 0750u);
    EXPECT_EQ(ModeOf(entry + QStringLiteral("/.ssh")), 0700u);
    EXPECT_EQ(ModeOf(entry + QStringLiteral("/sub")), 0755u);
    if (l.DestMode != 3) {
      EXPECT_EQ(ModeOf(QFileInfo(entry).path()), 0711u);
    }
    int securityFolders = 0;
    for (const QString &rel : TreeOf(f.Dest).keys()) {
      if (!rel.endsWith(u'/')) continue;
      SCOPED_TRACE(rel.toStdString());
      if (isSecurityFolder(rel.section(u'/', -2, -2))) ++securityFolders;
      const QString source = mirrored(rel);
      mode_t allowed = 0700;
      if (!source.isEmpty() && QFileInfo(source).isDir()) allowed |= ModeOf(source) & 01777;
      EXPECT_EQ(ModeOf(f.Dest + u'/' + rel) & ~allowed, 0u)
          << "source " << source.toStdString() << " " << std::oct << allowed;
    }
    EXPECT_GT(securityFolders, 0) << TreeOf(f.Dest).keys().join(u' ').toStdString();
    EXPECT_EQ(TestEnv::readFile(CopyOf(f.Dest, QStringLiteral("id_key.bak"))), "private key");
  }
}

namespace {

// The arguments of strace that run f's task, the system calls Calls of
// every thread written to Trace (paths of descriptors shown); the first
// one is "-f".
QStringList TracedRunArgs(const RunFixture &f, const char *Calls, const QString &Trace) {
  return QStringList{QStringLiteral("-f"),
                     QStringLiteral("-qq"),
                     QStringLiteral("-y"),
                     QStringLiteral("-e"),
                     QStringLiteral("trace=") + QLatin1String(Calls),
                     QStringLiteral("-o"),
                     Trace,
                     Program,
                     "-force",
                     f.TaskFile,
                     "-hide",
                     "-prompt:quiet",
                     "-logdir:" + f.Logs};
}

// The run of f's task under strace (TracedRunArgs).
TestEnv::RunResult TracedRun(const RunFixture &f, const char *Calls, const QString &Trace) {
  return TestEnv::run(QStringLiteral("strace"), TracedRunArgs(f, Calls, Trace));
}

// The paths a traced call names, in its order: a name relative to a
// descriptor (its path shown by -y) joined to that descriptor's folder.
QStringList TracedPaths(const QString &Line) {
  static const QRegularExpression named(
      QStringLiteral(R"re((?:(?:AT_FDCWD|\d+)(?:<([^>]*)>)?,\s*)?"((?:[^"\\]|\\.)*)")re"));
  QStringList paths;
  for (auto m = named.globalMatch(Line); m.hasNext();) {
    const QRegularExpressionMatch one = m.next();
    const QString name = one.captured(2);
    const QString dir = one.captured(1);
    paths << (name.startsWith(u'/') || dir.isEmpty() ? name : dir + u'/' + name);
  }
  return paths;
}

// Whether a traced line renames a file onto Path.
bool RenamesOnto(const QString &Line, const QString &Path) {
  return Line.contains(QLatin1String("rename")) && TracedPaths(Line).value(1) == Path;
}

// a.txt backed up by f's task, then changed ("alpha\n", "changed alpha\n").
void BackUpThenChange(RunFixture &f) {
  f.Save();
  WriteSource(f.Src + QStringLiteral("/a.txt"), "alpha\n", Old);
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  WriteSource(f.Src + QStringLiteral("/a.txt"), "changed alpha\n", Old.addDays(1));
}

}  // namespace

// A copy that replaces another reaches the disk before it takes the name,
// and the name reaches the disk after (its folder is flushed after the
// rename, not before): seen in the system calls of the real program (plain
// and packed copies).
TEST(BackupRunE2e, ReplacementsReachTheDiskBeforeTheirName) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "gzip" : "plain");
    RunFixture f;
    f.Task.DestMode = 1;
    f.Task.Compress = compress;
    BackUpThenChange(f);
    const QString trace = f.Dir + QStringLiteral("/trace");
    const TestEnv::RunResult r = TracedRun(f, "fsync,fdatasync,rename,renameat,renameat2", trace);
    if (r.exitCode != 0 && !QFileInfo::exists(trace)) GTEST_SKIP() << "strace cannot trace here";
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    const QString folder = f.Copies();
    const QString final =
        folder + (compress ? QStringLiteral("/a.txt.gz") : QStringLiteral("/a.txt"));
    const QStringList lines = QString::fromUtf8(TestEnv::readFile(trace)).split(u'\n');
    qsizetype renamed = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (RenamesOnto(lines[i], final)) renamed = i;
    ASSERT_GE(renamed, 0) << TestEnv::readFile(trace).constData();
    const auto flushes = [&](qsizetype From, qsizetype To, const QString &Path) {
      for (qsizetype i = From; i < To; ++i)
        if (lines[i].contains(QLatin1String("sync(")) && lines[i].contains(u'<' + Path))
          return true;
      return false;
    };
    // The data of the file in the folder (named or not yet named) before
    // the rename, the folder's entries after it.
    EXPECT_TRUE(flushes(0, renamed, folder + u'/')) << TestEnv::readFile(trace).constData();
    EXPECT_TRUE(flushes(renamed + 1, lines.size(), folder + u'>'))
        << TestEnv::readFile(trace).constData();
    // And only then: the passing name the copy has before the rename needs
    // no flush of the folder of its own.
    EXPECT_FALSE(flushes(0, renamed, folder + u'>')) << TestEnv::readFile(trace).constData();
    EXPECT_EQ(TestEnv::readFile(final).isEmpty(), false);
  }
}

// The archive bit of a source whose copy replaced an older one is reset only
// once the folder that gives the copy its name is on the disk: in the system
// calls of the real program, the archive-state store is first written after
// that folder's flush, not between the rename and the flush. (A power cut
// there could bring the old copy back while the store held the file as
// backed up: every later run that selects by the archive bit would skip it.)
TEST(BackupRunE2e, ArchiveBitsOfReplacementsAreResetOnceTheirNamesAreOnTheDisk) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  RunFixture f;
  f.Task.DestMode = 1;
  f.Task.UseArch = f.Task.ArchBit = true;
  BackUpThenChange(f);
  const QString trace = f.Dir + QStringLiteral("/trace");
  const TestEnv::RunResult r =
      TracedRun(f, "fsync,fdatasync,rename,renameat,renameat2,write,pwrite64", trace);
  if (r.exitCode != 0 && !QFileInfo::exists(trace)) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  const QString folder = f.Copies();
  const QString final = folder + QStringLiteral("/a.txt");
  const QByteArray text = TestEnv::readFile(trace);
  const QStringList lines = QString::fromUtf8(text).split(u'\n');
  const auto first = [&](qsizetype From, const auto &Matches) {
    for (qsizetype i = From; i < lines.size(); ++i)
      if (Matches(lines[i])) return i;
    return qsizetype(-1);
  };
  const qsizetype renamed = first(0, [&](const QString &L) { return RenamesOnto(L, final); });
  ASSERT_GE(renamed, 0) << text.constData();
  const qsizetype flushed = first(renamed + 1, [&](const QString &L) {
    return L.contains(QLatin1String("sync(")) && L.contains(u'<' + folder + u'>');
  });
  const qsizetype stored = first(renamed + 1, [](const QString &L) {
    return L.contains(QLatin1String("write")) && L.contains(QLatin1String("/ArchiveState.db"));
  });
  ASSERT_GE(flushed, 0) << text.constData();
  ASSERT_GE(stored, 0) << "the archive bit was not reset\n" << text.constData();
  EXPECT_GT(stored, flushed) << text.constData();
  // And it was reset: the next run takes nothing.
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  const QString log = f.LogText();
  EXPECT_TRUE(log.mid(log.lastIndexOf(QStringLiteral("==> Start:")))
                  .contains(QStringLiteral("No files copied")))
      << log.toStdString();
}

// The folder in which a copy replaced an older one cannot be flushed to the
// disk (strace makes its flush fail with EIO): the replacement's name may be
// lost in a power cut, so the run reports the folder and does not end "OK",
// and the source keeps its archive bit: the next run copies it again.
TEST(BackupRunE2e, AFolderOfReplacementsThatCannotBeFlushedFailsTheRun) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  RunFixture f;
  f.Task.DestMode = 1;
  f.Task.UseArch = f.Task.ArchBit = true;
  BackUpThenChange(f);
  const QString folder = f.Copies();
  const TestEnv::RunResult r =
      TestEnv::run(QStringLiteral("strace"),
                   {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync", "-e",
                    "inject=fsync,fdatasync:error=EIO", "-P", folder, Program, "-force", f.TaskFile,
                    "-hide", "-prompt:quiet", "-logdir:" + f.Logs});
  const QString log = f.LogText();
  EXPECT_NE(r.exitCode, 0) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Could not write to file: \"") + folder + u'"'))
      << log.toStdString();
  EXPECT_EQ(TestEnv::readFile(folder + QStringLiteral("/a.txt")), "changed alpha\n");
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  const QString again = f.LogText();
  EXPECT_TRUE(again.mid(again.lastIndexOf(QStringLiteral("==> Start:")))
                  .contains(QStringLiteral("1 file copied")))
      << again.toStdString();
}

// Replacements in many folders, one below the other and side by side, made
// while the walk goes on: every folder keeps its source's time (its end
// came once its own copies stood, whatever copies of folders before it were
// still in flight), and in the system calls of the real program every
// folder a replacement took its name in is flushed.
TEST(BackupRunE2e, ReplacementsInManyFoldersLeaveEachFolderItsTimeAndFlushed) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  RunFixture f;
  f.Task.DestMode = 2;  // the copies right in the destination
  QStringList folders{QString()};
  for (int i = 0; i < 12; ++i) {
    const QString top = QStringLiteral("/t%1").arg(i, 2, 10, QLatin1Char('0'));
    folders << top << top + QStringLiteral("/inner");
  }
  // The files change in place: their folders stay as they were.
  const auto writeAll = [&](char Fill, const QDateTime &Time) {
    for (const QString &folder : folders)
      for (int k = 0; k < 6; ++k)
        WriteSource(f.Src + folder + QStringLiteral("/f%1.dat").arg(k), QByteArray(48 * 1024, Fill),
                    Time);
  };
  writeAll('o', Old);
  for (const QString &folder : folders)
    ASSERT_EQ(SetFileLastWriteTime(f.Src + folder, DateTimeToFileTime(Old), false), 0);
  f.Save();
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  writeAll('n', Old.addDays(1));
  const QString trace = f.Dir + QStringLiteral("/trace");
  const TestEnv::RunResult r = TracedRun(f, "fsync,fdatasync", trace);
  if (r.exitCode != 0 && !QFileInfo::exists(trace)) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  const QByteArray text = TestEnv::readFile(trace);
  const QStringList lines = QString::fromUtf8(text).split(u'\n');
  for (const QString &folder : folders) {
    SCOPED_TRACE(folder.toStdString());
    const QString copies = f.Dest + folder;
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(TestEnv::readFile(copies + QStringLiteral("/f%1.dat").arg(k)),
                QByteArray(48 * 1024, 'n'));
    // The entry's own folder gets no time of its source.
    if (!folder.isEmpty()) {
      EXPECT_EQ(QFileInfo(copies).lastModified(), Old);
    }
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &L) {
      return L.contains(QLatin1String("sync(")) && L.contains(u'<' + copies + u'>');
    })) << text.constData();
  }
}

// The old copy becomes a security copy by a second name, never by a move:
// in the system calls of the real program the link to the security copy's
// name comes before the new copy's rename onto the real name, and no call
// moves the old copy away from it. (A kill between a move and the rename
// would leave the real name empty.)
TEST(BackupRunE2e, SecurityCopiesAreLinkedBeforeTheReplacement) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "gzip" : "plain");
    RunFixture f;
    f.Task.DestMode = 1;
    f.Task.Compress = compress;
    f.Task.BakFiles = true;
    f.Task.BakSec.FileSuffix = QStringLiteral("bak-#");
    f.Task.BakSec.MaxHist = 3;
    BackUpThenChange(f);
    const QString trace = f.Dir + QStringLiteral("/trace");
    const TestEnv::RunResult r =
        TracedRun(f, "link,linkat,rename,renameat,renameat2,unlink,unlinkat", trace);
    if (r.exitCode != 0 && !QFileInfo::exists(trace)) GTEST_SKIP() << "strace cannot trace here";
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    const QString ext = compress ? QStringLiteral(".gz") : QString();
    const QString real = f.Copies() + QStringLiteral("/a.txt") + ext;
    const QString kept = f.Copies() + QStringLiteral("/a.bak-1.txt") + ext;
    const QByteArray text = TestEnv::readFile(trace);
    qsizetype linked = -1, renamed = -1;
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QString &line = lines[i];
      if (!line.contains(QLatin1String(") = 0"))) continue;
      const QStringList paths = TracedPaths(line);
      const bool isLink =
          line.contains(QLatin1String("link(")) || line.contains(QLatin1String("linkat("));
      const bool isRename = line.contains(QLatin1String("rename"));
      const bool isUnlink = line.contains(QLatin1String("unlink"));
      if (isUnlink) {
        EXPECT_NE(paths.value(0), real) << "the old copy deleted: " << line.toStdString();
        continue;
      }
      if (paths.size() < 2) continue;
      if (isRename) {
        EXPECT_NE(paths[0], real) << "the old copy moved away: " << line.toStdString();
        if (paths[1] == real) renamed = i;
      } else if (isLink && paths[0] == real && paths[1] == kept) {
        linked = i;
      }
    }
    ASSERT_GE(linked, 0) << text.constData();
    ASSERT_GE(renamed, 0) << text.constData();
    EXPECT_LT(linked, renamed) << text.constData();
    // The security copy holds the old content, the real name the new.
    const auto content = [compress](const QString &Path) {
      return compress ? TestEnv::run(QStringLiteral("gzip"), {QStringLiteral("-dc"), Path}).out
                      : TestEnv::readFile(Path);
    };
    EXPECT_EQ(content(kept), "alpha\n");
    EXPECT_EQ(content(real), "changed alpha\n");
  }
}

// ---- What a copy keeps, and a run with nothing to do ------------------------------

namespace {

void SetTime(const QString &Path, const QDateTime &Time) {
  ASSERT_EQ(SetFileLastWriteTime(Path, DateTimeToFileTime(Time), false), 0) << Path.toStdString();
}

void Chmod(const QString &Path, mode_t Mode) {
  ASSERT_EQ(::chmod(QFile::encodeName(Path).constData(), Mode), 0) << Path.toStdString();
}

// Runs a tool of the acl or attr package; false when it is missing or
// the file system refuses.
bool Tool(const char *Name, const QStringList &Args) {
  if (!TestEnv::haveProgram(QLatin1String(Name))) return false;
  return TestEnv::run(QLatin1String(Name), Args).exitCode == 0;
}

// The run of f's task under strace, every thread's calls into a file of
// its own (no call is split by another thread's), descriptors shown with
// their paths; the files' text. Empty when strace is missing or cannot
// trace.
QByteArray TracedRunPerThread(const RunFixture &f, const char *Calls, int &ExitCode) {
  ExitCode = -1;
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) return {};
  const QString traces = TestEnv::makeTempDir(QStringLiteral("traces"));
  QStringList args = TracedRunArgs(f, Calls, traces + QStringLiteral("/trace"));
  args[0] = QStringLiteral("-ff");
  ExitCode = TestEnv::run(QStringLiteral("strace"), args).exitCode;
  QByteArray all;
  QDirIterator it(traces, {QStringLiteral("trace.*")}, QDir::Files);
  while (it.hasNext()) all += TestEnv::readFile(it.next());
  QDir(traces).removeRecursively();
  return all;
}

// The change time of every entry below Root and of Root itself, by path.
QMap<QString, qint64> ChangeTimes(const QString &Root) {
  QMap<QString, qint64> times;
  const auto add = [&](const QString &Path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(Path).constData(), &st), 0) << Path.toStdString();
    times.insert(Path, qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
  };
  add(Root);
  QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) add(it.next());
  return times;
}

// The calls that change a file or folder, or may.
const char WriteCalls[] =
    "%file,fchmod,fchown,fsetxattr,fremovexattr,write,pwrite64,writev,pwritev,pwritev2,"
    "ftruncate,fallocate,copy_file_range,sendfile";

bool ChangingCall(const QString &Name) {
  static const QStringList names{
      "mkdir",        "mkdirat",         "rmdir",     "unlink",    "unlinkat",    "rename",
      "renameat",     "renameat2",       "link",      "linkat",    "symlink",     "symlinkat",
      "chmod",        "fchmod",          "fchmodat",  "chown",     "fchown",      "lchown",
      "fchownat",     "setxattr",        "lsetxattr", "fsetxattr", "removexattr", "lremovexattr",
      "fremovexattr", "utimensat",       "utimes",    "utime",     "futimesat",   "truncate",
      "ftruncate",    "write",           "pwrite64",  "writev",    "pwritev",     "pwritev2",
      "fallocate",    "copy_file_range", "sendfile",  "mknod",     "mknodat"};
  return names.contains(Name);
}

// The paths a traced call names: quoted ones and those of its descriptors.
QStringList PathsOf(const QString &Line) {
  static const QRegularExpression quoted(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
  static const QRegularExpression fd(QStringLiteral(R"re(\d+<([^>]*)>)re"));
  QStringList paths;
  for (auto m = quoted.globalMatch(Line); m.hasNext();) paths << m.next().captured(1);
  for (auto m = fd.globalMatch(Line); m.hasNext();) paths << m.next().captured(1);
  return paths;
}

bool Below(const QString &Path, const QString &Root) {
  return Path == Root || Path.startsWith(Root + u'/');
}

// The successful calls of Trace that change something below Root or Root
// itself (an open counts when it may write or create).
QStringList ChangesBelow(const QByteArray &Trace, const QString &Root) {
  static const QRegularExpression call(QStringLiteral(R"re(^(\w+)\((.*)\)\s+=\s+(-?\d+))re"));
  QStringList found;
  for (const QString &line : QString::fromUtf8(Trace).split(u'\n')) {
    const auto m = call.match(line);
    if (!m.hasMatch() || m.captured(3).toLongLong() < 0) continue;
    const QString name = m.captured(1);
    const bool opens = name == QLatin1String("open") || name == QLatin1String("openat") ||
                       name == QLatin1String("openat2") || name == QLatin1String("creat");
    if (opens && !line.contains(QLatin1String("O_WRONLY")) &&
        !line.contains(QLatin1String("O_RDWR")) && !line.contains(QLatin1String("O_CREAT")) &&
        !line.contains(QLatin1String("O_TRUNC")) && name != QLatin1String("creat"))
      continue;
    if (!opens && !ChangingCall(name)) continue;
    const QStringList paths = PathsOf(line);
    if (std::any_of(paths.begin(), paths.end(), [&](const QString &p) { return Below(p, Root); }))
      found << line;
  }
  return found;
}

// A small tree with private and shared folders and files, all of it old.
void MakeSource(const RunFixture &F) {
  WriteSource(F.Src + QStringLiteral("/a.txt"), "alpha\n", Old);
  WriteSource(F.Src + QStringLiteral("/.hidden"), "hidden", Old);
  WriteSource(F.Src + QStringLiteral("/sub/b.dat"), QByteArray(70000, 'b'), Old);
  WriteSource(F.Src + QStringLiteral("/sub/deeper/c with blank.txt"), "gamma", Old);
  WriteSource(F.Src + QStringLiteral("/.ssh/id_key"), "private key", Old);
  WriteSource(F.Src + QStringLiteral("/drop/note.txt"), "dropped", Old);
  Chmod(F.Src + QStringLiteral("/.ssh/id_key"), 0600);
  Chmod(F.Src + QStringLiteral("/.ssh"), 0700);
  Chmod(F.Src + QStringLiteral("/drop"), 01777);
  Chmod(F.Src + QStringLiteral("/sub/b.dat"), 0640);
  for (const char *dir : {"/sub/deeper", "/sub", "/.ssh", "/drop", ""})
    SetTime(F.Src + QLatin1String(dir), Old.addDays(1));
}

}  // namespace

// An archive of the run holds the source's folders: a folder of the
// destination that bears the name of one is no part of the backup. The run
// leaves it as it is, its modes and times, and does not take it away when
// it is empty, also with "delete empty directories".
TEST(BackupRunE2e, AnArchiveOfTheRunLeavesTheDestinationsFoldersAlone) {
  for (const int mode : {4, 5}) {
    SCOPED_TRACE(mode);
    RunFixture f;
    f.Task.DestMode = mode;
    f.Task.ZipName = QStringLiteral("all");
    f.Task.EmptyDirs = true;
    MakeSource(f);
    f.Save();
    // The user's own folders beside the archive, named as the source's.
    TestEnv::writeFile(f.Dest + QStringLiteral("/sub/mine.txt"), "mine");
    ASSERT_TRUE(QDir().mkpath(f.Dest + QStringLiteral("/sub/deeper")));
    Chmod(f.Dest + QStringLiteral("/sub"), 0750);
    SetTime(f.Dest + QStringLiteral("/sub"), Old.addYears(-3));
    // (Any change of a name's data, modes or times moves its change time.)
    const QMap<QString, qint64> before = ChangeTimes(f.Dest + QStringLiteral("/sub"));
    const TestEnv::RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    EXPECT_EQ(ChangeTimes(f.Dest + QStringLiteral("/sub")), before) << f.LogText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(f.Dest + QStringLiteral("/sub/deeper")));
  }
}

// (Methods that mirror the source folder alone: the folders above it, which
// the test's temporary folder holds, change while it runs, and their
// copies take their times.)
// Backed up once, then run again with nothing changed: the second run
// writes nothing to the destination (no successful call that changes a
// file or folder there) and moves no change time of anything in it, the
// destination folder's own included, with the modes kept (always), with
// "Copy file permissions" and "Copy alternate data streams" over ACLs,
// default ACLs and extended attributes, and with packed copies. A run that
// copies something gives the destination folder the time of the run.
TEST(BackupRunE2e, ARunWithNothingToDoWritesNothing) {
  struct TVariant {
    const char *Label;
    int DestMode;
    bool Compress;
    bool Permissions;
  } variants[] = {{"modes kept", 3, false, false},
                  {"permissions, ACLs and streams", 3, false, true},
                  {"gzip, permissions", 2, true, true}};
  for (const TVariant &v : variants) {
    SCOPED_TRACE(v.Label);
    RunFixture f;
    f.Task.DestMode = v.DestMode;
    f.Task.Compress = v.Compress;
    f.Task.CopyPermissions = v.Permissions;
    f.Task.CopyAltStreams = v.Permissions;
    MakeSource(f);
    if (v.Permissions) {
      // An access ACL on a file and on a folder, a default ACL on a folder,
      // a user xattr: where the file system keeps them.
      Tool("setfacl", {"-m", "u:nobody:r", f.Src + QStringLiteral("/a.txt")});
      Tool("setfacl", {"-m", "u:nobody:rx", f.Src + QStringLiteral("/sub")});
      Tool("setfacl", {"-d", "-m", "u:nobody:rx", f.Src + QStringLiteral("/sub/deeper")});
      Tool("setfattr", {"-n", "user.note", "-v", "kept", f.Src + QStringLiteral("/sub/b.dat")});
      SetTime(f.Src + QStringLiteral("/sub/deeper"), Old.addDays(1));
      SetTime(f.Src + QStringLiteral("/sub"), Old.addDays(1));
    }
    f.Save();
    TestEnv::RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    const QMap<QString, qint64> before = ChangeTimes(f.Dest);
    ASSERT_GT(before.size(), 8);

    int exitCode = -1;
    const QByteArray trace = TracedRunPerThread(f, WriteCalls, exitCode);
    if (trace.isEmpty()) exitCode = f.Run().exitCode;
    ASSERT_EQ(exitCode, 0) << f.LogText().toStdString();
    if (!trace.isEmpty()) {
      const QStringList changes = ChangesBelow(trace, f.Dest);
      EXPECT_TRUE(changes.isEmpty()) << changes.join(u'\n').toStdString();
    }
    const QMap<QString, qint64> after = ChangeTimes(f.Dest);
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
      EXPECT_EQ(after.value(it.key()), it.value()) << "changed: " << it.key().toStdString();

    SetTime(f.Dest, Old);
    WriteSource(f.Src + QStringLiteral("/sub/deeper/c with blank.txt"), "gamma 2", Old.addDays(2));
    const QDateTime started = QDateTime::currentDateTime().addSecs(-2);
    ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
    EXPECT_GE(QFileInfo(f.Dest).lastModified(), started);
  }
}

namespace {

// The attribute bits the xattr of File keeps (0 without one).
quint32 XattrBits(const QString &File) {
  char value[32] = {};
  const ssize_t n =
      ::getxattr(QFile::encodeName(File).constData(), AttribXattrName, value, sizeof value - 1);
  return n > 0 ? QByteArray(value, int(n)).trimmed().toUInt(nullptr, 0) : 0;
}

// Two runs of F's task, each after a wait that makes every file older than
// the margin within which changed entries are never noted: the first notes
// the sources, the second the copies the first made.
void RunTwiceNoted(RunFixture &F) {
  for (int run = 0; run < 2; ++run) {
    QThread::msleep(2500);
    ASSERT_EQ(F.Run().exitCode, 0) << F.LogText().toStdString();
  }
}

bool SetXattrBits(const QString &File, const char *Bits) {
  return ::setxattr(QFile::encodeName(File).constData(), AttribXattrName, Bits, std::strlen(Bits),
                    0) == 0;
}

}  // namespace

// Runs note the files and copies they saw without the attribute xattr, and
// do not ask them again while they stay as they were. A system bit set by
// hand (setfattr) on a source file, and one set on a copy, after such runs:
// the next run sees both, gives the copy of the first its bit and takes the
// other's away. (The waits make every file older than the margin within
// which changed files are never noted.)
TEST(BackupRunE2e, AttributesSetByHandAfterARunAreSeenByTheNext) {
  RunFixture f;
  f.Task.DestMode = 2;
  f.Save();
  const QString a = f.Src + QStringLiteral("/a.txt");
  if (!SetXattrBits(a, "0x00000000") ||
      ::removexattr(QFile::encodeName(a).constData(), AttribXattrName) != 0)
    GTEST_SKIP() << "no user xattrs here";
  RunTwiceNoted(f);
  if (::testing::Test::HasFatalFailure()) return;
  const QString copyA = CopyOf(f.Dest, QStringLiteral("a.txt"));
  const QString copyB = CopyOf(f.Dest, QStringLiteral("b.dat"));
  ASSERT_EQ(XattrBits(copyA) & faSysFile, 0u);

  ASSERT_TRUE(SetXattrBits(a, "0x00000004"));
  ASSERT_TRUE(SetXattrBits(copyB, "0x00000004"));
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  EXPECT_NE(XattrBits(copyA) & faSysFile, 0u);
  EXPECT_EQ(XattrBits(copyB) & faSysFile, 0u);
  EXPECT_EQ(TestEnv::readFile(copyA), "alpha\n");

  // And back: the source's bit taken away by hand reaches the copy.
  ASSERT_EQ(::removexattr(QFile::encodeName(a).constData(), AttribXattrName), 0);
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  EXPECT_EQ(XattrBits(copyA) & faSysFile, 0u);
}

namespace {

// The one folder below Root whose path ends with Name.
QString FolderOf(const QString &Root, const QString &Name) {
  QStringList found;
  for (const QString &path : TreeOf(Root).keys())
    if (path.endsWith(u'/') && (path == Name + u'/' || path.endsWith(u'/' + Name + u'/')))
      found << Root + u'/' + WithoutTrailing(path);
  EXPECT_EQ(found.size(), 1) << found.join(u' ').toStdString();
  return found.value(0);
}

QString AclText(const QString &Path) {
  return QString::fromUtf8(TestEnv::run(QStringLiteral("getfacl"), {"-c", Path}).out);
}

}  // namespace

// The same for folders' ACLs with "Copy file permissions": runs note the
// folders without one and do not ask them again while they stay as they
// were. An ACL set by hand on a source folder after such runs reaches its
// copy in the next run; a default ACL set by hand on a copy's folder goes.
TEST(BackupRunE2e, FolderAclsSetByHandAfterARunAreSeenByTheNext) {
  if (!TestEnv::haveProgram(QStringLiteral("getfacl"))) GTEST_SKIP() << "acl tools missing";
  RunFixture f;
  f.Task.DestMode = 2;
  f.Task.CopyPermissions = true;
  f.Save();
  const QString sub = f.Src + QStringLiteral("/sub");
  if (!Tool("setfacl", {"-m", "u:nobody:rx", sub}) || !Tool("setfacl", {"-b", sub}))
    GTEST_SKIP() << "no POSIX ACLs here";
  RunTwiceNoted(f);
  if (::testing::Test::HasFatalFailure()) return;
  const QString copySub = FolderOf(f.Dest, QStringLiteral("sub"));
  const QString copyDeeper = FolderOf(f.Dest, QStringLiteral("deeper"));
  ASSERT_FALSE(AclText(copySub).contains(QLatin1String("nobody")));

  ASSERT_TRUE(Tool("setfacl", {"-m", "u:nobody:rx", sub}));
  ASSERT_TRUE(Tool("setfacl", {"-d", "-m", "u:nobody:rx", copyDeeper}));
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  EXPECT_TRUE(AclText(copySub).contains(QLatin1String("user:nobody:r-x")))
      << AclText(copySub).toStdString();
  EXPECT_FALSE(AclText(copyDeeper).contains(QLatin1String("nobody")))
      << AclText(copyDeeper).toStdString();
}

// A copy that replaces an older one gets its mode, owner, ACL, extended
// attributes and times from the worker through its descriptor before the
// rename: no call sets any of them by path on the copy's temporary or
// final name, nor on the final name through a descriptor (which would be
// after the rename), and the copy carries them all.
TEST(BackupRunE2e, ReplacedCopiesGetTheirPermissionsBeforeTheirName) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  RunFixture f;
  f.Task.DestMode = 1;
  f.Task.CopyPermissions = true;
  f.Task.CopyAltStreams = true;
  MakeSource(f);
  const QString a = f.Src + QStringLiteral("/a.txt");
  const bool acl = Tool("setfacl", {"-m", "u:nobody:r", a});
  const bool xattr = Tool("setfattr", {"-n", "user.note", "-v", "kept", a});
  const bool root = ::geteuid() == 0;
  f.Save();
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  WriteSource(a, "changed alpha\n", Old.addDays(2));
  Chmod(a, 0604);
  if (acl) Tool("setfacl", {"-m", "u:nobody:rw", a});
  if (root) {
    ASSERT_EQ(::chown(QFile::encodeName(a).constData(), 65534, 65534), 0);
  }
  int exitCode = -1;
  const QByteArray trace = TracedRunPerThread(f, WriteCalls, exitCode);
  if (trace.isEmpty()) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_EQ(exitCode, 0) << f.LogText().toStdString();

  QString real;
  QDirIterator it(f.Dest, {QStringLiteral("a.txt")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) real = it.next();
  ASSERT_FALSE(real.isEmpty());
  EXPECT_EQ(TestEnv::readFile(real), "changed alpha\n");
  static const QRegularExpression call(QStringLiteral(R"re(^(\w+)\((.*)\)\s+=\s+(-?\d+))re"));
  static const QStringList attributeCalls{
      "chmod", "fchmod", "fchmodat", "chown", "fchown", "lchown", "fchownat", "setxattr",
      "lsetxattr", "fsetxattr", "removexattr", "lremovexattr", "fremovexattr", "utimensat",
      "utimes", "utime", "futimesat",
      // The reads that go with a copy of them by path.
      "getxattr", "lgetxattr", "listxattr", "llistxattr"};
  int byDescriptor = 0;
  for (const QString &line : QString::fromUtf8(trace).split(u'\n')) {
    const auto m = call.match(line);
    if (!m.hasMatch() || !attributeCalls.contains(m.captured(1))) continue;
    const QStringList quoted = [&] {
      static const QRegularExpression q(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
      QStringList l;
      for (auto i = q.globalMatch(line); i.hasNext();) l << i.next().captured(1);
      return l;
    }();
    const QStringList all = PathsOf(line);
    for (const QString &p : quoted) {
      EXPECT_FALSE(p == real || p == real + QStringLiteral(".tmp")) << line.toStdString();
    }
    for (const QString &p : all) {
      EXPECT_NE(p, real) << line.toStdString();
    }
    if (quoted.isEmpty() && std::any_of(all.begin(), all.end(), [&](const QString &p) {
          return Below(p, QFileInfo(real).path());
        }))
      ++byDescriptor;
  }
  EXPECT_GT(byDescriptor, 0) << trace.constData();

  struct stat st {
  }, source{};
  ASSERT_EQ(::lstat(QFile::encodeName(real).constData(), &st), 0);
  ASSERT_EQ(::lstat(QFile::encodeName(a).constData(), &source), 0);
  EXPECT_EQ(st.st_mode & 07777, source.st_mode & 07777);
  EXPECT_EQ(QFileInfo(real).lastModified(), Old.addDays(2));
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  if (acl) {
    const QByteArray facl = TestEnv::run(QStringLiteral("getfacl"), {"-c", real}).out;
    EXPECT_TRUE(facl.contains("user:nobody:rw-")) << facl.constData();
  }
  if (xattr) {
    const QByteArray value =
        TestEnv::run(QStringLiteral("getfattr"), {"--only-values", "-n", "user.note", real}).out;
    EXPECT_EQ(value, "kept");
  }
}

// New copies with "Copy file permissions" made in a destination whose
// folders pass a default ACL on to what is made in them: each copy carries
// its source's ACL (or none), never the inherited one, in the folder that
// had the default ACL before the run and in the folders the run makes.
TEST(BackupRunE2e, NewCopiesCarryTheSourcesAclNotTheFoldersDefault) {
  RunFixture f;
  f.Task.DestMode = 1;
  f.Task.CopyPermissions = true;
  MakeSource(f);
  const QString a = f.Src + QStringLiteral("/a.txt");
  ASSERT_TRUE(QDir().mkpath(f.Copies()));
  if (!Tool("setfacl", {"-m", "u:nobody:r", a}) ||
      !Tool("setfacl", {"-d", "-m", "u:nobody:rwx", f.Copies()}))
    GTEST_SKIP() << "no ACLs here";
  f.Save();
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  const auto aclOf = [](const QString &Path) {
    return TestEnv::run(QStringLiteral("getfacl"), {"-cp", Path}).out.toStdString();
  };
  for (const char *name : {"/a.txt", "/.hidden", "/sub/b.dat", "/sub/deeper/c with blank.txt"}) {
    SCOPED_TRACE(name);
    const std::string copy = aclOf(f.Copies() + QLatin1String(name));
    EXPECT_EQ(copy, aclOf(f.Src + QLatin1String(name)));
    EXPECT_EQ(copy.find("user:nobody:") != std::string::npos, qstrcmp(name, "/a.txt") == 0);
  }
}

// The folders a run makes with "Copy file permissions" end with their
// sources' mode (sticky bit included), access and default ACLs (or none)
// and times: in a destination whose folder passes a default ACL on to what
// is made in it, and in one where nothing is passed on.
TEST(BackupRunE2e, FoldersTheRunMakesTakeTheirSourcesPermissionsAndTimes) {
  for (const bool inherited : {false, true}) {
    SCOPED_TRACE(inherited ? "default ACL above" : "nothing inherited");
    RunFixture f;
    f.Task.DestMode = 1;
    f.Task.CopyPermissions = true;
    MakeSource(f);
    Chmod(f.Src + QStringLiteral("/sub/deeper"), 0750);
    SetTime(f.Src + QStringLiteral("/sub/deeper"), Old.addDays(1));
    // A folder that holds only a folder.
    WriteSource(f.Src + QStringLiteral("/tree/leaf/d.txt"), "delta", Old);
    Chmod(f.Src + QStringLiteral("/tree"), 0751);
    for (const char *dir : {"/tree/leaf", "/tree"})
      SetTime(f.Src + QLatin1String(dir), Old.addDays(1));
    ASSERT_TRUE(QDir().mkpath(f.Copies()));
    const bool acls =
        Tool("setfacl", {"-m", "u:nobody:rx", f.Src + QStringLiteral("/sub")}) &&
        Tool("setfacl", {"-d", "-m", "u:nobody:r", f.Src + QStringLiteral("/.ssh")}) &&
        (!inherited || Tool("setfacl", {"-d", "-m", "u:nobody:rwx", f.Copies()}));
    SetTime(f.Src + QStringLiteral("/sub"), Old.addDays(1));
    SetTime(f.Src + QStringLiteral("/.ssh"), Old.addDays(1));
    f.Save();
    ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
    for (const char *dir : {"/sub", "/sub/deeper", "/.ssh", "/drop", "/tree", "/tree/leaf"}) {
      SCOPED_TRACE(dir);
      const QString src = f.Src + QLatin1String(dir), copy = f.Copies() + QLatin1String(dir);
      EXPECT_EQ(ModeOf(copy), ModeOf(src));
      EXPECT_EQ(QFileInfo(copy).lastModified(), Old.addDays(1));
      if (acls) {
        EXPECT_EQ(TestEnv::run(QStringLiteral("getfacl"), {"-cp", copy}).out,
                  TestEnv::run(QStringLiteral("getfacl"), {"-cp", src}).out);
      }
    }
  }
}

namespace {

// Writes Data to Path and gives it the last-write time Seconds.Ns.
void WriteAt(const QString &Path, const QByteArray &Data, time_t Seconds, long Ns) {
  TestEnv::writeFile(Path, Data);
  const timespec times[2] = {{Seconds, Ns}, {Seconds, Ns}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, 0), 0)
      << Path.toStdString();
}

}  // namespace

// A file copied by one run and changed right after it (within the time
// tolerance of the comparison, 2 s) is copied by the next run: appended to
// a second later (another size; its times in whole seconds, as a file
// system that keeps no fractions would show them), or rewritten in the same
// second with the same size. A file left alone is not copied again.
TEST(BackupRunE2e, AChangeRightAfterACopyIsCopiedNextTime) {
  const struct {
    const char *Label;
    int CompareMode;
    bool Compress;
  } variants[] = {{"only newer files", 0, false},
                  {"differing time stamps", 1, false},
                  {"gzip, only newer files", 0, true}};
  for (const auto &v : variants) {
    SCOPED_TRACE(v.Label);
    RunFixture f;
    f.Task.DestMode = 2;
    f.Task.CompareMode = v.CompareMode;
    f.Task.Compress = v.Compress;
    const time_t t = 1767268800;  // 2026-01-01 12:00 UTC
    const long ns = 123456789;
    const QString appended = f.Src + QStringLiteral("/a.txt"),
                  rewritten = f.Src + QStringLiteral("/sub/b.dat"),
                  alone = f.Src + QStringLiteral("/sub/deeper/c with blank.txt");
    WriteAt(appended, "alpha\n", t, 0);
    WriteAt(rewritten, QByteArray(70000, 'b'), t, ns);
    WriteAt(alone, "gamma", t, ns);
    WriteAt(f.Src + QStringLiteral("/.hidden"), "hidden", t, ns);
    f.Save();
    TestEnv::RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    const QString packing = v.Compress ? QStringLiteral(".gz") : QString();
    const QString aloneCopy = f.Dest + QStringLiteral("/sub/deeper/c with blank.txt") + packing;
    const QMap<QString, qint64> before = ChangeTimes(aloneCopy);

    WriteAt(appended, "alpha\nbeta\n", t + 1, 0);
    WriteAt(rewritten, QByteArray(70000, 'c'), t, ns + 400000000);
    r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    for (const QString &rel : {QStringLiteral("a.txt"), QStringLiteral("sub/b.dat")}) {
      const QString copy = f.Dest + u'/' + rel + packing;
      const QByteArray held = v.Compress ? TestEnv::run(QStringLiteral("gzip"), {"-dc", copy}).out
                                         : TestEnv::readFile(copy);
      EXPECT_EQ(held, TestEnv::readFile(f.Src + u'/' + rel)) << rel.toStdString();
    }
    EXPECT_EQ(ChangeTimes(aloneCopy), before) << "the unchanged file was copied again";
  }
}

// A writer killed before its commit leaves a temporary file; the next run
// that writes into its folder removes it. A folder the run makes itself
// cannot hold one: it is not listed for them.
TEST(BackupRunE2e, LeftoversOfKilledWritersAreSweptOnlyWhereTheyMayBe) {
  RunFixture f;
  f.Task.DestMode = 2;  // the source's tree right below the destination
  f.Save();
  const QString stale = f.Dest + QStringLiteral("/sub/.b.dat.~cv0123456789abcdef.tmp");
  TestEnv::writeFile(stale, "left by a killed writer");
  int exitCode = -1;
  const QByteArray trace = TracedRunPerThread(f, "getdents64", exitCode);
  if (trace.isEmpty()) exitCode = f.Run().exitCode;
  ASSERT_EQ(exitCode, 0) << f.LogText().toStdString();
  EXPECT_FALSE(QFileInfo::exists(stale));
  EXPECT_EQ(FilesOnly(TreeOf(f.Dest)), Expected(QString()));
  if (!trace.isEmpty()) {
    const QByteArray made = QFile::encodeName(f.Dest + QStringLiteral("/sub/deeper")) + '>';
    EXPECT_FALSE(trace.contains(made)) << trace.constData();
  }
}

// A folder the run makes gets the source folder's times once, at its end,
// after its copies: none before them (the first copy made in it would
// change its time again). (A folder above one the walk enters first, as
// "sub" above "sub/deeper", takes them on the way down as well.)
TEST(BackupRunE2e, NewFoldersGetTheirTimesOnceTheirCopiesStand) {
  RunFixture f;
  f.Task.DestMode = 2;
  MakeSource(f);
  f.Save();
  int exitCode = -1;
  const QByteArray trace = TracedRunPerThread(f, "utimensat", exitCode);
  if (trace.isEmpty()) exitCode = f.Run().exitCode;
  ASSERT_EQ(exitCode, 0) << f.LogText().toStdString();
  for (const char *dir : {"/sub/deeper", "/sub", "/.ssh", "/drop"}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(QFileInfo(f.Dest + QLatin1String(dir)).lastModified(), Old.addDays(1));
    if (trace.isEmpty() || qstrcmp(dir, "/sub") == 0) continue;
    // The calls on the folder itself, by its path or through a descriptor
    // of it (those on files in it name the file).
    const QByteArray path = QFile::encodeName(f.Dest + QLatin1String(dir));
    qsizetype calls = 0;
    for (const QByteArray &line : trace.split('\n'))
      if (line.contains(path + '"') || line.contains(path + "/\"") || line.contains(path + '>'))
        ++calls;
    EXPECT_EQ(calls, 1) << trace.constData();
  }
}

// ---- Folders of the copies that are links --------------------------------------------

// A folder of the copies that is a symbolic link to a folder elsewhere: put
// there before the run, or swapped in by another process while the run goes
// on (the run is held with SIGSTOP for the swap). Nothing outside the
// destination is written, replaced, moved or deleted, the link's target
// keeps its files, times and modes, and the run ends with errors, never
// "OK". A destination that is itself reached through a link (a disk mounted
// behind one) is backed up as always.

namespace {

// Everything a write, rename, deletion or attribute step below Root would
// change: per entry its kind, content, mode and modification time.
QMap<QString, QString> StateOf(const QString &Root) {
  QMap<QString, QString> state;
  QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  const auto describe = [](const QString &Path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(Path).constData(), &st) != 0) return QStringLiteral("gone");
    QString text = QStringLiteral("mode %1 mtime %2.%3")
                       .arg(st.st_mode, 0, 8)
                       .arg(st.st_mtim.tv_sec)
                       .arg(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) text += QStringLiteral(" data ") + TestEnv::readFile(Path).toHex();
    return text;
  };
  state.insert(QStringLiteral("."), describe(Root));
  while (it.hasNext()) {
    const QString path = it.next();
    state.insert(QDir(Root).relativeFilePath(path), describe(path));
  }
  return state;
}

void Link(const QString &Target, const QString &Name) {
  ASSERT_EQ(::symlink(QFile::encodeName(Target).constData(), QFile::encodeName(Name).constData()),
            0)
      << Name.toStdString();
}

// The name of the I-th of many files in a folder, in their order.
QString NumberedFile(int I) { return QStringLiteral("f%1.dat").arg(I, 5, 10, QLatin1Char('0')); }

// Count files of 4 KiB of Fill written as Folder + NumberedFile(i), with
// the modification time Time.
void WriteNumberedFiles(const QString &Folder, int Count, char Fill, const QDateTime &Time) {
  for (int i = 0; i < Count; ++i)
    WriteSource(Folder + NumberedFile(i), QByteArray(4096, Fill), Time);
}

// The text of a file of /proc (empty where the process or thread is gone).
QByteArray ProcFile(const QString &Path) {
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another process moves the folder Folder of the copies (below f.Dest) to
// Folder + "-moved" and puts a link to Target in its place.
void SwapForLink(const RunFixture &f, const QString &Folder, const QString &Target) {
  EXPECT_TRUE(QDir().rename(f.Dest + Folder, f.Dest + Folder + QStringLiteral("-moved")));
  if (!Target.isEmpty()) Link(Target, f.Dest + Folder);
}

// The run of f's task (under strace when Trace is given: the calls Calls of
// every thread, descriptors with their paths), held with SIGSTOP once
// Ready() holds. While it is held, if NotDone() still holds, another
// process swaps the folder Folder of the copies (below f.Dest) for a link
// to Target: the folder becomes Folder + "-moved". The run then goes on to
// its end. Whether the folder was swapped.
bool RunSwappingFolder(const RunFixture &f, QProcess &Run, const QString &Folder,
                       const QString &Target, const std::function<bool()> &Ready,
                       const std::function<bool()> &NotDone, const QString &Trace = {},
                       const char *Calls = nullptr) {
  if (Trace.isEmpty())
    Run.start(Program, {"-force", f.TaskFile, "-hide", "-prompt:quiet", "-logdir:" + f.Logs});
  else
    Run.start(QStringLiteral("strace"), TracedRunArgs(f, Calls, Trace));
  EXPECT_TRUE(Run.waitForStarted());
  while (!Ready() && Run.state() == QProcess::Running) ::usleep(100);
  // Held: the program, or strace (a program it traces makes no system call
  // while strace is held, and ends at most the one it is in).
  const pid_t pid = pid_t(Run.processId());
  EXPECT_GT(pid, 0) << f.LogText().toStdString();
  if (pid <= 0) return false;
  ::kill(pid, SIGSTOP);
  const auto stopped = [pid] {
    QDirIterator it(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
      const QByteArray stat = ProcFile(it.next() + QStringLiteral("/stat"));
      if (stat.mid(stat.lastIndexOf(')') + 2, 1) != "T") return false;
    }
    return true;
  };
  while (!stopped() && Run.state() == QProcess::Running) ::usleep(100);
  const bool held = NotDone();
  if (held) SwapForLink(f, Folder, Target);
  ::kill(pid, SIGCONT);
  EXPECT_TRUE(Run.waitForFinished(120000));
  return held;
}

// The run of f's task under strace, which holds each of the calls Calls
// (their numbers Numbers) that names one of Paths, or a descriptor of one,
// for a second before the call is made (its names not yet looked up).
// While the first is held, another process swaps the folder Folder of the
// copies for a link to Target (SwapForLink). Whether a call was held.
bool RunSwappingFolderInCall(const RunFixture &f, QProcess &Run, const QString &Folder,
                             const QString &Target, const char *Calls, const QList<long> &Numbers,
                             const QStringList &Paths) {
  QStringList args{
      QStringLiteral("-f"),
      QStringLiteral("-qq"),
      QStringLiteral("-o"),
      QStringLiteral("/dev/null"),
      QStringLiteral("-e"),
      QStringLiteral("trace=") + QLatin1String(Calls),
      QStringLiteral("-e"),
      QStringLiteral("inject=") + QLatin1String(Calls) + QStringLiteral(":delay_enter=1000000")};
  // (A folder's path may be written with a trailing "/".)
  for (const QString &path : Paths)
    args << QStringLiteral("-P") << path << QStringLiteral("-P") << path + u'/';
  args << Program << "-force" << f.TaskFile << "-hide"
       << "-prompt:quiet"
       << "-logdir:" + f.Logs;
  Run.start(QStringLiteral("strace"), args);
  EXPECT_TRUE(Run.waitForStarted());
  const QByteArray tracer = QByteArray::number(qint64(Run.processId()));
  // A thread of the program (strace's child) stopped at the start of one of
  // the calls, seen twice 50 ms apart (never one passing through it).
  const auto inCall = [&] {
    QSet<QString> seen;
    for (int look = 0; look < 2; ++look) {
      QSet<QString> now;
      QDirIterator procs(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
      while (procs.hasNext()) {
        const QString proc = procs.next();
        const QByteArray stat = ProcFile(proc + QStringLiteral("/stat"));
        if (stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1) != tracer) continue;
        QDirIterator tasks(proc + QStringLiteral("/task"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (tasks.hasNext()) {
          const QString task = tasks.next();
          const QByteArray call = ProcFile(task + QStringLiteral("/syscall"));
          if (Numbers.contains(call.split(' ').value(0).toLong())) now << task;
        }
      }
      seen = look == 0 ? now : seen & now;
      if (seen.isEmpty()) return false;
      ::usleep(50000);
    }
    return true;
  };
  bool held = false;
  // (A wait, not the state alone: the state changes only in a wait.)
  while (!held && !Run.waitForFinished(1)) held = inCall();
  if (held) SwapForLink(f, Folder, Target);
  if (Run.state() != QProcess::NotRunning) {
    EXPECT_TRUE(Run.waitForFinished(120000));
  }
  return held;
}
}  // namespace

// A folder of the copies is a link to a folder elsewhere before the run
// starts, in every form a copy can take: the link and its target stay as
// they are (no copy, replacement, security copy, folder or folder time
// goes there), the folder's files are errors, the other files are copied.
TEST(BackupRunE2e, AFolderOfCopiesThatIsALinkTakesNothingOutside) {
  ASSERT_TRUE(NoDisplay);
  struct TCase {
    const char *Label;
    bool Compress;
    bool Verify;
    bool BakFiles;
    bool Encrypt;
  } cases[] = {{"plain", false, false, false, false},
               {"gzip", true, false, false, false},
               {"verified", false, true, false, false},
               {"security copies", false, false, true, false},
               {"AES", false, false, false, true}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Label);
    RunFixture f;
    f.Task.DestMode = 2;  // the copies right in the destination
    const QString outside = f.Dir + QStringLiteral("/outside");
    WriteSource(f.Src + QStringLiteral("/a.txt"), "alpha", Old);
    WriteSource(f.Src + QStringLiteral("/sub/b.dat"), "the new b", Old.addDays(2));
    WriteSource(f.Src + QStringLiteral("/sub/new.txt"), "new", Old);
    WriteSource(f.Src + QStringLiteral("/sub/deeper/c.txt"), "gamma", Old);
    f.Task.Compress = c.Compress;
    f.Task.Verify = c.Verify;
    f.Task.BakFiles = c.BakFiles;
    if (c.Encrypt) {
      f.Task.Encrypt = 1;
      f.Task.FixPassword = true;
      f.Task.CryptPwd = QStringLiteral("link password");
    }
    f.Save();
    // The copies an older run would have left, under every name a form of
    // the copy takes, stand in the folder the link leads to.
    for (const char *name : {"b.dat", "b.dat.gz", "b.dat.enc", "new.txt.tmp", "b.dat.tmp"})
      WriteSource(outside + QStringLiteral("/sub/") + QLatin1String(name), "outside", Old);
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/sub/deeper")));
    ASSERT_TRUE(QDir().mkpath(f.Dest));
    Link(outside + QStringLiteral("/sub"), f.Dest + QStringLiteral("/sub"));
    const QMap<QString, QString> before = StateOf(outside);

    const TestEnv::RunResult r = f.Run();
    const QString log = f.LogText();
    EXPECT_NE(r.exitCode, 0) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Status: OK"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("is a symbolic link"))) << log.toStdString();
    EXPECT_EQ(StateOf(outside), before);
    EXPECT_EQ(QFileInfo(f.Dest + QStringLiteral("/sub")).symLinkTarget(),
              outside + QStringLiteral("/sub"));
    EXPECT_TRUE(QFileInfo::exists(f.Dest + QStringLiteral("/a.txt") +
                                  (c.Compress  ? QStringLiteral(".gz")
                                   : c.Encrypt ? QStringLiteral(".enc")
                                               : QString())))
        << log.toStdString();
  }
}

// The folder the security copies of a folder go to is a link to a folder
// elsewhere: the old copy is not moved there, nothing there is renamed or
// deleted, and the run ends with errors; the new copy stands beside the old.
TEST(BackupRunE2e, AFolderOfSecurityCopiesThatIsALinkTakesNothingOutside) {
  ASSERT_TRUE(NoDisplay);
  RunFixture f;
  f.Task.DestMode = 2;  // the copies right in the destination
  const QString outside = f.Dir + QStringLiteral("/outside");
  WriteSource(f.Src + QStringLiteral("/b.dat"), "first", Old);
  f.Task.BakFiles = true;
  f.Task.BakSec.DirMode = sdSubDir;
  f.Task.BakSec.DirPrefix = QStringLiteral("kept");
  f.Task.BakSec.DirSuffix = QStringLiteral("bak");
  f.Task.BakSec.FileSuffix = QStringLiteral("bak-#");
  f.Task.BakSec.MaxHist = 3;
  f.Save();
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  const qsizetype logged = f.LogText().size();
  WriteSource(f.Src + QStringLiteral("/b.dat"), "second", Old.addDays(1));
  // Security copies of an older run, under the names the history moves.
  for (const char *name : {"b.bak-1.dat", "b.bak-2.dat", "b.bak-3.dat", "b.bak-4.dat"})
    WriteSource(outside + QStringLiteral("/keptbak/") + QLatin1String(name), name, Old);
  ASSERT_TRUE(QDir(f.Dest + QStringLiteral("/keptbak")).removeRecursively());
  Link(outside + QStringLiteral("/keptbak"), f.Dest + QStringLiteral("/keptbak"));
  const QMap<QString, QString> before = StateOf(outside);

  const TestEnv::RunResult r = f.Run();
  const QString log = f.LogText().mid(logged);
  EXPECT_NE(r.exitCode, 0) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("Status: OK"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("is a symbolic link"))) << log.toStdString();
  EXPECT_EQ(StateOf(outside), before);
  EXPECT_EQ(TestEnv::readFile(f.Dest + QStringLiteral("/b.dat")), "first");
  EXPECT_EQ(TestEnv::readFile(f.Dest + QStringLiteral("/b-dup.dat")), "second");
}

// The destination the task names is a link (a disk mounted elsewhere and
// linked in): the run follows it as always and ends "OK".
TEST(BackupRunE2e, ADestinationThatIsALinkIsBackedUpAsAlways) {
  ASSERT_TRUE(NoDisplay);
  RunFixture f;
  f.Task.DestMode = 2;  // the copies right in the destination
  WriteSource(f.Src + QStringLiteral("/a.txt"), "alpha", Old);
  WriteSource(f.Src + QStringLiteral("/sub/deeper/c.txt"), "gamma", Old);
  const QString disk = f.Dir + QStringLiteral("/disk");
  ASSERT_TRUE(QDir().mkpath(disk + QStringLiteral("/copies")));
  ASSERT_TRUE(QDir().mkpath(f.Dir + QStringLiteral("/media")));
  Link(disk, f.Dir + QStringLiteral("/media/disk"));
  f.Task.Destination = f.Dir + QStringLiteral("/media/disk/copies");
  f.Save();
  const TestEnv::RunResult r = f.Run();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  EXPECT_EQ(TestEnv::readFile(disk + QStringLiteral("/copies/a.txt")), "alpha");
  EXPECT_EQ(TestEnv::readFile(disk + QStringLiteral("/copies/sub/deeper/c.txt")), "gamma");
}

// Another process swaps a folder of the copies for a link to a folder
// elsewhere while the run copies into it (the run is held for the swap once
// the folder has its first copy): neither the new copies nor the
// replacements that follow, nor the folder's time and mode, go there, and
// the run ends with errors.
TEST(BackupRunE2e, AFolderSwappedForALinkDuringTheRunTakesNothingOutside) {
  ASSERT_TRUE(NoDisplay);
  struct TCase {
    const char *Label;
    bool Replacing;
    bool BakFiles;
  } cases[] = {{"new copies", false, false},
               {"replacements", true, false},
               {"replacements through security copies", true, true}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Label);
    const bool replacing = c.Replacing;
    bool held = false;
    // Attempts with ever more files after the first, until the hold comes
    // before the folder is done.
    for (int files = 400; !held && files <= 6400; files *= 4) {
      SCOPED_TRACE(files);
      RunFixture f;
      f.Task.DestMode = 2;  // the copies right in the destination
      const QString outside = f.Dir + QStringLiteral("/outside");
      const auto name = NumberedFile;
      const auto writeAll = [&](char Fill, const QDateTime &Time) {
        WriteNumberedFiles(f.Src + QStringLiteral("/sub/"), files, Fill, Time);
      };
      writeAll('o', Old);
      const QByteArray sub = QFile::encodeName(f.Src + QStringLiteral("/sub"));
      ASSERT_EQ(::chmod(sub.constData(), 0750), 0);
      f.Task.BakFiles = c.BakFiles;
      f.Save();
      if (replacing) {
        ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
        writeAll('n', Old.addDays(1));
      }
      ASSERT_EQ(
          SetFileLastWriteTime(f.Src + QStringLiteral("/sub"), DateTimeToFileTime(Old), false), 0);
      // What an older copy of the folder would hold.
      for (int i = 0; i < files; i += files / 4)
        WriteSource(outside + QStringLiteral("/sub/") + name(i), "outside", Old.addDays(-1));
      ASSERT_EQ(::chmod(QFile::encodeName(outside + QStringLiteral("/sub")).constData(), 0755), 0);
      const QMap<QString, QString> before = StateOf(outside);
      const qsizetype logged = replacing ? f.LogText().size() : 0;

      const QString copies = f.Dest + QStringLiteral("/sub/");
      const QByteArray wanted(4096, replacing ? 'n' : 'o');
      const auto copied = [&](int i) {
        QFile file(copies + name(i));
        return file.open(QIODevice::ReadOnly) && file.read(4097) == wanted;
      };
      QProcess program;
      held = RunSwappingFolder(
          f, program, QStringLiteral("/sub"), outside + QStringLiteral("/sub"),
          [&] { return copied(0); }, [&] { return !copied(files - 1); });
      if (!held) continue;
      const QString log = f.LogText().mid(logged);
      EXPECT_EQ(StateOf(outside), before);
      EXPECT_NE(program.exitCode(), 0) << log.toStdString();
      EXPECT_FALSE(log.contains(QStringLiteral("Status: OK"))) << log.toStdString();
    }
    EXPECT_TRUE(held) << "the run was done with the folder before it could be held";
  }
}

// Another process moves a folder of the copies away while the run copies
// into it, and puts nothing in its place: the copies made before and after
// went with the folder, not into the destination, and the run ends with
// errors, for new copies and for replacements alike. A task that goes by
// the archive bit takes every file of the folder again in its next run.
TEST(BackupRunE2e, AFolderMovedAwayDuringTheRunEndsWithErrors) {
  ASSERT_TRUE(NoDisplay);
  struct TCase {
    const char *Label;
    bool Replacing, ArchiveBits;
  } cases[] = {{"new copies", false, false},
               {"replacements", true, false},
               {"new copies by the archive bit", false, true},
               {"replacements by the archive bit", true, true}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Label);
    bool held = false;
    for (int files = 400; !held && files <= 6400; files *= 4) {
      SCOPED_TRACE(files);
      RunFixture f;
      f.Task.DestMode = 2;  // the copies right in the destination
      // By the archive bit only: a file whose copy is missing is not taken
      // for that alone.
      f.Task.UseArch = f.Task.ArchBit = f.Task.OnlyArch = c.ArchiveBits;
      const auto writeAll = [&](char Fill, const QDateTime &Time) {
        WriteNumberedFiles(f.Src + QStringLiteral("/sub/"), files, Fill, Time);
      };
      writeAll('o', Old);
      f.Save();
      if (c.Replacing) {
        ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
        writeAll('n', Old.addDays(1));
      }
      const qsizetype logged = c.Replacing ? f.LogText().size() : 0;
      const QString copies = f.Dest + QStringLiteral("/sub/");
      const QByteArray wanted(4096, c.Replacing ? 'n' : 'o');
      const auto copied = [&](int i) {
        QFile file(copies + NumberedFile(i));
        return file.open(QIODevice::ReadOnly) && file.read(4097) == wanted;
      };
      QProcess program;
      held = RunSwappingFolder(
          f, program, QStringLiteral("/sub"), QString(), [&] { return copied(0); },
          [&] { return !copied(files - 1); });
      if (!held) continue;
      const QString log = f.LogText().mid(logged);
      EXPECT_NE(program.exitCode(), 0) << log.toStdString();
      EXPECT_FALSE(log.contains(QStringLiteral("Status: OK"))) << log.toStdString();
      EXPECT_TRUE(log.contains(QStringLiteral("was replaced during the backup")))
          << log.toStdString();
      EXPECT_EQ(TestEnv::readFile(f.Dest + QStringLiteral("/sub-moved/") + NumberedFile(0)),
                wanted);
      if (!c.ArchiveBits) continue;
      // The copies that went with the folder do not count: the next run
      // puts every file of it into the destination.
      ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
      int missing = 0;
      for (int i = 0; i < files; ++i) missing += copied(i) ? 0 : 1;
      EXPECT_EQ(missing, 0) << f.LogText().mid(logged).toStdString();
    }
    EXPECT_TRUE(held) << "the run was done with the folder before it could be held";
  }
}

// Another process swaps a folder of the copies for a link to a folder
// elsewhere while the run copies into its first subfolder: the subfolder the
// run makes next is made in the folder the run holds (now under its other
// name), never where the link leads, and the run ends with errors.
TEST(BackupRunE2e, AFolderMadeAfterItsParentWasSwappedForALinkIsNotMadeOutside) {
  ASSERT_TRUE(NoDisplay);
  bool held = false;
  for (int files = 400; !held && files <= 6400; files *= 4) {
    SCOPED_TRACE(files);
    RunFixture f;
    f.Task.DestMode = 2;  // the copies right in the destination
    WriteNumberedFiles(f.Src + QStringLiteral("/sub/a/"), files, 'a', Old);
    WriteSource(f.Src + QStringLiteral("/sub/b/deeper/b.txt"), "bravo", Old);
    f.Save();
    const QString outside = f.Dir + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/sub")));
    const QMap<QString, QString> before = StateOf(outside);
    const QString copies = f.Dest + QStringLiteral("/sub/");
    QProcess program;
    held = RunSwappingFolder(
        f, program, QStringLiteral("/sub"), outside + QStringLiteral("/sub"),
        [&] { return QFileInfo::exists(copies + QStringLiteral("a/") + NumberedFile(0)); },
        [&] { return !QFileInfo::exists(copies + QStringLiteral("b")); });
    if (!held) continue;
    const QString log = f.LogText();
    EXPECT_EQ(StateOf(outside), before);
    EXPECT_EQ(TestEnv::readFile(f.Dest + QStringLiteral("/sub-moved/b/deeper/b.txt")), "bravo");
    EXPECT_NE(program.exitCode(), 0) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Status: OK"))) << log.toStdString();
  }
  EXPECT_TRUE(held) << "the run was done with the first subfolder before it could be held";
}

// Another process swaps a folder of replaced copies for a link to a folder
// elsewhere before the run flushes it: the flush that gives the copies'
// names to the disk goes to the folder the names were given in (seen in
// the real program's system calls, descriptors with their paths), never to
// where the link leads; and as the copies went with that folder, not into
// the destination, none of their sources is marked as backed up.
TEST(BackupRunE2e, AFolderSwappedBeforeItsFlushIsFlushedWhereTheNamesAre) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  bool held = false;
  for (int files = 400; !held && files <= 6400; files *= 4) {
    SCOPED_TRACE(files);
    RunFixture f;
    f.Task.DestMode = 2;  // the copies right in the destination
    f.Task.UseArch = f.Task.ArchBit = true;
    const QString outside = f.Dir + QStringLiteral("/outside");
    const auto name = NumberedFile;
    const auto writeAll = [&](char Fill, const QDateTime &Time) {
      WriteNumberedFiles(f.Src + QStringLiteral("/sub/"), files, Fill, Time);
    };
    writeAll('o', Old);
    f.Save();
    ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
    writeAll('n', Old.addDays(1));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/sub")));
    const QString copies = f.Dest + QStringLiteral("/sub/");
    const auto replaced = [&](int i) {
      QFile file(copies + name(i));
      return file.open(QIODevice::ReadOnly) && file.read(4097) == QByteArray(4096, 'n');
    };
    const QString trace = f.Dir + QStringLiteral("/trace");
    QProcess program;
    // Held once the copies ahead of the run's own thread (a few dozen at
    // most) are far beyond the first: some replacements stand under their
    // names, their folder not flushed yet.
    held = RunSwappingFolder(
        f, program, QStringLiteral("/sub"), outside + QStringLiteral("/sub"),
        [&] { return replaced(files / 4); }, [&] { return !replaced(files - 1); }, trace,
        "fsync,fdatasync,write,pwrite64");
    if (!held) continue;
    const QByteArray text = TestEnv::readFile(trace);
    if (text.isEmpty()) GTEST_SKIP() << "strace cannot trace here";
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    // Calls after the swap show the folder's new path.
    const QString moved = u'<' + f.Dest + QStringLiteral("/sub-moved");
    qsizetype flushed = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QString &line = lines[i];
      if (line.contains(QLatin1String("sync("))) {
        EXPECT_FALSE(line.contains(u'<' + outside)) << line.toStdString();
        if (flushed < 0 && line.contains(moved + u'>')) flushed = i;
      }
    }
    ASSERT_GE(flushed, 0) << text.constData();
    ArchiveStateStore store(qEnvironmentVariable("XDG_CONFIG_HOME") +
                            QStringLiteral("/Corvane6/ArchiveState.db"));
    EXPECT_EQ(store.FolderRecords(f.Src + QStringLiteral("/sub")).size(), 0)
        << f.LogText().toStdString();
    EXPECT_NE(program.exitCode(), 0) << f.LogText().toStdString();
  }
  EXPECT_TRUE(held) << "the run was done with the folder before it could be held";
}

// Another process swaps a folder for a link to a folder elsewhere after the
// run has checked it and before a step that changes names in it (strace
// holds that step's call for the swap): security copies moved up their
// history, the old copy linked in as the newest, another form of a copy
// deleted or kept as a security copy. Each step goes to the folder that was
// checked (now Folder + "-moved"); the link's target is not touched.
TEST(BackupRunE2e, AFolderSwappedBeforeItsNamesChangeTakesNothingOutside) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  const char *renames = "rename,renameat,renameat2";
  const QList<long> renameCalls{SYS_rename, SYS_renameat, SYS_renameat2};
  struct TCase {
    const char *Label;
    bool History;     // security copies in "sub/keptbak"
    bool BakFiles;    // security copies at all
    bool Compressed;  // the copies before the last run packed ("b.dat.gz")
    int Runs;         // runs before the last, each with a new source
    const char *Folder;
    const char *Calls;
    QList<long> Numbers;
    QStringList Names;    // the names in Folder the held calls take
    QStringList Outside;  // the files in the link's target
    const char *Kept;     // a file the step gives the moved folder
    QByteArray KeptData;  // its data (empty: packed, not compared)
  } cases[] = {
      {"history moved up",
       true,
       true,
       false,
       2,
       "/sub/keptbak",
       renames,
       renameCalls,
       {"b.bak-1.dat", "b.bak-2.dat", "b.bak-3.dat"},
       {"b.bak-1.dat", "b.bak-3.dat"},
       "b.bak-2.dat",
       "run 0"},
      {"old copy linked in as the newest",
       true,
       true,
       false,
       2,
       "/sub/keptbak",
       "link,linkat",
       {SYS_link, SYS_linkat},
       {"b.bak-1.dat"},
       {"b.bak-3.dat"},
       "b.bak-1.dat",
       "run 1"},
      {"other form deleted",
       false,
       false,
       true,
       1,
       "/sub",
       "unlink,unlinkat",
       {SYS_unlink, SYS_unlinkat},
       {"b.dat.gz"},
       {"b.dat.gz"},
       "b.dat",
       "last run"},
      {"other form kept as a security copy",
       false,
       true,
       true,
       1,
       "/sub",
       renames,
       renameCalls,
       {"b.dat.gz", "b.bak-1.dat.gz"},
       {"b.dat.gz"},
       "b.bak-1.dat.gz",
       {}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Label);
    RunFixture f;
    f.Task.DestMode = 2;  // the copies right in the destination
    const QString source = f.Src + QStringLiteral("/sub/b.dat");
    const QString folder = f.Dest + QLatin1String(c.Folder);
    const QString outside = f.Dir + QStringLiteral("/outside");
    f.Task.BakFiles = c.BakFiles;
    f.Task.BakSec.FileSuffix = QStringLiteral("bak-#");
    f.Task.BakSec.MaxHist = 3;
    if (c.History) {
      f.Task.BakSec.DirMode = sdSubDir;
      f.Task.BakSec.DirPrefix = QStringLiteral("kept");
      f.Task.BakSec.DirSuffix = QStringLiteral("bak");
    }
    f.Task.Compress = c.Compressed;
    f.Save();
    for (int run = 0; run < c.Runs; ++run) {
      WriteSource(source, "run " + QByteArray::number(run), Old.addDays(run));
      ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
    }
    WriteSource(source, "last run", Old.addDays(c.Runs));
    f.Task.Compress = false;
    f.Save();
    ASSERT_TRUE(QFileInfo(folder).isDir()) << TreeOf(f.Dir).keys().join(u' ').toStdString();
    for (const QString &name : c.Outside)
      WriteSource(outside + u'/' + name, "outside " + name.toUtf8(), Old);
    const QMap<QString, QString> before = StateOf(outside);
    QStringList paths{folder};
    for (const QString &name : c.Names) paths << folder + u'/' + name;
    QProcess program;
    const bool held = RunSwappingFolderInCall(f, program, QLatin1String(c.Folder), outside, c.Calls,
                                              c.Numbers, paths);
    ASSERT_TRUE(held) << "no call was held\n" << f.LogText().toStdString();
    EXPECT_EQ(StateOf(outside), before) << f.LogText().toStdString();
    const QString moved = folder + QStringLiteral("-moved/") + QLatin1String(c.Kept);
    if (c.KeptData.isEmpty())
      EXPECT_TRUE(QFileInfo::exists(moved)) << TreeOf(f.Dir).keys().join(u' ').toStdString();
    else
      EXPECT_EQ(TestEnv::readFile(moved), c.KeptData)
          << TreeOf(f.Dir).keys().join(u' ').toStdString();
  }
}

// Another process swaps a folder for a link to a folder elsewhere after the
// run has checked it and before the run gives a folder its times (strace
// holds that call for the swap): the parents of a new folder of copies, and
// the end of a folder that got replacements only. The times go to the
// folders that were checked; the link's target keeps its own.
TEST(BackupRunE2e, AFolderSwappedBeforeItsTimesAreSetTakesNothingOutside) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  struct TCase {
    const char *Label;
    const char *File;    // the source file changed for the last run
    const char *Folder;  // the folder swapped
    const char *Timed;   // the folder whose times the held call sets
  } cases[] = {{"parents of a new folder", "/a/b/c/f.txt", "/a", "/a/b"},
               {"end of a folder of replacements", "/sub/b.dat", "/sub", "/sub"}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Label);
    RunFixture f;
    f.Task.DestMode = 2;  // the copies right in the destination
    const QString source = f.Src + QLatin1String(c.File);
    WriteSource(source, "first", Old);
    f.Save();
    ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
    WriteSource(source, "second", Old.addDays(1));
    // The source folders' times, which the copies' folders take.
    for (QString dir = QFileInfo(source).path(); dir != f.Src; dir = QFileInfo(dir).path())
      ASSERT_EQ(SetFileLastWriteTime(dir, DateTimeToFileTime(Old), false), 0);
    const QString outside = f.Dir + QStringLiteral("/outside");
    WriteSource(outside + QLatin1String(c.Timed) + QStringLiteral("/kept.txt"), "outside",
                Old.addDays(-1));
    for (QString dir = outside + QLatin1String(c.Timed); dir != outside;
         dir = QFileInfo(dir).path())
      ASSERT_EQ(SetFileLastWriteTime(dir, DateTimeToFileTime(Old.addDays(-2)), false), 0);
    const QMap<QString, QString> before = StateOf(outside);
    QProcess program;
    const bool held = RunSwappingFolderInCall(f, program, QLatin1String(c.Folder),
                                              outside + QLatin1String(c.Folder), "utimensat",
                                              {SYS_utimensat}, {f.Dest + QLatin1String(c.Timed)});
    ASSERT_TRUE(held) << "no call was held\n" << f.LogText().toStdString();
    EXPECT_EQ(StateOf(outside), before) << f.LogText().toStdString();
  }
}

// Another process swaps a folder for a link to a folder elsewhere after the
// run has found the empty folder of copies below it and before the run
// removes that folder ("Delete empty directories"; strace holds the call
// for the swap): the empty folder below the link's target stays.
TEST(BackupRunE2e, AFolderSwappedBeforeAnEmptyFolderBelowIsRemovedTakesNothingOutside) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  RunFixture f;
  f.Task.DestMode = 2;  // the copies right in the destination
  f.Task.EmptyDirs = true;
  ASSERT_TRUE(QDir().mkpath(f.Src + QStringLiteral("/a/b")));
  WriteSource(f.Src + QStringLiteral("/a/kept.txt"), "kept", Old);
  ASSERT_TRUE(QDir().mkpath(f.Dest + QStringLiteral("/a/b")));
  f.Save();
  const QString outside = f.Dir + QStringLiteral("/outside");
  ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/a/b")));
  QProcess program;
  const bool held = RunSwappingFolderInCall(
      f, program, QStringLiteral("/a"), outside + QStringLiteral("/a"), "rmdir,unlinkat",
      {SYS_rmdir, SYS_unlinkat}, {f.Dest + QStringLiteral("/a/b"), f.Dest + QStringLiteral("/a")});
  ASSERT_TRUE(held) << "no call was held\n" << f.LogText().toStdString();
  EXPECT_TRUE(QFileInfo(outside + QStringLiteral("/a/b")).isDir()) << f.LogText().toStdString();
}

// The same where the folder an entry's copies go to stays empty and goes
// with the empty folders above it at the entry's end (the entry's source
// is empty): the folder above it is swapped while its removal is held.
TEST(BackupRunE2e, AFolderSwappedBeforeAnEmptyEntryFolderIsRemovedTakesNothingOutside) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  RunFixture f;
  f.Task.DestMode = 1;  // the copies below their full path
  f.Task.EmptyDirs = true;
  ASSERT_TRUE(QDir(f.Src).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(f.Src));
  f.Save();
  const QString copies = f.Copies();
  const QString parent = copies.left(copies.lastIndexOf(u'/'));
  const QString swapped = parent.mid(f.Dest.size());
  const QString outside = f.Dir + QStringLiteral("/outside");
  const QString kept = outside + swapped + copies.mid(parent.size());
  ASSERT_TRUE(QDir().mkpath(kept));
  QProcess program;
  const bool held =
      RunSwappingFolderInCall(f, program, swapped, outside + swapped, "rmdir,unlinkat",
                              {SYS_rmdir, SYS_unlinkat}, {copies, parent});
  ASSERT_TRUE(held) << "no call was held\n" << f.LogText().toStdString();
  EXPECT_TRUE(QFileInfo(kept).isDir()) << f.LogText().toStdString();
}

// Another process swaps a folder of copies for a link to a folder elsewhere
// after the run has checked it and before a replacement that clears the
// archive bit of its copies is recorded again under its name (strace holds
// the look at the copy for the swap): the copy it records is the one in the
// folder that was checked; the file the link leads to keeps its mode.
TEST(BackupRunE2e, AFolderSwappedBeforeAReplacementIsRecordedTakesNothingOutside) {
  if (!TestEnv::haveProgram(QStringLiteral("strace"))) GTEST_SKIP() << "strace missing";
  RunFixture f;
  f.Task.DestMode = 2;  // the copies right in the destination
  f.Task.NoArchive = true;
  const QString source = f.Src + QStringLiteral("/sub/b.dat");
  const QByteArray path = QFile::encodeName(source);
  WriteSource(source, "first", Old);
  ASSERT_EQ(::chmod(path.constData(), 0444), 0);
  f.Save();
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  ASSERT_EQ(::chmod(path.constData(), 0644), 0);
  WriteSource(source, "second", Old.addDays(1));
  ASSERT_EQ(::chmod(path.constData(), 0444), 0);
  const QString outside = f.Dir + QStringLiteral("/outside");
  WriteSource(outside + QStringLiteral("/sub/b.dat"), "outside", Old);
  const QMap<QString, QString> before = StateOf(outside);
  QProcess program;
  const bool held = RunSwappingFolderInCall(
      f, program, QStringLiteral("/sub"), outside + QStringLiteral("/sub"), "statx,newfstatat",
      {SYS_statx, SYS_newfstatat}, {f.Dest + QStringLiteral("/sub/b.dat")});
  ASSERT_TRUE(held) << "no call was held\n" << f.LogText().toStdString();
  EXPECT_EQ(StateOf(outside), before) << f.LogText().toStdString();
  EXPECT_EQ(TestEnv::readFile(f.Dest + QStringLiteral("/sub-moved/b.dat")), "second");
}

// ---- AES archives at the edges of their chunks --------------------------------------

// Files of an AES-256 zip archive whose sizes lie at the edges of the parts
// a writer cuts large entries into (whole buffers up to 12 MiB, 1 MiB chunks
// above), as noise and as text: 7z tests the archive and gives back every
// byte of each.
TEST(BackupRunE2e, EncryptedEntriesAtTheEdgesOfTheirChunksComeBackWhole) {
  if (!TestEnv::haveProgram("7z")) GTEST_SKIP() << "7z missing";
  RunFixture f;
  f.Task.DestMode = 4;
  f.Task.ZipName = QStringLiteral("edges");
  f.Task.Encrypt = 3;
  f.Task.FixPassword = true;
  f.Task.CryptPwd = QStringLiteral("edges of chunks");
  f.Task.Compress = true;
  constexpr qint64 MiB = 1 << 20;
  QMap<QString, QByteArray> files;
  int seed = 1;
  const qint64 sizes[] = {0,
                          1,
                          16 * 1024 + 1,
                          MiB,
                          2 * MiB - 1,
                          2 * MiB,
                          12 * MiB - 1,
                          12 * MiB,
                          12 * MiB + 1,
                          14 * MiB,
                          15 * MiB - 1};
  for (const qint64 size : sizes) {
    for (const bool noise : {true, false}) {
      QByteArray data = Noise(size, quint32(seed++));
      if (!noise)
        for (qint64 i = 0; i < size; ++i) data[i] = "text of a file\n"[i % 15];
      const QString name = QStringLiteral("%1-%2.bin").arg(size).arg(noise ? "noise" : "text");
      WriteSource(f.Src + QStringLiteral("/edges/") + name, data, Old);
      files.insert(name, data);
    }
  }
  f.Save();
  const TestEnv::RunResult r = f.Run();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  const QString zip = f.Dest + QStringLiteral("/edges.zip");
  const TestEnv::RunResult t = TestEnv::run("7z", {"t", "-pedges of chunks", zip});
  EXPECT_EQ(t.exitCode, 0) << t.out.constData();
  const QString out = f.Dir + QStringLiteral("/unpacked");
  const TestEnv::RunResult x = TestEnv::run("7z", {"x", "-pedges of chunks", "-o" + out, zip});
  ASSERT_EQ(x.exitCode, 0) << x.out.constData();
  QMap<QString, QByteArray> back;
  QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.contains(QLatin1String("/edges/")))
      back.insert(it.fileName(), TestEnv::readFile(path));
  }
  ASSERT_EQ(back.keys(), files.keys());
  for (auto i = files.cbegin(); i != files.cend(); ++i)
    EXPECT_TRUE(back.value(i.key()) == i.value()) << i.key().toStdString();
}

namespace {

// The salt of every encrypted entry of the zip archive Zip (read from its
// central directory and local headers), and the key strength each names.
QList<QPair<int, QByteArray>> ZipSalts(const QString &Zip) {
  const QByteArray z = TestEnv::readFile(Zip);
  const auto u16 = [&z](qsizetype At) {
    return At + 2 <= z.size() ? int(uchar(z[At])) | int(uchar(z[At + 1])) << 8 : -1;
  };
  const auto u32 = [&](qsizetype At) { return qint64(u16(At)) | qint64(u16(At + 2)) << 16; };
  QList<QPair<int, QByteArray>> salts;
  const qsizetype end = z.lastIndexOf(QByteArray::fromHex("504b0506"));
  if (end < 0) return salts;
  qsizetype at = qsizetype(u32(end + 16));
  while (at + 46 <= z.size() && u32(at) == 0x02014b50) {
    const int nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
    const qsizetype local = qsizetype(u32(at + 42));
    // The AES extra field (0x9901) and its strength: 1, 2, 3 = 8, 12, 16 bytes of salt.
    int strength = 0;
    for (qsizetype e = at + 46 + nameLen; e + 4 <= at + 46 + nameLen + extraLen;) {
      if (u16(e) == 0x9901) strength = uchar(z[e + 8]);
      e += 4 + u16(e + 2);
    }
    if (strength > 0 && local + 30 <= z.size()) {
      const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
      salts.append({strength, z.mid(data, 4 + 4 * strength)});
    }
    at += 46 + nameLen + extraLen + commentLen;
  }
  return salts;
}

}  // namespace

// Every entry of an AES zip archive has a salt of its own (a salt drawn
// twice gives two entries the same key and counter stream under one
// password): many entries, AES-128 and AES-256, all salts apart and of the
// strength's length; 7z opens the archive.
TEST(BackupRunE2e, EveryEncryptedEntryHasASaltOfItsOwn) {
  if (!TestEnv::haveProgram("7z")) GTEST_SKIP() << "7z missing";
  for (const int mode : {2, 3}) {
    SCOPED_TRACE(mode);
    RunFixture f;
    f.Task.DestMode = 4;
    f.Task.ZipName = QStringLiteral("salts");
    f.Task.Encrypt = mode;
    f.Task.FixPassword = true;
    f.Task.CryptPwd = QStringLiteral("one password for all");
    f.Task.Compress = true;
    for (int i = 0; i < 700; ++i)
      WriteSource(f.Src + QStringLiteral("/many/f%1.txt").arg(i), QByteArray(64 + i, 'x'), Old);
    f.Save();
    const TestEnv::RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    const QString zip = f.Dest + QStringLiteral("/salts.zip");
    EXPECT_EQ(TestEnv::run("7z", {"t", "-pone password for all", zip}).exitCode, 0);
    const QList<QPair<int, QByteArray>> salts = ZipSalts(zip);
    EXPECT_GE(salts.size(), 704);
    QSet<QByteArray> distinct;
    for (const auto &[strength, salt] : salts) {
      EXPECT_EQ(strength, mode == 2 ? 1 : 3);
      EXPECT_EQ(salt.size(), 4 + 4 * strength);
      distinct.insert(salt);
    }
    EXPECT_EQ(distinct.size(), salts.size()) << "salts drawn twice";
  }
}

// A source another program holds with a whole-file record lock: its write
// lock keeps the file from being copied (the run says so and fails), its
// read lock lets the copy through; the other files are copied either way.
TEST(BackupRunE2e, ASourceAnotherProgramHoldsWithAWriteLockIsNotCopied) {
  if (!TestEnv::haveProgram(QStringLiteral("python3"))) GTEST_SKIP() << "no python3";
  for (const char *kind : {"LOCK_EX", "LOCK_SH"}) {
    SCOPED_TRACE(kind);
    const bool writeLock = qstrcmp(kind, "LOCK_EX") == 0;
    RunFixture f;
    f.Task.DestMode = 1;
    f.Save();
    const QString held = f.Src + QStringLiteral("/sub/b.dat");
    TestEnv::OtherProgramLock other(held, kind);
    ASSERT_TRUE(other.Held());
    const TestEnv::RunResult run = f.Run();
    ASSERT_TRUE(other.Release());
    QMap<QString, QByteArray> expected = Expected(QString());
    if (writeLock) expected.remove(QStringLiteral("sub/b.dat"));
    EXPECT_EQ(FilesOnly(TreeOf(f.Copies())), expected) << f.LogText().toStdString();
    EXPECT_EQ(run.exitCode != 0, writeLock) << f.LogText().toStdString();
    EXPECT_EQ(TestEnv::readFile(held), QByteArray(70000, 'b'));
  }
}
