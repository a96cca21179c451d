// The real program backs up to FTP servers on 127.0.0.1 without a display:
// separate files and a single archive uploaded; a server that asked for
// TLS never sees the password in clear, and a quiet run never waits for a
// certificate it cannot check.

#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "FtpTestHelpers.h"
#include "MainProgramE2e.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <csignal>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

bool SentLogin(const QStringList &Commands) {
  for (const QString &c : Commands)
    if (c.startsWith(QLatin1String("USER"), Qt::CaseInsensitive) ||
        c.startsWith(QLatin1String("PASS"), Qt::CaseInsensitive))
      return true;
  return false;
}

// The files below Dir (paths relative to it).
QStringList FilesBelow(const QString &Dir);

struct FtpRun {
  explicit FtpRun(const TestServer &Server) {
    Dir = TestEnv::makeTempDir(QStringLiteral("ftprun"));
    Src = Dir + QStringLiteral("/Docs");
    TestEnv::writeFile(Src + QStringLiteral("/a.txt"), "alpha");
    TestEnv::writeFile(Src + QStringLiteral("/sub/b.bin"), QByteArray(200000, 'b'));
    Task.BuFtp = true;
    Task.FtpPar.Host = QStringLiteral("127.0.0.1");
    Task.FtpPar.Port = Server.Port();
    Task.FtpPar.Username = QStringLiteral("user");
    Task.FtpPar.Password = QStringLiteral("secret");
    Task.FtpPar.Directory = QStringLiteral("/backup");
    Task.FtpPar.ConnTimeout = 5000;
    Task.FtpPar.ResponseTimeOut = 5000;
    Task.DestMode = 3;
    TExtensionList entry;
    entry.VPath = entry.SPath = Src;
    Task.DirList.push_back(entry);
    Task.TaskProtMode = 2;
    Task.TaskLogName = Dir + QStringLiteral("/task.log");
  }
  TestEnv::RunResult Run() {
    return TestEnv::run(Program, {"-force", WriteTask(), "-hide", "-prompt:quiet"});
  }
  // Starts the run without waiting, and waits until the upload of big.bin
  // into Docs (the server's folder) has begun: whether its part file came
  // while the run still ran.
  bool StartUntilBigFileUploads(QProcess &Process, const QString &Docs) {
    Process.start(Program, {"-force", WriteTask(), "-hide", "-prompt:quiet"});
    if (!Process.waitForStarted()) return false;
    QDeadlineTimer deadline(20000);
    // The big file's: the small files' part files take their names at once.
    const auto uploading = [&] {
      return !FilesBelow(Docs)
                  .filter(QRegularExpression(R"(big\.bin\.cvpart-[0-9a-z]+$)"))
                  .isEmpty();
    };
    while (!uploading() && !deadline.hasExpired() && Process.state() == QProcess::Running)
      QThread::msleep(10);
    return uploading() && Process.state() == QProcess::Running;
  }
  QString WriteTask() {
    const QString file = Dir + QStringLiteral("/task.buj");
    QString error;
    EXPECT_TRUE(WriteTaskFile(Task, file, nullptr, &error)) << error.toStdString();
    return file;
  }
  QString LogText() const {
    return QString::fromUtf8(TestEnv::readFile(Dir + QStringLiteral("/task.log")));
  }
  QString Dir, Src;
  TBackupTaskModel Task;
};

}  // namespace

TEST(BackupRunFtpE2e, TreeAndArchiveGoToTheServer) {
  ASSERT_TRUE(NoDisplay);
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  {
    FtpRun f(server);
    const TestEnv::RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    EXPECT_EQ(TestEnv::readFile(server.Root() + QStringLiteral("/backup/Docs/a.txt")), "alpha");
    EXPECT_EQ(TestEnv::readFile(server.Root() + QStringLiteral("/backup/Docs/sub/b.bin")),
              QByteArray(200000, 'b'));
    // Nothing changed: nothing is uploaded again.
    ASSERT_EQ(f.Run().exitCode, 0);
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("No files copied")))
        << f.LogText().toStdString();
  }
  {
    FtpRun f(server);
    f.Task.DestMode = 4;
    f.Task.ZipName = QStringLiteral("all");
    f.Task.Compress = true;
    const TestEnv::RunResult r = f.Run();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    const QString zip = server.Root() + QStringLiteral("/backup/all.zip");
    EXPECT_EQ(TestEnv::run("unzip", {"-tq", zip}).exitCode, 0);
    EXPECT_EQ(TestEnv::run("unzip", {"-p", zip, f.Src.mid(1) + QStringLiteral("/a.txt")}).out,
              "alpha");
    // The archive was built in the private staging folder, and nothing of
    // it is left there or on the server.
    const QStringList onServer = QDir(server.Root() + QStringLiteral("/backup"))
                                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(onServer, QStringList{QStringLiteral("all.zip")});
    const QString staging = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/Cv");
    EXPECT_TRUE(QDir(staging).entryList({QStringLiteral("CvTemp*")}, QDir::Files).isEmpty());
  }
}

