#pragma once

#include "BackupConsts.h"
#include "DialogParts.h"
#include "DialogTypes.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class IconButton;
class TSvgIconList;

// Captions of the answer buttons.
using TButtonArray = QStringList;

// A question with one button per answer, an optional check box and a cancel
// button. The answer is the index of the pressed button: -1 for the cancel
// button, Esc or closing the window, and 256 added when the check box was
// checked and an answer was given. When message boxes are recorded
// (DialogRecord.h) it is recorded and answered in the same way: each answer
// is named by its caption in lower case without "&", "+checked" or
// "+unchecked" after the name sets the check box, and the cancel button is
// named by its caption.
class TSelectDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TSelectDialog(QWidget *parent = nullptr);

  // ATitle empty: the standard caption of DlgType. ButtonWidth 0: 105.
  // PreSelection: bit 8 (256) checks the box; the low 8 bits give the answer
  // focused first (the number of answers, or -1: the cancel button).
  // DefaultButton: caption of the cancel button ("Cancel" when empty).
  int Execute(QPoint APos, const QString &ATitle, const QString &ACaption, TMsgDlgType DlgType,
              TFontStyles ACaptionFormat, const TButtonArray &AButtons, const QString &AOption,
              int ButtonWidth, int PreSelection, const QString &DefaultButton);

  QLabel *imgIcon;
  QLabel *stCaption;
  QCheckBox *cbOption;
  TSvgIconList *imlIcons;
  TSvgIconList *imlGlyphs;
  // The buttons of the current run: the answers, then the cancel button.
  QList<IconButton *> Buttons;

 private:
  void FormShowLayout();
  int RecordedAnswer() const;

  int Selection = -1;
  int FBw = 0;
  int FPreSel = -1;
  TMsgDlgType FDlgType = mtCustom;
  bool ActiveScreenReader = false;
  QString FCaption;
  QString FOption;
  QString FDefault;
  TButtonArray FButtons;
};

int SelectOptionAt(QPoint APos, const QString &ATitle, const QString &ACaption, TMsgDlgType DlgType,
                   TFontStyles ACaptionFormat, const TButtonArray &AButtons,
                   const QString &AOption = QString(), int ButtonWidth = 0, int PreSelection = -1,
                   const QString &DefaultButton = QString());
// Centred on the main form.
int SelectOption(const QString &ATitle, const QString &ACaption, TMsgDlgType DlgType,
                 TFontStyles ACaptionFormat, const TButtonArray &AButtons,
                 const QString &AOption = QString(), int ButtonWidth = 0, int PreSelection = -1,
                 const QString &DefaultButton = QString());
