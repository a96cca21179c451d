/*
 * Lets the user tag folders of one source directory in a lazily filled tree and keeps the tags in
 * the shown entry's SubDirList. The tree widget turns clicks and keys into signals; the page
 * changes the tag list and repaints the node, the nodes listed below it and the folders above it.
 * Directory patterns write to the same list: they run on a copy beside the window, then the tree
 * is rebuilt from the result. The tag list is what counts and the pictures are derived from it, so
 * FIncludeDirs, which selects the pictures, must be set before nodes are built. Each expansion
 * reads the disk again and replaces the children, so node pointers below it don't outlive it.
 */
#include "SubDirsPage.h"

#include "BackgroundWork.h"
#include "BackupDirPatterns.h"
#include "BackupForm.h"
#include "BackupWalk.h"
#include "CvUtilsUi.h"
#include "DirectoriesPage.h"
#include "EditorWidgets.h"
#include "FileUtils.h"
#include "IconButtons.h"
#include "InputTextDlg.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"
#include "SelectFromListDlg.h"
#include "ShowFilesDlg.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

enum : int { imgEdit = 4, imgApply = 5, imgClear = 6, imgUpdate = 7 };

// Item data of a node.
enum : int {
  rolePicture = Qt::UserRole,  // state picture, + 8 for a link
  roleDirectory,               // TNodeData::Directory
  // For a linked folder this is the link's target, otherwise the folder's own path. NodeExpanded
  // hands it to AddSubdirNodes as the folder that link targets are checked against.
  roleLinkName,                // TNodeData::LinkName
  roleLocked,                  // TNodeData::Locked
  roleRepType,                 // TNodeData::RepType
  rolePlaceholder,             // the empty child of a node not expanded yet
};

// States run from 0 to 4, so picture % 8 gives the state and picture >= 8 tells a link. Picture 11
// is 8 + 3: a linked folder tagged in "Tagged only".
constexpr int LinkPicture = 8;

// Nodes sort alphabetically, ignoring case.
class TDirNode : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem &Other) const override {
    return QString::compare(text(0), Other.text(0), Qt::CaseInsensitive) < 0;
  }
};

// The pictures of the node states: a folder, marked with a red cross
// (left out), a green tick (taken) or a dot of the colour when only a part
// below it is; a link gets a small arrow.
QIcon StatePicture(int Picture) {
  // Each picture number is drawn once and then shared by all nodes. The key includes the link
  // variant, so 3 and 11 are separate icons.
  static QHash<int, QIcon> cache;
  const auto it = cache.constFind(Picture);
  if (it != cache.cend()) return *it;
  const int size = 16;
  QPixmap pix(size, size);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  QApplication::style()->standardIcon(QStyle::SP_DirIcon).paint(&p, QRect(0, 0, size, size));
  const int state = Picture % LinkPicture;
  const QColor red(0xda, 0x44, 0x53), green(0x27, 0xae, 0x60);
  if (state == 1 || state == 3) {
    QPen pen(state == 1 ? red : green, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (state == 1) {
      p.drawLine(QPointF(8.5, 7.5), QPointF(14.5, 13.5));
      p.drawLine(QPointF(14.5, 7.5), QPointF(8.5, 13.5));
    } else {
      p.drawLine(QPointF(7.5, 10.5), QPointF(10, 13.5));
      p.drawLine(QPointF(10, 13.5), QPointF(15, 6.5));
    }
  } else if (state == 2 || state == 4) {
    p.setPen(Qt::NoPen);
    p.setBrush(state == 2 ? red : green);
    p.drawEllipse(QPointF(12, 11), 3, 3);
  }
  if (Picture >= LinkPicture) {
    QPen pen(QColor(0x29, 0x80, 0xb9), 1.6);
    p.setPen(pen);
    p.drawLine(QPointF(1.5, 14.5), QPointF(6, 10));
    p.drawLine(QPointF(6, 10), QPointF(3.5, 10));
    p.drawLine(QPointF(6, 10), QPointF(6, 12.5));
  }
  // The painter has to let go of the pixmap before the icon takes a copy of it.
  p.end();
  const QIcon icon(pix);
  cache.insert(Picture, icon);
  return icon;
}

// Ordinary nodes never set this role; its missing value reads as false. A null item counts as no
// placeholder.
bool IsPlaceholder(const QTreeWidgetItem *Item) {
  return Item && Item->data(0, rolePlaceholder).toBool();
}

// The result is a separate list of the real children; it is empty for a node that was not expanded
// yet. Code that walks the tree therefore reaches listed folders only.
QList<QTreeWidgetItem *> ChildNodes(const QTreeWidgetItem *Node) {
  QList<QTreeWidgetItem *> out;
  for (int i = 0; i < Node->childCount(); ++i)
    if (!IsPlaceholder(Node->child(i))) out << Node->child(i);
  return out;
}

// The empty child makes Qt draw an expand button without the disk being read. A folder without
// subfolders shows the button too, until its first expansion. The parent node owns the child.
void AddPlaceholder(QTreeWidgetItem *Node) {
  auto *p = new QTreeWidgetItem(Node);
  p->setData(0, rolePlaceholder, true);
}

// Removes Path and every tag below it.
void RemoveTagsBelow(TTagList &Tags, const QString &Path) {
  // Runs backwards because Delete shifts the entries behind i. Path must end with "/": "/src/a/"
  // then matches itself and "/src/a/b/", but not "/src/ab/".
  for (qsizetype i = Tags.Count() - 1; i >= 0; --i)
    if (Tags[i].Path.startsWith(Path)) Tags.Delete(i);
}

}  // namespace

