#pragma once

// The confirmation dialog of a file list: what a restore or clean-up scan
// found, shown as a directory tree beside the files of the selected
// directory (or, for directories to delete, as a plain list). The user ticks
// and unticks entries, sorts, searches and answers Yes or No; the choice
// goes back into the IsSelected flags of the list.

#include "CvFileList.h"
#include "FilePreview.h"
#include "RestoreUi.h"

#include <QDialog>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class TConfirmFilesModel;

// The symbol of a row of the file list: 0 file, 2 link, 4 compressed, 6
// encrypted, 8 encrypted and compressed, 10 directory, each + 1 when ticked;
// 12 an error (never ticked).
int ConfirmRowSymbol(const TFileTransferInfo &Info);
// The picture of a symbol (drawn once, then kept); the tick is the row's
// check box.
QIcon ConfirmRowIcon(int Symbol);

class TConfirmFilesDialog : public QDialog {
  Q_OBJECT
 public:
  // More directories than this: no counts in the tree, and only nodes
  // without subdirectories can be ticked as a whole.
  static constexpr int MaxCountedDirs = 5000;

  explicit TConfirmFilesDialog(QWidget *parent = nullptr);
  ~TConfirmFilesDialog() override;

  // Fills the dialog from the request and the list; false (after the
  // information box) when the request names no entries.
  bool Prepare(const TConfirmListRequest &Request, TFileTransferList &List);
  // Prepare, then modal; true when the user answered Yes.
  bool Execute(const TConfirmListRequest &Request, TFileTransferList &List);

  // Reads the external programs from the settings file (section
  // "Utilities") once; they are written back when the user edits them.
  void Init(const QString &IniName);
  // Views or compares the file of a row; the private copies go when the
  // dialog closes.
  bool ViewRow(int Row);
  bool CompareRow(int Row);
  TFilePreview &Preview() { return FPreview; }
  // Edits the external programs (the settings button); unset: hidden.
  std::function<bool(QString &ViewProg, QString &CompProg, QString &CompOpt)> EditExternalPrograms;

  // Message boxes go through here (Type "error" or "information"), so that
  // tests can watch them.
  std::function<void(const QString &Type, const QString &Text)> Message;

  // --- what the user does, also for tests ---------------------------------
  void SelectNode(QTreeWidgetItem *Node);
  // A click on the tick box of a tree node.
  void ToggleNode(QTreeWidgetItem *Node);
  // A click on a row of the file list.
  void ToggleRow(int Row);
  void SelectAll(bool Tick);
  // A click on a column header: 0 name, 1 date, 2 size.
  void SortBy(int Column);
  // "Find" (Restart) or "Find next"; DirSearch: "Directory", else "File".
  bool Find(const QString &Text, bool DirSearch, bool Restart);
  // "Yes": refused while nothing is ticked.
  void AcceptIfSelected();

  // --- state, for the tests and the window --------------------------------
  QTreeWidget *Tree() const { return tvFiles; }
  QTableView *FileView() const { return lvFiles; }
  // List positions of the rows shown, in display order.
  const std::vector<int> &Rows() const { return FileIndex; }
  int SelectCount() const { return FSelectCount; }
  bool ShowsCounts() const { return ShowCounts; }
  QString CountText() const;
  QString SizeText() const;
  int SortColumn() const { return FColumn; }
  bool SortDescending() const { return FReverse; }
  QTreeWidgetItem *RootNode() const { return FRootNode; }
  // The node of a directory given relative to the root ("" is the root).
  QTreeWidgetItem *NodeOfPath(const QString &RelPath) const;

  // The file list's model reads these.
  TFileTransferList *List() const { return FileList; }
  bool CleanMode() const { return FCleanMode; }
  bool DirMode() const { return FDirMode; }

 protected:
  void keyPressEvent(QKeyEvent *Event) override;

 private:
  // The constructor's second half: the tree's and the list's signals, the
  // list's menu and the preview's questions.
  void ConnectViews();
  void BuildTree();
  void FillDirList();
  void ListFiles(QTreeWidgetItem *Node);
  void Refill();
  void UpdateCounts();
  void SetNodeState(QTreeWidgetItem *Node, Qt::CheckState State);
  void SetSubtree(QTreeWidgetItem *Node, bool Tick);
  void UpdateNodeFromRows(QTreeWidgetItem *Node);
  Qt::CheckState StateFromContent(QTreeWidgetItem *Node) const;
  void UpdateParents(QTreeWidgetItem *Node);
  // Whether every / any own file of the node is ticked (a node without
  // entry is judged by the files before the list's first directory).
  void OwnFiles(QTreeWidgetItem *Node, bool &All, bool &Any) const;
  int EntryOf(QTreeWidgetItem *Node) const;
  QString RelativeDir(int Entry) const;
  QTreeWidgetItem *NodeForPath(const QString &RelPath, bool Create);
  void SumCounts(QTreeWidgetItem *Node, int &Total);
  void ApplyColumnWidths();
  void ClearAll();
  void ShowMessage(const QString &Type, const QString &Text);
  void UpdateMenuStates();
  void SaveExternalPrograms();

  QLabel *lblDir = nullptr, *lblBase = nullptr, *lblDest = nullptr, *lblHinweis = nullptr,
         *lblConfirm = nullptr, *lbCount = nullptr, *lbSize = nullptr;
  QTreeWidget *tvFiles = nullptr;
  QTableView *lvFiles = nullptr;
  TConfirmFilesModel *Model = nullptr;
  QSplitter *Splitter = nullptr;
  QWidget *SearchPanel = nullptr;
  QLineEdit *edSearch = nullptr;
  QRadioButton *rbDir = nullptr, *rbFile = nullptr;
  QPushButton *btnYes = nullptr, *btnNo = nullptr, *btSettings = nullptr;
  QAction *itView = nullptr, *itCompare = nullptr;
  TFilePreview FPreview;
  QString FIniName;
  TConfirmContext CtxMd = cmAll;

  TFileTransferList *FileList = nullptr;
  QString RootDir;
  QTreeWidgetItem *FRootNode = nullptr;
  std::vector<int> UFileIndex, FileIndex;
  int FSelectCount = 0;
  int FindIndex = 0;
  int FColumn = 0;
  bool FReverse = false;
  bool FCleanMode = false, FDirMode = false, ShowCounts = true, EmptyDirs = false;
  bool Updating = false;
};

using TConfirmFiles = TConfirmFilesDialog;
