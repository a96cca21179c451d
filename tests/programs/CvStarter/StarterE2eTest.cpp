// CvStarter as a whole, run unattended against the stand-in main program:
// the argument lists, the run log, the error mail (to a local SMTP
// server), the recorded end actions and dialogs, other accounts.
#include "CompanionHarness.h"
#include "SmtpTestServer.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>

namespace {

using TestEnv::RunResult;

class Starter : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestEnv::makeTempDir(QStringLiteral("starter"));
    tasks = TestEnv::makeTempDir(QStringLiteral("tasks"));
    // The task files hold only an empty [Global] section; what matters here is their paths, one of
    // them with a blank to show that it stays a single argument.
    for (const char *name : {"a.buj", "b b.buj", "p1.buj", "p2.buj"})
      TestEnv::writeFile(Task(name), "[Global]\r\n");
    // No X display: a run never reaches the desktop of the machine it runs on.
    suite.SetEnvironment(QStringLiteral("DISPLAY"), QString());
    suite.SetEnvironment(QStringLiteral("WAYLAND_DISPLAY"), QString());
  }
  QString Task(const char *Name) const { return tasks + QLatin1Char('/') + QLatin1String(Name); }

  // The settings: G1 runs a.buj and "b b.buj" one after the other, G2 runs
  // p1.buj and p2.buj side by side; Mail the lines of a "[Mail]" section.
  void WriteSettings(const QByteArray &Mail = {}, const QByteArray &Account = {}) {
    // Account goes into G1 alone, G2 has no Username line. The lines end in CRLF, and Mail comes
    // last so that its lines fall under [Mail] and not under a group; with an empty Mail the
    // section is missing altogether.
    const QByteArray text =
        "[Config]\r\nTaskCount=2\r\n[Task00]\r\nDescription=G1\r\nPlaySound=0\r\nUsername=" +
        Account + "\r\nCount=2\r\nTaskFile00=" + Task("a.buj").toUtf8() +
        "\r\nTaskFile01=" + Task("b b.buj").toUtf8() +
        "\r\n[Task01]\r\nDescription=G2\r\nPlaySound=0\r\nParallel=1\r\nStatusWindow=0\r\n"
        "Count=2\r\n"
        "TaskFile00=" +
        Task("p1.buj").toUtf8() + "\r\nTaskFile01=" + Task("p2.buj").toUtf8() + "\r\n" +
        (Mail.isEmpty() ? QByteArray() : "[Mail]\r\n" + Mail);
    TestEnv::writeFile(dir + QStringLiteral("/CvStarter.ini"), text);
  }
  RunResult Run(QStringList Args) {
    Args << QStringLiteral("-ini:") + dir + QLatin1Char('/');
    return suite.Run(QStringLiteral("CvStarter"), Args);
  }
  QStringList RunLog() const {
    const QString text =
        QString::fromLatin1(TestEnv::readFile(dir + QStringLiteral("/CvStarter.log")));
    return text.split(QStringLiteral("\r\n"));
  }
  // Builds the start of the argument list that a call of the main program must have, in the exact
  // order, because tests compare whole lists. The sequential group is checked with prompt delay
  // and Wait, the parallel one with quiet and no wait, as StatusWindow=0 in its settings maps to
  // quiet.
  QStringList Options(const QString &Prompt, bool Wait) const {
    QStringList o{QStringLiteral("-startapp:cvstarter"), QStringLiteral("-prompt:") + Prompt,
                  QStringLiteral("-ini:") + dir + QLatin1Char('/'), QStringLiteral("-nosound")};
    if (Wait) o << QStringLiteral("-wait:5");
    return o << QStringLiteral("-force") << QStringLiteral("-noaction");
  }

  CompanionHarness suite{{QStringLiteral("CvStarter")}};
  QString dir, tasks;
};

