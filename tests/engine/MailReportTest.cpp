// The mail report as a value: recipients with their marks, subject, sender,
// headers, body and the kinds of attachment.
#include "MailReport.h"

#include "BackupConsts.h"
#include "InitProg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

// Checks how a report is composed, without any server. Recipients, durations and the finished
// message come from functions that depend on their arguments, so tables of cases cover them: Input
// supplies a complete baseline, a case changes a few fields, and BuildMailReport's result is
// checked. The last test turns to TMailReport itself and how it collects the body lines between
// InitMail and AddToMail. PrintTo gives gtest readable QString output.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QDateTime kStart(QDate(2024, 5, 1), QTime(18, 29, 58));

// The baseline is a run without errors whose sender is an address. Error, LogMode and Subject are
// left at their defaults, and the first case relies on that for normal priority, no attached log
// and the default subject. The task file has a folder and an extension so that %taskname% must
// strip both.
TMailReportInput Input() {
  TMailReportInput in;
  in.MailData.Sender = "backup@example.org";
  in.MailData.Recipients = "admin@example.org";
  in.Start = kStart;
  in.End = kStart.addSecs(3723);
  in.TaskFile = "/home/u/tasks/Night backup.buj";
  in.DefaultSubject = "Backup on ";
  in.Status = "  Status: OK";
  in.UserName = "ann";
  in.ComputerName = "desk";
  in.ProgramTitle = "Corvane 64 bit (Version 6.4.0)";
  in.Body = QStringList{"Corvane 64 bit (6.4.0.0) - Data backup", "  ==> Start: ..."};
  return in;
}

QString HeaderValue(const TMailContent &c, const QString &name) {
  for (const auto &h : c.ExtraHeaders)
    if (h.first == name) return h.second;
  return "<none>";
}

}  // namespace