// ---- The tree widget ------------------------------------------------------------------

TDirTreeView::TDirTreeView(QWidget *Parent) : QTreeWidget(Parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  // With this policy Qt emits customContextMenuRequested, from which the page opens its menu.
  setContextMenuPolicy(Qt::CustomContextMenu);
}

// Both margins and the full row height count as picture, which makes the target larger than the
// icon. With a style margin of 2 the width is 16 + 2 * 3 = 22 pixels. The indentation with the
// expand button lies outside the cell and so outside this rectangle.
QRect TDirTreeView::PictureRect(QTreeWidgetItem *Item) const {
  const QRect cell = visualItemRect(Item);
  // The picture stands at the left of the cell, after the style's margin.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  return QRect(cell.left(), cell.top(), iconSize().width() + 2 * margin, cell.height());
}

void TDirTreeView::mousePressEvent(QMouseEvent *e) {
  // The base class goes first because it sets the current item and may expand a node, which
  // replaces that node's children. The item is looked up only afterwards, so the pointer is a
  // current one.
  QTreeWidget::mousePressEvent(e);
  QTreeWidgetItem *item = itemAt(e->position().toPoint());
  if (!item || e->button() != Qt::LeftButton) return;
  // Clicks beside the picture are reported as well, with false; ToggleDirNode then only repaints.
  emit ToggleRequested(item, PictureRect(item).contains(e->position().toPoint()));
}

void TDirTreeView::keyPressEvent(QKeyEvent *e) {
  const bool plain =
      !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
  // Space toggles as if the picture had been hit and is not passed on, so the tree does not act on
  // it a second time. With Shift, Ctrl or Alt it goes to the base class.
  if (e->key() == Qt::Key_Space && plain && currentItem()) {
    emit ToggleRequested(currentItem(), true);
    return;
  }
  if (e->key() == Qt::Key_F11 && currentItem()) {
    emit StateKey(currentItem());
    return;
  }
  QTreeWidget::keyPressEvent(e);
}

// ---- The page ---------------------------------------------------------------------------

