#pragma once

// The group "Age of files" of the restore and verify windows: all files,
// those older or newer than a number of days, weeks, months or years, those
// before or since a date, or those of one day (TRestoreAge).

#include "RestoreTask.h"

#include <QGroupBox>

class QComboBox;
class QDateEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

class TFileAgeBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit TFileAgeBox(QWidget *parent = nullptr);

  TRestoreAge AgeMode() const { return FMode; }
  // Shows Value (buttons, page, unit and the count's hint); no signal.
  void SetAgeMode(TRestoreAge Value);

  QRadioButton *rbAll, *rbOlder, *rbNewer, *rbBefore, *rbSince, *rbOnDate;
  QStackedWidget *pcAge;
  QSpinBox *reCount;
  QComboBox *cbTimeUnits;
  QDateEdit *dpDate;

 signals:
  // The user chose another rule (a button or the unit).
  void AgeModeChanged();
  // The count or the date changed.
  void ValueChanged();

 private:
  // The mode of the buttons and the unit: a new unit keeps older or newer.
  void FromButtons();

  TRestoreAge FMode = raAll;
};
