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

TFileAgeBox::TFileAgeBox(QWidget *parent) : QGroupBox(_("Age of files"), parent) {
  auto *ageL = new QGridLayout(this);
  rbAll = new QRadioButton(_("All"), this);
  rbOlder = new QRadioButton(_("All older than"), this);
  rbNewer = new QRadioButton(_("All newer than"), this);
  rbBefore = new QRadioButton(_("All before"), this);
  rbSince = new QRadioButton(_("All since"), this);
  rbOnDate = new QRadioButton(_("Only this date"), this);
  ageL->addWidget(rbAll, 0, 0);
  ageL->addWidget(rbOlder, 1, 0);
  ageL->addWidget(rbNewer, 2, 0);
  ageL->addWidget(rbBefore, 0, 1);
  ageL->addWidget(rbSince, 1, 1);
  ageL->addWidget(rbOnDate, 2, 1);
  auto *group = new QButtonGroup(this);
  for (QRadioButton *r : {rbAll, rbOlder, rbNewer, rbBefore, rbSince, rbOnDate}) {
    group->addButton(r);
    connect(r, &QRadioButton::clicked, this, &TFileAgeBox::FromButtons);
  }
  pcAge = new QStackedWidget(this);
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
  connect(cbTimeUnits, &QComboBox::activated, this, &TFileAgeBox::FromButtons);
  connect(reCount, &QSpinBox::valueChanged, this, &TFileAgeBox::ValueChanged);
  connect(dpDate, &QDateEdit::dateChanged, this, &TFileAgeBox::ValueChanged);
  SetAgeMode(raAll);
}

void TFileAgeBox::SetAgeMode(TRestoreAge Value) {
  FMode = Value;
  const int v = int(Value);
  QRadioButton *rb = v == raAll      ? rbAll
                     : v == raBefore ? rbBefore
                     : v == raSince  ? rbSince
                     : v == raOnDate ? rbOnDate
                     : (v % 2 == 1)  ? rbOlder
                                     : rbNewer;
  rb->setChecked(true);
  if (v == raAll) {
    pcAge->setCurrentIndex(0);
  } else if (v == raBefore || v == raSince || v == raOnDate) {
    pcAge->setCurrentIndex(2);
  } else {
    pcAge->setCurrentIndex(1);
    cbTimeUnits->setCurrentIndex((v - 3) / 2);
    reCount->setToolTip(_("Enter number of ") + cbTimeUnits->currentText());
  }
}

void TFileAgeBox::FromButtons() {
  const int unit = qMax(0, cbTimeUnits->currentIndex());
  int v = raAll;
  if (rbBefore->isChecked())
    v = raBefore;
  else if (rbSince->isChecked())
    v = raSince;
  else if (rbOnDate->isChecked())
    v = raOnDate;
  else if (rbOlder->isChecked())
    v = 2 * unit + 3;
  else if (rbNewer->isChecked())
    v = 2 * unit + 4;
  SetAgeMode(TRestoreAge(v));
  emit AgeModeChanged();
}