TSubDirsPage::TSubDirsPage(TBackupForm *Form, TSvgIconList *Images) : FForm(Form) {
  setObjectName(QStringLiteral("tsSubDirs"));
  auto *grid = new QGridLayout(this);
  lblDirTotal = new QLabel;
  lblDirTotal->setObjectName(QStringLiteral("lblDirTotal"));
  lblDirTotal->setToolTip(_("Number of files selected for backup"));
  rbExcludeDirs = new QRadioButton(_("All except tagged"));
  rbExcludeDirs->setObjectName(QStringLiteral("rbExcludeDirs"));
  rbIncludeDirs = new QRadioButton(_("Tagged only"));
  rbIncludeDirs->setObjectName(QStringLiteral("rbIncludeDirs"));
  rbExcludeDirs->setChecked(true);
  btnUpdate = PageButton(Images, imgUpdate, _("Update view"), "btnUpdate");
  DirTreeView = new TDirTreeView;
  DirTreeView->setObjectName(QStringLiteral("DirTreeView"));
  DirTreeView->setToolTip(_("Select subdirectories"));

  gbDirFilter = new QGroupBox(_("Directory filters"));
  gbDirFilter->setObjectName(QStringLiteral("gbDirFilter"));
  auto *filters = new QVBoxLayout(gbDirFilter);
  DirFilterList = new QListWidget;
  DirFilterList->setObjectName(QStringLiteral("DirFilterList"));
  DirFilterList->setToolTip(_("Predefined filters for subdirectories"));
  // In this mode each click switches one row on or off, so several patterns can be chosen without
  // a modifier key. The current row is independent of the selection.
  DirFilterList->setSelectionMode(QAbstractItemView::MultiSelection);
  EditDirFilterBtn = PageButton(Images, imgEdit, _("Edit directory filter"), "EditDirFilterBtn");
  RemDirFilterBtn = PageButton(Images, imgClear, _("Remove selected filters"), "RemDirFilterBtn");
  ApplyDirFilterBtn = PageButton(Images, imgApply, _("Apply selected filters to subdirectories"),
                                 "ApplyDirFilterBtn");
  filters->addWidget(DirFilterList, 1);
  auto *buttons = new QHBoxLayout;
  for (IconSpeedButton *b : {EditDirFilterBtn, RemDirFilterBtn, ApplyDirFilterBtn})
    buttons->addWidget(b);
  buttons->addStretch(1);
  filters->addLayout(buttons);

  auto *modes = new QHBoxLayout;
  modes->addWidget(rbExcludeDirs);
  modes->addWidget(rbIncludeDirs);
  modes->addStretch(1);
  modes->addWidget(lblDirTotal);
  modes->addWidget(btnUpdate);
  grid->addLayout(modes, 0, 0, 1, 2);
  grid->addWidget(DirTreeView, 1, 0);
  grid->addWidget(gbDirFilter, 1, 1);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 1);

  pmTree = new QMenu(this);
  pmTree->setObjectName(QStringLiteral("pmTree"));
  itmShowfiles = pmTree->addAction(_("Show files of subdirectory ..."));
  itmShowfiles->setObjectName(QStringLiteral("itmShowfiles"));

  connect(DirTreeView, &TDirTreeView::ToggleRequested, this,
          [this](QTreeWidgetItem *Item, bool OnPicture) { ToggleDirNode(Item, OnPicture); });
  connect(DirTreeView, &TDirTreeView::StateKey, this,
          [this](QTreeWidgetItem *Item) { ShowNodeState(Item); });
  connect(DirTreeView, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem *Item) { NodeExpanded(Item); });
  connect(DirTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
    // The menu acts on the current node, so its action is disabled while there is none.
    itmShowfiles->setEnabled(DirTreeView->currentItem() != nullptr);
    pmTree->popup(DirTreeView->viewport()->mapToGlobal(At));
  });
  connect(itmShowfiles, &QAction::triggered, this, [this] { itmShowfilesClick(); });
  // "clicked" reports user actions only. ShowSubDirSelection can set the buttons with setChecked
  // without starting the handler.
  connect(rbExcludeDirs, &QRadioButton::clicked, this, [this] { rbExcludeDirsClick(); });
  connect(rbIncludeDirs, &QRadioButton::clicked, this, [this] { rbExcludeDirsClick(); });
  connect(EditDirFilterBtn, &IconSpeedButton::clicked, this, [this] { EditDirFilterBtnClick(); });
  connect(ApplyDirFilterBtn, &IconSpeedButton::clicked, this, [this] { ApplyDirFilterBtnClick(); });
  connect(RemDirFilterBtn, &IconSpeedButton::clicked, this, [this] { RemDirFilterBtnClick(); });
  connect(DirFilterList, &QListWidget::itemDoubleClicked, this,
          [this] { DirFilterListDblClick(); });
}

// Fetched anew for each action instead of being kept, since the shown entry can change. It can be
// null, which the handlers test.
TExtensionList *TSubDirsPage::Entry() const { return FForm->Dirs->ShownEntry(); }

