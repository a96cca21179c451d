#pragma once

// The schedules of CvPlaner and its settings file.
//
// A schedule binds one backup task of the main program to an alternating
// cycle: a turn of Cycles cycles of Steps steps each; the first step of a
// cycle is a full backup, the others are differential or incremental. With
// exactly 7 steps the steps follow the days of the week (the full backup on
// FirstDay), otherwise they are simply numbered.
//
// The settings file ("CvPlaner.ini"): "[Config]" holds the window's place,
// "JobDir" and "Count"; schedule n lives in the section "Sched" + n as two
// digits. A run of one step rewrites only "NextCycle", "LastFull" and
// "LastDay" of its section; the window writes the whole file.

#include <QString>
#include <QStringList>

#include <vector>

struct TSchedTask {
  QString SName;        // unique, compared without regard to case
  QString Task;         // full path of the backup task file
  qint32 Cycles = 2;    // cycles per turn, at least 1
  qint32 Steps = 7;     // steps per cycle, at least 2; 7: weekday mode
  qint32 FirstDay = 1;  // weekday mode: day of the full backup, 1 Monday .. 7 Sunday
  qint32 NextCyc = 0;   // the step the next run performs (1..Cycles x Steps); 0 not begun
  qint32 LastFull = 0;  // weekday mode: the step of the last full backup; 0 none
  qint32 LastDay = 0;   // day number of the last successful start; 0 never
  bool Diff = true;     // differential, else incremental
  bool Silent = false;  // report to the event log in place of message boxes
  bool Active = false;  // a scheduled task runs this schedule (never stored)

  bool IsWeekdayMode() const { return Steps == 7; }
  qint32 TotalSteps() const { return Cycles * Steps; }
  bool operator==(const TSchedTask &) const = default;
};
using TSchedules = std::vector<TSchedTask>;

// At most this many schedules are written to the settings file.
inline constexpr int MaxSchedules = 99;
// The largest number of steps of one turn: weekday mode, numbered mode.
inline constexpr int MaxWeekdaySteps = 693;
inline constexpr int MaxNumberedSteps = 999;

// "Sched00" .. "Sched98".
QString ScheduleSectionName(int Index);

// The rest of the settings file besides the schedules.
struct TPlanerConfig {
  int Top = 100, Left = 100;  // the window's place (defaults: its designed position)
  QString JobDir;             // the folder offered when a task is selected
};

// Reads all "Count" schedules; Config keeps its values where the file has
// none. A missing file gives no schedules.
TSchedules ReadSchedules(const QString &IniName, TPlanerConfig &Config);
// Writes the whole file anew: "Unicode" program information, "Config" and
// the first MaxSchedules schedules. Raises EWriteError when it cannot.
void SaveSchedules(const QString &IniName, const TPlanerConfig &Config,
                   const TSchedules &Schedules);
// Writes the progress of schedule Index ("NextCycle", "LastFull",
// "LastDay") and leaves the rest of the file as it is. Raises EWriteError.
void WriteScheduleProgress(const QString &IniName, int Index, const TSchedTask &Schedule);

// The position of the schedule named Name (ignoring case; the first one),
// -1 when none.
int IndexOfSchedule(const TSchedules &Schedules, const QString &Name);

// The check of a schedule before it is added or replaces the one at
// Replaced (-1 for a new one).
enum class TScheduleCheck {
  Ok,
  NoName,                // "Please specify a name for this schedule!"
  NameNotUnique,         // "Please select a unique name for this schedule!"
  NoTask,                // the task file does not exist
  TooManyWeekdaySteps,   // more than MaxWeekdaySteps in weekday mode
  TooManyNumberedSteps,  // more than MaxNumberedSteps otherwise
};
TScheduleCheck CheckScheduleEntry(const TSchedules &Schedules, int Replaced,
                                  const TSchedTask &Entry);
// The message of a failed check (empty for Ok).
QString ScheduleCheckText(TScheduleCheck Check);

// The names of scheduled tasks as the planner's list marks them: a name
// that holds "Schedule-" counts from behind it. Sets Active of every
// schedule whose name is among them (ignoring case).
void MarkActiveSchedules(TSchedules &Schedules, const QStringList &TaskNames);
