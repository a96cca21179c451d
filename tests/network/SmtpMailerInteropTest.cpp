// The mail sender against a real SMTP server (aiosmtpd on 127.0.0.1, started
// by the test) with a test CA made by openssl; messages are read back with
// Python's email package.
#include "CvUtils.h"
#include "SmtpMailer.h"
#include "SmtpTestServer.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <memory>

using namespace TestEnv;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kUser = QStringLiteral("mailuser");
// The "ä" makes the login depend on the encoding: the password must reach the server as UTF-8 to
// match.
const QString kPassword = QStringLiteral("s3cret-Pässword");

// The checks run from left to right and stop at the first failure. The last one starts Python and
// takes exit code 0 as proof that the cryptography module can be imported.
bool havePeers() {
  return haveSmtpServer() && haveProgram(QStringLiteral("openssl")) &&
         run(kPython, {"-c", "import cryptography"}).exitCode == 0;
}

// The file names in args are relative to dir, which is the working directory of the command.
// ASSERT_EQ leaves only this helper, so after a failure the caller still carries on with its next
// step.
void openssl(const QStringList &args, const QString &dir) {
  const RunResult r = run(QStringLiteral("openssl"), args, {}, 60000, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
}

// A CA and three server certificates: "good" (localhost and 127.0.0.1,
// from the CA), "wrong" (another name, from the CA) and "self" (right
// name, self-signed). Made once per test program.
const QString &certDir() {
  // The initialiser of a static local runs once, at the first call; later calls return the same
  // directory. The certificates are valid for two days and are made anew by each run of the
  // program.
  static const QString dir = [] {
    const QString d = makeTempDir(QStringLiteral("certs"));
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // The CA:TRUE constraint and the keyCertSign usage are what let this certificate sign others;
    // a verifier that checks the chain refuses an issuer without them.
    openssl(QStringList{"req", "-x509"} + ec +
                QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                            "/CN=Corvane Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                            "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
            d);
    const auto signedCert = [&](const QString &name, const QString &san, int serial) {
      openssl(QStringList{"req"} + ec +
                  QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                              "/CN=" + san.section(',', 0, 0).section(':', 1)},
              d);
      writeFile(d + "/" + name + ".ext",
                ("subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\n").toUtf8());
      openssl(
          {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial",
           QString::number(serial), "-days", "2", "-out", name + ".pem", "-extfile", name + ".ext"},
          d);
    };
    signedCert(QStringLiteral("good"), QStringLiteral("DNS:localhost,IP:127.0.0.1"), 2);
    signedCert(QStringLiteral("wrong"), QStringLiteral("DNS:wrong.example"), 3);
    // A client certificate whose key is enciphered with the default pass phrase.
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-keyout",
             "client.key", "-passout", "pass:Lumivorethanix", "-out", "client.csr", "-subj",
             "/CN=Corvane Client"},
            d);
    // The clientAuth usage marks the certificate as one for the client's side of a TLS connection,
    // which is the role it is presented in.
    writeFile(d + "/client.ext", "extendedKeyUsage=clientAuth\nbasicConstraints=CA:FALSE\n");
    openssl({"x509", "-req", "-in", "client.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-set_serial", "4", "-days", "2", "-out", "client.pem", "-extfile", "client.ext"},
            d);
    // It carries the same names as "good", so a refusal can come only from the missing trust in
    // its issuer and not from the name.
    openssl(
        QStringList{"req", "-x509"} + ec +
            QStringList{"-keyout", "self.key", "-out", "self.pem", "-days", "2", "-subj",
                        "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
        d);
    return d;
  }();
  return dir;
}

// Gives the digits in lower case with colons, as in "ab:cd:ef", the form in which a certificate
// record holds its own fingerprint, so the two can be compared as text.
QString sha256Of(const QString &pem) {
  const RunResult r =
      run(QStringLiteral("openssl"), {"x509", "-in", pem, "-noout", "-fingerprint", "-sha256"});
  const QString out = QString::fromUtf8(r.out).trimmed();
  return out.mid(out.indexOf(QLatin1Char('=')) + 1).toLower();
}

struct ServerOptions {
  QString tls = QStringLiteral("none");  // none, starttls, implicit
  QString cert = QStringLiteral("good");
  QString auth = {};  // mechanisms offered
  bool authInClear = false;
  // The address the server refuses as a recipient.
  QString reject = {};
  bool clientCert = false;  // the server asks for a client certificate from the test CA
};

