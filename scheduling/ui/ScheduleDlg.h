#pragma once

// The dialog "Alternating schedule": edits the cycle of an automatic-backup
// slot (TSchedule, arithmetic in BackupCycle.h): the recurrence, the steps
// per cycle and the current step, the backup mode, and for weekday cycles
// the weekday of the full runs and whether the cycle begins at once or on
// that day.

#include "BackupConsts.h"
#include "DialogParts.h"

#include <QDate>
#include <QDateTime>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class IconButton;

class TScheduleDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TScheduleDialog(QWidget *parent = nullptr);

  // Shows ASched; on OK (true) writes the dialog's cycle back. NextTime is
  // not used.
  bool Execute(const QDateTime &NextTime, TSchedule &ASched);

  // The day whose weekday a weekday cycle shows as its step; tests set it.
  QDate Today = QDate::currentDate();

  QButtonGroup *rgSched;  // "None", "Daily", "Weekly", "1 per week" = StepMode
  QSpinBox *reAktZyk;     // "Current step:"
  QSpinBox *reZyklus;     // "Steps per cycle:"
  QButtonGroup *rgMode;   // TSchedMode
  QGroupBox *gbSteps;
  QGroupBox *gbMode;
  QGroupBox *gbFull;  // "Full backup on"
  QComboBox *cbFull;  // Monday .. Sunday
  QGroupBox *gbStart;
  QRadioButton *rbImmediate;
  QRadioButton *rbSched;
  IconButton *OKBtn;
  IconButton *CancelBtn;

 private:
  void rgSchedClick(int Choice);
  void reZyklusChange();
  void rgModeClick();
  void cbFullChange();
  void SetSteps(int Maximum, int Value);
  void ShowWeekdayStep();
  void SetFullVisible(bool Visible);
  int Recurrence() const;
  TSchedMode Mode() const;

  TSchedule FSched;
  int LastMode = 0;
  int FLastZyk = 0;
  bool FFilling = false;
};

bool EditSchedule(const QDateTime &NextTime, TSchedule &ASched);
