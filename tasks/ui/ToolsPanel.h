#pragma once

// The tools on the right of the task editor: the page "Directories" with
// the places of the desktop (home and the XDG user folders) and a folder
// tree to pick new source folders from, and the page "File types" with the
// preconfigured type lists (kept in the program settings, exchanged as
// "*.but" files).

#include <QTabWidget>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QTreeView;
class IconButton;
class IconSpeedButton;
class TBackupForm;
struct TPresetTypeList;

class TToolsPanel : public QTabWidget {
  Q_OBJECT
 public:
  explicit TToolsPanel(TBackupForm *Form);

  // The tree shows the folder of the selected entry.
  void SyncShellTree();
  // Positions the tree on Path (the desktop's places or any folder).
  void ShowFolder(const QString &Path);

  void AddBtnClick();
  void AddDirBtnClick();
  void btAddFileClick();

  // ---- Preconfigured type lists
  // The names of the lists in the combo box (the chosen one kept).
  void ShowFilterLists();
  // The types and mode of the chosen list.
  void FilterListeChange();
  void NeuFilterBtnClick();
  void UpdateFilterBtnClick();
  void UpdateTypeList(int Index);
  void UseFilterClick();
  void DelFilterClick();
  void LoadFilterBtnClick();
  void SaveFilterBtnClick();
  // "Apply" is offered while the entry has no type filter.
  void SetUseFilterEnabled(bool Enabled);

  QWidget *tsDirs;
  QLabel *Label10;
  QComboBox *cbPlaces;
  QTreeView *ShellTreeView;
  QFileSystemModel *ShellModel;
  QLineEdit *edFolder;
  IconButton *AddBtn;
  IconSpeedButton *btFolder, *btAddFile;
  QWidget *tsFTypes;
  QLabel *Label7;
  QComboBox *FilterListe;
  QListWidget *TypenListe;
  QLabel *FilterTyp;
  IconSpeedButton *NeuFilterBtn, *UpdateFilterBtn, *UseFilterBtn, *DelFilterBtn, *LoadFilterBtn,
      *SaveFilterBtn;

 protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  // The chosen list, null when none.
  TPresetTypeList *ChosenList();
  void ShowTypeList(const TPresetTypeList &List);
  void ChooseList(int Index);
  QString TypeListDialog(bool Save, const QString &Title, const QString &Name);

  TBackupForm *FForm;
};
