/*
 * Runs a Python SMTP server as a child process and reads back what it recorded. The constructor
 * turns the options into arguments, then blocks until the child prints its port as its first line.
 * Events() parses the record file in the fresh temporary folder anew on each call, so it can be
 * asked again as a test goes on. The helpers run Python too, to look for aiosmtpd and to take a
 * message file apart.
 */
#include "SmtpTestServer.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace TestEnv {

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");

QString ScriptPath(const char *Name) {
  return QStringLiteral(CV_SOURCE_DIR "/tests/network/") + QLatin1String(Name);
}

}  // namespace

SmtpTestServer::SmtpTestServer(const SmtpServerOptions &o)
    : FDir(makeTempDir(QStringLiteral("smtp"))) {
  QStringList args{ScriptPath("smtp_server.py"),
                   QStringLiteral("--record"),
                   FDir + QStringLiteral("/record.jsonl"),
                   QStringLiteral("--tls"),
                   o.tls,
                   QStringLiteral("--user"),
                   o.user,
                   QStringLiteral("--password"),
                   o.password};
  if (o.tls != QLatin1String("none"))
    args << QStringLiteral("--cert") << o.certFile << QStringLiteral("--key") << o.keyFile;
  if (!o.auth.isEmpty()) args << QStringLiteral("--auth") << o.auth;
  if (o.authInClear) args << QStringLiteral("--auth-in-clear");
  if (!o.reject.isEmpty()) args << QStringLiteral("--reject") << o.reject;
  if (!o.clientCa.isEmpty()) args << QStringLiteral("--client-ca") << o.clientCa;
  if (o.holdRcpt > 0) args << QStringLiteral("--hold-rcpt") << QString::number(o.holdRcpt);
  FProcess.start(Python, args);
  // Waits for a whole line, since one read may bring only part of it. The loop also ends when the
  // child exits or stays silent for 20 seconds; toInt() below then yields 0 from the empty text.
  while (!FProcess.canReadLine() && FProcess.waitForReadyRead(20000)) {
  }
  FPort = FProcess.readLine().trimmed().toInt();
}

SmtpTestServer::~SmtpTestServer() {
  FProcess.kill();
  FProcess.waitForFinished();
}

QList<QJsonObject> SmtpTestServer::Events(const QString &Kind) const {
  QList<QJsonObject> out;
  QFile file(FDir + QStringLiteral("/record.jsonl"));
  if (!file.open(QIODevice::ReadOnly)) return out;  // the server saw nothing
  for (const QByteArray &line : file.readAll().split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    // The piece after the last newline, or a line that is not a JSON object, parses to an empty
    // object and is dropped.
    if (!o.isEmpty() && (Kind.isEmpty() || o.value(QStringLiteral("event")).toString() == Kind))
      out << o;
  }
  return out;
}

bool haveSmtpServer() {
  return QFileInfo::exists(Python) &&
         run(Python, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}).exitCode == 0;
}

QJsonObject parseMail(const QString &File) {
  const RunResult r = run(Python, {ScriptPath("parse_mail.py"), File});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return QJsonDocument::fromJson(r.out).object();
}

QByteArray partData(const QJsonObject &Part) {
  return QByteArray::fromBase64(Part.value(QStringLiteral("data")).toString().toLatin1());
}

}  // namespace TestEnv
