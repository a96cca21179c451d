// CvMailBackup -force against the stand-in main program: the task file it
// writes, "bu-profiles.ini", the main program's arguments and the report
// of the main program's exit code.
#include "CompanionHarness.h"
#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

using TestEnv::RunResult;

class MailBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Thunderbird's folder of the test HOME: two profiles, "work" the
    // default of the install.
    tb = QDir::homePath() + QStringLiteral("/.thunderbird");
    QDir(tb).removeRecursively();
    for (const char *d : {"abc.default", "xyz.work"}) QDir(tb).mkpath(QLatin1String(d));
    // Only the "work" profile has calendars.
    QDir(tb).mkpath(QStringLiteral("xyz.work/calendar-data"));
    TestEnv::writeFile(tb + QStringLiteral("/profiles.ini"),
                       "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\nDefault=1\n\n"
                       "[Profile1]\nName=work\nIsRelative=1\nPath=xyz.work\n\n"
                       "[Install4F96D1932A9F858E]\nDefault=xyz.work\nLocked=1\n");
    TestEnv::writeFile(tb + QStringLiteral("/installs.ini"),
                       "[4F96D1932A9F858E]\nDefault=xyz.work\nLocked=1\n");
    dir = TestEnv::makeTempDir(QStringLiteral("mail"));
    dest = dir + QStringLiteral("/backup");
    tasks = dir + QStringLiteral("/tasks");
    QDir().mkpath(tasks);
    TestEnv::writeFile(dir + QStringLiteral("/CvMailBackup.ini"),
                       "[Config]\r\nBackupDirectory=" + dest.toUtf8() + "\r\n");
    suite.SetEnvironment(QStringLiteral("DISPLAY"), QString());
    suite.SetEnvironment(QStringLiteral("WAYLAND_DISPLAY"), QString());
  }
  RunResult Run(QStringList Args) {
    Args << QStringLiteral("-ini:") + dir + QStringLiteral("/CvMailBackup.ini")
         << QStringLiteral("-taskdir:") + tasks;
    return suite.Run(QStringLiteral("CvMailBackup"), Args);
  }

  CompanionHarness suite{{QStringLiteral("CvMailBackup")}};
  QString tb, dir, dest, tasks;
};

