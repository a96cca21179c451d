#pragma once

// The page "Directories to be backed up" of the task editor: the list of
// the task's directory entries (one row per entry: check mark = takes part
// in backups, enabled = its folder is there, text = path and description)
// and, below it, the selection pages of the entry shown: "Subdirectories",
// "Files" and "Types".

#include "BackupTask.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class IconSpeedButton;
class TBackupForm;
class TSvgIconList;

class TDirectoriesPage : public QWidget {
  Q_OBJECT
 public:
  explicit TDirectoriesPage(TBackupForm *Form);

  // ---- The list
  // Rows made again from the task's entries.
  void FillDirList();
  void ClearDirList();
  // The selected row, -1 when none.
  int SelectedRow() const;
  void SelectRow(int Row);
  void SelectFirstEnabledEntry();
  // The row text: path and description (or "not available"), the path
  // shortened in the middle until it fits the list when Fit is set; with
  // WithCounts a second line with the count text.
  QString GetDirEntryText(const TExtensionList &Entry, bool Fit, bool WithCounts) const;
  void UpdateRow(int Row);
  void UpdateRowTexts();

  // ---- Showing an entry on the selection pages
  // Scans it when asked (or when its counts are stale) and it takes part in
  // backups, then fills the pages. Index < 0 clears them.
  void ShowDirEntry(int Index, bool ShowStatus, bool Rescan, bool BuildTree, bool KeepSelection);
  void ShowCurrentEntry(bool ShowStatus, bool Rescan, bool BuildTree);
  void ShowFileCounts();
  // Every entry's folder looked for again (drives come and go).
  void UpdateDirAvailability();
  void btnUpdateClick();

  // ---- Adding entries
  // A new entry for Path after the selected row: the method must allow it,
  // an overlap with an entry is asked about, an available folder is
  // scanned. Its row, or -1 when nothing was added.
  int AddDirectory(const QString &Path, bool FilesMode);
  // One files entry for files of one folder (full names).
  bool AddFiles(const QStringList &FileNames);

  void ShowSelectionPage(int Page);
  // The "Types" tab is offered for normal entries only.
  bool TypesTabVisible() const;

  QSplitter *spDirectories;
  QListWidget *SelectedDirBox;
  IconSpeedButton *UpBtn, *DownBtn, *SortBtn, *RemBtn;
  QWidget *pnSelections;
  QTabWidget *pcSelections;
  QWidget *tsSubDirs, *tsFiles, *tsTypes;
  // Subdirectories
  QLabel *lblDirTotal;
  QRadioButton *rbExcludeDirs, *rbIncludeDirs;
  QTreeWidget *DirTree;
  IconSpeedButton *EditDirFilterBtn, *ApplyDirFilterBtn, *RemDirFilterBtn, *btnUpdate;
  // Files
  QLabel *lblFilesTotal;
  IconSpeedButton *btnFilesUpdate;
  QLabel *paFilterMask;
  IconSpeedButton *FilterBtn;
  // Types
  QTreeWidget *lvInclude, *lvExclude;
  QLabel *IncludeSumme, *ExcludeSumme;
  QRadioButton *IncludeRB, *ExcludeRB;
  IconSpeedButton *AnBtn, *AlleAnBtn, *AusBtn, *AlleAusBtn, *ExtFilterBtn, *btnTypesUpdate;
  TSvgIconList *imlDirs;

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  void SelectedDirBoxClick();
  void SelectedDirBoxClickCheck(QListWidgetItem *Item);
  void IncludeDirsClick();
  void InclModeClick();
  void FillTypeList(QTreeWidget *View, const TTypeList &Types);
  TExtensionList *ShownEntry();

  TBackupForm *FForm;
  int FShown = -1;  // the entry on the selection pages
};
