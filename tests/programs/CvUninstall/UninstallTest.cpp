// CvUninstall's window on a test HOME: exactly the listed traces go,
// nothing else is touched, a running main program is ended first (one
// that refuses stops the uninstall), and nothing is started.
#include "Uninstall.h"

#include "CompanionHarness.h"
#include "Registry.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>

namespace {

// Plants a small installation under the test HOME, runs the uninstaller's window in the test
// process and then looks at the disk, the registry and the recorded boxes. SetUp() lays out what
// may go beside neighbours that must stay, so a test can tell a precise deletion from a sweeping
// one. The tests set or leave the two boxes before calling Uninstall() directly, or click Cancel.
// Its return value tells whether the uninstall went through, while the dialog log tells what the
// user was shown and in which order.
class Uninstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // Boxes are recorded and answered, as in the programs' runs.
    qputenv("CORVANE_DIALOG_LOG", (suite.RecordDir() + QStringLiteral("/dialogs.jsonl")).toUtf8());
    paths = UserUninstallPaths();
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so Uninstall() is not run
    // when one of these three paths lies outside the test HOME.
    ASSERT_TRUE(paths.AppPath.startsWith(TestEnv::homeDir())) << paths.AppPath.toStdString();
    ASSERT_TRUE(paths.JobDir.startsWith(TestEnv::homeDir()));
    ASSERT_TRUE(paths.TempDir.startsWith(TestEnv::homeDir()));
    // The foreign "other.desktop" shares the folder with the program's own entries. It shows that
    // entries are removed by name and the folder is not simply emptied.
    for (const QString &name : AutostartEntryNames + QStringList{QStringLiteral("other.desktop")})
      Put(paths.StartupDir + QLatin1Char('/') + name);
    // JobDir, AppPath and TempDir are joined to file names without a slash, so they must end in
    // one; StartupDir gets its slash at each use.
    Put(paths.JobDir + QStringLiteral("Daily.buj"));
    Put(paths.AppPath + QStringLiteral("Corvane.ini"));
    Put(paths.TempDir + QStringLiteral("part.tmp"));
    Put(TestEnv::homeDir() + QStringLiteral("/Documents/keep.txt"));
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("Software\\Corvane6"), true));
    ASSERT_TRUE(registry.WriteString(QStringLiteral("IniPath"), QStringLiteral("/x/")));
    // A second key beside the program's own tells the removal of one key from a clearing of all of
    // Software.
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("Software\\Other"), true));
    ASSERT_TRUE(registry.WriteString(QStringLiteral("Keep"), QStringLiteral("1")));
  }
  void TearDown() override {
    qunsetenv("CORVANE_DIALOG_LOG");
    for (const QString &dir : {paths.JobDir, paths.AppPath, paths.TempDir, paths.StartupDir})
      QDir(dir).removeRecursively();
  }
  // mkpath() also succeeds when the folder is already there, so files can be put into the same
  // folder in any order.
  static void Put(const QString &File) {
    QDir().mkpath(QFileInfo(File).path());
    TestEnv::writeFile(File, "x");
  }
  bool Exists(const QString &Path) const { return QFileInfo::exists(Path); }
  // Stops at the first entry found. A false result therefore proves that all the listed entries
  // are gone, while a true one proves only that at least one is left.
  bool AnyAutostartEntry() const {
    for (const QString &name : AutostartEntryNames)
      if (Exists(paths.StartupDir + QLatin1Char('/') + name)) return true;
    return false;
  }

  // Constructed before SetUp() runs, which needs RecordDir() for the path of the dialog log.
  CompanionHarness suite{QStringList()};
  TUninstallPaths paths;
};

}  // namespace

