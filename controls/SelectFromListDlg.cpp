/*
 * Runs a modal dialog around one list from which the user picks strings and, if allowed, adds,
 * changes, removes or reorders them. The constructor builds the controls once; Execute shows or
 * hides them by its options, fills the list, runs the dialog and copies the outcome back. The
 * Select and Show overloads prepare arguments for Execute. While the dialog is open the button
 * handlers change the list widget alone, so the caller's strings stay untouched until it closes
 * with a result other than mrCancel. The handlers rely on the flags, validator and default entries
 * that Execute stored beforehand.
 */
#include "SelectFromListDlg.h"

#include "DialogTypes.h"
#include "ImageLoader.h"
#include "InputString.h"
#include "IconButtons.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {

// The values index the icon names passed to imlGlyphs in the constructor, so both have to be kept
// in the same order.
enum Glyph { glOk, glCancel, glAdd, glRemove, glEdit, glDefault, glDelAll, glUp, glDown, glPrompt };

QString quoted(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// Lays the entries out in ACols columns (the list flows top to bottom).
class TColumnList : public QListWidget {
 public:
  using QListWidget::QListWidget;
  // Set by Execute before ApplyColumns; 0 and 1 both mean a plain single column.
  int Cols = 0;

  // Splits the visible width evenly. With Cols = 3 and a viewport of 400 pixels each cell is 400 /
  // 3 = 133 pixels wide; a very narrow list still gets cells of 20 pixels.
  void ApplyColumns() {
    // The wrapping and the grid of an earlier multi-column call are undone here, because Execute
    // may run again on the same widget. An empty grid size lets the items use their own size.
    if (Cols <= 1) {
      setFlow(QListView::TopToBottom);
      setWrapping(false);
      setGridSize(QSize());
      return;
    }
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setGridSize(QSize(qMax(20, viewport()->width() / Cols), fontMetrics().height() + 4));
  }

 protected:
  // The cell width is a fraction of the viewport, so it has to be worked out again whenever the
  // list changes its size.
  void resizeEvent(QResizeEvent *e) override {
    QListWidget::resizeEvent(e);
    if (Cols > 1) ApplyColumns();
  }
};

}  // namespace

