/*
 * Works out when a task's time triggers fire. A trigger is first reduced to a plain plan; the plan
 * is then walked day by day, each matching day is turned into a moment in the right zone, and
 * repetitions are laid out from there. The next run of a task is the earliest first occurrence
 * over its plans. Calculations use whole seconds since the epoch, and wall-clock times are
 * converted at the edges, so changes of the clock are handled in one place.
 */
#include "TriggerOccurrences.h"

#include "WinTask.h"

#include <algorithm>

namespace {

// Date, time and zone of a stored time text ("2024-05-01T08:00:00+02:00").
bool parseIso(const QString &text, QDate &date, QTime &time, bool &hasZone, int &offset) {
  QString rest = text.trimmed();
  int parts[6];
  for (int &part : parts) part = NextNumber(rest);
  date = QDate(parts[0], parts[1], parts[2]);
  time = QTime(parts[3], parts[4], parts[5]);
  hasZone = false;
  offset = 0;
  if (text.trimmed().isEmpty() || !date.isValid() || !time.isValid()) {
    // Clearing the date lets callers test its validity instead of the return value, as
    // TriggerPlanOf does for the end.
    date = {};
    return false;
  }
  // What follows the seconds: fractions, then "Z" or "+hh:mm".
  QString zone = text.trimmed();
  // In "2024-05-01T08:00:00+02:00" the T is at 10, so mid(19) leaves "+02:00".
  const qsizetype t = zone.indexOf(QLatin1Char('T'));
  zone = t < 0 ? QString() : zone.mid(t + 9);  // after "Thh:mm:ss"
  while (zone.startsWith(QLatin1Char('.')) || (!zone.isEmpty() && zone[0].isDigit()))
    zone.remove(0, 1);
  if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
    hasZone = true;
  } else if (zone.size() >= 3 && (zone[0] == u'+' || zone[0] == u'-')) {
    QString digits = zone.mid(1);
    const int hours = NextNumber(digits), minutes = NextNumber(digits);
    hasZone = true;
    // The sign applies to hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800
    // seconds.
    offset = (hours * 3600 + minutes * 60) * (zone[0] == u'-' ? -1 : 1);
  }
  return true;
}

// The SplitMix64 mixing step: neighbouring inputs give unrelated outputs, and the same input gives
// the same output on each call.
quint64 splitMix(quint64 x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

bool dateMatches(const TTriggerPlan &p, const QDate &d) {
  // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0, so Monday is bit 1 and
  // Saturday bit 6.
  const int dowBit = 1 << (d.dayOfWeek() % 7);  // Sunday = bit 0
  const bool monthOk = p.MonthsOfYear == 0 || (p.MonthsOfYear & (1 << (d.month() - 1)));
  switch (p.Type) {
    case ttTime: return d == p.StartDate;
    // qMax keeps an interval of 0 from dividing by zero. With interval 3 and a start on 1 May, 7
    // May matches (6 days) and 8 May does not.
    case ttDaily: return p.StartDate.daysTo(d) % qMax(p.DaysInterval, 1) == 0;
    case ttWeekly: {
      // Weeks count from the Monday of the start's week.
      const QDate firstMonday = p.StartDate.addDays(1 - p.StartDate.dayOfWeek());
      // Both dates are Mondays, so the division is exact. Start Wednesday 1 May 2024: its Monday
      // is 29 April; for 14 May the Monday is 13 May, 14 days or 2 weeks later, which fits an
      // interval of 2.
      const qint64 weeks = firstMonday.daysTo(d.addDays(1 - d.dayOfWeek())) / 7;
      return (p.DaysOfWeek & dowBit) && weeks % qMax(p.WeeksInterval, 1) == 0;
    }
    case ttMonthly: {
      const bool day = p.DaysOfMonth & (1u << (d.day() - 1));
      // Bits 0 to 30 stand for days 1 to 31, and bit 31 for the last day, whatever its number.
      const bool last = (p.DaysOfMonth & 0x80000000u) && d.day() == d.daysInMonth();
      return monthOk && (day || last);
    }
    case ttMonthlyDow: {
      const int week = (d.day() - 1) / 7;  // 0 to 4
      const bool inWeek = week < 4 && (p.WeeksOfMonth & (1 << week));
      // True for the last seven days: in a month of 30 days, from the 24th on. Bit 4 means "last",
      // which is why the numbered weeks stop at index 3.
      const bool lastWeek = (p.WeeksOfMonth & 16) && d.day() + 7 > d.daysInMonth();
      return monthOk && (p.DaysOfWeek & dowBit) && (inWeek || lastWeek);
    }
    default: return false;
  }
}

}  // namespace

