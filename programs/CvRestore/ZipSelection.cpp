/*
 * Turns the flat listing into a tree of directories and keeps the selection in both consistent.
 * The constructor makes one node per path and records where its file groups start in the list;
 * FilesOf later finds the files from those positions, so the list's order and length must not
 * change while the tree is in use. A change goes down through SetSubtree, which writes flags and
 * states, and then up through UpdateParentState, which recomputes the ancestors. Parents precede
 * their children in FNodes, and the bottom-up pass relies on that.
 */
#include "ZipSelection.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QHash>

#include <algorithm>

ZipSelection::ZipSelection(TFileTransferList &List, bool EmptyDirs)
    : FList(List), FEmptyDirs(EmptyDirs) {
  // The directory entries are counted first because the limit decides how the whole tree behaves:
  // 5000 of them still give counts, 5001 do not.
  int dirs = 0;
  for (int j = 0; j < FList.Count(); ++j)
    if (IsDirEntry(FList.GetFileType(j), true)) ++dirs;
  FShowCounts = dirs <= MaxCountedDirs;

  // Holds the paths as the entries spell them and also as joined from their parts, so "a//b" and
  // "a/b" lead to the same node.
  QHash<QString, int> byPath;
  int current = -1;  // the node whose files follow
  for (int j = 0; j < FList.Count(); ++j) {
    const TFileType type = FList.GetFileType(j);
    if (type == ftRoot && FNodes.empty()) {
      ZipTreeNode root;
      root.Name = FList.Strings(j);
      FNodes.push_back(root);
      byPath.insert(QString(), 0);
    } else if (type == ftDir || type == ftEmpty) {
      if (FNodes.empty()) continue;
      // Cleared before an empty directory may be skipped, so that files after it are not counted
      // for the directory before it.
      current = -1;
      if (type == ftEmpty && !FEmptyDirs) continue;
      const QString path = FList.GetFileTransferInfo(j)->FDest;
      auto it = byPath.constFind(path);
      if (it == byPath.constEnd()) {
        // Parents first, each component once.
        int node = 0;
        QString sub;
        for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
          sub = sub.isEmpty() ? part : sub + QLatin1Char('/') + part;
          auto known = byPath.constFind(sub);
          if (known != byPath.constEnd()) {
            node = *known;
            continue;
          }
          ZipTreeNode child;
          child.Name = part;
          child.Parent = node;
          FNodes.push_back(child);
          const int index = int(FNodes.size()) - 1;
          // The parent is reached by its index, since push_back may have moved the nodes and left
          // a reference dangling.
          FNodes[size_t(node)].Children.push_back(index);
          byPath.insert(sub, index);
          node = index;
        }
        byPath.insert(path, node);
        it = byPath.constFind(path);
      }
      current = *it;
      FNodes[size_t(current)].Groups.push_back(j);
    } else if (IsFileEntry(type) && current >= 0) {
      ++FNodes[size_t(current)].OwnFiles;
    }
  }
  // Counts and states bottom-up: children always come after their parent.
  for (int i = NodeCount() - 1; i >= 0; --i) {
    // Going backwards, each child is complete before its parent adds it up. A child with 3 own
    // files and 4 below it adds 7 to SubtreeFiles.
    ZipTreeNode &node = FNodes[size_t(i)];
    for (const int c : node.Children)
      node.SubtreeFiles += FNodes[size_t(c)].OwnFiles + FNodes[size_t(c)].SubtreeFiles;
    // Stored directly and not through SetState, so building the tree leaves the list's flags as
    // they were.
    node.State = StateFromParts(i);
  }
}

QString ZipSelection::NodeText(int Index) const {
  const ZipTreeNode &node = Node(Index);
  if (!FShowCounts) return node.Name;
  if (node.Children.empty()) return node.Name + QStringLiteral(" (%1)").arg(node.OwnFiles);
  return node.Name + QStringLiteral(" (%1+%2)").arg(node.OwnFiles).arg(node.SubtreeFiles);
}

// The walk stops before node 0, so the root's name is not part of the path and the root itself
// gives an empty string.
QString ZipSelection::NodePath(int Index) const {
  QStringList parts;
  for (int i = Index; i > 0; i = Node(i).Parent) parts.prepend(Node(i).Name);
  return parts.join(QLatin1Char('/'));
}

int ZipSelection::ChildNamed(int Parent, const QString &Name) const {
  for (const int c : Node(Parent).Children)
    if (Node(c).Name == Name) return c;
  return -1;
}

// An empty path has no parts and yields the root. Names are compared with case, as the listing
// spells them.
int ZipSelection::FindNode(const QString &Path) const {
  if (FNodes.empty()) return -1;
  int node = 0;
  for (const QString &part : Path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    node = ChildNamed(node, part);
    if (node < 0) return -1;
  }
  return node;
}

// Each group reaches from its directory entry to the next one: with directories at 10 and 13, the
// group at 10 holds the entries 11 and 12. Groups were added in ascending order, so the result is
// too.
std::vector<int> ZipSelection::FilesOf(int Index) const {
  std::vector<int> files;
  for (const int g : Node(Index).Groups)
    for (int k = g + 1; k < FList.Count(); ++k) {
      const TFileType type = FList.GetFileType(k);
      if (IsDirEntry(type, true)) break;
      if (IsFileEntry(type)) files.push_back(k);
    }
  return files;
}

