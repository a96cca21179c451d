/*
 * Translates between the plain schedule values and one trigger of a task definition, in both
 * directions. ReadScheduleTrigger and WriteScheduleTrigger mirror each other and share the
 * conversions: repetition and time limit are minutes in the settings and seconds in the trigger,
 * and weekday masks change their first day. The conditions that belong to the task as a whole go
 * through a separate pair of functions, so a caller that handles a complete schedule calls both
 * pairs. The delay functions at the end turn seconds into a number with a unit and back.
 */
#include "ScheduleTriggers.h"

#include "ExtSysUtils.h"
#include "OleSysError.h"
#include "Translation.h"

namespace {

// The date and the hours and minutes of Value (seconds dropped).
QDateTime ToMinute(const QDateTime &value) {
  const QTime t = value.time();
  return QDateTime(value.date(), QTime(t.hour(), t.minute()));
}

}  // namespace

TAdvancedSettings DefaultAdvancedSettings(const QDateTime &now) {
  TAdvancedSettings settings;
  settings.EndDate = now;
  return settings;
}

void ReadAdvancedTaskSettings(const TWinTask &task, TAdvancedSettings &settings) {
  const TWinTaskSettings &s = task.Settings();
  settings.ReRun = s.RunIfMissed();
  settings.PowerOnly = s.DisallowOnBatteries();
  settings.StopBattery = s.StopOnBatteries();
  settings.WakeUp = s.WakeToRun();
  settings.NetworkOnly = s.RunOnlyIfNetwork();
}

void WriteAdvancedTaskSettings(TWinTask &task, const TAdvancedSettings &settings) {
  TWinTaskSettings &s = task.Settings();
  s.SetRunIfMissed(settings.ReRun);
  s.SetDisallowOnBatteries(settings.PowerOnly);
  s.SetStopOnBatteries(settings.StopBattery);
  s.SetWakeToRun(settings.WakeUp);
  s.SetRunOnlyIfNetwork(settings.NetworkOnly);
}

QString DefaultWakeQuery() {
  return QStringLiteral(
      "<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System[Provider["
      "@Name='Microsoft-Windows-Kernel-Power'] and (EventID=107 or EventID=507)]]</Select>"
      "</Query></QueryList>");
}

TScheduleSettings DefaultScheduleSettings(const QDateTime &now) {
  TScheduleSettings schedule;
  schedule.Start = now;
  return schedule;
}

TWinTaskTriggerType ScheduleTriggerType(const TScheduleSettings &schedule) {
  switch (schedule.Kind) {
    case skDaily: return ttDaily;
    case skWeekly: return ttWeekly;
    // The one kind with two trigger types, so switching ByMonthDays on an existing trigger makes
    // WriteScheduleTrigger replace it.
    case skMonthly: return schedule.ByMonthDays ? ttMonthly : ttMonthlyDow;
    case skOneTime: return ttTime;
    case skLogon: return ttLogon;
    case skWakeUp: return ttEvent;
  }
  return ttDaily;
}

int WeekdayListToTaskMask(int list) {
  list &= 0x7F;
  // Each day moves up one bit and Sunday wraps round to bit 0: Monday 1 becomes 2, Sunday 64
  // becomes 1.
  return ((list << 1) & 0x7E) | ((list >> 6) & 1);
}

int TaskMaskToWeekdayList(int mask) {
  mask &= 0x7F;
  // The inverse rotation: 2 becomes 1 (Monday), and 1 becomes 64 (Sunday).
  return (mask >> 1) | ((mask & 1) << 6);
}

