// The mail report delivered to a real SMTP server (aiosmtpd on 127.0.0.1),
// read back with Python's email package; the encrypted log archive opened
// with 7z.
#include "MailReport.h"

#include "BackupConsts.h"
#include "EngineTestHelpers.h"
#include "FakeInteraction.h"
#include "InitProg.h"
#include "SmtpTestServer.h"
#include "TaskLog.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using namespace TestEnv;

// Sends reports through TMailReport to a local SMTP server and compares three views of the result:
// the message the server stored, the text in the task log and the state of the temporary log. The
// fixture opens the log, starts the report body and fills in the mail settings. Each test then
// starts its own server, copies its port into Mail.Port and calls Send, since the port is known
// only once the server runs. PrintTo lets gtest show QString values as readable text in failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QDateTime kStart(QDate(2024, 5, 1), QTime(18, 29, 58));

// A missing or non-array value gives an empty list, so an absent key shows up as a failed
// comparison.
QStringList Strings(const QJsonValue &v) {
  QStringList out;
  for (const QJsonValue &e : v.toArray()) out << e.toString();
  return out;
}

class MailReportDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp and the test body is not run, but gtest still calls TearDown, so
    // CloseLogFile also has to cope with a log that was never opened.
    if (!haveSmtpServer()) GTEST_SKIP() << "python3-aiosmtpd missing";
    Dir = makeTempDir("report");
    UseJobTestSettings(Dir);
    Log.LogSize = 0;
    Log.MailLogPrefix = "CvMail";
    ASSERT_EQ(Log.OpenLogFile(3, Dir + "/logs/task.log", true), 0);
    // The temporary log is what the tests attach to the mail, so nothing below makes sense unless
    // one was started.
    ASSERT_TRUE(Log.TempProt());
    Log.InitLog("Data backup");
    Log.WriteToLog(1, "  *** (1) B: Could not copy \"b.txt\"");

    // Report works on the fixture's own log and dialogs through plain pointers, so both have to
    // stay alive while it sends.
    Report.Log = &Log;
    Report.Ui = &Ui;
    Report.ProtocolLog = true;
    Report.ProtocolLogName = Dir + "/logs/CvSmtp.log";
    Report.InitMail(mmError, kStart, "Data backup", "Backup task: Night");
    Report.AddToMail(mmError, "  ### External program was successful: prepare.sh");

    Mail.SMTP = "127.0.0.1";
    Mail.SecureMode = stNone;
    // This is a display name and no address, so the mail has to go out from the ReplyTo address
    // below.
    Mail.Sender = "Night Backup";
    Mail.ReplyTo = "backup@example.org";
    // The list mixes a "#", a "*" and an unmarked address, the last one after a blank. With errors
    // it yields admin and ops, without errors only ops.
    Mail.Recipients = "#admin@example.org,*never@example.org, ops@example.org";
  }
  void TearDown() override { Log.CloseLogFile(false); }

  // The log is flushed first, as lines may still be buffered. mid(3) drops the first three bytes,
  // the length of a UTF-8 byte order mark.
  QString LogNow() {
    Log.FlushLogFile(1);
    return QString::fromUtf8(readFile(Log.LastLogFile()).mid(3));
  }

  // Mode and Error together decide whether a mail is made: mmNone gives none, mmError needs Error
  // to be true, and mmAlways sends either way. The end is 3723 seconds after the start, so the
  // times are the same in every run.
  bool Send(bool Error, TMailMode Mode = mmError, TInteraction Interact = iaQuiet) {
    return Report.SendMail(Mode, Mail, kStart, kStart.addSecs(3723), "/tasks/Night.buj",
                           "Backup on ", "  Status: 1 error during backup", "Failed", Error,
                           Interact);
  }

  QString Dir;
  TTaskLog Log;
  TMailReport Report;
  TMailData Mail;
  FakeInteraction Ui;
};

}  // namespace

