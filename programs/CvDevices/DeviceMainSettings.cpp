// The backup settings controls of TMainForm: destination, overwrite rule,
// compression and the types not to compress, name filter, time slot.
#include "DeviceMain.h"

#include "CvUtils.h"
#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "FilterDlg.h"
#include "IconButtons.h"
#include "ListUtilsUi.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "PlaceHoldersUi.h"
#include "SelectFromListDlg.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "Translation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

QString DatePickerFormat() { return QLocale().dateFormat(QLocale::ShortFormat); }
// ReadTimeSlot and the two date handlers compare the display format of FromDate with this string
// to learn which picker it is now. The text set in ArrangeTimeSlotControls must therefore come
// from here too.
QString TimePickerFormat() { return QStringLiteral("HH:mm"); }

QPoint Below(const QWidget *Button) { return Button->mapToGlobal(QPoint(0, Button->height())); }

}  // namespace

// Fills the time slot controls from Settings. FUpdating is put back to its former value, not to
// false, because SettingsToControls and bbResetClick call this while they may still be filling
// other controls.
void TMainForm::ShowTimeSlot() {
  const bool updating = FUpdating;
  FUpdating = true;
  const TTimePeriod &p = Settings.TmPeriod;
  ToDate->setDate(p.Dat2);
  reDays->setValue(p.Days);
  // The row of the combo box is the number of the mode, so the rows must keep the order of
  // TTimeMode. A mode outside tmAll to tmPrevDays shows row 0.
  cbTimeSlot->setCurrentIndex(p.Mode >= tmAll && p.Mode <= tmPrevDays ? int(p.Mode) : 0);
  ArrangeTimeSlotControls();
  FUpdating = updating;
}

// Reads the time slot back into Settings. The half that FromDate does not show, day or time, keeps
// the value Settings already has.
void TMainForm::ReadTimeSlot() {
  // FromDate is the first day's picker or the time picker: it holds only
  // what it shows.
  TTimePeriod &p = Settings.TmPeriod;
  if (FromDate->displayFormat() == TimePickerFormat()) {
    // Only hour and minute are taken, as the picker shows no seconds: 14:30:25 is stored as 14:30.
    const QTime t = FromDate->time();
    p.DayTime = QTime(t.hour(), t.minute());
  } else {
    p.Dat1 = FromDate->date();
  }
  p.Dat2 = ToDate->date();
  p.Days = reDays->value();
}

// Shows just the controls the chosen mode needs: all are hidden first, then the switch brings some
// back, and tmAll leaves all of them hidden. FromDate is refilled from Settings, so an edit not
// yet taken over by ReadTimeSlot is lost here.
void TMainForm::ArrangeTimeSlotControls() {
  const bool updating = FUpdating;
  FUpdating = true;
  for (QWidget *w :
       std::initializer_list<QWidget *>{lbDays, reDays, lbFrom, lbTo, FromDate, ToDate})
    w->hide();
  const bool time = cbTimeSlot->currentIndex() == tmToday;
  FromDate->setDisplayFormat(time ? TimePickerFormat() : DatePickerFormat());
  // A format without date sections pins the edit to one day; the day
  // matters again in the other modes.
  FromDate->clearMinimumDateTime();
  FromDate->clearMaximumDateTime();
  // Day and time are both set whatever the format shows, so a later change of mode finds the other
  // half intact.
  FromDate->setDateTime(QDateTime(Settings.TmPeriod.Dat1, Settings.TmPeriod.DayTime));
  switch (cbTimeSlot->currentIndex()) {
    case tmNewer: FromDate->show(); break;
    case tmOlder: ToDate->show(); break;
    case tmSpan:
      for (QWidget *w : std::initializer_list<QWidget *>{lbFrom, lbTo, FromDate, ToDate}) w->show();
      break;
    case tmToday: FromDate->show(); break;
    case tmLastDays:
    case tmPrevDays:
      reDays->show();
      lbDays->show();
      break;
    default: break;
  }
  FUpdating = updating;
}

