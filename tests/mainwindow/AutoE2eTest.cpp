// The real program in automatic mode, in the private home of the test: it
// runs only the due slots (the backup run itself is not built yet, so each
// says so and fails), writes their states into "AutoTaskN" and puts its
// entry into the autostart folder.

#include "AutoTask.h"
#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFileInfo>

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
