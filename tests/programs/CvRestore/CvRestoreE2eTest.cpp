// CvRestore as a program: started on a folder, it shows that folder, keeps
// its opened copies in a private folder and, ended by the session, saves
// its settings and removes that folder.
#include "CompanionHarness.h"
#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>

using namespace TestEnv;

namespace {

// The entries of Dir whose names start with Prefix, once one is there (or
// the deadline of a program that never starts has passed).
QStringList WaitForEntry(const QString &Dir, const QString &Prefix) {
  QDeadlineTimer deadline(60000);
  QStringList found;
  while (!deadline.hasExpired()) {
    found = QDir(Dir).entryList({Prefix + "*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
    if (!found.isEmpty()) break;
    QThread::msleep(50);
  }
  return found;
}

QString FindFile(const QString &Dir, const QString &Name) {
  QDirIterator it(Dir, {Name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  return it.hasNext() ? it.next() : QString();
}

}  // namespace

TEST(CvRestoreE2e, StartsOnTheFolderOfPathAndEndsCleanlyAtTheSessionEnd) {
  CompanionHarness suite({"CvRestore"});
  const QString dir = makeTempDir("e2e");
  const QString backup = dir + "/backup folder";
  writeFile(backup + "/a.txt.gz", "not read");
  const QString temp = dir + "/tmp";
  QDir().mkpath(temp);
  suite.SetEnvironment("TMPDIR", temp);
  QProcess *program = suite.Start("CvRestore", {"-path:" + backup});
  ASSERT_NE(program, nullptr);
  const QStringList made = WaitForEntry(temp, "CvRestore-");
  ASSERT_EQ(made.size(), 1) << program->readAllStandardError().toStdString();
  EXPECT_EQ(QFileInfo(temp + "/" + made[0]).permissions() & 0x0077, 0) << "private folder";
  EXPECT_EQ(program->state(), QProcess::Running);

  program->terminate();
  ASSERT_TRUE(program->waitForFinished(60000));
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program->exitCode(), 0);
  EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  const QString ini = FindFile(homeDir(), "CvRestore.ini");
  ASSERT_FALSE(ini.isEmpty());
  const TUnicodeIniFile settings = TUnicodeIniFile::CreateForRead(ini);
  EXPECT_EQ(settings.ReadString("Config", "Source", QString()), backup);
  EXPECT_EQ(settings.ReadInteger("Config", "Mode", -1), 0);
}
