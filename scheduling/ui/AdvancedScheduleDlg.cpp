/*
 * Shows the advanced options of a schedule in a modal dialog and writes them back when the user
 * confirms. Execute is the whole cycle: it loads the settings into the controls, runs the dialog,
 * and converts the controls back. The settings hold durations in minutes, while each spin box
 * counts in the unit chosen beside it, so loading picks a unit and saving multiplies it out again.
 * FSettingUp separates the two sources of unit changes: during loading a new unit only adjusts the
 * limits, but when the user picks one the number is reset as well.
 */
#include "AdvancedScheduleDlg.h"

#include "BackupConsts.h"
#include "DialogTypes.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "SvgIconList.h"
#include "Translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Units of the repetition boxes and of the time limit, in their order.
enum { ruHours, ruMinutes };
// The values are used as combo box indexes, so they must match the order of the captions given to
// NewUnitBox. Index 0 means hours in the repetition boxes but days here.
enum { luDays, luHours, luMinutes };

QComboBox *NewUnitBox(QWidget *parent, const char *name, const QStringList &items) {
  auto *box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  box->addItems(items);
  return box;
}

// Sets only the lower bound. The upper one depends on the unit and comes from UnitChanged; until
// then the Qt default of 99 applies.
QSpinBox *NewNumber(QWidget *parent, const char *name, int minimum) {
  auto *spin = new QSpinBox(parent);
  spin->setObjectName(QLatin1String(name));
  spin->setMinimum(minimum);
  return spin;
}

}  // namespace

