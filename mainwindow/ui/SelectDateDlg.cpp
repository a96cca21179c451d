/*
 * Builds and runs a modal dialog that takes a date either from a calendar field or as a count of
 * units back from now. SetMode keeps the radio buttons and the stacked pages in step, and the page
 * in front decides which mode Execute returns. Changes to the count or unit lead to
 * ShowRelativeDate, which displays the resulting date. Execute loads the widgets from the caller's
 * selection and writes them back after OK.
 */
#include "SelectDateDlg.h"

#include "BackupConsts.h"
#include "DialogTypes.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "MainWindowRules.h"
#include "NumberEd.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The values are positions in imlGlyphs and must follow the order of the names given to it in the
// constructor.
enum Glyph { glOk, glCancel };
// Limits both the input field and the count that Execute takes from its caller.
constexpr int MaxCount = 999;
}  // namespace

TSelectDateDialog::TSelectDateDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("SelectDateDialog"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  LoadDefaultSvgIcons({imlGlyphs});

  auto *main = new QVBoxLayout(this);
  auto *modes = new QHBoxLayout;
  rbFixed = new QRadioButton(this);
  rbFixed->setObjectName(QStringLiteral("rbFixed"));
  rbRelative = new QRadioButton(this);
  rbRelative->setObjectName(QStringLiteral("rbRelative"));
  modes->addWidget(rbFixed);
  modes->addWidget(rbRelative);
  modes->addStretch(1);
  main->addLayout(modes);

  pcMode = new QStackedWidget(this);
  pcMode->setObjectName(QStringLiteral("pcMode"));
  auto *tsFixed = new QWidget(pcMode);
  tsFixed->setObjectName(QStringLiteral("tsFixed"));
  auto *fixed = new QHBoxLayout(tsFixed);
  auto *laSelect = new QLabel(tsFixed);
  laSelect->setObjectName(QStringLiteral("laSelect"));
  DateTimePicker = new QDateEdit(tsFixed);
  DateTimePicker->setObjectName(QStringLiteral("DateTimePicker"));
  DateTimePicker->setCalendarPopup(true);
  laSelect->setBuddy(DateTimePicker);
  fixed->addWidget(laSelect);
  fixed->addWidget(DateTimePicker, 1);
  pcMode->addWidget(tsFixed);

  auto *tsRelative = new QWidget(pcMode);
  tsRelative->setObjectName(QStringLiteral("tsRelative"));
  auto *relative = new QHBoxLayout(tsRelative);
  reCount = new TRangeEdit(tsRelative);
  reCount->setObjectName(QStringLiteral("reCount"));
  reCount->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
  reCount->SetMinValue(1);
  reCount->SetMaxValue(MaxCount);
  reCount->SetValue(1);
  reCount->setMaximumWidth(70);
  udCount = new TNumUpDown(tsRelative);
  udCount->setObjectName(QStringLiteral("udCount"));
  udCount->SetAssociate(reCount);
  cbTimeUnit = new QComboBox(tsRelative);
  cbTimeUnit->setObjectName(QStringLiteral("cbTimeUnit"));
  laDate = new QLabel(tsRelative);
  laDate->setObjectName(QStringLiteral("laDate"));
  relative->addWidget(reCount);
  relative->addWidget(udCount);
  relative->addWidget(cbTimeUnit, 1);
  relative->addWidget(laDate);
  pcMode->addWidget(tsRelative);
  main->addWidget(pcMode);

  AddOkCancelButtons(this, main, QString(), QString(), imlGlyphs, glOk, glCancel, OKBtn, CancelBtn);
  // Needs the widgets and both buttons to exist, and fills the unit list before an entry can be
  // selected. As the signals are connected further down, the filling calls no handler.
  Retranslate();
  cbTimeUnit->setCurrentIndex(0);

  // The clicked signal comes from the user and not from setChecked, so SetMode can set the buttons
  // without being called again.
  connect(rbFixed, &QRadioButton::clicked, this, [this] {
    if (isVisible()) SetMode(0);
  });
  connect(rbRelative, &QRadioButton::clicked, this, [this] {
    // A negative mode shows the relative page and keeps the unit already selected.
    if (isVisible()) SetMode(-1);
  });
  connect(reCount, &QLineEdit::textChanged, this, &TSelectDateDialog::ShowRelativeDate);
  connect(cbTimeUnit, &QComboBox::currentIndexChanged, this, &TSelectDateDialog::UnitChanged);
}

