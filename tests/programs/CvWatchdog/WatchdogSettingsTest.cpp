// The watchdog's settings file, the interval controls and the countdown.
#include "WatchdogMonitor.h"
#include "WatchdogSettings.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace TestEnv;

// Checks how the watchdog turns intervals into control values and countdown text, and how its
// entries pass through the settings file. The file tests each work in a fresh temporary folder:
// one saves a monitor and reads it into a second, empty one, the others read hand-written files
// with entries that must be dropped or values that must be merged. Reading is where bad input is
// filtered, so the expected counts are often lower than what was put in.
TEST(WatchdogSettings, IntervalsAreShownInTheirLargestWholeUnit) {
  struct Case {
    int Seconds;
    TIntervalSetting Expected;
  };
  // 7250 s becomes 2 hours and the odd 50 s are dropped; 500 s becomes 8 minutes. The two numbers
  // after the value are its bounds: 2 s is raised to 5, and 86400 s, which is 24 hours, is cut to
  // 12. An interval of -1 shows 10 minutes.
  const Case cases[] = {
      {7250, {iuHours, 2, 1, 12, 1}},   {500, {iuMinutes, 8, 1, 360, 1}},
      {90, {iuSeconds, 90, 5, 295, 5}}, {1800, {iuMinutes, 30, 1, 360, 1}},
      {-1, {iuMinutes, 10, 1, 360, 1}}, {3600, {iuHours, 1, 1, 12, 1}},
      {2, {iuSeconds, 5, 5, 295, 5}},   {86400, {iuHours, 12, 1, 12, 1}},
  };
  for (const Case &c : cases) {
    const TIntervalSetting s = IntervalSettingOf(c.Seconds);
    EXPECT_TRUE(s == c.Expected) << c.Seconds << ": unit " << s.Unit << " value " << s.Value;
  }
  // The way back multiplies only what is shown, so 7250 s shown as 2 hours returns as 7200.
  // Without the periodic pass the result is -1, whatever unit and value are set.
  EXPECT_EQ(IntervalSecondsOf(true, iuHours, 2), 7200);
  EXPECT_EQ(IntervalSecondsOf(true, iuMinutes, 8), 480);
  EXPECT_EQ(IntervalSecondsOf(false, iuMinutes, 8), -1);
}

TEST(WatchdogSettings, TheCountdownText) {
  EXPECT_EQ(TimeLeftText(true, 3660), "1 h 1 m");
  // 725 s is 12 minutes and 5 seconds, but the seconds are left out here, while 65 s still shows
  // them.
  EXPECT_EQ(TimeLeftText(true, 725), "12 m");
  EXPECT_EQ(TimeLeftText(true, 65), "1 m 5 s");
  EXPECT_EQ(TimeLeftText(true, 45), "45 s");
  EXPECT_EQ(TimeLeftText(false, 45), "on demand");
}

TEST(WatchdogSettings, EntriesAndPendingFilesSurviveARestart) {
  const QString dir = makeTempDir("wds");
  const QString ini = dir + "/CvWatchdog.ini";
  writeFile(dir + "/t.buj", "[Global]\n");
  TWatchdogMonitor monitor;
  // Two entries more than the 25 that survive. They share one task file, which has to exist
  // because entries without one are dropped on reading.
  for (int i = 0; i < 27; ++i) monitor.AddTask(dir + "/t.buj", dir + "/src" + QString::number(i));
  monitor.Task(0)->RetainBak = 3;
  monitor.Task(0)->FileList.Add("sub/a.txt");
  monitor.Task(0)->FileList.Add("b c.txt");
  monitor.Task(1)->MonStatus = mtInvalid;
  TWatchdogConfig config;
  config.Interval = 90;
  config.SysTray = true;
  config.JobDir = dir + "/jobs/";
  // The old content must vanish, which shows that saving replaces the file and does not merge into
  // it.
  writeFile(ini, "[Global]\r\nOld=1\r\n");
  SaveWatchdogSettings(ini, config, monitor);
  EXPECT_FALSE(QString::fromUtf8(readFile(ini)).contains("Old=1"));

  TWatchdogMonitor read;
  TWatchdogConfig back;
  ReadWatchdogSettings(ini, back, read);
  ASSERT_EQ(read.TaskCount(), 25);  // at most 25 survive
  EXPECT_EQ(read.Task(0)->RetainBak, 3);
  // The names come back in sorted order, not in the order they were added.
  EXPECT_EQ(read.Task(0)->FileList.Items(), (QStringList{"b c.txt", "sub/a.txt"}));
  EXPECT_EQ(read.FileCount(), 2);
  EXPECT_EQ(read.Task(1)->MonStatus, mtDisabled);  // saved as disabled
  EXPECT_EQ(read.Task(24)->Dir, dir + "/src24");
  EXPECT_EQ(back.Interval, 90);
  EXPECT_TRUE(back.SysTray);
  EXPECT_EQ(back.JobDir, dir + "/jobs/");
}

TEST(WatchdogSettings, EntriesWithoutTaskFileAndForeignNamesAreLeftOut) {
  const QString dir = makeTempDir("wds");
  const QString ini = dir + "/CvWatchdog.ini";
  writeFile(dir + "/t.buj", "[Global]\n");
  // Three entries: the first names a task file that does not exist, the second names none, and
  // only the third is usable. It then becomes Task(0), as the dropped ones leave no gap.
  writeFile(ini, ("[Config]\r\nCount=3\r\n[Monitor00]\r\nBackupTask=" + dir +
                  "/gone.buj\r\nDirectory=/x\r\n[Monitor01]\r\nBackupTask=\r\n[Monitor02]\r\n"
                  "BackupTask=" +
                  dir + "/t.buj\r\nDirectory=" + dir +
                  "\r\nCount=3\r\nFile000=../../etc/passwd\r\nFile001=/etc/passwd\r\n"
                  "File002=ok.txt\r\n")
                     .toUtf8());
  TWatchdogMonitor read;
  TWatchdogConfig back;
  ReadWatchdogSettings(ini, back, read);
  ASSERT_EQ(read.TaskCount(), 1);
  // A name that climbs out of the folder and an absolute one are both refused, yet reading goes on
  // to the next number and finds "ok.txt".
  EXPECT_EQ(read.Task(0)->FileList.Items(), QStringList{"ok.txt"});
  EXPECT_EQ(back.Interval, DefaultInterval);
}

TEST(WatchdogSettings, TheMainProgramsListsAreJoined) {
  const QString dir = makeTempDir("wds");
  writeFile(dir + "/Corvane.ini", ("[Config]\r\nNoCompress=xyz,ZIP\r\nProtDir=" + dir +
                                   "/logs\r\nShowNotifications=0\r\nDriveId=Box\r\n")
                                      .toUtf8());
  TMainProgramSettings s = ReadMainProgramSettings(dir);
  EXPECT_TRUE(s.NoCompress.contains("xyz"));
  // "ZIP" from the settings must not add a second "zip" in another case. Every "zipx" also
  // contains "zip", so its occurrences are added to the single one expected.
  EXPECT_EQ(s.NoCompress.count("zip", Qt::CaseInsensitive), 1 + s.NoCompress.count("zipx"));
  EXPECT_EQ(s.LogDir, dir);  // "ProtDir" does not exist
  EXPECT_FALSE(s.ShowNotifications);
  EXPECT_EQ(s.DriveId, "Box");
  // The same settings give another log folder once "logs" exists: the folder is looked for at each
  // read.
  QDir().mkpath(dir + "/logs");
  EXPECT_EQ(ReadMainProgramSettings(dir).LogDir, dir + "/logs");
}