// ---- Nodes -------------------------------------------------------------------------------

int TSubDirsPage::NodePicture(const QTreeWidgetItem *Node) {
  return Node ? Node->data(0, rolePicture).toInt() : 0;
}

int TSubDirsPage::NodeState(const QTreeWidgetItem *Node) { return NodePicture(Node) % LinkPicture; }

// Keeps the link variant of the old picture, so State is passed without the 8: a node with picture
// 8 set to state 3 gets 11.
void TSubDirsPage::SetNodeState(QTreeWidgetItem *Node, int State) {
  const bool link = NodePicture(Node) >= LinkPicture;
  const int picture = State + (link ? LinkPicture : 0);
  Node->setData(0, rolePicture, picture);
  Node->setIcon(0, StatePicture(picture));
}

// The root's text is the whole source path and every other node's text is a single name, so
// climbing to the root gives the full path: "/src", "a" and "b" become "/src/a/b/".
QString TSubDirsPage::GetNodePath(const QTreeWidgetItem *Node) const {
  if (!Node) return QString();
  QString path;
  for (const QTreeWidgetItem *n = Node; n; n = n->parent())
    path = AddTrailingDelimiter(n->text(0)) + path;
  return AddTrailingDelimiter(path);
}

void TSubDirsPage::ClearDirTree() {
  DirTreeView->clear();
  FIncludeDirs = false;
}

void TSubDirsPage::BuildDirTree(const QString &Root, const TTagList &Tags, bool IncludeDirs,
                                bool Locked) {
  // Must come before the first TaggedPicture call below, which chooses between pictures 1 and 3 by
  // it.
  FIncludeDirs = IncludeDirs;
  // A newly built tree holds no tagging by hand; ToggleDirNode sets the flag again.
  FForm->ExDirChanged = false;
  DirTreeView->setUpdatesEnabled(false);
  DirTreeView->clear();
  if (!Root.isEmpty()) {
    auto *root = new TDirNode(DirTreeView);
    root->setText(0, Root);
    root->setData(0, roleDirectory, AddTrailingDelimiter(Root));
    root->setData(0, roleLinkName, Root);
    root->setData(0, roleLocked, Locked);
    root->setData(0, roleRepType, int(rtNone));
    int state = nsUntagged;
    // An unlocked root is at most partially tagged (2 or 4), because tagging it puts its folders
    // in the list, not the root itself. A locked root with tags always shows the tick.
    if (!Tags.IsEmpty()) state = Locked ? 3 : TaggedPicture() + 1;
    SetNodeState(root, state);
    // The root's folders are listed here and not on expansion: NodeExpanded ignores the signal
    // that setExpanded sends for the root.
    if (!Locked) AddSubdirNodes(root, Root);
    root->setExpanded(true);
    root->sortChildren(0, Qt::AscendingOrder);
  }
  DirTreeView->setUpdatesEnabled(true);
}

// Lists one level only, under the path shown in the tree, which for a linked folder runs through
// the link. When the folder can't be read, the node simply stays without children.
void TSubDirsPage::AddSubdirNodes(QTreeWidgetItem *Node, const QString &LinkRoot) {
  const TExtensionList *entry = Entry();
  const QString dir = GetNodePath(Node);
  std::vector<TDirItem> items;
  if (ReadDirItems(dir, items, nullptr) != 0) return;
  const bool useLinks = FForm->Task().UseJunctions;
  for (const TDirItem &item : items) {
    if (!item.IsDir) continue;
    const QString f = dir + item.Name;
    QString linkName = f;
    TReparseType type = rtNone;
    if (item.Stat.IsLink()) {
      // A linked folder is shown only when links are followed, and never
      // when it leads back into the folder listed.
      QString target = GetReparseTarget(f);
      // A relative target counts from the folder that holds the link: "b" found in "/src/a/" means
      // "b" below "/src/a/".
      if (!target.isEmpty() && !IsAbsolutePath(target)) target = JoinPath(dir, target);
      if (!useLinks || target.isEmpty() || IsPathInDir(LinkRoot, target)) continue;
      // Remembered so that expanding this node checks further links against the real folder, not
      // against the path through the link.
      linkName = target;
      type = rtSymbolic;
    }
    auto *child = new TDirNode(Node);
    child->setText(0, item.Name);
    // Needs the text and the parent set before. The trailing "/" is the form in which the tags are
    // stored and compared.
    const QString path = GetNodePath(child);
    child->setData(0, roleDirectory, path);
    child->setData(0, roleLinkName, linkName);
    child->setData(0, roleLocked, false);
    child->setData(0, roleRepType, int(type));
    // Puts the link variant in place first, because SetNodeState takes it over from the old
    // picture.
    child->setData(0, rolePicture, type != rtNone ? LinkPicture : 0);
    int state = nsUntagged;
    if (entry && !entry->SubDirList.IsEmpty()) {
      // With the single tag "/src/a/b/" in "Tagged only", folder "/src/a/" is partial and gets 4,
      // "/src/a/b/" gets 3 and "/src/c/" stays 0.
      const TDirTagState s = DirTagState(path, entry->SubDirList);
      state = s == dtTagged ? TaggedPicture() : s == dtPartial ? TaggedPicture() + 1 : nsUntagged;
    }
    SetNodeState(child, state);
    AddPlaceholder(child);
  }
}

