/*
 * Shows and edits which files of the selected directory entry are backed up: by attributes, size,
 * name filter and time. ShowFilesPage carries the entry into the controls; the handlers carry user
 * input back into it, then have the directories page refresh and mark the task changed. While
 * controls are filled by code, FFilling and the form's UpdateBusy keep their signals from being
 * taken for input. Modes and attributes take effect on a click, sizes when their field loses the
 * focus, and dates or day counts with the apply button or a newly chosen mode.
 */
#include "FilesPage.h"

#include "BackupForm.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DirectoriesPage.h"
#include "EditorWidgets.h"
#include "FilterDlg.h"
#include "IconButtons.h"
#include "NumberUtils.h"
#include "SelectFilesDlg.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "TextFilter.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Positions in the icon list given to the constructor; they must follow any change of its order.
enum : int { imgApply = 5, imgUpdate = 7, imgFilter = 8, imgCopy = 13 };

QCheckBox *AttrBox(const QString &Caption, const char *Name) {
  auto *b = new QCheckBox(Caption);
  b->setObjectName(QLatin1String(Name));
  return b;
}

}  // namespace

TFilesPage::TFilesPage(TBackupForm *Form, TSvgIconList *Images) : FForm(Form) {
  setObjectName(QStringLiteral("tsFiles"));
  auto *grid = new QGridLayout(this);

  lblFilesTotal = new QLabel;
  lblFilesTotal->setObjectName(QStringLiteral("lblFilesTotal"));
  lblFilesTotal->setToolTip(_("Number of files selected for backup"));
  btnFilesUpdate = PageButton(Images, imgUpdate, _("Update view"), "btnFilesUpdate");

  // Attributes: "Only" and "Not" per attribute.
  AttrRG = new QGroupBox(_("Attributes"));
  AttrRG->setObjectName(QStringLiteral("AttrRG"));
  auto *attr = new QGridLayout(AttrRG);
  cbArcInclude = AttrBox(_("Archive"), "cbArcInclude");
  cbRoInclude = AttrBox(_("Read only"), "cbRoInclude");
  cbHidInclude = AttrBox(_("Hidden"), "cbHidInclude");
  cbSysInclude = AttrBox(_("System"), "cbSysInclude");
  // The "Not" boxes have no caption because each stands in the same row as the captioned "Only"
  // box of its attribute.
  cbArcExclude = AttrBox(QString(), "cbArcExclude");
  cbRoExclude = AttrBox(QString(), "cbRoExclude");
  cbHidExclude = AttrBox(QString(), "cbHidExclude");
  cbSysExclude = AttrBox(QString(), "cbSysExclude");
  attr->addWidget(new QLabel(_("Only")), 0, 0);
  attr->addWidget(new QLabel(_("Not")), 0, 1);
  const QList<QPair<QCheckBox *, QCheckBox *>> pairs = {{cbArcInclude, cbArcExclude},
                                                        {cbRoInclude, cbRoExclude},
                                                        {cbHidInclude, cbHidExclude},
                                                        {cbSysInclude, cbSysExclude}};
  // Row 0 holds the headings, so pair i goes to row i + 1. The clicked signal is not sent by
  // setChecked, which lets ShowFilesPage and AttributeBoxClick set boxes without starting this
  // handler.
  for (int i = 0; i < pairs.size(); ++i) {
    attr->addWidget(pairs[i].first, i + 1, 0);
    attr->addWidget(pairs[i].second, i + 1, 1);
    for (QCheckBox *b : {pairs[i].first, pairs[i].second})
      connect(b, &QCheckBox::clicked, this, [this, b] { AttributeBoxClick(b); });
  }

  // Size
  gbSize = new QGroupBox(_("File size"));
  gbSize->setObjectName(QStringLiteral("gbSize"));
  auto *size = new QGridLayout(gbSize);
  rbSzAll = new QRadioButton(_("All"));
  rbSzAll->setObjectName(QStringLiteral("rbSzAll"));
  rbSzSmaller = new QRadioButton(_("Smaller than"));
  rbSzSmaller->setObjectName(QStringLiteral("rbSzSmaller"));
  rbSzLarger = new QRadioButton(_("Larger than"));
  rbSzLarger->setObjectName(QStringLiteral("rbSzLarger"));
  rbSzBetween = new QRadioButton(_("Between"));
  rbSzBetween->setObjectName(QStringLiteral("rbSzBetween"));
  // The value controls move between rows of the group (they belong to it
  // while no row shows them).
  edMin = new QLineEdit(gbSize);
  edMin->setObjectName(QStringLiteral("edMin"));
  edMax = new QLineEdit(gbSize);
  edMax->setObjectName(QStringLiteral("edMax"));
  for (QLineEdit *e : {edMin, edMax}) e->setMinimumWidth(60);
  lbAnd = new QLabel(_("and"), gbSize);
  size->addWidget(rbSzAll, 0, 0);
  size->addWidget(rbSzSmaller, 1, 0);
  size->addWidget(rbSzLarger, 2, 0);
  size->addWidget(rbSzBetween, 3, 0);
  size->setColumnStretch(1, 1);
  const QList<QPair<QRadioButton *, TSizeMode>> modes = {
      {rbSzAll, szAll}, {rbSzSmaller, szSmaller}, {rbSzLarger, szLarger}, {rbSzBetween, szBetween}};
  for (const auto &[button, mode] : modes)
    connect(button, &QRadioButton::clicked, this, [this, mode] { SizeModeClick(mode); });
  // Lets eventFilter see when either field loses the focus, which is when its size is read.
  for (QLineEdit *e : {edMin, edMax}) e->installEventFilter(this);

  // Filename filter
  gbFilter = new QGroupBox(_("Filter"));
  gbFilter->setObjectName(QStringLiteral("gbFilter"));
  auto *filter = new QGridLayout(gbFilter);
  paFilterMask = new QLabel;
  paFilterMask->setObjectName(QStringLiteral("paFilterMask"));
  paFilterMask->setFrameShape(QFrame::StyledPanel);
  lbRegular = new QLabel(_("As regular expression"));
  lbRegular->setObjectName(QStringLiteral("lbRegular"));
  FilterBtn = new IconButton(_("Settings"));
  FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
  FilterBtn->SetImages(Images);
  FilterBtn->SetImageIndex(imgFilter);
  FilterBtn->setToolTip(_("Edit filename filter"));
  CopyBtn =
      PageButton(Images, imgCopy, _("Copy settings from previous directory entry"), "CopyBtn");
  filter->addWidget(paFilterMask, 0, 0, 1, 3);
  filter->addWidget(lbRegular, 1, 0);
  filter->addWidget(FilterBtn, 1, 1);
  filter->addWidget(CopyBtn, 1, 2);
  filter->setColumnStretch(0, 1);
  connect(FilterBtn, &QPushButton::clicked, this, [this] { FilterBtnClick(); });
  connect(CopyBtn, &IconSpeedButton::clicked, this, [this] { CopyBtnClick(); });

  // Time slot
  gbTimeSlot = new QGroupBox(_("Time slot"));
  gbTimeSlot->setObjectName(QStringLiteral("gbTimeSlot"));
  auto *slot = new QGridLayout(gbTimeSlot);
  cbTimeSlot = new QComboBox;
  cbTimeSlot->setObjectName(QStringLiteral("cbTimeSlot"));
  // The rows must keep the order of TTimeMode: cbTimeSlotCloseUp casts the row to a mode, and
  // ArrangeTimeSlotControls compares the current index with its values.
  cbTimeSlot->addItems({_("All"), _("All since"), _("All before"), _("Time period"),
                        _("Today from"), _("Not older than"), _("Older than"),
                        _("Since last backup")});
  lbFrom = new QLabel(_("from:"));
  lbTo = new QLabel(_("to:"));
  FromDate = new QDateTimeEdit;
  FromDate->setObjectName(QStringLiteral("FromDate"));
  FromDate->setCalendarPopup(true);
  ToDate = new QDateTimeEdit;
  ToDate->setObjectName(QStringLiteral("ToDate"));
  ToDate->setCalendarPopup(true);
  ToDate->setDisplayFormat(PickerDateFormat);
  reDays = new QSpinBox;
  reDays->setObjectName(QStringLiteral("reDays"));
  reDays->setRange(1, 99999);
  lbDays = new QLabel(_("days"));
  lbSince = new QLabel;
  lbSince->setObjectName(QStringLiteral("lbSince"));
  rgTimeSelect = new QGroupBox(_("Timestamp"));
  rgTimeSelect->setObjectName(QStringLiteral("rgTimeSelect"));
  auto *stamps = new QVBoxLayout(rgTimeSelect);
  rbModified = new QRadioButton(_("Modified"));
  rbCreated = new QRadioButton(_("Created"));
  rbBoth = new QRadioButton(_("Both"));
  int row = 0;
  // The row numbers, 0 to 2, are cast to TTimeRef in rgTimeSelectClick, so the order of the
  // buttons must match that enum. Each lambda holds the number row had when it was connected.
  for (QRadioButton *b : {rbModified, rbCreated, rbBoth}) {
    stamps->addWidget(b);
    connect(b, &QRadioButton::clicked, this, [this, row] { rgTimeSelectClick(row); });
    ++row;
  }
  bbApplyTimeslot = PageButton(Images, imgApply, _("Apply settings"), "bbApplyTimeslot");
  CopyTimeBtn =
      PageButton(Images, imgCopy, _("Copy settings from previous directory entry"), "CopyTimeBtn");
  slot->addWidget(cbTimeSlot, 0, 0, 1, 3);
  slot->addWidget(CopyTimeBtn, 0, 3);
  slot->addWidget(lbFrom, 1, 0);
  // FromDate and reDays share this cell, and lbSince spans the same row. They do not overlap
  // because ArrangeTimeSlotControls shows at most one of the three.
  slot->addWidget(FromDate, 1, 1);
  slot->addWidget(reDays, 1, 1);
  slot->addWidget(lbDays, 1, 2);
  slot->addWidget(lbSince, 1, 0, 1, 3);
  slot->addWidget(lbTo, 2, 0);
  slot->addWidget(ToDate, 2, 1);
  slot->addWidget(bbApplyTimeslot, 2, 3);
  slot->addWidget(rgTimeSelect, 3, 0, 1, 4);
  slot->setColumnStretch(1, 1);
  // Sent only when the user picks a row, so setting the index in ShowFilesPage does not come back
  // as a change of mode.
  connect(cbTimeSlot, &QComboBox::activated, this, [this](int Row) { cbTimeSlotCloseUp(Row); });
  connect(bbApplyTimeslot, &IconSpeedButton::clicked, this, [this] { bbApplyTimeslotClick(); });
  connect(CopyTimeBtn, &IconSpeedButton::clicked, this, [this] { CopyTimeBtnClick(); });
  // Unlike activated and clicked, this signal also follows a date set by code. The handlers of
  // both pickers therefore depend on the FFilling test.
  connect(FromDate, &QDateTimeEdit::dateTimeChanged, this, [this] { FromDateChange(); });
  connect(ToDate, &QDateTimeEdit::dateTimeChanged, this, [this] { ToDateChange(); });

  PreviewBtn = new IconButton(_("Preview"));
  PreviewBtn->setObjectName(QStringLiteral("PreviewBtn"));
  PreviewBtn->setToolTip(_("Show selected files"));

  auto *top = new QHBoxLayout;
  top->addWidget(lblFilesTotal, 1);
  top->addWidget(PreviewBtn);
  top->addWidget(btnFilesUpdate);
  grid->addLayout(top, 0, 0, 1, 3);
  grid->addWidget(AttrRG, 1, 0);
  grid->addWidget(gbSize, 1, 1);
  grid->addWidget(gbTimeSlot, 1, 2, 2, 1);
  grid->addWidget(gbFilter, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(3, 1);
  // Hides the value controls that the initial modes do not use, before any entry has been shown.
  ArrangeSizeControls();
  ArrangeTimeSlotControls();
}

// Asked anew by each handler instead of being kept, as the selection can change between calls. The
// result may be null, and callers must test it.
TExtensionList *TFilesPage::Entry() const { return FForm->Dirs->ShownEntry(); }

// ---- Showing -------------------------------------------------------------------------------

void TFilesPage::ShowNameFilter(const TTextFilter &Filter) {
  // The note about regular expressions means something only while a filter is active.
  lbRegular->setVisible(Filter.Mode() != fmOff && Filter.Regular());
  const QString text = Filter.Filter();
  switch (Filter.Mode()) {
    case fmInclude: paFilterMask->setText(SafeFormat(_("only %s"), {text})); break;
    case fmExclude: paFilterMask->setText(SafeFormat(_("all except %s"), {text})); break;
    default: paFilterMask->setText(_("All files")); break;
  }
  // The hint puts each part of the filter on its own line: with ";" as separator, "*.txt;*.doc"
  // gives two lines.
  SetHint(paFilterMask, QString(text).replace(Filter.Separator(), QStringLiteral("\r\n")));
}

void TFilesPage::ShowFilesPage() {
  const TExtensionList *entry = Entry();
  const bool busy = FForm->UpdateBusy;
  // Showing an entry is not an edit. The status is remembered here and put back at the end, in
  // case filling the controls changes it.
  const TEditStatus status = FForm->Task().EditStatus;
  // FFilling returns to its old value by itself on leaving the method, while UpdateBusy is
  // restored by hand in the last line. An early return added in between would leave UpdateBusy
  // set.
  const QScopedValueRollback<bool> filling(FFilling, true);
  FForm->UpdateBusy = true;
  const bool files = entry && entry->SubDirMode == sdmFiles;
  FilterBtn->setText(files ? _("Files") : _("Settings"));
  FilterBtn->setEnabled(entry != nullptr);
  if (entry) ShowNameFilter(entry->FFilter);
  // Copying needs a row above the selected one, so the first row has nothing to copy from. Entries
  // that list single files are excluded too.
  const bool copy = entry && FForm->Dirs->SelectedRow() > 0 && !files;
  CopyBtn->setEnabled(copy);
  CopyTimeBtn->setEnabled(copy);
  if (entry) {
    const TTimePeriod &slot = entry->TmPeriod;
    // A missing date shows as today and a missing time of day as 6:00. These stand only in the
    // pickers; the entry keeps its own values until the slot is applied.
    FromDate->setDateTime(QDateTime(slot.Dat1.isValid() ? slot.Dat1 : QDate::currentDate(),
                                    slot.DayTime.isValid() ? slot.DayTime : QTime(6, 0)));
    ToDate->setDate(slot.Dat2.isValid() ? slot.Dat2 : QDate::currentDate());
    reDays->setValue(slot.Days);
    // A mode outside the known range shows as the first row instead of giving the combo box an
    // invalid index.
    cbTimeSlot->setCurrentIndex(slot.Mode >= tmAll && slot.Mode <= tmUpdate ? int(slot.Mode) : 0);
    rgTimeSelect->setVisible(slot.Mode != tmAll);
    (slot.TmRef == trCreate ? rbCreated
     : slot.TmRef == trBoth ? rbBoth
                            : rbModified)
        ->setChecked(true);
    edMin->setText(FormatSize(entry->SizeLimits.MinSize));
    edMax->setText(FormatSize(entry->SizeLimits.MaxSize));
    switch (entry->SizeLimits.Mode) {
      case szSmaller: rbSzSmaller->setChecked(true); break;
      case szLarger: rbSzLarger->setChecked(true); break;
      case szBetween: rbSzBetween->setChecked(true); break;
      default: rbSzAll->setChecked(true); break;
    }
  }
  // Both methods read the combo box and radio buttons, not the entry, so they must run after those
  // have been set. They also run without an entry and then arrange for the controls as they stand.
  ArrangeTimeSlotControls();
  ArrangeSizeControls();
  // The modes are read before the boxes change.
  const TAttributes a = entry ? entry->Attributes : TAttributes();
  const QList<std::tuple<TAttrMode, QCheckBox *, QCheckBox *>> boxes = {
      {a.Archive, cbArcInclude, cbArcExclude},
      {a.ReadOnly, cbRoInclude, cbRoExclude},
      {a.Hidden, cbHidInclude, cbHidExclude},
      {a.System, cbSysInclude, cbSysExclude}};
  // An attribute with neither mode leaves both of its boxes empty.
  for (const auto &[mode, only, no] : boxes) {
    only->setChecked(mode == amInclude);
    no->setChecked(mode == amExclude);
  }
  FForm->Task().EditStatus = status;
  FForm->UpdateBusy = busy;
}

void TFilesPage::ArrangeSizeControls() {
  // The mode comes from the buttons, so the arrangement also works while no entry is selected.
  // With no button checked it counts as "All" and no value field appears.
  TSizeMode mode = szAll;
  if (rbSzSmaller->isChecked()) mode = szSmaller;
  if (rbSzLarger->isChecked()) mode = szLarger;
  if (rbSzBetween->isChecked()) mode = szBetween;
  auto *grid = static_cast<QGridLayout *>(gbSize->layout());
  for (QWidget *w : {static_cast<QWidget *>(edMin), static_cast<QWidget *>(edMax),
                     static_cast<QWidget *>(lbAnd)}) {
    // Each control leaves its old cell before it may get another one, since a mode can need the
    // same field on a different row. It remains a child of gbSize while out of the layout.
    grid->removeWidget(w);
    w->hide();
  }
  // Each edit stands on the row of its button; "Between" puts the minimum
  // on the row above and "and" before the maximum.
  switch (mode) {
    case szSmaller:
      grid->addWidget(edMax, 1, 1);
      edMax->show();
      break;
    case szLarger:
      grid->addWidget(edMin, 2, 1);
      edMin->show();
      break;
    case szBetween:
      grid->addWidget(edMin, 1, 1);
      grid->addWidget(lbAnd, 2, 1);
      grid->addWidget(edMax, 3, 1);
      edMin->show();
      lbAnd->show();
      edMax->show();
      break;
    default: break;
  }
}

void TFilesPage::ArrangeTimeSlotControls() {
  // Everything is hidden first, so each mode below names only what it needs.
  for (QWidget *w : std::initializer_list<QWidget *>{bbApplyTimeslot, reDays, lbDays, lbFrom, lbTo,
                                                     lbSince, FromDate, ToDate})
    w->hide();
  // "Today from" turns this picker into a time field, so the date format has to be restored for
  // the other modes.
  FromDate->setDisplayFormat(PickerDateFormat);
  const int mode = cbTimeSlot->currentIndex();
  switch (mode) {
    case tmNewer: FromDate->show(); break;
    case tmOlder: ToDate->show(); break;
    case tmSpan:
      lbFrom->show();
      FromDate->show();
      lbTo->show();
      ToDate->show();
      break;
    case tmToday:
      FromDate->setDisplayFormat(PickerTimeFormat);
      FromDate->show();
      break;
    case tmLastDays:
    case tmPrevDays:
      reDays->show();
      lbDays->show();
      break;
    case tmUpdate: {
      // Without a valid time of a last backup the label stays empty.
      const QDateTime last = FForm->Task().LastBackupTime;
      lbSince->setText(last.isValid()
                           ? ProgramFormatSettings.toString(last.date(), QLocale::ShortFormat) +
                                 QLatin1Char(' ') +
                                 ProgramFormatSettings.toString(last.time(), QLocale::LongFormat)
                           : QString());
      lbSince->show();
      break;
    }
    default: break;
  }
  // "All" and "Since last backup" have no value to enter, so there is nothing to apply.
  bbApplyTimeslot->setVisible(mode != tmAll && mode != tmUpdate);
}

// ---- Attributes ---------------------------------------------------------------------------

void TFilesPage::SetAttrMode(bool Include, bool Exclude, TAttrMode &Mode) {
  // "Only" wins if both are given, and neither means the attribute is ignored. An unchanged mode
  // returns early, without a refresh and without marking the task changed.
  const TAttrMode mode = Include ? amInclude : Exclude ? amExclude : amIgnore;
  if (mode == Mode) return;
  Mode = mode;
  SettingChanged();
}

void TFilesPage::AttributeBoxClick(QCheckBox *Box) {
  TExtensionList *entry = Entry();
  if (FFilling || FForm->UpdateBusy || !entry) return;
  // The pointers lead into the entry itself, so SetAttrMode writes the new mode straight to it.
  const QList<std::tuple<QCheckBox *, QCheckBox *, TAttrMode *>> attrs = {
      {cbArcInclude, cbArcExclude, &entry->Attributes.Archive},
      {cbRoInclude, cbRoExclude, &entry->Attributes.ReadOnly},
      {cbHidInclude, cbHidExclude, &entry->Attributes.Hidden},
      {cbSysInclude, cbSysExclude, &entry->Attributes.System}};
  for (const auto &[only, no, mode] : attrs) {
    if (Box != only && Box != no) continue;
    // "Only" and "Not" of one attribute exclude each other.
    if (Box->isChecked()) {
      const QScopedValueRollback<bool> filling(FFilling, true);
      (Box == only ? no : only)->setChecked(false);
    }
    // Reads both boxes after the other one was cleared. Ticking "Not" for Hidden while "Only" is
    // ticked ends as (false, true) and gives amExclude; unticking it again gives amIgnore.
    SetAttrMode(only->isChecked(), no->isChecked(), *mode);
  }
}

// ---- Size ---------------------------------------------------------------------------------

int TFilesPage::CheckSizeValues(int Which) {
  // In Which the value 2 asks for the maximum and 1 for the minimum, and a field is read only if
  // the checked mode uses it. The result is 0 when the value was read or there was nothing to
  // read, else the number of the field that failed.
  TExtensionList *entry = Entry();
  if (!entry) return 0;
  // Value is written only after the text was understood, so an unreadable entry leaves the stored
  // limit as it was. On success the field shows the size in the program's own format; on failure a
  // visible field gets the focus back.
  const auto read = [this](QLineEdit *Edit, qint64 &Value) {
    qint64 v = 0;
    if (!TryStrToSize(Edit->text(), v)) {
      ShowErrorMsgAt(TopRightPos(gbSize), _("Invalid size value!"));
      if (Edit->isVisible()) Edit->setFocus();
      return false;
    }
    Value = v;
    Edit->setText(FormatSize(v));
    return true;
  };
  if ((Which & 2) && (rbSzSmaller->isChecked() || rbSzBetween->isChecked()))
    return read(edMax, entry->SizeLimits.MaxSize) ? 0 : 2;
  if ((Which & 1) && (rbSzLarger->isChecked() || rbSzBetween->isChecked()))
    return read(edMin, entry->SizeLimits.MinSize) ? 0 : 1;
  return 0;
}

// The common end of most handlers. They write the new value into the entry first, since the
// directories page is told to refresh here.
void TFilesPage::SettingChanged() {
  FForm->Dirs->AutoRefreshEntry();
  FForm->Dirs->UpdateDirAvailability();
  FForm->SetChanged();
}

void TFilesPage::SizeModeChanged() {
  ArrangeSizeControls();
  SettingChanged();
}

void TFilesPage::SizeModeClick(TSizeMode Mode) {
  TExtensionList *entry = Entry();
  // A second click on the active mode ends here and causes no refresh.
  if (FFilling || FForm->UpdateBusy || !entry || entry->SizeLimits.Mode == Mode) return;
  entry->SizeLimits.Mode = Mode;
  switch (Mode) {
    case szSmaller:
      // The result is not used: the new mode counts even if the field cannot be read, and the
      // limit stored earlier then stays in force.
      CheckSizeValues(2);
      SizeModeChanged();
      break;
    case szLarger:
      CheckSizeValues(1);
      SizeModeChanged();
      break;
    case szBetween:
      // An unreadable value keeps the view as it is until it is mended.
      ArrangeSizeControls();
      if (CheckSizeValues(3) == 0) SizeModeChanged();
      break;
    default: SizeModeChanged(); break;
  }
}

void TFilesPage::SizeEditExit(QLineEdit *Edit) {
  // A field that is not visible does not belong to the current mode, so its text must neither be
  // stored nor raise an error message.
  if (FFilling || FForm->UpdateBusy || !Entry() || !Edit->isVisible()) return;
  if (CheckSizeValues(Edit == edMin ? 1 : 2) == 0) SettingChanged();
}

bool TFilesPage::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::FocusOut && (Watched == edMin || Watched == edMax))
    SizeEditExit(static_cast<QLineEdit *>(Watched));
  // The event is passed on in every case, so the field still handles the loss of focus itself.
  return QWidget::eventFilter(Watched, Event);
}

