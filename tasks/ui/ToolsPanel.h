#pragma once

// The tools on the right of the task editor: the page "Directories" with a
// folder tree to pick new source folders from, and the page "File types"
// with the preconfigured type lists.

#include <QTabWidget>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QTreeView;
class IconButton;
class IconSpeedButton;
class TBackupForm;

class TToolsPanel : public QTabWidget {
  Q_OBJECT
 public:
  explicit TToolsPanel(TBackupForm *Form);

  // The tree shows the folder of the selected entry.
  void SyncShellTree();
  // The names of the preconfigured type lists.
  void ShowFilterLists();

  void AddBtnClick();
  void AddDirBtnClick();
  void btAddFileClick();

  QWidget *tsDirs;
  QLabel *Label10;
  QTreeView *ShellTreeView;
  QFileSystemModel *ShellModel;
  QLineEdit *edFolder;
  IconButton *AddBtn;
  IconSpeedButton *btFolder, *btAddFile;
  QWidget *tsFTypes;
  QComboBox *FilterListe;

 private:
  TBackupForm *FForm;
};
