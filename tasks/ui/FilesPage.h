#pragma once

// The selection page "Files" of the task editor: which files of the shown
// entry's tree take part in a backup by their attributes, size and time
// stamps, and its filename filter. Every control writes its field of the
// entry at once (dates, time of day and days wait for "Apply settings");
// then the entry is counted again unless it is large, the row texts are
// refreshed and the task is marked changed.

#include "BackupTask.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class IconButton;
class IconSpeedButton;
class TBackupForm;
class TSvgIconList;

class TFilesPage : public QWidget {
  Q_OBJECT
 public:
  TFilesPage(TBackupForm *Form, TSvgIconList *Images);

  // Fills the page from the shown entry (not a change of the task).
  void ShowFilesPage();
  // "only ...", "all except ..." or "All files"; the hint lists the masks.
  void ShowNameFilter(const TTextFilter &Filter);
  // Reads the size edits of the checked mode (bit 1 minimum, bit 2
  // maximum): 0 read, 1 the minimum, 2 the maximum could not be read.
  int CheckSizeValues(int Which);
  void ArrangeSizeControls();
  void ArrangeTimeSlotControls();

  // Handlers (public: the navigation menu and the tests reach them).
  void AttributeBoxClick(QCheckBox *Box);
  void SizeModeClick(TSizeMode Mode);
  void SizeEditExit(QLineEdit *Edit);
  void cbTimeSlotCloseUp(int Row);
  void bbApplyTimeslotClick();
  void rgTimeSelectClick(int Row);
  void FromDateChange();
  void ToDateChange();
  void CopyTimeBtnClick();
  void FilterBtnClick();
  void CopyBtnClick();

  QLabel *lblFilesTotal;
  IconSpeedButton *btnFilesUpdate;
  QGroupBox *AttrRG;
  QCheckBox *cbArcInclude, *cbRoInclude, *cbHidInclude, *cbSysInclude;
  QCheckBox *cbArcExclude, *cbRoExclude, *cbHidExclude, *cbSysExclude;
  QGroupBox *gbSize;
  QRadioButton *rbSzAll, *rbSzSmaller, *rbSzLarger, *rbSzBetween;
  QLineEdit *edMin, *edMax;
  QLabel *lbAnd;
  QGroupBox *gbFilter;
  QLabel *paFilterMask, *lbRegular;
  IconButton *FilterBtn;
  IconSpeedButton *CopyBtn;
  QGroupBox *gbTimeSlot;
  QComboBox *cbTimeSlot;
  QLabel *lbFrom, *lbTo, *lbDays, *lbSince;
  QDateTimeEdit *FromDate, *ToDate;
  QSpinBox *reDays;
  QGroupBox *rgTimeSelect;
  QRadioButton *rbModified, *rbCreated, *rbBoth;
  IconSpeedButton *bbApplyTimeslot, *CopyTimeBtn;
  IconButton *PreviewBtn;

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  TExtensionList *Entry() const;
  void SetAttrMode(bool Include, bool Exclude, TAttrMode &Mode);
  void SizeModeChanged();
  void TimeSlotChanged();
  // After a change of a setting: recount, row texts, change mark.
  void SettingChanged();
  int TimeSelectRow() const;

  TBackupForm *FForm;
  bool FFilling = false;  // the controls are being filled from the entry
};