// A new mode is stored, then the controls are read, then rearranged. ReadTimeSlot has to come
// before ArrangeTimeSlotControls: FromDate still has the format of the old mode, so going from
// tmSpan to tmToday first saves the day to Dat1 and only then turns the edit into a time picker.
void TMainForm::cbTimeSlotCloseUp(int Index) {
  const TTimeMode mode = Index >= tmAll && Index <= tmPrevDays ? TTimeMode(Index) : tmAll;
  if (mode != Settings.TmPeriod.Mode) {
    Settings.TmPeriod.Mode = mode;
    ReadTimeSlot();
    ArrangeTimeSlotControls();
  }
  SetEditStatus(esChanged);
}

void TMainForm::FromDateChange() {
  if (FUpdating) return;
  // Keeps the span in order: with To on 5 May, choosing From 10 May moves To to 11 May. The test
  // looks only at the format, so it also moves ToDate while that is hidden, as in tmNewer.
  if (FromDate->displayFormat() != TimePickerFormat() && FromDate->date() > ToDate->date())
    ToDate->setDate(FromDate->date().addDays(1));
  ReadTimeSlot();
  SetEditStatus(esChanged);
}

void TMainForm::ToDateChange() {
  if (FUpdating) return;
  // The opposite case pulls From onto the same day, which leaves a span of one day: with From on
  // 10 May, choosing To 5 May sets From to 5 May as well.
  if (FromDate->displayFormat() != TimePickerFormat() && ToDate->date() < FromDate->date())
    FromDate->setDate(ToDate->date());
  ReadTimeSlot();
  SetEditStatus(esChanged);
}

// The edit shows a sentence about the filter, not the filter itself. ControlsToSettings does not
// read it back; Settings.Filter is the only source.
void TMainForm::ShowFilterText() {
  const TTextFilter &filter = Settings.Filter;
  lbRegular->setVisible(filter.Regular());
  switch (filter.Mode()) {
    case fmInclude: edFilterMask->setText(SafeFormat(_("only %s"), {filter.Filter()})); break;
    case fmExclude: edFilterMask->setText(SafeFormat(_("all except %s"), {filter.Filter()})); break;
    default: edFilterMask->setText(_("All files"));
  }
}

void TMainForm::UpdateCompressionControls() {
  const bool on = cbComp->isChecked();
  for (QWidget *w : std::initializer_list<QWidget *>{NoCompList, bbNoComp, lbComp, cbZipComp})
    w->setVisible(on);
  // A hidden box must not stay checked, or it would come back checked when compression is switched
  // on again.
  if (!on) cbZipComp->setChecked(false);
}

void TMainForm::cbCompClick() {
  UpdateCompressionControls();
  SetEditStatus(esChanged);
}

void TMainForm::ShowNoCompList() {
  NoCompList->clear();
  NoCompList->addItems(Settings.NoComp);
}

void TMainForm::bbNoCompClick() {
  QStringList types = Settings.NoComp;
  QString selected;
  // The dialog works on a copy of the list, so Settings.NoComp changes only when it returns true.
  if (SelectFromList(Below(bbNoComp), _("File types not to compress"), _("Type"), QString(),
                     TSelectOptions{soEdit, soOrder, soMulti, soNoConfirm}, 2, tcLower,
                     DefaultNoCompTypes().join(QLatin1Char(',')), types, selected)) {
    // A name without extension is written as "<ohne>".
    for (QString &type : types)
      if (type.trimmed().isEmpty()) type = QStringLiteral("<ohne>");
    // The list is normalised after the empty names are replaced, and the control is then filled
    // from the stored result, so that both show the same types.
    Settings.NoComp = NormalizedTypes(types);
    ShowNoCompList();
  }
  SetEditStatus(esChanged);
}

