#pragma once

// What the dialog "Select time slot for backup" does with a time slot,
// without its widgets: the values it shows when it opens, which of its
// controls each kind of slot shows, how its two dates keep their order, and
// the slot it gives back on OK or Cancel. The dialog binds its controls to
// a TTimeSlotChoice; a run that asks for its slot at the start ("-timeslot:"
// without a valid slot) takes what comes back.

#include "TimeSlot.h"

struct TTimeSlotChoice {
  // The chosen button: tmAll .. tmPrevDays.
  TTimeMode Mode = tmAll;
  // "from:" (a date; for "Today from" its time of day) and "to:".
  QDateTime From;
  QDate To;
  qint32 Days = 1;
  TTimeRef TmRef = trModify;
};

// Which controls a kind of slot shows (each on the row of its button).
struct TTimeSlotControls {
  bool FromDate = false;  // the "from" picker showing a date
  bool FromTime = false;  // the "from" picker showing a time of day ("HH:mm")
  bool ToDate = false;
  bool Days = false;  // the day count with its "days"
};

// The dialog's values for Slot: a kind it cannot show (the command-line
// kinds tmUpdate, tmOff, tmError, tmPrompt) shows "All".
TTimeSlotChoice TimeSlotChoiceOf(const TTimePeriod &Slot);
TTimeSlotControls TimeSlotControlsOf(TTimeMode Mode);

// The "from" date was changed to a day after "to": "to" follows it. The
// "to" date was changed to a day before "from": "from" follows it (keeping
// its time of day).
void FromDateChanged(TTimeSlotChoice &Choice);
void ToDateChanged(TTimeSlotChoice &Choice);

// OK: Slot takes the choice (whole days for the dates, hours and minutes
// of "from" for "Today from"). Cancel: Slot's kind becomes tmOff, its other
// values stay (the run then stops as cancelled).
void AcceptTimeSlotChoice(const TTimeSlotChoice &Choice, TTimePeriod &Slot);
void CancelTimeSlotChoice(TTimePeriod &Slot);