// ---- Time slot ----------------------------------------------------------------------------

int TFilesPage::TimeSelectRow() const {
  // "Modified" is the fallback when no button is checked.
  return rbCreated->isChecked() ? trCreate : rbBoth->isChecked() ? trBoth : trModify;
}

void TFilesPage::TimeSlotChanged() {
  ArrangeTimeSlotControls();
  SettingChanged();
}

void TFilesPage::cbTimeSlotCloseUp(int Row) {
  TExtensionList *entry = Entry();
  if (FFilling || FForm->UpdateBusy || !entry) return;
  // A row outside 1 to 7 counts as "All", which keeps the cast within the enum.
  const TTimeMode mode = Row >= 1 && Row <= 7 ? TTimeMode(Row) : tmAll;
  if (mode == entry->TmPeriod.Mode) return;
  entry->TmPeriod.Mode = mode;
  rgTimeSelect->setVisible(mode != tmAll);
  // Shows the fields of the new mode, then stores their present contents at once. Picking "Not
  // older than" with 7 in the day field sets the mode and Days = 7 without a press of the apply
  // button.
  ArrangeTimeSlotControls();
  bbApplyTimeslotClick();
}

void TFilesPage::bbApplyTimeslotClick() {
  TExtensionList *entry = Entry();
  if (FFilling || !entry) return;
  // All values are stored whatever the mode, including those of hidden controls. ShowFilesPage
  // filled these from the same entry, with today or 6:00 in place of missing values.
  TTimePeriod &slot = entry->TmPeriod;
  slot.TmRef = TTimeRef(TimeSelectRow());
  slot.Dat1 = FromDate->date();
  slot.Dat2 = ToDate->date();
  const QTime t = FromDate->time();
  // Seconds are dropped: 06:30:45 is stored as 06:30.
  slot.DayTime = QTime(t.hour(), t.minute());
  slot.Days = reDays->value();
  TimeSlotChanged();
}

