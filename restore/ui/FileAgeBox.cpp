/*
 * Keeps one age rule in step between a set of radio buttons, a stacked page with the matching
 * input fields and the TRestoreAge value of a task. FChoice holds the rule, and SetChoice is where
 * it changes and where button, page and unit are brought in line. Clicks reach it through
 * FromButtons, which then emits AgeModeChanged; SetAgeMode reaches it without that signal, so a
 * rule can be loaded without an echo.
 */
#include "FileAgeBox.h"

#include "Translation.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

TFileAgeBox::TFileAgeBox(QWidget *parent, bool Full) : QGroupBox(_("Age of files"), parent) {
  auto *ageL = new QGridLayout(this);
  rbAll = new QRadioButton(_("All"), this);
  rbOlder = new QRadioButton(_("All older than"), this);
  rbNewer = Full ? new QRadioButton(_("All newer than"), this) : nullptr;
  rbBefore = new QRadioButton(_("All before"), this);
  rbSince = new QRadioButton(_("All since"), this);
  rbOnDate = Full ? new QRadioButton(_("Only this date"), this) : nullptr;
  auto *group = new QButtonGroup(this);
  int row = 0;
  for (QRadioButton *r : {rbAll, rbOlder, rbNewer}) {
    if (!r) continue;
    ageL->addWidget(r, row++, 0);
  }
  row = 0;
  for (QRadioButton *r : {rbBefore, rbSince, rbOnDate}) {
    if (!r) continue;
    ageL->addWidget(r, row++, 1);
  }
  for (QRadioButton *r : {rbAll, rbOlder, rbNewer, rbBefore, rbSince, rbOnDate}) {
    if (!r) continue;
    group->addButton(r);
    connect(r, &QRadioButton::clicked, this, &TFileAgeBox::FromButtons);
  }
  pcAge = new QStackedWidget(this);
  // SetChoice addresses the pages by index, 0 empty, 1 period and 2 date, so the order of the
  // addWidget calls counts.
  pcAge->addWidget(new QWidget(pcAge));  // no page
  auto *period = new QWidget(pcAge);
  auto *periodL = new QHBoxLayout(period);
  reCount = new QSpinBox(period);
  reCount->setRange(1, 999);
  cbTimeUnits = new QComboBox(period);
  cbTimeUnits->addItems({_("days"), _("weeks"), _("months"), _("years")});
  periodL->addWidget(reCount);
  periodL->addWidget(cbTimeUnits);
  pcAge->addWidget(period);
  dpDate = new QDateEdit(QDate::currentDate(), pcAge);
  dpDate->setCalendarPopup(true);
  dpDate->setMaximumDate(QDate::currentDate().addYears(1));
  pcAge->addWidget(dpDate);
  ageL->addWidget(pcAge, 3, 0, 1, 2);
  // activated comes only from a choice by the user, so SetChoice can set the unit without running
  // FromButtons again. The two value signals below also fire when code sets a new value.
  connect(cbTimeUnits, &QComboBox::activated, this, &TFileAgeBox::FromButtons);
  connect(reCount, &QSpinBox::valueChanged, this, &TFileAgeBox::ValueChanged);
  connect(dpDate, &QDateEdit::dateChanged, this, &TFileAgeBox::ValueChanged);
  SetChoice(acAll, 0);
}

int TFileAgeBox::Unit() const { return qMax(0, cbTimeUnits->currentIndex()); }

void TFileAgeBox::SetChoice(TChoice Value, int Unit) {
  if (!rbNewer && (Value == acNewer || Value == acOnDate)) Value = acAll;
  FChoice = Value;
  // Must follow the order of TChoice, whose value is the index. The null entries of a box without
  // Full are not reached, as those choices became acAll above.
  QRadioButton *const buttons[] = {rbAll, rbOlder, rbNewer, rbBefore, rbSince, rbOnDate};
  buttons[Value]->setChecked(true);
  if (Value == acAll) {
    pcAge->setCurrentIndex(0);
  } else if (Value == acBefore || Value == acSince || Value == acOnDate) {
    pcAge->setCurrentIndex(2);
  } else {
    pcAge->setCurrentIndex(1);
    cbTimeUnits->setCurrentIndex(qBound(0, Unit, 3));
    reCount->setToolTip(_("Enter number of ") + cbTimeUnits->currentText());
  }
}

TRestoreAge TFileAgeBox::AgeMode() const {
  switch (FChoice) {
    // Periods count in pairs from 3, odd for older and even for newer. Months (unit 2) give 7 and
    // 8, and SetAgeMode gets the unit back by (7 - 3) / 2 = 2 and (8 - 3) / 2 = 2.
    case acOlder: return TRestoreAge(2 * Unit() + 3);
    case acNewer: return TRestoreAge(2 * Unit() + 4);
    case acBefore: return raBefore;
    case acSince: return raSince;
    case acOnDate: return raOnDate;
    default: return raAll;
  }
}

void TFileAgeBox::SetAgeMode(TRestoreAge Value) {
  const int v = int(Value);
  // The rules without a unit are sorted out first, as the pair arithmetic fits only the period
  // values.
  if (v == raAll || v == raBefore || v == raSince || v == raOnDate)
    SetChoice(v == raAll ? acAll : v == raBefore ? acBefore : v == raSince ? acSince : acOnDate, 0);
  else
    SetChoice(v % 2 == 1 ? acOlder : acNewer, (v - 3) / 2);
}

void TFileAgeBox::FromButtons() {
  TChoice choice = acAll;
  if (rbOlder->isChecked())
    choice = acOlder;
  else if (rbNewer && rbNewer->isChecked())
    choice = acNewer;
  else if (rbBefore->isChecked())
    choice = acBefore;
  else if (rbSince->isChecked())
    choice = acSince;
  else if (rbOnDate && rbOnDate->isChecked())
    choice = acOnDate;
  SetChoice(choice, Unit());
  emit AgeModeChanged();
}