TAdvancedScheduleDialog::TAdvancedScheduleDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("AdvancedScheduleDialog"));
  setWindowTitle(_("Advanced Schedule Options"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs});
  auto *main = new QVBoxLayout(this);

  auto *expire = new QHBoxLayout;
  cbExpire = new QCheckBox(_("Expire:"), this);
  cbExpire->setObjectName(QStringLiteral("cbExpire"));
  dpExpire = new QDateEdit(this);
  dpExpire->setObjectName(QStringLiteral("dpExpire"));
  dpExpire->setCalendarPopup(true);
  dpExpire->setDate(QDate::currentDate());
  tpExpire = new QTimeEdit(this);
  tpExpire->setObjectName(QStringLiteral("tpExpire"));
  tpExpire->setDisplayFormat(QStringLiteral("HH:mm"));
  tpExpire->setTime(QTime(12, 0));
  expire->addWidget(cbExpire);
  expire->addWidget(dpExpire);
  expire->addWidget(tpExpire);
  expire->addStretch(1);
  main->addLayout(expire);

  const QStringList repeatUnits = {_("hour(s)"), _("minute(s)")};
  gbRepeat = new QGroupBox(this);
  gbRepeat->setObjectName(QStringLiteral("gbRepeat"));
  auto *repeat = new QGridLayout(gbRepeat);
  cbRepeat = new QCheckBox(_("Repeat task:"), gbRepeat);
  cbRepeat->setObjectName(QStringLiteral("cbRepeat"));
  repeat->addWidget(cbRepeat, 0, 0, 1, 3);
  repeat->addWidget(new QLabel(_("Every:"), gbRepeat), 1, 0);
  speInterval = NewNumber(gbRepeat, "speInterval", 1);
  cbxIntervalUnit = NewUnitBox(gbRepeat, "cbxIntervalUnit", repeatUnits);
  repeat->addWidget(speInterval, 1, 1);
  repeat->addWidget(cbxIntervalUnit, 1, 2);
  repeat->addWidget(new QLabel(_("for a duration of:"), gbRepeat), 2, 0);
  // Unlike the interval, the duration may be 0.
  speDuration = NewNumber(gbRepeat, "speDuration", 0);
  cbxDurationUnit = NewUnitBox(gbRepeat, "cbxDurationUnit", repeatUnits);
  repeat->addWidget(speDuration, 2, 1);
  repeat->addWidget(cbxDurationUnit, 2, 2);
  cbStopEnd = new QCheckBox(_("Stop all running tasks at end of repetition duration"), gbRepeat);
  cbStopEnd->setObjectName(QStringLiteral("cbStopEnd"));
  repeat->addWidget(cbStopEnd, 3, 0, 1, 3);
  main->addWidget(gbRepeat);

  auto *limit = new QHBoxLayout;
  cbLimit = new QCheckBox(_("Stop task if it runs longer than:"), this);
  cbLimit->setObjectName(QStringLiteral("cbLimit"));
  speLimit = NewNumber(this, "speLimit", 1);
  cbxLimitUnit = NewUnitBox(this, "cbxLimitUnit", {_("day(s)"), _("hour(s)"), _("minute(s)")});
  limit->addWidget(cbLimit);
  limit->addWidget(speLimit);
  limit->addWidget(cbxLimitUnit);
  limit->addStretch(1);
  main->addLayout(limit);

  // Each call appends its box to the main layout, so the order of the calls below is the order on
  // screen.
  const auto check = [this, main](const char *name, const QString &caption) {
    auto *box = new QCheckBox(caption, this);
    box->setObjectName(QLatin1String(name));
    main->addWidget(box);
    return box;
  };
  cbReRun = check("cbReRun", _("Run task as soon as possible after a scheduled start is missed"));
  cbPowerOnly = check("cbPowerOnly", _("Start the task only if the computer is on AC power"));
  cbStopBattery = check("cbStopBattery", _("Stop if the computer switches to battery power"));
  cbWakeUp = check("cbWakeUp", _("Wake the computer to run this task"));
  cbNetwork = check("cbNetwork", _("Start the task only if a network connection is available"));
  AddOkCancelButtons(this, main, _("OK"), _("Cancel"), imlGlyphs, 0, 1, OKBtn, CancelBtn);

  cbxIntervalUnit->setCurrentIndex(ruHours);
  // These calls run before the signals are connected and give each number a range and a starting
  // value for its first unit: 1 hour for both repetition boxes and 3 days for the limit.
  UnitChanged(speInterval, cbxIntervalUnit, false, false);
  UnitChanged(speDuration, cbxDurationUnit, false, false);
  UnitChanged(speLimit, cbxLimitUnit, true, false);
  connect(cbxIntervalUnit, &QComboBox::currentIndexChanged, this,
          [this] { UnitChanged(speInterval, cbxIntervalUnit, false, FSettingUp); });
  connect(cbxDurationUnit, &QComboBox::currentIndexChanged, this,
          [this] { UnitChanged(speDuration, cbxDurationUnit, false, FSettingUp); });
  connect(cbxLimitUnit, &QComboBox::currentIndexChanged, this,
          [this] { UnitChanged(speLimit, cbxLimitUnit, true, FSettingUp); });
  // toggled also fires when code changes the state, so the dependent controls follow while Execute
  // loads the settings.
  for (QCheckBox *box : {cbExpire, cbRepeat, cbLimit})
    connect(box, &QCheckBox::toggled, this, [this] { EnableControls(); });
  // clicked, unlike toggled, fires only for the user. With toggled, loading PowerOnly would run
  // PowerOnlyClick and tick the battery box whatever the stored setting says.
  connect(cbPowerOnly, &QCheckBox::clicked, this, [this] { PowerOnlyClick(); });
}

void TAdvancedScheduleDialog::showEvent(QShowEvent *e) {
  // Set on each showing rather than in the constructor, so the format in force at that moment is
  // used; the ISO form serves when none is set.
  dpExpire->setDisplayFormat(PickerDateFormat.isEmpty() ? QStringLiteral("yyyy-MM-dd")
                                                        : PickerDateFormat);
  TModalForm::showEvent(e);
}

