/*
 * Works out which step of a backup cycle an automatic run takes, and turns that step into a backup
 * kind, a folder name and display texts. The state lies in the TSchedule passed in. The result of
 * GetCycleStep goes to ApplyCycleStep before the run, and the value returned there goes to
 * CommitCycleStep after a successful one. Kind and folder belong between these two, while AktZyk
 * is the step being run; the commit moves a plain daily cycle to its next step.
 */
#include "BackupCycle.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "NumberUtils.h"
#include "Translation.h"

namespace {

bool TwoFold(const TSchedule &S) { return S.SchedMode == smDiff2 || S.SchedMode == smIncr2; }

// Monday 00:00 of the week after the week of Time.
QDateTime StartOfNextWeek(const QDateTime &Time) {
  const QDate date = Time.date();
  return QDateTime(date.addDays(8 - date.dayOfWeek()), QTime(0, 0));
}

QDateTime LastTimeOrNever(const TCycleSlot &Slot) {
  // A slot that never ran: 1899-12-30, the day number 0.
  return Slot.LastTime.isValid() ? Slot.LastTime : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

}  // namespace

bool IsWeekdayCycle(const TSchedule &S) {
  return S.StepMode == csDaily && S.NumZyk > 0 && S.NumZyk % 7 == 0;
}

bool IsAlternating(const TSchedule &S) { return S.StepMode >= csDaily && S.SchedMode != smNormal; }

// A flagged result is the step to run now, a plain one the step that follows this run. In a daily
// cycle with AktZyk 3 and NumZyk 5 it returns 4: the run uses step 3 and the commit then sets 4.
qint32 GetCycleStep(TSchedule &S, const TCycleSlot &Slot, const QDate &ADate, TAutoStart AKind) {
  if (S.StepMode <= csNone || S.NumZyk <= 0) return 0;
  const QDateTime last = LastTimeOrNever(Slot);
  const QDateTime day(ADate, QTime(0, 0));
  const qint32 next = S.AktZyk % S.NumZyk + 1;
  if (S.StepMode == csDaily) {
    if (!(ADate > last.date() || AKind == asLogon || AKind == asLogoff)) return -1;
    if (!IsWeekdayCycle(S)) return next;
    const qint32 d = ADate.dayOfWeek();
    // A cycle with kinds waits for its full-run weekday, so that no differential or incremental
    // run comes before the first full one. FullZyk counts from 0, d from 1.
    if (S.LastZyk == CycleNotBegun)
      return S.SchedMode == smNormal || d == S.FullZyk + 1 ? CycleStepFlag + d : -1;
    const QTime due = Slot.NextTime.isValid() ? Slot.NextTime.time() : QTime(0, 0);
    if (QDateTime(ADate, due) > last) {
      // With NumZyk 14, a last run on Friday (AktZyk and LastZyk 5, WeekZyk 0) and today a
      // Tuesday, 2 is below 5, so WeekZyk becomes 1 and the step 9. This needs AktZyk as a
      // weekday, as CommitCycleStep leaves it.
      const qint32 weeks = S.NumZyk / 7;
      // A weekday before the last one: a new week has begun.
      if (d + 7 * S.WeekZyk != S.LastZyk && d < S.AktZyk) S.WeekZyk = (S.WeekZyk + 1) % weeks;
      return CycleStepFlag + d + 7 * S.WeekZyk;
    }
    return -1;
  }
  if (S.LastZyk == CycleNotBegun) return CycleStepFlag + S.AktZyk;
  // The added second makes Monday 00:00 itself count as the new week, since the comparison is
  // strict.
  const bool newWeek = day.addSecs(1) > StartOfNextWeek(last);
  if (S.StepMode == csDailyWeekly) return CycleStepFlag + (newWeek ? next : S.AktZyk);
  // One run per week.
  if (Slot.BuProcess == asLogon || Slot.BuProcess == asDaily || Slot.BuProcess == asLogoff)
    return newWeek ? CycleStepFlag + next : -1;
  // A day after the first weekday of the mask gets no run: for Wednesday and Friday the first is
  // 3, so Friday (5) returns -1. An empty mask gives 0 and so returns -1 on every day.
  if (FirstWeekdayOfMask(Slot.WeekDay) < ADate.dayOfWeek()) return -1;
  return CycleStepFlag + next;
}

qint32 FirstWeekdayOfMask(quint32 AWeekMask) {
  for (int i = 0; i < 7; ++i)
    if (AWeekMask & (1u << i)) return i + 1;
  return 0;
}

qint32 ApplyCycleStep(TSchedule &S, qint32 AStep) {
  if (AStep > CycleStepFlag && S.StepMode > csNone) {
    S.AktZyk = AStep & 0xFFF;
    if (S.StepMode == csDaily) return S.AktZyk + 1;
  }
  return AStep;
}

void CommitCycleStep(TSchedule &S, qint32 AStep) {
  if (AStep < 1 || S.StepMode <= csNone || S.NumZyk <= 0) return;
  if (IsWeekdayCycle(S)) {
    // Step 10 of 14 becomes WeekZyk 1 and AktZyk 3. The week must be taken first, as the next line
    // overwrites AktZyk.
    S.WeekZyk = (S.AktZyk - 1) / 7;
    S.AktZyk = (S.AktZyk - 1) % 7 + 1;
  } else {
    // Drops the flag and wraps: 5 in a cycle of 4 becomes 1, while a flagged 3 stays 3.
    S.AktZyk = ((AStep & 0xFFF) - 1) % S.NumZyk + 1;
  }
}

qint32 CatchUpStep(const TSchedule &S, const QDate &ADate) {
  if (S.SchedMode == smNormal || S.StepMode <= csNone || S.NumZyk <= 0) return -1;
  if (IsWeekdayCycle(S)) {
    const qint32 d = ADate.dayOfWeek();
    const qint32 f = S.FullZyk + 1;
    const qint32 l = (S.LastZyk - 1) % 7 + 1;
    if (d == f || S.LastZyk == CycleNotBegun) return -1;
    // A full run on Monday (1) counts as missed if the last run was on a Friday (5) and today is
    // Tuesday (2): 1 < 2 and 2 < 5.
    if (!(S.LastZyk == 0 || (f < d && d < l))) return -1;
    if (!TwoFold(S)) return f;
    return d < f ? f + 7 * (1 - S.WeekZyk) : f + 7 * S.WeekZyk;
  }
  // Due when the last run belongs to another round and the current step is not the first: LastZyk
  // 1000, NumZyk 5 and AktZyk 3 give 199 against 0, and 3 is not 1.
  const bool due =
      (S.LastZyk - 1) / S.NumZyk != (S.AktZyk - 1) / S.NumZyk && S.AktZyk % S.NumZyk != 1;
  if (!due) return -1;
  if (TwoFold(S) && S.NumZyk >= 2) return (S.AktZyk - 1) % (S.NumZyk / 2) + 1;
  return 1;
}

TBackupKind CycleBackupKind(const TSchedule &S) {
  if (!IsAlternating(S)) return bkUpdate;
  // Shifts the count so that the full-run weekday becomes 1: with FullZyk 2, step 3 gives 1, and
  // step 10 gives 8, the second full run of a two-fold cycle of 14.
  const qint32 cyc = S.NumZyk > 0 && S.NumZyk % 7 == 0 ? S.AktZyk - S.FullZyk : S.AktZyk;
  const bool full = cyc == 1 || (TwoFold(S) && S.NumZyk >= 6 && cyc == S.NumZyk / 2 + 1);
  if (full) return bkFull;
  switch (S.SchedMode) {
    case smDiff:
    case smDiff2: return bkDifferential;
    case smIncr:
    case smIncr2: return bkIncremental;
    default: return bkUpdate;
  }
}

QString CycleFolderName(const TSchedule &S, TBackupKind Kind) {
  QString name = S.StepMode != csDaily ? QStringLiteral("BW") : QStringLiteral("BD");
  name += IntToStrZero(S.AktZyk, S.NumZyk < 100 ? 2 : 3);
  if (S.SchedMode != smNormal) {
    switch (Kind) {
      case bkFull: name += 'F'; break;
      case bkDifferential: name += 'D'; break;
      case bkIncremental: name += 'I'; break;
      default: break;
    }
  }
  return name;
}

QString CycleText(const TSchedule &S) {
  QString text;
  if (S.StepMode != csDaily) {
    text = _("week") + ' ' + QString::number(S.AktZyk);
  } else if (S.NumZyk % 7 != 0) {
    text = _("day") + ' ' + QString::number(S.AktZyk);
  } else {
    const QString day = LongDayNameOf((S.AktZyk - 1) % 7 + 1);
    text =
        S.NumZyk == 7 ? day : QString::number((S.AktZyk - 1) / 7 + 1) + QStringLiteral(". ") + day;
  }
  return QStringLiteral(" (") + text + ')';
}

QString GetScheduleInfo(const TSchedule &S) {
  if (S.StepMode <= csNone) return _("No schedule configured!");
  QString mode;
  switch (S.SchedMode) {
    case smDiff:
    case smDiff2: mode = _("As in task + Differential"); break;
    case smIncr:
    case smIncr2: mode = _("As in task + Incremental"); break;
    default: mode = _("As defined in task"); break;
  }
  const QString head = _("Mode: ") + mode + QStringLiteral("\r\n");
  if (IsWeekdayCycle(S) && S.SchedMode != smNormal) {
    // Weeks between two full runs: 14 steps give 2, but 1 in a two-fold cycle, which has a full
    // run in each half.
    const qint32 k = TwoFold(S) ? S.NumZyk / 14 : S.NumZyk / 7;
    QString full = _("each") + ' ';
    if (k > 1) full += OrdinalText(k);
    full += LongDayNameOf(S.FullZyk + 1);
    // Needs AktZyk in 1 to 7, as CommitCycleStep leaves it; the week comes from WeekZyk.
    QString current = ShortDayNameOf(S.AktZyk);
    if (S.NumZyk > 7) current += QStringLiteral(", ") + OrdinalText(S.WeekZyk + 1) + _("week");
    return head + SafeFormat(_("Daily - %u-week cycle\r\nFull on %s"), {S.NumZyk / 7, full}) +
           QStringLiteral("\r\n") + SafeFormat(_("Current step: %s"), {current});
  }
  const QString n =
      TwoFold(S) ? QStringLiteral("2x") + QString::number(S.NumZyk / 2) : QString::number(S.NumZyk);
  QString format;
  switch (S.StepMode) {
    case csDailyWeekly:
      format = _("Daily - weekly change (%s weeks)") + QStringLiteral("\r\n") +
               _("Current step: %s") + ' ' + _("week");
      break;
    case csWeekly:
      format = _("Weekly change (%s weeks)") + QStringLiteral("\r\n") + _("Current step: %s") +
               _("week");
      break;
    default:
      format =
          _("Daily change (%s days)") + QStringLiteral("\r\n") + _("Current step: %s") + _("day");
      break;
  }
  return head + SafeFormat(format, {n, OrdinalText(S.AktZyk)});
}

QString GetAltSchedDesc(const TSchedule &S) {
  if (S.StepMode <= csNone) return QString();
  QString text = S.StepMode == csDaily         ? QStringLiteral("D")
                 : S.StepMode == csDailyWeekly ? QStringLiteral("DW")
                                               : QStringLiteral("W");
  // NumZyk is not halved here, so a two-fold cycle of 2x5 reads "/10".
  text += QString::number(S.AktZyk) + '/' + QString::number(S.NumZyk);
  switch (S.SchedMode) {
    case smDiff: text += QStringLiteral("-D"); break;
    case smIncr: text += QStringLiteral("-I"); break;
    case smDiff2: text += QStringLiteral("-D2"); break;
    case smIncr2: text += QStringLiteral("-I2"); break;
    default: break;
  }
  return text;
}