// A report after errors: the "#" recipient gets it too, "*" never; the log
// goes along as an AES-encrypted zip archive (the key length chosen by the
// key: AES-128 for a short one) that 7z opens with the key.
TEST_F(MailReportDelivery, AReportWithTheEncryptedLog) {
  SmtpTestServer server({});
  ASSERT_GT(server.Port(), 0);
  Mail.Port = server.Port();
  Mail.LogMode = mmAlways;
  Mail.ZipMode = zmEncrypt;
  // The blank, the accented letter and the quotes check that the key is encoded as 7z expects it.
  // It is handed to 7z as part of one list element, so no quoting is needed.
  Mail.CryptKey = "zip Kéy \"1\"";
  // Read before sending, because Send ends the temporary log; the text is compared with the
  // unpacked archive below.
  const QString logText = QString::fromUtf8(readFile(Log.TempLogName()));

  ASSERT_TRUE(Send(true));
  EXPECT_FALSE(Log.TempProt());
  const QList<QJsonObject> messages = server.Events("message");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0].value("mail_from").toString(), "backup@example.org");
  EXPECT_EQ(Strings(messages[0].value("rcpt_tos")),
            (QStringList{"admin@example.org", "ops@example.org"}));

  const QJsonObject mail = parseMail(messages[0].value("file").toString());
  const QJsonObject headers = mail.value("headers").toObject();
  EXPECT_EQ(headers.value("Subject").toString(), "Corvane: Backup on 2024-05-01 18:29:58");
  EXPECT_EQ(headers.value("From").toString(), "Night Backup <backup@example.org>");
  EXPECT_EQ(headers.value("Sender").toString(), "backup@example.org");
  EXPECT_EQ(headers.value("Reply-To").toString(), "backup@example.org");
  EXPECT_EQ(headers.value("X-Priority").toString(), "2 (High)");
  EXPECT_TRUE(headers.value("User-Agent").toString().startsWith("Corvane"));
  const QJsonArray parts = mail.value("parts").toArray();
  ASSERT_EQ(parts.size(), 3);  // multipart, body, archive
  const QString body = QString::fromUtf8(partData(parts[1].toObject()));
  EXPECT_TRUE(body.contains("  ==> Start: 2024-05-01 18:29:58 - Backup task: Night\r\n"))
      << body.toStdString();
  EXPECT_TRUE(body.contains("  ### External program was successful: prepare.sh\r\n"));
  EXPECT_TRUE(body.contains("  Status: 1 error during backup"));

  const QJsonObject archive = parts[2].toObject();
  EXPECT_EQ(archive.value("type").toString(), "application/zip");
  EXPECT_EQ(archive.value("filename").toString(),
            QFileInfo(Log.TempLogName()).completeBaseName() + ".zip");
  const QString received = Dir + "/received.zip";
  writeFile(received, partData(archive));
  // Without this check an unencrypted archive would pass as well, since 7z ignores a password that
  // it does not need.
  const RunResult wrong = run("7z", {"t", "-pwrong", received});
  EXPECT_NE(wrong.exitCode, 0);
  // -so writes the unpacked file to standard output. Naming the file also proves that the archive
  // entry bears the temporary log's name without a folder.
  const RunResult opened = run(
      "7z", {"x", "-so", "-p" + Mail.CryptKey, received, QFileInfo(Log.TempLogName()).fileName()});
  ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(opened.out), logText);
  EXPECT_TRUE(
      run("7z", {"l", "-slt", "-p" + Mail.CryptKey, received}).out.contains("Method = AES-128"));
  // The archive made for the mail is gone.
  EXPECT_FALSE(QFile::exists(QFileInfo(Log.TempLogName()).path() + "/" +
                             archive.value("filename").toString()));

  const QString log = LogNow();
  EXPECT_TRUE(log.contains(QString("  ==> Preparing mail delivery (Mode: 6 - SMTP: 127.0.0.1:%1 - "
                                   "Security: No) with attached log (zip)\r\n")
                               .arg(server.Port())))
      << log.toStdString();
  EXPECT_TRUE(
      log.contains("  ==> Mail notifications were sent to: admin@example.org,ops@example.org\r\n"));
  EXPECT_TRUE(QFile::exists(Dir + "/logs/CvSmtp.log"));
}