TEST(MailReport, RecipientsByTheirMarks) {
  struct Case {
    QString list;
    bool error;
    QStringList expected;
  };
  const Case cases[] = {
      {"#first@x.org,*second@x.org,third@x.org", false, {"third@x.org"}},
      {"#first@x.org,*second@x.org,third@x.org", true, {"first@x.org", "third@x.org"}},
      {"a@x.org,,b@x.org, ", false, {"a@x.org", "b@x.org"}},
      {"#only@x.org", false, {}},
      {"*never@x.org,#,*", true, {}},
      {" # spaced@x.org , %UserName%@x.org", true, {"spaced@x.org", "ann@x.org"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MailReportRecipients(c.list, c.error, "ann"), c.expected)
        << c.list.toStdString() << " error=" << c.error;
}

TEST(MailReport, TheReportAsAValue) {
  struct Case {
    const char *name;
    std::function<void(TMailReportInput &)> change;
    std::function<void(const TMailReportMessage &)> check;
  };
  // A real file is needed because attachments that do not exist are left out of the message.
  const QString existing = TestEnv::makeTempDir("attach") + "/extra.txt";
  TestEnv::writeFile(existing, "extra");
  const Case cases[] = {
      {"default subject, address sender, normal priority", [](TMailReportInput &) {},
       [](const TMailReportMessage &m) {
         EXPECT_EQ(m.Content.Subject, "Corvane: Backup on 2024-05-01 18:29:58");
         EXPECT_EQ(m.Content.From, (TEmailAddress{"Corvane", "backup@example.org"}));
         EXPECT_EQ(HeaderValue(m.Content, "Sender"), "backup@example.org");
         EXPECT_EQ(HeaderValue(m.Content, "Reply-To"), "<none>");
         EXPECT_EQ(HeaderValue(m.Content, "User-Agent"), "Corvane 64 bit (Version 6.4.0)");
         EXPECT_EQ(m.Content.Priority, mpNormal);
         EXPECT_EQ(m.Recipients, QStringList{"admin@example.org"});
         // ASSERT returns only from this lambda, which protects the index access below; the
         // remaining cases still run.
         ASSERT_EQ(m.Content.Recipients.size(), 1);
         EXPECT_EQ(m.Content.Recipients[0].Address, "admin@example.org");
         EXPECT_FALSE(m.AttachLog);
         EXPECT_TRUE(m.Content.AttachedFiles.isEmpty());
       }},
      {"subject placeholders, each value put in once",
       [](TMailReportInput &in) {
         // %TaskName% here and %taskname% in the next case both work, so upper and lower case do
         // not matter in placeholders.
         in.MailData.Subject =
             "%TaskName% by %username% on %computername%/%computer%: %status% "
             "[%start% - %end%, %duration%]";
         // The status itself contains a placeholder. It has to reach the subject unchanged, which
         // fails if inserted values are searched again.
         in.Status = "Failed %taskname%";
       },
       [](const TMailReportMessage &m) {
         // Start and end appear without seconds: 18:29:58 becomes 18:29, and 3723 seconds later it
         // is 19:32:01, shown as 19:32. The duration keeps them: 3600 + 120 + 3 seconds give
         // 1:02:03.
         EXPECT_EQ(m.Content.Subject,
                   "Night backup by ann on desk/desk: Failed %taskname% "
                   "[2024-05-01 18:29 - 2024-05-01 19:32, 1:02:03]");
       }},
      {"%status% is the status itself, without the log line's indent and label",
       [](TMailReportInput &in) {
         in.MailData.Subject = "%taskname%: %status%!";
         in.Status = "  Status: 1 error during backup";
       },
       [](const TMailReportMessage &m) {
         EXPECT_EQ(m.Content.Subject, "Night backup: 1 error during backup!");
       }},
      {"a display name sends from the reply address; errors: high priority",
       [](TMailReportInput &in) {
         in.MailData.Sender = "Night Backup";
         in.MailData.ReplyTo = "reply@example.org";
         in.MailData.Recipients = "#err@example.org,*no@example.org,all@example.org";
         in.Error = true;
       },
       [](const TMailReportMessage &m) {
         EXPECT_EQ(m.Content.From, (TEmailAddress{"Night Backup", "reply@example.org"}));
         EXPECT_EQ(HeaderValue(m.Content, "Sender"), "reply@example.org");
         EXPECT_EQ(HeaderValue(m.Content, "Reply-To"), "reply@example.org");
         EXPECT_EQ(m.Content.Priority, mpHigh);
         EXPECT_EQ(m.Recipients, (QStringList{"err@example.org", "all@example.org"}));
       }},
      {"log always, as an encrypted zip; further attachments that exist",
       [&](TMailReportInput &in) {
         in.MailData.LogMode = mmAlways;
         in.MailData.ZipMode = zmEncrypt;
         // The blank after the comma is trimmed, the missing file is skipped without failing the
         // report, and the trailing comma adds no entry.
         in.MailData.Attachments = existing + ", /no/such/file.txt,";
       },
       [&](const TMailReportMessage &m) {
         EXPECT_TRUE(m.AttachLog);
         EXPECT_EQ(m.ZipMode, zmEncrypt);
         EXPECT_EQ(m.Content.AttachedFiles, QStringList{existing});
       }},
      {"log after errors, and the job had none",
       [](TMailReportInput &in) {
         // Asking for a zip does not by itself attach the log; with Error still false, mmError
         // decides against it.
         in.MailData.LogMode = mmError;
         in.MailData.ZipMode = zmYes;
       },
       [](const TMailReportMessage &m) { EXPECT_FALSE(m.AttachLog); }},
      {"log after errors, and the job had some",
       [](TMailReportInput &in) {
         in.MailData.LogMode = mmError;
         in.Error = true;
       },
       [](const TMailReportMessage &m) {
         EXPECT_TRUE(m.AttachLog);
         EXPECT_EQ(m.ZipMode, zmNo);
       }},
      {"the last text goes into the body line by line",
       [](TMailReportInput &in) { in.LastText = "  Status: OK\r\n  Backup: 3 files"; },
       [](const TMailReportMessage &m) {
         EXPECT_EQ(m.Content.Body,
                   (QStringList{"Corvane 64 bit (6.4.0.0) - Data backup", "  ==> Start: ...",
                                "  Status: OK", "  Backup: 3 files"}));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh baseline, so no change carries over into the next one.
    TMailReportInput in = Input();
    c.change(in);
    c.check(BuildMailReport(in));
  }
}

TEST(MailReport, DurationAndTheBody) {
  EXPECT_EQ(MailDurationText(kStart, kStart.addSecs(3723)), "1:02:03");
  // Hours run on past a day instead of wrapping: 93605 seconds are 26 hours and 5 seconds. Minutes
  // and seconds are padded to two digits, hours are not.
  EXPECT_EQ(MailDurationText(kStart, kStart.addSecs(26 * 3600 + 5)), "26:00:05");
  EXPECT_EQ(MailDurationText(kStart, kStart), "0:00:00");

  // The body's first line takes the version from this global, so it has to be filled before
  // InitMail is called.
  ProgramVersionInfo.InternalName = "Corvane";
  ProgramVersionInfo.Version = "6.4.0.0";
  TMailReport report;
  // With mmNone neither InitMail nor AddToMail stores anything, so a run without mail collects no
  // text.
  report.InitMail(mmNone, kStart, "Data backup", "Night");
  report.AddToMail(mmNone, "not taken");
  EXPECT_TRUE(report.Body().isEmpty());
  report.InitMail(mmAlways, kStart, "Data backup", "Backup task: Night");
  report.AddToMail(mmAlways, "  ### External program was successful: x");
  // The three lines are the program title, the start line and the added text.
  ASSERT_EQ(report.Body().size(), 3);
  EXPECT_TRUE(report.Body()[0].startsWith("Corvane")) << report.Body()[0].toStdString();
  EXPECT_TRUE(report.Body()[0].endsWith(" (Version 6.4.0.0) - Data backup"))
      << report.Body()[0].toStdString();
  EXPECT_EQ(report.Body()[1], "  ==> Start: 2024-05-01 18:29:58 - Backup task: Night");
  // A further InitMail starts over: the three earlier lines are gone and only title and start line
  // remain. An empty log title also leaves out the " - " part, so the first line ends with the
  // bracket.
  report.InitMail(mmError, kStart, "", "again");
  EXPECT_EQ(report.Body().size(), 2);
  EXPECT_TRUE(report.Body()[0].endsWith(")"));
}
