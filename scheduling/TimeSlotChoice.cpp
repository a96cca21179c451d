/*
 * Carries a time slot into the values a dialog edits and back. The choice is a separate copy, so
 * the slot changes only on accepting or cancelling, and a mode outside tmNewer to tmPrevDays
 * becomes tmAll in both directions.
 */
#include "TimeSlotChoice.h"

TTimeSlotChoice TimeSlotChoiceOf(const TTimePeriod &Slot) {
  TTimeSlotChoice c;
  c.Mode = Slot.Mode >= tmNewer && Slot.Mode <= tmPrevDays ? Slot.Mode : tmAll;
  // A slot without a valid time of day starts at midnight.
  c.From = QDateTime(Slot.Dat1, Slot.DayTime.isValid() ? Slot.DayTime : QTime(0, 0));
  c.To = Slot.Dat2;
  c.Days = Slot.Days;
  c.TmRef = Slot.TmRef;
  return c;
}

TTimeSlotControls TimeSlotControlsOf(TTimeMode Mode) {
  TTimeSlotControls c;
  switch (Mode) {
    case tmNewer: c.FromDate = true; break;
    case tmOlder: c.ToDate = true; break;
    case tmSpan: c.FromDate = c.ToDate = true; break;
    case tmToday: c.FromTime = true; break;
    case tmLastDays:
    case tmPrevDays: c.Days = true; break;
    default: break;
  }
  return c;
}

void FromDateChanged(TTimeSlotChoice &Choice) {
  if (Choice.From.date() > Choice.To) Choice.To = Choice.From.date();
}

void ToDateChanged(TTimeSlotChoice &Choice) {
  if (Choice.To < Choice.From.date()) Choice.From.setDate(Choice.To);
}

void AcceptTimeSlotChoice(const TTimeSlotChoice &Choice, TTimePeriod &Slot) {
  Slot.Dat1 = Choice.From.date();
  Slot.Dat2 = Choice.To;
  const QTime t = Choice.From.time();
  // Seconds are dropped: 08:15:42 is stored as 08:15:00.
  Slot.DayTime = QTime(t.hour(), t.minute());
  Slot.Days = Choice.Days;
  Slot.Mode = Choice.Mode >= tmNewer && Choice.Mode <= tmPrevDays ? Choice.Mode : tmAll;
  Slot.TmRef = Choice.TmRef;
}

void CancelTimeSlotChoice(TTimePeriod &Slot) { Slot.Mode = tmOff; }