// A refused recipient: the others get the mail, the log names the failure
// and, being Verbose, the recipient, and an interactive run shows an error
// box; the log goes as plain text; the status window shows the sending.
TEST_F(MailReportDelivery, ARefusedRecipient) {
  SmtpServerOptions options;
  options.reject = "ops@example.org";
  SmtpTestServer server(options);
  ASSERT_GT(server.Port(), 0);
  Mail.Port = server.Port();
  // A sender that is itself an address is used as such, and the display name becomes "Corvane", as
  // the From header below shows.
  Mail.Sender = "bot@example.org";
  Mail.LogMode = mmError;
  QStringList errors;
  Ui.OnShowError = [&](const QString &, const QString &Text) { errors << Text; };
  const QByteArray logBytes = readFile(Log.TempLogName());
  // The status window is the log's window part.
  struct StatusUi : TTaskLogUi {
    QStringList window;
    void OpenListWindow(const QString &, const QString &) override {}
    void AddListWindowItem(const QString &) override {}
    void CloseListWindow() override {}
    void ShowStatusWindow(const QString &Title, const QString &Status) override {
      window << Title + ": " + Status;
    }
    void StatusProgress(qint32 Percent) override {
      // Once "100" is recorded, later percentages are dropped, so the list ends in exactly "100"
      // and "hidden" however often progress is reported. last() needs a non-empty list, so the
      // window has to be shown before the first progress call.
      if (window.last() != "100") window << QString::number(Percent);
    }
    void HideStatusWindow() override { window << "hidden"; }
  } ui;
  QStringList &window = ui.window;
  Log.Ui = &ui;
  // ui is local while Log belongs to the fixture and is used again in TearDown. The guard clears
  // the pointer on each way out, including a failed ASSERT, and runs before ui is destroyed
  // because it was declared later.
  const auto noUi = qScopeGuard([this] { Log.Ui = nullptr; });
  Report.StatusTitle = "Night";

  // One refused recipient makes the result false, even though the other one does get the mail.
  EXPECT_FALSE(Send(true, mmAlways, iaPrompt));
  ASSERT_GE(window.size(), 3);
  EXPECT_EQ(window.first(), "Night: Sending mail");
  EXPECT_EQ(window.mid(window.size() - 2), (QStringList{"100", "hidden"}));
  const QList<QJsonObject> messages = server.Events("message");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(Strings(messages[0].value("rcpt_tos")), QStringList{"admin@example.org"});
  const QJsonObject mail = parseMail(messages[0].value("file").toString());
  EXPECT_EQ(mail.value("headers").toObject().value("From").toString(), "Corvane <bot@example.org>");
  const QJsonArray parts = mail.value("parts").toArray();
  ASSERT_EQ(parts.size(), 3);
  const QJsonObject attached = parts[2].toObject();
  EXPECT_EQ(attached.value("type").toString(), "text/plain");
  EXPECT_EQ(attached.value("charset").toString(), "utf-8");
  // Compared as raw bytes, so a change of line ends or encoding on the way would be noticed.
  EXPECT_EQ(partData(attached), logBytes);

  const QString failure =
      QString("Error during mail delivery (SMTP: 127.0.0.1:%1)").arg(server.Port());
  const QString log = LogNow();
  EXPECT_TRUE(log.contains("  *** " + failure +
                           "\r\n      - Could not deliver mail to "
                           "ops@example.org!\r\n"))
      << log.toStdString();
  // The box shows the failure line alone; the refused address appears only in the log.
  EXPECT_EQ(errors, QStringList{failure});
}

// Nothing to send: the temporary log is ended all the same; recipients
// only for errors after a run without them give one log line.
TEST_F(MailReportDelivery, NothingToSend) {
  SmtpTestServer server({});
  ASSERT_GT(server.Port(), 0);
  Mail.Port = server.Port();

  EXPECT_FALSE(Send(true, mmNone));
  EXPECT_FALSE(Log.TempProt());
  EXPECT_FALSE(Send(false, mmError));  // mmError and no errors: no mail
  EXPECT_FALSE(LogNow().contains("Preparing mail delivery"));

  // With no errors the "#" address is dropped and the "*" address is dropped in any case, which
  // leaves an empty list although the setting is not empty.
  Mail.Recipients = "#admin@example.org,*never@example.org";
  EXPECT_FALSE(Send(false, mmAlways));
  EXPECT_TRUE(LogNow().contains(
      "  *** No recipients specified to receive a mail after backup without errors\r\n"));
  EXPECT_TRUE(server.Events("message").isEmpty());
  // No greeting arrived either, so the decision not to send falls before any SMTP dialogue starts.
  EXPECT_TRUE(server.Events("EHLO").isEmpty());
}
