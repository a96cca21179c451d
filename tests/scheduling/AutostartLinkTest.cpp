// The autostart entry of the automatic backups: written, kept and removed
// as the list ask, and a valid desktop entry.

#include "AutoTaskList.h"
#include "AutostartLink.h"
#include "TestEnv.h"
#include "WinShell.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

// Runs the autostart update against temporary folders and reads the resulting desktop entry back
// from disk. Link builds the wished state, UpdateAutostartLink compares it with the file and
// writes, keeps or removes it, and Arguments reads the options while checking the target. Within a
// test the calls share one entry, so their order matters: a result depends on the file the
// previous step left. The last test is separate and asks whether an active slot's task file calls
// for snapshots.
TAutostartLink Link(const QString &Folder, bool AnyActive, bool KeepRunning) {
  TAutostartLink link;
  link.StartupFolder = Folder;
  link.ProgramFile = "/opt/corvane/bin/Corvane";
  link.WorkDir = TestEnv::homeDir();
  link.Description = "Corvane (6.0.0.0)";
  link.AnyActive = AnyActive;
  link.KeepRunning = KeepRunning;
  return link;
}

// Also checks that the entry can be read, with 0 as success, and that it starts the expected
// program, so it must not be called while the file points elsewhere.
QString Arguments(const QString &File, bool *RunAsAdmin = nullptr) {
  QString target, arguments, workDir, description;
  bool admin = false;
  EXPECT_EQ(ReadShellLinkEx(File, target, arguments, workDir, description, admin), 0);
  EXPECT_EQ(target, "/opt/corvane/bin/Corvane");
  if (RunAsAdmin) *RunAsAdmin = admin;
  return arguments;
}

}  // namespace

TEST(AutostartLink, FollowsTheSlots) {
  // The subfolder is not created by the test, so the first update has to make it before it can
  // write.
  const QString folder = TestEnv::makeTempDir() + "/autostart";
  const QString file = AutostartLinkFile(Link(folder, true, true));
  EXPECT_EQ(file, folder + "/Corvane.desktop");
  struct Case {
    bool active, keep;
    TAutostartChange change;
    const char *arguments;  // nullptr: no entry
  };
  // The order of the rows is part of the test. The first creates the entry, the second finds it
  // fitting because the keep flag makes no difference while a slot is active, and the third
  // rewrites it since just the flag is left. Repeating a state must report Unchanged, also when
  // there is no file to remove.
  const Case cases[] = {
      {true, true, TAutostartChange::Written, "-auto"},
      {true, false, TAutostartChange::Unchanged, "-auto"},
      {false, true, TAutostartChange::Written, "-auto -stay"},
      {false, true, TAutostartChange::Unchanged, "-auto -stay"},
      {false, false, TAutostartChange::Removed, nullptr},
      {false, false, TAutostartChange::Unchanged, nullptr},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(UpdateAutostartLink(Link(folder, c.active, c.keep)), c.change) << c.active << c.keep;
    if (c.arguments)
      EXPECT_EQ(Arguments(file), c.arguments);
    else
      EXPECT_FALSE(QFileInfo::exists(file));
  }
  // No autostart folder: nothing to do.
  EXPECT_EQ(UpdateAutostartLink(Link(QString(), true, true)), TAutostartChange::Unchanged);
}

TEST(AutostartLink, HandEditedOptionsStayUntilSomethingMustChange) {
  const QString folder = TestEnv::makeTempDir();
  const QString file = AutostartLinkFile(Link(folder, true, false));
  ASSERT_EQ(UpdateAutostartLink(Link(folder, true, false)), TAutostartChange::Written);
  // Overwrites the entry with an extra option and with empty working folder and description. The
  // next update still reports Unchanged, so differences in those three do not cause a rewrite.
  ASSERT_EQ(CreateShellLink(file, "/opt/corvane/bin/Corvane", "-auto -lang:de", QString(),
                            QString(), false),
            0);
  EXPECT_EQ(UpdateAutostartLink(Link(folder, true, false)), TAutostartChange::Unchanged);
  EXPECT_EQ(Arguments(file), "-auto -lang:de");
  // The administrator flag changed: written anew.
  TAutostartLink admin = Link(folder, true, false);
  admin.RunAsAdmin = true;
  // A rewrite starts from the wished state and not from the old file, which is why the added
  // language option is gone afterwards.
  EXPECT_EQ(UpdateAutostartLink(admin), TAutostartChange::Written);
  bool runAsAdmin = false;
  EXPECT_EQ(Arguments(file, &runAsAdmin), "-auto");
  EXPECT_TRUE(runAsAdmin);
  // Link leaves the flag unset, so taking administrator rights away counts as a change just as
  // granting them does.
  EXPECT_EQ(UpdateAutostartLink(Link(folder, true, false)), TAutostartChange::Written);
  EXPECT_EQ(Arguments(file, &runAsAdmin), "-auto");
  EXPECT_FALSE(runAsAdmin);
  // Another program, or the last active slot gone while the program is to
  // stay: written anew.
  ASSERT_EQ(CreateShellLink(file, "/usr/bin/other", "-auto", QString(), QString(), false), 0);
  EXPECT_EQ(UpdateAutostartLink(Link(folder, true, false)), TAutostartChange::Written);
  EXPECT_EQ(UpdateAutostartLink(Link(folder, false, true)), TAutostartChange::Written);
  EXPECT_EQ(Arguments(file), "-auto -stay");
}

TEST(AutostartLink, IsAValidDesktopEntry) {
  if (!TestEnv::haveProgram("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate";
  const QString folder = TestEnv::makeTempDir();
  TAutostartLink link = Link(folder, false, true);
  // The blank in the folder name checks that such a path still gives a valid entry.
  link.WorkDir = folder + "/a folder";
  ASSERT_EQ(UpdateAutostartLink(link), TAutostartChange::Written);
  const TestEnv::RunResult r = TestEnv::run("desktop-file-validate", {AutostartLinkFile(link)});
  EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
  // Silence is required besides exit code 0, so a mere warning fails the test as well.
  EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
}

TEST(AutostartLink, ActiveSlotsThatReadFromSnapshots) {
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + "/vss.buj", "[Global]\r\nUseVss=1\r\n");
  TestEnv::writeFile(dir + "/plain.buj", "[Global]\r\nUseVss=0\r\n");
  TAutoTaskList list;
  list[0] = TAutoTask(dir + "/plain.buj");
  list[0].BuProcess = asLogon;
  list[1] = TAutoTask(dir + "/vss.buj");
  EXPECT_FALSE(ActiveTaskUsesVss(list));  // its slot is not active
  // Just the start kind changes between the two checks, so the answer turns on the slot being
  // active. Slot 0, active but with UseVss=0, does not count.
  list[1].BuProcess = asDaily;
  EXPECT_TRUE(ActiveTaskUsesVss(list));
  // The slot stays active, but a task file that cannot be found counts as not using snapshots.
  list[1].TaskPath = dir + "/missing.buj";
  EXPECT_FALSE(ActiveTaskUsesVss(list));
}
