// CvWatchdog as a program on a test HOME: started with "-force", it copies
// a changed file when CvForceWatchdog asks for a pass, keeps the previous
// copy as ".bak-1" on the next change, and keeps what is pending in its
// settings when the session ends (SIGTERM).
#include "CompanionHarness.h"
#include "CompanionRequests.h"
#include "IniFileUtils.h"
#include "InstanceChannel.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>

#include <csignal>

using namespace TestEnv;

namespace {

class Watchdog : public ::testing::Test {
 protected:
  void SetUp() override {
    root = makeTempDir("wde");
    src = root + "/src";
    dest = root + "/dest/";
    QDir().mkpath(src);
    settings = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Corvane6";
    QDir().mkpath(settings);
    writeFile(root + "/task.buj",
              QString("[Global]\nDestination=%1\nDestMode=1\nDirCount=1\n[Dir000]\nSource=%2\n"
                      "BackupMode=1\n")
                  .arg(dest, src)
                  .toUtf8());
    writeFile(settings + "/CvWatchdog.ini",
              QString("[Config]\r\nInterval=3600\r\nCount=1\r\n[Monitor00]\r\nBackupTask=%1\r\n"
                      "Directory=%2\r\nRetainBak=1\r\n")
                  .arg(root + "/task.buj", src)
                  .toUtf8());
  }
  void TearDown() override { QDir(settings).removeRecursively(); }

  // The program, once it serves requests (its instance lock held).
  QProcess *StartWatchdog() {
    QProcess *p = suite.Start("CvWatchdog", {"-force"});
    if (!p) return nullptr;
    QDeadlineTimer deadline(Ceiling);
    while (InstanceLockHolder(WatchdogInstanceName) != p->processId()) {
      if (deadline.hasExpired() || p->state() != QProcess::Running) return nullptr;
      QThread::msleep(10);
    }
    return p;
  }
  // The copy of Name below the destination, once there is one whose
  // content is Data, a pass asked for with CvForceWatchdog each time the
  // one before has not brought it (the first may come before the watch
  // has seen the change).
  QString AwaitCopy(const QString &Name, const QByteArray &Data) {
    QDeadlineTimer ceiling(Ceiling);
    while (!ceiling.hasExpired()) {
      EXPECT_EQ(suite.Run("CvForceWatchdog", {"-quiet"}).exitCode, 0);
      QDeadlineTimer deadline(2500);
      while (!deadline.hasExpired()) {
        QDirIterator it(dest, {Name}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext()) {
          const QString copy = it.next();
          if (readFile(copy) == Data) return copy;
        }
        QThread::msleep(20);
      }
    }
    return {};
  }
  // Waits until the watch of the source folder has taken its first look:
  // a file there before that counts as old and is never copied. A new
  // probe file each round, until a pass brings one.
  bool AwaitWatch() {
    QDeadlineTimer ceiling(Ceiling);
    for (int round = 0; !ceiling.hasExpired(); ++round) {
      const QString name = QString("probe-%1.txt").arg(round);
      writeFile(src + "/" + name, "probe");
      EXPECT_EQ(suite.Run("CvForceWatchdog", {"-quiet"}).exitCode, 0);
      QDeadlineTimer deadline(1000);
      while (!deadline.hasExpired()) {
        if (QDirIterator(dest, {"probe-*.txt"}, QDir::Files, QDirIterator::Subdirectories)
                .hasNext())
          return true;
        QThread::msleep(20);
      }
    }
    return false;
  }

  // Generous: only a test that fails waits this long.
  static constexpr int Ceiling = 60000;

  CompanionHarness suite{{"CvWatchdog", "CvForceWatchdog"}};
  QString root, src, dest, settings;
};

}  // namespace

TEST_F(Watchdog, ChangedFilesAreCopiedOnRequestWithTheirPreviousVersion) {
  QProcess *watchdog = StartWatchdog();
  ASSERT_NE(watchdog, nullptr);
  ASSERT_TRUE(AwaitWatch());
  writeFile(src + "/a.txt", "first");
  const QString copy = AwaitCopy("a.txt", "first");
  ASSERT_FALSE(copy.isEmpty());
  writeFile(src + "/a.txt", "second");
  ASSERT_EQ(AwaitCopy("a.txt", "second"), copy);
  // The version before: "a.bak-1.txt" beside it.
  EXPECT_EQ(readFile(copy.chopped(4) + ".bak-1.txt"), "first");
  EXPECT_TRUE(suite.MainProgramCalls().isEmpty());
  kill(pid_t(watchdog->processId()), SIGTERM);
  ASSERT_TRUE(watchdog->waitForFinished(Ceiling));
}

