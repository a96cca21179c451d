#pragma once

#include "DialogParts.h"

#include <QString>
#include <QStringList>
#include <QTreeWidget>

class QCheckBox;
class QLabel;
class QMenu;
class QSplitter;
class QWidget;
class THistoryCombo;
class IconButton;
class IconSpeedButton;
class TSvgIconList;

// The folder picker of every program: a tree of the user's folders, the
// root folder "/", the mounted volumes and the network shares, an optional
// list of the files of the chosen folder, the chosen path with a history of
// the last 15 folders, and the free space of its volume. Folders can be
// created, deleted (for good or to the trash) and re-read from the tree's
// menu.

// The roots of the folder tree.
enum TShellRoot {
  rfDesktop,     // desktop and home folders, documents, the computer and the network
  rfPersonal,    // the documents folder
  rfMyComputer,  // home folder, "/" and the mounted volumes
  rfNetwork,     // network file systems and gvfs shares
};

// A tree of folders below one root. Nodes are filled when they are first
// expanded. A node shows a path (what the user picks: a share keeps its
// "//server/share" form) and lists a local folder (where the files are).
// Grouping nodes ("Computer", "Network") and zip archives are no file-system
// folders.
class TShellTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TShellTreeView(QWidget *parent = nullptr);

  TShellRoot Root() const { return FRoot; }
  // Rebuilds the top nodes; nothing is selected afterwards.
  void SetRoot(TShellRoot Root);
  void SetShowHidden(bool Show) { FShowHidden = Show; }
  bool ShowHidden() const { return FShowHidden; }
  // Zip archives appear as nodes below their folder.
  void SetShowZip(bool Show) { FShowZip = Show; }

  // Selects the node of Path below the current root (filling the nodes on
  // the way); false when the root does not hold it.
  bool SetPath(const QString &Path);
  // The selected node's path; empty without a selection.
  QString Path() const;
  QString LocalPath() const;
  bool SelectedIsFileSystem() const;
  // The selected node is a top node or a grouping node: not to be deleted.
  bool SelectedIsRoot() const;
  // Reads the selected node's subfolders again.
  void RefreshSelected();

  static QString PathOf(const QTreeWidgetItem *Item);
  static QString LocalPathOf(const QTreeWidgetItem *Item);
  static bool IsFileSystem(const QTreeWidgetItem *Item);

 private:
  QTreeWidgetItem *NewNode(QTreeWidgetItem *Parent, const QString &Caption, const QString &Path,
                           const QString &Local, const QString &Icon, bool FileSystem);
  void AddComputerNodes(QTreeWidgetItem *Parent);
  void AddNetworkNodes(QTreeWidgetItem *Parent);
  void Populate(QTreeWidgetItem *Item);
  QTreeWidgetItem *FindNode(const QList<QTreeWidgetItem *> &Nodes, const QString &Path);

  TShellRoot FRoot = rfMyComputer;
  bool FShowHidden = false;
  bool FShowZip = false;
  TSvgIconList *FIcons;
};

// The files of one folder (with ShowFolders its subfolders first): name,
// size, type and time.
class TShellListView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TShellListView(QWidget *parent = nullptr);
  void SetShowHidden(bool Show) { FShowHidden = Show; }
  void SetShowZip(bool Show) { FShowZip = Show; }
  void SetShowFolders(bool Show) { FShowFolders = Show; }
  // Lists the contents of Folder (empty: nothing).
  void SetFolder(const QString &Folder);
  QString Folder() const { return FFolder; }
  static bool IsFolder(const QTreeWidgetItem *Item);
  // Column widths in characters: size 12, type 15, time 17, the name the
  // rest (at least 16).
  void FitColumns();

 private:
  QString FFolder;
  bool FShowHidden = false;
  bool FShowZip = true;
  bool FShowFolders = false;
  TSvgIconList *FIcons;
};

class TShellDirDialog : public TModalForm {
  Q_OBJECT
 public:
  explicit TShellDirDialog(QWidget *parent = nullptr);
  ~TShellDirDialog() override;

