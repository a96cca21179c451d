#pragma once

// Servers and certificates for the FTP client's tests: pyftpdlib (plain or
// explicit TLS), vsftpd run as the launching user (implicit TLS, TLS session
// reuse on data connections), ftp-proxy, and a scripted fake server, all on
// 127.0.0.1 and free ports; a throw-away CA with a server certificate for
// 127.0.0.1/localhost/::1 and an unrelated self-signed certificate.

#include "FtpSettings.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class TExtFtp;

struct TestCa {
  QString Dir;         // with trailing "/"
  QString CaFile;      // "ca.pem" in Dir: the root certificate clients trust
  QString ServerCert;  // signed by the CA, full paths
  QString ServerKey;
  QString OtherCert;  // self-signed, same names
  QString OtherKey;
  // Made once per test program.
  static const TestCa &Get();
  // The certificate set a client that trusts the CA is made with.
  TCertInfos Certs() const { return TCertInfos{Dir, QStringLiteral("ca.pem"), {}, {}, {}}; }
};

// SHA-256 fingerprint of a PEM certificate file as the client writes it.
QString Sha256Of(const QString &PemFile);
QString Md5Of(const QString &PemFile);

// A server process that prints "PORT <n>" when it listens; killed (SIGKILL)
// when destroyed.
class TestServer {
 public:
  virtual ~TestServer();
  int Port() const { return FPort; }
  bool Running() const;
  // SIGKILL, at once.
  void Kill();
  // The commands the server recorded, one per line.
  QStringList Commands() const;
  const QString &Root() const { return FRoot; }

 protected:
  bool Launch(const QString &Program, const QStringList &Args);
  std::unique_ptr<QProcess> FProcess;
  int FPort = 0;
  QString FRoot;
  QString FCommands;
};

struct PyServerOptions {
  QString Tls = QStringLiteral("none");  // "none", "explicit", "required"
  bool OtherCert = false;                // serve the self-signed certificate
  bool NoMlsd = false;
  bool NoMfmt = false;
  int FailStor = 0;
  // RNTO refused RefuseRnto times once RefuseRntoAfter ones have passed.
  int RefuseRnto = 0;
  int RefuseRntoAfter = 0;
  QList<int> RefuseRntoAt;  // and the RNTO commands of these numbers (1 the first)
  int FailList = 0;         // the n-th listing of the server fails (425)
  int DropData = 0;         // the data connection of the n-th STOR breaks (426)
  int CutRetr = 0;          // the first RETR breaks (426) after this many bytes
  QString Stall;            // a command the server never answers
  int Rate = 0;             // bytes per second of data connections
  int Port = 0;             // 0: a free one
  bool Ipv6 = false;
  QString Masquerade;
  bool FineTimes = false;  // MLSD lists times with milliseconds
  QString Root;            // empty: a new folder
};

class PyFtpServer : public TestServer {
 public:
  explicit PyFtpServer(const PyServerOptions &Options = {});
  const PyServerOptions &Options() const { return FOptions; }
  // Starts the server again on the same port and folder (after Kill).
  bool Restart();

 private:
  bool Start();
  PyServerOptions FOptions;
};

struct VsftpdOptions {
  bool Implicit = false;
  bool RequireReuse = true;
};

// vsftpd as the launching user, anonymous logins with upload rights into
// its root folder, TLS required on control and data connections.
class VsftpdServer : public TestServer {
 public:
  explicit VsftpdServer(const VsftpdOptions &Options = {});
  static bool Available();
  // The commands from its protocol log.
  QStringList LoggedCommands() const;

 private:
  QString FLog;
};

// ftp-proxy relaying "USER user@host:port" logins.
class FtpProxyServer : public TestServer {
 public:
  FtpProxyServer();
  static bool Available();
};

// The scripted fake server (ftp_fake_server.py).
class FakeFtpServer : public TestServer {
 public:
  explicit FakeFtpServer(const QStringList &Args, const QString &TreeJson = {});
};

// The tunnelling HTTP proxy (http_connect_proxy.py).
class HttpConnectProxy : public TestServer {
 public:
  HttpConnectProxy();
};

// The HTTPS server of the update check's tests (https_test_server.py) with
// the CA's server certificate, serving the files of Root(); Commands() are
// the paths asked for.
class HttpsTestServer : public TestServer {
 public:
  HttpsTestServer();
  // "https://127.0.0.1:<port>/"
  QString Url() const;
};

// Options of pyftpdlib servers in the tests' usual forms.
PyServerOptions TlsServer(const QString &Tls, bool OtherCert = false);

// The FTP settings of a task that works on Directory of a test server:
// host 127.0.0.1, the server's port, user and password of the test servers,
// short time-outs.
TFtpParams TestServerParams(int Port, const QString &Directory);

// A client made for a server: host 127.0.0.1, the server's port, user and
// password of the test servers, the given security mode, short time-outs.
std::unique_ptr<TExtFtp> MakeClient(int Port, int SecureMode = 0, const QString &User = "user",
                                    const QString &Password = "secret");
