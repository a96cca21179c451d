// The dialogs "Alternating schedule" (ranges, what each recurrence and
// mode shows, what OK writes) and "Select time slot for backup" (which
// controls each kind shows, the order of the two dates, OK and Cancel).
#include "DialogDriverHelpers.h"
#include "IconButtons.h"
#include "ScheduleDlg.h"
#include "TimeSlotDlg.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>

using namespace DialogDriver;

namespace {

// Drives two modal dialogs with scripted input and checks both their widgets and the record that
// comes back. OnNext is given a callback for the coming dialog before Execute is called, because
// Execute does not return until that callback has pressed OK or Cancel. Expectations inside the
// callback see the dialog as it was filled from the record, those after Execute see what was
// written back. The schedule tests set Today to this fixed date, since a weekday cycle takes its
// current step from it: a Wednesday gives step 3.
const QDate Wednesday(2024, 3, 13);

// LastZyk starts at 3 as a marker: the tests can tell whether the dialog kept it or replaced it
// with 0 or 1000.
TSchedule Cycle(int StepMode, int NumZyk, TSchedMode Mode, int AktZyk = 1) {
  TSchedule s;
  s.StepMode = StepMode;
  s.NumZyk = NumZyk;
  s.SchedMode = Mode;
  s.AktZyk = AktZyk;
  s.LastZyk = 3;
  return s;
}

// Asks whether the widget would show once its window does, so a control the dialog has hidden
// gives false whether or not the window is on screen yet.
bool Shown(QWidget *w) { return w->isVisibleTo(w->window()); }

}  // namespace

// ---- Alternating schedule -----------------------------------------------------------------

