#pragma once

// Alternating backup cycles: an automatic-backup slot numbers its runs in
// steps; each step's backup goes into a folder of its own in the
// destination, and the cycle decides which steps run with the task's own
// backup mode ("F") and which run as differential ("D") or incremental
// ("I") backups. The cycle's state is the record TSchedule (BackupConsts.h);
// this is its arithmetic: the step of an automatic run, how a run takes it
// over and advances it, the catch-up run a cycle may need first, the kind
// and folder of a step, and the texts that describe a cycle.
//
// TSchedule fields: StepMode 0 none, 1 daily, 2 weekly, 3 one run per
// week; LastZyk the step of the last successful run (1000: not begun since
// the recurrence was set, 0: begin at once); AktZyk the current step
// (1..NumZyk); WeekZyk the week of a weekday cycle; NumZyk steps per cycle
// (twice the shown number for smDiff2/smIncr2); FullZyk the weekday of the
// full runs of a weekday cycle (0 Monday .. 6 Sunday).
//
// A daily cycle whose NumZyk is a multiple of 7 is a weekday cycle: a run's
// step is its weekday (1 Monday .. 7 Sunday) + 7 x WeekZyk.

#include "BackupConsts.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// Step values passed between the operations: 0 no cycle, -1 no run now, a
// plain step, or CycleStepFlag + step when the step is to be taken into
// AktZyk before the run.
inline constexpr qint32 CycleStepFlag = 0x1000;
// LastZyk of a cycle that has not begun since its recurrence was set.
inline constexpr qint32 CycleNotBegun = 1000;

// Backup kinds of a run.
enum TBackupKind : qint32 { bkUpdate, bkFull, bkDifferential, bkIncremental };

// What the cycle arithmetic reads of an automatic-backup slot.
struct TCycleSlot {
  TAutoStart BuProcess = asNone;  // the slot's start kind
  quint32 WeekDay = 127;          // bit 0 Monday .. bit 6 Sunday
  QDateTime LastTime;             // start of the last successful run; invalid: never
  QDateTime NextTime;             // the next due time (its time of day counts)
};

bool IsWeekdayCycle(const TSchedule &S);
// 1 (Monday) .. 7 (Sunday) for the first day of a weekday mask (bit 0
// Monday), 0 for none.
qint32 FirstWeekdayOfMask(quint32 AWeekMask);
// The slot runs an alternating cycle with backup kinds.
bool IsAlternating(const TSchedule &S);

// The step of an automatic run of kind AKind (the slot's TAutoStart; runs
// from the command line and the menu pass asLogon) on the day ADate. May
// move WeekZyk on to the next week of a weekday cycle.
qint32 GetCycleStep(TSchedule &S, const TCycleSlot &Slot, const QDate &ADate, TAutoStart AKind);
// Takes a flagged step into AktZyk; the value to pass to CommitCycleStep.
qint32 ApplyCycleStep(TSchedule &S, qint32 AStep);
// After a successful run: advances or normalises AktZyk.
void CommitCycleStep(TSchedule &S, qint32 AStep);
// The step of an extra run that the cycle needs before this one (its
// starting step when the current step is not the first), or -1 when none.
// The caller saves AktZyk and LastTime, sets AktZyk to it, runs the task
// once and restores both.
qint32 CatchUpStep(const TSchedule &S, const QDate &ADate);

// The backup kind of the current step (bkUpdate outside a cycle with kinds).
TBackupKind CycleBackupKind(const TSchedule &S);
// The folder of the current step: "BD"/"BW", AktZyk in 2 (3 from 100 steps)
// digits, then "F", "D" or "I" for cycles with kinds ("BD01F", "BW03I").
QString CycleFolderName(const TSchedule &S, TBackupKind Kind);
// " (week 3)", " (day 5)", " (Monday)", " (2. Monday)".
QString CycleText(const TSchedule &S);

// Several lines describing the cycle; a short form for lists ("DW3/4-I").
QString GetScheduleInfo(const TSchedule &S);
QString GetAltSchedDesc(const TSchedule &S);