// aiosmtpd with its record of what it saw, for the options above.
class SmtpServer : public SmtpTestServer {
 public:
  // SupportOptions runs before the base class exists, which is possible because it is static and
  // touches no member.
  explicit SmtpServer(const ServerOptions &o) : SmtpTestServer(SupportOptions(o)) {}

 private:
  // The certificate paths are filled in even for a server without TLS, and the one valid login is
  // set even if no mechanism is offered; the tls and auth options decide whether they matter. The
  // first call of certDir() creates the files.
  static SmtpServerOptions SupportOptions(const ServerOptions &o) {
    SmtpServerOptions s;
    s.tls = o.tls;
    s.certFile = certDir() + "/" + o.cert + ".pem";
    s.keyFile = certDir() + "/" + o.cert + ".key";
    s.auth = o.auth;
    s.authInClear = o.authInClear;
    s.reject = o.reject;
    if (o.clientCert) s.clientCa = certDir() + "/ca.pem";
    s.user = kUser;
    s.password = kPassword;
    return s;
  }
};

std::unique_ptr<TSmtpMailer> makeMailer(int port, TSecTransfer mode, const QString &user = {},
                                        const QString &password = {}) {
  auto m = std::make_unique<TSmtpMailer>(
      TCertInfos{certDir() + "/", QStringLiteral("ca.pem"), {}, {}, {}});
  m->Host = QStringLiteral("127.0.0.1");
  m->Port = port;
  m->SetSecureTransfer(mode);
  m->UserId = user;
  m->Password = password;
  m->HeloName = QStringLiteral("Corvane");
  m->ContentType = ctUtf8;
  m->From = {QStringLiteral("Corvane"), QStringLiteral("backup@example.org")};
  m->Recipients.SetEMailAddresses(QStringLiteral("admin@example.org"));
  m->Subject = QStringLiteral("Test");
  m->AddToBody(QStringLiteral("Hello"));
  return m;
}

// One line for failure messages, the error type as a number before each text, as in "1: text | 2:
// text".
std::string errorsText(const TSmtpMailer &m) {
  QStringList out;
  for (const TSendError &e : m.ErrorList()) out << QString::number(e.ErrType) + ": " + e.ErrMsg;
  return out.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace

class SmtpMailerTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the tests of this fixture need no check
  // of their own. Asking for certDir() here makes the certificates before the first server starts.
  void SetUp() override {
    if (!havePeers()) GTEST_SKIP() << "aiosmtpd, python3-cryptography or openssl missing";
    ASSERT_FALSE(certDir().isEmpty());
  }
};

