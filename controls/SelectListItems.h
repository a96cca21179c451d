#pragma once

#include "DialogParts.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <utility>

class QLabel;
class QListWidget;
class IconButton;
class TSvgIconList;

// Entries of a check list: the text and a value whose bit 0 is the checked
// state; the other bits belong to the caller and are kept.
using TCheckStringList = QList<std::pair<QString, qint32>>;

// A sorted check list of the caller's entries.
class TSelectListItemsDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TSelectListItemsDialog(QWidget *parent = nullptr);

  // True on OK: bit 0 of every entry's value is set when its line is checked
  // and cleared otherwise. ADesc empty hides the description; AName is the
  // list's caption.
  bool Execute(QPoint APos, const QString &ATitle, const QString &ADesc, const QString &AName,
               TCheckStringList &SList);

  QWidget *paTop;
  QLabel *laDesc;
  QWidget *paCenter;
  QLabel *laName;
  QListWidget *clItems;
  QWidget *paBottom;
  IconButton *btSelAll;
  IconButton *btSelNone;
  IconButton *CancelBtn;
  IconButton *OKBtn;
  TSvgIconList *imlGlyphs;

 private:
  void CheckAll(bool Checked);
};

bool CheckListItems(QPoint APos, const QString &ATitle, const QString &ADesc, const QString &AName,
                    TCheckStringList &SList);
