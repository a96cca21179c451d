// The real program backs a tree of 300 files up to FTPS servers on
// 127.0.0.1 (`Corvane -force`), verifies it there (`Corvane -verify`) and
// restores it (`Corvane -restore`), all without a display: vsftpd, which
// wants every data connection to resume the control connection's TLS
// session (explicit and implicit TLS), and pyftpdlib with TLS. No run has a
// file error; every file comes back with its bytes and its modification
// time to the second, also from a server whose listing has no seconds.

#include "BackupTaskFile.h"
#include "FtpTestHelpers.h"
#include "RestoreTask.h"
#include "TestEnv.h"
#include "VerifyTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sys/stat.h>
#include <utime.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString Program = QStringLiteral(CV_BINARY_DIR "/bin/Corvane");

const bool NoDisplay = [] {
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  return true;
}();

// Relative path -> bytes and modification time of every file below Root.
struct TFileState {
  QByteArray Data;
  qint64 MTime = 0;
  bool operator==(const TFileState &) const = default;
};
QMap<QString, TFileState> FilesOf(const QString &Root) {
  QMap<QString, TFileState> files;
  QDirIterator it(Root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    files.insert(QDir(Root).relativeFilePath(path), {TestEnv::readFile(path), qint64(st.st_mtime)});
  }
  return files;
}

// Files in twelve folders, of every size up to 40 kB, dated over the last
// three years at odd seconds (a listing shows the year instead of the time
// for the older ones); one name begins with a dot.
void MakeTree(const QString &Src, int Count) {
  QRandomGenerator random(77);
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  for (int i = 0; i < Count; ++i) {
    const QString name =
        i == 0 ? QStringLiteral(".hidden") : QStringLiteral("d%1/f%2.dat").arg(i % 12).arg(i);
    const QString path = Src + u'/' + name;
    QByteArray data(int(random.bounded(40000)), Qt::Uninitialized);
    for (char &c : data) c = char(random.generate());
    TestEnv::writeFile(path, data);
    const qint64 when = now - qint64(random.bounded(3 * 365 * 86400)) - 7;
    const struct utimbuf times { time_t(when), time_t(when | 1) };
    ::utime(QFile::encodeName(path).constData(), &times);
  }
}

struct TServerCase {
  const char *Name;
  std::function<std::unique_ptr<TestServer>()> Start;
  int SecureMode;
  QString User, Password;
  int Files;
};

// vsftpd runs as the launching user and so without a change of root: its
// paths are the machine's, and only its own folder may be written.
TFtpParams ParamsFor(const TServerCase &C, const TestServer &Server, const QString &Directory) {
  const bool realPaths = dynamic_cast<const VsftpdServer *>(&Server) != nullptr;
  TFtpParams par =
      TestServerParams(Server.Port(), (realPaths ? Server.Root() : QString()) + Directory);
  par.Username = C.User;
  par.Password = C.Password;
  par.SecureMode = C.SecureMode;
  par.CertVerify = fcvPinned;
  par.Fingerprint = Sha256Of(TestCa::Get().ServerCert);
  return par;
}

QString LogOf(const QString &File) { return QString::fromUtf8(TestEnv::readFile(File)); }

}  // namespace

