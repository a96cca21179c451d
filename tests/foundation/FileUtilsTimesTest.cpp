/*
 * Converts times between Unix, file, Qt and DOS forms, then writes timestamps to real files and
 * folders and reads them back. The zone is fixed to Berlin before the tests run, so local values
 * are one hour ahead of UTC in winter and two in summer. Small helpers build the expected value in
 * each form. File times count ticks of 100 ns from 1601 and carry the nanoseconds below a tick in
 * a separate field, which must survive conversion and storage. The rest concerns limits: dates a
 * form cannot hold, invalid values and times in the future.
 */
#include "FileStat.h"
#include "FileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <ctime>

// Local time is Berlin in this program, so that local and UTC forms differ
// (and summer time shows). Set before anything reads the zone.
static const bool kZoneSet = [] {
  // Runs during static initialisation, before main starts the tests. The variable has to be set
  // before tzset, which makes the C library read it.
  qputenv("TZ", "Europe/Berlin");
  tzset();
  return true;
}();

namespace {

QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}
QDateTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Qt dates stop at milliseconds, so the nanoseconds below one tick are added by hand.
FILETIME Ft(const QDateTime &dt, uint8_t ns = 0) {
  FILETIME f = DateTimeToFileTime(dt);
  f.SubTickNs = ns;
  return f;
}

// Packs the fields from the top: 7 bits for the year since 1980, 4 for the month, 5 for the day, 5
// for the hour, 6 for the minute and 5 for half the seconds. The second 7 is stored as 3 and reads
// back as 6. The shifts are unsigned because from 2044 on (64 << 25) the year reaches the sign
// bit.
int Dos(int y, int mo, int d, int h, int mi, int s) {
  return int(uint32_t(y - 1980) << 25 | uint32_t(mo) << 21 | uint32_t(d) << 16 | uint32_t(h) << 11 |
             uint32_t(mi) << 5 | uint32_t(s / 2));
}

}  // namespace

TEST(FileUtilsTimes, UnixTimes) {
  ASSERT_TRUE(kZoneSet);
  EXPECT_EQ(DateTimeToUnixTime(Utc(1970, 1, 1, 12)), 43200);
  EXPECT_EQ(UnixTimeToDateTime(86400), Utc(1970, 1, 2));
  EXPECT_EQ(DateTimeToUnixTime(Utc(1970, 1, 1, 0, 0, 0, 500)), 1);  // rounded
  // 01:00 in Berlin in winter is midnight UTC.
  EXPECT_EQ(DateTimeToUnixTime(Local(1970, 1, 1, 1)), 0);           // the same instant
  EXPECT_EQ(FileTimeToUnixTime(Ft(Utc(2001, 9, 9, 1, 46, 40))), 1000000000);
  EXPECT_EQ(UnixTimeToFileTime(1000000000), Ft(Utc(2001, 9, 9, 1, 46, 40)));
  EXPECT_EQ(UnixTimeToFileTime(0).Ticks(), FileTimeUnixEpoch);
  // The count gives what the date made of it gives, at the ends of the dates
  // there are, before 1970 and at half seconds.
  for (const QDateTime &t : {Utc(1601, 1, 1), Utc(1969, 12, 31, 23, 59, 59, 500),
                             Utc(1969, 12, 31, 23, 59, 59, 499), Utc(1970, 1, 1, 0, 0, 0, 499),
                             Utc(2024, 2, 29, 12, 0, 0, 500), Utc(9999, 12, 31, 23, 59, 59, 999)}) {
    SCOPED_TRACE(t.toString(Qt::ISODateWithMs).toStdString());
    // Half seconds before 1970 are the hard case: the count is negative there, and a division that
    // cuts towards zero goes the other way than after 1970.
    EXPECT_EQ(FileTimeToUnixTime(Ft(t)), DateTimeToUnixTime(t));
  }
  // A count beyond them stands for now, as its date does.
  const FILETIME beyond =
      FILETIME::FromTicks(DateTimeToFileTime(Utc(9999, 12, 31, 23, 59, 59, 999)).Ticks() + 10000);
  // 10000 ticks are 1 ms, just past the last date allowed. The margin of 5 seconds covers the time
  // between the two readings of the clock.
  EXPECT_NEAR(double(FileTimeToUnixTime(beyond)), double(QDateTime::currentSecsSinceEpoch()), 5.0);
}

