#pragma once

// The selection page "Subdirectories" of the task editor: the tree of the
// folders below the source of the entry shown, where subdirectories are
// tagged by hand or by the task's directory patterns. The tags are the
// entry's SubDirList; its mode says what they mean ("All except tagged":
// the tagged subtrees are left out, "Tagged only": only they are taken).
//
// A node's state is its picture: 0 untagged; tagged (the node or a folder
// above it is in the tag list) 1 in "All except tagged", 3 in "Tagged
// only"; partially tagged (a folder below it is in the list) 2 and 4. A
// linked folder shows the same pictures plus 8. Only expanded nodes are
// listed; one that was not expanded yet carries an empty placeholder child.

#include "BackupTask.h"

#include <QString>
#include <QTreeWidget>
#include <QWidget>

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QRadioButton;
class IconSpeedButton;
class TBackupForm;
class TSvgIconList;

// The tree of subdirectories: a left click on a node's picture or Space
// toggles its tag; a click on the expand button or the text does not.
class TDirTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TDirTreeView(QWidget *Parent = nullptr);
  // Where a node's picture lies in the viewport.
  QRect PictureRect(QTreeWidgetItem *Item) const;

 signals:
  void ToggleRequested(QTreeWidgetItem *Item, bool OnPicture);
  void StateKey(QTreeWidgetItem *Item);

 protected:
  void mousePressEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
};

class TSubDirsPage : public QWidget {
  Q_OBJECT
 public:
  TSubDirsPage(TBackupForm *Form, TSvgIconList *Images);

  // Node states without the link variant.
  enum : int { nsUntagged = 0 };

  // Shows the entry's applied patterns and mode and, with BuildTree, its
  // tree; the patterns are applied again first (folders made since get
  // tagged). Patterns the task no longer holds leave the entry.
  void ShowSubDirSelection(TExtensionList &Entry, bool BuildTree);
  // The tree of Root with the tags of Tags in mode IncludeDirs; a Locked
  // root (a files entry) gets no children and cannot be toggled.
  void BuildDirTree(const QString &Root, const TTagList &Tags, bool IncludeDirs, bool Locked);
  void ClearDirTree();
  // Applies (Tag) or takes off the entry's patterns; with Rebuild the tree
  // is built again.
  void ApplyDirMasks(TExtensionList &Entry, bool Tag, bool Rebuild);
  // The tagging step (OnPicture: the click hit the node's picture).
  void ToggleDirNode(QTreeWidgetItem *Node, bool OnPicture);
  // The node's full path with a trailing "/".
  QString GetNodePath(const QTreeWidgetItem *Node) const;
  // The node's state: 0, tagged or partially tagged (the picture without
  // the link variant).
  static int NodeState(const QTreeWidgetItem *Node);
  static int NodePicture(const QTreeWidgetItem *Node);
  // The node of Path (trailing "/" optional), expanding the nodes on the
  // way; null when it is not in the tree.
  QTreeWidgetItem *FindNode(const QString &Path);
  // The task's patterns as the list shows them.
  void FillDirFilterList();
  // F11 on a node: its name and state in a short message.
  void ShowNodeState(QTreeWidgetItem *Node);

  void rbExcludeDirsClick();
  void EditDirFilterBtnClick();
  void DirFilterListDblClick();
  void ApplyDirFilterBtnClick();
  void RemDirFilterBtnClick();
  void itmShowfilesClick();

  QLabel *lblDirTotal;
  QRadioButton *rbExcludeDirs, *rbIncludeDirs;
  IconSpeedButton *btnUpdate;
  TDirTreeView *DirTreeView;
  QGroupBox *gbDirFilter;
  QListWidget *DirFilterList;
  IconSpeedButton *EditDirFilterBtn, *RemDirFilterBtn, *ApplyDirFilterBtn;
  QMenu *pmTree;
  QAction *itmShowfiles;

 private:
  TExtensionList *Entry() const;
  void AddSubdirNodes(QTreeWidgetItem *Node, const QString &LinkRoot);
  void NodeExpanded(QTreeWidgetItem *Node);
  void SetNodeState(QTreeWidgetItem *Node, int State);
  void SetSubtreeState(QTreeWidgetItem *Node, int State, TTagList &Tags);
  void UpdateParentStates(QTreeWidgetItem *Node, int State, TTagList &Tags);
  // The selected patterns of the list, or all of them when none is.
  QStringList ChosenPatterns() const;
  void SelectAppliedPatterns(const TExtensionList &Entry);
  // "Apply" (Apply) or "Remove" of the chosen patterns.
  void PatternButtonClick(bool Apply);
  int TaggedPicture() const { return FIncludeDirs ? 3 : 1; }

  TBackupForm *FForm;
  bool FIncludeDirs = false;
  // While a button applies patterns: the title of the status window.
  QString FStatusTitle;
};
