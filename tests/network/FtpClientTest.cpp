// What the FTP client does without a server: names, settings, error texts,
// the protocol log's masking.

#include "FtpUtils.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

TEST(FtpClient, ServerAndLocalNames) {
  TExtFtp ftp;
  ftp.SetReplaceChars(QStringLiteral(":"));
  ftp.SetCaseMode(tcLower);
  EXPECT_EQ(ftp.ModifyName(QStringLiteral("A:b")), QStringLiteral("a%003ab"));
  EXPECT_EQ(ftp.RetrieveName(QStringLiteral("a%003ab")), QStringLiteral("a:b"));
  EXPECT_EQ(ftp.RetrieveName(QStringLiteral("100%")), QStringLiteral("100%"));
  ftp.SetReplaceChars(QString());
  EXPECT_EQ(ftp.RetrieveName(QStringLiteral("a%003ab")), QStringLiteral("a%003ab"));
  ftp.SetUseQuotes(true);
  EXPECT_EQ(ftp.MakeQuotedPath(QStringLiteral("plain")), QStringLiteral("plain"));
  EXPECT_EQ(ftp.MakeQuotedPath(QStringLiteral("a \"b\"")), QStringLiteral("\"a \"\"b\"\"\""));
  ftp.SetUseQuotes(false);
  EXPECT_EQ(ftp.MakeQuotedPath(QStringLiteral("a b")), QStringLiteral("a b"));
}

TEST(FtpClient, SettingsAndServerName) {
  TExtFtp ftp(TCertInfos{});
  TFtpParams p;
  p.Host = QStringLiteral("::1");
  p.UseIPv6 = true;
  p.TimeOffset = 90;
  p.UseTimeOffset = false;
  p.ResponseTimeOut = 1234;
  p.KeepAlive = 1;
  ftp.SetParams(p);
  EXPECT_EQ(ftp.TimeOffset(), 0);
  EXPECT_EQ(ftp.ReadTimeout(), 1234);
  // TLS can be used (the certificate files are optional), whatever the mode.
  EXPECT_TRUE(ftp.CanUseTls());
  EXPECT_EQ(ftp.ServerName(), QStringLiteral("ftps://[::1]:21"));
  p.UseTimeOffset = true;
  ftp.SetParams(p);
  EXPECT_EQ(ftp.TimeOffset(), 90);
  TExtFtp plain;
  EXPECT_FALSE(plain.CanUseTls());
  plain.SetHost(QStringLiteral("h"));
  EXPECT_EQ(plain.ServerName(), QStringLiteral("ftp://h:21"));
  plain.SetTempDir(QStringLiteral("/tmp"));
  EXPECT_EQ(plain.TempDir(), QStringLiteral("/tmp/"));
  plain.SetTempDir(QString());
  EXPECT_EQ(plain.TempDir(), QString());
}

TEST(FtpClient, ErrorTexts) {
  TExtFtp ftp;
  ftp.SetIndyError(QStringLiteral("  first line\r\nsecond\rthird\nfourth  "));
  ftp.SetIndyError(QStringLiteral("later"));  // dropped: one is stored
  EXPECT_EQ(ftp.IndyError(),
            QStringLiteral("Reported error: first line<EOL>second<CR>third<LF>fourth"));
  EXPECT_TRUE(ftp.IndyError().startsWith(QStringLiteral("Last FTP response: ")));
}

TEST(FtpClient, UnreachableServerFailsAfterItsAttempts) {
  TExtFtp ftp;
  ftp.SetHost(QStringLiteral("127.0.0.1"));
  ftp.SetPort(1);  // nothing listens there
  ftp.SetConnectTimeout(2000);
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(ftp.DoConnect(3, true));
  EXPECT_GE(t.elapsed(), 400);  // two pauses between three attempts
  EXPECT_TRUE(ftp.IndyError().startsWith(QStringLiteral("Reported error: ")));
  EXPECT_FALSE(ftp.Connected());
}

TEST(FtpClient, LogMasksCredentials) {
  for (const char *line : {"USER alice", "PASS s3cret", "ACCT proxy-pass", "user lower",
                           "USER alice@proxyuser@host", "Proxy-Authorization: Basic Zm9v"})
    EXPECT_FALSE(TProtocolLog::MaskCredentials(line).contains(QLatin1String(line).mid(5))) << line;
  EXPECT_EQ(TProtocolLog::MaskCredentials("PASS x"), QStringLiteral("PASS xxxxxx"));
  EXPECT_EQ(TProtocolLog::MaskCredentials("CWD /a"), QStringLiteral("CWD /a"));
  const QString file = TestEnv::makeTempDir() + QStringLiteral("/CvFtp.log");
  TProtocolLog log;
  ASSERT_TRUE(log.SetFileName(file));
  log.SetActive(true);
  EXPECT_FALSE(log.SetFileName(QStringLiteral("/elsewhere")));
  log.Sent(QStringLiteral("PASS hunter2"));
  log.Received(QStringLiteral("230 ok\r\n"));
  log.Error(QStringLiteral("broken"));
  log.SetActive(false);
  const QString text = QString::fromLatin1(TestEnv::readFile(file));
  EXPECT_TRUE(text.startsWith(QStringLiteral("\r\n") + QString(46, QLatin1Char('=')) + "\r\n"));
  EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
  EXPECT_TRUE(text.contains(QStringLiteral("\r\nSent ")));
  EXPECT_TRUE(text.contains(QStringLiteral(": PASS xxxxxx\r\n")));
  EXPECT_TRUE(text.contains(QStringLiteral(": 230 ok\r\n")));
  EXPECT_TRUE(text.contains(QStringLiteral(": *** broken\r\n")));
}