// Fits range, step and tooltip to the unit. The caps match the way Execute chooses units: 1439 is
// the last minute count below a day and 167 the last hour count below a week. SetUp leaves the
// value to the caller, though a lower maximum can still clamp the number already there.
void TAdvancedScheduleDialog::UnitChanged(QSpinBox *Number, QComboBox *Unit, bool IsLimit,
                                          bool SetUp) {
  int maximum = 167, position = 1, step = 1;
  const int unit = Unit->currentIndex();
  if (IsLimit) {
    if (unit == luDays) {
      maximum = SetUp ? 365 : 3650;
      position = 3;
    } else if (unit == luHours) {
      position = 6;
    } else {
      maximum = 1439;
      position = 30;
      step = 10;
    }
  } else if (unit == ruMinutes) {
    maximum = 1439;
    position = 30;
    step = 10;
  }
  Number->setMaximum(maximum);
  Number->setSingleStep(step);
  Number->setToolTip(_("Number of ") + Unit->currentText());
  // A number chosen for the old unit makes little sense in the new one, so a switch by the user
  // starts at a typical value, such as 30 after changing to minutes.
  if (!SetUp) Number->setValue(position);
}

void TAdvancedScheduleDialog::EnableControls() {
  dpExpire->setEnabled(cbExpire->isChecked());
  tpExpire->setEnabled(cbExpire->isChecked());
  // The controls are disabled one by one, not through gbRepeat, because cbRepeat sits in that
  // group and would be locked along with them. The casts give the list one element type.
  for (QWidget *w : {static_cast<QWidget *>(speInterval), static_cast<QWidget *>(cbxIntervalUnit),
                     static_cast<QWidget *>(speDuration), static_cast<QWidget *>(cbxDurationUnit),
                     static_cast<QWidget *>(cbStopEnd)})
    w->setEnabled(cbRepeat->isChecked());
  speLimit->setEnabled(cbLimit->isChecked());
  cbxLimitUnit->setEnabled(cbLimit->isChecked());
}

// Ticking the AC power box also ticks the battery box, which the user may then clear. Unticking it
// clears and locks the battery box, so StopBattery is not saved as true without PowerOnly.
void TAdvancedScheduleDialog::PowerOnlyClick() {
  cbStopBattery->setEnabled(cbPowerOnly->isChecked());
  cbStopBattery->setChecked(cbPowerOnly->isChecked());
}

