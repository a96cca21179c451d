#include "FtpTestHelpers.h"

#include "FtpUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <signal.h>

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");

QString ScriptDir() { return QStringLiteral(CV_SOURCE_DIR "/tests/network/"); }

void Openssl(const QStringList &Args) {
  const TestEnv::RunResult r = TestEnv::run(QStringLiteral("openssl"), Args);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
}

TestCa MakeCa() {
  TestCa ca;
  ca.Dir = TestEnv::makeTempDir(QStringLiteral("ca")) + QLatin1Char('/');
  ca.CaFile = QStringLiteral("ca.pem");
  const QString d = ca.Dir;
  Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "ca.key", "-out",
           d + "ca.pem", "-days", "2", "-subj", "/CN=Corvane Test CA", "-addext",
           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
  Openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "server.key", "-out",
           d + "server.csr", "-subj", "/CN=localhost"});
  TestEnv::writeFile(d + "ext.cnf",
                     "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n"
                     "extendedKeyUsage=serverAuth\n");
  Openssl({"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
           "-CAcreateserial", "-out", d + "server.pem", "-days", "2", "-extfile", d + "ext.cnf"});
  Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "other.key", "-out",
           d + "other.pem", "-days", "2", "-subj", "/CN=localhost", "-addext",
           "subjectAltName=IP:127.0.0.1,DNS:localhost"});
  ca.ServerCert = d + "server.pem";
  ca.ServerKey = d + "server.key";
  ca.OtherCert = d + "other.pem";
  ca.OtherKey = d + "other.key";
  return ca;
}

QString DigestOf(const QString &PemFile, QCryptographicHash::Algorithm Algorithm) {
  const QList<QSslCertificate> certs = QSslCertificate::fromPath(PemFile);
  if (certs.isEmpty()) return {};
  return QString::fromLatin1(certs.first().digest(Algorithm).toHex(':'));
}

bool PortOpen(int Port) {
  QTcpSocket s;
  s.connectToHost(QStringLiteral("127.0.0.1"), quint16(Port));
  return s.waitForConnected(200);
}

}  // namespace

const TestCa &TestCa::Get() {
  static const TestCa ca = MakeCa();
  return ca;
}

QString Sha256Of(const QString &PemFile) { return DigestOf(PemFile, QCryptographicHash::Sha256); }
QString Md5Of(const QString &PemFile) { return DigestOf(PemFile, QCryptographicHash::Md5); }

// ================================================================ TestServer

TestServer::~TestServer() { Kill(); }

bool TestServer::Running() const { return FProcess && FProcess->state() != QProcess::NotRunning; }

void TestServer::Kill() {
  if (!FProcess) return;
  if (FProcess->state() != QProcess::NotRunning) {
    ::kill(pid_t(FProcess->processId()), SIGKILL);
    FProcess->waitForFinished(5000);
  }
  FProcess.reset();
}