TEST(ScheduleDialog, AStoredLongCycleKeepsItsLength) {
  // 100 is not a multiple of 7, so this daily cycle counts its own steps and not weekdays; step 42
  // stays editable and is not replaced by today's weekday.
  TSchedule s = Cycle(1, 100, smIncr, 42);
  TScheduleDialog d;
  d.Today = Wednesday;
  OnNext<TScheduleDialog>([](TScheduleDialog *w) {
    EXPECT_EQ(w->reZyklus->maximum(), 366);
    EXPECT_EQ(w->reZyklus->value(), 100);
    EXPECT_TRUE(w->reAktZyk->isEnabled()) << "a counter cycle";
    EXPECT_EQ(w->reAktZyk->value(), 42);
    EXPECT_FALSE(Shown(w->gbFull));
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(d.Execute(QDateTime(), s));
  EXPECT_EQ(s.NumZyk, 100);
  EXPECT_EQ(s.AktZyk, 42);
  EXPECT_EQ(s.LastZyk, 3) << "unchanged recurrence keeps the last step";
}

TEST(ScheduleDialog, WeekdayCycleOfATwoFoldModeShowsHalfAndTheDay) {
  // A two-fold mode stores twice the cycle the user sees: 14 opens as 7 and is doubled again on
  // OK.
  TSchedule s = Cycle(1, 14, smDiff2, 3);
  // FullZyk counts from 0 for Monday while AktZyk counts from 1, so Friday is 4 here and Wednesday
  // is 3 there.
  s.FullZyk = 4;  // Friday
  TScheduleDialog d;
  d.Today = Wednesday;
  OnNext<TScheduleDialog>([](TScheduleDialog *w) {
    EXPECT_EQ(w->reZyklus->value(), 7);
    EXPECT_FALSE(w->reAktZyk->isEnabled());
    EXPECT_EQ(w->reAktZyk->value(), 3) << "today's weekday";
    EXPECT_TRUE(Shown(w->gbFull));
    EXPECT_TRUE(Shown(w->gbStart));
    EXPECT_TRUE(w->rbImmediate->isChecked());
    EXPECT_EQ(w->rbSched->text(), QStringLiteral("On next ") + w->cbFull->currentText());
    EXPECT_EQ(w->cbFull->currentIndex(), 4);
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(d.Execute(QDateTime(), s));
  EXPECT_EQ(s.NumZyk, 14) << "doubled again";
  EXPECT_EQ(s.AktZyk, 3);
  EXPECT_EQ(s.FullZyk, 4);
  EXPECT_EQ(s.LastZyk, 0) << "Immediately";
  EXPECT_EQ(s.WeekZyk, 0);
}

TEST(ScheduleDialog, RecurrenceChangesSetTheirDefaults) {
  TSchedule s = Cycle(0, 0, smNormal);
  TScheduleDialog d;
  d.Today = Wednesday;
  OnNext<TScheduleDialog>([](TScheduleDialog *w) {
    EXPECT_FALSE(w->gbSteps->isEnabled());
    EXPECT_FALSE(w->gbMode->isEnabled());
    w->rgSched->button(2)->click();  // "Weekly"
    EXPECT_TRUE(w->gbSteps->isEnabled());
    EXPECT_EQ(w->reZyklus->maximum(), 52);
    EXPECT_EQ(w->reZyklus->value(), 4);
    EXPECT_EQ(w->reAktZyk->value(), 1);
    EXPECT_TRUE(w->reAktZyk->isEnabled());
    w->reZyklus->setValue(60);
    EXPECT_EQ(w->reZyklus->value(), 52) << "clamped to its range";
    // The current step cannot exceed the cycle, so its maximum follows the clamped 52 and not the
    // 60 that was entered.
    EXPECT_EQ(w->reAktZyk->maximum(), 52);
    w->rgSched->button(1)->click();  // "Daily"
    EXPECT_EQ(w->reZyklus->value(), 7);
    EXPECT_FALSE(w->reAktZyk->isEnabled());
    EXPECT_FALSE(Shown(w->gbFull)) << "mode as defined in task";
    w->rgMode->button(smIncr)->click();
    EXPECT_TRUE(Shown(w->gbFull));
    // 10 days are no whole number of weeks, so the weekday choice goes away; 21, three weeks,
    // brings it back below.
    w->reZyklus->setValue(10);
    EXPECT_TRUE(w->reAktZyk->isEnabled()) << "a counter cycle";
    EXPECT_FALSE(Shown(w->gbFull));
    w->reZyklus->setValue(21);
    EXPECT_TRUE(Shown(w->gbFull));
    w->cbFull->setCurrentIndex(6);
    w->rbSched->setChecked(true);
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(d.Execute(QDateTime(), s));
  EXPECT_EQ(s.StepMode, 1);
  EXPECT_EQ(s.SchedMode, smIncr);
  EXPECT_EQ(s.NumZyk, 21);
  // Back in a weekday cycle the step is taken from Today, a Wednesday, whatever was set before.
  EXPECT_EQ(s.AktZyk, 3);
  EXPECT_EQ(s.FullZyk, 6);
  EXPECT_EQ(s.LastZyk, 1000) << "changed recurrence: the cycle has not begun";

  // "None" disables the rest and resets the mode; Cancel keeps the record.
  TSchedule before = s;
  OnNext<TScheduleDialog>([](TScheduleDialog *w) {
    w->rgSched->button(0)->click();
    EXPECT_FALSE(w->gbSteps->isEnabled());
    EXPECT_EQ(w->rgMode->checkedId(), int(smNormal));
    Click(w, "CancelBtn");
  });
  EXPECT_FALSE(d.Execute(QDateTime(), s));
  // The dialog had already switched to "None", so equal values show that edits reach the record
  // through OK alone.
  EXPECT_EQ(s.NumZyk, before.NumZyk);
  EXPECT_EQ(s.StepMode, before.StepMode);
}

// ---- Time slot ----------------------------------------------------------------------------

TEST(TimeSlotDialog, EachKindShowsItsControls) {
  TTimePeriod slot;
  slot.Mode = tmSpan;
  slot.Dat1 = QDate(2024, 3, 1);
  slot.Dat2 = QDate(2024, 3, 31);
  slot.Days = 5;
  slot.DayTime = QTime(6, 30);
  slot.TmRef = trBoth;
  TTimeSlotDialog d;
  OnNext<TTimeSlotDialog>([](TTimeSlotDialog *w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Select time slot for backup"));
    EXPECT_TRUE(Shown(w->FromDate) && Shown(w->ToDate) && Shown(w->laFrom) && Shown(w->laTo));
    EXPECT_FALSE(Shown(w->reDays));
    EXPECT_EQ(w->rgTimeSelect->checkedId(), int(trBoth));
    // The "from" column is met by either the date or the time edit, since tmToday asks for a time
    // of day where tmNewer asks for a date. The span, with both dates and their labels, was
    // checked above.
    const struct {
      int mode;
      bool from, to, days;
    } rows[] = {{tmAll, false, false, false},     {tmNewer, true, false, false},
                {tmOlder, false, true, false},    {tmToday, true, false, false},
                {tmLastDays, false, false, true}, {tmPrevDays, false, false, true}};
    for (const auto &r : rows) {
      w->rgMode->button(r.mode)->click();
      EXPECT_EQ(Shown(w->FromDate) || Shown(w->FromTime), r.from) << r.mode;
      EXPECT_EQ(Shown(w->FromTime), r.mode == tmToday) << r.mode;
      EXPECT_EQ(Shown(w->ToDate), r.to) << r.mode;
      EXPECT_EQ(Shown(w->reDays) && Shown(w->laDays), r.days) << r.mode;
      EXPECT_FALSE(Shown(w->laFrom)) << r.mode;
    }
    w->rgMode->button(tmToday)->click();
    EXPECT_TRUE(Shown(w->FromTime));
    EXPECT_EQ(w->FromTime->displayFormat(), QStringLiteral("HH:mm"));
    EXPECT_EQ(w->FromTime->time(), QTime(6, 30));
    w->rgMode->button(tmNewer)->click();
    EXPECT_FALSE(Shown(w->FromTime));
    EXPECT_EQ(w->FromDate->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    // The dates keep their order.
    w->rgMode->button(tmSpan)->click();
    // 10 April lies past the end, 31 March, so the end moves up with it. 1 February then lies
    // before that start and pulls the start back, which leaves both dates on 1 February.
    w->FromDate->setDate(QDate(2024, 4, 10));
    EXPECT_EQ(w->ToDate->date(), QDate(2024, 4, 10));
    w->ToDate->setDate(QDate(2024, 2, 1));
    EXPECT_EQ(w->FromDate->date(), QDate(2024, 2, 1));
    EXPECT_EQ(w->FromTime->time(), QTime(6, 30)) << "keeps its time of day";
    // The limit holds even though this control is hidden while the span is selected.
    w->reDays->setValue(20000);
    EXPECT_EQ(w->reDays->value(), 9999);
    Click(w, "OKBtn");
  });
  ASSERT_TRUE(d.Execute(slot));
  EXPECT_EQ(slot.Mode, tmSpan);
  EXPECT_EQ(slot.Dat1, QDate(2024, 2, 1));
  EXPECT_EQ(slot.Dat2, QDate(2024, 2, 1));
  EXPECT_EQ(slot.DayTime, QTime(6, 30));
}

TEST(TimeSlotDialog, CommandLineKindsShowAllAndCancelGivesOff) {
  // None of these four modes survives a pass through the dialog: it opens with tmAll checked, and
  // OK writes that back.
  for (TTimeMode m : {tmUpdate, tmOff, tmError, tmPrompt}) {
    TTimePeriod slot;
    slot.Mode = m;
    OnNext<TTimeSlotDialog>([m](TTimeSlotDialog *w) {
      EXPECT_EQ(w->rgMode->checkedId(), int(tmAll)) << m;
      Click(w, "OKBtn");
    });
    ASSERT_TRUE(SelectTimeSlot(slot));
    EXPECT_EQ(slot.Mode, tmAll) << m;
  }
  TTimePeriod slot;
  slot.Mode = tmLastDays;
  slot.Days = 3;
  slot.Dat1 = QDate(2024, 1, 1);
  slot.TmRef = trCreate;
  OnNext<TTimeSlotDialog>([](TTimeSlotDialog *w) {
    w->reDays->setValue(9);
    w->rgTimeSelect->button(trModify)->click();
    Click(w, "CancelBtn");
  });
  EXPECT_FALSE(SelectTimeSlot(slot));
  // Cancel still writes the mode, so a caller finds the slot switched off even without looking at
  // the result. The edited days and time reference are dropped.
  EXPECT_EQ(slot.Mode, tmOff);
  EXPECT_EQ(slot.Days, 3);
  EXPECT_EQ(slot.Dat1, QDate(2024, 1, 1));
  EXPECT_EQ(slot.TmRef, trCreate);
}
