#pragma once

// The two views of the zip page as models over a ZipSelection: the tree of
// directories with tri-state check marks, and the files of one directory
// with check marks, sortable by name, date and size. Both only mirror the
// selection flags of the listing; a check mark changed in one view updates
// the other. Nothing is copied per entry, so archives with tens of
// thousands of entries show at once.

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QString>

#include <vector>

class ZipSelection;

class ZipTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit ZipTreeModel(QObject *Parent = nullptr);

  // A new tree (null: empty); the model does not own it.
  void SetSelection(ZipSelection *Selection);
  ZipSelection *Selection() const { return FSelection; }

  QModelIndex IndexOfNode(int Node) const;
  static int NodeOf(const QModelIndex &Index);
  // Toggles a whole directory (as a click on its check mark does); false
  // when the tree is too large to select a branch with subdirectories.
  bool ToggleNode(int Node);
  // The node's and its ancestors' marks changed (a file was toggled).
  void NodeChanged(int Node);
  // Every mark changed.
  void AllChanged();

  QModelIndex index(int Row, int Column, const QModelIndex &Parent = {}) const override;
  QModelIndex parent(const QModelIndex &Child) const override;
  int rowCount(const QModelIndex &Parent = {}) const override;
  int columnCount(const QModelIndex &Parent = {}) const override;
  QVariant data(const QModelIndex &Index, int Role) const override;
  bool setData(const QModelIndex &Index, const QVariant &Value, int Role) override;
  Qt::ItemFlags flags(const QModelIndex &Index) const override;

 signals:
  // A branch with subdirectories could not be toggled.
  void ToggleRefused(int Node);
  // Marks of the listing changed through this view.
  void SelectionChanged();

 private:
  void SubtreeChanged(int Node);

  ZipSelection *FSelection = nullptr;
};

class ZipListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum { ColName, ColDate, ColSize, ColumnCount };

  explicit ZipListModel(QObject *Parent = nullptr);

  void SetSelection(ZipSelection *Selection);
  // Shows the files of Node in list order (-1: none); the sort resets to
  // ascending by name with the list in archive order.
  void ShowNode(int Node);
  int CurrentNode() const { return FNode; }
  // The listing index of row Row; -1 outside.
  int EntryAt(int Row) const;
  int RowOfEntry(int Entry) const;
  // Sorts by Column; Reverse for descending.
  void SortFiles(int Column, bool Reverse);
  int SortColumn() const { return FColumn; }
  bool SortReverse() const { return FReverse; }
  // One file toggled (as a click on its check mark does).
  void ToggleRow(int Row);
  // The folder the "Restore to" hints name.
  void SetTarget(const QString &Target) { FTarget = Target; }
  // Everything shown again (after a change in the tree).
  void Refresh();

  int rowCount(const QModelIndex &Parent = {}) const override;
  int columnCount(const QModelIndex &Parent = {}) const override;
  QVariant data(const QModelIndex &Index, int Role) const override;
  bool setData(const QModelIndex &Index, const QVariant &Value, int Role) override;
  Qt::ItemFlags flags(const QModelIndex &Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

 signals:
  // A file of the shown node was toggled.
  void FileToggled(int Node);

 private:
  ZipSelection *FSelection = nullptr;
  int FNode = -1;
  std::vector<int> FFileIndex;   // rows, sorted
  std::vector<int> FUFileIndex;  // the same in list order
  int FColumn = ColName;
  bool FReverse = false;
  QString FTarget;
};