// A source named like the temporary copy of another ("a.txt.tmp" beside
// "a.txt") keeps its backup when the other's copy is replaced.
TEST_F(Watchdog, AReplacementLeavesTheBackupOfAFileNamedLikeItsTemporaryCopy) {
  QProcess *watchdog = StartWatchdog();
  ASSERT_NE(watchdog, nullptr);
  ASSERT_TRUE(AwaitWatch());
  writeFile(src + "/a.txt", "first");
  writeFile(src + "/a.txt.tmp", "own");
  const QString copy = AwaitCopy("a.txt", "first");
  ASSERT_FALSE(copy.isEmpty());
  ASSERT_EQ(AwaitCopy("a.txt.tmp", "own"), copy + ".tmp");
  writeFile(src + "/a.txt", "second");
  ASSERT_EQ(AwaitCopy("a.txt", "second"), copy);
  EXPECT_EQ(readFile(copy + ".tmp"), "own");
  EXPECT_EQ(readFile(copy.chopped(4) + ".bak-1.txt"), "first");
  EXPECT_FALSE(QFileInfo::exists(copy + ".tmp1"));  // the replacement's copy took its name
  kill(pid_t(watchdog->processId()), SIGTERM);
  ASSERT_TRUE(watchdog->waitForFinished(Ceiling));
}

TEST_F(Watchdog, TheEndOfTheSessionKeepsWhatIsPending) {
  writeFile(src + "/old.txt", "o");
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(settings + "/CvWatchdog.ini", false);
  ini.WriteInteger("Monitor00", "Count", 1);
  ini.WriteString("Monitor00", "File000", "old.txt");
  ini.UpdateFile();
  QProcess *watchdog = StartWatchdog();
  ASSERT_NE(watchdog, nullptr);
  kill(pid_t(watchdog->processId()), SIGTERM);
  ASSERT_TRUE(watchdog->waitForFinished(Ceiling));
  EXPECT_EQ(watchdog->exitStatus(), QProcess::NormalExit);
  const TUnicodeIniFile saved = TUnicodeIniFile::CreateForRead(settings + "/CvWatchdog.ini");
  EXPECT_EQ(saved.ReadString("Unicode", "Program", ""), "CvWatchdog");  // written anew
  EXPECT_EQ(saved.ReadString("Monitor00", "File000", ""), "old.txt");
  EXPECT_EQ(saved.ReadInteger("Monitor00", "Count", 0), 1);
  EXPECT_TRUE(QDir(dest).isEmpty() || !QDir(dest).exists());  // no pass ran
}

// A task whose destination is relative, and a log folder of the main
// program's settings that is relative, are not used: nothing is made in
// the folder the program runs in (its HOME here), the entry is left out,
// and the daily log stays in the settings folder. The good entry beside it
// is still backed up.
TEST_F(Watchdog, RelativeDestinationAndLogFolderAreNotUsed) {
  const QString home = homeDir();
  QDir().mkpath(home + "/cvlogs");
  QDir(home + "/cvbackup").removeRecursively();
  const QString other = root + "/other";
  QDir().mkpath(other);
  writeFile(src + "/old.txt", "o");
  writeFile(other + "/old.txt", "o");
  writeFile(root + "/relative.buj",
            QString("[Global]\nDestination=cvbackup/here\nDestMode=1\nDirCount=1\n[Dir000]\n"
                    "Source=%1\nBackupMode=1\n")
                .arg(other)
                .toUtf8());
  writeFile(settings + "/Corvane.ini", "[Config]\r\nProtDir=cvlogs\r\n");
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(settings + "/CvWatchdog.ini", false);
  ini.WriteBool("Config", "WriteLog", true);
  ini.WriteInteger("Config", "Count", 2);
  ini.WriteInteger("Monitor00", "Count", 1);
  ini.WriteString("Monitor00", "File000", "old.txt");
  ini.WriteString("Monitor01", "BackupTask", root + "/relative.buj");
  ini.WriteString("Monitor01", "Directory", other);
  ini.WriteInteger("Monitor01", "Count", 1);
  ini.WriteString("Monitor01", "File000", "old.txt");
  ini.UpdateFile();
  QProcess *watchdog = StartWatchdog();
  ASSERT_NE(watchdog, nullptr);
  ASSERT_FALSE(AwaitCopy("old.txt", "o").isEmpty());
  kill(pid_t(watchdog->processId()), SIGTERM);
  ASSERT_TRUE(watchdog->waitForFinished(Ceiling));
  EXPECT_FALSE(QFileInfo::exists(home + "/cvbackup"));
  EXPECT_TRUE(QDir(home + "/cvlogs").isEmpty());
  const QStringList logs = QDir(settings).entryList({"CvWatchdog *.log"}, QDir::Files);
  ASSERT_EQ(logs.size(), 1);
  EXPECT_TRUE(
      QString::fromUtf8(readFile(settings + "/" + logs[0])).contains("need to be backed up"));
  QDir(home + "/cvlogs").removeRecursively();
}