TEST_F(Starter, GroupsRunInOrderAndTheRunIsLoggedAndEnded) {
  WriteSettings();
  // One code per call: G1 is a single call with both files and gets 0; 4 and 0 go to the two
  // parallel calls of G2. Which of p1 and p2 receives the 4 is not fixed, so the log check below
  // stops before the file name.
  suite.SetMainProgramExits({QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("0")});
  // The groups come as a comma list and as a further argument, and g2 finds G2 despite its case.
  const RunResult r = Run({QStringLiteral("-f"), QStringLiteral("G1,Nope"), QStringLiteral("g2"),
                           QStringLiteral("-logmode:1"), QStringLiteral("-end:shutdown")});
  // A failed task and an unknown group do not change the exit code of CvStarter.
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  QList<QStringList> calls = suite.MainProgramArgs();
  ASSERT_EQ(calls.size(), 3);
  EXPECT_EQ(calls[0],
            (Options(QStringLiteral("delay"), true) + QStringList{Task("a.buj"), Task("b b.buj")}));
  // G1 is expected first and stays in place; the parallel calls may be recorded in either order,
  // so those two are sorted by their last argument, the task file.
  std::sort(calls.begin() + 1, calls.end(),
            [](const QStringList &a, const QStringList &b) { return a.last() < b.last(); });
  EXPECT_EQ(calls[1], (Options(QStringLiteral("quiet"), false) +
                       QStringList{QStringLiteral("-xinst:1"), Task("p1.buj")}));
  EXPECT_EQ(calls[2], (Options(QStringLiteral("quiet"), false) +
                       QStringList{QStringLiteral("-xinst:2"), Task("p2.buj")}));

  const QStringList log = RunLog();
  // Stops here when lines are missing, as the fixed indexes below reach up to 11.
  ASSERT_GE(log.size(), 12) << log.join('\n').toStdString();
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("CvStarter - 64-bit (Version ")))
      << log[0].toStdString();
  EXPECT_TRUE(log[1].startsWith(QStringLiteral("  ==> Start: ")));
  EXPECT_TRUE(log[2].startsWith(QStringLiteral("  ->  Backup group: G1 - User name: ")));
  EXPECT_EQ(log[3], QStringLiteral("      Backup task: ") + Task("a.buj"));
  EXPECT_EQ(log[4], QStringLiteral("      Backup task: ") + Task("b b.buj"));
  // Nope is logged between the groups, at its place in the argument list, and does not stop the
  // rest.
  EXPECT_EQ(log[5], QStringLiteral("  *** Unknown group: Nope"));
  EXPECT_TRUE(log[6].startsWith(QStringLiteral("  ->  Backup group: G2 - ")));
  EXPECT_EQ(log.mid(7, 2), (QStringList{QStringLiteral("      Backup task: ") + Task("p1.buj"),
                                        QStringLiteral("      Backup task: ") + Task("p2.buj")}));
  EXPECT_TRUE(
      log[9].startsWith(QStringLiteral("  *** Error reported by Corvane: Errors during "
                                       "backup! - Backup task: ")));
  EXPECT_TRUE(log[10].startsWith(QStringLiteral("  ==> End: ")));
  EXPECT_EQ(log[11], QStringLiteral("  ==> The system will be shut down!"));
  EXPECT_EQ(suite.PowerActions(),
            (QStringList{QStringLiteral("systemctl poweroff --check-inhibitors=no")}));
  EXPECT_TRUE(suite.Dialogs().isEmpty());

  // The next run is appended; without "logmode" nothing is written.
  const qint64 size = QFileInfo(dir + QStringLiteral("/CvStarter.log")).size();
  Run({QStringLiteral("-force"), QStringLiteral("G1"), QStringLiteral("-logmode:1")});
  EXPECT_GT(QFileInfo(dir + QStringLiteral("/CvStarter.log")).size(), size);
  const qint64 twice = QFileInfo(dir + QStringLiteral("/CvStarter.log")).size();
  Run({QStringLiteral("-force"), QStringLiteral("G1"), QStringLiteral("-logmode:0")});
  EXPECT_EQ(QFileInfo(dir + QStringLiteral("/CvStarter.log")).size(), twice);
}