// A verbose log says what the server told: its welcome message, its answer
// to STAT and the features it supports.
TEST(BackupRunFtpE2e, VerboseLogHoldsTheWelcomeAndTheStatus) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  FtpRun f(server);
  f.Task.TaskProtMode = 3;
  const TestEnv::RunResult r = f.Run();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  const QString log = f.LogText();
  EXPECT_TRUE(log.contains("   => FTP welcome message:\r\n      Corvane test server ready.\r\n"))
      << log.toStdString();
  EXPECT_TRUE(log.contains("   => FTP status query:\r\n      Response code: 211\r\n      "))
      << log.toStdString();
  EXPECT_TRUE(log.contains("Logged in as: user")) << log.toStdString();
  EXPECT_TRUE(log.contains("   => Supported features: ")) << log.toStdString();
  EXPECT_TRUE(server.Commands().contains("STAT")) << server.Commands().join('|').toStdString();
}

TEST(BackupRunFtpE2e, TlsIsNeverDroppedAndNeverWaitedFor) {
  {
    // The task asks for TLS; the server has none: no login at all.
    PyFtpServer server;
    ASSERT_TRUE(server.Running());
    FtpRun f(server);
    f.Task.FtpPar.SecureMode = fsmExplicitOptional;
    EXPECT_EQ(f.Run().exitCode, 2) << f.LogText().toStdString();
    EXPECT_FALSE(SentLogin(server.Commands()));
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("Connection to FTP server failed")));
  }
  {
    // A certificate nobody vouches for: a quiet run cannot ask, so it fails
    // rather than waiting or sending the password.
    PyServerOptions options;
    options.Tls = QStringLiteral("required");
    options.OtherCert = true;
    PyFtpServer server(options);
    ASSERT_TRUE(server.Running());
    FtpRun f(server);
    f.Task.FtpPar.SecureMode = fsmExplicitRequired;
    f.Task.FtpPar.CertVerify = fcvConfirm;
    EXPECT_EQ(f.Run().exitCode, 2) << f.LogText().toStdString();
    EXPECT_FALSE(SentLogin(server.Commands()));

    // With the certificate pinned the same quiet run goes through.
    f.Task.FtpPar.Fingerprint = Sha256Of(TestCa::Get().OtherCert);
    const TestEnv::RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
    EXPECT_EQ(TestEnv::readFile(server.Root() + QStringLiteral("/backup/Docs/a.txt")), "alpha");
  }
}

// The server's root is the account's whole space: a run that would
// synchronise or clear it stops with exit code 2 before anything is
// deleted there; a folder below it stays a destination like any other.
TEST(BackupRunFtpE2e, TheServersRootIsNeverSynchronisedOrCleared) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  TestEnv::writeFile(server.Root() + QStringLiteral("/site/index.html"), "a site");
  TestEnv::writeFile(server.Root() + QStringLiteral("/top.txt"), "top");
  for (const bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "sync" : "full (new)");
    FtpRun f(server);
    f.Task.FtpPar.Directory = QStringLiteral("/");
    f.Task.DestMode = 2;
    f.Task.SyncMode = sync ? 1 : 0;
    f.Task.ClearDest = f.Task.ArchBit = !sync;
    const TestEnv::RunResult r = f.Run();
    EXPECT_EQ(r.exitCode, 2) << f.LogText().toStdString();
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("is the root of the FTP server")))
        << f.LogText().toStdString();
    EXPECT_EQ(TestEnv::readFile(server.Root() + QStringLiteral("/site/index.html")), "a site");
    EXPECT_EQ(TestEnv::readFile(server.Root() + QStringLiteral("/top.txt")), "top");
  }
}

