#pragma once

// The arithmetic of one run of a schedule: which step it performs, in
// which backup mode and into which sub-folder of the task's destination,
// whether a full backup of the current cycle has to be caught up first,
// and how the schedule's progress moves on. No effects: the run
// (PlanerFrame.h) starts the main program and writes the progress back.
//
// Weekday mode (7 steps): the folder is "Bu", the tag of today's weekday
// and the cycle number ("BuTu3D"); a run on FirstDay is a full backup. A
// cycle whose full backup was missed gets one first ("BuMo3F").
// Numbered mode: "Bu" and the step number in 2 digits, or 3 when a turn
// has 100 steps or more ("Bu07F", "Bu105I"); the first step of every
// cycle is full.

#include "PlanerSchedules.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// "Mo" .. "Su" for 1 (Monday) .. 7 (Sunday); empty for any other value.
// Fixed: they name folders and do not follow the user's language.
QString DayTag(int Weekday);

// The day number of Date counted from 30 December 1899 (day 0).
qint32 DayNumber(const QDate &Date);
// The local calendar day of the moment Now (the zone of the process).
QDate LocalDay(const QDateTime &Now);

// One start of the main program for a step.
struct TStepStart {
  QString Mode;      // "full", "differential" or "incremental"
  QString ModeText;  // "Full", "Differential" or "Incremental" (reports)
  QString Folder;    // the sub-folder, e.g. "BuMo1F", "Bu07I"
  qint32 Step = 0;   // the number of the step started (reports)
};

struct TStepPlan {
  // The schedule waits for the first run on FirstDay: nothing is started.
  bool WaitForFirstDay = false;
  // A full backup of the current cycle that is made first (and waited for).
  bool HasCatchUp = false;
  TStepStart CatchUp;
  TStepStart Regular;
  // The progress after the step (to be written only after the regular
  // start succeeded): NextCyc advanced, LastFull, LastDay = today.
  TSchedTask After;
};

// The step of Schedule on Today. Repeat: the user asked to repeat today's
// step (the schedule already ran today); it performs the step before
// NextCyc again. The check whether the schedule ran today is the caller's.
TStepPlan PlanScheduleStep(const TSchedTask &Schedule, const QDate &Today, bool Repeat);

// The main program's arguments for a start: the task file, the caller,
// the mode, the folder, "-force" and then Options (each its own argument).
QStringList MainProgramArguments(const QString &Task, const TStepStart &Start,
                                 const QStringList &Options);
