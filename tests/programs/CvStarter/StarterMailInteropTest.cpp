// The error mail: what it is made of, and that an account never logs in
// without TLS (checked against aiosmtpd on 127.0.0.1).
#include "StarterMail.h"

#include "SmtpMailer.h"
#include "SmtpTestServer.h"

#include <gtest/gtest.h>

namespace {

TStarterMailData Settings() {
  TStarterMailData mail;
  mail.SMTP = QStringLiteral("127.0.0.1");
  mail.Sender = QStringLiteral("bot@example.org");
  mail.ReplyTo = QStringLiteral("ops@example.org");
  mail.Recipients = QStringLiteral("a@example.org, b@example.org");
  mail.Enabled = true;
  return mail;
}

TEST(ErrorMail, HeadlineSenderAndBody) {
  EXPECT_EQ(ErrorReportHeadline(1), QStringLiteral("CvStarter error report - 1 error:"));
  EXPECT_EQ(ErrorReportHeadline(3), QStringLiteral("CvStarter error report - 3 errors:"));
  EXPECT_TRUE(ErrorReportHeadline(12345).endsWith(QStringLiteral(" errors:")));
  EXPECT_NE(ErrorReportHeadline(12345), QStringLiteral("CvStarter error report - 12345 errors:"));

  TSmtpMailer mailer;
  TStarterMailData mail = Settings();
  const QStringList log{QStringLiteral("CvStarter - 64-bit (Version 6.4.0.0)"),
                        QStringLiteral("  *** Unknown group: X")};
  PrepareErrorMail(mailer, mail, log, 1, QStringLiteral("CvStarter 6.4"), QStringLiteral("/tmp/"));
  EXPECT_EQ(mailer.Subject, QStringLiteral("CvStarter error report"));
  EXPECT_EQ(mailer.From, (TEmailAddress{QStringLiteral("CvStarter"), mail.Sender}));
  EXPECT_EQ(mailer.Recipients.size(), 2);
  EXPECT_EQ(mailer.HeloName, QStringLiteral("Corvane"));
  EXPECT_EQ(mailer.Body,
            (QStringList{QStringLiteral("CvStarter error report - 1 error:"), QString()} + log));
  EXPECT_EQ(mailer.ContentType, ctUtf8);
  EXPECT_EQ(mailer.SecureTransfer(), stNone);  // nothing to protect without an account

  // A display name sends from the reply address; an account asks for TLS.
  mail.Sender = QStringLiteral("Backup robot");
  mail.Subject = QStringLiteral("Night run");
  mail.Username = QStringLiteral("robot");
  mail.Password = QStringLiteral("secret");
  PrepareErrorMail(mailer, mail, log, 1, QString(), QStringLiteral("/tmp/"));
  EXPECT_EQ(mailer.From, (TEmailAddress{QStringLiteral("Backup robot"), mail.ReplyTo}));
  EXPECT_EQ(mailer.Subject, QStringLiteral("Night run"));
  EXPECT_EQ(mailer.SecureTransfer(), stExplicit);
  mail.SecureMode = stImplicit;
  PrepareErrorMail(mailer, mail, log, 1, QString(), QStringLiteral("/tmp/"));
  EXPECT_EQ(mailer.SecureTransfer(), stImplicit);
}

TEST(ErrorMail, AnAccountNeverLogsInWithoutTls) {
  if (!TestEnv::haveSmtpServer()) GTEST_SKIP() << "python3-aiosmtpd missing";
  TestEnv::SmtpServerOptions options;
  options.auth = QStringLiteral("PLAIN,LOGIN");
  options.authInClear = true;
  options.user = QStringLiteral("robot");
  options.password = QStringLiteral("secret");
  TestEnv::SmtpTestServer server(options);
  ASSERT_GT(server.Port(), 0);
  TStarterMailData mail = Settings();
  mail.Port = server.Port();
  mail.Username = QStringLiteral("robot");
  mail.Password = QStringLiteral("secret");
  TSmtpMailer mailer;
  const QString error =
      SendErrorMail(mailer, mail, {QStringLiteral("line")}, 1, QString(), QStringLiteral("/tmp/"));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(server.Events(QStringLiteral("AUTH")).isEmpty());
  EXPECT_TRUE(server.Events(QStringLiteral("message")).isEmpty());

  // Without an account the mail goes out as it is.
  mail.Username.clear();
  mail.Password.clear();
  EXPECT_EQ(
      SendErrorMail(mailer, mail, {QStringLiteral("line")}, 1, QString(), QStringLiteral("/tmp/")),
      QString());
  EXPECT_EQ(server.Events(QStringLiteral("message")).size(), 1);
}

}  // namespace