TZipNodeState ZipSelection::DirSelectionState(int Index) const {
  int selected = 0, count = 0;
  for (const int k : FilesOf(Index)) {
    ++count;
    if (FList.GetSelected(k)) ++selected;
  }
  if (selected == count) return znAll;
  return selected > 0 ? znPart : znNone;
}

void ZipSelection::SelectDirFiles(int Index, bool Value) {
  for (const int k : FilesOf(Index)) FList.SetSelected(k, Value);
}

// A partly selected node keeps its directory entries selected, because the restore makes folders
// by those flags.
void ZipSelection::SetState(int Index, TZipNodeState State) {
  ZipTreeNode &node = FNodes[size_t(Index)];
  node.State = State;
  // The node's folders are made by the restore unless nothing is selected.
  for (const int g : node.Groups) FList.SetSelected(g, State != znNone);
}

// Top-down is enough here: the whole branch gets one value, so no state has to be derived from the
// children.
void ZipSelection::SetSubtree(int Index, bool Value) {
  SelectDirFiles(Index, Value);
  SetState(Index, Value ? znAll : znNone);
  for (const int c : Node(Index).Children) SetSubtree(c, Value);
}

void ZipSelection::SelectSubtree(int Index, bool Value) {
  for (const int c : Node(Index).Children) SetSubtree(c, Value);
}

// A partly selected branch becomes fully selected first; a second toggle then clears it.
bool ZipSelection::ToggleNode(int Index) {
  if (Index < 0 || Index >= NodeCount()) return false;
  if (!FShowCounts && !Node(Index).Children.empty()) return false;
  const bool value = Node(Index).State != znAll;
  SetSubtree(Index, value);
  UpdateParentState(Node(Index).Parent);
  return true;
}

void ZipSelection::ToggleFile(int Index, int ListIndex) {
  if (Index < 0 || Index >= NodeCount() || !IsFileEntry(FList.GetFileType(ListIndex))) return;
  FList.SetSelected(ListIndex, !FList.GetSelected(ListIndex));
  UpdateParentState(Index);
}

// Without children both flags stay true and the node's own files decide. Children that are partly
// selected or mixed settle the result early, which saves the walk over the files. All children
// selected but no own file gives znPart. With FEmptyDirs the result is not znNone, since the
// folder is still made; znNone then comes from SetSubtree or SelectAll.
TZipNodeState ZipSelection::StateFromParts(int Index) const {
  const ZipTreeNode &node = Node(Index);
  bool noneSelected = true, allSelected = true;
  for (const int c : node.Children) {
    const TZipNodeState s = Node(c).State;
    if (s != znNone) noneSelected = false;
    if (s != znAll) allSelected = false;
  }
  if (!allSelected && !noneSelected) return znPart;
  const TZipNodeState own = DirSelectionState(Index);
  if (allSelected && own == znAll) return znAll;
  return !noneSelected || own != znNone || FEmptyDirs ? znPart : znNone;
}

// Must run from the changed node towards the root, as each step reads the states of the children
// just updated. It rewrites the directory flags on the way.
void ZipSelection::UpdateParentState(int Index) {
  for (int i = Index; i >= 0; i = Node(i).Parent) SetState(i, StateFromParts(i));
}

// Runs over the list and not the tree, so it also reaches empty directories that were given no
// node.
void ZipSelection::SelectAll(bool Value) {
  for (int j = 0; j < FList.Count(); ++j) {
    const TFileType type = FList.GetFileType(j);
    if (IsFileEntry(type) || IsDirEntry(type, true)) FList.SetSelected(j, Value);
  }
  for (ZipTreeNode &node : FNodes) node.State = Value ? znAll : znNone;
}

int ZipSelection::SelectedCount(qint64 *Size) const {
  int count = 0;
  qint64 size = 0;
  for (int j = 0; j < FList.Count(); ++j) {
    const TFileTransferInfo *e = FList.GetFileTransferInfo(j);
    if (IsFileEntry(e->FType) && e->IsSelected) {
      ++count;
      size += e->USize;
    }
  }
  if (Size) *Size = size;
  return count;
}

QString ZipSelectionText(int Count, qint64 Size) {
  if (Count <= 0) return _("No files selected!");
  const QString text =
      Count == 1 ? _("1 file selected") : SafeFormat(_("%u ") + _("files selected"), {Count});
  return text + QStringLiteral(" (") + FormatSize(Size) + QLatin1Char(')');
}

// Reverse swaps the compared entries instead of turning the sorted result round, which keeps equal
// keys in their order: sizes 5 (A), 5 (B), 9 (C) give C, A, B. A column other than 0 or 1 sorts by
// size.
void SortZipFiles(const TFileTransferList &List, std::vector<int> &Files, int Column,
                  bool Reverse) {
  auto before = [&](int A, int B) {
    const TFileTransferInfo *a = List.GetFileTransferInfo(A);
    const TFileTransferInfo *b = List.GetFileTransferInfo(B);
    switch (Column) {
      case 0: return List.Strings(A).compare(List.Strings(B), Qt::CaseInsensitive) < 0;
      case 1: return a->FTimeStamp < b->FTimeStamp;
      default: return a->USize < b->USize;
    }
  };
  if (Reverse)
    std::stable_sort(Files.begin(), Files.end(), [&](int A, int B) { return before(B, A); });
  else
    std::stable_sort(Files.begin(), Files.end(), before);
}
