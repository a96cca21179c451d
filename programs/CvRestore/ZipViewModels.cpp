/*
 * Shows one ZipSelection to Qt's views through two models: the directories as a tree and the files
 * of one directory as a table. Neither model owns the selection or copies its flags; they keep a
 * pointer and look names and states up at each request, so the selection must outlive its use
 * here. A click changes the ZipSelection first and is then announced with dataChanged, since the
 * views repaint only what they are told about. When the selection object is exchanged, both models
 * need SetSelection, because the node and entry numbers they hold belong to the old one.
 */
#include "ZipViewModels.h"

#include "ConfirmFilesDlg.h"
#include "CvUtils.h"
#include "PathUtils.h"
#include "Translation.h"
#include "ZipSelection.h"

#include <QLocale>

namespace {

Qt::CheckState CheckOf(TZipNodeState State) {
  switch (State) {
    case znAll: return Qt::Checked;
    case znPart: return Qt::PartiallyChecked;
    default: return Qt::Unchecked;
  }
}

}  // namespace

// ================================================================ ZipTreeModel

ZipTreeModel::ZipTreeModel(QObject *Parent) : QAbstractItemModel(Parent) {}

// A full reset makes the views drop their indexes, which carry node numbers that mean nothing in
// another selection.
void ZipTreeModel::SetSelection(ZipSelection *Selection) {
  beginResetModel();
  FSelection = Selection;
  endResetModel();
}

// The node number travels in the index's internal id, so no lookup is needed. An invalid index,
// Qt's invisible top, gives -1.
int ZipTreeModel::NodeOf(const QModelIndex &Index) {
  return Index.isValid() ? int(Index.internalId()) : -1;
}

// Qt wants the row among the siblings, which the node does not store, so it is searched for: with
// Children 4, 7 and 9, node 7 is in row 1. The root has no siblings and is row 0.
QModelIndex ZipTreeModel::IndexOfNode(int Node) const {
  if (!FSelection || Node < 0 || Node >= FSelection->NodeCount()) return {};
  const int parent = FSelection->Node(Node).Parent;
  if (parent < 0) return createIndex(0, 0, quintptr(Node));
  const std::vector<int> &siblings = FSelection->Node(parent).Children;
  for (size_t row = 0; row < siblings.size(); ++row)
    if (siblings[row] == Node) return createIndex(int(row), 0, quintptr(Node));
  return {};
}

QModelIndex ZipTreeModel::index(int Row, int Column, const QModelIndex &Parent) const {
  if (!FSelection || FSelection->IsEmpty() || Column != 0 || Row < 0) return {};
  // The top level has a single row, the listing's root; its directories start one level below.
  if (!Parent.isValid()) return Row == 0 ? createIndex(0, 0, quintptr(0)) : QModelIndex();
  const std::vector<int> &children = FSelection->Node(NodeOf(Parent)).Children;
  if (Row >= int(children.size())) return {};
  return createIndex(Row, 0, quintptr(children[size_t(Row)]));
}

// For the root the parent number is -1, which IndexOfNode turns into the invalid index that Qt
// expects at the top level.
QModelIndex ZipTreeModel::parent(const QModelIndex &Child) const {
  if (!FSelection || !Child.isValid()) return {};
  return IndexOfNode(FSelection->Node(NodeOf(Child)).Parent);
}

int ZipTreeModel::rowCount(const QModelIndex &Parent) const {
  if (!FSelection || FSelection->IsEmpty()) return 0;
  if (!Parent.isValid()) return 1;
  return int(FSelection->Node(NodeOf(Parent)).Children.size());
}

int ZipTreeModel::columnCount(const QModelIndex &) const { return 1; }

QVariant ZipTreeModel::data(const QModelIndex &Index, int Role) const {
  if (!FSelection || !Index.isValid()) return {};
  const int node = NodeOf(Index);
  switch (Role) {
    case Qt::DisplayRole: return FSelection->NodeText(node);
    case Qt::CheckStateRole: return CheckOf(FSelection->Node(node).State);
    case Qt::AccessibleDescriptionRole:
      return FSelection->Node(node).State != znNone ? _("All files selected!")
                                                    : _("No files selected!");
    default: return {};
  }
}