void TFilesPage::rgTimeSelectClick(int Row) {
  TExtensionList *entry = Entry();
  if (FFilling || FForm->UpdateBusy || !entry) return;
  // The kind of timestamp applies on the click; dates changed in the pickers but not yet applied
  // stay out of the entry.
  entry->TmPeriod.TmRef = TTimeRef(Row);
  TimeSlotChanged();
}

void TFilesPage::FromDateChange() {
  TExtensionList *entry = Entry();
  if (FFilling || FForm->UpdateBusy || !entry) return;
  // The picker has two roles. As a time of day it writes to the entry directly; as a date it only
  // keeps the two pickers in order, and the entry waits for the apply button.
  if (cbTimeSlot->currentIndex() == tmToday) {
    // A time of day takes effect at once, to the minute.
    const QTime t = FromDate->time();
    entry->TmPeriod.DayTime = QTime(t.hour(), t.minute());
    FForm->Dirs->AutoRefreshEntry();
    FForm->SetChanged();
  } else if (FromDate->date() > ToDate->date()) {
    // The end follows the start: with 10 May as start and 5 May as end, the end becomes 10 May.
    // FFilling keeps ToDateChange from answering this change.
    const QScopedValueRollback<bool> filling(FFilling, true);
    ToDate->setDate(FromDate->date());
  }
}

