// When triggers fire: a fixed clock, the zone of Berlin (daylight saving
// from the last Sunday of March to the last Sunday of October).
#include "TriggerOccurrences.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime at(int y, int m, int d, int h, int min, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s), berlin);
}

// Sets only the kind and the start. Whatever a row does not assign keeps the default of
// TTriggerPlan, so several rows depend on those defaults too.
TTriggerPlan plan(TWinTaskTriggerType type, QDate startDate, QTime startTime) {
  TTriggerPlan p;
  p.Type = type;
  p.StartDate = startDate;
  p.StartTime = startTime;
  return p;
}

// The instants of the runs, as "yyyy-MM-dd HH:mm +hh" in Berlin.
QStringList runs(const TTriggerPlan &p, const QDateTime &after, const QDateTime &until,
                 quint64 seed = 0) {
  QStringList out;
  for (const TTriggerOccurrence &o : TriggerOccurrences(p, after, until, berlin, seed)) {
    // The offset is printed because the local time alone is ambiguous in autumn: 02:00 +2 and
    // 02:00 +1 are an hour apart. Whole hours are enough for Berlin.
    const QDateTime t = o.Time.toTimeZone(berlin);
    out << t.toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
               QStringLiteral(" +%1").arg(t.offsetFromUtc() / 3600);
  }
  return out;
}

}  // namespace