QStringList TestServer::Commands() const {
  QFile f(FCommands);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool TestServer::Launch(const QString &Program, const QStringList &Args) {
  FProcess = std::make_unique<QProcess>();
  FProcess->setProcessChannelMode(QProcess::SeparateChannels);
  // Nobody reads it while the server runs: a full pipe would block it.
  FProcess->setStandardErrorFile(TestEnv::makeTempDir(QStringLiteral("server")) +
                                 QStringLiteral("/stderr.txt"));
  FProcess->start(Program, Args);
  if (!FProcess->waitForStarted(10000)) return false;
  QDeadlineTimer deadline(15000);
  QByteArray out;
  while (!deadline.hasExpired()) {
    if (!FProcess->waitForReadyRead(int(deadline.remainingTime()))) break;
    out += FProcess->readAllStandardOutput();
    const qsizetype at = out.indexOf("PORT ");
    const qsizetype end = out.indexOf('\n', at);
    if (at >= 0 && end > at) {
      FPort = out.mid(at + 5, end - at - 5).trimmed().toInt();
      return FPort > 0;
    }
  }
  ADD_FAILURE() << "server did not start";
  return false;
}

// ================================================================ pyftpdlib

PyFtpServer::PyFtpServer(const PyServerOptions &Options) : FOptions(Options) {
  FRoot = Options.Root.isEmpty() ? TestEnv::makeTempDir(QStringLiteral("ftproot")) : Options.Root;
  FCommands = TestEnv::makeTempDir(QStringLiteral("ftplog")) + QStringLiteral("/commands.txt");
  EXPECT_TRUE(Start());
}

bool PyFtpServer::Start() {
  QStringList args{ScriptDir() + QStringLiteral("ftp_test_server.py"),
                   "--root",
                   FRoot,
                   "--commands",
                   FCommands,
                   "--tls",
                   FOptions.Tls,
                   "--port",
                   QString::number(FOptions.Port)};
  if (FOptions.Tls != QLatin1String("none")) {
    const TestCa &ca = TestCa::Get();
    args << "--cert" << (FOptions.OtherCert ? ca.OtherCert : ca.ServerCert) << "--key"
         << (FOptions.OtherCert ? ca.OtherKey : ca.ServerKey);
  }
  if (FOptions.NoMlsd) args << "--no-mlsd";
  if (FOptions.NoMfmt) args << "--no-mfmt";
  if (FOptions.FailStor) args << "--fail-stor" << QString::number(FOptions.FailStor);
  if (FOptions.RefuseRnto)
    args << "--refuse-rnto" << QString::number(FOptions.RefuseRnto) << "--refuse-rnto-after"
         << QString::number(FOptions.RefuseRntoAfter);
  if (!FOptions.RefuseRntoAt.isEmpty()) {
    QStringList numbers;
    for (const int n : FOptions.RefuseRntoAt) numbers << QString::number(n);
    args << "--refuse-rnto-at" << numbers.join(u',');
  }
  if (FOptions.FailList) args << "--fail-list" << QString::number(FOptions.FailList);
  if (FOptions.DropData) args << "--drop-data" << QString::number(FOptions.DropData);
  if (FOptions.CutRetr) args << "--cut-retr" << QString::number(FOptions.CutRetr);
  if (!FOptions.Stall.isEmpty()) args << "--stall" << FOptions.Stall;
  if (FOptions.Rate) args << "--rate" << QString::number(FOptions.Rate);
  if (FOptions.Ipv6) args << "--ipv6";
  if (!FOptions.Masquerade.isEmpty()) args << "--masquerade" << FOptions.Masquerade;
  if (FOptions.FineTimes) args << "--fine-times";
  if (!Launch(Python, args)) return false;
  FOptions.Port = FPort;
  return true;
}

bool PyFtpServer::Restart() {
  Kill();
  // The port may stay taken for a moment.
  for (int i = 0; i < 50; ++i) {
    if (Start()) return true;
    QThread::msleep(100);
  }
  return false;
}

// ================================================================ vsftpd

bool VsftpdServer::Available() { return QFile::exists(QStringLiteral("/usr/sbin/vsftpd")); }

VsftpdServer::VsftpdServer(const VsftpdOptions &Options) {
  const TestCa &ca = TestCa::Get();
  const QString dir = TestEnv::makeTempDir(QStringLiteral("vsftpd"));
  FRoot = dir + QStringLiteral("/root");
  QDir().mkpath(FRoot);
  QDir().mkpath(dir + QStringLiteral("/empty"));
  FLog = dir + QStringLiteral("/vsftpd.log");
  // vsftpd has no "any free port": find one, then hand it over.
  int port = 0;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
  }
  QStringList conf{"listen=YES",
                   "listen_address=127.0.0.1",
                   "listen_port=" + QString::number(port),
                   "background=NO",
                   "run_as_launching_user=YES",
                   "anonymous_enable=YES",
                   "anon_root=" + FRoot,
                   "anon_upload_enable=YES",
                   "anon_mkdir_write_enable=YES",
                   "anon_other_write_enable=YES",
                   "anon_umask=022",
                   "write_enable=YES",
                   "local_enable=NO",
                   "no_anon_password=YES",
                   "ssl_enable=YES",
                   "allow_anon_ssl=YES",
                   "force_anon_logins_ssl=YES",
                   "force_anon_data_ssl=YES",
                   QStringLiteral("require_ssl_reuse=") + (Options.RequireReuse ? "YES" : "NO"),
                   QStringLiteral("implicit_ssl=") + (Options.Implicit ? "YES" : "NO"),
                   "rsa_cert_file=" + ca.ServerCert,
                   "rsa_private_key_file=" + ca.ServerKey,
                   "secure_chroot_dir=" + dir + "/empty",
                   "seccomp_sandbox=NO",
                   "vsftpd_log_file=" + FLog,
                   "log_ftp_protocol=YES",
                   "dual_log_enable=NO",
                   "xferlog_enable=YES",
                   "mdtm_write=YES"};
  const QString confFile = dir + QStringLiteral("/vsftpd.conf");
  TestEnv::writeFile(confFile, conf.join(QLatin1Char('\n')).toUtf8() + "\n");
  FProcess = std::make_unique<QProcess>();
  FProcess->start(QStringLiteral("/usr/sbin/vsftpd"), {confFile});
  EXPECT_TRUE(FProcess->waitForStarted(10000));
  for (int i = 0; i < 100 && !PortOpen(port); ++i) QThread::msleep(50);
  FPort = port;
}

