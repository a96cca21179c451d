#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

// An SMTP server on 127.0.0.1 for the tests of the mail sender and the mail
// report: aiosmtpd run by tests/network/smtp_server.py, which records every
// event (EHLO, STARTTLS, AUTH, logins, recipients, messages) and saves each
// message to a file of its own.
namespace TestEnv {

struct SmtpServerOptions {
  QString tls = QStringLiteral("none");  // none, starttls, implicit
  QString certFile, keyFile;             // the server's certificate (with TLS)
  QString auth;                          // mechanisms offered, comma-separated
  bool authInClear = false;              // AUTH offered without TLS
  QString reject;                        // recipients refused, comma-separated
  QString clientCa;                      // ask for a client certificate from this CA
  QString user, password;                // the one account
  double holdRcpt = 0;                   // seconds each recipient waits for its answer
};

class SmtpTestServer {
 public:
  explicit SmtpTestServer(const SmtpServerOptions &Options);
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer &) = delete;
  SmtpTestServer &operator=(const SmtpTestServer &) = delete;

  // 0 when the server did not start.
  int Port() const { return FPort; }
  // The folder of its record and message files.
  const QString &Dir() const { return FDir; }
  // The recorded events, of one kind ("message", "rcpt", ...) or all.
  QList<QJsonObject> Events(const QString &Kind = {}) const;

 private:
  QString FDir;
  QProcess FProcess;
  int FPort = 0;
};

// Mail settings of a task (its TMailData) that send to Server in clear,
// from backup@example.org to ops@example.org.
template <class MailData>
void mailToServer(MailData &Data, const SmtpTestServer &Server) {
  Data.SMTP = QStringLiteral("127.0.0.1");
  Data.Port = Server.Port();
  Data.SecureMode = {};  // stNone
  Data.Sender = QStringLiteral("backup@example.org");
  Data.Recipients = QStringLiteral("ops@example.org");
}

// Python with aiosmtpd is there (tests of the server skip without it).
bool haveSmtpServer();

// A message file as Python's email package reads it: {"headers": {...},
// "parts": [{"type", "charset", "encoding", "filename", "disposition",
// "data" (base64)}], "defects": [...]}.
QJsonObject parseMail(const QString &File);
// The decoded bytes of one part of parseMail.
QByteArray partData(const QJsonObject &Part);

}  // namespace TestEnv
