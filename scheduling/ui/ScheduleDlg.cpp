/*
 * Edits one alternating backup cycle in a modal dialog and hands it back only on OK. Execute loads
 * the stored cycle into the controls, runs the dialog and builds the result from the controls
 * again. In between, clicks on recurrence or mode and changes of the step count reset the fields
 * that depend on them, including whether the groups for the full run and the start are shown. Spin
 * box signals also fire on changes made by code, so FFilling mutes reZyklusChange while Execute
 * loads.
 */
#include "ScheduleDlg.h"

#include "BackupCycle.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// These modes keep twice the shown step count in NumZyk: 4 shown steps are stored as 8, halved on
// loading and doubled on OK.
bool TwoFold(TSchedMode Mode) { return Mode == smDiff2 || Mode == smIncr2; }

QString LongDayName(int Day) {  // 1 Monday .. 7 Sunday
  return QLocale().dayName(Day, QLocale::LongFormat);
}

}  // namespace

TScheduleDialog::TScheduleDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("ScheduleDialog"));
  setWindowTitle(_("Alternating schedule"));
  auto *main = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  main->addLayout(top);

  auto *gbSched = new QGroupBox(_("Recurrence"), this);
  gbSched->setObjectName(QStringLiteral("rgSched"));
  auto *schedLayout = new QVBoxLayout(gbSched);
  rgSched = new QButtonGroup(this);
  // The array index becomes the button id, and Execute stores that id as StepMode, so the order of
  // the texts is part of the data.
  const QString recurrences[4] = {_("None"), _("Daily"), _("Weekly"), _("1 per week")};
  for (int i = 0; i < 4; ++i) {
    auto *b = new QRadioButton(recurrences[i], gbSched);
    rgSched->addButton(b, i);
    schedLayout->addWidget(b);
  }
  top->addWidget(gbSched);

  gbSteps = new QGroupBox(_("Steps"), this);
  auto *steps = new QFormLayout(gbSteps);
  reAktZyk = new QSpinBox(gbSteps);
  reAktZyk->setObjectName(QStringLiteral("reAktZyk"));
  reZyklus = new QSpinBox(gbSteps);
  reZyklus->setObjectName(QStringLiteral("reZyklus"));
  steps->addRow(_("Current step:"), reAktZyk);
  steps->addRow(_("Steps per cycle:"), reZyklus);
  top->addWidget(gbSteps);

  gbMode = new QGroupBox(_("Backup mode"), this);
  gbMode->setObjectName(QStringLiteral("rgMode"));
  auto *modeLayout = new QVBoxLayout(gbMode);
  rgMode = new QButtonGroup(this);
  // The ids are cast to TSchedMode in Mode(), so this order has to match the enum.
  const QString modes[5] = {_("As defined in task"), _("1x As defined in task + Differential"),
                            _("1x As defined in task + Incremental"),
                            _("2x As defined in task + Differential"),
                            _("2x As defined in task + Incremental")};
  for (int i = 0; i < 5; ++i) {
    auto *b = new QRadioButton(modes[i], gbMode);
    rgMode->addButton(b, i);
    modeLayout->addWidget(b);
  }
  main->addWidget(gbMode);

  auto *bottom = new QHBoxLayout;
  gbFull = new QGroupBox(_("Full backup on"), this);
  gbFull->setObjectName(QStringLiteral("gbFull"));
  auto *full = new QHBoxLayout(gbFull);
  cbFull = new QComboBox(gbFull);
  cbFull->setObjectName(QStringLiteral("cbFull"));
  for (int d = 1; d <= 7; ++d) cbFull->addItem(LongDayName(d));
  full->addWidget(cbFull);
  bottom->addWidget(gbFull);
  gbStart = new QGroupBox(_("Start backup cycle"), this);
  gbStart->setObjectName(QStringLiteral("gbStart"));
  auto *start = new QVBoxLayout(gbStart);
  rbImmediate = new QRadioButton(_("Immediately"), gbStart);
  rbImmediate->setObjectName(QStringLiteral("rbImmediate"));
  // Has no text yet; cbFullChange supplies it from the chosen weekday.
  rbSched = new QRadioButton(gbStart);
  rbSched->setObjectName(QStringLiteral("rbSched"));
  start->addWidget(rbImmediate);
  start->addWidget(rbSched);
  bottom->addWidget(gbStart);
  main->addLayout(bottom);

  auto *glyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {glyphs});
  AddOkCancelButtons(this, main, _("OK"), _("Cancel"), glyphs, 0, 1, OKBtn, CancelBtn);

  connect(rgSched, &QButtonGroup::idClicked, this, &TScheduleDialog::rgSchedClick);
  connect(rgMode, &QButtonGroup::idClicked, this, &TScheduleDialog::rgModeClick);
  connect(reZyklus, &QSpinBox::valueChanged, this, &TScheduleDialog::reZyklusChange);
  connect(cbFull, &QComboBox::currentIndexChanged, this, &TScheduleDialog::cbFullChange);
}

// checkedId() is -1 while no button is checked; that counts as 0.
int TScheduleDialog::Recurrence() const { return qMax(0, rgSched->checkedId()); }

TSchedMode TScheduleDialog::Mode() const { return TSchedMode(qMax(0, rgMode->checkedId())); }

// Outside of loading, a changed value runs reZyklusChange from in here, which resets the step and
// its enabled state. Callers therefore set the step after this call, not before.
void TScheduleDialog::SetSteps(int Maximum, int Value) {
  // The maximum first: a stored cycle longer than the old maximum keeps
  // its length.
  reZyklus->setRange(1, Maximum);
  reZyklus->setValue(Value);
  // Repeated here because the handler does not run when the value stays the same or FFilling is
  // set.
  reAktZyk->setRange(1, reZyklus->value());
}