void TSubDirsPage::NodeExpanded(QTreeWidgetItem *Node) {
  if (!Node->parent()) return;  // the root lists its folders when built
  // Runs on every expansion, not just the first: the placeholder or the earlier children go and
  // the folder is read again, so closing and opening a node shows folders made since. Pointers to
  // nodes below it are invalid afterwards.
  const QList<QTreeWidgetItem *> old = Node->takeChildren();
  qDeleteAll(old);
  DirTreeView->setUpdatesEnabled(false);
  AddSubdirNodes(Node, Node->data(0, roleLinkName).toString());
  // Whatever lies below a tagged folder is tagged through it, so the new children take over its
  // state.
  if (NodeState(Node) == TaggedPicture()) {
    for (QTreeWidgetItem *c : ChildNodes(Node)) SetNodeState(c, TaggedPicture());
  }
  Node->sortChildren(0, Qt::AscendingOrder);
  DirTreeView->setUpdatesEnabled(true);
}

QTreeWidgetItem *TSubDirsPage::FindNode(const QString &Path) {
  QTreeWidgetItem *node = DirTreeView->topLevelItem(0);
  if (!node) return nullptr;
  // With the "/" at the end of both paths, a root "/src" does not match "/src2/a". For root "/src"
  // and Path "/src/a/b" the remaining parts are "a" and "b".
  const QString wanted = AddTrailingDelimiter(Path);
  QString path = GetNodePath(node);
  if (!wanted.startsWith(path)) return nullptr;
  const QStringList parts = wanted.mid(path.size()).split(u'/', Qt::SkipEmptyParts);
  for (const QString &part : parts) {
    // Expanding sends itemExpanded at once, so NodeExpanded has listed the real children before
    // they are searched. A node already open is left alone, which keeps its children.
    if (!node->isExpanded()) node->setExpanded(true);
    QTreeWidgetItem *next = nullptr;
    for (QTreeWidgetItem *c : ChildNodes(node))
      if (c->text(0) == part) next = c;
    if (!next) return nullptr;
    node = next;
  }
  return node;
}

// ---- Tagging -----------------------------------------------------------------------------

void TSubDirsPage::SetSubtreeState(QTreeWidgetItem *Node, int State, TTagList &Tags) {
  // Only listed nodes are repainted; folders below a closed node get their state when it is
  // expanded.
  for (QTreeWidgetItem *c : ChildNodes(Node)) {
    SetNodeState(c, State);
    SetSubtreeState(c, State, Tags);
  }
  // Nothing below an untagged node stays tagged.
  if (State == nsUntagged) RemoveTagsBelow(Tags, GetNodePath(Node));
}

