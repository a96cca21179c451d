// The schedule page's triggers and the advanced settings, written into a
// definition and read back.
#include "ScheduleTriggers.h"

#include <gtest/gtest.h>

namespace {

// Writes schedule and advanced settings into a TWinTask and reads them back, or looks directly at
// the trigger that results. Most tests pass through WriteScheduleTrigger, where index -1 adds a
// trigger and another index edits or replaces one, and ReadScheduleTrigger, which reports whether
// the trigger can be edited. The index returned by writing must be used from then on, since a
// replaced trigger can move. The remaining tests cover weekday masks, task-wide options and delay
// units. The odd seconds in this time reveal where values are cut to the minute.
const QDateTime kNow(QDate(2024, 5, 6), QTime(9, 41, 27));

TScheduleSettings Schedule(TScheduleKind kind) {
  TScheduleSettings s = DefaultScheduleSettings(kNow);
  s.Kind = kind;
  // The 45 seconds are there to be lost: triggers are written to the minute, so 08:30 is what
  // comes back.
  s.Start = QDateTime(QDate(2024, 6, 1), QTime(8, 30, 45));
  return s;
}

// Writes S as a new trigger of a fresh task and reads it back.
std::pair<TScheduleSettings, TAdvancedSettings> RoundTrip(const TScheduleSettings &s,
                                                          const TAdvancedSettings &a) {
  TWinTask task;
  const int index = WriteScheduleTrigger(task, -1, QStringLiteral("T"), s, a, nullptr);
  EXPECT_EQ(index, 0);
  // Reading starts from defaults and not from the written settings, so a value that is not carried
  // over shows up as a difference.
  TScheduleSettings back = DefaultScheduleSettings(kNow);
  TAdvancedSettings adv = DefaultAdvancedSettings(kNow);
  EXPECT_EQ(ReadScheduleTrigger(task, index, kNow, back, adv), TTriggerRead::Read);
  return {back, adv};
}

}  // namespace

TEST(ScheduleTriggers, WeekdayListsAndTheSchedulersMask) {
  // The settings list has Monday at bit 0 and Sunday at bit 6, the scheduler has Sunday at bit 0.
  // Converting moves days up one bit and wraps Sunday round: Monday and Sunday, 1 + 64 = 65,
  // become 2 + 1 = 3.
  EXPECT_EQ(WeekdayListToTaskMask(1 << 6), 1);      // Sunday
  EXPECT_EQ(WeekdayListToTaskMask(1 | 1 << 6), 3);  // Monday and Sunday
  EXPECT_EQ(WeekdayListToTaskMask(1 << 5), 64);     // Saturday
  EXPECT_EQ(TaskMaskToWeekdayList(1), 1 << 6);
  for (int list = 0; list < 128; ++list)
    EXPECT_EQ(TaskMaskToWeekdayList(WeekdayListToTaskMask(list)), list);
  EXPECT_EQ(WeekdayListToTaskMask(0xFFFF), 127) << "no bit above 64";
}

TEST(ScheduleTriggers, EveryKindReadsBackAsWritten) {
  TAdvancedSettings a = DefaultAdvancedSettings(kNow);
  a.UseEndDate = true;
  a.EndDate = QDateTime(QDate(2025, 1, 31), QTime(23, 59));
  a.RepeatTask = true;
  a.MinutesInterval = 90;
  a.MinutesDuration = 600;
  a.StopEndDuration = true;
  a.UseLimit = true;
  a.MinutesLimit = 120;

  std::vector<TScheduleSettings> cases;
  TScheduleSettings s = Schedule(skDaily);
  s.EveryDay = false;
  s.DaysInterval = 3;
  cases.push_back(s);
  s = Schedule(skWeekly);
  s.WeeksInterval = 2;
  s.WeekDays = 1 | 1 << 4 | 1 << 6;
  cases.push_back(s);
  s = Schedule(skMonthly);
  // With the first of the month at bit 0, the 31st is bit 30, so bit 31 is an extra choice beyond
  // the numbered days. The shift needs 1u to stay unsigned.
  s.MonthDays = 1 | 1 << 14 | 1u << 31;
  s.Months = 1 | 1 << 6;
  cases.push_back(s);
  s = Schedule(skMonthly);
  s.ByMonthDays = false;
  s.MonthWeeks = 2 | 16;
  s.MonthWeekDays = 1 << 2;
  s.Months = 0xFFF;
  cases.push_back(s);
  s = Schedule(skOneTime);
  s.UseRandomDelay = true;
  s.RandomDelay = 5400;
  cases.push_back(s);
  s = Schedule(skLogon);
  s.LogonUser = QStringLiteral("ann");
  s.UseDelay = true;
  s.Delay = 120;
  cases.push_back(s);
  s = Schedule(skWakeUp);
  // Without activation no start is written, so the Start set by Schedule is expected to be lost.
  s.Activate = false;
  s.Enabled = false;
  cases.push_back(s);

  for (const TScheduleSettings &want : cases) {
    auto [back, adv] = RoundTrip(want, a);
    TScheduleSettings expected = want;
    // Written to the minute; a trigger without start shows the time now.
    expected.Start = want.Activate ? QDateTime(QDate(2024, 6, 1), QTime(8, 30))
                                   : QDateTime(kNow.date(), QTime(9, 41));
    EXPECT_EQ(back, expected) << int(want.Kind);
    EXPECT_EQ(adv, a) << int(want.Kind);
  }
}

