#pragma once

// When time-based triggers fire. One pure function computes the runs of a
// trigger between two instants; the next-run times of the task lists and
// the agent that starts the tasks both come from it, so what the pages show
// is what happens.

#include "WinTaskTypes.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTime>
#include <QTimeZone>

class TWinTask;
class TWinTaskTrigger;

// The values of one trigger that decide its runs.
struct TTriggerPlan {
  TWinTaskTriggerType Type = ttTime;
  bool Enabled = true;
  // Start and end as written: a wall-clock date and time, and the UTC
  // offset when the text carried one (then the times are absolute instants
  // and the schedule keeps that offset all year).
  QDate StartDate;  // null: the trigger has no start and never fires by time
  QTime StartTime;
  QDate EndDate;  // null: no end
  QTime EndTime;
  bool HasZone = false;
  int ZoneOffset = 0;  // seconds east of UTC
  int DaysInterval = 1;
  int WeeksInterval = 1;
  int DaysOfWeek = 0;       // bit 0 Sunday to bit 6 Saturday
  quint32 DaysOfMonth = 0;  // bit 0 day 1 to bit 30 day 31; bit 31 the last day
  int WeeksOfMonth = 0;     // bit 0 first to bit 3 fourth week; bit 4 the last week
  int MonthsOfYear = 0;     // bit 0 January to bit 11 December; 0 means every month
  qint64 RandomDelay = 0;   // seconds
  qint64 Interval = 0;      // repetition, seconds; 0: none
  qint64 Duration = 0;      // of the repetition; 0: until the next start
  bool StopAtDurationEnd = false;
};

TTriggerPlan TriggerPlanOf(const TWinTaskTrigger &trigger);

struct TTriggerOccurrence {
  QDateTime Time;    // when the run starts
  QDateTime StopAt;  // when its instances are stopped (repetition's end); null: never
};

// The runs of Plan after After and at or before Until, in time order, at
// most Limit of them. Wall-clock times are read in Zone (unless the trigger
// carries its own offset). A time that a daylight-saving change skips runs
// when the clock jumps past it; a time that it repeats runs once, the first
// time. The random delay of each run comes from Seed and the run's nominal
// time, so every caller computes the same delayed time.
QList<TTriggerOccurrence> TriggerOccurrences(const TTriggerPlan &plan, const QDateTime &after,
                                             const QDateTime &until,
                                             const QTimeZone &zone = QTimeZone::systemTimeZone(),
                                             quint64 seed = 0, int limit = 1000);

// The seed of a task's random delays: from its path in the store, so every
// process that looks at the task finds the same.
quint64 TaskSeed(const QString &taskPath);

// The first run of any enabled time trigger of Task after After; null when
// there is none within ten years.
QDateTime NextRunTimeOf(const TWinTask &task, const QDateTime &after, quint64 seed,
                        const QTimeZone &zone = QTimeZone::systemTimeZone());

// The wall-clock time Date Time in Zone as an instant (the rules above for
// skipped and repeated times).
QDateTime ResolveWallTime(const QDate &date, const QTime &time, const QTimeZone &zone);