QStringList VsftpdServer::LoggedCommands() const {
  QFile f(FLog);
  QStringList commands;
  if (!f.open(QIODevice::ReadOnly)) return commands;
  for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    const qsizetype at = line.indexOf(QLatin1String("FTP command: "));
    if (at < 0) continue;
    const qsizetype quote = line.indexOf(QLatin1String(", \""), at);
    if (quote > 0) commands.append(line.mid(quote + 3).chopped(1));
  }
  return commands;
}

// ================================================================ ftp-proxy

bool FtpProxyServer::Available() { return QFile::exists(QStringLiteral("/usr/sbin/ftp-proxy")); }

FtpProxyServer::FtpProxyServer() {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("ftpproxy"));
  int port = 0;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
  }
  const QString conf = QStringLiteral(
                           "[-Global-]\nServerType standalone\nListen 127.0.0.1\nPort %1\n"
                           "DestinationAddress 127.0.0.1\nAllowMagicUser yes\n"
                           "LogDestination %2/ftp-proxy.log\nPidFile %2/ftp-proxy.pid\n")
                           .arg(port)
                           .arg(dir);
  TestEnv::writeFile(dir + QStringLiteral("/ftp-proxy.conf"), conf.toUtf8());
  FProcess = std::make_unique<QProcess>();
  FProcess->start(QStringLiteral("/usr/sbin/ftp-proxy"),
                  {"-d", "-n", "-f", dir + QStringLiteral("/ftp-proxy.conf")});
  EXPECT_TRUE(FProcess->waitForStarted(10000));
  for (int i = 0; i < 100 && !PortOpen(port); ++i) QThread::msleep(50);
  FPort = port;
}

// ================================================================ fake server

FakeFtpServer::FakeFtpServer(const QStringList &Args, const QString &TreeJson) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("fake"));
  FCommands = dir + QStringLiteral("/commands.txt");
  QStringList args{ScriptDir() + QStringLiteral("ftp_fake_server.py"), "--commands", FCommands};
  if (!TreeJson.isEmpty()) {
    TestEnv::writeFile(dir + QStringLiteral("/tree.json"), TreeJson.toUtf8());
    args << "--tree" << dir + QStringLiteral("/tree.json");
  }
  EXPECT_TRUE(Launch(Python, args + Args));
}

HttpConnectProxy::HttpConnectProxy() {
  FCommands = TestEnv::makeTempDir(QStringLiteral("proxy")) + QStringLiteral("/commands.txt");
  EXPECT_TRUE(Launch(
      Python, {ScriptDir() + QStringLiteral("http_connect_proxy.py"), "--commands", FCommands}));
}

HttpsTestServer::HttpsTestServer() {
  const TestCa &ca = TestCa::Get();
  const QString dir = TestEnv::makeTempDir(QStringLiteral("https"));
  FRoot = dir + QStringLiteral("/root");
  QDir().mkpath(FRoot);
  FCommands = dir + QStringLiteral("/commands.txt");
  EXPECT_TRUE(
      Launch(Python, {ScriptDir() + QStringLiteral("https_test_server.py"), "--root", FRoot,
                      "--cert", ca.ServerCert, "--key", ca.ServerKey, "--commands", FCommands}));
}

QString HttpsTestServer::Url() const { return QStringLiteral("https://127.0.0.1:%1/").arg(FPort); }

PyServerOptions TlsServer(const QString &Tls, bool OtherCert) {
  PyServerOptions options;
  options.Tls = Tls;
  options.OtherCert = OtherCert;
  return options;
}

// ================================================================ clients

TFtpParams TestServerParams(int Port, const QString &Directory) {
  TFtpParams params;
  params.Host = QStringLiteral("127.0.0.1");
  params.Port = Port;
  params.Username = QStringLiteral("user");
  params.Password = QStringLiteral("secret");
  params.Directory = Directory;
  params.ConnTimeout = 5000;
  params.ResponseTimeOut = 5000;
  return params;
}

std::unique_ptr<TExtFtp> MakeClient(int Port, int SecureMode, const QString &User,
                                    const QString &Password) {
  auto ftp = std::make_unique<TExtFtp>(TestCa::Get().Certs());
  TFtpParams params = TestServerParams(Port, QString());
  params.Username = User;
  params.Password.clear();
  params.SecureMode = SecureMode;
  ftp->SetParams(params);
  ftp->SetPassword(Password);
  ftp->SetTempDir(TestEnv::makeTempDir(QStringLiteral("ftptmp")));
  if (qEnvironmentVariableIsSet("CV_FTP_LOG")) {
    ftp->SetLogname(qEnvironmentVariable("CV_FTP_LOG"));
    ftp->SetWriteLogFile(true);
  }
  return ftp;
}
