/*
 * Pins down, to the minute, which timestamps a time slot lets through and which of a file's two
 * timestamps is tested. A table of cases goes through TimeInPeriod with a fixed today and a fixed
 * last backup, so no result depends on the clock of the machine. FileInPeriod is then called with
 * one slot whose reference changes between the calls, and the values set by DefaultTimePeriod come
 * last.
 */
#include "TimeSlot.h"

#include <gtest/gtest.h>

namespace {

QDateTime At(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Dates left out stay null. The default of 06:00 is what the tmToday cases rely on.
TTimePeriod Slot(TTimeMode mode, QDate dat1 = {}, QDate dat2 = {}, int days = 1,
                 QTime dayTime = QTime(6, 0), TTimeRef ref = trModify) {
  TTimePeriod p;
  p.Mode = mode;
  p.Dat1 = dat1;
  p.Dat2 = dat2;
  p.Days = days;
  p.DayTime = dayTime;
  p.TmRef = ref;
  return p;
}

}  // namespace

TEST(TimeSlot, EveryModeAsAFileTest) {
  const QDate today(2024, 4, 10);
  // The comparison for tmUpdate is strict: 20:01 passes, 20:00 itself does not.
  const QDateTime lastBackup = At(2024, 4, 9, 20, 0);
  struct Case {
    const char *what;
    TTimePeriod slot;
    QDateTime t;
    bool passes;
  };
  const QDate mar1(2024, 3, 1), mar31(2024, 3, 31);
  const Case cases[] = {
      {"all", Slot(tmAll), QDateTime(), true},
      {"span, last minute of the last day", Slot(tmSpan, mar1, mar31), At(2024, 3, 31, 23, 59),
       true},
      {"span, the day after", Slot(tmSpan, mar1, mar31), At(2024, 4, 1), false},
      {"span, first day at midnight", Slot(tmSpan, mar1, mar31), At(2024, 3, 1), true},
      {"span of one day", Slot(tmSpan, mar1, mar1), At(2024, 3, 1, 17, 0), true},
      {"before, the day itself", Slot(tmOlder, {}, mar31), At(2024, 3, 31), false},
      {"before, the evening before", Slot(tmOlder, {}, mar31), At(2024, 3, 30, 23, 59), true},
      {"since, the day itself", Slot(tmNewer, mar31), At(2024, 3, 31), true},
      {"since, the day before", Slot(tmNewer, mar31), At(2024, 3, 30, 23, 59), false},
      {"today from 06:00, at 06:00", Slot(tmToday), At(2024, 4, 10, 6, 0), true},
      {"today from 06:00, at 05:59", Slot(tmToday), At(2024, 4, 10, 5, 59), false},
      {"today from 06:00, yesterday 23:00", Slot(tmToday), At(2024, 4, 9, 23, 0), false},
      {"not older than 0 days, today", Slot(tmLastDays, {}, {}, 0), At(2024, 4, 10, 0, 1), true},
      {"not older than 0 days, yesterday", Slot(tmLastDays, {}, {}, 0), At(2024, 4, 9, 23, 59),
       false},
      {"not older than 1 day, yesterday", Slot(tmLastDays, {}, {}, 1), At(2024, 4, 9, 0, 0), true},
      {"older than 1 day, yesterday", Slot(tmPrevDays, {}, {}, 1), At(2024, 4, 9, 12, 0), false},
      {"older than 1 day, two days ago", Slot(tmPrevDays, {}, {}, 1), At(2024, 4, 8, 23, 59), true},
      {"older than 0 days, yesterday", Slot(tmPrevDays, {}, {}, 0), At(2024, 4, 9, 23, 59), true},
      {"since last backup, later", Slot(tmUpdate), At(2024, 4, 9, 20, 1), true},
      {"since last backup, same time", Slot(tmUpdate), lastBackup, false},
      {"off", Slot(tmOff), At(2024, 4, 10), false},
      {"error", Slot(tmError), At(2024, 4, 10), false},
      {"prompt", Slot(tmPrompt), At(2024, 4, 10), false},
  };
  // All cases share one source line, so the text of the case is what tells a failure apart.
  for (const Case &c : cases)
    EXPECT_EQ(TimeInPeriod(c.slot, c.t, today, lastBackup), c.passes) << c.what;
  // Without a recorded last backup every file is newer.
  EXPECT_TRUE(TimeInPeriod(Slot(tmUpdate), At(1990, 1, 1), today, QDateTime()));
}

TEST(TimeSlot, TheTestedTimeStamp) {
  const QDate today(2024, 4, 10);
  // One day back from 10 April reaches 9 April: todayNoon passes and lastYear fails, so each
  // result shows which argument was tested. The modification time comes first, the creation time
  // second.
  const QDateTime lastYear = At(2023, 4, 10), todayNoon = At(2024, 4, 10, 12);
  TTimePeriod p = Slot(tmLastDays, {}, {}, 1);
  EXPECT_FALSE(FileInPeriod(p, lastYear, todayNoon, today, {}));
  p.TmRef = trCreate;
  EXPECT_TRUE(FileInPeriod(p, lastYear, todayNoon, today, {}));
  EXPECT_FALSE(FileInPeriod(p, todayNoon, lastYear, today, {}));
  // With trBoth one passing timestamp is enough; the file is refused when both lie outside.
  p.TmRef = trBoth;
  EXPECT_TRUE(FileInPeriod(p, lastYear, todayNoon, today, {}));
  EXPECT_TRUE(FileInPeriod(p, todayNoon, lastYear, today, {}));
  EXPECT_FALSE(FileInPeriod(p, lastYear, lastYear, today, {}));
}

TEST(TimeSlot, DefaultSlotOfNewEntries) {
  const TTimePeriod p = DefaultTimePeriod(QDate(2024, 4, 10));
  EXPECT_EQ(p.Mode, tmAll);
  EXPECT_EQ(p.TmRef, trModify);
  EXPECT_EQ(p.DayTime, QTime(6, 0));
  EXPECT_EQ(p.Dat2, QDate(2024, 4, 10));
  // Counting 1461 days back from 10 April 2024 gives 10 April 2020.
  EXPECT_EQ(p.Dat1, QDate(2024, 4, 10).addDays(-1461));
}
