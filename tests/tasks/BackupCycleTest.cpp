// Alternating cycles: the step of each automatic run, the kind and folder
// of a step, the catch-up run and the texts.

#include "BackupCycle.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

TSchedule Cycle(qint32 StepMode, qint32 NumZyk, TSchedMode Mode, qint32 AktZyk, qint32 LastZyk,
                qint32 FullZyk = 0, qint32 WeekZyk = 0) {
  TSchedule s;
  s.StepMode = StepMode;
  s.NumZyk = NumZyk;
  s.SchedMode = Mode;
  s.AktZyk = AktZyk;
  s.LastZyk = LastZyk;
  s.FullZyk = FullZyk;
  s.WeekZyk = WeekZyk;
  return s;
}

// 2024-05-06 is a Monday.
const QDate Monday(2024, 5, 6);

TCycleSlot Slot(const QDateTime &Last, TAutoStart Kind = asDailyAt, quint32 WeekDay = 127) {
  TCycleSlot slot;
  slot.BuProcess = Kind;
  slot.WeekDay = WeekDay;
  slot.LastTime = Last;
  slot.NextTime = QDateTime(Monday, QTime(8, 0));
  return slot;
}

// One automatic run as the scheduler makes it; the step the run used.
qint32 RunOnce(TSchedule &S, const TCycleSlot &Slot, const QDate &Day,
               TAutoStart Kind = asDailyAt) {
  const qint32 step = GetCycleStep(S, Slot, Day, Kind);
  if (step < 0) return -1;
  const qint32 commit = ApplyCycleStep(S, step);
  const qint32 used = S.AktZyk;
  S.LastZyk = S.AktZyk;
  CommitCycleStep(S, commit);
  return used;
}

}  // namespace

TEST(BackupCycle, CounterCycle) {
  TSchedule s = Cycle(1, 5, smDiff, 5, 4);
  const TCycleSlot slot = Slot(QDateTime(Monday.addDays(-1), QTime(9, 0)));
  EXPECT_EQ(GetCycleStep(s, slot, Monday, asDailyAt), 1);  // not flagged
  EXPECT_EQ(RunOnce(s, slot, Monday), 5);
  EXPECT_EQ(s.AktZyk, 1);
  // A second daily run the same day does nothing; a logon run does.
  const TCycleSlot today = Slot(QDateTime(Monday, QTime(9, 0)));
  EXPECT_EQ(GetCycleStep(s, today, Monday, asDaily), -1);
  EXPECT_EQ(RunOnce(s, today, Monday, asLogon), 1);
  EXPECT_EQ(s.AktZyk, 2);
}

TEST(BackupCycle, WeekdayCycle) {
  // 14 steps, full on Mondays, not begun: waits for a Monday.
  TSchedule s = Cycle(1, 14, smDiff, 3, CycleNotBegun);
  const TCycleSlot before = Slot(QDateTime(Monday.addDays(-5), QTime(9, 0)));
  EXPECT_EQ(GetCycleStep(s, before, Monday.addDays(2), asDailyAt), -1);
  EXPECT_EQ(RunOnce(s, before, Monday), 1);
  EXPECT_EQ(CycleBackupKind(Cycle(1, 14, smDiff, 1, 0)), bkFull);
  const TCycleSlot monday = Slot(QDateTime(Monday, QTime(8, 0)));
  TSchedule next = s;
  EXPECT_EQ(RunOnce(next, monday, Monday.addDays(1)), 2);
  EXPECT_EQ(CycleBackupKind(Cycle(1, 14, smDiff, 2, 1)), bkDifferential);
  // Two-fold: the Monday of the second week (step 8) is full too.
  EXPECT_EQ(CycleBackupKind(Cycle(1, 14, smDiff2, 8, 7)), bkFull);
  EXPECT_EQ(CycleBackupKind(Cycle(1, 14, smDiff2, 9, 8)), bkDifferential);
  // Last run on Friday of week 0, next on Tuesday: week 1, step 9.
  TSchedule w = Cycle(1, 14, smDiff, 5, 5, 0, 0);
  const TCycleSlot friday = Slot(QDateTime(Monday.addDays(4), QTime(8, 0)));
  EXPECT_EQ(GetCycleStep(w, friday, Monday.addDays(8), asDailyAt), CycleStepFlag + 9);
  EXPECT_EQ(w.WeekZyk, 1);
}

