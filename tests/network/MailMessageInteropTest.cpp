// The assembled message as Python's email package reads it.
#include "MailMessage.h"
#include "SmtpMailer.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

using namespace TestEnv;

namespace {

// Builds mails with TSmtpMailer or AssembleMessage and checks either the raw bytes or what a
// separate Python parser makes of them. In the parser tests a mail is written to m.eml, parsed()
// runs the script on that file, and the JSON it prints is compared with the case's expectations;
// these tests are skipped without the interpreter. The loops reuse one file name, so a case has to
// write its mail before parsing it. The header, address list and attachment type tests work in
// memory alone.
const QString kPython = QStringLiteral("/usr/bin/python3");

// A failed run is recorded with the script's error output but does not stop the caller. Output
// that is not a JSON object comes back as an empty object, so callers must check for the values
// they need.
QJsonObject parsed(const QString &file) {
  const RunResult r =
      run(kPython, {QStringLiteral(CV_SOURCE_DIR "/tests/network/parse_mail.py"), file});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return QJsonDocument::fromJson(r.out).object();
}

}  // namespace

TEST(MailMessage, BodyForms) {
  if (!QFileInfo::exists(kPython)) GTEST_SKIP() << "python3 missing";
  struct Part {
    const char *type;
    const char *charset;
    QByteArray data;  // decoded; empty for a multipart
  };
  struct Case {
    const char *name;
    TContentType type;
    QStringList body, html;
    // In the order the script reports them: the multipart container first, then the plain text,
    // then the HTML.
    QList<Part> parts;
  };
  const QStringList body{QStringLiteral("Grüße"), QStringLiteral("line 2")};
  const QStringList html{QStringLiteral("<p>Grüße</p>")};
  // In ISO-8859-1 ü is FC and ß is DF. The literals are split after \xDF because the following "e"
  // is a hex digit and would become part of the escape. Every body line is expected to end in CR
  // LF, the last one too.
  const QList<Case> cases{
      {"plain ISO-8859-1",
       ctAscii,
       body,
       {},
       {{"text/plain", "iso-8859-1",
         "Gr\xFC\xDF"
         "e\r\nline 2\r\n"}}},
      {"plain UTF-8", ctUtf8, body, {}, {{"text/plain", "utf-8", "Grüße\r\nline 2\r\n"}}},
      {"a character ISO-8859-1 lacks goes as UTF-8",
       ctAscii,
       {QStringLiteral("5 €")},
       {},
       {{"text/plain", "utf-8", "5 €\r\n"}}},
      {"HTML with a plain alternative",
       ctHtml,
       body,
       html,
       {{"multipart/alternative", "", {}},
        {"text/plain", "iso-8859-1",
         "Gr\xFC\xDF"
         "e\r\nline 2\r\n"},
        {"text/html", "iso-8859-1",
         "<p>Gr\xFC\xDF"
         "e</p>\r\n"}}},
      {"HTML alone",
       ctHtml,
       {},
       html,
       {{"text/html", "iso-8859-1",
         "<p>Gr\xFC\xDF"
         "e</p>\r\n"}}},
      {"line breaks inside a line",
       ctUtf8,
       {QStringLiteral("a\nb\r\nc")},
       {},
       {{"text/plain", "utf-8", "a\r\nb\r\nc\r\n"}}},
  };
  const QString dir = makeTempDir();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TSmtpMailer m;
    m.ContentType = c.type;
    m.Body = c.body;
    m.HTMLBody = c.html;
    m.From = {QStringLiteral("Corvane"), QStringLiteral("a@example.org")};
    m.Recipients.SetEMailAddresses(QStringLiteral("b@example.org"));
    ASSERT_TRUE(m.SaveToFile(dir + "/m.eml"));
    const QJsonObject mail = parsed(dir + "/m.eml");
    EXPECT_TRUE(mail.value("defects").toArray().isEmpty());
    const QJsonArray parts = mail.value("parts").toArray();
    // Stops here on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(parts.size(), c.parts.size());
    for (int i = 0; i < parts.size(); ++i) {
      const QJsonObject p = parts[i].toObject();
      EXPECT_EQ(p.value("type").toString(), c.parts[i].type);
      EXPECT_EQ(p.value("charset").toString(), c.parts[i].charset);
      if (!c.parts[i].data.isEmpty()) {
        EXPECT_EQ(p.value("encoding").toString(), "8bit");
        // The bytes travel through the JSON as base64, because ISO-8859-1 text such as FC DF is
        // not valid UTF-8.
        EXPECT_EQ(QByteArray::fromBase64(p.value("data").toString().toLatin1()), c.parts[i].data);
      }
    }
  }
}