bool TAdvancedScheduleDialog::Execute(TAdvancedSettings &AdvSet) {
  // Has to be set before the first unit changes below; otherwise the connected handlers would put
  // default values into the numbers.
  FSettingUp = true;
  cbExpire->setChecked(AdvSet.UseEndDate);
  if (AdvSet.UseEndDate) {
    dpExpire->setDate(AdvSet.EndDate.date());
    tpExpire->setTime(AdvSet.EndDate.time());
  } else {
    const QDate today = QDate::currentDate();
    dpExpire->setDate(today.addDays(QDate::isLeapYear(today.year()) ? 366 : 365));
    // Without a stored end the pickers still get a date about a year ahead and the end of that
    // day, ready for when the user ticks the box. The seconds are not displayed and are dropped on
    // saving.
    tpExpire->setTime(QTime(23, 59, 59));
  }

  cbRepeat->setChecked(AdvSet.RepeatTask);
  // Whole hours are shown as hours, everything else as minutes: 120 becomes 2 hours, 90 stays 90
  // minutes, and 0 becomes 0 hours.
  const auto setRepeat = [this](QSpinBox *number, QComboBox *unit, int minutes) {
    const bool inMinutes = minutes % 60 != 0;
    unit->setCurrentIndex(inMinutes ? ruMinutes : ruHours);
    // Called directly because the combo box sends no signal when its index stays the same. The
    // range must fit the unit before setValue, which clamps to the current maximum.
    UnitChanged(number, unit, false, true);
    number->setValue(inMinutes ? minutes : minutes / 60);
  };
  setRepeat(speInterval, cbxIntervalUnit, AdvSet.MinutesInterval);
  setRepeat(speDuration, cbxDurationUnit, AdvSet.MinutesDuration);
  cbStopEnd->setChecked(AdvSet.StopEndDuration);

  cbLimit->setChecked(AdvSet.UseLimit);
  const int limit = AdvSet.MinutesLimit;
  // Whole days, and everything from a week up, are shown in days: 4320 becomes 3. Below that, 90
  // stays in minutes and 1500 becomes 25 hours. The hour branch sees at most 10079 minutes, which
  // is 167 hours and just fits its range.
  if (limit % 1440 == 0 || limit >= 10080) {
    cbxLimitUnit->setCurrentIndex(luDays);
    UnitChanged(speLimit, cbxLimitUnit, true, true);
    speLimit->setValue(limit / 1440);
  } else if (limit % 60 != 0 && limit < 1440) {
    cbxLimitUnit->setCurrentIndex(luMinutes);
    UnitChanged(speLimit, cbxLimitUnit, true, true);
    speLimit->setValue(limit);
  } else {
    cbxLimitUnit->setCurrentIndex(luHours);
    UnitChanged(speLimit, cbxLimitUnit, true, true);
    speLimit->setValue(limit / 60);
  }

  cbReRun->setChecked(AdvSet.ReRun);
  cbPowerOnly->setChecked(AdvSet.PowerOnly);
  cbWakeUp->setChecked(AdvSet.WakeUp);
  cbNetwork->setChecked(AdvSet.NetworkOnly);
  // Set by hand because setChecked on cbPowerOnly does not emit clicked. A stored StopBattery is
  // shown only together with PowerOnly.
  cbStopBattery->setEnabled(AdvSet.PowerOnly);
  cbStopBattery->setChecked(AdvSet.PowerOnly && AdvSet.StopBattery);
  // Needed although toggled is connected: a box whose state did not change while loading sent no
  // signal, and its controls would keep their earlier state.
  EnableControls();
  // Cleared before the dialog opens, so unit changes from here on count as the user's and reset
  // the number.
  FSettingUp = false;

  // On cancel nothing has been written yet, so the caller's settings stay as they were.
  if (exec() != mrOk) return false;
  AdvSet.UseEndDate = cbExpire->isChecked();
  // With the box unticked the old EndDate is left in place, so UseEndDate must be tested before it
  // is used.
  if (AdvSet.UseEndDate) {
    const QTime t = tpExpire->time();
    AdvSet.EndDate = QDateTime(dpExpire->date(), QTime(t.hour(), t.minute()));
  }
  // Fits only the two repetition boxes, where any index but ruHours means minutes: 3 hours give
  // 180. The limit box has a third unit and its own order, hence the separate switch below.
  const auto minutes = [](QSpinBox *number, QComboBox *unit) {
    return unit->currentIndex() == ruHours ? number->value() * 60 : number->value();
  };
  AdvSet.MinutesInterval = minutes(speInterval, cbxIntervalUnit);
  AdvSet.MinutesDuration = minutes(speDuration, cbxDurationUnit);
  AdvSet.RepeatTask = cbRepeat->isChecked();
  AdvSet.StopEndDuration = cbStopEnd->isChecked();
  switch (cbxLimitUnit->currentIndex()) {
    case luDays: AdvSet.MinutesLimit = speLimit->value() * 1440; break;
    case luHours: AdvSet.MinutesLimit = speLimit->value() * 60; break;
    default: AdvSet.MinutesLimit = speLimit->value(); break;
  }
  AdvSet.UseLimit = cbLimit->isChecked();
  AdvSet.ReRun = cbReRun->isChecked();
  AdvSet.PowerOnly = cbPowerOnly->isChecked();
  AdvSet.StopBattery = cbStopBattery->isChecked();
  AdvSet.WakeUp = cbWakeUp->isChecked();
  AdvSet.NetworkOnly = cbNetwork->isChecked();
  return true;
}

// Builds a new dialog for every call, so no control state carries over from one edit to the next;
// AdvSet is the only way in and out.
bool EditAdvancedSchedule(TAdvancedSettings &AdvSet) {
  TAdvancedScheduleDialog dialog;
  return dialog.Execute(AdvSet);
}
