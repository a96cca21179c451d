#pragma once

// "Advanced Schedule Options": the less common settings of a scheduled task
// (expiry, repetition, time limit, missed starts, power, network and wake
// conditions) edited on the wizard's record. The dialog only edits the
// record; the wizard writes it into the task.

#include "DialogParts.h"
#include "ScheduleTriggers.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QSpinBox;
class QTimeEdit;
class IconButton;
class TSvgIconList;

class TAdvancedScheduleDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TAdvancedScheduleDialog(QWidget *parent = nullptr);

  // True on OK; only then is AdvSet changed.
  bool Execute(TAdvancedSettings &AdvSet);

  QCheckBox *cbExpire;
  QDateEdit *dpExpire;
  QTimeEdit *tpExpire;
  QGroupBox *gbRepeat;
  QCheckBox *cbRepeat;
  QSpinBox *speInterval;
  QComboBox *cbxIntervalUnit;  // hour(s), minute(s)
  QSpinBox *speDuration;
  QComboBox *cbxDurationUnit;
  QCheckBox *cbStopEnd;
  QCheckBox *cbLimit;
  QSpinBox *speLimit;
  QComboBox *cbxLimitUnit;  // day(s), hour(s), minute(s)
  QCheckBox *cbReRun;
  QCheckBox *cbPowerOnly;
  QCheckBox *cbStopBattery;
  QCheckBox *cbWakeUp;
  QCheckBox *cbNetwork;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 protected:
  void showEvent(QShowEvent *e) override;

 private:
  // The unit box Unit of the number Number changed: maximum, step and
  // position of its unit. SetUp: Execute fills the number itself.
  void UnitChanged(QSpinBox *Number, QComboBox *Unit, bool IsLimit, bool SetUp);
  void EnableControls();
  void PowerOnlyClick();

  bool FSettingUp = false;
};

bool EditAdvancedSchedule(TAdvancedSettings &AdvSet);