void TSelectDateDialog::Retranslate() {
  rbFixed->setText(_("Fixed date"));
  rbRelative->setText(_("Relative date"));
  // This label has no member and is found by its object name, which must stay the same as in the
  // constructor.
  findChild<QLabel *>(QStringLiteral("laSelect"))->setText(_("Select date:"));
  DateTimePicker->setToolTip(_("Select date"));
  // Clearing the list loses the selection, so the index is kept and set again; the blocker stops
  // UnitChanged from running on the half-filled list. On the first call the index is -1 and
  // becomes 0.
  const int unit = cbTimeUnit->currentIndex();
  const QSignalBlocker block(cbTimeUnit);
  cbTimeUnit->clear();
  cbTimeUnit->addItems({_("day(s)"), _("week(s)"), _("month(s)"), _("year(s)")});
  cbTimeUnit->setCurrentIndex(qMax(0, unit));
  // Set here because the blocked signal does not reach UnitChanged, which otherwise renews this
  // text.
  reCount->setToolTip(_("Number of ") + cbTimeUnit->currentText());
  OKBtn->setText(_("OK"));
  CancelBtn->setText(_("Cancel"));
}

void TSelectDateDialog::changeEvent(QEvent *e) {
  if (e->type() == QEvent::LanguageChange) Retranslate();
  TModalForm::changeEvent(e);
}

void TSelectDateDialog::ShowRelativeDate() {
  // The list index is an offset from dsDays: the first entry gives dsDays, the third dsDays + 2.
  // The order of the units in Retranslate must therefore match the constants.
  const QDateTime date = RelativeDate(cbTimeUnit->currentIndex() + dsDays, int(reCount->Value()),
                                      QDateTime::currentDateTime());
  laDate->setText(QStringLiteral("< ") + QLocale().toString(date.date(), QLocale::ShortFormat));
}

void TSelectDateDialog::UnitChanged() {
  reCount->setToolTip(_("Number of ") + cbTimeUnit->currentText());
  ShowRelativeDate();
}

void TSelectDateDialog::SetMode(int AMode) {
  if (AMode == dsFixedDate) {
    rbFixed->setChecked(true);
    pcMode->setCurrentIndex(0);
    return;
  }
  rbRelative->setChecked(true);
  pcMode->setCurrentIndex(1);
  // Negative modes skip this and keep the unit. A unit past the end is held to the last entry:
  // dsDays + 7 selects index 3 of the four.
  if (AMode > dsFixedDate)
    cbTimeUnit->setCurrentIndex(qBound(0, AMode - dsDays, cbTimeUnit->count() - 1));
  // Selecting the unit that is already current sends no signal, so the date is renewed directly.
  ShowRelativeDate();
}

bool TSelectDateDialog::Execute(QPoint APos, const QString &ATitle, TDateSelection &DateSel) {
  PlaceForm(this, APos);
  setWindowTitle(ATitle);
  reCount->setToolTip(_("Number of ") + cbTimeUnit->currentText());
  SetMode(DateSel.Mode);
  // A count of 0 becomes 1 and 5000 becomes 999.
  reCount->SetValue(qBound(1, DateSel.Count, MaxCount));
  // Needed when the count is unchanged and sends no signal, or when SetMode has returned early for
  // a fixed date; the label would otherwise be out of date once the user switches pages.
  ShowRelativeDate();
  DateTimePicker->setDate(DateSel.Date.isValid() ? DateSel.Date.date() : QDate::currentDate());
  if (exec() != mrOk) return false;
  // The inverse of SetMode: the page gives fixed or relative, the list index plus dsDays the unit.
  DateSel.Mode = pcMode->currentIndex() == 0 ? dsFixedDate : cbTimeUnit->currentIndex() + dsDays;
  DateSel.Count = int(reCount->Value());
  // Count and date are both written back whatever the mode, so the values of the page not in front
  // are kept too. The time of day is dropped.
  DateSel.Date = DateTimePicker->date().startOfDay();
  return true;
}

bool ShowSelectDateDialog(QPoint APos, const QString &ATitle, TDateSelection &DateSel) {
  TSelectDateDialog dialog(MainForm());
  return dialog.Execute(APos, ATitle, DateSel);
}
