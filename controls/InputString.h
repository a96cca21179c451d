#pragma once

#include "DialogParts.h"

#include <QPoint>
#include <QString>

class QLabel;
class QLineEdit;
class IconButton;
class TSvgIconList;

// Asks for one line of text (the list editor adds and changes its entries
// with it). Enter accepts, Esc cancels; a long text widens the dialog.
class TInputStringDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TInputStringDialog(QWidget *parent = nullptr);

  // True on OK, AText := the entry. An empty Title keeps "Edit text".
  bool Execute(QPoint APos, const QString &Title, const QString &Desc, QString &AText);

  QLabel *Descriptor;
  QLineEdit *TextField;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 private:
  int defWidth;
};

bool EditString(QPoint APos, const QString &Title, const QString &Desc, QString &AText);
