// The time-slot dialog without its widgets: what it shows, how its dates
// keep their order, and what OK and Cancel give back.

#include "TimeSlotChoice.h"

#include <gtest/gtest.h>

namespace {

// The expectations below rest on these values: 06:30 on 1 March to 31 March 2024, and 3 days. Only
// the mode differs between callers.
TTimePeriod Slot(TTimeMode Mode) {
  TTimePeriod p;
  p.Mode = Mode;
  p.TmRef = trBoth;
  p.Days = 3;
  p.DayTime = QTime(6, 30);
  p.Dat1 = QDate(2024, 3, 1);
  p.Dat2 = QDate(2024, 3, 31);
  return p;
}

}  // namespace

// A kind without a place in the dialog is shown as tmAll, and OK then writes tmAll back, so the
// former kind is lost on acceptance.
TEST(TimeSlotChoice, KindsTheDialogCannotShowOpenAsAll) {
  for (TTimeMode mode : {tmUpdate, tmOff, tmError, tmPrompt, tmAll}) {
    TTimePeriod p = Slot(mode);
    const TTimeSlotChoice c = TimeSlotChoiceOf(p);
    EXPECT_EQ(c.Mode, tmAll) << mode;
    AcceptTimeSlotChoice(c, p);
    EXPECT_EQ(p.Mode, tmAll) << mode;
  }
  for (TTimeMode mode : {tmNewer, tmOlder, tmSpan, tmToday, tmLastDays, tmPrevDays})
    EXPECT_EQ(TimeSlotChoiceOf(Slot(mode)).Mode, mode);
  // The first date and the time of day are joined into one From value, while To stays a plain
  // date.
  const TTimeSlotChoice c = TimeSlotChoiceOf(Slot(tmToday));
  EXPECT_EQ(c.From, QDateTime(QDate(2024, 3, 1), QTime(6, 30)));
  EXPECT_EQ(c.To, QDate(2024, 3, 31));
  EXPECT_EQ(c.Days, 3);
  EXPECT_EQ(c.TmRef, trBoth);
}

TEST(TimeSlotChoice, OkTakesWholeDaysAndMinutesCancelOnlyTheKind) {
  TTimePeriod p = Slot(tmSpan);
  TTimeSlotChoice c = TimeSlotChoiceOf(p);
  c.Mode = tmToday;
  // The 59 seconds have to be dropped: 07:45:59 is stored as 07:45.
  c.From = QDateTime(QDate(2024, 4, 2), QTime(7, 45, 59));
  c.To = QDate(2024, 4, 9);
  // Zero days must come through as 0, not raised to some minimum.
  c.Days = 0;
  c.TmRef = trCreate;
  AcceptTimeSlotChoice(c, p);
  EXPECT_EQ(p.Mode, tmToday);
  EXPECT_EQ(p.DayTime, QTime(7, 45));
  EXPECT_EQ(p.Dat1, QDate(2024, 4, 2));
  EXPECT_EQ(p.Dat2, QDate(2024, 4, 9));
  EXPECT_EQ(p.Days, 0);
  EXPECT_EQ(p.TmRef, trCreate);
  // With the mode put back, the period must equal this copy, which shows that Cancel changed
  // nothing else.
  const TTimePeriod before = p;
  CancelTimeSlotChoice(p);
  EXPECT_EQ(p.Mode, tmOff);
  p.Mode = before.Mode;
  EXPECT_EQ(p, before);
}

TEST(TimeSlotChoice, DatesKeepTheirOrder) {
  TTimeSlotChoice c = TimeSlotChoiceOf(Slot(tmSpan));
  // 5 April lies after the To date of 31 March, so To is pulled forward to the same day.
  c.From = QDateTime(QDate(2024, 4, 5), QTime(6, 30));
  FromDateChanged(c);
  EXPECT_EQ(c.To, QDate(2024, 4, 5));
  // The other way round, From is pulled back to 1 April but keeps its 06:30.
  c.To = QDate(2024, 4, 1);
  ToDateChanged(c);
  EXPECT_EQ(c.From, QDateTime(QDate(2024, 4, 1), QTime(6, 30)));
  // Once the dates are in order, neither handler may move them.
  c.To = QDate(2024, 4, 20);
  ToDateChanged(c);
  FromDateChanged(c);
  EXPECT_EQ(c.From.date(), QDate(2024, 4, 1));
  EXPECT_EQ(c.To, QDate(2024, 4, 20));
}

TEST(TimeSlotChoice, ControlsOfEachKind) {
  const struct {
    TTimeMode mode;
    bool fromDate, fromTime, toDate, days;
  } cases[] = {
      {tmAll, false, false, false, false},     {tmNewer, true, false, false, false},
      {tmOlder, false, false, true, false},    {tmSpan, true, false, true, false},
      {tmToday, false, true, false, false},    {tmLastDays, false, false, false, true},
      {tmPrevDays, false, false, false, true},
  };
  for (const auto &c : cases) {
    const TTimeSlotControls shown = TimeSlotControlsOf(c.mode);
    EXPECT_EQ(shown.FromDate, c.fromDate) << c.mode;
    EXPECT_EQ(shown.FromTime, c.fromTime) << c.mode;
    EXPECT_EQ(shown.ToDate, c.toDate) << c.mode;
    EXPECT_EQ(shown.Days, c.days) << c.mode;
  }
}
