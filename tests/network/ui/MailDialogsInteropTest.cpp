// The test mail of the mail settings dialog, delivered to aiosmtpd on
// 127.0.0.1, and the delivery status window that reports it.

#include "MailSettingsDlg.h"
#include "MailTestDlg.h"

#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "SmtpMailer.h"
#include "SmtpTestServer.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTimer>

using namespace DialogDriver;
using namespace TestEnv;

namespace {

// The three recipients carry the marks for never, errors only and always, so the test can show
// that a test mail ignores them. There is no user name, which means no login, and the sender is a
// plain name, so the address has to come from ReplyTo.
TMailData SettingsFor(int Port) {
  TMailData m;
  m.SMTP = QStringLiteral("127.0.0.1");
  m.Port = Port;
  m.SecureMode = stNone;
  m.Sender = QStringLiteral("Backup robot");
  m.ReplyTo = QStringLiteral("robot@example.org");
  m.Recipients = QStringLiteral("*never@example.org,#errors@example.org,all@example.org");
  return m;
}

// Runs the dialog, presses "Test", hands the status window to Status and
// cancels the dialog afterwards.
void SendTest(TSmtpMailer &Mailer, TMailData Data, std::function<void(TMailTestDialog *)> Status) {
  OnNext<TMailDialog>([Status](TMailDialog *d) {
    // The click on btnTest opens the status window, so its handler is registered first. Cancel for
    // the settings dialog is queued before the status window is closed, and runs once control is
    // back in the dialog's event loop.
    OnNext<TMailTestDialog>([d, Status](TMailTestDialog *s) {
      Status(s);
      QTimer::singleShot(0, d, [d] { Click(d, "CancelBtn"); });
      Click(s, "OKBtn");
    });
    Click(d, "btnTest");
  });
  TMailDialog dlg;
  int mode = 0;
  // False is the result of that Cancel: sending a test mail does not need the settings to be
  // accepted. The mailer belongs to the caller, who can look at it afterwards.
  EXPECT_FALSE(dlg.Execute(Mailer, QStringLiteral("Backup task: x"), Data, mode));
}

}  // namespace

TEST(MailTestInterop, TestMailGoesToEveryListedAddressAndIsReported) {
  if (!haveSmtpServer()) GTEST_SKIP() << "aiosmtpd is not installed";
  SmtpTestServer server({});
  // Without a port there is no server to talk to, and the checks below would fail for the wrong
  // reason.
  ASSERT_GT(server.Port(), 0);
  TSmtpMailer mailer;
  QString shown;
  SendTest(mailer, SettingsFor(server.Port()), [&shown](TMailTestDialog *s) {
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Mail delivery status"));
    // The text is copied out while the window is open; the reference is good because SendTest
    // returns only after the status window was handled.
    shown = s->stInfo->text();
    EXPECT_TRUE(s->lfn.endsWith(QStringLiteral("CvSmtp.log")));
  });
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Mail notifications were sent to:\n")))
      << shown.toStdString();
  for (const char *a : {"never@example.org", "errors@example.org", "all@example.org"})
    EXPECT_TRUE(shown.contains(QLatin1String(a))) << a;

  const QList<QJsonObject> messages = server.Events(QStringLiteral("message"));
  // One message with three envelope recipients, not three messages.
  ASSERT_EQ(messages.size(), 1);
  const QJsonObject m = messages.first();
  EXPECT_EQ(m.value("rcpt_tos").toArray().size(), 3);
  EXPECT_FALSE(m.value("authenticated").toBool());  // no user name: no login
  // The envelope sender is the reply address. The From header joins the same address to the
  // sender's name.
  EXPECT_EQ(m.value("mail_from").toString(), QStringLiteral("robot@example.org"));
  const QJsonObject mail = parseMail(m.value("file").toString());
  const QJsonObject headers = mail.value("headers").toObject();
  EXPECT_EQ(headers.value("From").toString(), QStringLiteral("Backup robot <robot@example.org>"));
  EXPECT_EQ(headers.value("Reply-To").toString(), QStringLiteral("robot@example.org"));
  EXPECT_TRUE(headers.value("Subject").toString().startsWith(
      QStringLiteral("Corvane: Mail delivery test on ")));
  EXPECT_TRUE(QString::fromUtf8(partData(mail.value("parts").toArray().first().toObject()))
                  .startsWith(QStringLiteral("This is a test mail from ")));
  // The shared sender does not keep the dialog's password.
  EXPECT_TRUE(mailer.Password.isEmpty());
}

TEST(MailTestInterop, SenderAddressGoesOutUnderTheProgramName) {
  if (!haveSmtpServer()) GTEST_SKIP() << "aiosmtpd is not installed";
  SmtpTestServer server({});
  TSmtpMailer mailer;
  TMailData data = SettingsFor(server.Port());
  // A sender that is itself an address leaves no name to show, so the program's name takes that
  // place; the reply address does not appear in From, although it is set.
  data.Sender = QStringLiteral("sender@example.org");
  SendTest(mailer, data, [](TMailTestDialog *) {});
  const QList<QJsonObject> messages = server.Events(QStringLiteral("message"));
  ASSERT_EQ(messages.size(), 1);
  const QJsonObject headers =
      parseMail(messages.first().value("file").toString()).value("headers").toObject();
  EXPECT_EQ(headers.value("From").toString(), QStringLiteral("Corvane <sender@example.org>"));
}

TEST(MailTestInterop, RefusedRecipientIsShownAsAnError) {
  if (!haveSmtpServer()) GTEST_SKIP() << "aiosmtpd is not installed";
  SmtpServerOptions options;
  // One of the three addresses is refused, which is enough for the whole report to begin as an
  // error. The report names the server with its port and the address that failed.
  options.reject = QStringLiteral("errors@example.org");
  SmtpTestServer server(options);
  TSmtpMailer mailer;
  QString shown;
  SendTest(mailer, SettingsFor(server.Port()),
           [&shown](TMailTestDialog *s) { shown = s->stInfo->text(); });
  EXPECT_TRUE(shown.startsWith(
      QStringLiteral("Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(server.Port())))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral(" - Could not deliver mail to errors@example.org!")))
      << shown.toStdString();
}
