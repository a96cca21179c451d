#pragma once

#include "DialogParts.h"

#include <QPoint>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class IconButton;
class TSvgIconList;
class TTextFilter;

// Edits a name filter: off, pass what matches, or pass what does not match;
// the masks ("|"-separated, "+" in front to join them by AND) or one regular
// expression. The filter texts typed are kept as a history in an INI section.
class TFilterDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TFilterDialog(QWidget *parent = nullptr);
  // Saves the history when file and section are set.
  ~TFilterDialog() override;

  // True on OK; AFilter then holds the new settings. Anything else leaves
  // AFilter exactly as it was, also after an OK that was refused.
  bool Execute(QPoint APos, const QString &Title, const QString &Desc, bool ShowRegular,
               bool ShowListBtn, TTextFilter &AFilter);
  // Remembers the history's file and section and loads it when both are set.
  void LoadFromIni(const QString &IniName, const QString &IniSection);

  QGroupBox *gbFilter;
  QRadioButton *IncMaskBtn;
  QRadioButton *ExcMaskBtn;
  QRadioButton *NoMaskBtn;
  QLabel *lbMask;
  QComboBox *cbFilter;
  QGroupBox *rgEval;
  QButtonGroup *rgEvalButtons;  // 0 "OR operation", 1 "AND operation"
  IconButton *btnEditMask;
  QCheckBox *RegExpCB;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

  int EvalIndex() const;
  void SetEvalIndex(int Index);

 public slots:
  void done(int r) override;

 protected:
  void showEvent(QShowEvent *e) override;

 private:
  void NoMaskBtnClick();
  void RegExpCBClick();
  void UpdateEvalState();
  void rgEvalClick();
  void cbFilterCloseUp(int Index);
  void btnEditMaskClick();
  bool Accepted();

  TTextFilter *FFilter = nullptr;
  QString FIniName;
  QString FSection;
};

// The history file and section of the dialogs that the functions below
// create (the settings file and "FileFilter" in the main program).
void InitFilterDialog(const QString &IniName, const QString &Section);
bool EditFilterAt(QPoint APos, const QString &Title, const QString &Desc, bool ShowRegular,
                  bool ShowListBtn, TTextFilter &AFilter);
bool EditFilter(const QString &Title, const QString &Desc, bool ShowRegular, bool ShowListBtn,
                TTextFilter &AFilter);
