#pragma once

// The selection page "Types" of the task editor: the file types found in
// the shown entry's tree, with their counts, in the two lists of the entry:
// "Back up only these file types" (Include) and "Never back up these file
// types" (Exclude). The user moves types between them, chooses which list
// decides, or sets a type filter that decides instead.

#include "BackupTask.h"

#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QRadioButton;
class QTreeWidget;
class IconSpeedButton;
class TBackupForm;
class TSvgIconList;

// The size gauge of a type row, in scaled pixels below the row's text
// line: a lime box up to 1 MiB, a red one above; the yellow bar fills the
// rows BarTop to BarBottom of it (none when they are equal).
struct TTypeGauge {
  bool Red = false;
  int BarTop = 13, BarBottom = 13;
};
TTypeGauge TypeSizeGauge(qint64 SizeCount);

// Draws the size column of a type list: the gauge, then the size.
class TTypeSizeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *Painter, const QStyleOptionViewItem &Option,
             const QModelIndex &Index) const override;
};

class TTypesPage : public QWidget {
  Q_OBJECT
 public:
  TTypesPage(TBackupForm *Form, TSvgIconList *Images);

  // Both views refilled from the entry, their rows chosen by the form's
  // IncludeItem and ExcludeItem.
  void FillTypeLists(const TExtensionList &Entry);
  // The buttons of the page for an entry with or without a type filter.
  void ShowTypeMode(const TExtensionList &Entry);
  // Sorts View by its sort state and selects the row of Remembered: the
  // type of that Index (>= 0), else the row at position -Remembered - 1
  // (the last one when there are fewer).
  void SelectTypeRow(QTreeWidget *View, int Remembered);

  void AnBtnClick();
  void AusBtnClick();
  void AlleAnBtnClick();
  void AlleAusBtnClick();
  void IncludeRBClick();
  void ExtFilterBtnClick();
  // A click on a column header: that column sorts, or the order turns.
  void lvColumnClick(QTreeWidget *View, int Column);

  QTreeWidget *lvInclude, *lvExclude;
  QLabel *IncludeSumme, *ExcludeSumme;
  QRadioButton *IncludeRB, *ExcludeRB;
  IconSpeedButton *AnBtn, *AlleAnBtn, *AusBtn, *AlleAusBtn, *ExtFilterBtn, *btnTypesUpdate;

 private:
  TExtensionList *Entry() const;
  void FillTypeList(QTreeWidget *View, const TTypeList &Types);
  void SortView(QTreeWidget *View);
  // The moves of selected types: ToInclude from lvExclude, else back.
  void MoveSelected(bool ToInclude);
  void MoveAll(bool ToInclude);
  void EntryChanged();

  TBackupForm *FForm;
};
