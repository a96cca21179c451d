// The real program in automatic mode, in the private home of the test: it
// runs only the due slots (the backup run itself is not built yet, so each
// says so and fails), writes their states into "AutoTaskN" and puts its
// entry into the autostart folder; resident, it runs its log-off slots when
// the session stops it.

#include "AutoTask.h"
#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

const QString Program = QStringLiteral(CV_BINARY_DIR "/bin/Corvane");

}  // namespace

TEST(AutoE2e, AutomaticStartRunsTheDueSlotsAndKeepsItsAutostartEntry) {
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + "/due.buj", "[Global]\r\n");
  TestEnv::writeFile(dir + "/done today.buj", "[Global]\r\n");
  const QString today = QString::number(DayNumberOf(QDate::currentDate()));
  const QString ini = dir + "/Corvane.ini";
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
  const QString link = TestEnv::homeDir() + "/.config/autostart/Corvane.desktop";
  QFile::remove(link);

  const TestEnv::RunResult r = TestEnv::run(Program, {"-auto", "-ini:" + ini});
  EXPECT_EQ(r.exitCode, 70) << r.err.constData();
  EXPECT_EQ(r.err.count("not built yet"), 1) << r.err.constData();
  EXPECT_TRUE(r.err.contains(QString(dir + "/due.buj").toUtf8())) << r.err.constData();
  EXPECT_EQ(ReadIniString(ini, "AutoTask0", "ErrorStatus", "-"), "70");
  EXPECT_EQ(ReadIniString(ini, "AutoTask0", "LastDate", "-"), "-");  // no backup was made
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
  TestEnv::writeFile(dir + "/at logoff.buj", "[Global]\r\n");
  const QString ini = dir + "/Corvane.ini";
  // Not before 00:00: due at any log-off.
  TestEnv::writeFile(ini, ("[Config]\r\nTaskCount=16\r\nStartup=5\r\n"
                           "[AutoTask0]\r\nName=" +
                           dir +
                           "/at logoff.buj\r\nMode=4\r\n"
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
  EXPECT_EQ(p.exitCode(), 70) << err.constData();
  EXPECT_TRUE(err.contains(QString(dir + "/at logoff.buj").toUtf8())) << err.constData();
  EXPECT_EQ(ReadIniString(ini, "AutoTask0", "ErrorStatus", "-"), "70");
  // The failure is shown at the next automatic start: slot 1, exit code 70.
  EXPECT_EQ(ReadIniString(ini, "Config", "LastError", "-"), "170");
}