TEST_F(Starter, TheErrorMailGoesOutOnlyAfterErrors) {
  if (!TestEnv::haveSmtpServer()) GTEST_SKIP() << "python3-aiosmtpd missing";
  TestEnv::SmtpTestServer server({});
  ASSERT_GT(server.Port(), 0);
  WriteSettings("SMTP=127.0.0.1\r\nPort=" + QByteArray::number(server.Port()) +
                "\r\nSender=Backup robot\r\nReplyTo=robot@example.org\r\n"
                "Recipients=ops@example.org,boss@example.org\r\nEnabled=1\r\n");
  suite.SetMainProgramExits({QStringLiteral("0")});
  EXPECT_EQ(Run({QStringLiteral("-force"), QStringLiteral("G1")}).exitCode, 0);
  // The mail is enabled and complete, yet a run with exit code 0 sends nothing.
  EXPECT_TRUE(server.Events(QStringLiteral("message")).isEmpty());

  suite.SetMainProgramExits({QStringLiteral("5")});
  // Two errors in one run, exit code 5 and the unknown group, end up in one mail; its first line
  // below counts 2.
  EXPECT_EQ(Run({QStringLiteral("-force"), QStringLiteral("G1"), QStringLiteral("Nope")}).exitCode,
            0);
  const QList<QJsonObject> messages = server.Events(QStringLiteral("message"));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0].value(QLatin1String("rcpt_tos")).toArray(),
            (QJsonArray{QStringLiteral("ops@example.org"), QStringLiteral("boss@example.org")}));
  const QJsonObject mail = TestEnv::parseMail(messages[0].value(QLatin1String("file")).toString());
  const QJsonObject headers = mail.value(QLatin1String("headers")).toObject();
  EXPECT_EQ(headers.value(QLatin1String("Subject")).toString(),
            QStringLiteral("CvStarter error report"));
  // Sender gives only the display name; the address comes from ReplyTo.
  EXPECT_EQ(headers.value(QLatin1String("From")).toString(),
            QStringLiteral("Backup robot <robot@example.org>"));
  EXPECT_EQ(headers.value(QLatin1String("Reply-To")).toString(),
            QStringLiteral("robot@example.org"));
  QString body;
  for (const QJsonValue &part : mail.value(QLatin1String("parts")).toArray())
    if (part.toObject().value(QLatin1String("type")).toString() == QLatin1String("text/plain"))
      body = QString::fromUtf8(TestEnv::partData(part.toObject()));
  const QStringList lines = body.split(QStringLiteral("\r\n"));
  EXPECT_EQ(lines.value(0), QStringLiteral("CvStarter error report - 2 errors:"));
  // A blank line separates the count from the log text, which the mail carries although the run
  // had no -logmode.
  EXPECT_EQ(lines.value(1), QString());
  EXPECT_TRUE(lines.value(2).startsWith(QStringLiteral("CvStarter - 64-bit")));
  EXPECT_TRUE(body.contains(QStringLiteral(
      "  *** Error reported by Corvane: The backup was aborted by the user or due to an error!")))
      << body.toStdString();
  EXPECT_TRUE(body.contains(QStringLiteral("  *** Unknown group: Nope")));
}

TEST_F(Starter, AMailThatCannotBeSentIsLogged) {
  // The test counts on nothing listening on port 1, so that the connection fails.
  WriteSettings("SMTP=127.0.0.1\r\nPort=1\r\nRecipients=ops@example.org\r\nEnabled=1\r\n");
  suite.SetMainProgramExits({QStringLiteral("4")});
  EXPECT_EQ(
      Run({QStringLiteral("-force"), QStringLiteral("G1"), QStringLiteral("-logmode:1")}).exitCode,
      0);
  const QStringList log = RunLog();
  EXPECT_FALSE(log.filter(QStringLiteral("  *** The error mail could not be sent: ")).isEmpty())
      << log.join('\n').toStdString();
  EXPECT_EQ(suite.EventLog().size(), 1);
}

