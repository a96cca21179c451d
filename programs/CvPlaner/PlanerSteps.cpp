/*
 * Works out one run of a schedule as plain values. PlanScheduleStep takes a copy of the schedule,
 * settles which step is due, builds its start through FullStart or PartialStart and returns the
 * moved-on copy in After. The caller's schedule stays untouched, so progress counts only once the
 * caller stores After. MainProgramArguments then turns a start into an argument list.
 */
#include "PlanerSteps.h"

#include "NumberUtils.h"
#include "Translation.h"

QString DayTag(int Weekday) {
  static const char *const Tags[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
  // A hand-edited settings file may hold any number here.
  if (Weekday < 1 || Weekday > 7) return {};
  return QLatin1String(Tags[Weekday - 1]);
}

qint32 DayNumber(const QDate &Date) { return qint32(QDate(1899, 12, 30).daysTo(Date)); }

QDate LocalDay(const QDateTime &Now) { return Now.toLocalTime().date(); }

namespace {

TStepStart FullStart(qint32 Step, const QString &Folder) {
  return {QStringLiteral("full"), _("Full"), Folder + QLatin1Char('F'), Step};
}

TStepStart PartialStart(qint32 Step, const QString &Folder, bool Diff) {
  if (Diff)
    return {QStringLiteral("differential"), _("Differential"), Folder + QLatin1Char('D'), Step};
  return {QStringLiteral("incremental"), _("Incremental"), Folder + QLatin1Char('I'), Step};
}

}  // namespace

TStepPlan PlanScheduleStep(const TSchedTask &Schedule, const QDate &Today, bool Repeat) {
  TStepPlan plan;
  TSchedTask s = Schedule;
  const int weekday = Today.dayOfWeek();
  // At least 1, so the range check and the wrap below still have a valid step 1.
  const qint32 total = qMax(1, s.TotalSteps());

  if (s.NextCyc == 0) {
    // The beginning of a schedule is never a repeat.
    if (!s.IsWeekdayMode() || weekday == s.FirstDay) {
      s.NextCyc = 1;
      Repeat = false;
    }
  }
  if (s.NextCyc == 0) {
    plan.WaitForFirstDay = true;
    plan.After = Schedule;
    return plan;
  }
  // A step number a hand-edited file put outside the turn starts it anew.
  if (s.NextCyc < 0 || s.NextCyc > total) s.NextCyc = 1;
  // NextCyc already points past the step last done, so a repeat goes back one: 5 gives 4, and 1
  // gives total.
  if (Repeat) s.NextCyc = s.NextCyc == 1 ? total : s.NextCyc - 1;

  if (s.IsWeekdayMode()) {
    const qint32 cycle = (s.NextCyc - 1) / 7 + 1;
    const QString folder = QStringLiteral("Bu") + DayTag(weekday) + QString::number(cycle);
    // Cycles hold 7 steps: LastFull 8 lies in cycle 2. A LastFull below 1 counts as the current
    // cycle, so no catch-up is planned.
    const qint32 lastFullCycle = s.LastFull >= 1 ? (s.LastFull - 1) / 7 + 1 : cycle;
    if (lastFullCycle != cycle) {
      plan.HasCatchUp = true;
      plan.CatchUp =
          FullStart(s.NextCyc, QStringLiteral("Bu") + DayTag(s.FirstDay) + QString::number(cycle));
      // The first step of the cycle, so its later steps plan no second catch-up: step 17 gives 16
      // / 7 * 7 + 1 = 15.
      s.LastFull = (s.NextCyc - 1) / 7 * 7 + 1;
    }
    if (weekday == s.FirstDay) {
      plan.Regular = FullStart(s.NextCyc, folder);
      s.LastFull = s.NextCyc;
    } else {
      plan.Regular = PartialStart(s.NextCyc, folder, s.Diff);
    }
  } else {
    const QString folder = QStringLiteral("Bu") + IntToStrZero(s.NextCyc, total >= 100 ? 3 : 2);
    // With 5 steps per cycle, steps 1, 6 and 11 are full. qMax keeps a Steps of 0 from dividing by
    // zero.
    if ((s.NextCyc - 1) % qMax(1, s.Steps) == 0)
      plan.Regular = FullStart(s.NextCyc, folder);
    else
      plan.Regular = PartialStart(s.NextCyc, folder, s.Diff);
  }

  s.NextCyc = s.NextCyc + 1 > total ? 1 : s.NextCyc + 1;
  s.LastDay = DayNumber(Today);
  plan.After = s;
  return plan;
}

QStringList MainProgramArguments(const QString &Task, const TStepStart &Start,
                                 const QStringList &Options) {
  return QStringList{Task, QStringLiteral("-startapp:cvplaner"),
                     QStringLiteral("-mode:") + Start.Mode,
                     QStringLiteral("-backupdir:") + Start.Folder, QStringLiteral("-force")} +
         Options;
}
