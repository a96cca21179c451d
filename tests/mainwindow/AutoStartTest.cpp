// An automatic start ("-auto") in the test process with the program's
// automatic backups and a fake backup run: the slots of the settings file,
// the due ones run, their states written back, the program staying for its
// log-off slot and running it when the session ends, and the autostart
// entry following the slots.

#include "AutoTask.h"
#include "IniFileUtils.h"
#include "ProgramAutoBackups.h"
#include "StartTestHelpers.h"
#include "TestEnv.h"
#include "WinShell.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {

// A settings file with these slots ("Name", "Mode" and further lines).
QString SettingsWith(const QList<QStringList> &Slots) {
  QString text = QStringLiteral("[Config]\r\nTaskCount=16\r\n");
  for (qsizetype i = 0; i < Slots.size(); ++i)
    text += QStringLiteral("[AutoTask%1]\r\n").arg(i) + Slots[i].join("\r\n") + "\r\n";
  const QString file = TestEnv::makeTempDir() + "/Corvane.ini";
  TestEnv::writeFile(file, text.toUtf8());
  return file;
}

QString Today() { return QString::number(DayNumberOf(QDate::currentDate())); }

}  // namespace

TEST(AutoStart, RunsTheDueSlotsAndWritesTheirState) {
  const QString dir = TaskFolder();
  const QString logon = WriteTask(dir, "logon.buj"), daily = WriteTask(dir, "daily.buj"),
                logoff = WriteTask(dir, "logoff.buj"), off = WriteTask(dir, "off.buj");
  const QString ini = SettingsWith({{"Name=" + logon, "Mode=1"},
                                    {"Name=" + daily, "Mode=2", "LastDate=" + Today()},
                                    {"Name=" + logoff, "Mode=4"},
                                    {"Name=" + off, "Mode=0"}});
  TStartFixture f;
  QStringList runs;
  f.Job = [&](const TBackupJobCall &Call) {
    runs << QFileInfo(Call.TaskPath).fileName() + "#" + QString::number(Call.Nr);
    return TBackupJobResult{brOK, bsOK, 0, QDateTime::currentDateTime(), {}};
  };
  f.Prepare({"-auto", "-ini:" + ini});
  f.Frame.ProgramFile = CV_BINARY_DIR "/bin/Corvane";
  const QString link = GetStartupFolder() + "/Corvane.desktop";
  QFile::remove(link);
  ProgramSettings.StartSettings.StartupDelay = 0;
  EXPECT_TRUE(f.Frame.Settings.LogOffActive);
  EXPECT_TRUE(f.Frame.Settings.AutoActive);
  ASSERT_TRUE(f.Run());
  EXPECT_EQ(runs, QStringList{"logon.buj#1"});
  // The log-off slot keeps the program waiting, with the timer running.
  EXPECT_TRUE(f.Stayed);
  EXPECT_TRUE(f.AutoBackups->Timer().isActive());
  EXPECT_EQ(ReadIniString(ini, "AutoTask0", "ErrorStatus", "-"), "0");
  EXPECT_TRUE(ReadIniString(ini, "AutoTask0", "LastDate", "-").startsWith(Today() + " ; "));
  EXPECT_EQ(ReadIniString(ini, "AutoTask1", "ErrorStatus", "-"), "-");

  // The slots go back with the settings.
  ASSERT_TRUE(f.Frame.Settings.SaveToIni());
  TUnicodeIniFile saved = TUnicodeIniFile::CreateForRead(ini);
  EXPECT_EQ(saved.ReadString("AutoTask2", "Name", "-"), logoff);
  EXPECT_EQ(saved.ReadString("AutoTask2", "Mode", "-"), "4");
  EXPECT_EQ(saved.ReadString("AutoTask2", "WeekDay", "-"), "639");  // 127 + 512
  EXPECT_EQ(saved.ReadString("AutoTask5", "Name", "-"), "");

  // Staying resident, the start wrote its autostart entry: "-auto" while a
  // slot is active.
  QString target, arguments, workDir, description;
  ASSERT_TRUE(ReadShellLink(link, target, arguments, workDir, description));
  EXPECT_EQ(target, f.Frame.ProgramFile);
  EXPECT_EQ(arguments, "-auto");
  EXPECT_EQ(UpdateProgramAutostartLink(f.Frame), TAutostartChange::Unchanged);

  // "disable" leaves it alone; without an active slot it goes.
  for (TAutoStart &kind : f.Frame.Settings.AutoTaskKinds) kind = asNone;
  for (int i = 0; i < TAutoTaskList::Count; ++i) f.Frame.AutoTasks[i].BuProcess = asNone;
  f.Frame.Settings.SysTray = false;
  f.Frame.Options.NoAutoMenu = true;
  EXPECT_EQ(UpdateProgramAutostartLink(f.Frame), TAutostartChange::Unchanged);
  EXPECT_TRUE(QFileInfo::exists(link));
  f.Frame.Options.NoAutoMenu = false;
  EXPECT_EQ(UpdateProgramAutostartLink(f.Frame), TAutostartChange::Removed);
  EXPECT_FALSE(QFileInfo::exists(link));
}

TEST(AutoStart, TheTimerStopsForSleepAndRunsAgainAfterWaking) {
  const QString dir = TaskFolder();
  const QString ini =
      SettingsWith({{"Name=" + WriteTask(dir, "evening.buj"), "Mode=3", "BackupTime=0"}});
  TStartFixture f;
  f.Job = [](const TBackupJobCall &) {
    return TBackupJobResult{brOK, bsOK, 0, QDateTime::currentDateTime(), {}};
  };
  f.Prepare({"-auto", "-ini:" + ini});
  ProgramSettings.StartSettings.StartupDelay = 0;
  ASSERT_TRUE(f.Run());
  ASSERT_TRUE(f.Stayed);
  QTimer &timer = f.AutoBackups->Timer();
  EXPECT_TRUE(timer.isActive());
  emit f.End->SleepStarting();
  EXPECT_FALSE(timer.isActive());
  emit f.End->ResumeDelayElapsed();
  EXPECT_TRUE(timer.isActive());
}

TEST(AutoStart, TheEndOfTheSessionRunsTheLogoffSlotsThenTheProgramEnds) {
  const QString dir = TaskFolder();
  const QString ini =
      SettingsWith({{"Name=" + WriteTask(dir, "logoff.buj"), "Mode=4", "BackupTime=0"}});
  TStartFixture f;
  QStringList runs;
  f.Job = [&](const TBackupJobCall &Call) {
    runs << QFileInfo(Call.TaskPath).fileName();
    return TBackupJobResult{brOK, bsOK, 0, QDateTime::currentDateTime(), {}};
  };
  f.Prepare({"-auto", "-ini:" + ini});
  ProgramSettings.StartSettings.StartupDelay = 0;
  ASSERT_TRUE(f.Run());
  ASSERT_TRUE(f.Stayed);
  EXPECT_TRUE(runs.isEmpty());
  f.End->DownTask = true;  // whatever was pending: the session ends by itself
  f.End->SessionTerminated();
  QEventLoop loop;
  QObject::connect(f.End.get(), &TProgramEnd::EndRequested, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  if (!f.End->EndRequestedOnce()) loop.exec();
  EXPECT_TRUE(f.End->EndRequestedOnce());
  EXPECT_EQ(runs, QStringList{"logoff.buj"});
  EXPECT_FALSE(f.End->DownTask);
  EXPECT_TRUE(f.End->CanEndSession);
  EXPECT_EQ(ReadIniString(ini, "AutoTask0", "ErrorStatus", "-"), "0");
}
