#pragma once

#include "DialogParts.h"

#include <QPoint>
#include <QString>

class QLabel;
class QLineEdit;
class QTableWidget;
class IconButton;
class TSvgIconList;

// A table of the 256 characters with the codes 0 to 255 in a given font.
// The grid has a header row and a header column with the hexadecimal
// digits: the cell in row r and column c (both from 1) holds the code
// (c - 1) + 16 x (r - 1).
class TCharTableDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TCharTableDialog(QWidget *parent = nullptr);

  // The character's code of the selected cell on OK; 0 otherwise.
  int Execute(QPoint APos, const QString &AFontName);
  // Selects the cell of Code (0..255).
  void SelectCode(int Code);
  // The code of the selected cell; -1 for a header cell or none.
  int SelectedCode() const;

  QTableWidget *CharGrid;
  QLabel *laValue;
  QLineEdit *leValue;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  TSvgIconList *imlGlyphs;

 protected:
  bool ShowHintKey(QKeyEvent *) override { return false; }

 private:
  void leValueChange(const QString &Text);
  void FillGrid();

  QString DefFontName;
  QString GridFontName;
};

// The code of the chosen character, or 0 when the user cancels.
int SelectCharacter(QPoint APos, const QString &AFontName);
