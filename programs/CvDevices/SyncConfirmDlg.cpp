/*
 * Lets the user choose which of the listed backup files are to go, in a tree of folders with their
 * files. Execute builds the tree from the transfer list, runs the dialog and, after OK, carries
 * the ticks back into the list's selection. Each row keeps its list index as item data, which ties
 * it to its entry. The list must name a folder before its files, since a file row is hung below
 * the last folder seen.
 */
#include "SyncConfirmDlg.h"

#include "CvFileList.h"
#include "CvUtils.h"
#include "DialogTypes.h"
#include "IconButtons.h"
#include "StringUtils.h"
#include "SvgIconList.h"
#include "Translation.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Positions in the glyph list of the constructor: the order must match the names given there.
enum : int { glOk, glCancel };
// The list index of an entry, kept on its item.
constexpr int IndexRole = Qt::UserRole + 1;

}  // namespace

TSyncConfirmDialog::TSyncConfirmDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("SyncConfirmDialog"));
  setWindowTitle(_("Synchronize backup directory"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  auto *layout = new QVBoxLayout(this);
  lbDest = new QLabel;
  lbDest->setObjectName(QStringLiteral("lbDest"));
  lbDest->setTextFormat(Qt::PlainText);
  lbText = new QLabel;
  lbText->setObjectName(QStringLiteral("lbText"));
  lbText->setTextFormat(Qt::PlainText);
  tvFiles = new QTreeWidget;
  tvFiles->setObjectName(QStringLiteral("tvFiles"));
  tvFiles->setHeaderLabels({_("Name"), _("Date"), _("Size")});
  tvFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tvFiles->setMinimumSize(560, 300);
  lbCount = new QLabel;
  lbCount->setObjectName(QStringLiteral("lbCount"));
  layout->addWidget(lbDest);
  layout->addWidget(lbText);
  layout->addWidget(tvFiles, 1);
  layout->addWidget(lbCount);
  AddOkCancelButtons(this, layout, _("Delete"), _("Cancel"), imlGlyphs, glOk, glCancel, OKBtn,
                     CancelBtn);
  connect(tvFiles, &QTreeWidget::itemChanged, this, [this] { ShowCount(); });
}

// Counts file rows only. A folder without files has no children either, so the test for a parent
// keeps it out of the number.
int TSyncConfirmDialog::CheckedCount() const {
  int n = 0;
  for (QTreeWidgetItemIterator it(tvFiles); *it; ++it)
    if ((*it)->childCount() == 0 && (*it)->parent() && (*it)->checkState(0) == Qt::Checked) ++n;
  return n;
}

void TSyncConfirmDialog::ShowCount() {
  const int n = CheckedCount();
  lbCount->setText(
      FormatCount(_("No files selected"), _("1 file selected"), _("%u files selected"), n));
  OKBtn->setEnabled(n > 0);
}

bool TSyncConfirmDialog::Execute(TFileTransferList &List, const QString &Destination,
                                 const QString &Text) {
  lbDest->setText(Destination);
  lbText->setText(Text);
  tvFiles->clear();
  const QSignalBlocker block(tvFiles);
  // Stays null until the first folder entry; a file entry ahead of it gets no row, so its
  // selection is left alone.
  QTreeWidgetItem *folder = nullptr;
  for (int i = 0; i < List.Count(); ++i) {
    const TFileTransferInfo *info = List.GetFileTransferInfo(i);
    if (info->FType == ftDir) {
      folder = new QTreeWidgetItem(tvFiles, {List.Strings(i)});
      // With auto tristate the folder's tick follows from its files: ticked, empty or partial. A
      // folder without files has no state and reads as unticked.
      folder->setFlags(folder->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
      folder->setData(0, IndexRole, i);
    } else if (info->FType == ftFile && folder) {
      auto *file = new QTreeWidgetItem(
          folder, {List.Strings(i), DisplayDateTime(info->FTimeStamp), FormatSize(info->FSize)});
      file->setFlags(file->flags() | Qt::ItemIsUserCheckable);
      file->setCheckState(0, info->IsSelected ? Qt::Checked : Qt::Unchecked);
      file->setData(0, IndexRole, i);
    }
  }
  for (int i = 0; i < tvFiles->topLevelItemCount(); ++i)
    tvFiles->topLevelItem(i)->setExpanded(true);
  ShowCount();
  // Leaving here keeps the list's selection as it was before the dialog.
  if (exec() != mrOk) return false;
  // A folder entry is selected while at least one of its files is ticked: with two of three ticked
  // it is partially checked, which is not Unchecked.
  for (QTreeWidgetItemIterator it(tvFiles); *it; ++it) {
    const int index = (*it)->data(0, IndexRole).toInt();
    if ((*it)->parent())
      List.SetSelected(index, (*it)->checkState(0) == Qt::Checked);
    else
      List.SetSelected(index, (*it)->checkState(0) != Qt::Unchecked);
  }
  return true;
}

bool ConfirmSyncList(QWidget *Parent, TFileTransferList &List, const QString &Destination,
                     const QString &Text) {
  TSyncConfirmDialog dialog(Parent);
  return dialog.Execute(List, Destination, Text);
}