TEST_F(Starter, ThePromptDecidesHowTheRunEnds) {
  WriteSettings();
  // The answer is a button, restart, plus a checked box. It overrules the -end:logoff of the
  // command line: the recorded action is a reboot.
  suite.SetDialogAnswers({QStringLiteral("backup + restart+checked")});
  EXPECT_EQ(Run({QStringLiteral("-force"), QStringLiteral("G1,G2"), QStringLiteral("-prompt"),
                 QStringLiteral("-end:logoff"), QStringLiteral("-logmode:1")})
                .exitCode,
            0);
  ASSERT_EQ(suite.Dialogs().size(), 1);
  const QJsonObject box = suite.Dialogs()[0];
  EXPECT_EQ(box.value(QLatin1String("caption")).toString(), QStringLiteral("Corvane"));
  EXPECT_EQ(box.value(QLatin1String("text")).toString(),
            QStringLiteral("Start configurated backups as different user:\r\nG1, G2"));
  EXPECT_EQ(box.value(QLatin1String("answer")).toString(),
            QStringLiteral("backup + restart+checked"));
  // One call for G1 with both its files, and one for each of the two parallel files of G2.
  EXPECT_EQ(suite.MainProgramCalls().size(), 3);
  EXPECT_EQ(suite.PowerActions(),
            (QStringList{QStringLiteral("systemctl reboot --check-inhibitors=no")}));
  // "Terminate all programs" was checked; without an X display it cannot be done.
  const QStringList log = RunLog();
  EXPECT_FALSE(log.filter(QStringLiteral("  *** Terminating all running programs is not "
                                         "supported without an X11 display."))
                   .isEmpty())
      << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("  ==> The system will be restarted!")));

  // Closing the question runs nothing and logs nothing.
  QFile::remove(dir + QStringLiteral("/CvStarter.log"));
  // The log was removed just before, so its absence below proves that this run wrote none.
  suite.SetDialogAnswers({QStringLiteral("cancel")});
  EXPECT_EQ(Run({QStringLiteral("-force"), QStringLiteral("G1"), QStringLiteral("-prompt"),
                 QStringLiteral("-logmode:1"), QStringLiteral("-end:shutdown")})
                .exitCode,
            0);
  // Both records still hold the first run: three calls and one action mean that the cancelled run
  // added nothing, not even the shutdown asked for with -end.
  EXPECT_EQ(suite.MainProgramCalls().size(), 3);
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/CvStarter.log")));
  EXPECT_EQ(suite.PowerActions().size(), 1);
}