// The Date header as a mail client reads it: the same instant and the
// zone's own offset, whole-hour, half-hour and 45-minute zones, both sides
// of UTC, in and out of daylight saving time.
TEST(MailMessage, DateHeaderInEveryZone) {
  if (!QFileInfo::exists(kPython)) GTEST_SKIP() << "python3 missing";
  struct Case {
    const char *zone;
    QDateTime utc;
    int offset;  // seconds east of UTC
  };
  // The names follow the northern seasons: in January Adelaide and Chatham are on daylight saving
  // time, hence +10:30 and +13:45.
  const QDateTime winter(QDate(2026, 1, 15), QTime(8, 5, 9), QTimeZone::utc());
  // One second before midnight UTC, so zones east of it are already on the next day: Berlin reads
  // 01:59:59 on 16 July. A date taken from UTC with a local time would be a day off.
  const QDateTime summer(QDate(2026, 7, 15), QTime(23, 59, 59), QTimeZone::utc());
  // West of UTC the sign covers the minutes as well: St. John's in winter is -(10800 + 1800) =
  // -12600 seconds, or -03:30.
  const Case cases[] = {
      {"UTC", winter, 0},
      {"Europe/Berlin", winter, 3600},
      {"Europe/Berlin", summer, 7200},
      {"America/New_York", winter, -5 * 3600},
      {"America/New_York", summer, -4 * 3600},
      {"America/St_Johns", winter, -(3 * 3600 + 1800)},
      {"America/St_Johns", summer, -(2 * 3600 + 1800)},
      {"Asia/Kolkata", summer, 5 * 3600 + 1800},
      {"Asia/Kathmandu", winter, 5 * 3600 + 2700},
      {"Australia/Adelaide", winter, 10 * 3600 + 1800},
      {"Australia/Adelaide", summer, 9 * 3600 + 1800},
      {"Pacific/Chatham", winter, 13 * 3600 + 2700},
  };
  const QString dir = makeTempDir();
  for (const Case &c : cases) {
    const QTimeZone zone(c.zone);
    ASSERT_TRUE(zone.isValid()) << c.zone;
    const QDateTime local = c.utc.toTimeZone(zone);
    SCOPED_TRACE(c.zone + (" " + local.toString(Qt::ISODate)).toStdString());
    TMailContent content;
    content.From = {QStringLiteral("Corvane"), QStringLiteral("a@example.org")};
    content.Recipients.SetEMailAddresses(QStringLiteral("b@example.org"));
    writeFile(dir + "/m.eml", AssembleMessage(content, QStringLiteral("host"), local));
    const QJsonObject mail = parsed(dir + "/m.eml");
    const QJsonObject date = mail.value("date").toObject();
    ASSERT_FALSE(date.isEmpty())
        << mail.value("headers").toObject().value("Date").toString().toStdString();
    // The instant alone would also match a header written in UTC; the offset check below tells the
    // two apart. JSON numbers are doubles, which hold these seconds exactly.
    EXPECT_EQ(qint64(date.value("epoch").toDouble()), c.utc.toSecsSinceEpoch());
    EXPECT_EQ(date.value("offset").toInt(), c.offset);
    EXPECT_TRUE(mail.value("defects").toArray().isEmpty());
  }
}