TEST_F(MailBackup, ForceWritesTheTaskAndRunsTheMainProgram) {
  const RunResult r = Run({QStringLiteral("-force"), QStringLiteral("-exclude:junk,,old,")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();

  // Without a profile named: Thunderbird's default (of the install).
  const QString task = tasks + QStringLiteral("/cvmail-work.buj");
  ASSERT_TRUE(QFileInfo::exists(task));
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(task);
  const QStringList global = ini.ReadSection(QStringLiteral("Global"));
  EXPECT_EQ(global.mid(0, 5),
            (QStringList{"FtpBackup", "Destination", "Note", "DriveId", "SendMail"}));
  EXPECT_EQ(global.last(), QStringLiteral("DirCount"));
  EXPECT_EQ(ini.ReadString("Global", "Destination", {}), dest);
  EXPECT_EQ(ini.ReadString("Global", "Note", {}), QStringLiteral("#Thunderbird mail backup#"));
  EXPECT_EQ(ini.ReadInteger("Global", "DirCount", 0), 2);
  EXPECT_EQ(ini.ReadString("Dir000", "Source", {}), tb + QStringLiteral("/xyz.work"));
  EXPECT_EQ(ini.ReadString("Dir000", "Filter", {}),
            QStringLiteral("parent.lock|global-messages-db.sqlite"));
  EXPECT_EQ(ini.ReadString("Dir001", "Source", {}), tb + QStringLiteral("/xyz.work/calendar-data"));
  EXPECT_EQ(ini.ReadInteger("Dir001", "Enabled", 0), 1) << "calendar data by default";
  // Six fixed masks, then "junk", an empty one and "old" (the trailing "," adds none).
  EXPECT_EQ(ini.ReadInteger("DirFilter", "Count", 0), 9);
  EXPECT_EQ(ini.ReadString("DirFilter", "Mask006", {}), QStringLiteral("junk"));
  EXPECT_EQ(ini.ReadString("DirFilter", "Mask007", QStringLiteral("x")), QString());
  EXPECT_EQ(ini.ReadString("DirFilter", "Mask008", {}), QStringLiteral("old"));

  const TUnicodeIniFile info =
      TUnicodeIniFile::CreateForRead(dest + QStringLiteral("/bu-profiles.ini"));
  EXPECT_EQ(info.ReadString("work", "Path", {}), tb + QStringLiteral("/xyz.work"));

  ASSERT_EQ(suite.MainProgramArgs().size(), 1);
  EXPECT_EQ(suite.MainProgramArgs().value(0),
            (QStringList{task, "-startapp:cvmailbackup", "-prompt:delay", "-wait:5",
                         "-status:normal", "-hide", "-force"}));
  EXPECT_TRUE(suite.Dialogs().isEmpty());
}

TEST_F(MailBackup, SecondProfileKeepsTheFirstAndTheMainProgramsKeys) {
  ASSERT_EQ(Run({QStringLiteral("-force"), QStringLiteral("work")}).exitCode, 0);
  // What the main program writes back stays; the counter expands the next folder.
  const QString task = tasks + QStringLiteral("/cvmail-default.buj");
  TestEnv::writeFile(task, "[Global]\r\nBackupCount=7\r\nLastResult=0\r\n");
  ASSERT_EQ(Run({QStringLiteral("-force"), QStringLiteral("default"),
                 QStringLiteral("-prompt:wait"), QStringLiteral("-logmode:0")})
                .exitCode,
            0);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(task);
  EXPECT_EQ(ini.ReadInteger("Global", "BackupCount", 0), 7);
  EXPECT_EQ(ini.ReadInteger("Global", "LogFile", -1), 0);
  // A profile without calendars: the entry is off, so the run finds no
  // missing source.
  EXPECT_EQ(ini.ReadInteger("Dir001", "Enabled", -1), 0);
  const TUnicodeIniFile info =
      TUnicodeIniFile::CreateForRead(dest + QStringLiteral("/bu-profiles.ini"));
  // After the file's own "[Unicode]".
  EXPECT_EQ(info.ReadSections().mid(1), (QStringList{"work", "default"}));
  EXPECT_EQ(suite.MainProgramArgs().value(1),
            (QStringList{task, "-startapp:cvmailbackup", "-prompt:wait", "-status:normal", "-hide",
                         "-force"}));
}

// A backup folder on a volume that is not attached, or one that still holds
// a placeholder or is relative, would be made below the current folder:
// refused before anything is written, exit code 6, the main program not
// started.
TEST_F(MailBackup, BackupFolderThatCannotBeMeantIsRefused) {
  const QString work = dir + QStringLiteral("/cwd");
  QDir().mkpath(work);
  for (const char *folder : {":CV-NO-SUCH-LABEL:/mail", "%profile%/mail", "mail/backup"}) {
    SCOPED_TRACE(folder);
    TestEnv::writeFile(dir + QStringLiteral("/CvMailBackup.ini"),
                       QByteArray("[Config]\r\nBackupDirectory=") + folder + "\r\n");
    const qsizetype shown = suite.Dialogs().size();
    QStringList args{QStringLiteral("-force"),
                     QStringLiteral("-ini:") + dir + QStringLiteral("/CvMailBackup.ini"),
                     QStringLiteral("-taskdir:") + tasks};
    const RunResult r = suite.Run(QStringLiteral("CvMailBackup"), args, 60000, work);
    EXPECT_EQ(r.exitCode, 6) << r.err.constData();
    EXPECT_TRUE(QDir(work).isEmpty()) << QDir(work).entryList().join(u' ').toStdString();
    EXPECT_TRUE(suite.MainProgramArgs().isEmpty());
    ASSERT_EQ(suite.Dialogs().size(), shown + 1);
    EXPECT_TRUE(suite.Dialogs()
                    .value(int(shown))
                    .value("text")
                    .toString()
                    .startsWith(QStringLiteral("Invalid task configuration: ")))
        << suite.Dialogs().value(int(shown)).value("text").toString().toStdString();
  }
}

TEST_F(MailBackup, ExitCodeAndUnknownProfileAreReported) {
  suite.SetMainProgramExits({QStringLiteral("4")});
  ASSERT_EQ(Run({QStringLiteral("-force")}).exitCode, 0);
  ASSERT_EQ(suite.Dialogs().size(), 1);
  EXPECT_EQ(suite.Dialogs().value(0).value("text").toString(),
            QStringLiteral("Error reported by Corvane: Errors during backup!"));

  ASSERT_EQ(Run({QStringLiteral("-force"), QStringLiteral("nosuch")}).exitCode, 0);
  EXPECT_EQ(suite.Dialogs().value(1).value("text").toString(),
            QStringLiteral("Profile \"nosuch\" not found!"));
  EXPECT_EQ(suite.MainProgramArgs().size(), 1);
}

TEST_F(MailBackup, WindowWithoutProfilesSaysSoOnceAndEnds) {
  QDir(tb).removeRecursively();
  const RunResult r = Run({});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  ASSERT_EQ(suite.Dialogs().size(), 1);
  EXPECT_EQ(suite.Dialogs().value(0).value("text").toString(),
            QStringLiteral("No Thunderbird profiles found!"));
  EXPECT_TRUE(suite.MainProgramArgs().isEmpty());
}

TEST_F(MailBackup, SessionEndsAfterTheRunAsAsked) {
  const struct {
    QStringList args;
    QStringList actions;
  } cases[] = {
      {{"-force", "-end:poweroff"}, {"systemctl poweroff --check-inhibitors=no"}},
      // The screen is locked before the backup, the computer shut down after.
      {{"-force", "-end:lockdown"},
       {"loginctl lock-session 7", "systemctl poweroff --check-inhibitors=no"}},
      // An end of the session wins over a suspend.
      {{"-force", "-suspend:standby", "-en:logoff"}, {"loginctl terminate-session 7"}},
      {{"-f", "-s:hib"}, {"systemctl hibernate"}},
      // No backup of an unknown profile, and no end of the session either.
      {{"-force", "nosuch", "-end:shutdown"}, {}},
  };
  suite.SetEnvironment(QStringLiteral("XDG_SESSION_ID"), QStringLiteral("7"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    QFile::remove(suite.RecordDir() + QStringLiteral("/power.log"));
    ASSERT_EQ(Run(c.args).exitCode, 0);
    EXPECT_EQ(suite.PowerActions(), c.actions);
  }
  EXPECT_EQ(suite.MainProgramArgs().size(), 4);
}

}  // namespace