// Every security mode and login method; the protocol log holds no secret.
TEST_F(SmtpMailerTest, SecurityModesAndLogins) {
  struct Case {
    const char *name;
    ServerOptions server;
    TSecTransfer mode;
    QString user, password;
    QString mechanism;  // the AUTH the server saw; empty: none
    bool tls;           // the message went over TLS
  };
  // An empty ServerOptions is a server without TLS and without login. With stNone the mailer must
  // pass over PLAIN and LOGIN, which send the password itself, and pick CRAM-MD5, which sends a
  // digest. With stExplicit and no STARTTLS on offer, the mail goes in clear only because there is
  // no password to protect.
  const QList<Case> cases{
      {"no security, no login", {}, stNone, {}, {}, {}, false},
      {"STARTTLS when offered, PLAIN",
       {"starttls", "good", "PLAIN"},
       stExplicit,
       kUser,
       kPassword,
       "PLAIN",
       true},
      {"STARTTLS required, LOGIN",
       {"starttls", "good", "LOGIN"},
       stRequired,
       kUser,
       kPassword,
       "LOGIN",
       true},
      {"implicit TLS, CRAM-MD5",
       {"implicit", "good", "CRAM-MD5"},
       stImplicit,
       kUser,
       kPassword,
       "CRAM-MD5",
       true},
      {"no TLS: CRAM-MD5 only, though PLAIN and LOGIN are offered",
       {"none", "good", "PLAIN,LOGIN,CRAM-MD5", true},
       stNone,
       kUser,
       kPassword,
       "CRAM-MD5",
       false},
      {"STARTTLS when offered, not offered, no login", {}, stExplicit, {}, {}, {}, false},
      {"a user without password does not log in",
       {"starttls", "good", "PLAIN"},
       stRequired,
       kUser,
       {},
       {},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SmtpServer server(c.server);
    ASSERT_GT(server.Port(), 0);
    auto m = makeMailer(server.Port(), c.mode, c.user, c.password);
    const QString log = server.Dir() + "/CvSmtp.log";
    // The name must be set before writing is switched on, since SetLogname refuses a new name
    // while the log is being written.
    ASSERT_TRUE(m->SetLogname(log));
    m->SetWriteLogFile(true);
    EXPECT_TRUE(m->Send()) << errorsText(*m);
    // Switched off before the file is read further down, so that the log is complete by then.
    m->SetWriteLogFile(false);
    EXPECT_TRUE(m->ErrorList().isEmpty());

    const QList<QJsonObject> auths = server.Events("AUTH");
    if (c.mechanism.isEmpty()) {
      EXPECT_TRUE(auths.isEmpty());
    } else {
      // An ASSERT, not an EXPECT: the lines below index the list and must not run when it is
      // empty.
      ASSERT_EQ(auths.size(), 1);
      EXPECT_EQ(auths[0].value("mechanism").toString(), c.mechanism);
      EXPECT_EQ(auths[0].value("tls").toBool(), c.tls);
      const QList<QJsonObject> logins = server.Events("login");
      ASSERT_EQ(logins.size(), 1);
      EXPECT_TRUE(logins[0].value("ok").toBool());
    }
    const QList<QJsonObject> messages = server.Events("message");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].value("tls").toBool(), c.tls);
    EXPECT_EQ(messages[0].value("authenticated").toBool(), !c.mechanism.isEmpty());
    EXPECT_EQ(messages[0].value("mail_from").toString(), "backup@example.org");

    const QByteArray text = readFile(log);
    EXPECT_TRUE(text.startsWith("\r\n" + QByteArray(46, '=') + "\r\n"));
    EXPECT_TRUE(text.contains("\r\nSent ")) << text.constData();
    EXPECT_TRUE(text.contains("\r\nRecv ")) << text.constData();
    EXPECT_TRUE(text.contains("\r\nStat ")) << text.constData();
    // The log is searched as bytes, so the password is needed in its UTF-8 form. LOGIN sends the
    // user name and the password each as a base64 text of its own, which is why those forms are
    // looked for as well.
    const QByteArray user = kUser.toUtf8(), password = kPassword.toUtf8();
    for (const QByteArray &secret :
         {password, password.toBase64(), user.toBase64(),
          ("\0" + user + "\0" + password).toBase64(), QByteArray(1, '\0') + user + '\0' + password})
      EXPECT_FALSE(text.contains(secret)) << "secret in the log: " << text.constData();
    if (!c.mechanism.isEmpty()) {
      EXPECT_TRUE(text.contains("AUTH " + c.mechanism.toLatin1())) << text.constData();
      // Neither the challenges nor the answers of the exchange.
      for (const QByteArray &line : text.split('\n')) {
        // 334 is the reply with which a server asks for the next step of a login. trimmed() takes
        // off the "\r" that splitting at "\n" leaves behind; without it endsWith would fail on a
        // correct line.
        if (line.contains(": 334")) {
          EXPECT_TRUE(line.trimmed().endsWith("334 xxxxxx")) << line.constData();
        }
      }
    }
  }
}