namespace {

QStringList FilesBelow(const QString &Dir) {
  QStringList files;
  QDirIterator it(Dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(Dir).relativeFilePath(it.next());
  files.sort();
  return files;
}

// Path last written at Time (to the millisecond).
void SetWritten(const QString &Path, const QDateTime &Time) {
  QFile file(Path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(Time, QFileDevice::FileModificationTime));
}

// Path last written Seconds from now.
void Touch(const QString &Path, qint64 Seconds) {
  SetWritten(Path, QDateTime::currentDateTime().addSecs(Seconds));
}

// The uploads (STOR) of a file named Name among Commands.
qsizetype Uploads(const QStringList &Commands, const QString &Name) {
  return std::count_if(Commands.begin(), Commands.end(), [&](const QString &c) {
    return c.startsWith(QLatin1String("STOR ")) && c.contains(Name);
  });
}

// Names of ours that only an unfinished step leaves: part files of
// uploads and the temporary names of replacements.
QStringList TemporaryFiles(const QString &Dir) {
  return FilesBelow(Dir).filter(
      QRegularExpression(R"((\.cvpart-[0-9a-z]+|\.cvold-[0-9a-z]+|\.tmp)$)"));
}

// Security copies of old versions beside them, "NAME.bak-1.EXT" the newest
// of three.
void KeepSecurityCopies(TBackupTaskModel &Task) {
  Task.BakFiles = true;
  Task.BakSec.FileSuffix = QStringLiteral("bak-#");
  Task.BakSec.MaxHist = 3;
}

// A server on Root that refuses Refused renames (RNTO) once After have
// passed.
PyServerOptions RefusingRenames(const QString &Root, int Refused, int After) {
  PyServerOptions options;
  options.Root = Root;
  options.RefuseRnto = Refused;
  options.RefuseRntoAfter = After;
  return options;
}

}  // namespace

// A changed file on a server that refuses renames: the old copy keeps its
// name and content (the run reports the error), part files a broken-off
// upload left in the folders the run lists are removed, and the next run on
// a willing server replaces the copy and leaves nothing of its own behind.
TEST(BackupRunFtpE2e, RefusedRenamesKeepTheOldCopy) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  FtpRun f(server);
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  const QString docs = server.Root() + QStringLiteral("/backup/Docs");
  TestEnv::writeFile(docs + QStringLiteral("/.a.txt.cvpart-3kq9x2"), "broken off");
  TestEnv::writeFile(docs + QStringLiteral("/sub/.b.bin.cvpart-0"), "");
  // Not of our pattern: a user's file stays.
  TestEnv::writeFile(docs + QStringLiteral("/sub/.notes.cvpart-X!"), "mine");
  TestEnv::writeFile(f.Src + QStringLiteral("/a.txt"), "alpha, second version");
  Touch(f.Src + QStringLiteral("/a.txt"), 120);

  // The upload's own rename goes through; the replacement's two do not.
  PyFtpServer stubborn(RefusingRenames(server.Root(), 2, 1));
  ASSERT_TRUE(stubborn.Running());
  f.Task.FtpPar.Port = stubborn.Port();
  EXPECT_NE(f.Run().exitCode, 0) << f.LogText().toStdString();
  EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/a.txt")), "alpha");
  EXPECT_FALSE(FilesBelow(docs).filter(QRegularExpression(R"(\.cvpart-[0-9a-z]+$)")).size())
      << FilesBelow(docs).join(u' ').toStdString();
  EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/sub/.notes.cvpart-X!")), "mine");

  f.Task.FtpPar.Port = server.Port();
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/a.txt")), "alpha, second version");
  EXPECT_EQ(FilesBelow(docs),
            QStringList({QStringLiteral("a.txt"), QStringLiteral("sub/.notes.cvpart-X!"),
                         QStringLiteral("sub/b.bin")}));
}

// A listing that fails and a data connection that breaks in the middle of
// a run: the run repairs both and completes with every file.
TEST(BackupRunFtpE2e, LostListingAndDataConnectionAreRepaired) {
  PyServerOptions options;
  options.FailList = 2;
  options.DropData = 1;
  PyFtpServer server(options);
  ASSERT_TRUE(server.Running());
  FtpRun f(server);
  for (int i = 0; i < 4; ++i)
    TestEnv::writeFile(f.Src + QStringLiteral("/sub/deeper/f%1.txt").arg(i),
                       QByteArray(5000 * (i + 1), char('k' + i)));
  const TestEnv::RunResult r = f.Run();
  EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  const QString docs = server.Root() + QStringLiteral("/backup/Docs");
  EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/a.txt")), "alpha");
  EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/sub/b.bin")), QByteArray(200000, 'b'));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/sub/deeper/f%1.txt").arg(i)),
              QByteArray(5000 * (i + 1), char('k' + i)));
  // Both faults did strike.
  const QStringList commands = server.Commands();
  EXPECT_GE(commands.filter(QRegularExpression("^(MLSD|LIST)")).size(), 3);
  EXPECT_GE(commands.filter(QRegularExpression("^STOR ")).size(), 7);
}