void TFilesPage::ToDateChange() {
  if (FFilling || FForm->UpdateBusy || !Entry()) return;
  // The counterpart of FromDateChange: here the date just set is the end, so the start is moved
  // back to it.
  if (FromDate->date() > ToDate->date()) {
    const QScopedValueRollback<bool> filling(FFilling, true);
    FromDate->setDate(ToDate->date());
  }
}

void TFilesPage::CopyTimeBtnClick() {
  TExtensionList *entry = Entry();
  const int row = FForm->Dirs->SelectedRow();
  // The first row has no predecessor, and row - 1 would wrap around to a huge index in the cast to
  // size_t below.
  if (!entry || row < 1) return;
  // Takes over the complete time slot with mode, dates, days and timestamp kind; the entry's size
  // limits, attributes and name filter stay its own.
  entry->TmPeriod = FForm->Task().DirList[size_t(row - 1)].TmPeriod;
  FForm->Dirs->UpdateRow(row);
  TimeSlotChanged();
  // The controls still hold the old slot at this point. Filling them from the entry also arranges
  // them for the copied mode.
  ShowFilesPage();
  FForm->SetChanged();
}

// ---- Filename filter ----------------------------------------------------------------------

void TFilesPage::FilterBtnClick() {
  TExtensionList *entry = Entry();
  if (!entry) return;
  // The dialogs work on a copy, so a cancelled one leaves the entry's filter untouched. An entry
  // of single files gets a file selection in its own folder, any other entry the filter editor.
  TTextFilter filter = entry->FFilter;
  const bool ok = entry->SubDirMode == sdmFiles
                      ? SelectFilesAt(BottomLeftPos(FilterBtn), entry->SPath, filter)
                      : EditFilterAt(BottomLeftPos(FilterBtn), _("Filter for filenames"),
                                     _("Backup files"), true, true, filter);
  if (!ok) return;
  entry->FFilter.Assign(filter);
  const int row = FForm->Dirs->SelectedRow();
  if (row >= 0) FForm->Dirs->UpdateRow(row);
  ShowNameFilter(entry->FFilter);
  FForm->Dirs->ShowCurrentEntry(btnFilesUpdate->isEnabled(), true, false);
  FForm->SetChanged();
}

void TFilesPage::CopyBtnClick() {
  TExtensionList *entry = Entry();
  const int row = FForm->Dirs->SelectedRow();
  if (!entry || row < 1) return;
  // Only the name filter is copied here; the time slot has its own button and handler.
  entry->FFilter.Assign(FForm->Task().DirList[size_t(row - 1)].FFilter);
  FForm->Dirs->UpdateRow(row);
  FForm->Dirs->ShowCurrentEntry(btnFilesUpdate->isEnabled(), true, false);
  // This page shows the filter in a label of its own, which has to be renewed from the entry after
  // the copy.
  ShowNameFilter(entry->FFilter);
  FForm->SetChanged();
}
