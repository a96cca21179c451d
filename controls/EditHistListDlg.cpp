/*
 * Lets the user reorder, remove and rename the entries of a list, and records where each remaining
 * entry came from. Execute stores the original index in every row; Move relocates the row objects
 * themselves and btnEditClick changes only their text, so the index travels along. Removed rows
 * leave their index in DelList, and after OK Execute collects those of the remaining rows in
 * FOrigins. The EditHistoryList template for entries with objects relies on both lists to match
 * objects to the edited texts and to delete the rest.
 */
#include "EditHistListDlg.h"

#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "ImageLoader.h"
#include "InputTextDlg.h"
#include "IconButtons.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {
// Positions in the icon name list of the constructor; a change of order has to be made in both
// places.
enum Glyph { glOk, glCancel, glRemove, glEdit, glUp, glDown };
// Qt::UserRole is the first role Qt leaves to applications, so the index does not disturb the
// displayed text.
constexpr int kOriginRole = Qt::UserRole;
}  // namespace

TEditHistListDialog::TEditHistListDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("EditHistListDialog"));
  setWindowTitle(DT_("Edit list entries"));
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("remove"),
       QStringLiteral("edit"), QStringLiteral("folder-up"), QStringLiteral("b-down")},
      16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QHBoxLayout(this);
  auto *left = new QVBoxLayout;
  lbDesc = new QLabel(this);
  lbDesc->setObjectName(QStringLiteral("lbDesc"));
  lbDesc->setTextFormat(Qt::PlainText);
  lbxStringList = new QListWidget(this);
  lbxStringList->setObjectName(QStringLiteral("lbxStringList"));
  // Several rows can be selected at once. Remove and the move buttons act on the whole selection,
  // while Edit acts on the current row alone.
  lbxStringList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbxStringList->setMinimumHeight(200);
  lbDesc->setBuddy(lbxStringList);
  left->addWidget(lbDesc);
  left->addWidget(lbxStringList, 1);
  main->addLayout(left, 1);

  auto *right = new QVBoxLayout;
  gbxMove = new QGroupBox(DT_("Move entry"), this);
  gbxMove->setObjectName(QStringLiteral("gbxMove"));
  auto *move = new QHBoxLayout(gbxMove);
  UpBtn = NewDialogButton(gbxMove, "UpBtn", QString(), imlGlyphs, glUp, 0);
  UpBtn->setToolTip(DT_("Move item up"));
  UpBtn->setMinimumWidth(40);
  DownBtn = NewDialogButton(gbxMove, "DownBtn", QString(), imlGlyphs, glDown, 0);
  DownBtn->setToolTip(DT_("Move item down"));
  DownBtn->setMinimumWidth(40);
  move->addWidget(UpBtn);
  move->addWidget(DownBtn);
  btnDelete = NewDialogButton(this, "btnDelete", DT_("Remove"), imlGlyphs, glRemove, 0);
  btnDelete->setToolTip(DT_("Remove item"));
  btnEdit = NewDialogButton(this, "btnEdit", DT_("Edit"), imlGlyphs, glEdit, 0);
  btnEdit->setToolTip(DT_("Edit item"));
  OKBtn = NewDialogButton(this, "OKBtn", DT_("OK"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  CancelBtn = NewDialogButton(this, "CancelBtn", DT_("Cancel"), imlGlyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  right->addWidget(gbxMove);
  right->addWidget(btnDelete);
  right->addWidget(btnEdit);
  right->addStretch(1);
  right->addWidget(OKBtn);
  right->addWidget(CancelBtn);
  main->addLayout(right);

  MinWidth = 250;
  lbxStringList->setMinimumWidth(MinWidth);
  QScreen *scr = screen();
  // A third of the usable monitor width, for example 640 on 1920 pixels; 600 serves when no screen
  // is known.
  MaxWidth = scr ? scr->availableGeometry().width() / 3 : 600;

  connect(btnDelete, &QPushButton::clicked, this, &TEditHistListDialog::btnDeleteClick);
  connect(btnEdit, &QPushButton::clicked, this, &TEditHistListDialog::btnEditClick);
  connect(UpBtn, &QPushButton::clicked, this, &TEditHistListDialog::UpBtnClick);
  connect(DownBtn, &QPushButton::clicked, this, &TEditHistListDialog::DownBtnClick);
}

// The caller's list and AIndex are written only after OK. DelList may already have been filled
// when the user cancels, so it and Origins count only after a result of true.
bool TEditHistListDialog::Execute(QPoint APos, const QString &Title, const QString &Desc,
                                  QStringList &HList, bool ADelete, bool AEdit, int &AIndex) {
  if (!Title.isEmpty()) setWindowTitle(Title);
  lbDesc->setText(Desc);
  lbxStringList->clear();
  // Both lists describe a single run; leftovers would mix indexes of an older list with those of
  // the new one.
  DelList.clear();
  FOrigins.clear();
  btnDelete->setVisible(ADelete);
  btnEdit->setVisible(AEdit);
  for (int i = 0; i < HList.size(); ++i) {
    // Passing the list widget to the constructor appends the item and gives the widget ownership
    // of it.
    auto *item = new QListWidgetItem(HList.at(i), lbxStringList);
    item->setData(kOriginRole, i);
  }
  // std::clamp needs a lower bound not above the upper one, which qMax ensures on narrow monitors:
  // with 600 pixels MaxWidth is 200, but the upper bound becomes 250. With bounds 250 and 640, a
  // widest text of 400 gives 408.
  ListWidth = std::clamp(MaxStringsWidth(HList, lbxStringList->font()) + 8, MinWidth,
                         qMax(MinWidth, MaxWidth));
  QString preselected;
  // Checked before the dialog runs, since the length of HList can be different afterwards.
  const bool hasPreselection = AIndex >= 0 && AIndex < HList.size();
  if (hasPreselection) {
    lbxStringList->setCurrentRow(AIndex);
    // The text is copied because HList is refilled before the entry is looked up again.
    preselected = HList.at(AIndex);
  } else {
    lbxStringList->setCurrentRow(-1);
    lbxStringList->clearSelection();
  }
  adjustSize();
  PlaceForm(this, APos);
  lbxStringList->setFocus();
  if (exec() != mrOk) return false;
  HList.clear();
  for (int i = 0; i < lbxStringList->count(); ++i) {
    HList << lbxStringList->item(i)->text();
    // Filled in step with HList, so that position i of both lists means the same entry.
    FOrigins << lbxStringList->item(i)->data(kOriginRole).toInt();
  }
  // With editing allowed the text may have changed, so the current row is reported instead; it is
  // -1 for an empty list.
  if (AEdit) {
    AIndex = lbxStringList->currentRow();
  } else if (hasPreselection) {
    // Looks for the remembered text and takes the first match: with A, B, C and AIndex 1, moving B
    // up gives 0, and removing B gives -1. Without a preselection AIndex is left untouched.
    AIndex = -1;
    for (int i = 0; i < HList.size() && AIndex < 0; ++i)
      if (HList.at(i) == preselected) AIndex = i;
  }
  return true;
}

// The dialog grows by what the list lacks: a list of 250 pixels that needs 408 adds 158 to the
// dialog's width. The list's column is the one that stretches, so it receives the gain.
void TEditHistListDialog::showEvent(QShowEvent *e) {
  // The list as wide as its widest entry (within the designed width and a
  // third of the monitor).
  if (lbxStringList->width() < ListWidth)
    resize(width() + ListWidth - lbxStringList->width(), height());
  TModalForm::showEvent(e);
}

void TEditHistListDialog::btnDeleteClick() {
  QListWidget *l = lbxStringList;
  if (l->selectedItems().isEmpty()) return;
  // Read before rows are taken out, as removal can change the current row.
  const int current = l->currentRow();
  // Runs from the end, because taking a row shifts only the rows behind it; those still to be
  // checked keep their numbers.
  for (int i = l->count() - 1; i >= 0; --i)
    if (l->item(i)->isSelected()) {
      // takeItem hands ownership to the caller, so the item is deleted here, after its original
      // index has been saved.
      QListWidgetItem *item = l->takeItem(i);
      DelList << item->data(kOriginRole).toInt();
      delete item;
    }
  if (l->count() == 0) return;
  // Stays at the old place or moves to the new last row: if the last two of five rows go while row
  // 4 is current, the result is row 2.
  const int row = current < 0 ? 0 : qMin(current, l->count() - 1);
  l->clearSelection();
  l->setCurrentRow(row);
}

// A cancelled input or a name already in use leaves the row unchanged.
void TEditHistListDialog::btnEditClick() {
  QListWidget *l = lbxStringList;
  QListWidgetItem *cur = l->currentItem();
  if (!cur) return;
  QString s = cur->text();
  if (!InputTextWithHistory(BottomRightPos(btnEdit), DT_("Edit item"), lbDesc->text(), false,
                            QString(), nullptr, false, s))
    return;
  // The comparison ignores case but skips the edited row itself, so "abc" can become "ABC", while
  // "Beta" is refused if another row reads "beta".
  for (int i = 0; i < l->count(); ++i)
    if (l->item(i) != cur && l->item(i)->text().compare(s, Qt::CaseInsensitive) == 0) {
      ShowErrorMsgAt(TopLeftPos(btnEdit), SafeFormat(DT_("Item \"%s\" already exists!"), {s}));
      return;
    }
  // Changes only the text; the original index stays with the row.
  cur->setText(s);
}

void TEditHistListDialog::Move(bool Up) {
  QListWidget *l = lbxStringList;
  const int n = l->count();
  // The selection is kept in this array during the moves, since a row taken out of the widget
  // loses its selected state.
  QList<bool> sel(n);
  for (int i = 0; i < n; ++i) sel[i] = l->item(i)->isSelected();
  if (!sel.contains(true)) return;
  // Each selected entry moves one place unless it stands at the end or next
  // to a selected entry that could not move.
  const int step = Up ? -1 : 1;
  // Starts at the end the rows move towards, so a moved row frees its place for the next one.
  // Moving B and C up in A, B, C, D puts B at 0, then C at 1, giving B, C, A, D. If A and B are
  // selected instead, A is blocked by the top and B by A.
  for (int k = 0; k < n; ++k) {
    const int i = Up ? k : n - 1 - k;
    const int j = i + step;
    if (!sel[i] || j < 0 || j >= n || sel[j]) continue;
    // The same item object is put back, so its original index moves with it.
    QListWidgetItem *item = l->takeItem(i);
    l->insertItem(j, item);
    sel[j] = true;
    sel[i] = false;
  }
  l->clearSelection();
  int first = -1;
  for (int i = 0; i < n; ++i)
    if (sel[i]) {
      if (first < 0) first = i;
      l->item(i)->setSelected(true);
    }
  // The Current flag moves only the current row; the default would reduce the selection just
  // restored to this one row. Here first is at least 0, because an empty selection returned
  // earlier.
  l->setCurrentRow(first, QItemSelectionModel::Current);
}

void TEditHistListDialog::UpBtnClick() { Move(true); }
void TEditHistListDialog::DownBtnClick() { Move(false); }

bool EditHistoryList(QPoint APos, const QString &Title, const QString &Desc, QStringList &HList,
                     bool ADelete, bool AEdit, int &AIndex) {
  TEditHistListDialog dlg;
  return dlg.Execute(APos, Title, Desc, HList, ADelete, AEdit, AIndex);
}

bool RemoveHistoryEntries(QPoint APos, const QString &Title, const QString &Desc,
                          QStringList &HList) {
  // -1 lies outside every list, so no entry is preselected, and the index is not passed back.
  int index = -1;
  return EditHistoryList(APos, Title, Desc, HList, true, false, index);
}
