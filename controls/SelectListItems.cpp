/*
 * Shows the caller's entries as a sorted check list and, on OK, writes the check marks back into
 * bit 0 of each entry's value. Execute sorts a list of indexes instead of the entries, and each
 * line carries its index, so the caller's order is kept while the display is alphabetical. The
 * constructor builds the controls once, and CheckAll serves the two buttons that mark or clear
 * every line.
 */
#include "SelectListItems.h"

#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {
// Positions in the icon list built by the constructor. The name "ok" stands there twice, so that
// the select-all and OK buttons have indexes of their own.
enum Glyph { glOk, glCancel, glAll, glNone };
// Item data slot holding the entry's index in the caller's SList.
constexpr int kIndexRole = Qt::UserRole;
}  // namespace

TSelectListItemsDialog::TSelectListItemsDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("SelectListItemsDialog"));
  setWindowTitle(DT_("Select items"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel"),
                                QStringLiteral("ok"), QStringLiteral("remove")},
                               16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  auto *main = new QVBoxLayout(this);
  paTop = new QWidget(this);
  auto *top = new QVBoxLayout(paTop);
  top->setContentsMargins(0, 0, 0, 0);
  laDesc = new QLabel(paTop);
  laDesc->setObjectName(QStringLiteral("laDesc"));
  laDesc->setTextFormat(Qt::PlainText);
  laDesc->setWordWrap(true);
  top->addWidget(laDesc);
  main->addWidget(paTop);

  paCenter = new QWidget(this);
  auto *center = new QVBoxLayout(paCenter);
  center->setContentsMargins(0, 0, 0, 0);
  laName = new QLabel(paCenter);
  laName->setObjectName(QStringLiteral("laName"));
  laName->setTextFormat(Qt::PlainText);
  clItems = new QListWidget(paCenter);
  clItems->setObjectName(QStringLiteral("clItems"));
  clItems->setMinimumSize(300, 200);
  laName->setBuddy(clItems);
  center->addWidget(laName);
  center->addWidget(clItems, 1);
  main->addWidget(paCenter, 1);

  paBottom = new QWidget(this);
  auto *bottom = new QHBoxLayout(paBottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  // A modal result of 0 keeps the dialog open; this button and the next change check marks and do
  // not end it.
  btSelAll = NewDialogButton(paBottom, "btSelAll", QString(), imlGlyphs, glAll, 0);
  btSelAll->setToolTip(DT_("Select all"));
  btSelAll->setMinimumWidth(40);
  btSelNone = NewDialogButton(paBottom, "btSelNone", QString(), imlGlyphs, glNone, 0);
  btSelNone->setToolTip(DT_("Select none"));
  btSelNone->setMinimumWidth(40);
  CancelBtn = NewDialogButton(paBottom, "CancelBtn", DT_("Cancel"), imlGlyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  OKBtn = NewDialogButton(paBottom, "OKBtn", DT_("OK"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  bottom->addWidget(btSelAll);
  bottom->addWidget(btSelNone);
  bottom->addStretch(1);
  bottom->addWidget(CancelBtn);
  bottom->addWidget(OKBtn);
  main->addWidget(paBottom);

  connect(btSelAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(btSelNone, &QPushButton::clicked, this, [this] { CheckAll(false); });
}

void TSelectListItemsDialog::CheckAll(bool Checked) {
  for (int i = 0; i < clItems->count(); ++i)
    clItems->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

// Returns false without touching SList unless the dialog ends with mrOk. An empty list is allowed
// and simply shows no lines.
bool TSelectListItemsDialog::Execute(QPoint APos, const QString &ATitle, const QString &ADesc,
                                     const QString &AName, TCheckStringList &SList) {
  setWindowTitle(ATitle);
  // Hides the whole top panel, so that an empty description leaves no gap in the layout.
  paTop->setVisible(!ADesc.isEmpty());
  laDesc->setText(ADesc);
  laName->setText(AName);
  clItems->setToolTip(AName);
  clItems->clear();
  // The list is sorted; every line remembers its entry.
  QList<int> order(SList.size());
  // Begins with the identity and sorts the indexes by text. For the entries "pear", "Apple", "fig"
  // order goes from 0, 1, 2 to 1, 2, 0. The sort is stable, so texts differing just by case stay
  // in the caller's order.
  for (int i = 0; i < SList.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&SList](int a, int b) {
    return SList.at(a).first.compare(SList.at(b).first, Qt::CaseInsensitive) < 0;
  });
  for (int i : order) {
    // Passing the list as parent appends the item and makes the list its owner.
    auto *item = new QListWidgetItem(SList.at(i).first, clItems);
    // The flags are set as a whole; ItemIsEditable is left out, so the user can tick a line but
    // not change its text.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(SList.at(i).second & 1 ? Qt::Checked : Qt::Unchecked);
    item->setData(kIndexRole, i);
  }
  if (clItems->count() > 0) clItems->setCurrentRow(0);
  adjustSize();
  PlaceForm(this, APos);
  clItems->setFocus();
  if (exec() != mrOk) return false;
  for (int row = 0; row < clItems->count(); ++row) {
    const QListWidgetItem *item = clItems->item(row);
    // The stored index leads from the sorted row back to the caller's entry. The other bits
    // survive: a value of 6 becomes 7 when checked, and 7 becomes 6 when unchecked.
    qint32 &value = SList[item->data(kIndexRole).toInt()].second;
    value = item->checkState() == Qt::Checked ? (value | 1) : (value & ~1);
  }
  return true;
}

bool CheckListItems(QPoint APos, const QString &ATitle, const QString &ADesc, const QString &AName,
                    TCheckStringList &SList) {
  TSelectListItemsDialog dlg;
  return dlg.Execute(APos, ATitle, ADesc, AName, SList);
}