TEST(ScheduleTriggers, EmptyChoicesAreWrittenWithTheirFallback) {
  TWinTask task;
  TScheduleSettings s = Schedule(skWeekly);
  s.WeekDays = 0;
  WriteScheduleTrigger(task, -1, {}, s, DefaultAdvancedSettings(kNow), nullptr);
  // Monday is 2 in the scheduler's mask, where Sunday is 1.
  EXPECT_EQ(task.Triggers(0)->DaysOfWeek(), 2) << "Monday";
  s = Schedule(skMonthly);
  s.MonthDays = 0;
  WriteScheduleTrigger(task, 0, {}, s, DefaultAdvancedSettings(kNow), nullptr);
  EXPECT_EQ(task.Triggers(0)->DaysOfMonth(), 1u);
  s.ByMonthDays = false;
  s.MonthWeeks = 0;
  s.MonthWeekDays = 0;
  // The kind is still monthly, but choosing by weekday needs another trigger type, so the old one
  // is replaced and the count stays at 1.
  WriteScheduleTrigger(task, 0, {}, s, DefaultAdvancedSettings(kNow), nullptr);
  EXPECT_EQ(task.Triggers(0)->TriggerType(), ttMonthlyDow);
  EXPECT_EQ(task.Triggers(0)->WeeksOfMonth(), 1);
  EXPECT_EQ(task.Triggers(0)->DaysOfWeek(), 2);
  EXPECT_EQ(task.TriggerCount(), 1);
}

TEST(ScheduleTriggers, AnEndAtOrBeforeTheStartEndsAMinuteAfterIt) {
  TWinTask task;
  TScheduleSettings s = Schedule(skDaily);
  TAdvancedSettings a = DefaultAdvancedSettings(kNow);
  a.UseEndDate = true;
  // The start is written as 08:30 without its 45 seconds, so the end falls on it exactly and is
  // moved to 08:31.
  a.EndDate = QDateTime(QDate(2024, 6, 1), QTime(8, 30));
  WriteScheduleTrigger(task, -1, {}, s, a, nullptr);
  EXPECT_EQ(task.Triggers(0)->EndTime(), QDateTime(QDate(2024, 6, 1), QTime(8, 31)));
  a.UseEndDate = false;
  // Rewriting the same trigger must also clear what was set before: the end from the first call
  // may not linger.
  WriteScheduleTrigger(task, 0, {}, s, a, nullptr);
  EXPECT_FALSE(task.Triggers(0)->EndTime().isValid());
  EXPECT_EQ(task.Triggers(0)->Interval(), 0u);
  EXPECT_EQ(task.Triggers(0)->ExecutionTimeLimit(), 0u);
}

TEST(ScheduleTriggers, ChangingTheKindReplacesOnlyThatTrigger) {
  TWinTask task;
  task.NewTrigger(ttBoot);
  task.NewTrigger(ttDaily);
  task.NewTrigger(ttTime);
  const int index =
      WriteScheduleTrigger(task, 1, {}, Schedule(skWeekly), DefaultAdvancedSettings(kNow), nullptr);
  // A trigger of another type cannot be changed in place: the daily one at 1 is removed and the
  // weekly one added at the end. The one-time trigger thereby moves from 2 to 1, where the next
  // call finds a matching type and leaves it.
  EXPECT_EQ(index, 2);
  ASSERT_EQ(task.TriggerCount(), 3);
  EXPECT_EQ(task.Triggers(0)->TriggerType(), ttBoot);
  EXPECT_EQ(task.Triggers(1)->TriggerType(), ttTime);
  EXPECT_EQ(task.Triggers(2)->TriggerType(), ttWeekly);
  // The same kind stays in its place.
  EXPECT_EQ(WriteScheduleTrigger(task, 1, {}, Schedule(skOneTime), DefaultAdvancedSettings(kNow),
                                 nullptr),
            1);
}

