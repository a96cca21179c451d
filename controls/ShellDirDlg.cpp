/*
 * Lets the user pick a folder from a lazily read tree, a typed path or a history, with an optional
 * file list beside the tree. Tree nodes carry both a path to show and a local folder to read,
 * which lets network shares keep their "//server/share" form. Selecting a node runs
 * ShellTreeViewChange, which updates the list, path field and OK button; typing runs the other way
 * and moves the tree, with FTyping keeping the typed text intact. One dialog instance is reused by
 * the free functions; it loads its state on creation and saves it each time it closes.
 */
#include "ShellDirDlg.h"

#include "CvUtils.h"
#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "FileUtils.h"
#include "HistoryList.h"
#include "ImageLoader.h"
#include "IniFileUtils.h"
#include "InputString.h"
#include "IconButtons.h"
#include "MountTable.h"
#include "NativeNames.h"
#include "NetworkMount.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "VolumeInfo.h"
#include "WinDevUtils.h"
#include "WinShell.h"
#include "WinUtils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeDatabase>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {

// PathRole is the path shown and returned, LocalRole the folder actually read. FsRole marks nodes
// that can be chosen as folders, and FilledRole says that the children have been read. The file
// list reuses FsRole to mark its folder rows.
enum TNodeRole { PathRole = Qt::UserRole, LocalRole, FsRole, FilledRole };

// Icons of the tree.
const QStringList kTreeIcons = {QStringLiteral("folder"),          QStringLiteral("computer"),
                                QStringLiteral("network"),         QStringLiteral("desktop"),
                                QStringLiteral("documents"),       QStringLiteral("drive"),
                                QStringLiteral("drive-removable"), QStringLiteral("folder-network"),
                                QStringLiteral("doc-save-zip"),    QStringLiteral("home")};

// Both enums index the icon lists SVGImgLst24 and SVGImgLst48 built in the dialog's constructor
// and must follow their order.
enum TGlyph24 { glHome, glUp, glNew, glOk, glCancel };
enum TGlyph48 { glDesktop, glDocuments, glComputer, glNetwork };

// Limits the history in memory, in the drop-down list and in the ini file alike.
constexpr int kMaxHistory = 15;
constexpr int kDesignWidth = 801;
constexpr int kDesignHeight = 444;

// Clean form of a path; a share path keeps its two leading slashes.
QString CleanPath(const QString &Path) {
  if (Path.isEmpty()) return Path;
  if (IsSharePath(Path)) {
    // QDir::cleanPath would reduce the leading double slash to one, so it is cut off first and put
    // back afterwards: "//srv/share/../data/" is cleaned as "srv/share/../data/" and returns as
    // "//srv/data".
    const QString rest = QDir::cleanPath(Path.mid(2));
    return QStringLiteral("//") + (rest.startsWith(u'/') ? rest.mid(1) : rest);
  }
  return QDir::cleanPath(Path);
}

bool FolderExists(const QString &Path) {
  // A share is tested through the folder it is mounted on; if there is no such folder it counts as
  // missing.
  const QString local = LocalFolderOf(Path);
  return !local.isEmpty() && QFileInfo(local).isDir();
}

// Mount points that hold the system's own file systems, not the user's
// volumes.
bool IsSystemMount(const QString &MountPoint) {
  // Removable media are commonly mounted below /run/media, so that branch is exempt:
  // "/run/user/1000" is a system mount, "/run/media/me/stick" is not.
  for (const char *p : {"/proc", "/sys", "/dev", "/run"})
    if (PathIsAtOrBelow(MountPoint, QLatin1String(p)) &&
        !PathIsAtOrBelow(MountPoint, QStringLiteral("/run/media")))
      return true;
  return false;
}

// A volume labelled "Data" at /mnt/data reads "Data (/mnt/data)". Without a label the last folder
// name is used, or the root caption for "/", which has no folder name.
QString VolumeCaption(const VolumeFacts &v) {
  QString name = v.Label;
  if (name.isEmpty())
    name = v.MountPoint == QLatin1String("/") ? DT_("Root folder") : GetLastDirName(v.MountPoint);
  return name + QStringLiteral(" (") + v.MountPoint + QLatin1Char(')');
}

// A null item just clears the selection and the current item. The tree's selection signal can fire
// in between while nothing is selected, so its handler has to cope with that.
void SetSelectedItem(QTreeWidget *Tree, QTreeWidgetItem *Item) {
  Tree->clearSelection();
  Tree->setCurrentItem(Item);
  if (Item) {
    Item->setSelected(true);
    Tree->scrollToItem(Item);
  }
}

}  // namespace

// ---- Free functions ------------------------------------------------------------

QString FreeSpaceText(const QString &Path) {
  if (Path.isEmpty()) return {};
  const QString dir = AddTrailingDelimiter(Path);
  const qint64 total = GetDiskTotalBytes(dir);
  // A total of zero or less means that the size could not be determined; the text stays empty
  // instead of showing a meaningless figure.
  if (total <= 0) return {};
  return SizeToStr(GetDiskFreeBytes(dir), false) + DT_(" free of ") + SizeToStr(total, false);
}

// Ordinary paths are returned unchanged. For a share the mount table is loaded on each call, so
// mounts made while the dialog is open are taken into account.
QString LocalFolderOf(const QString &Path) {
  if (!IsSharePath(Path)) return Path;
  return ShareLocalPath(Path, MountTable::Load());
}

// True means that no deletion failed, which includes the cases where there was nothing to delete.
// The counters are reset first, so the caller gets zeros on the early returns.
bool DeleteFolderTree(const QString &Dir, int &Dirs, int &Files) {
  Dirs = Files = 0;
  struct stat st {};
  const QByteArray name = EncodeFileName(Dir);
  // lstat looks at the name itself. With stat a link to a folder would look like that folder, and
  // the link test below would not match.
  if (lstat(name.constData(), &st) != 0) return true;  // nothing there
  if (S_ISLNK(st.st_mode)) {
    // The chosen folder is a link: the link goes, the folder it points to
    // (in another tree) stays as it is.
    if (unlink(name.constData()) != 0) return false;
    Files = 1;
    return true;
  }
  if (!S_ISDIR(st.st_mode)) return true;
  TDeleteCounters c;
  const bool ok = DeleteDirTree(Dir, true, &c);
  // The counters are handed over after a failure too and then tell how far the deletion got.
  Dirs = c.Dirs;
  Files = c.Files;
  return ok;
}

// ---- TShellTreeView -------------------------------------------------------------

TShellTreeView::TShellTreeView(QWidget *parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setUniformRowHeights(true);
  FIcons = new TSvgIconList(kTreeIcons, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {FIcons});
  // Opening a node reads its folder at that moment. Building a root therefore costs one level, not
  // a walk through the whole disk.
  connect(this, &QTreeWidget::itemExpanded, this, &TShellTreeView::Populate);
}

// A missing node and a grouping node such as "Computer" both give an empty path; FindNode and
// SelectedIsRoot use this to recognise groups.
QString TShellTreeView::PathOf(const QTreeWidgetItem *Item) {
  return Item ? Item->data(0, PathRole).toString() : QString();
}