TEST_F(Uninstall, WithoutTheBoxesTheFoldersStay) {
  UninstallWindow window;
  EXPECT_FALSE(window.cbDelTasks->isChecked());
  EXPECT_FALSE(window.cbDelSettings->isChecked());
  EXPECT_TRUE(window.Uninstall());
  EXPECT_FALSE(AnyAutostartEntry());
  EXPECT_TRUE(Exists(paths.StartupDir + QStringLiteral("/other.desktop")));
  // The temporary folder goes although neither box is ticked: no choice of the user is tied to it.
  EXPECT_FALSE(Exists(paths.TempDir));
  EXPECT_TRUE(Exists(paths.JobDir + QStringLiteral("Daily.buj")));
  EXPECT_TRUE(Exists(paths.AppPath + QStringLiteral("Corvane.ini")));
  TRegistry registry;
  EXPECT_FALSE(registry.KeyExists(QStringLiteral("Software\\Corvane6")));
  EXPECT_TRUE(registry.KeyExists(QStringLiteral("Software\\Other")));
  // The last box tells what stayed and how to remove the programs;
  // nothing is started.
  ASSERT_EQ(suite.Dialogs().size(), 1);
  const QString text = suite.Dialogs()[0].value(QLatin1String("text")).toString();
  EXPECT_TRUE(text.contains(QStringLiteral("package manager"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Your backup tasks have been kept.")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Your settings and log files have been kept.")))
      << text.toStdString();
  // Both sentences that report a deletion contain "removed", so this one word rules out either of
  // them.
  EXPECT_FALSE(text.contains(QStringLiteral("removed"))) << text.toStdString();
  EXPECT_TRUE(suite.MainProgramCalls().isEmpty());
}

TEST_F(Uninstall, TasksAndSettingsGoWhenTicked) {
  suite.SetMainProgramExits({QStringLiteral("4")});
  QProcess *main = suite.StartMainProgramInstance();
  ASSERT_NE(main, nullptr);
  UninstallWindow window;
  window.cbDelTasks->setChecked(true);
  window.cbDelSettings->setChecked(true);
  EXPECT_TRUE(window.Uninstall());
  // QProcess has a valid exit code only once it has noticed the end of its process, so the wait
  // must come before the check of the code.
  ASSERT_TRUE(main->waitForFinished(5000));
  EXPECT_EQ(main->exitCode(), 4);
  EXPECT_FALSE(Exists(paths.JobDir));
  EXPECT_FALSE(Exists(paths.AppPath));
  EXPECT_TRUE(Exists(TestEnv::homeDir() + QStringLiteral("/Documents/keep.txt")));
  const QList<QJsonObject> dialogs = suite.Dialogs();
  // The order matters: the first box reports the end of the main program, the second what was
  // deleted afterwards.
  ASSERT_EQ(dialogs.size(), 2);
  EXPECT_EQ(dialogs[0].value(QLatin1String("text")).toString(),
            QStringLiteral("Corvane was terminated!"));
  const QString last = dialogs[1].value(QLatin1String("text")).toString();
  EXPECT_TRUE(last.contains(QStringLiteral("Your backup tasks have been removed.")))
      << last.toStdString();
  EXPECT_TRUE(last.contains(QStringLiteral("Your settings have been removed.")))
      << last.toStdString();
  EXPECT_EQ(suite.MainProgramCalls().size(), 1);  // the instance only
}

TEST_F(Uninstall, AMainProgramThatRefusesStopsIt) {
  QProcess *main = suite.StartMainProgramInstance(true);
  ASSERT_NE(main, nullptr);
  UninstallWindow window;
  // With this box ticked the settings folder would be deleted if the uninstall went on, so the
  // surviving Corvane.ini shows that it stopped before that step.
  window.cbDelSettings->setChecked(true);
  EXPECT_FALSE(window.Uninstall());
  EXPECT_EQ(main->state(), QProcess::Running);
  EXPECT_TRUE(AnyAutostartEntry());
  EXPECT_TRUE(Exists(paths.AppPath + QStringLiteral("Corvane.ini")));
  ASSERT_EQ(suite.Dialogs().size(), 1);
  EXPECT_EQ(suite.Dialogs()[0].value(QLatin1String("type")).toString(), QStringLiteral("error"));
}

TEST_F(Uninstall, CancelDeletesNothing) {
  UninstallWindow window;
  // click() runs the directly connected slots before it returns, so the outcome can be checked
  // without an event loop.
  window.CancelBtn->click();
  EXPECT_EQ(window.result(), QDialog::Rejected);
  EXPECT_TRUE(AnyAutostartEntry());
  EXPECT_TRUE(Exists(paths.TempDir));
}
