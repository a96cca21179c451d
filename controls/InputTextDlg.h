#pragma once

#include "DialogParts.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class IconButton;
class TSvgIconList;

// Asks for one line of text in a combo box that offers what was entered
// before, optionally with a button that opens the character table.
class TInputTextDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TInputTextDialog(QWidget *parent = nullptr);
  // Saves the history when LoadFromIni gave it a place.
  ~TInputTextDialog() override;

  // Remembers the place and, when both are set, loads the history from it.
  void LoadFromIni(const QString &AIniName, const QString &AIniSection);
  // True on OK: AText := the entry, which also goes to the top of the
  // history (at most 15 entries). An empty Title keeps "Edit text".
  bool Execute(QPoint APos, const QString &Title, const QString &Desc, bool ShowTable,
               const QString &AFontName, QString &AText);

  QComboBox *TextField;
  QLabel *Descriptor;
  IconButton *OKBtn;
  IconButton *CancelBtn;
  IconButton *CharTabBtn;
  TSvgIconList *imlGlyphs;

 private:
  void CharTabBtnClick();

  QString FIniName;
  QString FIniSection;
  int defWidth;
};

// Fills the history with HList (sorted when Sorted) when one is given; on
// OK HList receives the history, the accepted text at the top.
bool InputTextWithHistory(QPoint APos, const QString &Title, const QString &Desc, bool ShowTable,
                          const QString &AFontName, QStringList *HList, bool Sorted,
                          QString &AText);
bool InputText(QPoint APos, const QString &Title, const QString &Desc, bool ShowTable,
               QString &AText);
