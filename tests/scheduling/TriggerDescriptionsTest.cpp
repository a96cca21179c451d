// The one-line descriptions of triggers (C locale: English day and month
// names, dates as yyyy-mm-dd).
#include "WinTask.h"

#include <gtest/gtest.h>

namespace {

// The callers keep the returned pointer while they add more triggers to the same task, so it has
// to stay valid until the end of the test.
TWinTaskTrigger *newTrigger(TWinTask &task, TWinTaskTriggerType type, const QDateTime &start) {
  TWinTaskTrigger *t = task.NewTrigger(type);
  t->SetStartTime(start);
  return t;
}

}  // namespace

TEST(TriggerDescriptions, Table) {
  const QDateTime start(QDate(2024, 5, 6), QTime(8, 30));
  TWinTask task;
  // Rows hold pointers and the text is only asked for in the last loop, so a trigger may still be
  // changed after its row is added.
  struct Row {
    const char *expected;
    TWinTaskTrigger *trigger;
  };
  QList<Row> rows;

  rows.append({"At 08:30 every day", newTrigger(task, ttDaily, start)});
  TWinTaskTrigger *every3 = newTrigger(task, ttDaily, start);
  every3->SetDaysInterval(3);
  rows.append({"At 08:30 every 3 days", every3});
  TWinTaskTrigger *repeated = newTrigger(task, ttDaily, start);
  repeated->SetDaysInterval(2);
  // Only whole units of the largest fitting size are shown: 90 minutes read as "every hour", and
  // 36 hours as "1 day".
  repeated->SetInterval(90 * 60);
  repeated->SetDuration(36 * 3600);
  rows.append(
      {"At 08:30 every 2 days - after triggered, repeats every hour for a duration of 1 day",
       repeated});
  TWinTaskTrigger *repeatedForGood = newTrigger(task, ttDaily, start);
  repeatedForGood->SetDaysInterval(2);
  // An interval without a duration reads as "indefinitely".
  repeatedForGood->SetInterval(600);
  rows.append({"At 08:30 every 2 days - after triggered, repeats every 10 minutes indefinitely",
               repeatedForGood});

  TWinTaskTrigger *weekly = newTrigger(task, ttWeekly, start);
  // Day bits start with Sunday as 1, so 2 is Monday and 32 is Friday.
  weekly->SetDaysOfWeek(2 | 32);
  rows.append({"At 08:30 every Monday, Friday of every week, starting 2024-05-06", weekly});
  TWinTaskTrigger *biweekly = newTrigger(task, ttWeekly, start);
  biweekly->SetDaysOfWeek(1);
  biweekly->SetWeeksInterval(2);
  rows.append({"At 08:30 every Sunday of every 2 weeks, starting 2024-05-06", biweekly});

  TWinTaskTrigger *monthly = newTrigger(task, ttMonthly, start);
  // Bit n-1 stands for day n, so 1 << 14 is the 15th. Months count the same way: 1 is January and
  // 64 is July.
  monthly->SetDaysOfMonth(1 | (1 << 14));
  monthly->SetMonthsOfYear(1 | 64);
  rows.append({"At 08:30 on 1, 15 of January, July, starting 2024-05-06", monthly});
  TWinTaskTrigger *lastDay = newTrigger(task, ttMonthly, start);
  // The top bit means the last day of the month and is listed after the numbered days.
  lastDay->SetDaysOfMonth(0x80000000u | 2);
  lastDay->SetMonthsOfYear(2);
  rows.append({"At 08:30 on 2, Last of February, starting 2024-05-06", lastDay});

  TWinTaskTrigger *dow = newTrigger(task, ttMonthlyDow, start);
  // Week bits 2 and 16 are the second and the last week; 4095 sets all twelve months.
  dow->SetWeeksOfMonth(2 | 16);
  dow->SetDaysOfWeek(2);
  dow->SetMonthsOfYear(4095);
  // Unlike the other calendar kinds, this text leaves out the time of day, although the start has
  // one.
  rows.append(
      {"Runs on the Second, Last Monday, each January, February, March, April, May, June, "
       "July, August, September, October, November, December starting 2024-05-06",
       dow});

  rows.append({"At 08:30 on 2024-05-06", newTrigger(task, ttTime, start)});
  rows.append(
      {"At system startup, starting at 08:30 on 2024-05-06", newTrigger(task, ttBoot, start)});
  // An invalid start time drops the "starting at" part instead of printing an empty date.
  TWinTaskTrigger *bootNoStart = newTrigger(task, ttBoot, QDateTime());
  rows.append({"At system startup", bootNoStart});
  TWinTaskTrigger *anyLogon = newTrigger(task, ttLogon, QDateTime());
  // An empty user id means any user.
  anyLogon->SetLogonUserId(QString());
  rows.append({"At logon of any user", anyLogon});
  TWinTaskTrigger *annLogon = newTrigger(task, ttLogon, start);
  annLogon->SetLogonUserId(QStringLiteral("ann"));
  rows.append({"At logon of ann, starting at 08:30 on 2024-05-06", annLogon});
  rows.append({"On an event, starting at 08:30 on 2024-05-06", newTrigger(task, ttEvent, start)});
  // Idle and registration triggers do not mention their start, even when it is set.
  rows.append({"When computer is idle", newTrigger(task, ttIdle, start)});
  rows.append({"When task is created or modified", newTrigger(task, ttRegistration, start)});
  // This kind has no sentence of its own and yields "Unknown", yet its type name, checked at the
  // end, is known.
  TWinTaskTrigger *session = newTrigger(task, ttSessionStateChange, start);
  rows.append({"Unknown", session});

  for (const Row &r : rows) EXPECT_EQ(r.trigger->TriggerString(), QString::fromUtf8(r.expected));
  EXPECT_EQ(session->TriggerTypeAsString(), QStringLiteral("On session state change"));
  EXPECT_EQ(dow->TriggerTypeAsString(), QStringLiteral("Monthly"));
  EXPECT_EQ(anyLogon->TriggerTypeAsString(), QStringLiteral("At log on"));
}