TEST(BackupCycle, WeeklyCycles) {
  // "Weekly": last run on a Sunday, next on Monday advances; Thursday keeps.
  TSchedule s = Cycle(2, 4, smIncr, 2, 2);
  const TCycleSlot sunday = Slot(QDateTime(Monday.addDays(-1), QTime(20, 0)));
  EXPECT_EQ(GetCycleStep(s, sunday, Monday, asDailyAt), CycleStepFlag + 3);
  const TCycleSlot monday = Slot(QDateTime(Monday, QTime(8, 0)));
  EXPECT_EQ(GetCycleStep(s, monday, Monday.addDays(3), asDailyAt), CycleStepFlag + 2);
  // "1 per week" on Monday to Friday: only the Monday run.
  TSchedule once = Cycle(3, 4, smIncr, 2, 2);
  const TCycleSlot weekdays = Slot(QDateTime(Monday.addDays(-3), QTime(8, 0)), asDailyAt, 0x1F);
  EXPECT_EQ(GetCycleStep(once, weekdays, Monday, asDailyAt), CycleStepFlag + 3);
  for (int d = 1; d <= 4; ++d)
    EXPECT_EQ(GetCycleStep(once, weekdays, Monday.addDays(d), asDailyAt), -1) << d;
  // A weekly step is taken over before the run and kept after it.
  EXPECT_EQ(ApplyCycleStep(once, CycleStepFlag + 3), CycleStepFlag + 3);
  EXPECT_EQ(once.AktZyk, 3);
  CommitCycleStep(once, CycleStepFlag + 3);
  EXPECT_EQ(once.AktZyk, 3);
}

TEST(BackupCycle, KindsFoldersAndTexts) {
  // smDiff2 with 10 steps: steps 1 and 6 are full.
  for (int step = 1; step <= 10; ++step)
    EXPECT_EQ(CycleBackupKind(Cycle(1, 10, smDiff2, step, 0)),
              step == 1 || step == 6 ? bkFull : bkDifferential)
        << step;
  EXPECT_EQ(CycleBackupKind(Cycle(1, 10, smNormal, 3, 0)), bkUpdate);
  EXPECT_EQ(CycleFolderName(Cycle(1, 14, smDiff, 1, 0), bkFull), QStringLiteral("BD01F"));
  EXPECT_EQ(CycleFolderName(Cycle(1, 14, smDiff, 5, 0), bkDifferential), QStringLiteral("BD05D"));
  EXPECT_EQ(CycleFolderName(Cycle(2, 4, smIncr, 3, 0), bkIncremental), QStringLiteral("BW03I"));
  EXPECT_EQ(CycleFolderName(Cycle(1, 120, smDiff, 7, 0), bkDifferential), QStringLiteral("BD007D"));
  EXPECT_EQ(CycleFolderName(Cycle(1, 5, smNormal, 2, 0), bkUpdate), QStringLiteral("BD02"));
  EXPECT_EQ(CycleText(Cycle(2, 4, smIncr, 3, 0)), QStringLiteral(" (week 3)"));
  EXPECT_EQ(CycleText(Cycle(1, 5, smIncr, 3, 0)), QStringLiteral(" (day 3)"));
  EXPECT_EQ(GetAltSchedDesc(Cycle(1, 7, smIncr2, 3, 0)), QStringLiteral("D3/7-I2"));
  EXPECT_EQ(GetAltSchedDesc(Cycle(2, 4, smIncr, 3, 0)), QStringLiteral("DW3/4-I"));
  EXPECT_EQ(GetAltSchedDesc(Cycle(0, 4, smIncr, 3, 0)), QString());
  EXPECT_EQ(GetScheduleInfo(Cycle(3, 4, smNormal, 2, 0)),
            QStringLiteral(
                "Mode: As defined in task\r\nWeekly change (4 weeks)\r\nCurrent step: 2nd week"));
}

TEST(BackupCycle, CatchUpRuns) {
  // Not begun, at step 3 of a counter cycle: a run with step 1 first.
  EXPECT_EQ(CatchUpStep(Cycle(1, 5, smDiff, 3, CycleNotBegun), Monday), 1);
  EXPECT_EQ(CatchUpStep(Cycle(1, 6, smDiff2, 5, CycleNotBegun), Monday), 2);
  EXPECT_EQ(CatchUpStep(Cycle(1, 5, smDiff, 1, CycleNotBegun), Monday), -1);
  EXPECT_EQ(CatchUpStep(Cycle(1, 5, smDiff, 3, 2), Monday), -1);
  EXPECT_EQ(CatchUpStep(Cycle(1, 5, smNormal, 3, CycleNotBegun), Monday), -1);
  // A weekday cycle started "immediately" catches up its full day.
  EXPECT_EQ(CatchUpStep(Cycle(1, 7, smDiff, 3, 0), Monday.addDays(2)), 1);
  EXPECT_EQ(CatchUpStep(Cycle(1, 7, smDiff, 3, 0), Monday), -1);
}