  // Shows the dialog at Dir; true on OK, and Dir then holds the chosen
  // folder with a trailing "/". Hidden shows hidden folders and files;
  // FileView offers "Show files"; ZipAsFiles lists zip archives as files
  // (otherwise they appear in the tree); HomeDir is the default folder.
  bool Execute(const QString &ATitle, bool Hidden, bool FileView, bool ZipAsFiles,
               const QString &HomeDir, QString &Dir);
  // Remembers the file and section and reads history, place, panel widths
  // and the file-view switch from them.
  void LoadFromIni(const QString &IniName, const QString &Section);
  void ResetPosition();

  // The history, most recent first.
  const QStringList &History() const { return DirList; }

  TShellTreeView *ShellTreeView;
  TShellListView *ShellListView;
  QWidget *PanelLeft;
  QWidget *PanelRight;
  QSplitter *Splitter;
  QWidget *panRoot;
  IconSpeedButton *spbDesktop;
  IconSpeedButton *spbMyFiles;
  IconSpeedButton *spbComputer;
  IconSpeedButton *spbNetwork;
  QLabel *Label1;
  IconSpeedButton *spbHome;
  IconSpeedButton *spbUp;
  IconSpeedButton *spbNew;
  QCheckBox *cbxFiles;
  THistoryCombo *cbxSelectedDir;
  QLabel *laVolHint;
  IconButton *btbOK;
  IconButton *btbCancel;
  QMenu *PopupMenu;
  QAction *itmCreate;
  QAction *itmDelete;
  QAction *itmUpdate;
  QAction *cancel1;
  TSvgIconList *SVGImgLst24;
  TSvgIconList *SVGImgLst48;

  // The actions of the buttons and the menu.
  void spbUpClick();
  void spbHomeClick();
  void spbNewClick();
  void itmDeleteClick();
  void RefreshSelected();

 protected:
  bool eventFilter(QObject *o, QEvent *e) override;
  void showEvent(QShowEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

 public:
  void done(int r) override;

 private:
  void SaveStateToIni();
  void AddDirToHistory(const QString &Dir);
  void RemoveDirFromHistory(const QString &Dir);
  void GoToDirectory(const QString &Path);
  void SetRoot(TShellRoot Root);
  void SelectTreePath(const QString &Path);
  void ShowFileView(bool Show);
  void TakeWidths();
  void ApplyWidths(bool ShowFiles);
  void ShellTreeViewChange();
  void cbxSelectedDirChange(const QString &Text);
  void btbOKClick();
  void PopupMenuPopup(const QPoint &Pos);
  void SetColumns();
  bool KeyPreview(QKeyEvent *k);
  void PressRootButton(IconSpeedButton *Button);

  QString FDefaultDir;
  QString FIniName;
  QString FIniSection;
  QStringList DirList;
  int FDirWidth = 441;
  int FFileWidth = 360;
  bool FTyping = false;
};

// The free space of the volume that holds Path: "<free> free of <total>"
// in binary units, empty when it cannot be read.
QString FreeSpaceText(const QString &Path);

// The local folder behind Path: a share path "//server/share/..." becomes
// the folder of its mount or gvfs connection (empty when not connected);
// other paths stay as they are.
QString LocalFolderOf(const QString &Path);

// Deletes the folder Dir for good: its subfolders and files, never
// following a symbolic link (a link to a folder is removed as a link; so is
// Dir itself when it is one). Files that cannot go keep their folders.
// True when nothing failed; the counts of removed folders and files.
bool DeleteFolderTree(const QString &Dir, int &Dirs, int &Files);

// The unit's INI file and section, used when SelectFolderEx creates the
// dialog itself.
void InitShellDirDialog(const QString &IniName, const QString &Section);
// The one dialog of the program, created on first use (owned by the
// program until it ends).
TShellDirDialog *ShellDirDialog();
bool SelectFolderEx(const QString &ATitle, bool Hidden, bool FileView, bool ZipAsFiles,
                    const QString &HomeDir, QString &Dir);
bool SelectFolder(const QString &ATitle, bool Hidden, bool FileView, const QString &HomeDir,
                  QString &Dir);
