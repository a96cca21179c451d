// The real program in automatic mode, in the private home of the test: it
// runs only the due slots through the backup run, writes their states into
// "AutoTaskN" and puts its entry into the autostart folder; resident, it
// runs its log-off slots when the session stops it.

#include "AutoTask.h"
#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "IniFileUtils.h"
#include "MainProgramE2e.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

// A task file that backs up Dir/Name-src (one file) into Dir/Name-dest.
void WriteBackupTask(const QString &Dir, const QString &Name) {
  TestEnv::writeFile(Dir + "/" + Name + "-src/file.txt", Name.toUtf8());
  TBackupTaskModel task;
  task.Destination = Dir + "/" + Name + "-dest";
  TExtensionList entry;
  entry.VPath = entry.SPath = Dir + "/" + Name + "-src";
  entry.Selected = true;
  task.DirList.push_back(entry);
  QString error;
  ASSERT_TRUE(WriteTaskFile(task, Dir + "/" + Name + ".buj", nullptr, &error))
      << error.toStdString();
}

// The file of Name's task found somewhere below its destination.
bool BackedUp(const QString &Dir, const QString &Name) {
  QDirIterator it(Dir + "/" + Name + "-dest", {QStringLiteral("file.txt")}, QDir::Files,
                  QDirIterator::Subdirectories);
  return it.hasNext() && TestEnv::readFile(it.next()) == Name.toUtf8();
}

}  // namespace

TEST(AutoE2e, AutomaticStartRunsTheDueSlotsAndKeepsItsAutostartEntry) {
  QString dir, today, ini;
  const QString link = TestEnv::homeDir() + "/.config/autostart/Corvane.desktop";
  TestEnv::RunResult r;
  // The slots are set for the day the test begins on: a run that passes
  // midnight meets another day (its slot done "today" is due again) and is
  // made once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const QDate day = QDate::currentDate();
    dir = TestEnv::makeTempDir();
    WriteBackupTask(dir, QStringLiteral("due"));
    WriteBackupTask(dir, QStringLiteral("done today"));
    today = QString::number(DayNumberOf(day));
    ini = dir + "/Corvane.ini";
    TestEnv::writeFile(ini, ("[Config]\r\nTaskCount=16\r\nStartup=5\r\n"
                             "[AutoTask0]\r\nName=" +
                             dir +
                             "/due.buj\r\nMode=1\r\n"
                             "[AutoTask1]\r\nName=" +
                             dir +
                             "/done today.buj\r\nMode=2\r\n"
                             "LastDate=" +
                             today + "\r\n")
                                .toUtf8());
    QFile::remove(link);
    r = TestEnv::run(Program, {"-auto", "-ini:" + ini});
    if (QDate::currentDate() == day) break;
  }
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_TRUE(BackedUp(dir, QStringLiteral("due"))) << r.err.constData();
  EXPECT_FALSE(BackedUp(dir, QStringLiteral("done today")));
  EXPECT_EQ(ReadIniString(ini, "AutoTask0", "ErrorStatus", "-"), "0");
  EXPECT_TRUE(ReadIniString(ini, "AutoTask0", "LastDate", "-").startsWith(today + " "))
      << qPrintable(ReadIniString(ini, "AutoTask0", "LastDate", "-"));
  EXPECT_EQ(ReadIniString(ini, "AutoTask1", "ErrorStatus", "-"), "-");

  ASSERT_TRUE(QFileInfo::exists(link));
  const QString entry = QString::fromUtf8(TestEnv::readFile(link));
  EXPECT_TRUE(entry.contains("\nExec=" + Program + " -auto\n")) << qPrintable(entry);
  if (TestEnv::haveProgram("desktop-file-validate")) {
    const TestEnv::RunResult v = TestEnv::run("desktop-file-validate", {link});
    EXPECT_EQ(v.exitCode, 0) << v.out.constData() << v.err.constData();
  }
}