void TMainForm::FilterBtnClick() {
  if (EditFilter(_("Filter for filenames"), _("Backup files"), true, true, Settings.Filter)) {
    ShowFilterText();
    SetEditStatus(esChanged);
  }
}

void TMainForm::bbPhDirClick() {
  // An empty result means that no placeholder was chosen, and the destination stays as it is.
  const QString placeholder = ShowPlaceholderDialog(Below(bbPhDir), ptPortable, QString());
  if (placeholder.isEmpty()) return;
  FCaret->Insert(placeholder);
  edDestDir->setFocus();
  SetEditStatus(esChanged);
}

void TMainForm::bbDestDirClick() {
  // The dialog needs a real folder to start in, so the text is cut at its first placeholder and
  // the nearest existing folder is taken, with UserPath as the fallback. The same variable then
  // receives the folder chosen.
  QString dir = NearestExistingDir(CutAtPlaceholder(edDestDir->currentText()), UserPath);
  if (!SelectFolder(_("Select destination directory"), true, true, QString(), dir)) return;
  AddToHistoryCombo(edDestDir, dir);
  SetEditStatus(esChanged);
}

// After a confirmation sets overwrite rule, compression, filter mode and time slot to their
// defaults. The destination, the archive flag and the list of types not to compress stay as they
// are.
void TMainForm::bbResetClick() {
  if (!ConfirmMsgAt(Below(bbReset), ProgVersName + QLatin1Char('|') +
                                        _("Reset to default configuration") + QLatin1Char('?')))
    return;
  Settings.Overwrite = orOlder;
  Settings.Compress = Settings.ZipCompress = false;
  Settings.Filter.SetMode(fmOff);
  Settings.TmPeriod = DeviceDefaultTimePeriod(QDate::currentDate());
  const bool updating = FUpdating;
  FUpdating = true;
  OverwriteGroup->button(orOlder)->setChecked(true);
  cbComp->setChecked(false);
  cbZipComp->setChecked(false);
  FUpdating = updating;
  ShowFilterText();
  ShowTimeSlot();
  UpdateCompressionControls();
  // The current node is left out of the clearing and then selected explicitly, so exactly that
  // node is selected afterwards, even if it was not before. Without a current node nothing remains
  // selected.
  ClearSelection(true);
  if (QTreeWidgetItem *focused = tvObjects->currentItem()) {
    focused->setSelected(true);
    ShowFiles(focused->data(0, Qt::UserRole).toInt());
  }
  SetEditStatus(esChanged);
}

// Must run before Settings is used for a run or written to a file. The filter and the types not to
// compress are missing here because their dialogs write straight to Settings.
void TMainForm::ControlsToSettings() {
  Settings.Destination = edDestDir->currentText();
  // The button ids are the numbers of the rules. checkedId gives -1 when no button is checked,
  // which becomes rule 0.
  Settings.Overwrite = TOverwriteRule(qMax(0, OverwriteGroup->checkedId()));
  Settings.ArchiveBit = cbArchive->isChecked();
  Settings.Compress = cbComp->isChecked();
  Settings.ZipCompress = Settings.Compress && cbZipComp->isChecked();
  ReadTimeSlot();
}

// Fills the controls from Settings, except for the destination, which TaskToControls sets itself.
void TMainForm::SettingsToControls() {
  const bool updating = FUpdating;
  FUpdating = true;
  // The group must have a button for each rule that Settings can hold, as button() returns null
  // for an unknown id.
  OverwriteGroup->button(Settings.Overwrite)->setChecked(true);
  cbArchive->setChecked(Settings.ArchiveBit);
  cbComp->setChecked(Settings.Compress);
  cbZipComp->setChecked(Settings.Compress && Settings.ZipCompress);
  ShowNoCompList();
  ShowTimeSlot();
  ShowFilterText();
  UpdateCompressionControls();
  FUpdating = updating;
}
