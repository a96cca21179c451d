#pragma once

// The date selection dialog: a point in time either as a fixed calendar
// date or as a number of days, weeks, months or years back from now. The
// command that deletes old log files uses it on a copy of the log clean-up
// setting.

#include "BackupConsts.h"
#include "DialogParts.h"

#include <QPoint>
#include <QString>

class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QStackedWidget;
class IconButton;
class TNumUpDown;
class TRangeEdit;
class TSvgIconList;

class TSelectDateDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TSelectDateDialog(QWidget *parent = nullptr);

  // Shows DateSel (Mode 0 fixed, 1 to 4 days, weeks, months, years back;
  // Count held to 1..999). True on OK with the new Mode, Count and Date
  // (a whole day); Auto is left as it is. False leaves DateSel unchanged.
  bool Execute(QPoint APos, const QString &ATitle, TDateSelection &DateSel);

  // 0 shows the fixed page; a unit 1 to 4 the relative page with that
  // unit; a negative value the relative page with the unit selected.
  void SetMode(int AMode);

  QRadioButton *rbFixed;
  QRadioButton *rbRelative;
  QStackedWidget *pcMode;
  QDateEdit *DateTimePicker;
  TRangeEdit *reCount;
  TNumUpDown *udCount;
  QComboBox *cbTimeUnit;
  QLabel *laDate;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 protected:
  void changeEvent(QEvent *e) override;

 private:
  void Retranslate();
  void ShowRelativeDate();
  void UnitChanged();
};

bool ShowSelectDateDialog(QPoint APos, const QString &ATitle, TDateSelection &DateSel);
