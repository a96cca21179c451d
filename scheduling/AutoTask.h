#pragma once

// One automatic-backup slot of the main program: a backup task file and when
// the program runs it by itself (at logon, at log-off, at a time of day on
// chosen weekdays, or on request), with the run's end action and priority
// and, optionally, an alternating cycle of full, differential and
// incremental runs. The program keeps sixteen (TAutoTaskList); each lives in
// a section "AutoTask0".."AutoTask15" of the settings file.
//
// Section keys, in the order they are written: "Name" (task file), "Caption",
// "Mode" (TAutoStart), "AutoEnd" (TInteraction), "Priority" (0..6),
// "ErrorStatus" (exit code of the last run), "StepMode", "Cycles" (FullZyk x
// 1000 + NumZyk), "ActCycle" (WeekZyk x 1000 + AktZyk), "SchedMode",
// "LastCycle", "WeekDay" (bits 0-6 the weekdays, 256 RunIfMissed, 512
// always set), "LastDate"/"LastTime" (the last successful run) and
// "BackupDate"/"BackupTime" (the next due time). Dates are day numbers
// counted from 1 January 0001 (day 1; 1899-12-30 is 693594), times are
// milliseconds since midnight, each followed by " ; " and a readable form
// that readers ignore.

#include "BackupConsts.h"
#include "BackupCycle.h"

#include <QDateTime>
#include <QString>

class TMemIniFile;

// The fields TCycleSlot brings: BuProcess (start kind), WeekDay (bit 0
// Monday .. bit 6 Sunday), LastTime (start of the last successful run;
// invalid: never) and NextTime (the next due time; for the log-off kind only
// its time of day counts, "not before").
struct TAutoTask : TCycleSlot {
  TThreadPriority ThPr = tpNormal;  // priority of the run's copy work
  TInteraction AutoEnd = iaDelay;   // how the run's windows behave
  qint32 ErrStatus = 0;             // exit code of the last run
  TSchedule SchedProps;             // the alternating cycle
  bool RunIfMissed = true;          // run at the next start when a start was missed
  QString TaskName;                 // display name; empty: a free slot
  QString TaskPath;                 // the backup task file

  TAutoTask();
  // A slot for the task file AName: TaskName its file name without
  // extension, every other field at its default.
  explicit TAutoTask(const QString &AName);

  // Every field but TaskName and TaskPath to its default.
  void Reset();

  // Reads the section (not "Name": the owner made the slot from it). Bad
  // values never fail: they give the defaults; a last run later than the
  // start of tomorrow counts as never; a missing next due time is today at
  // the stored time; a cycle length below 1 (2 for the two-fold modes) is
  // raised to it. Now is the current time.
  void LoadFromIni(const TMemIniFile &Ini, const QString &Section, const QDateTime &Now);
  // Replaces the section's keys by the slot's (a slot without task file is
  // reset first and written with its defaults).
  void SaveToIni(TMemIniFile &Ini, const QString &Section);
  // The state after a run: "ErrorStatus" := ExitCode; when the run
  // succeeded also the cycle's step and the last and next run times.
  void SaveScheduleToIni(TMemIniFile &Ini, const QString &Section, qint32 ExitCode, bool Succeeded);

  bool IsUsed() const { return !TaskPath.isEmpty(); }
  bool IsActive() const { return BuProcess != asNone; }
  // The weekday of Time is one of the slot's weekdays.
  bool WeekdayInSchedule(const QDateTime &Time) const;

  // The one-line text of the next run ("Today at 20:00", "By request",
  // ...); Today tells "today" from other days. Empty for a free slot.
  QString GetScheduleDesc(const QDate &Today) const;
  // The texts of the alternating cycle: several lines, and a short form for
  // lists ("DW3/4-I").
  QString GetScheduleInfo() const;
  QString GetAltSchedDesc() const;

 private:
  // "LastDate", "LastTime", "BackupDate", "BackupTime".
  void WriteTimes(TMemIniFile &Ini, const QString &Section) const;
};

// The caption of a start kind ("Never", "Always on logon", ...).
QString AutoStartText(TAutoStart Kind);

// The first of seven days in a row whose weekday is in AWeekMask (bit 0
// Monday), starting with the day of ADateTime (FromToday) or the day after;
// the time of day of ADateTime is kept. The weekday is that of ADateTime + 1
// s. With an empty mask: 7 (FromToday) or 8 days after ADateTime.
QDateTime NextScheduledDay(const QDateTime &ADateTime, quint32 AWeekMask, bool FromToday);

// Day numbers of the settings file: days from 1 January 0001, that day 1.
qint64 DayNumberOf(const QDate &Date);
QDate DateOfDayNumber(qint64 Day);
