// The headless steps of the mail tool: names, backup formats, the probe for
// a running Thunderbird and the restore run against the stand-in main program.
#include "MailBackupRun.h"

#include "CompanionHarness.h"
#include "IniFileUtils.h"
#include "MailToolFrame.h"
#include "ProfileLock.h"
#include "ProgramRun.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <functional>

#include <unistd.h>

namespace {

using TestEnv::makeTempDir;
using TestEnv::writeFile;

// The folder may come with or without its trailing slash; the result has exactly one either way.
// The slash in "a/b" becomes an underscore, so a profile name cannot add a folder level. The
// extension is "buj" unless the third argument names another.
TEST(MailTaskName, ForbiddenCharactersBecomeUnderscores) {
  EXPECT_EQ(MailTaskFileName(QStringLiteral("/j"), QStringLiteral("a/b")),
            QStringLiteral("/j/cvmail-a_b.buj"));
  EXPECT_EQ(MailTaskFileName(QStringLiteral("/j/"), QStringLiteral("work"), QStringLiteral("rsj")),
            QStringLiteral("/j/cvmail-work.rsj"));
}

// Each row is parsed on its own, and its predicate looks only at the fields it names. Values can
// be cut short too: "-end:lo" locks the screen under dmShutdown, and one more letter makes it
// dmLogOff. Values that do not fit fall back: "-wait:x" gives 5 and "-logmode:x" gives 0, while
// "-logmode:2 x" keeps the 2. Of two plain words the first becomes the profile.
TEST(MailToolCommandLine, AbbreviationsInTheKeywordsOrder) {
  const struct {
    QStringList args;
    std::function<bool(const TMailToolOptions &)> holds;
  } cases[] = {
      {{"/f"}, [](const TMailToolOptions &o) { return o.Force && !o.Dark; }},
      {{"-"}, [](const TMailToolOptions &o) { return o.Force; }},
      {{"-d"}, [](const TMailToolOptions &o) { return o.Dark && !o.Force; }},
      // "exclude" is tried before "end".
      {{"-e:cache,"}, [](const TMailToolOptions &o) { return o.Exclude == "cache"; }},
      {{"-en:logoff"}, [](const TMailToolOptions &o) { return o.LogOffMode == dmLogOff; }},
      {{"-end:lo"},
       [](const TMailToolOptions &o) { return o.LogOffMode == dmShutdown && o.LockScreen; }},
      {{"-end:log"}, [](const TMailToolOptions &o) { return o.LogOffMode == dmLogOff; }},
      {{"-end:hybrid"}, [](const TMailToolOptions &o) { return o.LogOffMode == dmNone; }},
      {{"-s:h"}, [](const TMailToolOptions &o) { return o.SuspendMode == smHibernate; }},
      {{"-logmode:2 x"}, [](const TMailToolOptions &o) { return o.LogMode == 2; }},
      {{"-logmode:x"}, [](const TMailToolOptions &o) { return o.LogMode == 0; }},
      {{"-wait:x", "-prompt:sil"},
       [](const TMailToolOptions &o) { return o.Wait == 5 && o.Prompt == 4; }},
      {{"-wait", "-prompt"},
       [](const TMailToolOptions &o) { return o.Wait == 5 && o.Prompt == 1; }},
      {{"work", "other"}, [](const TMailToolOptions &o) { return o.Profile == "work"; }},
  };
  for (const auto &c : cases)
    EXPECT_TRUE(c.holds(ParseMailToolCommandLine(c.args))) << c.args.join(u' ').toStdString();
}

// The extension after "prefs.js" decides: none gives 0, ".gz" and ".gze" both give 1, ".zip" gives
// 3. With the plain and the zip form side by side the zip form wins, and a folder with neither
// gives -1.
TEST(BackupFormat, ByTheFormOfPrefsJs) {
  const struct {
    QStringList Files;
    int Format;
  } cases[] = {{{}, -1},
               {{"prefs.js"}, 0},
               {{"prefs.js.gze"}, 1},
               {{"prefs.js.gz"}, 1},
               {{"prefs.js", "prefs.js.zip"}, 3}};
  for (const auto &c : cases) {
    const QString dir = makeTempDir(QStringLiteral("fmt"));
    for (const QString &f : c.Files) writeFile(dir + u'/' + f, "x");
    EXPECT_EQ(DetectBackupFormat(dir), c.Format) << c.Files.join(u',').toStdString();
  }
}

using HeldLock = HeldProfileLock;

TEST(ThunderbirdRunning, ByTheLockNotByTheLeftOverFile) {
  const QString profile = makeTempDir(QStringLiteral("prof"));
  EXPECT_FALSE(IsThunderbirdRunning(profile));
  // Stays after a normal exit: not running.
  writeFile(profile + QStringLiteral("/.parentlock"), {});
  EXPECT_FALSE(IsThunderbirdRunning(profile));
  {
    // The block ends the lock: its destructor closes the descriptor, so the probe after the block
    // sees the same file unlocked again.
    HeldLock lock(profile + QStringLiteral("/.parentlock"));
    ASSERT_TRUE(lock.locked);
    EXPECT_TRUE(IsThunderbirdRunning(profile));
  }
  EXPECT_FALSE(IsThunderbirdRunning(profile));
  // The "lock" link naming a live process, then a process that is gone.
  const QString link = profile + QStringLiteral("/lock");
  // The link's target is only text and need not exist as a file. The test's own process id is
  // certain to be alive, and ".parentlock" is unlocked by now, so a positive answer can come from
  // the link alone.
  ASSERT_TRUE(QFile::link(QStringLiteral("127.0.0.1:+%1").arg(::getpid()), link));
  EXPECT_TRUE(IsThunderbirdRunning(profile));
  // QFile::link does not replace an existing name, so the first link has to go before the second
  // is made.
  QFile::remove(link);
  // This number lies above the largest process id Linux hands out, so no running process can have
  // it.
  ASSERT_TRUE(QFile::link(QStringLiteral("127.0.0.1:+999999999"), link));
  EXPECT_FALSE(IsThunderbirdRunning(profile));
}

class MailRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    backup = makeTempDir(QStringLiteral("bak"));
    writeFile(backup + QStringLiteral("/prefs.js.zip"), "x");
    profile = makeTempDir(QStringLiteral("profile"));
    task = makeTempDir(QStringLiteral("jobs")) + QStringLiteral("/cvmail-work.rsj");
    restore.Source = backup;
    restore.Destination = profile;
    // The backup holds only "prefs.js.zip", so this yields 3, the value the written task must
    // later carry as "UnCompress".
    restore.Format = DetectBackupFormat(backup);
    restore.Clear = true;
    restore.DriveId = QStringLiteral("?");
  }
  // The stand-in's environment as scripted so far.
  TRunOptions Options() const {
    // The list is a copy of the moment. Tests therefore call this in the argument list of the run
    // itself, after scripting exit codes; an earlier copy could miss them.
    TRunOptions options;
    const QProcessEnvironment env = suite.Environment();
    for (const QString &key : env.keys()) options.Environment << key + u'=' + env.value(key);
    return options;
  }
  QString Corvane() const { return suite.ProgramPath(QStringLiteral("Corvane")); }

  // GoogleTest builds a new fixture for each test, so the recorded program starts belong to the
  // running test alone.
  CompanionHarness suite{QStringList{}};
  TMailRestore restore;
  QString backup, profile, task;
};