TSelectFromListDialog::TSelectFromListDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("SelectFromListDialog"));
  setWindowTitle(DT_("Select item from list"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("add"),
       QStringLiteral("remove"), QStringLiteral("edit"), QStringLiteral("arrow-rev-green"),
       QStringLiteral("doc-delete"), QStringLiteral("folder-up"), QStringLiteral("b-down"),
       QStringLiteral("query-green")},
      16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});
  dist = ScaleToFormDpi(5, this);

  auto *main = new QHBoxLayout(this);
  paList = new QWidget(this);
  paList->setObjectName(QStringLiteral("paList"));
  auto *list = new QVBoxLayout(paList);
  list->setContentsMargins(0, 0, 0, 0);
  lbDesc = new QLabel(paList);
  lbDesc->setObjectName(QStringLiteral("lbDesc"));
  lbDesc->setTextFormat(Qt::PlainText);
  lbxStringList = new TColumnList(paList);
  lbxStringList->setObjectName(QStringLiteral("lbxStringList"));
  lbxStringList->setMinimumSize(200, 200);
  lbDesc->setBuddy(lbxStringList);
  list->addWidget(lbDesc);
  list->addWidget(lbxStringList, 1);
  main->addWidget(paList, 1);

  paEdit = new QWidget(this);
  paEdit->setObjectName(QStringLiteral("paEdit"));
  auto *edit = new QVBoxLayout(paEdit);
  edit->setContentsMargins(0, 0, 0, 0);
  edit->setSpacing(2 * dist);
  // The modal result 0 keeps these buttons from closing the dialog; their work is done by the
  // handlers connected below.
  const auto button = [this](QWidget *parent, const char *name, const QString &caption, int glyph,
                             const QString &hint) {
    IconButton *b = NewDialogButton(parent, name, caption, imlGlyphs, glyph, 0);
    b->setToolTip(hint);
    return b;
  };
  gbxEdit = new QGroupBox(DT_("Edit items"), paEdit);
  gbxEdit->setObjectName(QStringLiteral("gbxEdit"));
  auto *editBox = new QVBoxLayout(gbxEdit);
  editBox->setSpacing(dist);
  btnInsert = button(gbxEdit, "btnInsert", DT_("Add"), glAdd, DT_("Add item"));
  btnDelete = button(gbxEdit, "btnDelete", DT_("Remove"), glRemove, DT_("Remove selected items"));
  btnEdit = button(gbxEdit, "btnEdit", DT_("Change"), glEdit, DT_("Edit item"));
  btnDefault =
      button(gbxEdit, "btnDefault", DT_("Default"), glDefault, DT_("Reset to default values"));
  btnDelAll = button(gbxEdit, "btnDelAll", DT_("Remove all"), glDelAll, DT_("Remove all items"));
  for (IconButton *b : {btnInsert, btnDelete, btnEdit, btnDefault, btnDelAll})
    editBox->addWidget(b);
  gbxMove = new QGroupBox(DT_("Move item"), paEdit);
  gbxMove->setObjectName(QStringLiteral("gbxMove"));
  auto *moveBox = new QHBoxLayout(gbxMove);
  UpBtn = button(gbxMove, "UpBtn", QString(), glUp, DT_("Move item up"));
  DownBtn = button(gbxMove, "DownBtn", QString(), glDown, DT_("Move item down"));
  UpBtn->setMinimumWidth(40);
  DownBtn->setMinimumWidth(40);
  moveBox->addWidget(UpBtn);
  moveBox->addWidget(DownBtn);
  lbHint = new QLabel(paEdit);
  lbHint->setObjectName(QStringLiteral("lbHint"));
  lbHint->setTextFormat(Qt::PlainText);
  lbHint->setWordWrap(true);
  OKBtn = NewDialogButton(paEdit, "OKBtn", DT_("OK"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  btnPrompt = NewDialogButton(paEdit, "btnPrompt", DT_("Prompt"), imlGlyphs, glPrompt, 0);
  CancelBtn = NewDialogButton(paEdit, "CancelBtn", DT_("Cancel"), imlGlyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  edit->addWidget(gbxEdit);
  edit->addWidget(gbxMove);
  edit->addWidget(lbHint);
  edit->addStretch(1);
  edit->addWidget(OKBtn);
  edit->addWidget(btnPrompt);
  edit->addWidget(CancelBtn);
  main->addWidget(paEdit);
  // A word-wrapped label has no natural width of its own. Tying it to the edit group makes a long
  // hint grow downwards instead of widening the button column.
  lbHint->setFixedWidth(gbxEdit->sizeHint().width());

  connect(btnInsert, &QPushButton::clicked, this, &TSelectFromListDialog::btnInsertClick);
  connect(btnEdit, &QPushButton::clicked, this, &TSelectFromListDialog::btnEditClick);
  connect(btnDelete, &QPushButton::clicked, this, &TSelectFromListDialog::btnDeleteClick);
  connect(btnDelAll, &QPushButton::clicked, this, &TSelectFromListDialog::btnDelAllClick);
  connect(btnDefault, &QPushButton::clicked, this, &TSelectFromListDialog::btnDefaultClick);
  connect(UpBtn, &QPushButton::clicked, this, [this] { MoveCurrentItem(lbxStringList, -1); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { MoveCurrentItem(lbxStringList, 1); });
  // Closes with mrYes, which Execute treats like OK: the selection is still handed to the caller.
  connect(btnPrompt, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(lbxStringList, &QListWidget::itemDoubleClicked, this,
          &TSelectFromListDialog::ListDoubleClick);
}

// Each call sets up every option-dependent control anew, so nothing from an earlier call on the
// same object shows through. On mrCancel neither SList nor AText is changed.
int TSelectFromListDialog::Execute(QPoint APos, const QString &Title, const QString &Desc,
                                   const QString &Hint, TSelectOptions Options, int ACols,
                                   TTextChange Convert, const QString &Default, QStringList &SList,
                                   QString &AText, bool ShowCancel, TCheckEntry CheckEntry) {
  FText.clear();
  setWindowTitle(Title);
  CancelBtn->setVisible(ShowCancel);
  FCheckEntry = std::move(CheckEntry);
  lbDesc->setText(Desc);
  lbHint->setText(Hint);
  lbHint->setVisible(!Hint.isEmpty());
  lbHint->setFocusPolicy(Hint.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
  // Kept in a member because a double click must later decide between editing and accepting.
  FEdit = Options.Contains(soEdit);
  btnPrompt->setVisible(Options.Contains(soPrompt));
  FNoConfirm = Options.Contains(soNoConfirm);
  gbxEdit->setVisible(FEdit);
  gbxMove->setVisible(Options.Contains(soOrder));
  // The button sits inside gbxEdit, so it appears only if soEdit is set as well.
  btnDefault->setVisible(!Default.isEmpty());
  btnDelAll->setVisible(Options.Contains(soDelAll));
  DefDelimitedText = Default;
  lbxStringList->setToolTip(Desc);
  lbxStringList->clear();
  lbxStringList->addItems(SList);
  // The cast holds because the constructor creates lbxStringList as a TColumnList.
  static_cast<TColumnList *>(lbxStringList)->Cols = ACols;
  static_cast<TColumnList *>(lbxStringList)->ApplyColumns();
  lbxStringList->setSelectionMode(Options.Contains(soMulti) ? QAbstractItemView::ExtendedSelection
                                                            : QAbstractItemView::SingleSelection);
  // Starts without a choice, then selects the first entry equal to AText regardless of case. With
  // the entries "Alpha", "beta" and AText "BETA", row 1 becomes current; with no match nothing is
  // selected.
  lbxStringList->setCurrentRow(-1);
  for (int i = 0; i < lbxStringList->count(); ++i)
    if (lbxStringList->item(i)->text().compare(AText, Qt::CaseInsensitive) == 0) {
      lbxStringList->setCurrentRow(i);
      break;
    }
  adjustSize();
  PlaceForm(this, APos);
  lbxStringList->setFocus();
  const int result = exec();
  // Both mrOk and mrYes get here.
  if (result != mrCancel) {
    QStringList entries;
    // The converted texts are kept row by row, so that a list row can be used directly as an index
    // into entries below.
    for (int i = 0; i < lbxStringList->count(); ++i)
      entries << ChangeCase(lbxStringList->item(i)->text(), Convert);
    if (FEdit) SList = entries;
    AText.clear();
    QStringList selected;
    for (int i = 0; i < lbxStringList->count(); ++i)
      if (lbxStringList->item(i)->isSelected()) selected << entries.at(i);
    // With rows "a", "b", "c" and the first and last selected, AText becomes "a|c". The order is
    // that of the list, not that of the clicks.
    if (Options.Contains(soMulti))
      AText = selected.join(QLatin1Char('|'));
    else if (QListWidgetItem *cur = lbxStringList->currentItem(); cur && cur->isSelected())
      AText = entries.at(lbxStringList->row(cur));
  }
  return result;
}

bool TSelectFromListDialog::Select(QPoint APos, const QString &Title, const QString &Desc,
                                   const QString &Hint, TSelectOptions Options, int ACols,
                                   TTextChange, const QString &Default, QStringList &SList,
                                   QString &AText, bool ShowCancel, TCheckEntry CheckEntry) {
  return Execute(APos, Title, Desc, Hint, Options, ACols, tcNone, Default, SList, AText, ShowCancel,
                 std::move(CheckEntry)) != mrCancel;
}

// Works on a temporary list sorted without regard to case. The options are empty, so the user
// cannot edit it, and ListText is written back in sorted order whether or not the dialog was
// cancelled.
bool TSelectFromListDialog::Select(QPoint APos, const QString &Title, const QString &Desc,
                                   const QString &Hint, int ACols, TTextChange Convert,
                                   const QString &Default, QString &ListText, QChar ADel,
                                   QChar AQuote) {
  QStringList list = DelimitedTextToList(ListText, ADel, AQuote);
  std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  QString text;
  const bool ok = Select(APos, Title, Desc, Hint, TSelectOptions(), ACols, Convert, Default, list,
                         text, true, nullptr);
  ListText = ListToDelimitedText(list, ADel, AQuote);
  return ok;
}

// Hands back the modal result instead of a bool so that the caller can tell mrYes, the prompt
// button, from mrOk.
int TSelectFromListDialog::Select(QPoint APos, const QString &Title, const QString &Desc,
                                  const QString &Hint, bool Prompt, QStringList &SList,
                                  QString &AText) {
  TSelectOptions options;
  if (Prompt) options.Include(soPrompt);
  return Execute(APos, Title, Desc, Hint, options, 0, tcNone, QString(), SList, AText, true,
                 nullptr);
}

// The empty text leaves the list without a preselection unless an entry is empty itself. Without
// soEdit the caller's SList is not written.
void TSelectFromListDialog::Show(QPoint APos, const QString &Title, const QString &Desc,
                                 const QString &Hint, int ACols, QStringList &SList) {
  QString text;
  Execute(APos, Title, Desc, Hint, TSelectOptions(), ACols, tcNone, QString(), SList, text, false,
          nullptr);
}

// Without a validator every text passes. That test has to come first, because calling an empty
// std::function throws. A rejected text is reported at ErrorPos and false tells the caller to drop
// it.
bool TSelectFromListDialog::Accepted(const QString &Text, QPoint ErrorPos) {
  if (!FCheckEntry || FCheckEntry(Text)) return true;
  ShowErrorMsgAt(ErrorPos, DT_("Invalid entry: ") + quoted(Text));
  return false;
}

// Cancelling the input or failing the validator leaves the list as it was. Duplicates are not
// looked for here; that is up to the validator.
void TSelectFromListDialog::btnInsertClick() {
  QString s;
  if (!EditString(BottomLeftPosOffset(btnInsert, QPoint(-100, 10)), DT_("Add item"), lbDesc->text(),
                  s))
    return;
  if (!Accepted(s, CursorPos())) return;
  lbxStringList->addItem(s);
  // Drops earlier picks first, so that in multi-selection mode the new entry does not end up
  // selected together with them.
  lbxStringList->clearSelection();
  lbxStringList->setCurrentRow(lbxStringList->count() - 1);
}

// Shared by the edit button and the double click, which differ just in where the input box opens.
// Without a current item nothing happens, and the item's text is replaced only after the validator
// has agreed.
void TSelectFromListDialog::EditEntryAt(QPoint Pos) {
  QListWidgetItem *cur = lbxStringList->currentItem();
  if (!cur) return;
  QString s = cur->text();
  if (!EditString(Pos, DT_("Edit item"), lbDesc->text(), s)) return;
  if (Accepted(s, CursorPos())) cur->setText(s);
}

void TSelectFromListDialog::btnEditClick() {
  EditEntryAt(BottomLeftPosOffset(btnEdit, QPoint(-100, 10)));
}

// In an editable list a double click changes the entry; in a pure selection list it is a shortcut
// for OK.
void TSelectFromListDialog::ListDoubleClick() {
  if (FEdit)
    EditEntryAt(CursorPosOffset(QPoint(-20, 20)));
  else
    done(mrOk);
}

// With soNoConfirm the question is skipped and counts as answered with yes. The box opens below
// the remove button whichever handler asks.
bool TSelectFromListDialog::Confirm(const QString &Question) {
  return FNoConfirm ||
         ConfirmMsgAt(BottomLeftPosOffset(btnDelete, QPoint(-100, 10)), Question, mbYes);
}

// Multi-selection removes the selected rows after one common question; single selection asks about
// the current row by its text.
void TSelectFromListDialog::btnDeleteClick() {
  QListWidget *l = lbxStringList;
  if (l->count() == 0) return;
  if (l->selectionMode() == QAbstractItemView::ExtendedSelection) {
    if (l->selectedItems().isEmpty() || !Confirm(DT_("Remove all selected items?"))) return;
    // Runs from the last row up, since each removal shifts the later rows. With rows 1 and 2
    // selected, an upward loop would remove row 1, find the old row 2 in its place and step past
    // it. takeItem gives up ownership, so the item must be deleted here.
    for (int i = l->count() - 1; i >= 0; --i)
      if (l->item(i)->isSelected()) delete l->takeItem(i);
    return;
  }
  const int row = l->currentRow();
  if (row < 0) return;
  if (!Confirm(DT_("Remove item: ") + quoted(l->item(row)->text()) + QLatin1Char('?'))) return;
  RemoveCurrentItem(l);
}

void TSelectFromListDialog::btnDelAllClick() {
  if (Confirm(DT_("Clear whole list") + QLatin1Char('?'))) lbxStringList->clear();
}

// Replaces the whole list by the comma text that Execute stored from its Default argument. These
// entries do not pass through the validator.
void TSelectFromListDialog::btnDefaultClick() {
  if (!Confirm(DT_("Reset to default values") + QLatin1Char('?'))) return;
  lbxStringList->clear();
  lbxStringList->addItems(CommaTextToList(DefDelimitedText));
}

// A fresh dialog is built for each call and destroyed on return, so no state carries over.
bool SelectFromList(QPoint APos, const QString &Title, const QString &Desc, const QString &Hint,
                    TSelectOptions Options, int ACols, TTextChange Convert, const QString &Default,
                    QStringList &SList, QString &AText) {
  TSelectFromListDialog dlg;
  return dlg.Select(APos, Title, Desc, Hint, Options, ACols, Convert, Default, SList, AText, true,
                    nullptr);
}