// Climbs from the toggled node to the root, moving tags down from the ancestors and setting each
// ancestor's picture. Every folder above a tag ends up partial, even when all its children are
// tagged, because the tags sit on the children.
void TSubDirsPage::UpdateParentStates(QTreeWidgetItem *Node, int State, TTagList &Tags) {
  const int t = TaggedPicture();
  for (QTreeWidgetItem *node = Node; node->parent(); node = node->parent()) {
    QTreeWidgetItem *parent = node->parent();
    // A tag further up can no longer cover its whole subtree. With "/src/a/" tagged and x in
    // "/src/a/b/" untagged, it is removed here; the loops then tag the other folders of b and, one
    // level higher, those of a.
    if (parent->parent()) Tags.Remove(GetNodePath(parent->parent()));
    bool any = false;
    for (QTreeWidgetItem *c : ChildNodes(parent)) {
      const int s = NodeState(c);
      if (s == t) Tags.Add(GetNodePath(c));
      if (s != nsUntagged) any = true;
    }
    // Without a marked child the toggled node itself was untagged, so State is still 0 and the
    // parent becomes untagged as well.
    State = any ? t + 1 : State;
    SetNodeState(parent, State);
  }
}

void TSubDirsPage::ToggleDirNode(QTreeWidgetItem *Node, bool OnPicture) {
  TExtensionList *entry = Entry();
  if (!Node || !entry || IsPlaceholder(Node)) return;
  // A locked node and a click beside the picture change nothing.
  if (!OnPicture || Node->data(0, roleLocked).toBool()) {
    DirTreeView->viewport()->update();
    return;
  }
  TTagList &tags = entry->SubDirList;
  // t is the tagged picture of the current mode and p the partial one: 1 and 2, or 3 and 4.
  const int t = TaggedPicture(), p = t + 1;
  const int state = NodeState(Node);
  const QString path = GetNodePath(Node);
  if (state == nsUntagged && !Node->parent()) {
    // The whole root: each of its folders is tagged.
    for (QTreeWidgetItem *c : ChildNodes(Node)) tags.Add(GetNodePath(c));
    SetNodeState(Node, p);
    SetSubtreeState(Node, t, tags);
  } else {
    int newState = nsUntagged;
    if (state == nsUntagged) {
      tags.Add(path);
      newState = t;
    } else if (state == t) {
      // Tagged through its parent: the parent gives way to its folders,
      // all but this one.
      QTreeWidgetItem *parent = Node->parent();
      // Covers a tag directly on the parent: with "/src/a/" tagged and folders b and c, untagging
      // b first gives tags for b and c, then the next step removes b's. A tag higher up is not
      // found here; UpdateParentStates splits that one.
      if (parent && tags.Remove(GetNodePath(parent)))
        for (QTreeWidgetItem *c : ChildNodes(parent)) tags.Add(GetNodePath(c));
      tags.Remove(path);
    } else {
      // Partially tagged: every tag at or below it goes.
      RemoveTagsBelow(tags, path);
    }
    SetNodeState(Node, newState);
    SetSubtreeState(Node, newState, tags);
    // Has to follow the repainting of the node, since it reads the states of all children, the
    // toggled one included.
    UpdateParentStates(Node, newState, tags);
  }
  FForm->Dirs->UpdateRow(FForm->Dirs->ShownRow());
  FForm->ExDirChanged = true;
  // Tagging by hand ends the automatic application of patterns.
  ClearFilterMarks(*entry);
  DirFilterList->clearSelection();
  FForm->SetChanged();
  DirTreeView->viewport()->update();
  // Node is used again below, so this refresh must leave the tree's nodes in place.
  if (!FForm->NoAutoUpdate) FForm->Dirs->ShowCurrentEntry(false, true, false);
  DirTreeView->scrollToItem(Node);
  DirTreeView->setCurrentItem(Node);
}

void TSubDirsPage::ShowNodeState(QTreeWidgetItem *Node) {
  if (!Node || IsPlaceholder(Node)) return;
  QString word;
  // NodeState drops the link variant, so a linked folder is described with the same words.
  switch (NodeState(Node)) {
    case 1: word = _("excluded"); break;
    case 2: word = _("partially excluded"); break;
    case 3: word = _("included"); break;
    case 4: word = _("partially included"); break;
    default: break;
  }
  ShowTypedMsg(_("Select subdirectories") + QStringLiteral("\r\n") + _("Subdirectory") +
                   QStringLiteral(": ") + Node->text(0) + QStringLiteral(" - ") + word,
               mdtCustom);
}

// ---- Showing an entry ----------------------------------------------------------------------

void TSubDirsPage::FillDirFilterList() {
  // Clearing also loses the selection and the current row; callers that need them set them again.
  DirFilterList->clear();
  DirFilterList->addItems(FForm->Task().MaskExprs);
}