TEST(AutoE2e, AResidentStartRunsItsLogoffSlotsWhenTheSessionStopsIt) {
  const QString dir = TestEnv::makeTempDir();
  WriteBackupTask(dir, QStringLiteral("at logoff"));
  // A second slot whose task file has gone: its failure is what the next
  // automatic start shows.
  TestEnv::writeFile(dir + "/gone-src/file.txt", "gone");
  const QString ini = dir + "/Corvane.ini";
  // Not before 00:00: due at any log-off.
  TestEnv::writeFile(ini, ("[Config]\r\nTaskCount=16\r\nStartup=5\r\n"
                           "[AutoTask0]\r\nName=" +
                           dir +
                           "/at logoff.buj\r\nMode=4\r\n"
                           "BackupTime=0\r\n"
                           "[AutoTask1]\r\nName=" +
                           dir +
                           "/gone.buj\r\nMode=4\r\n"
                           "BackupTime=0\r\n")
                              .toUtf8());
  const QString link = TestEnv::homeDir() + "/.config/autostart/Corvane.desktop";
  QFile::remove(link);

  QProcess p;
  p.start(Program, {"-auto", "-ini:" + ini});
  ASSERT_TRUE(p.waitForStarted());
  // Resident: the log-off slot keeps it; it wrote its entry then.
  QElapsedTimer clock;
  clock.start();
  while (!QFileInfo::exists(link) && clock.elapsed() < 60000) QThread::msleep(100);
  ASSERT_TRUE(QFileInfo::exists(link)) << p.readAllStandardError().constData();
  EXPECT_EQ(p.state(), QProcess::Running);
  EXPECT_EQ(ReadIniString(ini, "AutoTask0", "ErrorStatus", "-"), "-");

  p.terminate();  // SIGTERM, as systemd stops the session
  ASSERT_TRUE(p.waitForFinished(60000));
  const QByteArray err = p.readAllStandardError();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  // The task file that does not exist: exit code 1.
  EXPECT_EQ(p.exitCode(), 1) << err.constData();
  EXPECT_TRUE(BackedUp(dir, QStringLiteral("at logoff"))) << err.constData();
  EXPECT_EQ(ReadIniString(ini, "AutoTask0", "ErrorStatus", "-"), "0");
  EXPECT_EQ(ReadIniString(ini, "AutoTask1", "ErrorStatus", "-"), "1");
  // The failure is shown at the next automatic start: slot 2, exit code 1.
  EXPECT_EQ(ReadIniString(ini, "Config", "LastError", "-"), "201");
}

// A slot with an alternating cycle, run on request ("-force #1"): the step
// of the day chooses the folder and the kind (BDnnF the full backup of step
// 1, BDnnD a differential one), and the step it ran is written back.
TEST(AutoE2e, CycleSlotChoosesItsFolderAndKind) {
  const QString dir = TestEnv::makeTempDir();
  WriteBackupTask(dir, QStringLiteral("cycle"));
  const QString ini = dir + "/Corvane.ini";
  // Seven daily steps, the first a full backup, the others differential;
  // the cycle has begun, so no catch-up run comes first.
  TestEnv::writeFile(ini, ("[Config]\r\nTaskCount=16\r\n"
                           "[AutoTask0]\r\nName=" +
                           dir +
                           "/cycle.buj\r\nCaption=Cycle\r\nMode=7\r\n"
                           "StepMode=1\r\nSchedMode=1\r\nCycles=7\r\nActCycle=1\r\n"
                           "LastCycle=1\r\n")
                              .toUtf8());
  const TestEnv::RunResult r =
      TestEnv::run(Program, {"-force", "#1", "-prompt:quiet", "-ini:" + ini});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(ReadIniString(ini, "AutoTask0", "ErrorStatus", "-"), "0");
  const int step = ReadIniString(ini, "AutoTask0", "LastCycle", "-").section(u';', 0, 0).toInt();
  ASSERT_TRUE(step >= 1 && step <= 7) << step;
  const QString folder = QStringLiteral("BD%1%2")
                             .arg(step, 2, 10, QLatin1Char('0'))
                             .arg(step == 1 ? QStringLiteral("F") : QStringLiteral("D"));
  const QString dest = dir + "/cycle-dest/";
  EXPECT_EQ(QDir(dest).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{folder});
  EXPECT_TRUE(QFileInfo::exists(dest + folder + "/$TimeStamp.cvu"));
  QDirIterator it(dest + folder, {QStringLiteral("file.txt")}, QDir::Files,
                  QDirIterator::Subdirectories);
  EXPECT_TRUE(it.hasNext());
}
