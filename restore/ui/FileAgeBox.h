#pragma once

// The group "Age of files" of the restore, verify and clean-up windows: all
// files, those older (or newer) than a number of days, weeks, months or
// years, those before or since a date, or those of one day. The restore and
// verify windows offer every rule (TRestoreAge); the clean-up window only
// all, older than, before and since (it maps them to its own values).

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
  enum TChoice { acAll, acOlder, acNewer, acBefore, acSince, acOnDate };

  // Full: with "All newer than" and "Only this date".
  explicit TFileAgeBox(QWidget *parent = nullptr, bool Full = true);

  TChoice Choice() const { return FChoice; }
  // The unit of a period: 0 days, 1 weeks, 2 months, 3 years.
  int Unit() const;
  // Shows the rule (buttons, page, unit and the count's hint); no signal.
  void SetChoice(TChoice Value, int Unit);

  // The rule as a restore or verify task keeps it.
  TRestoreAge AgeMode() const;
  void SetAgeMode(TRestoreAge Value);

  // rbNewer and rbOnDate are null without Full.
  QRadioButton *rbAll, *rbOlder, *rbNewer, *rbBefore, *rbSince, *rbOnDate;
  QStackedWidget *pcAge;
  QSpinBox *reCount;
  QComboBox *cbTimeUnits;
  QDateEdit *dpDate;

 signals:
  // The user chose another rule (a button or the unit; a new unit keeps
  // older or newer).
  void AgeModeChanged();
  // The count or the date changed.
  void ValueChanged();

 private:
  void FromButtons();

  TChoice FChoice = acAll;
};