void TSubDirsPage::SelectAppliedPatterns(const TExtensionList &Entry) {
  DirFilterList->clearSelection();
  for (int i = 0; i < DirFilterList->count(); ++i)
    if (Entry.DirMask.contains(DirFilterList->item(i)->text()))
      DirFilterList->item(i)->setSelected(true);
}

void TSubDirsPage::ShowSubDirSelection(TExtensionList &Entry, bool BuildTree) {
  if (DirFilterList->count() != FForm->Task().MaskExprs.size()) FillDirFilterList();
  // Comes before the patterns are applied, so that one deleted from the task can't tag folders any
  // more.
  DropUnknownDirMasks(Entry, FForm->Task().MaskExprs);
  SelectAppliedPatterns(Entry);
  // The choice between the two meanings of the tags exists in the normal mode only; for other
  // entries the buttons are hidden.
  const bool normal = Entry.SubDirMode == sdmNormal;
  rbExcludeDirs->setVisible(normal);
  rbIncludeDirs->setVisible(normal);
  const bool exists = DirectoryExistsXL(Entry.SPath);
  if (exists && DirectoryHasNoSubDirs(Entry.SPath)) {
    rbIncludeDirs->setEnabled(false);
  } else {
    rbIncludeDirs->setEnabled(true);
    rbIncludeDirs->setChecked(Entry.IncludeDirs);
    rbExcludeDirs->setChecked(!Entry.IncludeDirs);
  }
  // Patterns are applied in any case, but a tree is built only for a source that exists.
  ApplyDirMasks(Entry, true, BuildTree && exists);
}

void TSubDirsPage::ApplyDirMasks(TExtensionList &Entry, bool Tag, bool Rebuild) {
  // An entry without patterns skips the search and its status window.
  if (!Entry.DirMask.isEmpty()) {
    // A deep tree takes a while: the search runs beside the window.
    TExtensionList work(Entry.TmPeriod, Entry.SubDirMode);
    work.SPath = Entry.SPath;
    work.DirMask = Entry.DirMask;
    work.SubDirList = Entry.SubDirList;
    // The search must be over when this call returns, since it uses the local copy by reference
    // and the result is read next. The leading :: selects the free function; the plain name would
    // find this method. FStatusTitle is set only while a pattern button is at work.
    RunWithStatus(FForm, !FStatusTitle.isEmpty(), FStatusTitle, _("Applying directory filters"),
                  false, [&work, Tag](TProgressSink &) { ::ApplyDirMasks(work, Tag); });
    // Only the tags come back; the search never touches the entry itself.
    Entry.SubDirList = work.SubDirList;
  }
  if (Rebuild)
    BuildDirTree(Entry.SPath, Entry.SubDirList, Entry.IncludeDirs, Entry.SubDirMode != sdmNormal);
}

// ---- Handlers ------------------------------------------------------------------------------

void TSubDirsPage::rbExcludeDirsClick() {
  TExtensionList *entry = Entry();
  if (!entry) return;
  // The click has already switched the buttons, so they are set back to what the entry holds.
  if (FForm->UpdateBusy) {
    rbIncludeDirs->setChecked(entry->IncludeDirs);
    rbExcludeDirs->setChecked(!entry->IncludeDirs);
    return;
  }
  if (entry->SubDirMode != sdmNormal) return;
  // With the tag "/src/a/" a change to "Tagged only" turns "leave out a" into "take only a"; its
  // picture goes from 1 to 3.
  entry->IncludeDirs = rbIncludeDirs->isChecked();
  // The tags stay; they change their meaning.
  BuildDirTree(entry->SPath, entry->SubDirList, entry->IncludeDirs, false);
  FForm->Dirs->UpdateRow(FForm->Dirs->ShownRow());
  FForm->SetChanged();
  FForm->Dirs->ShowCurrentEntry(true, true, false);
}

QStringList TSubDirsPage::ChosenPatterns() const {
  QStringList chosen;
  for (int i = 0; i < DirFilterList->count(); ++i)
    if (DirFilterList->item(i)->isSelected()) chosen << DirFilterList->item(i)->text();
  return chosen.isEmpty() ? FForm->Task().MaskExprs : chosen;
}