QDateTime ResolveWallTime(const QDate &date, const QTime &time, const QTimeZone &zone) {
  // The wall time read as if it were UTC. Subtracting the zone's offset from it gives the real
  // moment.
  const qint64 naive = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
  const auto offsetAt = [&](qint64 secs) {
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc()));
  };
  const int before = offsetAt(naive - 86400), after = offsetAt(naive + 86400);
  qint64 best = 0;
  bool found = false;
  for (const int offset : {before, after}) {
    const qint64 candidate = naive - offset;
    // A candidate counts only if its offset really applies at that moment. When the clock is set
    // back both can hold, and the earlier one wins: 02:30 in Berlin on 27 October 2024 becomes
    // 00:30 UTC, not 01:30.
    if (offsetAt(candidate) == offset && (!found || candidate < best)) {
      best = candidate;
      found = true;
    }
  }
  if (!found) {
    // Skipped by a change of the clock: the moment the clock jumps.
    best = naive - before;
    // Example: 02:30 in Berlin on 31 March 2024 does not exist. The search starts at 00:30 UTC and
    // finds the change at 01:00 UTC, so the result is 03:00 local time.
    const QTimeZone::OffsetData jump =
        zone.nextTransition(QDateTime::fromSecsSinceEpoch(naive - after, QTimeZone::utc()));
    if (jump.atUtc.isValid() && jump.atUtc.toSecsSinceEpoch() <= best)
      best = jump.atUtc.toSecsSinceEpoch();
  }
  return QDateTime::fromSecsSinceEpoch(best, zone);
}

TTriggerPlan TriggerPlanOf(const TWinTaskTrigger &trigger) {
  TTriggerPlan p;
  p.Type = trigger.TriggerType();
  p.Enabled = trigger.Enabled();
  bool zone = false, endZone = false;
  int offset = 0, endOffset = 0;
  if (parseIso(trigger.StartTimeBoundary(), p.StartDate, p.StartTime, zone, offset)) {
    p.HasZone = zone;
    p.ZoneOffset = offset;
  }
  const TTaskXmlNode *node = trigger.TaskTrigger();
  parseIso(node->ChildText(QStringLiteral("EndBoundary")), p.EndDate, p.EndTime, endZone,
           endOffset);
  if (p.EndDate.isValid() && endZone != p.HasZone) {
    // An end written in another form than the start: make it the start's.
    const QTimeZone from = endZone ? QTimeZone(endOffset) : QTimeZone::systemTimeZone();
    const QTimeZone to = p.HasZone ? QTimeZone(p.ZoneOffset) : QTimeZone::systemTimeZone();
    // The moment stays the same; only its date and time are rewritten for the zone in which the
    // start is read.
    const QDateTime end = ResolveWallTime(p.EndDate, p.EndTime, from).toTimeZone(to);
    p.EndDate = end.date();
    p.EndTime = end.time();
  }
  p.DaysInterval = trigger.DaysInterval();
  p.WeeksInterval = trigger.WeeksInterval();
  p.DaysOfWeek = trigger.DaysOfWeek();
  p.DaysOfMonth = trigger.DaysOfMonth();
  p.WeeksOfMonth = trigger.WeeksOfMonth();
  p.MonthsOfYear = trigger.MonthsOfYear();
  p.RandomDelay = trigger.RandomDelay();
  p.Interval = trigger.Interval();
  p.Duration = trigger.Duration();
  p.StopAtDurationEnd = trigger.StopAtDurationEnd();
  return p;
}