// Needs the step range set beforehand: the weekday, 1 for Monday to 7 for Sunday, is clamped to
// the steps per cycle.
void TScheduleDialog::ShowWeekdayStep() {
  reAktZyk->setEnabled(false);
  reAktZyk->setValue(Today.dayOfWeek());
}

void TScheduleDialog::SetFullVisible(bool Visible) {
  gbFull->setVisible(Visible);
  gbStart->setVisible(Visible);
}

void TScheduleDialog::rgSchedClick(int Choice) {
  // A click on the button already checked also arrives here and must not reset the steps entered.
  if (Choice == LastMode) return;
  SetFullVisible(false);
  FLastZyk = CycleNotBegun;
  const bool on = Choice != 0;
  // Before SetSteps, because reZyklusChange reads reAktZyk->isEnabled(), which is false as long as
  // the surrounding group is disabled.
  gbSteps->setEnabled(on);
  gbMode->setEnabled(on);
  if (Choice == 0) {
    // setChecked does not emit idClicked, so rgModeClick does not run.
    rgMode->button(smNormal)->setChecked(true);
  } else if (Choice == 1) {
    SetSteps(366, 7);
    ShowWeekdayStep();
    SetFullVisible(Mode() != smNormal);
  } else {
    SetSteps(52, 4);
    reAktZyk->setValue(1);
    reAktZyk->setEnabled(true);
  }
  LastMode = Choice;
}

void TScheduleDialog::reZyklusChange() {
  if (FFilling) return;
  reAktZyk->setRange(1, reZyklus->value());
  // A daily cycle of whole weeks, say 14 steps, takes its step from the weekday; with 10 steps the
  // user picks it, starting from 1.
  if (Recurrence() == 1 && reZyklus->value() % 7 == 0) {
    ShowWeekdayStep();
  } else {
    reAktZyk->setValue(1);
    reAktZyk->setEnabled(true);
  }
  SetFullVisible(Mode() != smNormal && !reAktZyk->isEnabled());
}

void TScheduleDialog::rgModeClick() {
  SetSteps(366, 7);
  ShowWeekdayStep();
  SetFullVisible(Mode() != smNormal && reZyklus->value() % 7 == 0);
}

void TScheduleDialog::cbFullChange() { rbSched->setText(_("On next ") + cbFull->currentText()); }

bool TScheduleDialog::Execute(const QDateTime &NextTime, TSchedule &ASched) {
  Q_UNUSED(NextTime);
  FSched = ASched;
  LastMode = ASched.StepMode;
  {
    // Without this, setting the step count would run reZyklusChange in the middle of loading. The
    // flag falls back at the end of the block.
    QScopedValueRollback filling(FFilling, true);
    if (auto *b = rgSched->button(qBound(0, ASched.StepMode, 3))) b->setChecked(true);
    if (auto *b = rgMode->button(int(ASched.SchedMode))) b->setChecked(true);
    const int shown = TwoFold(ASched.SchedMode) ? ASched.NumZyk / 2 : ASched.NumZyk;
    SetSteps(ASched.StepMode == csDaily ? 366 : 52, qMax(1, shown));
    cbFull->setCurrentIndex(qBound(0, ASched.FullZyk, 6));
    // Called directly since setCurrentIndex emits nothing when the index is already the current
    // one.
    cbFullChange();
  }
  const bool on = ASched.StepMode != csNone;
  gbSteps->setEnabled(on);
  gbMode->setEnabled(on);
  if (on && !IsWeekdayCycle(ASched)) {
    reAktZyk->setEnabled(true);
    reAktZyk->setValue(ASched.AktZyk);
  } else {
    ShowWeekdayStep();
    reAktZyk->setEnabled(false);
  }
  // Zero is divisible by 7 as well, so an empty cycle is excluded separately.
  SetFullVisible(ASched.SchedMode != smNormal && ASched.NumZyk > 0 && ASched.NumZyk % 7 == 0);
  rbImmediate->setChecked(true);
  FLastZyk = ASched.LastZyk;
  if (exec() != QDialog::Accepted) return false;

  TSchedule &s = FSched;
  s.StepMode = Recurrence();
  s.SchedMode = Mode();
  // Doubling does not alter divisibility by 7: 7 shown steps become 14 and still count as a
  // weekday cycle in the next line.
  s.NumZyk = reZyklus->value() * (TwoFold(s.SchedMode) ? 2 : 1);
  s.AktZyk = s.StepMode == csDaily && s.NumZyk % 7 == 0 ? Today.dayOfWeek() : reAktZyk->value();
  s.FullZyk = s.StepMode == csDaily ? cbFull->currentIndex() : 0;
  // isHidden() and not isVisible(): the dialog is closed by now, so its children are no longer
  // visible, but the group's own hidden flag still holds.
  if (!gbFull->isHidden() && rbImmediate->isChecked()) {
    s.WeekZyk = 0;
    s.LastZyk = 0;
  } else {
    // The stored value, or CycleNotBegun if the recurrence was changed in the dialog.
    s.LastZyk = FLastZyk;
  }
  ASched = s;
  return true;
}

bool EditSchedule(const QDateTime &NextTime, TSchedule &ASched) {
  TScheduleDialog dialog(MainForm());
  return dialog.Execute(NextTime, ASched);
}