QString TShellTreeView::LocalPathOf(const QTreeWidgetItem *Item) {
  return Item ? Item->data(0, LocalRole).toString() : QString();
}

bool TShellTreeView::IsFileSystem(const QTreeWidgetItem *Item) {
  return Item && Item->data(0, FsRole).toBool();
}

// Without a parent the node is added at the top level. In both cases the tree owns it from then
// on, and it is appended behind its existing siblings.
QTreeWidgetItem *TShellTreeView::NewNode(QTreeWidgetItem *Parent, const QString &Caption,
                                         const QString &Path, const QString &Local,
                                         const QString &Icon, bool FileSystem) {
  auto *item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(this);
  item->setText(0, Caption);
  item->setToolTip(0, Path);
  item->setData(0, PathRole, Path);
  item->setData(0, LocalRole, Local);
  item->setData(0, FsRole, FileSystem);
  item->setIcon(0, FIcons->Icon(FIcons->IndexOf(Icon)));
  // Folders are read when they are opened; until then they may have some.
  const bool lazy = FileSystem && !Local.isEmpty();
  // Groups and zip files count as filled from the start, so Populate leaves them alone. Unread
  // folders show an expander although they have no children yet; otherwise the user could not open
  // them.
  item->setData(0, FilledRole, !lazy);
  item->setChildIndicatorPolicy(lazy ? QTreeWidgetItem::ShowIndicator
                                     : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  return item;
}

// A null Parent puts the nodes at the top level, as the rfMyComputer root does; the desktop root
// passes its "Computer" group.
void TShellTreeView::AddComputerNodes(QTreeWidgetItem *Parent) {
  const QString home = QDir::homePath();
  NewNode(Parent, DT_("Home folder") + QStringLiteral(" (") + home + QLatin1Char(')'), home, home,
          QStringLiteral("home"), true);
  for (const VolumeFacts &v : VolumeSystem::Current()->Volumes()) {
    // File systems of unknown kind (no device, no network) are no volumes
    // of the user.
    if (IsSystemMount(v.MountPoint) || !QFileInfo(v.MountPoint).isDir() ||
        (v.Kind == VolumeKind::Unknown && v.MountPoint != QLatin1String("/")))
      continue;
    // The kind selects just the icon; every volume listed here is an ordinary folder node whose
    // shown and local paths are equal.
    QString icon = QStringLiteral("drive");
    if (v.Kind == VolumeKind::Removable || v.Kind == VolumeKind::Optical)
      icon = QStringLiteral("drive-removable");
    else if (v.Kind == VolumeKind::Network)
      icon = QStringLiteral("folder-network");
    NewNode(Parent, VolumeCaption(v), v.MountPoint, v.MountPoint, icon, true);
  }
}

void TShellTreeView::AddNetworkNodes(QTreeWidgetItem *Parent) {
  for (const VolumeFacts &v : VolumeSystem::Current()->Volumes()) {
    // The volume list holds local disks as well, so other kinds are skipped, as are mount points
    // that are not accessible as folders.
    if (v.Kind != VolumeKind::Network || !QFileInfo(v.MountPoint).isDir()) continue;
    // A share mounted by the kernel is picked in its "//server/share" form.
    const QString path = IsSharePath(v.Source) ? CleanPath(v.Source) : v.MountPoint;
    // The two paths may differ here: a share //nas/music mounted on /mnt/music is shown and
    // returned as //nas/music but read from /mnt/music. Its children inherit both forms.
    NewNode(Parent, v.Source + QStringLiteral(" (") + v.MountPoint + QLatin1Char(')'), path,
            v.MountPoint, QStringLiteral("folder-network"), true);
  }
  // Connections of gvfs, exposed as folders of its FUSE mount.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // Without a session runtime folder there is no place to look for the gvfs mount, and the kernel
  // mounts above remain the whole result.
  if (runtime.isEmpty()) return;
  const QDir gvfs(runtime + QStringLiteral("/gvfs"));
  for (const QString &name : gvfs.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    // These connections are reached through their FUSE folder, so both paths of the node are the
    // same local one.
    const QString local = gvfs.filePath(name);
    NewNode(Parent, name, local, local, QStringLiteral("folder-network"), true);
  }
}

// Throws away all nodes and builds the chosen root anew. Node pointers from before the call are
// invalid, and the new tree has no selection, so a caller has to select a node or refresh the
// dialog itself.
void TShellTreeView::SetRoot(TShellRoot Root) {
  FRoot = Root;
  clear();
  switch (Root) {
    case rfDesktop: {
      const QString home = QDir::homePath();
      const QString desktop = GetDesktopFolder();
      // If the desktop folder is the home folder itself, or does not exist, it is left out;
      // otherwise the home folder would be listed twice. The documents folder below is treated the
      // same way.
      if (!desktop.isEmpty() && desktop != home && QFileInfo(desktop).isDir())
        NewNode(nullptr, DT_("Desktop"), desktop, desktop, QStringLiteral("desktop"), true);
      NewNode(nullptr, DT_("Home folder"), home, home, QStringLiteral("home"), true);
      const QString docs = GetDocumentsFolder();
      if (!docs.isEmpty() && docs != home && QFileInfo(docs).isDir())
        NewNode(nullptr, DT_("Documents"), docs, docs, QStringLiteral("documents"), true);
      // The group has neither path nor local folder and is not a file system node, so it can be
      // opened but not chosen.
      AddComputerNodes(NewNode(nullptr, DT_("Computer"), QString(), QString(),
                               QStringLiteral("computer"), false));
      AddNetworkNodes(
          NewNode(nullptr, DT_("Network"), QString(), QString(), QStringLiteral("network"), false));
      break;
    }
    case rfPersonal: {
      QString docs = GetDocumentsFolder();
      // The personal root needs one usable node, so it falls back to the home folder.
      if (docs.isEmpty() || !QFileInfo(docs).isDir()) docs = QDir::homePath();
      NewNode(nullptr, GetLastDirName(docs), docs, docs, QStringLiteral("documents"), true);
      break;
    }
    case rfMyComputer: AddComputerNodes(nullptr); break;
    case rfNetwork: AddNetworkNodes(nullptr); break;
  }
  // Leaves the choice open: what is selected next is up to the caller's SetPath or the user's
  // click.
  clearSelection();
  setCurrentItem(nullptr);
}

// Reads one folder level and does nothing if that has already happened. To read a folder again,
// FilledRole has to be set back to false first, as RefreshSelected and SetPath do.
void TShellTreeView::Populate(QTreeWidgetItem *Item) {
  if (!Item || Item->data(0, FilledRole).toBool()) return;
  Item->setData(0, FilledRole, true);
  // Old children are deleted together with everything below them, so pointers to them must not be
  // kept across a repeated read.
  qDeleteAll(Item->takeChildren());
  const QString path = PathOf(Item);
  const QString local = LocalPathOf(Item);
  const QDir dir(local);
  QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
  if (FShowHidden) filters |= QDir::Hidden | QDir::System;
  const QDir::SortFlags sort = QDir::Name | QDir::IgnoreCase | QDir::LocaleAware;
  // Both path forms grow in step: below //nas/music, read from /mnt/music, the folder Live gets
  // the path //nas/music/Live and the local path /mnt/music/Live.
  for (const QString &name : dir.entryList(filters, sort))
    NewNode(Item, name, JoinPath(path, name), JoinPath(local, name), QStringLiteral("folder"),
            true);
  // Zip files are added after the folders as nodes that are no file system: they are visible, but
  // cannot be opened or confirmed with OK.
  if (FShowZip) {
    QDir::Filters files = QDir::Files;
    if (FShowHidden) files |= QDir::Hidden | QDir::System;
    for (const QString &name : dir.entryList({QStringLiteral("*.zip")}, files, sort))
      NewNode(Item, name, JoinPath(path, name), JoinPath(local, name),
              QStringLiteral("doc-save-zip"), false);
  }
  // From now on the expander depends on real children, so a folder found to be empty loses it.
  Item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QTreeWidgetItem *TShellTreeView::FindNode(const QList<QTreeWidgetItem *> &Nodes,
                                          const QString &Path) {
  // The deepest node whose path holds Path; grouping nodes are searched.
  QTreeWidgetItem *best = nullptr;
  // A hit inside a group is returned at once, ahead of the matches collected at this level. Among
  // these the longest path wins: for /home/me/doc the node /home/me beats "/". The delimiter added
  // for the comparison keeps /home/me from matching /home/me2.
  for (QTreeWidgetItem *n : Nodes) {
    const QString p = PathOf(n);
    if (p.isEmpty()) {
      QList<QTreeWidgetItem *> children;
      for (int i = 0; i < n->childCount(); ++i) children << n->child(i);
      if (QTreeWidgetItem *found = FindNode(children, Path)) return found;
      continue;
    }
    if ((Path == p || Path.startsWith(AddTrailingDelimiter(p))) &&
        (!best || p.size() > PathOf(best).size()))
      best = n;
  }
  QTreeWidgetItem *cur = best;
  // Goes down one folder per round, reading each level on the way, until the path of the node
  // equals Path. The comparison is by exact text, so Path has to be in the form that CleanPath
  // gives.
  while (cur && PathOf(cur) != Path) {
    // Zip files and groups have no folder level to descend into.
    if (!IsFileSystem(cur)) return nullptr;
    Populate(cur);
    const QString base = AddTrailingDelimiter(PathOf(cur));
    // With the node /home/me and the target /home/me/doc/x, base is "/home/me/", name "doc" and
    // want "/home/me/doc".
    const QString name = Path.mid(base.size()).section(u'/', 0, 0);
    const QString want = base + name;
    QTreeWidgetItem *next = nullptr;
    for (int i = 0; i < cur->childCount() && !next; ++i)
      if (PathOf(cur->child(i)) == want) next = cur->child(i);
    if (!next) {
      // A folder the listing left out (hidden, or not readable there).
      const QString local = JoinPath(LocalPathOf(cur), name);
      if (!QFileInfo(local).isDir()) return nullptr;
      // The extra node goes behind the sorted ones and lasts until the parent is read again.
      next = NewNode(cur, name, want, local, QStringLiteral("folder"), true);
    }
    cur = next;
  }
  return cur;
}

// Selects the node for a path within the current root, reading folders as needed. False means that
// the path is empty or not reachable there; the selection then stays as it was, and SelectTreePath
// tries another root.
bool TShellTreeView::SetPath(const QString &Path) {
  const QString target = CleanPath(Path);
  if (target.isEmpty()) return false;
  QList<QTreeWidgetItem *> tops;
  for (int i = 0; i < topLevelItemCount(); ++i) tops << topLevelItem(i);
  if (IsSharePath(target)) {
    // The node of the share's local folder is shown in the share's form.
    const QString share = ShareRootOf(target);
    const QString localRoot = CleanPath(LocalFolderOf(share));
    QList<QTreeWidgetItem *> nodes = tops;
    // Candidates are the top nodes and their direct children, which covers volumes listed at the
    // top level as well as those inside a group.
    for (QTreeWidgetItem *t : tops)
      for (int i = 0; i < t->childCount(); ++i) nodes << t->child(i);
    // An empty local root, as for a share that is not mounted, must not match: groups have an
    // empty local path too and would be turned into the share. Nodes already in share form are
    // skipped, so they are not read again.
    for (QTreeWidgetItem *n : nodes)
      if (!localRoot.isEmpty() && LocalPathOf(n) == localRoot && PathOf(n) != share) {
        n->setData(0, PathRole, share);
        n->setToolTip(0, share);
        // Children read earlier still carry paths in the local form. Reading them again gives them
        // share paths, without which FindNode could not follow the target.
        n->setData(0, FilledRole, false);
        Populate(n);
      }
  }
  QTreeWidgetItem *node = FindNode(tops, target);
  if (!node) return false;
  // Expanding the ancestors makes the node visible. They are already marked as filled at this
  // point, so the expansion does not read them again and the node stays valid.
  for (QTreeWidgetItem *p = node->parent(); p; p = p->parent()) p->setExpanded(true);
  SetSelectedItem(this, node);
  return true;
}

// Goes by the selection, not by the current item, since the two can differ.
QString TShellTreeView::Path() const {
  const QList<QTreeWidgetItem *> sel = selectedItems();
  return sel.isEmpty() ? QString() : PathOf(sel.first());
}

QString TShellTreeView::LocalPath() const {
  const QList<QTreeWidgetItem *> sel = selectedItems();
  return sel.isEmpty() ? QString() : LocalPathOf(sel.first());
}

bool TShellTreeView::SelectedIsFileSystem() const {
  const QList<QTreeWidgetItem *> sel = selectedItems();
  return !sel.isEmpty() && IsFileSystem(sel.first());
}

// Counts as root: a top node, a group, and an entry directly inside a group, for example a volume
// below "Computer". No selection counts as root too. The dialog uses this to keep such entries
// from being deleted.
bool TShellTreeView::SelectedIsRoot() const {
  const QList<QTreeWidgetItem *> sel = selectedItems();
  if (sel.isEmpty()) return true;
  const QTreeWidgetItem *item = sel.first();
  return !item->parent() || PathOf(item).isEmpty() || PathOf(item->parent()).isEmpty();
}

// Reads the selected folder again and keeps the node itself along with its expanded state. Deeper
// nodes are created anew, so subfolders that were open are closed afterwards.
void TShellTreeView::RefreshSelected() {
  const QList<QTreeWidgetItem *> sel = selectedItems();
  if (sel.isEmpty()) return;
  QTreeWidgetItem *item = sel.first();
  if (!IsFileSystem(item) || LocalPathOf(item).isEmpty()) return;
  const bool expanded = item->isExpanded();
  item->setExpanded(false);
  item->setData(0, FilledRole, false);
  // Has to run before the node is expanded again: it marks the node as filled, so the expansion
  // signal does not cause a second read.
  Populate(item);
  item->setExpanded(expanded);
}

// ---- TShellListView -------------------------------------------------------------

TShellListView::TShellListView(QWidget *parent) : QTreeWidget(parent) {
  FIcons = new TSvgIconList({QStringLiteral("folder"), QStringLiteral("doc")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {FIcons});
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setHeaderLabels({DT_("Name"), DT_("Size"), DT_("Type"), DT_("Date modified")});
  // Matches the right-aligned sizes that SetFolder puts into this column.
  headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
}

bool TShellListView::IsFolder(const QTreeWidgetItem *Item) {
  return Item && Item->data(0, FsRole).toBool();
}

// Rebuilds the rows from a local folder; an empty name just clears them. FFolder is stored in
// either case, so that the dialog can see whether the list already shows the folder it needs.
void TShellListView::SetFolder(const QString &Folder) {
  FFolder = Folder;
  clear();
  if (Folder.isEmpty()) return;
  QDir::Filters filters = QDir::Files;
  if (FShowFolders) filters |= QDir::Dirs | QDir::NoDotAndDotDot;
  if (FShowHidden) filters |= QDir::Hidden | QDir::System;
  const QMimeDatabase mime;
  const QLocale locale;
  const QFileInfoList files = QDir(Folder).entryInfoList(
      filters, QDir::DirsFirst | QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
  for (const QFileInfo &fi : files) {
    const bool folder = fi.isDir();
    // Zip files appear here only if FShowZip is set. Execute gives the tree the opposite setting,
    // so they turn up in one of the two views.
    if (!folder && !FShowZip && fi.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0)
      continue;
    auto *item = new QTreeWidgetItem(this);
    item->setText(0, fi.fileName());
    item->setData(0, FsRole, folder);
    item->setIcon(0, FIcons->Icon(folder ? 0 : 1));
    if (!folder) item->setText(1, FormatSize(fi.size()));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // The type is determined from the file name alone, which avoids opening each file in a large
    // or remote folder.
    item->setText(2, folder ? DT_("Folder")
                            : mime.mimeTypeForFile(fi, QMimeDatabase::MatchExtension).comment());
    item->setText(3, locale.toString(fi.lastModified(), QLocale::ShortFormat));
  }
}

// The name column gets what the others leave over: 12 + 15 + 17 = 44 characters are reserved. At
// 640 pixels and 8 per character there are 80 characters, so the name gets 36, or 288 pixels. In a
// narrow list it keeps 16 characters and the columns may exceed the view.
void TShellListView::FitColumns() {
  const int cw = qMax(1, fontMetrics().averageCharWidth());
  const int chars = viewport()->width() / cw;
  setColumnWidth(0, qMax(16, chars - 44) * cw);
  setColumnWidth(1, 12 * cw);
  setColumnWidth(2, 15 * cw);
  setColumnWidth(3, 17 * cw);
}

// ---- TShellDirDialog ------------------------------------------------------------

TShellDirDialog::TShellDirDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("ShellDirDialog"));
  setWindowTitle(DT_("Select directory"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  SVGImgLst24 = new TSvgIconList(
      {QStringLiteral("home"), QStringLiteral("folder-up"), QStringLiteral("folder-new"),
       QStringLiteral("ok"), QStringLiteral("cancel")},
      24, this);
  SVGImgLst48 = new TSvgIconList({QStringLiteral("desktop"), QStringLiteral("documents"),
                                  QStringLiteral("computer"), QStringLiteral("network")},
                                 48, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {SVGImgLst24, SVGImgLst48});

  auto *main = new QHBoxLayout(this);
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Splitter->setChildrenCollapsible(false);
  main->addWidget(Splitter);

  PanelLeft = new QWidget(Splitter);
  PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
  auto *left = new QVBoxLayout(PanelLeft);
  left->setContentsMargins(0, 0, 0, 0);
  auto *top = new QHBoxLayout;
  panRoot = new QWidget(PanelLeft);
  panRoot->setObjectName(QStringLiteral("panRoot"));
  auto *roots = new QVBoxLayout(panRoot);
  roots->setContentsMargins(0, 0, 0, 0);
  // The four root buttons share one group index and differ by name, caption and icon.
  auto rootButton = [this, roots](const char *Name, const QString &Caption, int Glyph) {
    auto *b = new IconSpeedButton(panRoot);
    b->setObjectName(QLatin1String(Name));
    b->SetImages(SVGImgLst48);
    b->SetImageIndex(Glyph);
    b->SetCaption(Caption);
    b->SetLayout(blGlyphTop);
    b->SetGroupIndex(1);
    b->SetFlat(true);
    // The ampersand marks the shortcut letter in a caption and would show up as a character in the
    // tooltip.
    b->setToolTip(QString(Caption).remove(u'&'));
    b->setFixedSize(88, 76);
    roots->addWidget(b);
    return b;
  };
  spbDesktop = rootButton("spbDesktop", DT_("Desktop"), glDesktop);
  spbMyFiles = rootButton("spbMyFiles", DT_("Documents"), glDocuments);
  spbComputer = rootButton("spbComputer", DT_("Computer"), glComputer);
  spbNetwork = rootButton("spbNetwork", DT_("Network"), glNetwork);
  roots->addStretch(1);
  ShellTreeView = new TShellTreeView(PanelLeft);
  ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
  top->addWidget(panRoot);
  top->addWidget(ShellTreeView, 1);
  left->addLayout(top, 1);

  auto *Panel1 = new QWidget(PanelLeft);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto *bottom = new QGridLayout(Panel1);
  bottom->setContentsMargins(0, 0, 0, 0);
  Label1 = new QLabel(DT_("Directory:"), Panel1);
  auto smallButton = [this, Panel1](const char *Name, const QString &Hint, int Glyph) {
    auto *b = new IconSpeedButton(Panel1);
    b->setObjectName(QLatin1String(Name));
    b->SetImages(SVGImgLst24);
    b->SetImageIndex(Glyph);
    b->SetFlat(true);
    b->setToolTip(Hint);
    b->setFixedSize(32, 32);
    return b;
  };
  spbHome = smallButton("spbHome", DT_("Go to default folder"), glHome);
  spbUp = smallButton("spbUp", DT_("One folder up"), glUp);
  spbNew = smallButton("spbNew", DT_("Create new folder"), glNew);
  cbxFiles = new QCheckBox(DT_("Show files"), Panel1);
  cbxFiles->setObjectName(QStringLiteral("cbxFiles"));
  auto *row0 = new QHBoxLayout;
  row0->addWidget(Label1);
  row0->addStretch(1);
  row0->addWidget(spbHome);
  row0->addWidget(spbUp);
  row0->addWidget(spbNew);
  row0->addSpacing(12);
  row0->addWidget(cbxFiles);
  bottom->addLayout(row0, 0, 0);
  cbxSelectedDir = new THistoryCombo(Panel1);
  cbxSelectedDir->setObjectName(QStringLiteral("cbxSelectedDir"));
  cbxSelectedDir->SetAutoUpdate(false);
  cbxSelectedDir->SetMaxItems(kMaxHistory);
  cbxSelectedDir->setMaxVisibleItems(kMaxHistory);
  cbxSelectedDir->setToolTip(DT_("Directory"));
  // Paths differ by case: the history completes as typed, never inline.
  auto *completer = new QCompleter(cbxSelectedDir->model(), cbxSelectedDir);
  completer->setCaseSensitivity(Qt::CaseSensitive);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  cbxSelectedDir->setCompleter(completer);
  Label1->setBuddy(cbxSelectedDir);
  bottom->addWidget(cbxSelectedDir, 1, 0);
  laVolHint = new QLabel(Panel1);
  laVolHint->setObjectName(QStringLiteral("laVolHint"));
  // The modal result is 0, so the button does not close the dialog by itself: btbOKClick has to
  // put the path into the history first.
  btbOK = NewDialogButton(Panel1, "btbOK", DT_("OK"), SVGImgLst24, glOk, 0);
  btbOK->SetDefault(true);
  btbCancel = NewDialogButton(Panel1, "btbCancel", DT_("Cancel"), SVGImgLst24, glCancel, mrCancel);
  btbCancel->SetCancel(true);
  auto *row2 = new QHBoxLayout;
  row2->addWidget(laVolHint, 1);
  row2->addWidget(btbOK);
  row2->addWidget(btbCancel);
  bottom->addLayout(row2, 2, 0);
  left->addWidget(Panel1);

  PanelRight = new QWidget(Splitter);
  PanelRight->setObjectName(QStringLiteral("PanelRight"));
  auto *right = new QVBoxLayout(PanelRight);
  right->setContentsMargins(0, 0, 0, 0);
  ShellListView = new TShellListView(PanelRight);
  ShellListView->setObjectName(QStringLiteral("ShellListView"));
  right->addWidget(ShellListView);
  Splitter->addWidget(PanelLeft);
  Splitter->addWidget(PanelRight);
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 0);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  itmCreate = PopupMenu->addAction(DT_("Create folder"));
  itmDelete = PopupMenu->addAction(DT_("Delete folder"));
  PopupMenu->addSeparator();
  itmUpdate = PopupMenu->addAction(DT_("Update"));
  cancel1 = PopupMenu->addAction(DT_("Cancel"));

  resize(kDesignWidth, kDesignHeight);
  // Gives both panels their starting widths; the ini file and Execute may change them before the
  // dialog is shown.
  ApplyWidths(true);
  PlaceForm(this, QPoint(-1, 0));

  connect(spbDesktop, &IconSpeedButton::clicked, this, [this] { SetRoot(rfDesktop); });
  connect(spbMyFiles, &IconSpeedButton::clicked, this, [this] { SetRoot(rfPersonal); });
  connect(spbComputer, &IconSpeedButton::clicked, this, [this] { SetRoot(rfMyComputer); });
  connect(spbNetwork, &IconSpeedButton::clicked, this, [this] { SetRoot(rfNetwork); });
  connect(spbHome, &IconSpeedButton::clicked, this, &TShellDirDialog::spbHomeClick);
  connect(spbUp, &IconSpeedButton::clicked, this, &TShellDirDialog::spbUpClick);
  connect(spbNew, &IconSpeedButton::clicked, this, &TShellDirDialog::spbNewClick);
  connect(itmCreate, &QAction::triggered, this, &TShellDirDialog::spbNewClick);
  connect(itmDelete, &QAction::triggered, this, &TShellDirDialog::itmDeleteClick);
  connect(itmUpdate, &QAction::triggered, this, &TShellDirDialog::RefreshSelected);
  connect(btbOK, &QPushButton::clicked, this, &TShellDirDialog::btbOKClick);
  // LoadFromIni sets the check box while the dialog is hidden, and that must not rearrange the
  // panels. Execute applies the state on its own.
  connect(cbxFiles, &QCheckBox::toggled, this, [this](bool On) {
    if (isVisible()) ShowFileView(On);
  });
  // textEdited reports just the user's typing. The handlers also set the text from the tree, and
  // with textChanged each of these changes would come back here and move the tree again.
  connect(cbxSelectedDir->lineEdit(), &QLineEdit::textEdited, this,
          &TShellDirDialog::cbxSelectedDirChange);
  // Moving the tree can replace the text by the path of the selected node, so the chosen entry is
  // put back afterwards and OK is enabled according to it.
  connect(cbxSelectedDir, qOverload<int>(&QComboBox::activated), this, [this](int Index) {
    const QString entry = cbxSelectedDir->itemText(Index);
    GoToDirectory(entry);
    cbxSelectedDir->setEditText(entry);
    btbOK->setEnabled(FolderExists(entry));
  });
  connect(ShellTreeView, &QTreeWidget::itemSelectionChanged, this,
          &TShellDirDialog::ShellTreeViewChange);
  connect(ShellTreeView, &QWidget::customContextMenuRequested, this,
          &TShellDirDialog::PopupMenuPopup);
  connect(Splitter, &QSplitter::splitterMoved, this, &TShellDirDialog::SetColumns);

  // Key preview: the dialog sees the keys before its controls.
  for (QWidget *w : findChildren<QWidget *>())
    if (w->window() == this) w->installEventFilter(this);
}

TShellDirDialog::~TShellDirDialog() = default;

// The names are stored even if the file does not exist yet, so that SaveStateToIni can create it
// later. Without a file or section the built-in sizes stay.
void TShellDirDialog::LoadFromIni(const QString &IniName, const QString &Section) {
  FIniName = IniName;
  FIniSection = Section;
  if (IniName.isEmpty() || Section.isEmpty() || !QFileInfo::exists(IniName)) return;
  try {
    const TMemIniFile ini(IniName);
    // Emptied after the file has been opened, so that an exception on opening leaves the history
    // alone.
    DirList.clear();
    for (int i = 0; i < kMaxHistory; ++i) {
      // The keys run from History0, the most recent entry, to History14; gaps are skipped.
      const QString s = ini.ReadString(Section, QStringLiteral("History%1").arg(i), QString());
      if (!s.isEmpty()) DirList << s;
    }
    // A top position of 0, which is also the value for a missing key, means that no position was
    // stored and selects the default placement.
    const int topY = ini.ReadInteger(Section, QStringLiteral("Top"), 0);
    const int leftX = ini.ReadInteger(Section, QStringLiteral("Left"), x());
    // Lower limits keep a panel usable even if a tiny width was stored: a DirWidth of 20 becomes
    // 100.
    FDirWidth = qMax(100, ini.ReadInteger(Section, QStringLiteral("DirWidth"), FDirWidth));
    FFileWidth = qMax(50, ini.ReadInteger(Section, QStringLiteral("FileWidth"), FFileWidth));
    ApplyWidths(PanelRight->isVisibleTo(this));
    cbxFiles->setChecked(ini.ReadBool(Section, QStringLiteral("Fileview"), false));
    if (topY == 0)
      PlaceForm(this, QPoint(-1, -1));
    else
      PlaceForm(this, QPoint(leftX, topY));
  } catch (const Exception &) {
    // An unreadable file leaves the dialog as it was.
  }
}

// Failures are swallowed, because this runs on every closing and must not keep the dialog from
// closing.
void TShellDirDialog::SaveStateToIni() {
  if (FIniName.isEmpty() || FIniSection.isEmpty()) return;
  try {
    TakeWidths();
    TMemIniFile ini(FIniName);
    // Clears the section so that history keys beyond the present number of entries do not survive.
    // Any other key in this section is lost as well.
    ini.EraseSection(FIniSection);
    for (int i = 0; i < DirList.size(); ++i)
      ini.WriteString(FIniSection, QStringLiteral("History%1").arg(i), DirList.at(i));
    ini.WriteInteger(FIniSection, QStringLiteral("Top"), y());
    ini.WriteInteger(FIniSection, QStringLiteral("Left"), x());
    ini.WriteInteger(FIniSection, QStringLiteral("DirWidth"), FDirWidth);
    ini.WriteInteger(FIniSection, QStringLiteral("FileWidth"), FFileWidth);
    ini.WriteBool(FIniSection, QStringLiteral("Fileview"), cbxFiles->isChecked());
    ini.UpdateFile();
  } catch (const Exception &) {
    // The state is only lost for this time.
  }
}

void TShellDirDialog::ResetPosition() { move(50, 50); }

// Keeps the history in order of last use without duplicates. A known folder moves to the front;
// with 15 entries a new one pushes out the last, so the count stays at 15.
void TShellDirDialog::AddDirToHistory(const QString &Dir) {
  if (Dir.isEmpty()) return;
  // Folders differ by case on Linux: an entry is the same only as spelt.
  const int i = int(DirList.indexOf(Dir));
  if (i < 0) {
    if (DirList.size() > kMaxHistory - 1) DirList.removeLast();
    DirList.insert(0, Dir);
  } else if (i > 0) {
    DirList.move(i, 0);
  }
  cbxSelectedDir->AssignList(DirList);
}

// Afterwards the most recent remaining entry is shown in the field, if there is one.
void TShellDirDialog::RemoveDirFromHistory(const QString &Dir) {
  DirList.removeAll(Dir);
  cbxSelectedDir->AssignList(DirList);
  if (cbxSelectedDir->count() > 0) cbxSelectedDir->setCurrentIndex(0);
}

void TShellDirDialog::PressRootButton(IconSpeedButton *Button) { Button->SetDown(true); }

void TShellDirDialog::SetRoot(TShellRoot Root) {
  ShellTreeView->SetRoot(Root);
  // Called directly because the selection signal does not come if nothing was selected before the
  // change of root.
  ShellTreeViewChange();
}

// Tries the current root first and then the computer root, which lists the mounted volumes. Shares
// skip the second try. If both fail the selection may be empty, which callers must allow for.
void TShellDirDialog::SelectTreePath(const QString &Path) {
  if (!ShellTreeView->SetPath(Path) && ShellTreeView->Root() != rfMyComputer &&
      !IsSharePath(Path)) {
    PressRootButton(spbComputer);
    ShellTreeView->SetRoot(rfMyComputer);
    ShellTreeView->SetPath(Path);
  }
  const QList<QTreeWidgetItem *> sel = ShellTreeView->selectedItems();
  if (!sel.isEmpty()) {
    // Opens the folder so that its subfolders can be seen; this triggers Populate if they have not
    // been read yet.
    sel.first()->setExpanded(true);
    ShellTreeView->scrollToItem(sel.first());
  }
}

// An empty path stands for the default folder, and if that is empty too the desktop root is shown
// without a selection. Existing shares open below the network root, other folders below the
// computer root.
void TShellDirDialog::GoToDirectory(const QString &APath) {
  QString path = APath.isEmpty() ? FDefaultDir : APath;
  if (path.isEmpty()) {
    PressRootButton(spbDesktop);
    ShellTreeView->SetRoot(rfDesktop);
    ShellTreeViewChange();
    return;
  }
  PressRootButton(spbComputer);
  TShellRoot root = rfMyComputer;
  if (FolderExists(path)) {
    if (IsSharePath(path)) {
      root = rfNetwork;
      PressRootButton(spbNetwork);
    }
  } else {
    // A folder that does not exist is replaced by the documents folder, or by the current
    // directory if there is none, so that the dialog opens on something usable.
    path = GetDocumentsFolder();
    if (path.isEmpty() || !QFileInfo(path).isDir()) path = QDir::currentPath();
  }
  ShellTreeView->SetRoot(root);
  SelectTreePath(path);
}

// Gives an empty string if the folder holds no such launcher or if it cannot be read.
static QString ShellDirTargetOf(const QString &Local) {
  // A folder that stands for another one holds a launcher "target".
  const QString link = JoinPath(Local, ShellLinkFileName(QStringLiteral("target.lnk")));
  if (!QFileInfo::exists(link)) return {};
  QString target, args, workDir, description;
  if (!ReadShellLink(link, target, args, workDir, description)) return {};
  return target;
}

// Central reaction to a new selection. The file list is handled before the early return, so it
// follows while the user types; the path field, hint and OK button are left alone in that case.
void TShellDirDialog::ShellTreeViewChange() {
  const QString local =
      ShellTreeView->SelectedIsFileSystem() ? ShellTreeView->LocalPath() : QString();
  // The comparison avoids reading the same folder a second time. A group or a zip file gives an
  // empty folder, which clears the list.
  if (PanelRight->isVisible() && ShellListView->Folder() != local) ShellListView->SetFolder(local);
  if (!isVisible() || FTyping) return;
  const QList<QTreeWidgetItem *> sel = ShellTreeView->selectedItems();
  // Without a selection the path field keeps its text and just the free space hint goes.
  if (sel.isEmpty()) {
    laVolHint->clear();
    return;
  }
  const bool fs = ShellTreeView->SelectedIsFileSystem();
  btbOK->setEnabled(fs);
  QString text = ShellTreeView->Path();
  if (fs) {
    // If the folder merely stands for another one, the path it points to is offered instead.
    const QString target = ShellDirTargetOf(local);
    if (!target.isEmpty()) text = target;
  }
  cbxSelectedDir->setEditText(text);
  laVolHint->setText(FreeSpaceText(text));
}

// Runs on each keystroke. While typing /home/me the tree moves to /home once that is complete,
// stays there during "/home/m" with OK disabled, and goes on when /home/me exists.
void TShellDirDialog::cbxSelectedDirChange(const QString &Text) {
  const bool exists = FolderExists(Text);
  if (exists) {
    // The tree follows the typed path, leaving the text as typed.
    FTyping = true;
    // FTyping has to surround this call: the selection change would otherwise write the node's
    // path into the field and disturb the typing.
    SelectTreePath(Text);
    FTyping = false;
  }
  btbOK->setEnabled(exists);
}

void TShellDirDialog::ShowFileView(bool Show) {
  // The present widths have to be measured before ApplyWidths shows or hides the right panel and
  // resizes the window.
  TakeWidths();
  ApplyWidths(Show);
  if (Show) {
    ShellListView->SetFolder(ShellTreeView->SelectedIsFileSystem() ? ShellTreeView->LocalPath()
                                                                   : QString());
    // Brings the tree to the folder in the path field, which may have been typed, before the field
    // is filled from the tree below.
    if (FolderExists(cbxSelectedDir->currentText())) SelectTreePath(cbxSelectedDir->currentText());
  } else {
    ShellListView->SetFolder(QString());
  }
  cbxSelectedDir->setEditText(ShellTreeView->Path());
  laVolHint->setText(FreeSpaceText(cbxSelectedDir->currentText()));
  btbOK->setEnabled(FolderExists(cbxSelectedDir->currentText()));
  SetColumns();
}

void TShellDirDialog::TakeWidths() {
  // Only a shown dialog has laid out its panels.
  if (!isVisible()) return;
  // The width of the file panel is taken only while it is visible, so the last useful value is
  // still there when it is shown again.
  FDirWidth = PanelLeft->width();
  if (PanelRight->isVisible()) FFileWidth = PanelRight->width();
}

void TShellDirDialog::ApplyWidths(bool ShowFiles) {
  // The window grows or shrinks by the file list; the folder part keeps its
  // width.
  const QMargins m = layout()->contentsMargins();
  // With widths of 400 and 300, margins of 9 on each side and a handle of 5, the window is 18 +
  // 400 + 5 + 300 = 723 pixels wide with the file list and 418 without it.
  PanelRight->setVisible(ShowFiles);
  int w = m.left() + m.right() + FDirWidth;
  if (ShowFiles) w += Splitter->handleWidth() + FFileWidth;
  resize(w, height());
  Splitter->setSizes({FDirWidth, ShowFiles ? FFileWidth : 0});
}

// Fits the columns only while the list can be seen; a hidden view has no meaningful width to
// divide.
void TShellDirDialog::SetColumns() {
  if (!isVisible() || !cbxFiles->isChecked() || !PanelRight->isVisible()) return;
  ShellListView->FitColumns();
}

void TShellDirDialog::resizeEvent(QResizeEvent *e) {
  TModalForm::resizeEvent(e);
  SetColumns();
}

// Dir is the starting folder and receives the choice, with a trailing delimiter, only on mrOk. The
// dialog object is reused, so all settings are applied again on each call, and before
// GoToDirectory, because the nodes are created according to them.
bool TShellDirDialog::Execute(const QString &ATitle, bool Hidden, bool FileView, bool ZipAsFiles,
                              const QString &HomeDir, QString &Dir) {
  setWindowTitle(ATitle);
  FDefaultDir = HomeDir;
  ShellTreeView->SetShowHidden(Hidden);
  ShellListView->SetShowHidden(Hidden);
  ShellTreeView->SetShowZip(!ZipAsFiles);
  ShellListView->SetShowZip(ZipAsFiles);
  GoToDirectory(Dir);
  // The dialog is still hidden, so ShellTreeViewChange has returned early without filling in the
  // text and the hint; both are set here.
  cbxSelectedDir->setEditText(ShellTreeView->Path());
  laVolHint->setText(FreeSpaceText(cbxSelectedDir->currentText()));
  cbxFiles->setVisible(FileView);
  ShowFileView(FileView && cbxFiles->isChecked());
  if (exec() != mrOk) return false;
  Dir = AddTrailingDelimiter(cbxSelectedDir->currentText());
  return true;
}

// Repeats the selection once the dialog has its real size, as scrolling to a node before that may
// miss. The default folder button is shown only if there is a default folder.
void TShellDirDialog::showEvent(QShowEvent *e) {
  TModalForm::showEvent(e);
  spbHome->setVisible(!FDefaultDir.isEmpty());
  spbHome->setToolTip(DT_("Default: ") + FDefaultDir);
  cbxSelectedDir->AssignList(DirList);
  const QString text = cbxSelectedDir->currentText();
  if (FolderExists(text)) {
    // The dialog already counts as visible here, so without the flag the selection change would
    // overwrite the path field.
    FTyping = true;
    SelectTreePath(text);
    FTyping = false;
  }
  const QList<QTreeWidgetItem *> sel = ShellTreeView->selectedItems();
  if (!sel.isEmpty()) ShellTreeView->scrollToItem(sel.first());
  ShellTreeView->setFocus();
  SetColumns();
}

void TShellDirDialog::done(int r) {
  // Has to come before the inherited call, which hides the dialog: TakeWidths ignores a hidden
  // one, and the last panel widths would not be saved. Cancelling passes through here as well.
  SaveStateToIni();
  TModalForm::done(r);
}

void TShellDirDialog::btbOKClick() {
  // Comes before done, because done writes the history to the ini file.
  AddDirToHistory(cbxSelectedDir->currentText());
  done(mrOk);
}

void TShellDirDialog::RefreshSelected() {
  ShellTreeView->RefreshSelected();
  ShellTreeViewChange();
}

// A right click selects the node below the pointer; on empty space the old selection stays. The
// folder is read again, so the menu refers to its present contents, and roots cannot be deleted.
void TShellDirDialog::PopupMenuPopup(const QPoint &Pos) {
  if (QTreeWidgetItem *item = ShellTreeView->itemAt(Pos)) SetSelectedItem(ShellTreeView, item);
  ShellTreeView->RefreshSelected();
  const bool fs = ShellTreeView->SelectedIsFileSystem();
  itmCreate->setEnabled(fs);
  itmDelete->setEnabled(fs && !ShellTreeView->SelectedIsRoot());
  PopupMenu->popup(ShellTreeView->viewport()->mapToGlobal(Pos));
}

// Below another folder the parent node is simply selected. From the top node /home/me the dialog
// switches to the computer root and looks for /home there.
void TShellDirDialog::spbUpClick() {
  const QList<QTreeWidgetItem *> sel = ShellTreeView->selectedItems();
  QTreeWidgetItem *item = sel.isEmpty() ? nullptr : sel.first();
  if (item && item->parent() && TShellTreeView::IsFileSystem(item->parent())) {
    SetSelectedItem(ShellTreeView, item->parent());
  } else {
    // A top node: the folder above it is looked up among the computer's.
    const QString path = TShellTreeView::PathOf(item);
    const QString parent = path.isEmpty() ? QString() : GetParentDir(path);
    PressRootButton(spbComputer);
    ShellTreeView->SetRoot(rfMyComputer);
    // The root folder has no parent to go to; in that case the computer root is left without a
    // selection.
    if (!parent.isEmpty() && parent != path) SelectTreePath(parent);
    ShellTreeViewChange();
  }
  const QList<QTreeWidgetItem *> now = ShellTreeView->selectedItems();
  if (!now.isEmpty()) ShellTreeView->scrollToItem(now.first());
  ShellTreeView->setFocus();
}

void TShellDirDialog::spbHomeClick() {
  // For a folder the executable flag is the right to enter it, so a default folder the user may
  // not open is reported like a missing one and dropped from the history.
  if (FolderExists(FDefaultDir) && QFileInfo(LocalFolderOf(FDefaultDir)).isExecutable()) {
    GoToDirectory(FDefaultDir);
  } else {
    ShowErrorMsg(SafeFormat(DT_("Directory not found:\r\n%s!"), {FDefaultDir}));
    RemoveDirFromHistory(FDefaultDir);
  }
  ShellTreeView->setFocus();
}

// Needs a real folder as the selection. Cancelling the input or leaving the name empty creates
// nothing.
void TShellDirDialog::spbNewClick() {
  const QString path = ShellTreeView->Path();
  if (path.isEmpty() || !ShellTreeView->SelectedIsFileSystem()) return;
  const QString local = ShellTreeView->LocalPath();
  QString name;
  if (EditString(QPoint(-1, -1), path, DT_("New subdirectory:"), name) && !name.isEmpty()) {
    const QString newPath = JoinPath(path, name);
    // mkpath also succeeds if the folder is already there, in which case it is just opened. The
    // folder is created by its local path but opened by the shown one, so a share keeps its form.
    if (QDir().mkpath(JoinPath(local, name)) && QFileInfo(JoinPath(local, name)).isDir())
      GoToDirectory(newPath);
    else
      ShowErrorMsg(SafeFormat(DT_("Could not create directory:\r\n%s!"), {newPath}));
  }
  ShellTreeView->setFocus();
}

void TShellDirDialog::itmDeleteClick() {
  const QString path = ShellTreeView->Path();
  const QString local = ShellTreeView->LocalPath();
  if (path.isEmpty() || !ShellTreeView->SelectedIsFileSystem() || ShellTreeView->SelectedIsRoot())
    return;
  // The answer is the position in the list of choices: 0 deletes for good, 1 moves to the trash,
  // and a negative value means that the user backed out.
  const int answer = SelectOption(
      DT_("Delete directory"), DT_("Delete ") + QLatin1Char('"') + path + QLatin1Char('"'),
      mtConfirmation, TFontStyles{fsBold}, {DT_("Definitely"), DT_("To Trash")});
  if (answer < 0) return;
  // Moves the selection to the parent before the folder disappears, so that RefreshSelected at the
  // end reads the parent again and the node goes away. Path and local path were copied above,
  // since the selection no longer gives them.
  spbUpClick();
  bool ok;
  if (answer == 1) {
    // A result of 0 means success.
    ok = ShellItemDeleteDir(0, local, true, false) == 0;
    if (ok) ShowInfoMsg(SafeFormat(DT_("%s moved to Trash!"), {path}));
  } else {
    int dirs = 0, files = 0;
    ok = DeleteFolderTree(local, dirs, files);
    if (ok)
      ShowInfoMsg(SafeFormat(DT_("%u directories with %u files deleted!"),
                             {quint32(dirs), quint32(files)}));
  }
  if (!ok) ShowErrorMsg(SafeFormat(DT_("Error deleting directory:\r\n%s!"), {path}));
  RefreshSelected();
}

// Sees keys before the focused control; true means that the key is used up and goes no further.
bool TShellDirDialog::KeyPreview(QKeyEvent *k) {
  // Without this the Enter and digit keys of the numeric keypad would carry an extra modifier and
  // fail the comparisons below.
  const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
  if (k->key() == Qt::Key_F5 && mods == Qt::NoModifier) {
    RefreshSelected();
    return true;
  }
  if (mods == Qt::ControlModifier) {
    IconSpeedButton *b = nullptr;
    switch (k->key()) {
      case Qt::Key_C: b = spbComputer; break;
      case Qt::Key_D: b = spbMyFiles; break;
      case Qt::Key_H: b = spbHome; break;
      case Qt::Key_N: b = spbNew; break;
      case Qt::Key_T: b = spbDesktop; break;
      case Qt::Key_U: b = spbUp; break;
      case Qt::Key_W: b = spbNetwork; break;
      default: break;
    }
    // These combinations are consumed even if their button is hidden or disabled, so they do not
    // reach the focused control. Ctrl+C selects the computer root in the path field, too.
    if (b) {
      if (b->isVisibleTo(this) && b->isEnabled()) {
        b->SetDown(true);
        b->Click();
      }
      return true;
    }
  }
  if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(mods & Qt::ControlModifier)) {
    // A focused button and the open history list take Enter themselves.
    if (qobject_cast<QAbstractButton *>(focusWidget())) return false;
    if (cbxSelectedDir->view() && cbxSelectedDir->view()->isVisible()) return false;
    if (auto *c = cbxSelectedDir->completer(); c && c->popup() && c->popup()->isVisible())
      return false;
    // Only an enabled OK button confirms the dialog.
    if (btbOK->isEnabled()) btbOKClick();
    return true;
  }
  return false;
}

// The constructor installs this filter on the widgets that belong to the dialog's own window.
// Other events, and keys arriving while the dialog is hidden, take the normal way.
bool TShellDirDialog::eventFilter(QObject *o, QEvent *e) {
  if (e->type() == QEvent::KeyPress && isVisible() && KeyPreview(static_cast<QKeyEvent *>(e)))
    return true;
  return TModalForm::eventFilter(o, e);
}

// ---- The one dialog of the program ----------------------------------------------

namespace {

// A static inside a function is created on first use, so the order in which global objects are
// initialised does not matter.
QString &UnitIniName() {
  static QString name;
  return name;
}

QString &UnitIniSection() {
  static QString section;
  return section;
}

// A QPointer turns null when the dialog is deleted elsewhere, and ShellDirDialog then builds a new
// one instead of using a dead pointer.
QPointer<TShellDirDialog> &Instance() {
  static QPointer<TShellDirDialog> instance;
  return instance;
}

// Registered as a post routine, so the dialog is destroyed while the application object shuts
// down; a static widget would outlive it. Deleting a null pointer has no effect.
void DeleteInstance() {
  delete Instance().data();
  UnitIniName().clear();
  UnitIniSection().clear();
}

}  // namespace

// Has to be called before the first use of ShellDirDialog: the names are read once, when the
// instance is created, and later changes do not reach an existing dialog.
void InitShellDirDialog(const QString &IniName, const QString &Section) {
  UnitIniName() = IniName;
  UnitIniSection() = Section;
}

// Creates the dialog on first use and returns the same one afterwards, which is how history,
// widths and position last from call to call. The caller does not own it.
TShellDirDialog *ShellDirDialog() {
  if (!Instance()) {
    Instance() = new TShellDirDialog(nullptr);
    Instance()->LoadFromIni(UnitIniName(), UnitIniSection());
    qAddPostRoutine(DeleteInstance);
  }
  return Instance();
}

bool SelectFolderEx(const QString &ATitle, bool Hidden, bool FileView, bool ZipAsFiles,
                    const QString &HomeDir, QString &Dir) {
  return ShellDirDialog()->Execute(ATitle, Hidden, FileView, ZipAsFiles, HomeDir, Dir);
}

// Passes true for ZipAsFiles, so zip files appear in the file list and not in the tree.
bool SelectFolder(const QString &ATitle, bool Hidden, bool FileView, const QString &HomeDir,
                  QString &Dir) {
  return SelectFolderEx(ATitle, Hidden, FileView, true, HomeDir, Dir);
}