TTriggerRead ReadScheduleTrigger(const TWinTask &task, int index, const QDateTime &now,
                                 TScheduleSettings &schedule, TAdvancedSettings &advanced) {
  // Only Kind is set here; everything else stays as the caller filled it, so the caller puts its
  // defaults in beforehand.
  if (index < 0 || index >= task.TriggerCount()) {
    schedule.Kind = skDaily;
    return TTriggerRead::New;
  }
  const TWinTaskTrigger &trigger = *task.Triggers(index);
  const TWinTaskTriggerType type = trigger.TriggerType();
  // Both refusals come before the first assignment, so an unsupported trigger leaves Schedule and
  // Advanced untouched.
  if (type == ttLogon && trigger.LogonUserId().isEmpty()) return TTriggerRead::Unsupported;
  if (type != ttDaily && type != ttWeekly && type != ttMonthly && type != ttMonthlyDow &&
      type != ttTime && type != ttLogon && type != ttEvent)
    return TTriggerRead::Unsupported;

  schedule.Enabled = trigger.Enabled();
  const QDateTime start = trigger.StartTime();
  // A start time in 1899 or earlier counts as not set.
  const bool hasStart = start.isValid() && start.date().year() > 1899;
  schedule.Start = hasStart ? start : ToMinute(now);
  schedule.Activate = true;

  const QDateTime end = trigger.EndTime();
  // An end that has already passed is still copied to EndDate, but expiry is read as switched off.
  advanced.UseEndDate = end.isValid() && end > now;
  if (end.isValid()) {
    advanced.EndDate = end;
  } else {
    const QDateTime registered = task.Date().isValid() ? task.Date() : now;
    // Without an end, this is just a proposal for the date field: the registration time plus 365
    // days and 23:59:59, one second short of 366 days.
    advanced.EndDate = registered.addDays(365).addSecs(23 * 3600 + 59 * 60 + 59);
  }
  // An interval of 0 means no repetition, and the two minute values then keep what they held. Odd
  // seconds are cut: 90 seconds read as 1 minute.
  advanced.RepeatTask = trigger.Interval() != 0;
  if (advanced.RepeatTask) {
    advanced.MinutesInterval = int(trigger.Interval() / 60);
    advanced.MinutesDuration = int(trigger.Duration() / 60);
  }
  advanced.StopEndDuration = trigger.StopAtDurationEnd();
  advanced.UseLimit = trigger.ExecutionTimeLimit() != 0;
  if (advanced.UseLimit) advanced.MinutesLimit = int(trigger.ExecutionTimeLimit() / 60);

  switch (type) {
    case ttDaily:
      schedule.Kind = skDaily;
      // 0 and 1 both mean every day; DaysInterval then keeps its previous value as the proposal
      // for the other choice.
      schedule.EveryDay = trigger.DaysInterval() <= 1;
      if (!schedule.EveryDay) schedule.DaysInterval = trigger.DaysInterval();
      break;
    case ttWeekly:
      schedule.Kind = skWeekly;
      schedule.WeeksInterval = trigger.WeeksInterval();
      schedule.WeekDays = TaskMaskToWeekdayList(trigger.DaysOfWeek());
      break;
    case ttMonthly:
      schedule.Kind = skMonthly;
      schedule.ByMonthDays = true;
      schedule.MonthDays = trigger.DaysOfMonth();
      schedule.Months = trigger.MonthsOfYear();
      break;
    case ttMonthlyDow:
      schedule.Kind = skMonthly;
      schedule.ByMonthDays = false;
      schedule.MonthWeeks = trigger.WeeksOfMonth();
      schedule.MonthWeekDays = TaskMaskToWeekdayList(trigger.DaysOfWeek());
      schedule.Months = trigger.MonthsOfYear();
      break;
    case ttTime:
      schedule.Kind = skOneTime;
      schedule.UseRandomDelay = trigger.RandomDelay() != 0;
      if (schedule.UseRandomDelay) schedule.RandomDelay = int(trigger.RandomDelay());
      break;
    case ttLogon:
    case ttEvent:
      if (type == ttLogon) {
        schedule.Kind = skLogon;
        schedule.LogonUser = trigger.LogonUserId();
      } else {
        schedule.Kind = skWakeUp;
        schedule.WakeQuery = trigger.Subscription();
      }
      // These triggers may do without a start boundary. Activate records whether there was one,
      // since Start already holds the current minute in its place.
      schedule.Activate = hasStart;
      schedule.UseDelay = trigger.Delay() != 0;
      if (schedule.UseDelay) schedule.Delay = int(trigger.Delay());
      break;
    default: break;
  }
  return TTriggerRead::Read;
}

