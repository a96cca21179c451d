/*
 * Lets the user edit a TTimePeriod in a modal dialog and writes the answer back into it.
 * SelectTimeSlot creates the dialog; Execute fills the widgets, runs it and passes the outcome to
 * AcceptTimeSlotChoice or CancelTimeSlotChoice. While the dialog is open the widgets hold the
 * state, and Choice collects them into a TTimeSlotChoice on which the date handlers let the rules
 * work. FFilling tells those handlers that a date is being set by code and not by the user.
 */
#include "TimeSlotDlg.h"

#include "BackupConsts.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

TTimeSlotDialog::TTimeSlotDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("TimeSlotDialog"));
  setWindowTitle(_("Select time slot for backup"));
  auto *main = new QVBoxLayout(this);
  auto *group = new QGroupBox(_("Time slot"), this);
  FGrid = new QGridLayout(group);
  rgMode = new QButtonGroup(this);
  const char *names[7] = {"rbTmAll",   "rbTmNewer",    "rbTmOlder",   "rbTmSpan",
                          "rbTmToday", "rbTmLastDays", "rbTmPrevDays"};
  const QString captions[7] = {_("All"),         _("All since"),  _("All before"),
                               _("Time period"), _("Today from"), _("Not older than"),
                               _("Older than")};
  // The index i is button id, grid row and TTimeMode value at once, so both arrays must keep the
  // order of that enum: id 3, "Time period", sits in row 3.
  for (int i = 0; i < 7; ++i) {
    auto *b = new QRadioButton(captions[i], group);
    b->setObjectName(QLatin1String(names[i]));
    rgMode->addButton(b, i);
    FGrid->addWidget(b, i, 0);
  }
  // The controls from here on get a parent but no grid cell; ShowControls places them beside the
  // checked button.
  laFrom = new QLabel(_("from:"), group);
  FromDate = new QDateEdit(group);
  FromDate->setObjectName(QStringLiteral("FromDate"));
  FromDate->setToolTip(_("Select date"));
  FromDate->setDisplayFormat(PickerDateFormat);
  FromDate->setCalendarPopup(true);
  FromTime = new QTimeEdit(group);
  FromTime->setObjectName(QStringLiteral("FromTime"));
  FromTime->setToolTip(_("Time of day"));
  FromTime->setDisplayFormat(PickerTimeFormat);
  laTo = new QLabel(_("to:"), group);
  ToDate = new QDateEdit(group);
  ToDate->setObjectName(QStringLiteral("ToDate"));
  ToDate->setToolTip(_("Select date"));
  ToDate->setDisplayFormat(PickerDateFormat);
  ToDate->setCalendarPopup(true);
  reDays = new QSpinBox(group);
  reDays->setObjectName(QStringLiteral("reDays"));
  reDays->setToolTip(_("Number of days"));
  reDays->setRange(0, 9999);
  laDays = new QLabel(_("days"), group);
  main->addWidget(group);

  auto *gbRef = new QGroupBox(_("Timestamp"), this);
  auto *ref = new QHBoxLayout(gbRef);
  rgTimeSelect = new QButtonGroup(this);
  const QString refs[3] = {_("Modified"), _("Created"), _("Both")};
  // The ids 0 to 2 are cast to TTimeRef in Choice, so the captions must stay in that order.
  for (int i = 0; i < 3; ++i) {
    auto *b = new QRadioButton(refs[i], gbRef);
    rgTimeSelect->addButton(b, i);
    ref->addWidget(b);
  }
  main->addWidget(gbRef);

  auto *glyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {glyphs});
  AddOkCancelButtons(this, main, _("OK"), _("Cancel"), glyphs, 0, 1, OKBtn, CancelBtn);

  // idClicked reports clicks but not setChecked, which is why Execute calls ShowControls itself.
  connect(rgMode, &QButtonGroup::idClicked, this, &TTimeSlotDialog::ShowControls);
  connect(FromDate, &QDateEdit::dateChanged, this, &TTimeSlotDialog::FromDateChange);
  connect(ToDate, &QDateEdit::dateChanged, this, &TTimeSlotDialog::ToDateChange);
}

TTimeSlotChoice TTimeSlotDialog::Choice() const {
  TTimeSlotChoice c;
  // checkedId is -1 while no button is checked; qMax turns that into 0, the first mode.
  c.Mode = TTimeMode(qMax(0, rgMode->checkedId()));
  c.From = QDateTime(FromDate->date(), FromTime->time());
  c.To = ToDate->date();
  c.Days = reDays->value();
  c.TmRef = TTimeRef(qMax(0, rgTimeSelect->checkedId()));
  return c;
}

void TTimeSlotDialog::ShowControls() {
  const int row = qMax(0, rgMode->checkedId());
  const TTimeSlotControls c = TimeSlotControlsOf(TTimeMode(row));
  // Each control on the row of its button; "Time period" has both dates.
  FromDate->setVisible(c.FromDate);
  FromTime->setVisible(c.FromTime);
  laFrom->setVisible(c.FromDate && c.ToDate);
  laTo->setVisible(c.FromDate && c.ToDate);
  ToDate->setVisible(c.ToDate);
  reDays->setVisible(c.Days);
  laDays->setVisible(c.Days);
  if (c.FromDate && c.ToDate) {
    FGrid->addWidget(laFrom, row, 1);
    FGrid->addWidget(FromDate, row, 2);
    FGrid->addWidget(laTo, row, 3);
    FGrid->addWidget(ToDate, row, 4);
  } else {
    // At most one of the two dates is visible here, so both can share column 2. Adding a widget
    // that is already in the grid moves it.
    FGrid->addWidget(FromDate, row, 2);
    FGrid->addWidget(ToDate, row, 2);
  }
  FGrid->addWidget(FromTime, row, 2);
  FGrid->addWidget(reDays, row, 2);
  FGrid->addWidget(laDays, row, 3);
}

void TTimeSlotDialog::FromDateChange() {
  if (FFilling) return;
  TTimeSlotChoice c = Choice();
  FromDateChanged(c);
  // Setting ToDate emits dateChanged; without the guard ToDateChange would run and could move the
  // date the user has just picked. The old value returns when the function ends.
  QScopedValueRollback filling(FFilling, true);
  ToDate->setDate(c.To);
}

void TTimeSlotDialog::ToDateChange() {
  if (FFilling) return;
  TTimeSlotChoice c = Choice();
  ToDateChanged(c);
  QScopedValueRollback filling(FFilling, true);
  FromDate->setDate(c.From.date());
}

bool TTimeSlotDialog::Execute(TTimePeriod &TimeSlot) {
  const TTimeSlotChoice c = TimeSlotChoiceOf(TimeSlot);
  {
    // Each setDate below could otherwise start a handler that works on half-filled widgets. The
    // block ends before exec, so that the user's own changes are handled.
    QScopedValueRollback filling(FFilling, true);
    FromDate->setDate(c.From.date());
    FromTime->setTime(c.From.time());
    ToDate->setDate(c.To);
    reDays->setValue(c.Days);
    rgMode->button(int(c.Mode))->setChecked(true);
    if (auto *b = rgTimeSelect->button(int(c.TmRef))) b->setChecked(true);
  }
  ShowControls();
  if (exec() != QDialog::Accepted) {
    CancelTimeSlotChoice(TimeSlot);
    return false;
  }
  AcceptTimeSlotChoice(Choice(), TimeSlot);
  return true;
}

bool SelectTimeSlot(TTimePeriod &TimeSlot) {
  TTimeSlotDialog dialog(MainForm());
  return dialog.Execute(TimeSlot);
}
