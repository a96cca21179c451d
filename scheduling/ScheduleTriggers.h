#pragma once

// The schedule of a scheduled job as the wizard edits it: one trigger
// (daily, weekly, monthly, one time, at logon, on waking up) and the less
// common settings of the task (expiry, repetition, time limit, missed runs,
// power and network conditions). These are the values of the wizard's
// schedule page and of the advanced settings dialog, read from and written
// to a task definition here, so that a program can also set a schedule
// without the wizard's window.

#include "WinTask.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

// The advanced settings of a schedule (TAdvancedSettings).
struct TAdvancedSettings {
  bool UseEndDate = false;       // the trigger expires at EndDate
  bool RepeatTask = false;       // repeats every MinutesInterval for MinutesDuration
  bool StopEndDuration = false;  // running instances stop at the end of the duration
  bool UseLimit = false;         // a run stops after MinutesLimit
  bool ReRun = false;            // RunIfMissed
  bool PowerOnly = true;         // DisallowOnBatteries
  bool StopBattery = true;       // StopOnBatteries
  bool WakeUp = false;           // WakeToRun
  bool NetworkOnly = false;      // RunOnlyIfNetwork
  QDateTime EndDate;
  int MinutesLimit = 4320;
  int MinutesInterval = 60;
  int MinutesDuration = 480;  // 0: without end

  bool operator==(const TAdvancedSettings &) const = default;
};

// The values of a new schedule (EndDate = Now).
TAdvancedSettings DefaultAdvancedSettings(const QDateTime &now);
// The five task settings (ReRun ... NetworkOnly) from the definition.
void ReadAdvancedTaskSettings(const TWinTask &task, TAdvancedSettings &settings);
// And into it.
void WriteAdvancedTaskSettings(TWinTask &task, const TAdvancedSettings &settings);

// "Perform this task:", in the order of its items.
enum TScheduleKind : uint8_t { skDaily, skWeekly, skMonthly, skOneTime, skLogon, skWakeUp };

// The event query of the wake-up trigger: the kernel's resume events
// (Kernel-Power 107 or 507 in the System log), which the scheduler agent
// takes for a resume from sleep.
QString DefaultWakeQuery();

// The schedule page's values. The five steps share one start date and time.
struct TScheduleSettings {
  TScheduleKind Kind = skDaily;
  bool Enabled = true;
  QDateTime Start;  // the pickers' date and time
  // Daily
  bool EveryDay = true;
  int DaysInterval = 2;
  // Weekly
  int WeeksInterval = 1;
  int WeekDays = 1;  // Monday bit 0 ... Sunday bit 6
  // Monthly: by days ("Days:") or by weeks and weekdays ("On:")
  bool ByMonthDays = true;
  uint32_t MonthDays = 0;  // day 1 bit 0 ... day 31 bit 30, "Last" bit 31
  int MonthWeeks = 1;      // "First" 1 ... "Fourth" 8, "Last" 16
  int MonthWeekDays = 1;   // Monday bit 0 ... Sunday bit 6
  int Months = 0xFFF;      // "Jan" 1 ... "Dec" 2048
  // One time only
  bool UseRandomDelay = false;
  int RandomDelay = 30;  // seconds
  // On logon, on waking up
  bool Activate = true;  // the start boundary applies
  bool UseDelay = false;
  int Delay = 30;  // seconds
  QString LogonUser;
  QString WakeQuery = DefaultWakeQuery();

  bool operator==(const TScheduleSettings &) const = default;
};

// The page's defaults at Now (SetScheduleDefaults; the monthly day list
// is the caller's to keep).
TScheduleSettings DefaultScheduleSettings(const QDateTime &now);

// The trigger type a choice writes.
TWinTaskTriggerType ScheduleTriggerType(const TScheduleSettings &schedule);

enum class TTriggerRead : uint8_t {
  New,          // the definition has no trigger of that index: a new daily one
  Read,         // read into the settings
  Unsupported,  // a kind the wizard does not edit (boot, idle, a logon without user, ...)
};

// Reads trigger Index of Task into Schedule and Advanced (whose other
// fields keep what they held). Now stands in for a missing start time.
TTriggerRead ReadScheduleTrigger(const TWinTask &task, int index, const QDateTime &now,
                                 TScheduleSettings &schedule, TAdvancedSettings &advanced);

// Writes the schedule into trigger Index of Task: a new trigger at the end
// when there is none of that index, or when the kind changes (the old one
// is deleted, the task's other triggers stay). Returns the trigger's index.
// Error receives a message when the old trigger could not be deleted or a
// value could not be set; what could be written is written.
int WriteScheduleTrigger(TWinTask &task, int index, const QString &taskName,
                         const TScheduleSettings &schedule, const TAdvancedSettings &advanced,
                         QString *error);

// The weekday list of the page (Monday bit 0 ... Sunday bit 6) and the
// scheduler's days of week (Sunday bit 0 ... Saturday bit 6).
int WeekdayListToTaskMask(int list);
int TaskMaskToWeekdayList(int mask);

// The units of the delays of the one-time, logon and wake-up triggers.
enum TDelayUnit : uint8_t { duHours, duMinutes, duSeconds };
struct TDelayShown {
  TDelayUnit Unit = duSeconds;
  int Number = 0;
  int Maximum = 599;
  bool operator==(const TDelayShown &) const = default;
};
// How the page shows a delay of Seconds (ShowDelay).
TDelayShown ShowDelay(int seconds);
// The seconds of Number in Unit.
int DelaySeconds(int number, TDelayUnit unit);
// Maximum, start value and step of the number when the unit is chosen.
TDelayShown DelayUnitDefaults(TDelayUnit unit, int *step = nullptr);
