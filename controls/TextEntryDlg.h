#pragma once

#include "DialogParts.h"

#include <QPoint>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class IconButton;
class TSvgIconList;

// State of the dialog's check box.
enum TSwitchMode { tsNotVis = 0, tsOff = 1, tsOn = 2 };

// Asks for one or two lines of text, with an optional check box.
class TextEntryDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TextEntryDialog(QWidget *parent = nullptr);

  // The second field shows only for a non-empty Desc2, the check box
  // (caption SwDesc) unless TSw is tsNotVis. True on OK: AText, BText (when
  // shown) and TSw (when shown) receive the entries.
  bool Execute(QPoint APos, const QString &Title, const QString &Desc1, const QString &Desc2,
               const QString &SwDesc, QString &AText, QString &BText, TSwitchMode &TSw);

  QFrame *Frame;
  QLabel *Descriptor1;
  QLineEdit *TextField1;
  QLabel *Descriptor2;
  QLineEdit *TextField2;
  QCheckBox *Switch;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;
};
// The name it was known by.
using TTextEingabe = TextEntryDialog;

// One field, no check box.
bool EnterText(QPoint APos, const QString &Title, const QString &Desc1, QString &AText);
