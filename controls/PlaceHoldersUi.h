#pragma once

// The dialog from which the user picks a placeholder to insert into a path,
// name or text field (see PlaceHolders.h for the placeholders themselves).

#include "DialogParts.h"
#include "PlaceHolders.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QRadioButton;
class QStackedWidget;
class QWidget;
class IconButton;
class TNumUpDown;
class TRangeEdit;
class TSvgIconList;

// One radio group of the dialog: a captioned box of radio items.
class TPhRadioGroup {
 public:
  QGroupBox *Box = nullptr;
  QButtonGroup *Group = nullptr;
  QList<QRadioButton *> Items;

  int ItemIndex() const;
  void SetItemIndex(int Index);
};

class TPlaceHolderDialog : public TModalForm {
  Q_OBJECT
 public:
  // The pages, in the order of the page control.
  enum TPage {
    pgDate,
    pgTime,
    pgPath,
    pgSystem,
    pgMail,
    pgPreEx,
    pgPostEx,
    pgBuLog,
    pgOtherLog,
    pgPortable,
    PageCount
  };

  explicit TPlaceHolderDialog(QWidget *parent = nullptr);

  // Shows the group pt at APos; the chosen placeholder, or "" on Cancel.
  // For ptMail the group's caption names AAction.
  QString Execute(QPoint APos, TPhType pt, const QString &AAction);

  // The placeholder the active page's selection stands for.
  QString SelectedPlaceholder();
  TPage ActivePage() const;
  void ShowPage(TPage Page, int Item);

  QStackedWidget *PageControl;
  TPhRadioGroup Groups[PageCount];
  TRangeEdit *reCycle;
  TNumUpDown *udCycle;
  QWidget *pnButtons;
  IconButton *btnOk;
  IconButton *btnCancel;
  TSvgIconList *imlGlyphs;

 private:
  void ItemClicked(TPage Page, int Item);
  void PlaceCycleEdit();
  void FitToPage();
};

QString ShowPlaceholderDialog(QPoint APos, TPhType pt, const QString &AAction);

// Where a placeholder chosen in the dialog goes into an editable combo box:
// at the caret as the user left the box. Entering the box forgets the
// caret, leaving it keeps the caret (unless one is kept already), every
// released key takes the current one. Watches the box and its line edit
// from the moment it is made (owned by the box).
class TPlaceholderCaret : public QObject {
  Q_OBJECT
 public:
  explicit TPlaceholderCaret(QComboBox *Box);
  // Puts Placeholder at the caret kept (at the end when none is kept),
  // leaves the caret behind it and forgets the kept one.
  void Insert(const QString &Placeholder);

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  QComboBox *FBox;
  // The two watched, only compared: either may be on its way out.
  const QObject *FBoxObject;
  const QObject *FEditObject;
  int FCaret = 0;  // 0: none kept
};
