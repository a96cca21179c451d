// The update check's settings in "Corvane.cfg" and the weekly rhythm.

#include "IniFileUtils.h"
#include "TestEnv.h"
#include "UpdateSettings.h"

#include <gtest/gtest.h>

using namespace TestEnv;

// The number counts days from 30 December 1899, so 45641 is 15 December 2024. Only the part before
// the semicolon is read, with blanks around it allowed. A zero gives an invalid date, although the
// text behind it names a real day, and so does text without a number.
TEST(UpdateSettings, LastCheckValue) {
  EXPECT_EQ(LastCheckText(QDate(2024, 12, 15)), "45641 ; 2024-12-15");
  EXPECT_EQ(ReadLastCheck("45641 ; 2024-12-15"), QDate(2024, 12, 15));
  EXPECT_EQ(ReadLastCheck(" 45641;anything"), QDate(2024, 12, 15));
  EXPECT_FALSE(ReadLastCheck("0 ; 1899-12-30").isValid());
  EXPECT_FALSE(ReadLastCheck("soon").isValid());
  EXPECT_FALSE(ReadLastCheck("").isValid());
}

// In these rows a check is due after seven days if today is the chosen weekday, and from eight
// days on whatever the day. Record is the latest chosen weekday up to today, not today itself. So
// a check on Thursday, day 8, records day 7, and the Wednesday on day 14 is again seven days on;
// recording the Thursday would leave only six.
TEST(UpdateSettings, WeeklyRhythm) {
  // 11 December 2024 was a Wednesday (day 3).
  const QDate wed(2024, 12, 11);
  const struct {
    int Day;
    QDate Last, Today;
    bool Due;
    // An invalid date is expected where no check is due.
    QDate Record;
  } cases[] = {
      {3, wed, wed.addDays(7), true, wed.addDays(7)},
      // Thursday, 8 days on: due, and the Wednesday before is recorded.
      {3, wed, wed.addDays(8), true, wed.addDays(7)},
      {3, wed.addDays(1), wed.addDays(8), false, {}},
      {3, wed.addDays(1), wed.addDays(7), false, {}},
      {3, wed, wed.addDays(6), false, {}},
      // Long ago: due on any day, the last Wednesday recorded.
      {3, wed, wed.addDays(30), true, wed.addDays(28)},
      {5, wed, wed.addDays(9), true, wed.addDays(9)},
      {5, wed, wed.addDays(15), true, wed.addDays(9)},
  };
  for (const auto &c : cases) {
    const TWeeklyCheck check = WeeklyCheckDue(c.Day, c.Last, c.Today);
    EXPECT_EQ(check.Due, c.Due) << c.Today.toString().toStdString();
    EXPECT_EQ(check.Record, c.Record) << c.Today.toString().toStdString();
  }
}

TEST(UpdateSettings, DeclinedVersionIsNotOfferedAgain) {
  EXPECT_EQ(WeeklyCompareVersion("6.5.0.0", "6.4.0.0"), "6.5.0.0");
  EXPECT_EQ(WeeklyCompareVersion("6.4", "6.4.0.0"), "6.4");
  EXPECT_EQ(WeeklyCompareVersion("6.3.9", "6.4.0.0"), "6.4.0.0");
  EXPECT_EQ(WeeklyCompareVersion("", "6.4.0.0"), "6.4.0.0");
}

TEST(UpdateSettings, LoadWritesYesterdayAndReadsOlderKeys) {
  const QString cfg = makeTempDir("cfg") + "/Corvane.cfg";
  // This text has no LastCheck and no clean-up key, only the older hash key, and a WeekDay out of
  // range that must be read as 0.
  writeFile(cfg,
            "[Updates]\nUseMd5Checksum=1\nWeekDay=9\nAutoUpdate=0\nDownloadDir=/dl/\n"
            "LastCheckedVersion=6.9\n[Proxy]\nUseProxy=1\nServer=proxy.example\nPort=3128\n");
  TUpdateSettings u;
  TCvStartSettings start;
  // Set to true so that AutoUpdate=0 in the file has something to change.
  start.CheckUpdates = true;
  const QDate today(2024, 12, 16);
  LoadUpdateSettings(cfg, u, start, today);
  EXPECT_EQ(u.CheckHash, 1);
  EXPECT_EQ(u.UpdateDay, 0);
  EXPECT_TRUE(u.CleanUpDl);
  EXPECT_EQ(u.DownloadDir, "/dl/");
  EXPECT_EQ(u.LastCheckedVersion, "6.9");
  EXPECT_FALSE(start.CheckUpdates);
  EXPECT_TRUE(start.ProxySettings.UseProxy);
  EXPECT_EQ(start.ProxySettings.Server, "proxy.example");
  EXPECT_EQ(start.ProxySettings.Port, 3128);
  // Without a stored date the day before today is taken: 16 December gives the 15th. The next line
  // checks that it was also written to the file.
  EXPECT_EQ(u.LastUpdateCheck, QDate(2024, 12, 15));
  EXPECT_EQ(ReadIniString(cfg, "Updates", "LastCheck", ""), "45641 ; 2024-12-15");

  // Both hash keys missing: SHA-256; "UseHashCheck" wins over the older key.
  writeFile(cfg, "[Updates]\nLastCheck=45600 ; x\n");
  TUpdateSettings fresh;
  LoadUpdateSettings(cfg, fresh, start, today);
  EXPECT_EQ(fresh.CheckHash, 2);
  EXPECT_EQ(fresh.LastUpdateCheck, QDate(1899, 12, 30).addDays(45600));
  writeFile(cfg, "[Updates]\nUseHashCheck=0\nUseMd5Checksum=1\n");
  LoadUpdateSettings(cfg, fresh, start, today);
  EXPECT_EQ(fresh.CheckHash, 0);

  // The writers.
  fresh.DownloadDir = "/home/u/Setup/";
  // The values differ from those a file without the keys gives (true and 2), so a writer that left
  // them out would be noticed.
  fresh.CleanUpDl = false;
  fresh.CheckHash = 1;
  SaveDownloadSettings(cfg, fresh, "7.0.0.0");
  SaveUpdateDay(cfg, 4);
  // A new object, so the values can only come from the file.
  TUpdateSettings back;
  LoadUpdateSettings(cfg, back, start, today);
  EXPECT_EQ(back.DownloadDir, "/home/u/Setup/");
  EXPECT_FALSE(back.CleanUpDl);
  EXPECT_EQ(back.CheckHash, 1);
  EXPECT_EQ(back.LastCheckedVersion, "7.0.0.0");
  EXPECT_EQ(back.UpdateDay, 4);
}

// Without a file the objects keep their values: no date for yesterday is filled in, unlike for a
// file that lacks the key.
TEST(UpdateSettings, MissingFileChangesNothing) {
  TUpdateSettings u;
  TCvStartSettings start;
  start.CheckUpdates = true;
  LoadUpdateSettings(makeTempDir("none") + "/Corvane.cfg", u, start, QDate(2024, 1, 2));
  EXPECT_FALSE(u.LastUpdateCheck.isValid());
  EXPECT_EQ(u.CheckHash, 2);
  EXPECT_TRUE(start.CheckUpdates);
}