TEST_F(Starter, EndActionsGoToLogind) {
  WriteSettings();
  // The loginctl commands below take their session number from this variable.
  suite.SetEnvironment(QStringLiteral("XDG_SESSION_ID"), QStringLiteral("7"));
  // The field line is the one closing log line expected for the option; nullptr means that none
  // may appear, as for poweroff.
  const struct {
    const char *option;
    QStringList actions;
    const char *line;
  } cases[] = {
      {"-end:lockdown",
       {QStringLiteral("loginctl lock-session 7"),
        QStringLiteral("systemctl poweroff --check-inhibitors=no")},
       "  ==> The system will be shut down!"},
      {"-end:poweroff", {QStringLiteral("systemctl poweroff --check-inhibitors=no")}, nullptr},
      {"-end:logoff",
       {QStringLiteral("loginctl terminate-session 7")},
       "  ==> The user will be logged off!"},
      {"-suspend:standby",
       {QStringLiteral("systemctl suspend")},
       "  ==> The system will enter the standby state!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.option);
    // Actions and log lines pile up over runs, so both files are removed to let each case see only
    // its own. On the first pass there may be nothing to remove, which does no harm.
    QFile::remove(suite.RecordDir() + QStringLiteral("/power.log"));
    QFile::remove(dir + QStringLiteral("/CvStarter.log"));
    // An end mode wins over a suspend mode.
    Run({QStringLiteral("-force"), QStringLiteral("G1"), QLatin1String(c.option),
         QStringLiteral("-logmode:1")});
    EXPECT_EQ(suite.PowerActions(), c.actions);
    const QStringList log = RunLog();
    // The longer prefix leaves out the Start and End lines, which also begin with ==>.
    const QStringList ends = log.filter(QStringLiteral("  ==> The "));
    EXPECT_EQ(ends, (c.line ? QStringList{QLatin1String(c.line)} : QStringList()));
  }
}

TEST_F(Starter, WithoutTheMainProgramNothingRuns) {
  // The second argument leaves the main program out. The Run of the fixture would use suite, where
  // it is present, so this test calls alone directly and passes -ini itself.
  CompanionHarness alone({QStringLiteral("CvStarter")}, false);
  WriteSettings();
  const RunResult r = alone.Run(
      QStringLiteral("CvStarter"),
      {QStringLiteral("-force"), QStringLiteral("G1"), QStringLiteral("-logmode:1"),
       QStringLiteral("-end:shutdown"), QStringLiteral("-ini:") + dir + QLatin1Char('/')});
  EXPECT_EQ(r.exitCode, 0);
  // Even a run with -force reports this in a dialog, while the exit code stays 0 and neither log
  // nor shutdown follows.
  ASSERT_EQ(alone.Dialogs().size(), 1);
  EXPECT_EQ(alone.Dialogs()[0].value(QLatin1String("text")).toString(),
            QStringLiteral("\"Corvane\" not found on this system!"));
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/CvStarter.log")));
  EXPECT_TRUE(alone.PowerActions().isEmpty());
}

TEST_F(Starter, AnotherAccountGoesThroughSudoAndNeverPrompts) {
  // A sudo of the test: "-l" answers as the rule does, a run is recorded
  // and carried out as this user.
  const QString bin = TestEnv::makeTempDir(QStringLiteral("bin"));
  // Rule is the exit status for a query with -l: 1 denies, 0 allows. Otherwise the script writes
  // its arguments, one per line, to sudo.log beside itself, drops everything up to and including
  // --, and executes the rest. So -n -H -u backup -- /path/Corvane x ends up running /path/Corvane
  // x.
  const auto fakeSudo = [&](const QByteArray &Rule) {
    TestEnv::writeFile(bin + QStringLiteral("/sudo"),
                       "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = -l ] && exit " + Rule +
                           "; done\nprintf '%s\\n' \"$@\" > \"$0.log\"\n"
                           "while [ \"$1\" != -- ]; do shift; done; shift\nexec \"$@\"\n");
    QFile::setPermissions(bin + QStringLiteral("/sudo"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  };
  suite.SetEnvironment(QStringLiteral("PATH"),
                       bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
  WriteSettings({}, "backup");

  fakeSudo("1");  // no rule: the group fails at once, nobody is asked
  EXPECT_EQ(
      Run({QStringLiteral("-force"), QStringLiteral("G1"), QStringLiteral("-logmode:1")}).exitCode,
      0);
  EXPECT_TRUE(suite.MainProgramCalls().isEmpty());
  EXPECT_TRUE(suite.Dialogs().isEmpty());
  const QStringList log = RunLog();
  EXPECT_FALSE(log.filter(QStringLiteral("  *** Error on starting Corvane: No sudo rule lets "
                                         "this account start"))
                   .isEmpty())
      << log.join('\n').toStdString();

  fakeSudo("0");
  EXPECT_EQ(Run({QStringLiteral("-force"), QStringLiteral("G1")}).exitCode, 0);
  ASSERT_EQ(suite.MainProgramCalls().size(), 1);
  const QStringList sudo = QString::fromUtf8(TestEnv::readFile(bin + QStringLiteral("/sudo.log")))
                               .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // With -n sudo fails instead of asking for a password, and -H sets the home folder of the target
  // account. The program is named by its canonical path, with links resolved, and -- keeps its
  // options from being read by sudo.
  EXPECT_EQ(
      sudo.mid(0, 6),
      (QStringList{QStringLiteral("-n"), QStringLiteral("-H"), QStringLiteral("-u"),
                   QStringLiteral("backup"), QStringLiteral("--"),
                   QFileInfo(suite.ProgramPath(QStringLiteral("Corvane"))).canonicalFilePath()}));
  // Behind the program path come the same arguments as in a start without sudo.
  EXPECT_EQ(suite.MainProgramArgs()[0],
            (Options(QStringLiteral("delay"), true) + QStringList{Task("a.buj"), Task("b b.buj")}));
}

}  // namespace