QList<TTriggerOccurrence> TriggerOccurrences(const TTriggerPlan &plan, const QDateTime &after,
                                             const QDateTime &until, const QTimeZone &zone,
                                             quint64 seed, int limit) {
  QList<TTriggerOccurrence> result;
  if (!plan.Enabled || !plan.StartDate.isValid() || !after.isValid() || !until.isValid() ||
      until <= after || limit <= 0)
    return result;
  switch (plan.Type) {
    case ttTime:
    case ttDaily:
    case ttWeekly:
    case ttMonthly:
    case ttMonthlyDow: break;
    default: return result;  // fired by events, not by the clock
  }
  const QTimeZone z = plan.HasZone ? QTimeZone(plan.ZoneOffset) : zone;
  const qint64 from = after.toSecsSinceEpoch(), to = until.toSecsSinceEpoch();
  const qint64 start = ResolveWallTime(plan.StartDate, plan.StartTime, z).toSecsSinceEpoch();
  const bool hasEnd = plan.EndDate.isValid();
  const qint64 end = hasEnd ? ResolveWallTime(plan.EndDate, plan.EndTime, z).toSecsSinceEpoch() : 0;
  const bool repeats = plan.Interval > 0;
  const bool endless = repeats && plan.Duration <= 0;

  // Runs that began before After can still repeat into the range: look back
  // over one repetition window (for an endless one, to the last start).
  const QDate afterDate = QDateTime::fromSecsSinceEpoch(from, z).date();
  const QDate untilDate = QDateTime::fromSecsSinceEpoch(to, z).date();
  // Whole days of delay plus duration, with two days of margin for rounding: 36 hours give 1 + 1 +
  // 1 = 3.
  qint64 lookback = 1 + (plan.RandomDelay + (repeats ? plan.Duration : 0)) / 86400 + 1;
  if (endless) lookback = 1500;
  QDate day = std::max(plan.StartDate, afterDate.addDays(-lookback));

  // The nominal starts (with their random delays) in order.
  QList<qint64> starts;
  for (; day <= untilDate; day = day.addDays(1)) {
    if (!dateMatches(plan, day)) continue;
    const qint64 nominal = ResolveWallTime(day, plan.StartTime, z).toSecsSinceEpoch();
    if (nominal < start) continue;
    // The end is exclusive. Days ascend, so no later day can qualify either.
    if (hasEnd && nominal >= end) break;
    qint64 delayed = nominal;
    // The delay depends only on the seed and the nominal start, so repeated queries agree on it.
    // For RandomDelay 300 the remainder by 301 gives 0 to 300 seconds.
    if (plan.RandomDelay > 0)
      delayed += qint64(splitMix(seed ^ quint64(nominal)) % quint64(plan.RandomDelay + 1));
    starts << delayed;
    if (plan.Type == ttTime) break;
  }
  // Random delays can swap neighbouring starts, and the code below takes starts[i + 1] as the
  // following one.
  std::sort(starts.begin(), starts.end());
  // For an endless repetition only the last start before the range matters.
  if (endless) {
    qsizetype first = 0;
    for (qsizetype i = 0; i < starts.size(); ++i)
      if (starts[i] <= from) first = i;
    starts.remove(0, first);
  }

  QList<qint64> times;
  QHash<qint64, qint64> stopOf;
  for (qsizetype i = 0; i < starts.size(); ++i) {
    const qint64 s = starts[i];
    // Starts ascend and no repetition precedes its start, so once s lies beyond the limit-th time,
    // later starts cannot supply an earlier one.
    if (times.size() >= limit) {
      std::sort(times.begin(), times.end());
      if (s > times[limit - 1]) break;
    }
    // Exclusive end of the repetitions. A start at 08:00 with a 15-minute interval and a duration
    // of one hour runs at 08:00, 08:15, 08:30 and 08:45, not at 09:00.
    qint64 windowEnd = s + 1;
    if (repeats)
      windowEnd = plan.Duration > 0       ? s + plan.Duration
                  : i + 1 < starts.size() ? starts[i + 1]
                                          : (hasEnd ? end : to + 1);
    const qint64 stop = plan.StopAtDurationEnd && plan.Duration > 0 ? s + plan.Duration : 0;
    // First repetition inside the range without walking through the rest.
    qint64 j = 0;
    // With s = 0, from = 1000 and an interval of 300, j starts at 3; 900 is not after from, so
    // 1200 is the first time taken.
    if (repeats && s <= from) j = (from - s) / plan.Interval;
    for (;; ++j) {
      const qint64 t = s + j * (repeats ? plan.Interval : 0);
      // Without the repeats test a single run would loop forever, since its step is 0.
      if (j > 0 && (!repeats || t >= windowEnd)) break;
      if (t > to || (hasEnd && t >= end)) break;
      if (t > from) {
        times << t;
        // Overlapping windows can reach the same moment; the later stop is kept.
        if (stop) stopOf[t] = std::max(stopOf.value(t), stop);
        if (times.size() > 4 * limit) break;
      }
    }
  }
  std::sort(times.begin(), times.end());
  // unique drops only adjacent duplicates, so it needs the sort before it.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  for (qsizetype i = 0; i < times.size() && i < limit; ++i) {
    TTriggerOccurrence o;
    o.Time = QDateTime::fromSecsSinceEpoch(times[i], zone);
    if (const qint64 stop = stopOf.value(times[i]))
      o.StopAt = QDateTime::fromSecsSinceEpoch(stop, zone);
    result << o;
  }
  return result;
}

quint64 TaskSeed(const QString &taskPath) {
  // FNV-1a over the path ignoring case: stable across processes and runs.
  quint64 h = 0xCBF29CE484222325ull;
  for (const char c : taskPath.toLower().toUtf8()) {
    // The cast avoids sign extension where char is signed; otherwise non-ASCII paths would hash
    // differently between platforms.
    h ^= quint8(c);
    h *= 0x100000001B3ull;
  }
  return h;
}

QDateTime NextRunTimeOf(const TWinTask &task, const QDateTime &after, quint64 seed,
                        const QTimeZone &zone) {
  QList<TTriggerPlan> plans;
  for (int i = 0; i < task.TriggerCount(); ++i) plans << TriggerPlanOf(*task.Triggers(i));
  QDateTime best;
  // Widen the look-ahead step by step: most tasks run within days.
  for (const int days : {2, 40, 400, 3660}) {
    for (const TTriggerPlan &p : plans) {
      const auto next = TriggerOccurrences(p, after, after.addDays(days), zone, seed, 1);
      if (!next.isEmpty() && (!best.isValid() || next[0].Time < best)) best = next[0].Time;
    }
    // Tested only after all plans were asked, so the earliest trigger wins. Each round starts at
    // after again, so a hit precedes anything in a wider range. With no run within 3660 days the
    // result stays invalid.
    if (best.isValid()) break;
  }
  return best;
}