TEST(MailMessage, HeadersStayOnTheirLine) {
  TMailContent c;
  c.From = {QStringLiteral("Evil\r\nBcc: x@y"), QStringLiteral("a@example.org>\r\nX-A: 1")};
  c.Recipients.SetEMailAddresses(QStringLiteral("b@example.org"));
  c.Subject = QStringLiteral("Report\r\nBcc: victim@example.org");
  // Three outcomes: a name with a space is dropped, Content-Type does not displace the message's
  // own, and Subject takes the place of the one set above.
  c.ExtraHeaders = {{QStringLiteral("X-Bad Name"), QStringLiteral("v")},
                    {QStringLiteral("Content-Type"), QStringLiteral("text/html")},
                    {QStringLiteral("Subject"), QStringLiteral("Replaced")}};
  const QByteArray message = AssembleMessage(c, QStringLiteral("host"));
  // Cut before the blank line, so the body cannot satisfy or spoil the header checks.
  const QByteArray head = message.left(message.indexOf("\r\n\r\n"));
  // Searched with the line break in front, because the text "Bcc:" itself stays, harmlessly inside
  // the From name.
  EXPECT_FALSE(head.contains("\r\nBcc")) << head.constData();
  EXPECT_FALSE(head.contains("\r\nX-A")) << head.constData();
  EXPECT_FALSE(head.contains("X-Bad Name")) << head.constData();
  EXPECT_EQ(head.count("Subject:"), 1) << head.constData();
  EXPECT_TRUE(head.contains("\r\nSubject: Replaced\r\n")) << head.constData();
  EXPECT_EQ(head.count("Content-Type:"), 1) << head.constData();
  EXPECT_TRUE(head.contains("Content-Type: text/plain")) << head.constData();
  // In the name CR and LF each turn into a space, hence the two spaces. In the address the ">",
  // the line break and the space vanish, which joins "X-A:1" to the domain.
  EXPECT_TRUE(head.startsWith("From: \"Evil  Bcc: x@y\" <a@example.orgX-A:1>\r\n"))
      << head.constData();
}

TEST(MailMessage, AddressLists) {
  TEmailAddressList list;
  // The empty entry between the two commas yields no address, and the comma inside the quotes does
  // not split, so four addresses remain.
  list.SetEMailAddresses(QStringLiteral(
      " a@x.org, Name <b@y.org>,\"Last, First\" <c@z.org> ,, \"Q \\\"x\\\"\" <d@w.org>"));
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(list[0], (TEmailAddress{{}, QStringLiteral("a@x.org")}));
  EXPECT_EQ(list[1], (TEmailAddress{QStringLiteral("Name"), QStringLiteral("b@y.org")}));
  EXPECT_EQ(list[2], (TEmailAddress{QStringLiteral("Last, First"), QStringLiteral("c@z.org")}));
  EXPECT_EQ(list[3], (TEmailAddress{QStringLiteral("Q \"x\""), QStringLiteral("d@w.org")}));
  TEmailAddressList again;
  // The list's own text must parse back to the same entries, which needs "Last, First" to be
  // quoted and the inner quotes of Q "x" to be escaped on output.
  again.SetEMailAddresses(list.EMailAddresses());
  EXPECT_EQ(again, list);
}

TEST(MailMessage, AttachmentTypes) {
  struct Case {
    const char *path, *type, *expected;
  };
  // A full type is kept with its parameters, and the bare word "zip" comes out as application/zip.
  // With an empty type the extension decides, and a missing or unknown one gives
  // application/octet-stream.
  const Case cases[] = {
      {"/t/log.zip", "zip", "application/zip"},
      {"/t/a.log", "text/plain; charset=utf-8", "text/plain; charset=utf-8"},
      {"/t/a.txt", "", "text/plain"},
      {"/t/a.pdf", "", "application/pdf"},
      {"/t/noextension", "", "application/octet-stream"},
      {"/t/a.unknownext", "", "application/octet-stream"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(AttachmentContentType(QString::fromUtf8(c.path), QString::fromUtf8(c.type)),
              QString::fromUtf8(c.expected))
        << c.path;
}