TEST(FileUtilsTimes, FileTimesAndDateTimes) {
  const FILETIME ft = Ft(Utc(2024, 7, 1, 10, 30, 15, 250));
  QDateTime dt;
  ASSERT_TRUE(TryFileTimeToDateTime(ft, dt));
  EXPECT_EQ(dt, Utc(2024, 7, 1, 10, 30, 15, 250));
  EXPECT_EQ(dt.timeSpec(), Qt::UTC);
  ASSERT_TRUE(TryFileTimeToLocalDateTime(ft, dt));
  EXPECT_EQ(dt.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(dt.time(), QTime(12, 30, 15, 250));  // summer time in Berlin
  EXPECT_EQ(LocalDateTimeToFileTime(dt), ft);
  EXPECT_EQ(DateTimeToFileTime(Utc(1601, 1, 1)).Ticks(), 0u);
  // An invalid date gives 0 ticks, the same as 1601-01-01, so the two cannot be told apart
  // afterwards.
  EXPECT_EQ(DateTimeToFileTime(QDateTime()).Ticks(), 0u);

  // Invalid file times: now, 1980-01-01, "???".
  const FILETIME bad = FILETIME::FromTicks(1ULL << 63);
  // The clock is read before and after the call, because on failure dt is still filled, with the
  // current time.
  const QDateTime before = QDateTime::currentDateTimeUtc();
  EXPECT_FALSE(TryFileTimeToDateTime(bad, dt));
  EXPECT_GE(dt, before);
  EXPECT_LE(dt, QDateTime::currentDateTimeUtc());
  // The local form falls back to a fixed date and not to the current time as above.
  EXPECT_EQ(FileTimeToLocalDateTime(bad), Local(1980, 1, 1));
  EXPECT_EQ(FileTimeToStr(bad), QStringLiteral("???"));
  EXPECT_TRUE(FileTimeToStr(ft).endsWith(QStringLiteral("10:30:15")));  // the UTC fields
  EXPECT_EQ(NullFileTime().Ticks(), 0u);
}

TEST(FileUtilsTimes, LocalFileTimesKeepTheSubTickNanoseconds) {
  const FILETIME winter = Ft(Utc(2024, 1, 15, 8), 42);
  const FILETIME summer = Ft(Utc(2024, 7, 15, 8), 7);
  // Winter adds one hour (8 to 9) and summer two (8 to 10). The 42 and 7 ns must come through
  // unchanged.
  EXPECT_EQ(FileTimeToLocalFileTime(winter), Ft(Utc(2024, 1, 15, 9), 42));
  EXPECT_EQ(FileTimeToLocalFileTime(summer), Ft(Utc(2024, 7, 15, 10), 7));
  EXPECT_EQ(LocalFileTimeToFileTime(FileTimeToLocalFileTime(winter)), winter);
  EXPECT_EQ(LocalFileTimeToFileTime(FileTimeToLocalFileTime(summer)), summer);
}

TEST(FileUtilsTimes, DosTimes) {
  // Local fields, two-second steps, years 1980 to 2107.
  const FILETIME ft = LocalDateTimeToFileTime(Local(2010, 3, 4, 5, 6, 7));
  EXPECT_EQ(FileTimeToLocalDosTime(ft), Dos(2010, 3, 4, 5, 6, 6));
  // 05:06 in Berlin on 4 March is 04:06 UTC.
  EXPECT_EQ(FileTimeToDosTime(ft), Dos(2010, 3, 4, 4, 6, 6));  // UTC fields
  EXPECT_EQ(DosTimeToDateTime(Dos(2010, 3, 4, 5, 6, 6)), Local(2010, 3, 4, 5, 6, 6));
  // Zero has month 0 and day 0, which is no date. Like 30 February below, it falls back to the
  // first DOS day.
  EXPECT_EQ(DosTimeToDateTime(0), Local(1980, 1, 1));
  EXPECT_EQ(DosTimeToDateTime(Dos(2010, 2, 30, 0, 0, 0)), Local(1980, 1, 1));
  // 01:00 in Berlin is midnight UTC, and 3652 days of 86400 seconds make 315532800.
  EXPECT_EQ(DosTimeToUnixTime(Dos(1980, 1, 1, 1, 0, 0)), 315532800);
  // Here zero stays 0 and does not become 1980 as it does in DosTimeToDateTime.
  EXPECT_EQ(DosTimeToUnixTime(0), 0);
  // Hours are converted once: every minute of an hour, in any order, also
  // around the changes of daylight saving time, reads as its own local time.
  for (const QDate day : {QDate(2021, 3, 28), QDate(2021, 10, 31), QDate(2024, 7, 1)})
    for (int h : {0, 1, 2, 3, 23})
      for (int m : {59, 0, 30, 1}) {
        // On 28 March the hour from 2 to 3 does not exist in Berlin, and on 31 October it comes
        // twice; Qt's answer is the measure for both. Minute 59 comes first so that a kept hour
        // cannot rely on starting at minute 0. The 8 seconds are even and survive the two-second
        // steps.
        const int dos = Dos(day.year(), day.month(), day.day(), h, m, 8);
        EXPECT_EQ(DosTimeToUnixTime(dos),
                  QDateTime(day, QTime(h, m, 8), Qt::LocalTime).toSecsSinceEpoch())
            << day.toString(Qt::ISODate).toStdString() << ' ' << h << ':' << m;
      }

  const int last = Dos(2107, 12, 31, 23, 59, 58);
  EXPECT_LT(last, 0);  // the year's top bit is the sign of a 32-bit integer
  EXPECT_EQ(DosTimeToDateTime(last), Local(2107, 12, 31, 23, 59, 58));
  // The odd second 59 is cut to 58, so this still fits.
  EXPECT_EQ(FileTimeToLocalDosTime(LocalDateTimeToFileTime(Local(2107, 12, 31, 23, 59, 59))), last);
  // A year outside the range gives -1. As late valid dates are negative too, callers have to
  // compare with -1 and not test the sign.
  EXPECT_EQ(FileTimeToLocalDosTime(LocalDateTimeToFileTime(Local(2108, 1, 1))), -1);
  EXPECT_EQ(FileTimeToLocalDosTime(LocalDateTimeToFileTime(Local(1979, 12, 31, 23, 59, 59))), -1);
  // The UTC form and DateTimeToDosTime give 0 for a date before 1980, not -1.
  EXPECT_EQ(FileTimeToDosTime(Ft(Utc(1979, 12, 31))), 0);
  EXPECT_EQ(DateTimeToDosTime(Local(1979, 12, 31)), 0);
  EXPECT_EQ(DateTimeToDosTime(Local(1980, 1, 1)), Dos(1980, 1, 1, 0, 0, 0));
}

TEST(FileUtilsTimes, TimestampsRoundTripToTheNanosecond) {
  const QString dir = TestEnv::makeTempDir();
  const QString a = dir + QStringLiteral("/a"), b = dir + QStringLiteral("/b");
  TestEnv::writeFile(a, "a");
  TestEnv::writeFile(b, "b");
  TFileTimestamps ts;
  ts.Valid = true;
  ts.CreationTime = Ft(Utc(2000, 1, 1), 1);
  ts.LastAccessTime = Ft(Utc(2020, 2, 2, 2, 2, 2, 222), 33);
  // 555 ms and 99 ns make 555000099 ns within the second. The check passes only where the file
  // system stores single nanoseconds.
  ts.LastWriteTime = Ft(Utc(2019, 5, 5, 5, 5, 5, 555), 99);
  // The creation time cannot be set on Linux: skipped without an error.
  ASSERT_EQ(SetFileTimestamps(a, ts, true, true, true), 0);
  const TFileTimestamps got = GetTimestamps(a, false, true);
  ASSERT_TRUE(got.Valid);
  EXPECT_EQ(got.LastWriteTime, ts.LastWriteTime);
  EXPECT_EQ(got.LastAccessTime, ts.LastAccessTime);

  // Carried from one file to another, exact.
  ASSERT_EQ(SetFileTimestamps(b, got, true, true, true), 0);
  const TFileTimestamps copy = GetTimestamps(b, false, true);
  EXPECT_EQ(copy.LastWriteTime, got.LastWriteTime);
  EXPECT_EQ(copy.LastAccessTime, got.LastAccessTime);

  // Without AllTimes only the write time changes.
  TFileTimestamps other = ts;
  other.LastWriteTime = Ft(Utc(2018, 1, 1));
  other.LastAccessTime = Ft(Utc(2017, 1, 1));
  // The second flag is AllTimes. With it off, the access time in the record is ignored and the one
  // copied before stays.
  ASSERT_EQ(SetFileTimestamps(b, other, true, false, true), 0);
  EXPECT_EQ(GetTimestamps(b, false, true).LastWriteTime, other.LastWriteTime);
  EXPECT_EQ(GetTimestamps(b, false, true).LastAccessTime, got.LastAccessTime);

  // The folder form and the kind check.
  EXPECT_FALSE(GetTimestamps(a, true, true).Valid);
  EXPECT_TRUE(GetDirTimestamps(dir, true).Valid);
  EXPECT_FALSE(GetTimestamps(dir + QStringLiteral("/missing"), false, true).Valid);
  EXPECT_EQ(SetFileTimestamps(dir + QStringLiteral("/missing"), ts, true, true, true), 2);
}

TEST(FileUtilsTimes, FutureAndInvalidTimesBecomeNow) {
  const QString dir = TestEnv::makeTempDir();
  const QString f = dir + QStringLiteral("/f");
  TestEnv::writeFile(f, "x");
  const auto nearNow = [&](const FILETIME &t) {
    // The difference is signed, so a time still ahead comes out positive and is refused. 50000000
    // ticks of 100 ns are 5 seconds.
    const qint64 diff = qint64(t.Ticks()) - qint64(CurrentFileTime().Ticks());
    return diff > -50000000 && diff <= 0;  // within 5 seconds before now
  };
  TFileTimestamps ts;
  ts.Valid = true;
  // An invalid count and, on the next line, a date two days ahead: both have to be replaced by the
  // current time.
  ts.LastAccessTime = FILETIME::FromTicks(1ULL << 63);
  ts.LastWriteTime = DateTimeToFileTime(QDateTime::currentDateTimeUtc().addDays(2));
  ASSERT_EQ(SetFileTimestamps(f, ts, true, true, true), 0);
  TFileTimestamps got = GetTimestamps(f, false, true);
  EXPECT_TRUE(nearNow(got.LastWriteTime));
  EXPECT_TRUE(nearNow(got.LastAccessTime));

  // Less than a day ahead is kept; without CheckTime anything valid is kept.
  ts.LastWriteTime = DateTimeToFileTime(QDateTime::currentDateTimeUtc().addSecs(20 * 3600));
  // Twenty hours is inside the allowed day. The invalid access time is still in the record but is
  // not applied, because AllTimes is off.
  ASSERT_EQ(SetFileTimestamps(f, ts, true, false, true), 0);
  EXPECT_EQ(GetTimestamps(f, false, true).LastWriteTime, ts.LastWriteTime);
  ts.LastWriteTime = DateTimeToFileTime(QDateTime::currentDateTimeUtc().addDays(30));
  ASSERT_EQ(SetFileTimestamps(f, ts, false, false, true), 0);
  EXPECT_EQ(GetTimestamps(f, false, true).LastWriteTime, ts.LastWriteTime);

  // Not valid at all: every time becomes now.
  TFileTimestamps none;
  // The file is still dated 30 days ahead from the step before, so a call that did nothing would
  // show. The replacement happens even with CheckTime off.
  ASSERT_EQ(SetFileTimestamps(f, none, false, true, true), 0);
  got = GetTimestamps(f, false, true);
  EXPECT_TRUE(nearNow(got.LastWriteTime));

  const FILETIME future = DateTimeToFileTime(QDateTime::currentDateTimeUtc().addDays(3));
  ASSERT_EQ(SetFileLastWriteTime(f, future, true), 0);
  EXPECT_TRUE(nearNow(GetFileLastWriteTime(f)));
  // The same date as before, now kept, since the last argument turns the check off.
  ASSERT_EQ(SetFileLastWriteTime(f, future, false), 0);
  EXPECT_EQ(GetFileLastWriteTime(f), future);
}

TEST(FileUtilsTimes, LocalAndDosSetters) {
  const QString dir = TestEnv::makeTempDir();
  const QString f = dir + QStringLiteral("/f");
  TestEnv::writeFile(f, "x");
  ASSERT_EQ(SetDosFileTime(f, Dos(2011, 6, 1, 14, 0, 10), true), 0);
  EXPECT_EQ(FileDateTime(f, true), Local(2011, 6, 1, 14, 0, 10));
  // 14:00 summer time in Berlin is 12:00 UTC.
  EXPECT_EQ(GetFileDateTimeUtc(f), Utc(2011, 6, 1, 12, 0, 10));
  // Zero is no date and is refused, not turned into 1980 as in DosTimeToDateTime.
  EXPECT_EQ(SetDosFileTime(f, 0, true), 87);

  // Utc only supplies the fields here. The function reads them as local time, so the instant
  // stored is 17:00 UTC.
  ASSERT_EQ(SetLastWriteTime(f, Ft(Utc(2012, 12, 24, 18)), true), 0);  // local 18:00
  EXPECT_EQ(FileDateTime(f, true), Local(2012, 12, 24, 18));

  const QString sub = dir + QStringLiteral("/sub");
  QDir().mkpath(sub);
  ASSERT_EQ(SetDirLastWriteTime(sub, Ft(Utc(2013, 1, 2, 3, 4, 6)), true), 0);
  QDateTime dt;
  ASSERT_TRUE(GetDirDateTime(sub, dt));
  EXPECT_EQ(dt, Local(2013, 1, 2, 3, 4, 6));
  EXPECT_EQ(DirDateTime(sub), dt);
  // The 6 seconds are even, so the packed form loses nothing.
  EXPECT_EQ(DirAge(sub), Dos(2013, 1, 2, 3, 4, 6));
  // -1 stands for no folder, while 0 below stands for a folder whose date does not fit the DOS
  // form.
  EXPECT_EQ(DirAge(f), -1);  // no folder
  EXPECT_FALSE(DirDateTime(f).isValid());
  ASSERT_EQ(SetDirLastWriteTime(sub, Ft(Utc(1975, 1, 1)), true), 0);
  EXPECT_EQ(DirAge(sub), 0);  // outside the DOS years

  // The root of the file system is left alone.
  FileStat before, after;
  ASSERT_EQ(StatPath(QStringLiteral("/"), true, before), 0u);
  // Returns 0 although nothing is changed. The two readings of the folder's state show that it was
  // left alone, even when the test runs with the right to change it.
  EXPECT_EQ(SetDirLastWriteTime(QStringLiteral("/"), Ft(Utc(1999, 1, 1)), true), 0);
  ASSERT_EQ(StatPath(QStringLiteral("/"), true, after), 0u);
  EXPECT_EQ(after.LastWriteTime, before.LastWriteTime);
}

TEST(FileUtilsTimes, TimestampRecords) {
  TFileTimestamps ts;
  ts.SetTimeStamps(Local(2001, 2, 3, 4, 5, 6), Local(2002, 3, 4, 5, 6, 7));
  EXPECT_TRUE(ts.Valid);
  EXPECT_EQ(ts.CreationTime, Ft(Utc(2001, 2, 3, 3, 5, 6)));
  EXPECT_EQ(ts.LastWriteTime, Ft(Utc(2002, 3, 4, 4, 6, 7)));
  // Only two times are passed in; the access time is taken from the write time.
  EXPECT_EQ(ts.LastAccessTime, ts.LastWriteTime);
  ts.Reset();
  EXPECT_FALSE(ts.Valid);
  EXPECT_EQ(ts.LastWriteTime.Ticks(), 0u);
}