TEST(TriggerOccurrences, FixedClockTable) {
  // Without this zone in the system's time zone data no row below would mean anything, so the test
  // stops here.
  ASSERT_TRUE(berlin.isValid());
  struct Row {
    const char *name;
    TTriggerPlan plan;
    QDateTime after, until;
    QStringList expected;
  };
  QList<Row> rows;
  {
    // The range opens at 09:00 on the 29th, after that day's run. The wall clock time stays 08:30
    // while the offset moves from +1 to +2.
    TTriggerPlan p = plan(ttDaily, QDate(2024, 3, 1), QTime(8, 30));
    rows.append({"daily over the spring change",
                 p,
                 at(2024, 3, 29, 9, 0),
                 at(2024, 4, 1, 23, 0),
                 {"2024-03-30 08:30 +1", "2024-03-31 08:30 +2", "2024-04-01 08:30 +2"}});
  }
  {
    // 02:30 does not exist on 31 March: the run comes when the clock jumps.
    TTriggerPlan p = plan(ttDaily, QDate(2024, 3, 1), QTime(2, 30));
    rows.append({"daily in the skipped hour",
                 p,
                 at(2024, 3, 29, 9, 0),
                 at(2024, 4, 1, 23, 0),
                 {"2024-03-30 02:30 +1", "2024-03-31 03:00 +2", "2024-04-01 02:30 +2"}});
  }
  {
    // 02:30 happens twice on 27 October: one run, the first.
    TTriggerPlan p = plan(ttDaily, QDate(2024, 10, 1), QTime(2, 30));
    rows.append({"daily in the repeated hour",
                 p,
                 at(2024, 10, 25, 9, 0),
                 at(2024, 10, 28, 23, 0),
                 {"2024-10-26 02:30 +2", "2024-10-27 02:30 +2", "2024-10-28 02:30 +1"}});
  }
  {
    // Repetition counts elapsed time: six hourly runs over the repeated hour.
    TTriggerPlan p = plan(ttTime, QDate(2024, 10, 27), QTime(0, 0));
    // Six hours from 00:00 +2 end at 05:00 +1, because the night is an hour longer. A run exactly
    // at the end of the duration is not made, so 04:00 is the last.
    p.Interval = 3600;
    p.Duration = 6 * 3600;
    rows.append({"hourly over the autumn change",
                 p,
                 at(2024, 10, 26, 0, 0),
                 at(2024, 10, 28, 0, 0),
                 {"2024-10-27 00:00 +2", "2024-10-27 01:00 +2", "2024-10-27 02:00 +2",
                  "2024-10-27 02:00 +1", "2024-10-27 03:00 +1", "2024-10-27 04:00 +1"}});
  }
  {
    TTriggerPlan p = plan(ttDaily, QDate(2024, 1, 2), QTime(7, 0));
    // Counting goes from the start date, not from the range: 2, 5, 8 and 11 January. The 2nd is
    // before the range and the 14th after it.
    p.DaysInterval = 3;
    rows.append({"every third day from the start",
                 p,
                 at(2024, 1, 3, 0, 0),
                 at(2024, 1, 12, 0, 0),
                 {"2024-01-05 07:00 +1", "2024-01-08 07:00 +1", "2024-01-11 07:00 +1"}});
  }
  {
    // Start on a Wednesday; every second week on Monday and Friday.
    TTriggerPlan p = plan(ttWeekly, QDate(2024, 1, 3), QTime(18, 0));
    // Weeks count from the one holding the start. Its Monday, 1 January, precedes the start and is
    // dropped, leaving Friday the 5th; the week of the 8th is skipped, and the 15th, 19th and 29th
    // follow.
    p.WeeksInterval = 2;
    p.DaysOfWeek = 2 | 32;
    rows.append({"every second week",
                 p,
                 at(2024, 1, 1, 0, 0),
                 at(2024, 1, 31, 0, 0),
                 {"2024-01-05 18:00 +1", "2024-01-15 18:00 +1", "2024-01-19 18:00 +1",
                  "2024-01-29 18:00 +1"}});
  }
  {
    // Days 1 and 15 and the last day in January, February and April.
    TTriggerPlan p = plan(ttMonthly, QDate(2024, 1, 1), QTime(12, 0));
    // The last day follows the month: the 31st in January, the 29th in the leap February, the 30th
    // in April. The range reaches into 2025 to show that the months come round again.
    p.DaysOfMonth = 1u | (1u << 14) | 0x80000000u;
    p.MonthsOfYear = 1 | 2 | 8;
    rows.append({"days of the month with the last day",
                 p,
                 at(2024, 1, 20, 0, 0),
                 at(2025, 1, 2, 0, 0),
                 {"2024-01-31 12:00 +1", "2024-02-01 12:00 +1", "2024-02-15 12:00 +1",
                  "2024-02-29 12:00 +1", "2024-04-01 12:00 +2", "2024-04-15 12:00 +2",
                  "2024-04-30 12:00 +2", "2025-01-01 12:00 +1"}});
  }
  {
    TTriggerPlan p = plan(ttMonthly, QDate(2024, 1, 1), QTime(6, 0));
    // Bit 30 is day 31 by number, whereas the top bit used above is the last day, whatever its
    // number.
    p.DaysOfMonth = 1u << 30;  // the 31st: months without one are skipped
    rows.append({"the 31st",
                 p,
                 at(2024, 1, 1, 0, 0),
                 at(2024, 6, 1, 0, 0),
                 {"2024-01-31 06:00 +1", "2024-03-31 06:00 +2", "2024-05-31 06:00 +2"}});
  }
  {
    // March 2024 has five Fridays: the fourth is the 22nd, the last the 29th.
    TTriggerPlan p = plan(ttMonthlyDow, QDate(2024, 1, 1), QTime(20, 0));
    // April 2024 has only four Fridays, so the 26th is both the fourth and the last. It must give
    // one run, not two.
    p.WeeksOfMonth = 8 | 16;
    p.DaysOfWeek = 32;
    p.MonthsOfYear = 4 | 8;
    rows.append({"fourth and last Friday",
                 p,
                 at(2024, 1, 1, 0, 0),
                 at(2024, 5, 1, 0, 0),
                 {"2024-03-22 20:00 +1", "2024-03-29 20:00 +1", "2024-04-26 20:00 +2"}});
  }
  {
    TTriggerPlan p = plan(ttMonthlyDow, QDate(2024, 1, 1), QTime(9, 0));
    // Mondays are counted, not calendar weeks: February's are the 5th and the 12th, so the second
    // is the 12th. MonthsOfYear is left alone, and its default has to let both months through.
    p.WeeksOfMonth = 2;  // second week
    p.DaysOfWeek = 2;    // Monday
    rows.append({"second Monday of every month",
                 p,
                 at(2024, 1, 1, 0, 0),
                 at(2024, 3, 1, 0, 0),
                 {"2024-01-08 09:00 +1", "2024-02-12 09:00 +1"}});
  }
  {
    TTriggerPlan p = plan(ttTime, QDate(2024, 5, 1), QTime(10, 0));
    rows.append(
        {"one time", p, at(2024, 4, 1, 0, 0), at(2025, 1, 1, 0, 0), {"2024-05-01 10:00 +2"}});
    // The lower bound is exclusive: a run exactly at "after" counts as past.
    rows.append({"one time, already past", p, at(2024, 5, 1, 10, 0), at(2025, 1, 1, 0, 0), {}});
  }
  {
    TTriggerPlan p = plan(ttDaily, QDate(2024, 4, 1), QTime(8, 30));
    // The end is exclusive as well: the run of 3 April falls exactly on it and is not made.
    p.EndDate = QDate(2024, 4, 3);
    p.EndTime = QTime(8, 30);
    rows.append({"end boundary",
                 p,
                 at(2024, 3, 1, 0, 0),
                 at(2024, 5, 1, 0, 0),
                 {"2024-04-01 08:30 +2", "2024-04-02 08:30 +2"}});
    // The rest of the plan is unchanged, so the empty result comes from this flag alone.
    p.Enabled = false;
    rows.append({"disabled", p, at(2024, 3, 1, 0, 0), at(2024, 5, 1, 0, 0), {}});
  }
  {
    // A start written in UTC keeps its instant: 08:00Z is 10:00 in summer.
    TTriggerPlan p = plan(ttDaily, QDate(2024, 1, 1), QTime(8, 0));
    // The range of one day, from noon to noon, holds a single run; read as Berlin time, the start
    // would give 08:00 instead.
    p.HasZone = true;
    rows.append({"start with a zone",
                 p,
                 at(2024, 6, 30, 12, 0),
                 at(2024, 7, 1, 12, 0),
                 {"2024-07-01 10:00 +2"}});
  }
  {
    // An endless repetition of yesterday's start reaches into today.
    TTriggerPlan p = plan(ttDaily, QDate(2024, 1, 1), QTime(22, 0));
    // No duration is set, so the runs go on from 22:00 on the 9th: 01:00, 04:00 and so on. At
    // 22:00 on the 10th the eighth repetition meets that day's own start, and the two give one
    // run.
    p.Interval = 3 * 3600;
    rows.append({"endless repetition",
                 p,
                 at(2024, 1, 10, 3, 0),
                 at(2024, 1, 10, 23, 0),
                 {"2024-01-10 04:00 +1", "2024-01-10 07:00 +1", "2024-01-10 10:00 +1",
                  "2024-01-10 13:00 +1", "2024-01-10 16:00 +1", "2024-01-10 19:00 +1",
                  "2024-01-10 22:00 +1"}});
  }
  {
    TTriggerPlan p = plan(ttLogon, QDate(2024, 1, 1), QTime(8, 0));
    rows.append(
        {"logon triggers have no clock times", p, at(2024, 1, 1, 0, 0), at(2024, 2, 1, 0, 0), {}});
  }
  for (const Row &r : rows) EXPECT_EQ(runs(r.plan, r.after, r.until), r.expected) << r.name;
}

