#pragma once

// The tree of directories over a zip listing (ZipArchiveScan.h) and the
// selection the user makes in it: whole directories with their subtrees,
// or single files. The selection lives in the IsSelected flags of the
// list's entries, which the restore reads; each node's state mirrors them:
// none, all or part of its files and subtree selected.
//
// A node stands for one directory path (the entries' relative destination);
// its files are those of every directory group of that path (a single
// archive may list a directory in several groups when its entries are not
// in directory order). Above MaxCountedDirs directory entries the tree
// carries no file counts and only directories without subdirectories can
// be selected as a whole (the counts and subtree walks of very large trees
// cost too much).
//
// The structure is plain data without Qt widgets: it is built on the
// listing's worker thread and then only read and changed on the GUI thread.

#include "CvFileList.h"

#include <QString>

#include <vector>

enum TZipNodeState : int { znNone = 0, znAll = 1, znPart = 2 };

struct ZipTreeNode {
  QString Name;  // the last component of the path (the root: the listing's name)
  int Parent = -1;
  std::vector<int> Children;
  // The directory entries (ftDir, ftEmpty) of this path, in list order.
  std::vector<int> Groups;
  int OwnFiles = 0;      // files of its groups
  int SubtreeFiles = 0;  // files of all nodes below it
  TZipNodeState State = znAll;
};

class ZipSelection {
 public:
  static constexpr int MaxCountedDirs = 5000;

  // The tree of List, which must outlive it; every node's state follows the
  // flags as the list holds them. EmptyDirs: empty directories are shown and
  // restored (a node without selected files is then still partly selected:
  // its folder is made).
  ZipSelection(TFileTransferList &List, bool EmptyDirs = true);

  TFileTransferList &List() const { return FList; }
  int NodeCount() const { return int(FNodes.size()); }
  const ZipTreeNode &Node(int Index) const { return FNodes[size_t(Index)]; }
  // Node 0 is the root when there is one node at all.
  bool IsEmpty() const { return FNodes.empty(); }
  // The listing has no more than MaxCountedDirs directory entries.
  bool ShowCounts() const { return FShowCounts; }
  // The node's text: its name and, with ShowCounts, " (own+below)" for a
  // node with children, " (own)" for one without.
  QString NodeText(int Index) const;
  // The node's relative path ("" for the root, "a/b").
  QString NodePath(int Index) const;
  // The node of a relative path; -1 when there is none.
  int FindNode(const QString &Path) const;

  // The list indexes of the node's files, in list order.
  std::vector<int> FilesOf(int Index) const;
  // znAll when all its files are selected (also when it has none), znPart
  // when some, znNone when none.
  TZipNodeState DirSelectionState(int Index) const;
  void SelectDirFiles(int Index, bool Value);
  // Every node below Index: its files, its state and its directory entries.
  void SelectSubtree(int Index, bool Value);
  // A whole directory selected or deselected (selected unless it was fully
  // selected). False, and nothing changed, when ShowCounts is false and the
  // node has children.
  bool ToggleNode(int Index);
  // One file of node Index selected or deselected; the node and its
  // ancestors follow.
  void ToggleFile(int Index, int ListIndex);
  // Recomputes a node's state from its children and files, then its
  // parent's (nothing for -1).
  void UpdateParentState(int Index);
  // Every file and directory entry, and every node.
  void SelectAll(bool Value);

  // The selected files and the sum of their sizes.
  int SelectedCount(qint64 *Size = nullptr) const;

 private:
  int AddPath(const QString &Path);
  int ChildNamed(int Parent, const QString &Name) const;
  void SetState(int Index, TZipNodeState State);
  TZipNodeState StateFromParts(int Index) const;
  void SetSubtree(int Index, bool Value);

  TFileTransferList &FList;
  bool FEmptyDirs;
  bool FShowCounts = true;
  std::vector<ZipTreeNode> FNodes;
};

// "No files selected!", "1 file selected", "%u files selected", with the
// size of a selection in parentheses.
QString ZipSelectionText(int Count, qint64 Size);

// The list order of Files by column (0 name ignoring case, 1 time, 2 size),
// descending with Reverse; equal keys keep their order.
void SortZipFiles(const TFileTransferList &List, std::vector<int> &Files, int Column, bool Reverse);