// With security copies on, the old server copy moves to its security-copy
// name only once the new one is uploaded complete beside it, and comes
// back to its real name when the new one cannot take that name: a server
// that refuses the final rename leaves the old content under the real name.
TEST(BackupRunFtpE2e, ARefusedReplacementGetsItsOldCopyBack) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  FtpRun f(server);
  KeepSecurityCopies(f.Task);
  // Named like a temporary name of a.txt: its copy is no one's scratch.
  TestEnv::writeFile(f.Src + QStringLiteral("/a.txt.tmp"), "a file of its own");
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  const QString docs = server.Root() + QStringLiteral("/backup/Docs");
  TestEnv::writeFile(f.Src + QStringLiteral("/a.txt"), "alpha, second version");
  Touch(f.Src + QStringLiteral("/a.txt"), 120);

  // The renames of one changed file: the upload's part file to the
  // temporary name, the old copy to its security-copy name, the temporary
  // name to the real one (refused), the way back.
  PyFtpServer stubborn(RefusingRenames(server.Root(), 1, 2));
  ASSERT_TRUE(stubborn.Running());
  f.Task.FtpPar.Port = stubborn.Port();
  EXPECT_NE(f.Run().exitCode, 0) << f.LogText().toStdString();
  const QStringList renames = stubborn.Commands().filter(QRegularExpression("^RN(FR|TO) "));
  ASSERT_GE(renames.size(), 8) << renames.join(u'\n').toStdString();
  EXPECT_TRUE(renames[3].contains(QLatin1String("a.bak-1.txt")))
      << renames.join(u'\n').toStdString();
  EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/a.txt")), "alpha")
      << FilesBelow(docs).join(u' ').toStdString() << f.LogText().toStdString();
  EXPECT_FALSE(QFileInfo::exists(docs + QStringLiteral("/a.bak-1.txt")));
  // The new copy that could not take the name is gone with the old one
  // back in place.
  EXPECT_EQ(TemporaryFiles(docs), QStringList{QStringLiteral("a.txt.tmp")});
  EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/a.txt.tmp")), "a file of its own");

  // A willing server: the new copy stands, the old one is its security
  // copy, and nothing temporary is left.
  f.Task.FtpPar.Port = server.Port();
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/a.txt")), "alpha, second version");
  EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/a.bak-1.txt")), "alpha");
  EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/a.txt.tmp")), "a file of its own");
  EXPECT_EQ(TemporaryFiles(docs), QStringList{QStringLiteral("a.txt.tmp")});
}

// An upload killed in the middle leaves its part file on the server; the
// next run removes it from the folder it lists, and at its end from a
// folder it wrote to without listing (here the time-stamp file's).
TEST(BackupRunFtpE2e, KilledUploadsLeaveNoPartFiles) {
  PyServerOptions slow;
  slow.Rate = 200 * 1024;
  PyFtpServer server(slow);
  ASSERT_TRUE(server.Running());
  FtpRun f(server);
  f.Task.WriteTsFile = true;
  QByteArray big(3 * 1024 * 1024, '\0');
  for (qsizetype i = 0; i < big.size(); ++i) big[i] = char((i * 7919) >> 5);
  TestEnv::writeFile(f.Src + QStringLiteral("/big.bin"), big);
  const QString backup = server.Root() + QStringLiteral("/backup");
  const QString docs = backup + QStringLiteral("/Docs");
  // What a run killed while it wrote the time stamp would have left.
  TestEnv::writeFile(backup + QStringLiteral("/.$TimeStamp.cvu.cvpart-k1ll3d"), "broken off");

  QProcess p;
  ASSERT_TRUE(f.StartUntilBigFileUploads(p, docs)) << f.LogText().toStdString();
  const auto partFiles = [&] {
    return FilesBelow(docs).filter(QRegularExpression(R"(big\.bin\.cvpart-[0-9a-z]+$)"));
  };
  ::kill(pid_t(p.processId()), SIGKILL);
  p.waitForFinished();
  ASSERT_FALSE(partFiles().isEmpty()) << "the kill left no part file";

  PyServerOptions fast;
  fast.Root = server.Root();
  PyFtpServer quick(fast);
  ASSERT_TRUE(quick.Running());
  f.Task.FtpPar.Port = quick.Port();
  const TestEnv::RunResult r = f.Run();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/big.bin")), big);
  EXPECT_TRUE(QFileInfo::exists(backup + QStringLiteral("/$TimeStamp.cvu")))
      << FilesBelow(backup).join(u' ').toStdString();
  EXPECT_EQ(TemporaryFiles(backup), QStringList());
}