// The delay must be random in look only: the same seed and run give the same moment at each call,
// so a next run that was shown once does not wander.
TEST(TriggerOccurrences, RandomDelayIsStablePerTaskAndRun) {
  TTriggerPlan p = plan(ttDaily, QDate(2024, 1, 1), QTime(8, 0));
  p.RandomDelay = 3600;
  // Task names ignore case, so the seed has to as well; otherwise another spelling would move the
  // runs.
  const quint64 seed = TaskSeed(QStringLiteral("\\Backup-Daily"));
  EXPECT_EQ(seed, TaskSeed(QStringLiteral("\\backup-daily")));
  const auto first =
      TriggerOccurrences(p, at(2024, 1, 1, 0, 0), at(2024, 1, 21, 0, 0), berlin, seed);
  const auto again =
      TriggerOccurrences(p, at(2024, 1, 1, 0, 0), at(2024, 1, 21, 0, 0), berlin, seed);
  // One run for each day from 1 to 20 January. A delay of at most an hour cannot change their
  // order, so entry i belongs to day 1 + i.
  ASSERT_EQ(first.size(), 20);
  QSet<qint64> delays;
  for (int i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].Time, again[i].Time);
    const qint64 delay = at(2024, 1, 1 + i, 8, 0).secsTo(first[i].Time);
    EXPECT_GE(delay, 0);
    EXPECT_LE(delay, 3600);
    delays << delay;
  }
  EXPECT_GT(delays.size(), 10);  // not one fixed delay
  const auto other = TriggerOccurrences(p, at(2024, 1, 1, 0, 0), at(2024, 1, 21, 0, 0), berlin,
                                        TaskSeed(QStringLiteral("\\Other")));
  // The seed enters the delay, so two tasks with the same plan do not start together.
  EXPECT_NE(other[0].Time, first[0].Time);
}

TEST(TriggerOccurrences, StopAtTheEndOfTheRepetition) {
  TTriggerPlan p = plan(ttDaily, QDate(2024, 1, 1), QTime(8, 0));
  // Half-hourly over one hour gives 08:00 and 08:30. 09:00 is the end of the duration and makes no
  // run; it becomes the stop time instead.
  p.Interval = 1800;
  p.Duration = 3600;
  p.StopAtDurationEnd = true;
  const auto o = TriggerOccurrences(p, at(2024, 1, 5, 0, 0), at(2024, 1, 5, 12, 0), berlin);
  ASSERT_EQ(o.size(), 2);
  EXPECT_EQ(o[0].Time, at(2024, 1, 5, 8, 0));
  EXPECT_EQ(o[1].Time, at(2024, 1, 5, 8, 30));
  // The stop time counts from the first start, 08:00 plus one hour, and not from the repetition at
  // 08:30.
  EXPECT_EQ(o[1].StopAt, at(2024, 1, 5, 9, 0));
  p.StopAtDurationEnd = false;
  EXPECT_FALSE(TriggerOccurrences(p, at(2024, 1, 5, 0, 0), at(2024, 1, 5, 12, 0), berlin)[0]
                   .StopAt.isValid());
}

TEST(TriggerOccurrences, LimitAndFarRanges) {
  // A run a minute since 2000 puts over 12 million runs before the range and over 5 million in it.
  // The last argument of the call caps the list at 3.
  TTriggerPlan p = plan(ttDaily, QDate(2000, 1, 1), QTime(0, 0));
  p.Interval = 60;
  const auto o =
      TriggerOccurrences(p, at(2024, 1, 1, 0, 0, 30), at(2034, 1, 1, 0, 0), berlin, 0, 3);
  ASSERT_EQ(o.size(), 3);
  // The range opens at 30 seconds past midnight, so the next whole minute is 00:01.
  EXPECT_EQ(o[0].Time, at(2024, 1, 1, 0, 1));
  EXPECT_EQ(o[2].Time, at(2024, 1, 1, 0, 3));
}