// A server that offers no STARTTLS never sees the password: no AUTH at all.
TEST_F(SmtpMailerTest, NoStartTlsNoPassword) {
  // The server would take a password without TLS, so when none arrives it is the mailer that held
  // it back and not the server that refused it.
  ServerOptions o;
  o.auth = QStringLiteral("PLAIN,LOGIN");
  o.authInClear = true;
  struct Case {
    const char *name;
    TSecTransfer mode;
    QString user;
    const char *message;
  };
  // Wanting TLS and not getting it leads to the same message with or without a login if TLS is
  // required; with stExplicit it is the login that turns the missing STARTTLS into an error. With
  // stNone the mailer gets as far as choosing a mechanism and finds none it may use.
  const QList<Case> cases{
      {"STARTTLS when offered, with a login", stExplicit, kUser,
       "The server offers no secure connection (STARTTLS): the mail was not sent."},
      {"STARTTLS required", stRequired, kUser,
       "The server offers no secure connection (STARTTLS): the mail was not sent."},
      {"STARTTLS required, no login",
       stRequired,
       {},
       "The server offers no secure connection (STARTTLS): the mail was not sent."},
      {"no security, only PLAIN and LOGIN offered", stNone, kUser,
       "The server offers no way to log in without sending the password in clear (TLS or "
       "CRAM-MD5): the mail was not sent."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SmtpServer server(o);
    auto m = makeMailer(server.Port(), c.mode, c.user, c.user.isEmpty() ? QString() : kPassword);
    EXPECT_FALSE(m->Send());
    ASSERT_EQ(m->ErrorList().size(), 1) << errorsText(*m);
    EXPECT_EQ(m->ErrorList()[0].ErrType, seSmtp);
    EXPECT_EQ(m->ErrorList()[0].ErrMsg, QString::fromUtf8(c.message));
    // The greeting shows that the mailer did connect and decided on the server's answer; a failed
    // connection would also leave the AUTH and message lists empty.
    EXPECT_FALSE(server.Events("EHLO").isEmpty()) << "the server was asked";
    EXPECT_TRUE(server.Events("AUTH").isEmpty());
    EXPECT_TRUE(server.Events("message").isEmpty());
  }
}

TEST_F(SmtpMailerTest, WrongPassword) {
  SmtpServer server({"starttls", "good", "PLAIN"});
  auto m = makeMailer(server.Port(), stRequired, kUser, QStringLiteral("wrong"));
  EXPECT_FALSE(m->Send());
  ASSERT_EQ(m->ErrorList().size(), 1) << errorsText(*m);
  EXPECT_EQ(m->ErrorList()[0].ErrType, seSmtp);
  EXPECT_EQ(m->ErrorList()[0].ErrMsg, QStringLiteral("Authentication Failed"));
  // One login event means the password was tried once and the refused attempt was not repeated.
  ASSERT_EQ(server.Events("login").size(), 1);
  EXPECT_FALSE(server.Events("login")[0].value("ok").toBool());
  EXPECT_TRUE(server.Events("message").isEmpty());
}

// A certificate for another name, or from no trusted root, is refused before
// AUTH; the fingerprint the user chose to trust lets it through.
TEST_F(SmtpMailerTest, ServerCertificates) {
  struct Case {
    const char *name;
    QString tls;
    QString cert;
  };
  // Each case breaks one condition: "wrong" comes from the trusted CA but names another host,
  // "self" names the right host but has no trusted issuer.
  const QList<Case> cases{{"another name, STARTTLS", "starttls", "wrong"},
                          {"self-signed, implicit", "implicit", "self"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Taken from the file by openssl, so the fingerprint that the mailer reports is checked
    // against an independent source.
    const QString fingerprint = sha256Of(certDir() + "/" + c.cert + ".pem");
    {
      // This server lives only in the inner block. The second half starts another one with an
      // empty record, so its single message cannot be confused with the attempts made here.
      SmtpServer server({c.tls, c.cert, "PLAIN"});
      auto m = makeMailer(server.Port(), c.tls == "implicit" ? stImplicit : stRequired, kUser,
                          kPassword);
      EXPECT_FALSE(m->Send());
      ASSERT_EQ(m->ErrorList().size(), 1) << errorsText(*m);
      EXPECT_EQ(m->ErrorList()[0].ErrType, seSmtp);
      EXPECT_TRUE(m->ErrorList()[0].ErrMsg.contains(QLatin1String("certificate")))
          << errorsText(*m);
      EXPECT_TRUE(server.Events("AUTH").isEmpty());
      EXPECT_TRUE(server.Events("message").isEmpty());
      TCerticateInfo info;
      // The peer's certificate can still be asked for after the refused send; that is how a caller
      // gets the fingerprint to put into TrustedFingerprint.
      ASSERT_TRUE(m->PeerCertificate(info));
      EXPECT_EQ(info.Sha256Fingerprint, fingerprint);

      // Another certificate's fingerprint changes nothing.
      m->TrustedFingerprint = sha256Of(certDir() + "/good.pem");
      EXPECT_FALSE(m->Send());
      EXPECT_TRUE(server.Events("AUTH").isEmpty());
    }
    SmtpServer server({c.tls, c.cert, "PLAIN"});
    auto m =
        makeMailer(server.Port(), c.tls == "implicit" ? stImplicit : stRequired, kUser, kPassword);
    // In upper case, while the record holds lower case: the comparison must not depend on the case
    // of the digits.
    m->TrustedFingerprint = fingerprint.toUpper();
    EXPECT_TRUE(m->Send()) << errorsText(*m);
    ASSERT_EQ(server.Events("message").size(), 1);
    EXPECT_TRUE(server.Events("message")[0].value("tls").toBool());
  }
}

// The client certificate of the installation, its key opened with the pass
// phrase stored with the certificates.
TEST_F(SmtpMailerTest, ClientCertificate) {
  ServerOptions o{"starttls", "good", "PLAIN"};
  o.clientCert = true;
  // The order is directory, CA file, client certificate, client key and pass phrase. The file
  // names are relative to the directory, which therefore ends in a slash.
  const TCertInfos certs{certDir() + "/", "ca.pem", "client.pem", "client.key", "Lumivorethanix"};
  struct Case {
    const char *name;
    QString passphrase;
    bool sent;
  };
  const QList<Case> cases{{"the pass phrase of the settings", "Lumivorethanix", true},
                          {"a wrong pass phrase", "wrong", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SmtpServer server(o);
    TCertInfos given = certs;
    given.Password = c.passphrase;
    // Built directly because makeMailer passes no client certificate. The mailer receives its
    // certificates in the constructor, so the pass phrase has to be in place before this line.
    TSmtpMailer m(given);
    m.Host = QStringLiteral("127.0.0.1");
    m.Port = server.Port();
    m.SetSecureTransfer(stRequired);
    m.UserId = kUser;
    m.Password = kPassword;
    m.Recipients.SetEMailAddresses(QStringLiteral("a@example.org"));
    m.AddToBody(QStringLiteral("x"));
    EXPECT_EQ(m.Send(), c.sent) << errorsText(m);
    const QList<QJsonObject> messages = server.Events("message");
    ASSERT_EQ(messages.size(), c.sent ? 1 : 0);
    if (c.sent) {
      // The server reports the common name of the certificate it was shown, which proves that the
      // client certificate was really presented and not just configured.
      EXPECT_EQ(messages[0].value("client").toString(), "Corvane Client");
    } else {
      EXPECT_TRUE(server.Events("AUTH").isEmpty());
    }
  }
}

TEST_F(SmtpMailerTest, RejectedRecipient) {
  // The same refused address in the middle of three recipients, under both settings, so there is
  // one to accept before it and one after it.
  for (const bool goOn : {true, false}) {
    SCOPED_TRACE(goOn ? "continue on failed recipient" : "stop at a failed recipient");
    SmtpServer server({"starttls", "good", "PLAIN", false, "bad@example.org"});
    auto m = makeMailer(server.Port(), stRequired, kUser, kPassword);
    m->Recipients.SetEMailAddresses(
        QStringLiteral("a@example.org, Bad <bad@example.org>, c@example.org"));
    m->ContinueOnFailedRecipient = goOn;
    // False in both runs, although the message is delivered in the first. A caller that wants to
    // know whether anything was sent has to look at the error list: a lone seFailedRecipient entry
    // goes with a delivered mail.
    EXPECT_FALSE(m->Send());
    ASSERT_GE(m->ErrorList().size(), 1) << errorsText(*m);
    EXPECT_EQ(m->ErrorList()[0].ErrType, seFailedRecipient);
    EXPECT_EQ(m->ErrorList()[0].ErrMsg, QStringLiteral("bad@example.org"));
    const QList<QJsonObject> messages = server.Events("message");
    if (goOn) {
      EXPECT_EQ(m->ErrorList().size(), 1) << errorsText(*m);
      ASSERT_EQ(messages.size(), 1);
      EXPECT_EQ(messages[0].value("rcpt_tos").toArray(),
                QJsonArray({"a@example.org", "c@example.org"}));
    } else {
      // When the send stops, the refused address comes first and the server's own reply, starting
      // with 550, follows as a second entry.
      ASSERT_EQ(m->ErrorList().size(), 2) << errorsText(*m);
      EXPECT_EQ(m->ErrorList()[1].ErrType, seSmtp);
      EXPECT_TRUE(m->ErrorList()[1].ErrMsg.startsWith(QLatin1String("550"))) << errorsText(*m);
      EXPECT_TRUE(messages.isEmpty());
    }
  }
}

// What arrives is what was sent: headers, recipients, body and every kind of
// attachment, byte for byte, read by Python's email package.
TEST_F(SmtpMailerTest, MessageArrivesWhole) {
  const QString dir = makeTempDir(QStringLiteral("att"));
  // Left uninitialised because the loop fills every byte. Random values bring in zero bytes, line
  // ends and bytes above 127, which must all come through unchanged.
  QByteArray binary(100000, Qt::Uninitialized);
  for (char &b : binary) b = char(QRandomGenerator::global()->bounded(256));
  // Holds lines that mail transport treats specially: a lone dot ends the message in SMTP unless
  // it is doubled on the way, a line starting with dots must not lose one, and "From " at the
  // start of a line is altered by some mail software. All lines end in CRLF, so the text can
  // travel as 8bit.
  const QByteArray crlfLog = "\xEF\xBB\xBFLog line \xC3\xA4\r\n.\r\n..two dots\r\nFrom the end\r\n";
  // Bare "\n" line ends would not survive as mail text, whose lines end in CRLF; base64 keeps them
  // as they are.
  const QByteArray lfText = "unix text\nsecond line\n";
  struct Attachment {
    QString file;
    QString type;  // after "|"
    QByteArray data;
    const char *contentType;
    const char *encoding;
  };
  // An empty type leaves the choice to the mailer, which must find application/pdf for the .pdf
  // file. The short form "zip" stands for application/zip.
  const QList<Attachment> attachments{
      {"data.bin", {}, binary, "application/octet-stream", "base64"},
      {"task.log", "text/plain; charset=utf-8", crlfLog, "text/plain", "8bit"},
      {"unix.txt", "text/plain", lfText, "text/plain", "base64"},
      {"log.zip", "zip", "PK\x03\x04 not really", "application/zip", "base64"},
      {"Bericht über Ä.pdf", {}, "%PDF-1.4", "application/pdf", "base64"},
  };
  SmtpServer server({"starttls", "good", "PLAIN"});
  auto m = makeMailer(server.Port(), stExplicit, kUser, kPassword);
  for (const Attachment &a : attachments) {
    writeFile(dir + "/" + a.file, a.data);
    // An entry is a path, optionally followed by "|" and the type: "/tmp/log.zip|zip". The bar is
    // added only when there is a type.
    m->Attachments().AttachedFiles() << dir + "/" + a.file + (a.type.isEmpty() ? "" : "|" + a.type);
  }
  // With the 60 extra letters the subject is too long for one encoded word, which may have at most
  // 75 characters, so it has to be split and must still read back as one text.
  const QString subject =
      QStringLiteral("Sicherung „Dokumente“ beendet – Fehler: 0 – ") + QString(60, u'x');
  m->Subject = subject;
  m->From = {QStringLiteral("Corvane Sicherung"), QStringLiteral("backup@example.org")};
  // The comma inside the quoted name must not split the recipient: the result is two addresses,
  // not three.
  m->Recipients.SetEMailAddresses(
      QStringLiteral("\"Doe, Jane\" <jane@example.org>, bob@example.org"));
  m->CCList.SetEMailAddresses(QStringLiteral("Chef <chef@example.org>"));
  m->BCCList.SetEMailAddresses(QStringLiteral("hidden@example.org"));
  m->Priority = mpHigh;
  // Removes the "Hello" that makeMailer added; otherwise it would stand before the lines compared
  // below.
  m->ClearBody();
  // The last line has 1200 letters of two bytes each, 2400 bytes in all, well over the 998 that a
  // mail line may have. It forces quoted-printable, while the dot lines check that nothing is lost
  // or doubled.
  const QStringList body{QStringLiteral("Sicherung beendet: Größe 3 MB"), QStringLiteral("."),
                         QStringLiteral(".leading dot"), QString(1200, u'ä')};
  for (const QString &line : body) m->AddToBody(line);
  m->AddExtraHeader(QStringLiteral("User-Agent"), QStringLiteral("Corvane 64-bit 6.4.0"));
  m->AddExtraHeader(QStringLiteral("Sender"), QStringLiteral("backup@example.org"));
  m->AddExtraHeader(QStringLiteral("Reply-To"), QStringLiteral("old@example.org"));
  m->AddExtraHeader(QStringLiteral("reply-to"), QStringLiteral("me@example.org\r\nBcc: x@y"));
  ASSERT_TRUE(m->Send()) << errorsText(*m);

  const QList<QJsonObject> messages = server.Events("message");
  ASSERT_EQ(messages.size(), 1);
  // The envelope lists the recipients of To, Cc and Bcc in that order. The hidden one appears here
  // and must not appear in the headers.
  EXPECT_EQ(messages[0].value("rcpt_tos").toArray(),
            QJsonArray(
                {"jane@example.org", "bob@example.org", "chef@example.org", "hidden@example.org"}));
  const QJsonObject mail = parseMail(messages[0].value("file").toString());
  EXPECT_TRUE(mail.value("defects").toArray().isEmpty())
      << QJsonDocument(mail).toJson().constData();
  const QJsonObject h = mail.value("headers").toObject();
  EXPECT_EQ(h.value("Subject").toString(), subject);
  EXPECT_EQ(h.value("From").toString(), "Corvane Sicherung <backup@example.org>");
  EXPECT_EQ(h.value("To").toString(), "\"Doe, Jane\" <jane@example.org>, bob@example.org");
  EXPECT_EQ(h.value("Cc").toString(), "Chef <chef@example.org>");
  EXPECT_FALSE(h.contains("Bcc"));
  EXPECT_EQ(h.value("User-Agent").toString(), "Corvane 64-bit 6.4.0");
  EXPECT_EQ(h.value("Sender").toString(), "backup@example.org");
  // The line break of a value does not start a header of its own.
  EXPECT_TRUE(h.value("Reply-To").toString().startsWith("me@example.org"));
  EXPECT_EQ(h.value("X-Priority").toString(), "2 (High)");
  EXPECT_EQ(h.value("MIME-Version").toString(), "1.0");
  EXPECT_TRUE(h.value("Message-ID").toString().endsWith("@example.org>"));

  const QJsonArray parts = mail.value("parts").toArray();
  // The first part is the multipart container and the second the body, so attachment i is found at
  // index 2 + i; five attachments make seven parts.
  ASSERT_EQ(parts.size(), 2 + attachments.size());
  EXPECT_EQ(parts[0].toObject().value("type").toString(), "multipart/mixed");
  const QJsonObject text = parts[1].toObject();
  EXPECT_EQ(text.value("type").toString(), "text/plain");
  EXPECT_EQ(text.value("charset").toString(), "utf-8");
  EXPECT_EQ(text.value("encoding").toString(), "quoted-printable") << "a line too long for 8bit";
  // Every line added to the body ends in CRLF, the last one included.
  EXPECT_EQ(QString::fromUtf8(partData(text)), body.join("\r\n") + "\r\n");
  for (int i = 0; i < attachments.size(); ++i) {
    SCOPED_TRACE(attachments[i].file.toStdString());
    const QJsonObject p = parts[2 + i].toObject();
    EXPECT_EQ(p.value("type").toString(), attachments[i].contentType);
    EXPECT_EQ(p.value("encoding").toString(), attachments[i].encoding);
    EXPECT_EQ(p.value("disposition").toString(), "attachment");
    EXPECT_EQ(p.value("filename").toString(), attachments[i].file);
    EXPECT_EQ(partData(p), attachments[i].data);
  }
}

// The progress of a large message, and its size as the server received it.
TEST_F(SmtpMailerTest, ProgressOfALargeMessage) {
  // Base64 turns three bytes into four characters, so these 3 MiB travel as more than 4 MiB,
  // enough for many progress reports.
  const QString file = makeTempDir() + "/big.bin";
  QByteArray data(3 * 1024 * 1024, Qt::Uninitialized);
  for (char &b : data) b = char(QRandomGenerator::global()->bounded(256));
  writeFile(file, data);
  SmtpServer server({"starttls", "good", "PLAIN"});
  auto m = makeMailer(server.Port(), stRequired, kUser, kPassword);
  m->Attachments().AttachedFiles() << file;
  // The callbacks below refer to these locals. The -1 differs from any real size, so a missing
  // begin call is noticed, and with last at 0 the first report must already be above zero.
  qint64 total = -1, last = 0;
  int begins = 0, ends = 0, works = 0;
  bool increasing = true;
  m->OnBeginSend = [&](TSmtpMailer &, TWorkMode mode, qint64 count) {
    EXPECT_EQ(mode, wmWrite);
    ++begins;
    total = count;
  };
  m->OnSending = [&](TSmtpMailer &, TWorkMode, qint64 count) {
    increasing = increasing && count > last;
    last = count;
    ++works;
  };
  m->OnEndSend = [&](TSmtpMailer &, TWorkMode) {
    // The end is reported only after the last count has reached the announced total.
    EXPECT_EQ(last, total);
    ++ends;
  };
  ASSERT_TRUE(m->Send()) << errorsText(*m);
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_GT(works, 10);
  EXPECT_TRUE(increasing);
  EXPECT_EQ(last, total);
  ASSERT_EQ(server.Events("message").size(), 1);
  const QByteArray received = readFile(server.Events("message")[0].value("file").toString());
  // The total announced before the transfer must equal the size of the file in which the server
  // stored the message, to the byte.
  EXPECT_EQ(total, received.size());
  const QJsonArray parts =
      parseMail(server.Events("message")[0].value("file").toString()).value("parts").toArray();
  ASSERT_EQ(parts.size(), 3);
  EXPECT_EQ(partData(parts[2].toObject()), data);
}

// Failures before and at the connection: nothing raises, every one is an entry.
TEST_F(SmtpMailerTest, FailuresBeforeSending) {
  // Shared by the three blocks below. Each of them must fail before connecting, which the empty
  // event record confirms afterwards.
  SmtpServer server({});
  {
    auto m = makeMailer(server.Port(), stNone);
    m->Attachments().AttachedFiles() << makeTempDir() + "/missing.txt";
    EXPECT_FALSE(m->Send());
    ASSERT_EQ(m->ErrorList().size(), 1);
    EXPECT_EQ(m->ErrorList()[0].ErrType, seUnknown);
    EXPECT_TRUE(m->ErrorList()[0].ErrMsg.contains(QLatin1String("missing.txt")));
  }
  {
    auto m = makeMailer(server.Port(), stNone);
    m->Recipients.clear();
    EXPECT_FALSE(m->Send());
    ASSERT_EQ(m->ErrorList().size(), 1);
    EXPECT_EQ(m->ErrorList()[0].ErrType, seSmtp);
  }
  {
    auto m = makeMailer(server.Port(), stNone);
    // The text begins with a valid address, but the whole of it has to be refused instead of the
    // part before the slash being used.
    m->Host = QStringLiteral("127.0.0.1/evil?x=1");
    EXPECT_FALSE(m->Send());
    ASSERT_EQ(m->ErrorList().size(), 1);
    EXPECT_EQ(m->ErrorList()[0].ErrType, seSmtp);
  }
  EXPECT_TRUE(server.Events().isEmpty()) << "no server was contacted";

  // Nobody listens on the port of a server that has ended.
  int port = 0;
  {
    // The server ends with this block. Its port number is kept because it was in use a moment ago
    // and is now most likely free.
    SmtpServer gone({});
    port = gone.Port();
  }
  auto m = makeMailer(port, stRequired);
  EXPECT_FALSE(m->Send());
  ASSERT_EQ(m->ErrorList().size(), 1);
  EXPECT_EQ(m->ErrorList()[0].ErrType, seSmtp);
  EXPECT_FALSE(m->ErrorList()[0].ErrMsg.isEmpty());
}

// A cancel stops a send whose message is not complete (here while the
// server keeps the recipient waiting): nothing is delivered and the error
// says so. Once the whole message has gone, a cancel waits for the server:
// the mail is delivered and reported sent.
TEST_F(SmtpMailerTest, ACancelStopsOnlyAnUnfinishedMessage) {
  {
    SmtpServerOptions o;
    // SmtpTestServer is used directly here because ServerOptions has no field for this delay. The
    // wait leaves time for the cancel to arrive before the recipient is answered.
    o.holdRcpt = 20;
    SmtpTestServer server(o);
    ASSERT_GT(server.Port(), 0);
    auto m = makeMailer(server.Port(), stNone);
    // Asked repeatedly during Send. It turns true once the server has recorded the recipient,
    // which places the cancel inside the wait and not before the connection.
    m->OnCancel = [&] { return !server.Events("rcpt").isEmpty(); };
    EXPECT_FALSE(m->Send());
    ASSERT_EQ(m->ErrorList().size(), 1) << errorsText(*m);
    EXPECT_EQ(m->ErrorList()[0].ErrType, seCancelled);
    EXPECT_EQ(server.Events("rcpt").size(), 1);
    EXPECT_TRUE(server.Events("message").isEmpty());
  }
  {
    SmtpServer server({});
    auto m = makeMailer(server.Port(), stNone);
    bool ended = false;
    m->OnEndSend = [&](TSmtpMailer &, TWorkMode) { ended = true; };
    // True from the moment the end of the transfer is reported, so the cancel falls between the
    // last byte and the server's final reply. Send must still return true, since the mail can no
    // longer be called back.
    m->OnCancel = [&] { return ended; };
    EXPECT_TRUE(m->Send()) << errorsText(*m);
    EXPECT_TRUE(ended);
    EXPECT_EQ(server.Events("message").size(), 1);
  }
}

// Uses no server, and therefore neither the fixture nor its check for the helper programs.
TEST(SmtpMailer, LogNameFixedWhileWriting) {
  TSmtpMailer m;
  EXPECT_EQ(m.Logname(), GetProgramTempDir() + "SmtpLog.txt");
  const QString dir = makeTempDir();
  ASSERT_TRUE(m.SetLogname(dir + "/a.log"));
  m.SetWriteLogFile(true);
  EXPECT_TRUE(m.WriteLogFile());
  EXPECT_FALSE(m.SetLogname(dir + "/b.log"));
  EXPECT_EQ(m.Logname(), dir + "/a.log");
  m.SetWriteLogFile(false);
  EXPECT_TRUE(m.SetLogname(dir + "/b.log"));
  // Nothing was sent, so the file holds just the separator: 46 "=" between two line ends, 50
  // bytes. The refused name must not have redirected it.
  EXPECT_EQ(readFile(dir + "/a.log"), "\r\n" + QByteArray(46, '=') + "\r\n");
}