// SIGKILL again and again while runs replace server copies through
// security copies, held by the task's speed limit so that kills strike in
// the middle of uploads. After every kill each file's content is on the
// server: under its real name, or (killed between the two renames, which
// a server without second names cannot avoid) as its newest security
// copy. The next complete run leaves every copy new and nothing of ours
// temporary; a source file named like a temporary name keeps its copy.
TEST(BackupRunFtpE2e, KilledReplacementsLoseNoCopy) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  FtpRun f(server);
  KeepSecurityCopies(f.Task);
  TestEnv::writeFile(f.Src + QStringLiteral("/f00.bin.tmp"), "the copy of a file named .tmp");
  constexpr int Files = 6;
  QMap<QString, QSet<QByteArray>> seen;  // name -> the contents its source had
  QMap<QString, QByteArray> newest;
  const auto writeVersion = [&](int Version) {
    for (int i = 0; i < Files; ++i) {
      const QString name = QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0'));
      QByteArray data(150 * 1024, '\0');
      quint32 x = quint32(Version * 100 + i + 1) * 2654435761u;
      for (char &c : data) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
      }
      TestEnv::writeFile(f.Src + u'/' + name, data);
      QFile file(f.Src + u'/' + name);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addDays(Version),
                                   QFileDevice::FileModificationTime));
      seen[name] << data;
      newest[name] = data;
    }
  };
  writeVersion(0);
  ASSERT_EQ(f.Run().exitCode, 0) << f.LogText().toStdString();
  const QString docs = server.Root() + QStringLiteral("/backup/Docs");

  // Held by the speed limit: a run over all files takes about 1.5 seconds.
  f.Task.MaxRate = 600;
  const QString file = f.Dir + QStringLiteral("/task.buj");
  QString error;
  ASSERT_TRUE(WriteTaskFile(f.Task, file, nullptr, &error)) << error.toStdString();
  QElapsedTimer clock;
  clock.start();
  int kills = 0;
  QRandomGenerator random(11);
  for (int version = 1; (clock.elapsed() < 5000 || kills < 3) && version <= 30; ++version) {
    writeVersion(version);
    QProcess p;
    p.start(Program, {"-force", file, "-hide", "-prompt:quiet"});
    ASSERT_TRUE(p.waitForStarted());
    p.waitForFinished(int(random.bounded(150, 1200)));
    if (p.state() == QProcess::Running) {
      ::kill(pid_t(p.processId()), SIGKILL);
      ++kills;
    }
    p.waitForFinished();
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
      SCOPED_TRACE("after kill " + std::to_string(kills) + ": " + it.key().toStdString());
      QString path = docs + u'/' + it.key();
      if (!QFileInfo::exists(path))
        path = docs + u'/' + QString(it.key()).replace(".bin", ".bak-1.bin");
      ASSERT_TRUE(QFileInfo::exists(path)) << FilesBelow(docs).join(u' ').toStdString();
      EXPECT_TRUE(it.value().contains(TestEnv::readFile(path)));
    }
    EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/f00.bin.tmp")),
              "the copy of a file named .tmp");
  }
  EXPECT_GE(kills, 3);

  f.Task.MaxRate = 0;
  const TestEnv::RunResult r = f.Run();
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
  for (auto it = newest.cbegin(); it != newest.cend(); ++it)
    EXPECT_EQ(TestEnv::readFile(docs + u'/' + it.key()), it.value()) << it.key().toStdString();
  EXPECT_EQ(TestEnv::readFile(docs + QStringLiteral("/f00.bin.tmp")),
            "the copy of a file named .tmp");
  QStringList temporary = TemporaryFiles(docs);
  temporary.removeAll(QStringLiteral("f00.bin.tmp"));
  EXPECT_EQ(temporary, QStringList()) << FilesBelow(docs).join(u' ').toStdString();
}

