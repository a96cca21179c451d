#pragma once

// The page "Directories to be backed up" of the task editor: the list of
// the task's directory entries (one row per entry: check mark = takes part
// in backups, enabled = its folder is there, text = path and description)
// and, below it, the selection pages of the entry shown: "Subdirectories"
// (SubDirsPage.h), "Files" (FilesPage.h) and "Types" (TypesPage.h).
//
// The rows are the task's DirList in its order (the order of the task file
// and of a run); moving or sorting rows reorders the entries. Counting the
// files of an entry runs beside the window (BackgroundWork.h), with the
// status window and Cancel when asked to show status.

#include "BackupTask.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;
class IconSpeedButton;
class TBackupForm;
class TFilesPage;
class TSubDirsPage;
class TSvgIconList;
class TTypesPage;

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
  // The entry on the selection pages, null when none, and its row.
  TExtensionList *ShownEntry();
  int ShownRow() const { return FShown; }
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
  // After a change of a selection: recount unless the entry is large.
  void AutoRefreshEntry();
  void ShowFileCounts();
  // Every entry's folder looked for again (drives come and go).
  void UpdateDirAvailability();
  void btnUpdateClick();
  // Counts the files of Entry beside the window (with the status window
  // and Cancel when ShowStatus); false when its folder is missing. A
  // cancelled count keeps what was found so far.
  bool ScanDirEntry(TExtensionList &Entry, bool ShowStatus);

  // ---- Adding, replacing, ordering and removing entries
  // A new entry for Path after the selected row: the method must allow it,
  // an overlap with an entry is asked about, an available folder is
  // scanned. Its row, or -1 when nothing was added.
  int AddDirectory(const QString &Path, bool FilesMode);
  // One files entry for files of one folder (full names).
  bool AddFiles(const QStringList &FileNames);
  // Asks for a new folder for the entry of row Index (Caption: the title
  // of the folder dialog, or "Replacement for ..."); true when replaced.
  bool ReplaceDirectory(const QString &Caption, int Index);
  void UpBtnClick();
  void DownBtnClick();
  void SortBtnClick();
  // Sorting of the list by row text: on sorts the entries at once and
  // keeps new ones in place. The value.
  bool SetSortDirs(bool Value);
  bool SortDirs() const { return FSortDirs; }
  // Removes the selected entry, after the question that may delete its
  // backup as well (BackupFormRemove.cpp).
  void RemBtnClick();
  void pmiReplaceClick();
  void pmiReplDirClick();
  void pmiRemoveClick();
  void pmiDisableClick();
  void UpdateDirMenuItems();

  void ShowSelectionPage(int Page);
  // The "Types" tab is offered for normal entries only.
  bool TypesTabVisible() const;

  QSplitter *spDirectories;
  QListWidget *SelectedDirBox;
  IconSpeedButton *UpBtn, *DownBtn, *SortBtn, *RemBtn;
  QWidget *pnSelections;
  QTabWidget *pcSelections;
  TSubDirsPage *tsSubDirs;
  TFilesPage *tsFiles;
  TTypesPage *tsTypes;
  QMenu *pmFolder;
  QAction *pmiRescan, *pmiReplace, *pmiReplDir, *pmiRemove, *pmiDisable;
  TSvgIconList *imlDirs;

 protected:
  void resizeEvent(QResizeEvent *e) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  void SelectedDirBoxClick();
  void SelectedDirBoxClickCheck(QListWidgetItem *Item);
  // Trades the entries of two rows; the shown row follows its entry.
  void SwapRows(int A, int B);
  // Sorts the entries by their row texts (ignoring case) and keeps the
  // entry of Keep selected; its new row.
  int SortEntries(int Keep);
  // After an entry left the list: the row to show, the pages and menus.
  void EntryRemoved(int Row);
  // What a removal deletes besides the entry (BackupFormRemove.cpp).
  bool ConfirmAndDeleteBackup(int Row);

  TBackupForm *FForm;
  int FShown = -1;  // the entry on the selection pages
  bool FSortDirs = false;
  // A click on a row shows its entry once the click is over; only the
  // last click counts.
  QTimer *FShowTimer;
  int FShowRow = -1;
};