bool ZipTreeModel::setData(const QModelIndex &Index, const QVariant &, int Role) {
  // Whatever state the view proposes: a click or Space toggles the branch.
  if (Role != Qt::CheckStateRole || !Index.isValid()) return false;
  return ToggleNode(NodeOf(Index));
}

Qt::ItemFlags ZipTreeModel::flags(const QModelIndex &Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

// The ZipSelection has updated the branch and its ancestors by the time the signals go out, so a
// view that reads back at once gets the new states. A refusal changes nothing and is reported with
// the node's number, so that the user can be told.
bool ZipTreeModel::ToggleNode(int Node) {
  if (!FSelection) return false;
  if (!FSelection->ToggleNode(Node)) {
    emit ToggleRefused(Node);
    return false;
  }
  SubtreeChanged(Node);
  NodeChanged(FSelection->Node(Node).Parent);
  emit SelectionChanged();
  return true;
}

// A dataChanged range must lie under one parent, so the signals go level by level. For a node
// whose children are 4, 7 and 9, the node is announced, then rows 0 to 2 together, and the
// recursion goes on only into children with children of their own; the others are covered by the
// range.
void ZipTreeModel::SubtreeChanged(int Node) {
  const QModelIndex index = IndexOfNode(Node);
  emit dataChanged(index, index, {Qt::CheckStateRole});
  const std::vector<int> &children = FSelection->Node(Node).Children;
  if (children.empty()) return;
  emit dataChanged(this->index(0, 0, index), this->index(int(children.size()) - 1, 0, index),
                   {Qt::CheckStateRole});
  for (const int c : children)
    if (!FSelection->Node(c).Children.empty()) SubtreeChanged(c);
}

void ZipTreeModel::AllChanged() {
  if (FSelection && !FSelection->IsEmpty()) SubtreeChanged(0);
}

// Announces the node and its ancestors up to the root, the same path on which the ZipSelection
// recomputes states. For -1, the parent of the root, nothing is sent.
void ZipTreeModel::NodeChanged(int Node) {
  for (int n = Node; FSelection && n >= 0; n = FSelection->Node(n).Parent) {
    const QModelIndex index = IndexOfNode(n);
    emit dataChanged(index, index, {Qt::CheckStateRole});
  }
}

// ================================================================ ZipListModel

ZipListModel::ZipListModel(QObject *Parent) : QAbstractTableModel(Parent) {}

// Clears the rows as well, since they are positions in the previous selection's list; a node has
// to be shown again afterwards.
void ZipListModel::SetSelection(ZipSelection *Selection) {
  FSelection = Selection;
  ShowNode(-1);
}

// Keeps two copies of the file indexes: FUFileIndex stays in list order as the base of every sort,
// FFileIndex is what the rows show. The files appear in list order at first, although the sort
// column is set back to the name. A node number out of range leaves the table empty.
void ZipListModel::ShowNode(int Node) {
  beginResetModel();
  FNode = Node;
  FFileIndex.clear();
  FUFileIndex.clear();
  if (FSelection && Node >= 0 && Node < FSelection->NodeCount())
    FUFileIndex = FSelection->FilesOf(Node);
  FFileIndex = FUFileIndex;
  FColumn = ColName;
  FReverse = false;
  endResetModel();
}

// Translates a row into a position in the transfer list, or -1. The callers rely on the -1 to turn
// away stale or invalid rows.
int ZipListModel::EntryAt(int Row) const {
  return Row >= 0 && Row < int(FFileIndex.size()) ? FFileIndex[size_t(Row)] : -1;
}

int ZipListModel::RowOfEntry(int Entry) const {
  for (size_t row = 0; row < FFileIndex.size(); ++row)
    if (FFileIndex[row] == Entry) return int(row);
  return -1;
}

void ZipListModel::SortFiles(int Column, bool Reverse) {
  if (!FSelection) return;
  emit layoutAboutToBeChanged();
  FColumn = Column;
  FReverse = Reverse;
  // Sorting starts from the list order and not from the rows as shown, so entries with equal keys
  // do not depend on the columns chosen before.
  FFileIndex = FUFileIndex;
  SortZipFiles(FSelection->List(), FFileIndex, Column, Reverse);
  emit layoutChanged();
}

void ZipListModel::ToggleRow(int Row) {
  const int entry = EntryAt(Row);
  if (!FSelection || entry < 0) return;
  FSelection->ToggleFile(FNode, entry);
  // The whole row is announced, because the accessible text of its other cells depends on the flag
  // too.
  emit dataChanged(index(Row, 0), index(Row, ColumnCount - 1), {Qt::CheckStateRole});
  // Toggling a file may also change the check marks of its directory and the ancestors, which this
  // model does not show; the signal passes on the node to update.
  emit FileToggled(FNode);
}

// For flags changed outside this model, such as by selecting a whole directory: the rows stay and
// only their contents are read again. An empty table has no last row to name, so it sends nothing.
void ZipListModel::Refresh() {
  if (FFileIndex.empty()) return;
  emit dataChanged(index(0, 0), index(int(FFileIndex.size()) - 1, ColumnCount - 1));
}

// Rows of a table have no children, so a valid parent must yield 0.
int ZipListModel::rowCount(const QModelIndex &Parent) const {
  return Parent.isValid() ? 0 : int(FFileIndex.size());
}

int ZipListModel::columnCount(const QModelIndex &Parent) const {
  return Parent.isValid() ? 0 : ColumnCount;
}

QVariant ZipListModel::data(const QModelIndex &Index, int Role) const {
  const int entry = EntryAt(Index.row());
  if (!FSelection || entry < 0) return {};
  const TFileTransferList &list = FSelection->List();
  const TFileTransferInfo *e = list.GetFileTransferInfo(entry);
  switch (Role) {
    case Qt::DisplayRole:
      switch (Index.column()) {
        case ColName: return list.Strings(entry);
        case ColDate:
          return e->FTimeStamp.isValid() ? QLocale().toString(e->FTimeStamp, QLocale::ShortFormat)
                                         : QStringLiteral("???");
        default: return FormatSize(e->USize);
      }
    case Qt::CheckStateRole:
      // An empty value means no check box at all, unlike Qt::Unchecked, so the box appears in the
      // name column alone.
      if (Index.column() != ColName) return {};
      return e->IsSelected ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
      // Its kind: link, packed, encrypted (the pictures of the restore
      // confirmation's list).
      if (Index.column() != ColName) return {};
      return ConfirmRowIcon(ConfirmRowSymbol(*e));
    case Qt::TextAlignmentRole:
      if (Index.column() == ColSize) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::ToolTipRole:
      // Where the file goes.
      if (FTarget.isEmpty()) return {};
      return _("Restore to: ") + JoinPath(FTarget, e->FDest);
    case Qt::AccessibleDescriptionRole: return e->IsSelected ? _("Selected!") : _("Not selected!");
    default: return {};
  }
}

// The proposed value is ignored and the flag is flipped, so passing the state a file already has
// changes it as well.
bool ZipListModel::setData(const QModelIndex &Index, const QVariant &, int Role) {
  if (Role != Qt::CheckStateRole || Index.column() != ColName || EntryAt(Index.row()) < 0)
    return false;
  ToggleRow(Index.row());
  return true;
}

Qt::ItemFlags ZipListModel::flags(const QModelIndex &Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Without this flag the view would draw the check box but not react to a click on it.
  if (Index.column() == ColName) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant ZipListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  // Row headers get no text from here; an empty value is returned for them.
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  switch (Section) {
    case ColName: return _("Name");
    case ColDate: return _("Date");
    case ColSize: return _("Size");
    default: return {};
  }
}