void TSubDirsPage::EditDirFilterBtnClick() {
  // The dialog edits copies, so cancelling leaves the task and the list as they were.
  QStringList patterns = FForm->Task().MaskExprs;
  QString selected =
      DirFilterList->currentItem() ? DirFilterList->currentItem()->text() : QString();
  if (!SelectFromList(BottomLeftPos(EditDirFilterBtn), _("Patterns for directory selection"),
                      _("Text pattern:"), QString(),
                      TSelectOptions({soEdit, soOrder, soDelAll, soNoConfirm}), 1, tcNone,
                      QString(), patterns, selected))
    return;
  FForm->Task().MaskExprs = patterns;
  FillDirFilterList();
  if (TExtensionList *entry = Entry()) SelectAppliedPatterns(*entry);
  // Refilling the list dropped the current row, so it is looked up by its text; a pattern deleted
  // in the dialog is not found and no row becomes current.
  const QList<QListWidgetItem *> found = DirFilterList->findItems(selected, Qt::MatchExactly);
  if (!found.isEmpty()) DirFilterList->setCurrentItem(found.constFirst());
  FForm->SetChanged();
}

void TSubDirsPage::DirFilterListDblClick() {
  QListWidgetItem *item = DirFilterList->currentItem();
  if (!item) return;
  const QString old = item->text();
  QString text = old;
  // Cancelling and an unchanged text both end here, before the task is touched.
  if (!InputText(BottomLeftPos(DirFilterList), _("Directory filters"), _("Directory filters"),
                 false, text) ||
      text == old)
    return;
  QStringList &patterns = FForm->Task().MaskExprs;
  const qsizetype i = patterns.indexOf(old);
  if (i >= 0) patterns[i] = text;
  // Entries that applied the pattern go on applying it under its new text.
  for (TExtensionList &entry : FForm->Task().DirList) {
    // Entries refer to patterns by their text. Without this step DropUnknownDirMasks would take
    // the renamed pattern out of an entry the next time it is shown.
    const qsizetype m = entry.DirMask.indexOf(old);
    if (m >= 0) entry.DirMask[m] = text;
  }
  item->setText(text);
  item->setSelected(true);
  FForm->SetChanged();
}

void TSubDirsPage::PatternButtonClick(bool Apply) {
  TExtensionList *entry = Entry();
  if (!entry || FForm->Dirs->SelectedRow() < 0) return;
  FStatusTitle = _("Corvane - ") + FForm->laTaskName->text();
  // Clears the title on every way out, so that applying patterns when an entry is merely shown
  // runs with an empty one.
  const auto done = qScopeGuard([this] { FStatusTitle.clear(); });
  if (Apply) {
    // The patterns chosen replace those applied so far.
    ApplyDirMasks(*entry, false, false);
    // The old patterns have to be taken off before this line, because ApplyDirMasks reads them
    // from DirMask. That first call skips the rebuild, as the second one builds the tree anyway.
    entry->DirMask = ChosenPatterns();
    ApplyDirMasks(*entry, true, true);
    // With no row selected all patterns were applied, so the list now has to show them as
    // selected.
    SelectAppliedPatterns(*entry);
  } else {
    // Takes off all patterns, not just the chosen ones; ShowSubDirSelection then applies those
    // that remain. A folder matched by both a removed and a remaining pattern gets its tag back
    // that way.
    ApplyDirMasks(*entry, false, true);
    for (const QString &pattern : ChosenPatterns()) entry->DirMask.removeAll(pattern);
    ShowSubDirSelection(*entry, true);
  }
  FForm->Dirs->UpdateRow(FForm->Dirs->ShownRow());
  FForm->Dirs->ShowCurrentEntry(FForm->NoAutoUpdate, true, false);
  FForm->SetChanged();
}

void TSubDirsPage::ApplyDirFilterBtnClick() { PatternButtonClick(true); }

void TSubDirsPage::RemDirFilterBtnClick() { PatternButtonClick(false); }

void TSubDirsPage::itmShowfilesClick() {
  QTreeWidgetItem *node = DirTreeView->currentItem();
  // A placeholder stands for no folder, so there are no files to show for it.
  if (node && !IsPlaceholder(node)) ShowDirectoryFiles(QString(), GetNodePath(node));
}
