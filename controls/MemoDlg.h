#pragma once

#include "DialogParts.h"

#include <QPoint>
#include <QString>

class QLabel;
class QPlainTextEdit;
class IconButton;
class TSvgIconList;

// Edits a multi-line text, or a comma-separated list one item per line.
class TMemoDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TMemoDialog(QWidget *parent = nullptr);

  // True on OK: AText := the lines as comma text (UseCommaText), or as
  // plain text with a line break after every line.
  bool Execute(QPoint APos, const QString &Title, const QString &Desc, QString &AText,
               bool UseCommaText);

  QWidget *paTop;
  QLabel *Descriptor;
  QPlainTextEdit *Memo;
  QWidget *paBottom;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;
};

bool EditCommaText(QPoint APos, const QString &Title, const QString &Desc, QString &AText);
bool EditMemoText(QPoint APos, const QString &Title, const QString &Desc, QString &AText);