int WriteScheduleTrigger(TWinTask &task, int index, const QString &taskName,
                         const TScheduleSettings &schedule, const TAdvancedSettings &advanced,
                         QString *error) {
  const TWinTaskTriggerType type = ScheduleTriggerType(schedule);
  if (index < 0 || index >= task.TriggerCount()) {
    task.NewTrigger(type);
    index = task.TriggerCount() - 1;
  } else if (task.Triggers(index)->TriggerType() != type) {
    // The replacement is appended, so the index moves: with three triggers, replacing index 0
    // returns index 2. Callers must go on with the returned index.
    if (task.DeleteTrigger(index)) {
      task.NewTrigger(type);
      index = task.TriggerCount() - 1;
    } else if (error) {
      *error = SafeFormat(_("Could not delete trigger (%u)"), {index}) + QStringLiteral("\r\n") +
               _("Task: ") + taskName;
    }
  }
  TWinTaskTrigger &trigger = *task.Triggers(index);
  // The first setter that throws ends the sequence; values set before it stay in the trigger.
  try {
    trigger.SetEnabled(schedule.Enabled);
    QDateTime start = ToMinute(schedule.Start);
    switch (type) {
      case ttDaily: trigger.SetDaysInterval(schedule.EveryDay ? 1 : schedule.DaysInterval); break;
      case ttWeekly: {
        trigger.SetWeeksInterval(schedule.WeeksInterval);
        const int days = WeekdayListToTaskMask(schedule.WeekDays);
        // An empty selection becomes 2, Monday in the scheduler's order, so that the trigger has a
        // day to run on.
        trigger.SetDaysOfWeek(days ? days : 2);
        break;
      }
      case ttMonthly:
        // No day chosen becomes bit 0, the first of the month.
        trigger.SetDaysOfMonth(schedule.MonthDays ? schedule.MonthDays : 1);
        trigger.SetMonthsOfYear(schedule.Months);
        break;
      case ttMonthlyDow: {
        // Just the five week bits pass; none of them set becomes "First".
        trigger.SetWeeksOfMonth(schedule.MonthWeeks & 0x1F ? schedule.MonthWeeks & 0x1F : 1);
        const int days = WeekdayListToTaskMask(schedule.MonthWeekDays);
        trigger.SetDaysOfWeek(days ? days : 2);
        trigger.SetMonthsOfYear(schedule.Months);
        break;
      }
      case ttTime:
        trigger.SetRandomDelay(schedule.UseRandomDelay ? uint32_t(schedule.RandomDelay) : 0);
        break;
      case ttLogon:
      case ttEvent:
        if (type == ttLogon)
          trigger.SetLogonUserId(schedule.LogonUser);
        else
          trigger.SetSubscription(schedule.WakeQuery);
        // An invalid start clears the boundary below and also skips the comparison of start and
        // end.
        if (!schedule.Activate) start = QDateTime();
        trigger.SetDelay(schedule.UseDelay ? uint32_t(schedule.Delay) : 0);
        break;
      default: break;
    }
    trigger.SetStartTime(start);
    // The end must lie after the start. A start at 10:00 with an EndDate of 09:00 the same day
    // gives an end at 10:01.
    if (!advanced.UseEndDate)
      trigger.SetEndTime(QDateTime());
    else if (start.isValid() && start >= advanced.EndDate)
      trigger.SetEndTime(start.addSecs(60));
    else
      trigger.SetEndTime(advanced.EndDate);
    trigger.SetStopAtDurationEnd(advanced.StopEndDuration);
    // Minutes become seconds, 60 giving 3600; writing 0 switches off the repetition, and likewise
    // the limit.
    trigger.SetInterval(advanced.RepeatTask ? uint32_t(advanced.MinutesInterval) * 60 : 0);
    trigger.SetDuration(advanced.RepeatTask ? uint32_t(advanced.MinutesDuration) * 60 : 0);
    trigger.SetExecutionTimeLimit(advanced.UseLimit ? uint32_t(advanced.MinutesLimit) * 60 : 0);
  } catch (const EOleSysError &e) {
    if (error) *error = _("Error setting trigger: ") + e.Message();
  }
  return index;
}

TDelayShown ShowDelay(int seconds) {
  // The largest unit that divides evenly wins, so 5400 shows as 90 minutes and 0 as 0 hours. From
  // 12 hours on hours are used regardless, and from 30 minutes on minutes, with the rest cut: 1830
  // shows as 30 minutes. The 12-hour bound keeps minutes within 719.
  if (seconds % 3600 == 0 || seconds >= 43200) return {duHours, seconds / 3600, 24};
  if (seconds % 60 == 0 || seconds >= 1800) return {duMinutes, seconds / 60, 719};
  return {duSeconds, seconds, 599};
}

// A delay that ShowDelay had to cut does not come back in full: 1830 seconds, shown as 30 minutes,
// return as 1800.
int DelaySeconds(int number, TDelayUnit unit) {
  switch (unit) {
    case duHours: return number * 3600;
    case duMinutes: return number * 60;
    case duSeconds: return number;
  }
  return number;
}

TDelayShown DelayUnitDefaults(TDelayUnit unit, int *step) {
  switch (unit) {
    case duHours:
      if (step) *step = 1;
      return {duHours, 1, 24};
    case duMinutes:
      if (step) *step = 10;
      return {duMinutes, 1, 719};
    case duSeconds:
      if (step) *step = 10;
      return {duSeconds, 30, 599};
  }
  return {};
}
