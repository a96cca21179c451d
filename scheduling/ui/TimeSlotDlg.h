#pragma once

// The dialog "Select time slot for backup": a run that asks for its time
// slot at the start shows it; OK gives the slot, Cancel gives tmOff (the run
// then stops as cancelled). Its rules without widgets are in
// TimeSlotChoice.h.

#include "DialogParts.h"
#include "TimeSlotChoice.h"

class QButtonGroup;
class QDateEdit;
class QGridLayout;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class IconButton;

class TTimeSlotDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TTimeSlotDialog(QWidget *parent = nullptr);

  bool Execute(TTimePeriod &TimeSlot);

  QButtonGroup *rgMode;  // rbTmAll .. rbTmPrevDays, ids = TTimeMode 0..6
  // "from": a date, or for "Today from" a time of day, in its place.
  QDateEdit *FromDate;
  QTimeEdit *FromTime;
  QDateEdit *ToDate;
  QLabel *laFrom;
  QLabel *laTo;
  QSpinBox *reDays;
  QLabel *laDays;
  QButtonGroup *rgTimeSelect;  // "Modified", "Created", "Both"
  IconButton *OKBtn;
  IconButton *CancelBtn;

 private:
  void ShowControls();
  void FromDateChange();
  void ToDateChange();
  TTimeSlotChoice Choice() const;

  QGridLayout *FGrid;
  bool FFilling = false;
};

bool SelectTimeSlot(TTimePeriod &TimeSlot);