// A file changed within the tolerance of its server copy's time is uploaded
// by the next run: by its other size where the server keeps the whole
// seconds the run gave it (MFMT), by its later time where the server
// stamps its upload and lists milliseconds (a rewrite of the same size). A
// file left alone is not uploaded again.
TEST(BackupRunFtpE2e, AChangeRightAfterAnUploadIsUploadedNextTime) {
  const struct {
    const char *name;
    bool fineTimes;
    QByteArray changed;
  } cases[] = {
      {"whole seconds, other size", false, "alpha, appended"},
      {"milliseconds, the same size", true, "ALPHA"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PyServerOptions options;
    options.FineTimes = options.NoMfmt = c.fineTimes;
    PyFtpServer server(options);
    ASSERT_TRUE(server.Running());
    FtpRun f(server);
    const QString src = f.Src + QStringLiteral("/a.txt");
    const QString copy = server.Root() + QStringLiteral("/backup/Docs/a.txt");
    const QDateTime written =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 100).addMSecs(300);
    SetWritten(src, written);
    const TestEnv::RunResult first = f.Run();
    // A server without MFMT keeps the time of its upload (the run warns
    // that it could not set the source's).
    ASSERT_EQ(first.exitCode, 0) << f.LogText().toStdString();
    ASSERT_EQ(TestEnv::readFile(copy), "alpha");
    QDateTime copied = QFileInfo(copy).lastModified();
    if (c.fineTimes) {
      // The server stamped its upload; a fraction of the second it shows
      // for certain.
      copied = QDateTime::fromSecsSinceEpoch(copied.toSecsSinceEpoch()).addMSecs(250);
      SetWritten(copy, copied);
    } else {
      ASSERT_EQ(copied.toSecsSinceEpoch(), written.toSecsSinceEpoch());
    }
    TestEnv::writeFile(src, c.changed);
    // Written again within the tolerance (2 s) of the copy's time.
    SetWritten(src, copied.addMSecs(c.fineTimes ? 500 : 1300));
    const qsizetype before = server.Commands().size();
    const TestEnv::RunResult second = f.Run();
    EXPECT_EQ(second.exitCode, 0) << f.LogText().toStdString();
    EXPECT_EQ(TestEnv::readFile(copy), c.changed) << f.LogText().toStdString();
    const QStringList commands = server.Commands().mid(before);
    EXPECT_EQ(Uploads(commands, QStringLiteral("a.txt")), 1) << commands.join(u'|').toStdString();
    EXPECT_EQ(Uploads(commands, QStringLiteral("b.bin")), 0) << commands.join(u'|').toStdString();
  }
}

// A source written while it is uploaded: its copy keeps the time the
// source had before the upload read it, so the next run sees the source as
// later and uploads it again (a copy stamped with the new time would hold
// the old content for good, the sizes being the same).
TEST(BackupRunFtpE2e, ASourceWrittenDuringItsUploadIsUploadedAgain) {
  PyServerOptions slow;
  slow.Rate = 256 * 1024;
  PyFtpServer server(slow);
  ASSERT_TRUE(server.Running());
  FtpRun f(server);
  QFile::remove(f.Src + QStringLiteral("/sub/b.bin"));
  const QString src = f.Src + QStringLiteral("/big.bin");
  const QByteArray before(1024 * 1024, 'o'), after(1024 * 1024, 'n');
  TestEnv::writeFile(src, before);
  SetWritten(src, QDateTime::currentDateTime().addSecs(-100));
  const QString docs = server.Root() + QStringLiteral("/backup/Docs");
  const QString copy = docs + QStringLiteral("/big.bin");

  QProcess p;
  ASSERT_TRUE(f.StartUntilBigFileUploads(p, docs)) << f.LogText().toStdString();
  // Written again with the same size while the upload runs.
  TestEnv::writeFile(src, after);
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << f.LogText().toStdString();
  EXPECT_GT(QFileInfo(copy).lastModified().secsTo(QFileInfo(src).lastModified()), 50)
      << "the copy took the time of the second write";

  const TestEnv::RunResult second = f.Run();
  ASSERT_EQ(second.exitCode, 0) << f.LogText().toStdString();
  EXPECT_TRUE(TestEnv::readFile(copy) == after) << f.LogText().toStdString();
}