TEST_F(MailRestore, WritesTheTaskAndRunsTheRestore) {
  QStringList errors;
  ASSERT_TRUE(RunRestore(Corvane(), task, restore, &errors, Options()));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(task);
  EXPECT_EQ(ini.ReadString("Restore", "Source", {}), backup);
  EXPECT_EQ(ini.ReadString("Restore", "DestDir", {}), profile);
  EXPECT_EQ(ini.ReadInteger("Restore", "UnCompress", -1), 3);
  EXPECT_TRUE(ini.ReadBool("Restore", "ClearDest", false));
  EXPECT_EQ(ini.ReadString("Restore", "BakPrefix", {}), QStringLiteral("~"));
  // The outer list has one entry for each start of the main program, so this also proves that it
  // ran exactly once, with the task file as first argument.
  EXPECT_EQ(suite.MainProgramArgs(),
            (QList<QStringList>{{task, "-hide", "-prompt:wait", "-restore"}}));
}

TEST_F(MailRestore, RefusedWhileThunderbirdHoldsTheProfile) {
  HeldLock lock(profile + QStringLiteral("/.parentlock"));
  ASSERT_TRUE(lock.locked);
  QStringList errors;
  EXPECT_FALSE(RunRestore(Corvane(), task, restore, &errors, Options()));
  EXPECT_EQ(errors, QStringList{QStringLiteral("Thunderbird is still running - restore aborted!")});
  EXPECT_TRUE(suite.MainProgramArgs().isEmpty());
}

TEST_F(MailRestore, SourceWithoutThunderbirdDataIsRefused) {
  restore.Source = makeTempDir(QStringLiteral("empty"));
  // Detected again for the new source: without any "prefs.js" the format is -1. RunRestore then
  // stops before it writes the task file.
  restore.Format = DetectBackupFormat(restore.Source);
  QStringList errors;
  EXPECT_FALSE(RunRestore(Corvane(), task, restore, &errors, Options()));
  EXPECT_FALSE(QFileInfo::exists(task));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors.value(0).startsWith(QStringLiteral("No Thunderbird data found in")));
  EXPECT_TRUE(suite.MainProgramArgs().isEmpty());
}

TEST_F(MailRestore, MainProgramResultsBecomeMessages) {
  // Scripts the exit code of the next start. It must come before Options() is evaluated for that
  // start.
  suite.SetMainProgramExits({QStringLiteral("4")});
  QString error;
  EXPECT_EQ(RunMainProgram({Corvane()}, &error, Options()), 4);
  EXPECT_EQ(error, QStringLiteral("Error reported by Corvane: Errors during backup!"));
  // A program that cannot be started gives 7 and its own message, which replaces the one left in
  // error by the first run.
  EXPECT_EQ(RunMainProgram({backup + QStringLiteral("/missing")}, &error, Options()), 7);
  EXPECT_TRUE(error.startsWith(QStringLiteral("Error on starting Corvane: ")));
}

}  // namespace
