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
#include <QFileInfo>

namespace {

bool SentLogin(const QStringList &Commands) {
  for (const QString &c : Commands)
    if (c.startsWith(QLatin1String("USER"), Qt::CaseInsensitive) ||
        c.startsWith(QLatin1String("PASS"), Qt::CaseInsensitive))
      return true;
  return false;
}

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
    const QString file = Dir + QStringLiteral("/task.buj");
    QString error;
    EXPECT_TRUE(WriteTaskFile(Task, file, nullptr, &error)) << error.toStdString();
    return TestEnv::run(Program, {"-force", file, "-hide", "-prompt:quiet"});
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