TEST(ScheduleTriggers, KindsTheWizardDoesNotEdit) {
  TWinTask task;
  task.NewTrigger(ttBoot);
  // The missing user is what makes this logon trigger unsupported; one with a user name can be
  // read.
  task.NewTrigger(ttLogon)->SetLogonUserId(QString());
  task.NewTrigger(ttIdle);
  TScheduleSettings s;
  TAdvancedSettings a;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ReadScheduleTrigger(task, i, kNow, s, a), TTriggerRead::Unsupported) << i;
  // An index past the last trigger is no error: it means a new one, and the settings are filled
  // with defaults such as the daily kind.
  EXPECT_EQ(ReadScheduleTrigger(task, 3, kNow, s, a), TTriggerRead::New);
  EXPECT_EQ(s.Kind, skDaily);
}

TEST(ScheduleTriggers, AnExistingTriggerWithoutStartOrEnd) {
  TWinTask task;
  task.SetDate(QDateTime(QDate(2024, 1, 10), QTime(12, 0)));
  TWinTaskTrigger *t = task.NewTrigger(ttLogon);
  t->SetLogonUserId(QStringLiteral("ann"));
  t->SetStartTime(QDateTime());
  TScheduleSettings s = DefaultScheduleSettings(kNow);
  TAdvancedSettings a = DefaultAdvancedSettings(kNow);
  ASSERT_EQ(ReadScheduleTrigger(task, 0, kNow, s, a), TTriggerRead::Read);
  EXPECT_FALSE(s.Activate);
  EXPECT_EQ(s.Start, QDateTime(kNow.date(), QTime(9, 41)));
  EXPECT_FALSE(a.UseEndDate);
  // The end is proposed although it is switched off: one year after the task's own date less a
  // second, so it follows January 2024 and not the current time.
  EXPECT_EQ(a.EndDate, QDateTime(QDate(2025, 1, 10), QTime(11, 59, 59)));
}

TEST(ScheduleTriggers, AdvancedTaskSettings) {
  TWinTask task;
  TAdvancedSettings a = DefaultAdvancedSettings(kNow);
  a.ReRun = true;
  a.PowerOnly = false;
  a.StopBattery = false;
  a.WakeUp = true;
  a.NetworkOnly = true;
  WriteAdvancedTaskSettings(task, a);
  TAdvancedSettings back = DefaultAdvancedSettings(kNow);
  ReadAdvancedTaskSettings(task, back);
  EXPECT_EQ(back, a);
  EXPECT_TRUE(task.Settings().RunIfMissed());
  EXPECT_TRUE(task.Settings().WakeToRun());
}

TEST(ScheduleTriggers, DelaysInTheirUnits) {
  // ShowDelay returns unit, value and the unit's upper limit. 7200 seconds are whole hours, while
  // 5400 are not and stay at 90 minutes. 50000 seconds are over 833 minutes, above the limit of
  // 719, so they show as hours. Remainders are dropped: 13.9 hours become 13, and 1850 seconds
  // become 30 minutes, so converting back need not give the original delay.
  EXPECT_EQ(ShowDelay(5400), (TDelayShown{duMinutes, 90, 719}));
  EXPECT_EQ(ShowDelay(7200), (TDelayShown{duHours, 2, 24}));
  EXPECT_EQ(ShowDelay(45), (TDelayShown{duSeconds, 45, 599}));
  EXPECT_EQ(ShowDelay(50000), (TDelayShown{duHours, 13, 24}));
  EXPECT_EQ(ShowDelay(1850), (TDelayShown{duMinutes, 30, 719}));
  EXPECT_EQ(DelaySeconds(90, duMinutes), 5400);
  EXPECT_EQ(DelaySeconds(2, duHours), 7200);
  int step = 0;
  EXPECT_EQ(DelayUnitDefaults(duMinutes, &step), (TDelayShown{duMinutes, 1, 719}));
  EXPECT_EQ(step, 10);
  EXPECT_EQ(DelayUnitDefaults(duSeconds, &step), (TDelayShown{duSeconds, 30, 599}));
}