TEST(FtpsServersE2e, TreeBacksUpVerifiesAndRestores) {
  ASSERT_TRUE(NoDisplay);
  std::vector<TServerCase> cases;
  if (VsftpdServer::Available()) {
    cases.push_back({"vsftpd, explicit TLS, session reuse required",
                     [] { return std::make_unique<VsftpdServer>(VsftpdOptions{}); },
                     fsmExplicitRequired, QStringLiteral("anonymous"),
                     QStringLiteral("guest@example.org"), 300});
    cases.push_back({"vsftpd, implicit TLS, session reuse required",
                     [] {
                       VsftpdOptions options;
                       options.Implicit = true;
                       return std::make_unique<VsftpdServer>(options);
                     },
                     fsmImplicit, QStringLiteral("anonymous"), QStringLiteral("guest@example.org"),
                     100});
  } else if (qEnvironmentVariableIsSet("CI")) {
    ADD_FAILURE() << "vsftpd missing (scripts/install-deps installs it)";
  }
  cases.push_back({"pyftpdlib, TLS required",
                   [] { return std::make_unique<PyFtpServer>(TlsServer("required")); },
                   fsmExplicitRequired, QStringLiteral("user"), QStringLiteral("secret"), 100});

  for (const TServerCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TestServer> server = c.Start();
    ASSERT_GT(server->Port(), 0);
    const QString dir = TestEnv::makeTempDir(QStringLiteral("ftps"));
    const QString src = dir + QStringLiteral("/Docs");
    MakeTree(src, c.Files);
    const QMap<QString, TFileState> source = FilesOf(src);
    ASSERT_EQ(source.size(), c.Files);

    TBackupTaskModel backup;
    backup.BuFtp = true;
    backup.FtpPar = ParamsFor(c, *server, QStringLiteral("/backup"));
    backup.DestMode = 3;
    TExtensionList entry;
    entry.VPath = entry.SPath = src;
    backup.DirList.push_back(entry);
    backup.TaskProtMode = 2;
    backup.TaskLogName = dir + QStringLiteral("/backup.log");
    QString error;
    ASSERT_TRUE(WriteTaskFile(backup, dir + QStringLiteral("/b.buj"), nullptr, &error))
        << error.toStdString();
    TestEnv::RunResult r = TestEnv::run(
        Program, {"-force", dir + QStringLiteral("/b.buj"), "-hide", "-prompt:quiet"}, {}, 280000);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << LogOf(backup.TaskLogName).toStdString();
    EXPECT_FALSE(LogOf(backup.TaskLogName).contains(QStringLiteral("*** ")))
        << LogOf(backup.TaskLogName).toStdString();
    QMap<QString, TFileState> onServer = FilesOf(server->Root() + QStringLiteral("/backup/Docs"));
    if (onServer.isEmpty()) ADD_FAILURE() << LogOf(backup.TaskLogName).toStdString();
    onServer.remove(QStringLiteral("$TimeStamp.cvu"));
    ASSERT_EQ(onServer.keys(), source.keys());
    for (auto it = source.begin(); it != source.end(); ++it)
      EXPECT_EQ(onServer.value(it.key()).Data, it.value().Data) << it.key().toStdString();

    // Nothing changed: the times the server gives (MDTM where its listing
    // has no seconds) match, and nothing goes up again.
    r = TestEnv::run(Program, {"-force", dir + QStringLiteral("/b.buj"), "-hide", "-prompt:quiet"},
                     {}, 280000);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << LogOf(backup.TaskLogName).toStdString();
    EXPECT_TRUE(LogOf(backup.TaskLogName).contains(QStringLiteral("No files copied")))
        << LogOf(backup.TaskLogName).right(3000).toStdString();

    TVerifyTask verify;
    verify.VfFtp = true;
    verify.FtpPar = ParamsFor(c, *server, QStringLiteral("/backup/Docs"));
    verify.Origin = false;
    verify.DestDir = src;
    verify.ProtMode = 3;
    verify.TaskLogName = dir + QStringLiteral("/verify.log");
    ASSERT_TRUE(WriteVerifyTaskFile(dir + QStringLiteral("/v.vfj"), verify));
    r = TestEnv::run(Program, {"-verify", dir + QStringLiteral("/v.vfj"), "-prompt:quiet"}, {},
                     280000);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << LogOf(verify.TaskLogName).toStdString();
    EXPECT_TRUE(LogOf(verify.TaskLogName)
                    .contains(QStringLiteral("Status: OK (%1 files verified)").arg(c.Files)))
        << LogOf(verify.TaskLogName).toStdString();
    EXPECT_FALSE(LogOf(verify.TaskLogName).contains(QStringLiteral("*** ")))
        << LogOf(verify.TaskLogName).toStdString();

    TRestoreTask restore;
    restore.RsFtp = true;
    restore.Source = QStringLiteral("/backup/Docs");
    restore.FtpPar = ParamsFor(c, *server, QStringLiteral("/backup/Docs"));
    restore.DestDir = dir + QStringLiteral("/out");
    restore.Overwrite = owAll;
    restore.ProtMode = 3;
    restore.TaskLogName = dir + QStringLiteral("/restore.log");
    ASSERT_TRUE(WriteRestoreTaskFile(dir + QStringLiteral("/r.rsj"), restore));
    r = TestEnv::run(Program, {"-restore", dir + QStringLiteral("/r.rsj"), "-prompt:quiet"}, {},
                     280000);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << LogOf(restore.TaskLogName).toStdString();
    EXPECT_FALSE(LogOf(restore.TaskLogName).contains(QStringLiteral("*** ")))
        << LogOf(restore.TaskLogName).toStdString();
    QMap<QString, TFileState> restored = FilesOf(restore.DestDir);
    restored.remove(QStringLiteral("$TimeStamp.cvu"));
    ASSERT_EQ(restored.keys(), source.keys());
    int wrongTimes = 0;
    for (auto it = source.begin(); it != source.end(); ++it) {
      EXPECT_EQ(restored.value(it.key()).Data, it.value().Data) << it.key().toStdString();
      if (restored.value(it.key()).MTime != it.value().MTime && ++wrongTimes <= 3)
        ADD_FAILURE() << it.key().toStdString() << ": " << restored.value(it.key()).MTime
                      << " instead of " << it.value().MTime;
    }
    EXPECT_EQ(wrongTimes, 0);
    if (auto *vsftpd = dynamic_cast<const VsftpdServer *>(server.get())) {
      // Every data connection resumed its session: no login beyond the
      // runs' own (the two backups', the verify's, the restore's two); a refused
      // data connection would have been repaired by a new login.
      const QStringList logins = vsftpd->LoggedCommands().filter(QRegularExpression("^USER "));
      EXPECT_LE(logins.size(), 5) << logins.size();
    }
  }
}
