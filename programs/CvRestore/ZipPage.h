#pragma once

// The "Zip archive" page of the restore program: the choice of an archive
// (one archive of a whole backup, or the root folder's archive of a backup
// with an archive per folder), the tree of its directories and the list of
// the files of one directory, where the user selects what the restore
// extracts, and the opening of one file in its program.
//
// Archives are listed on a worker thread while the window stays responsive
// (its status window offers Cancel); the page keeps the last complete
// listing until a new one is complete.

#include "ZipRestore.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QModelIndex;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTableView;
class QTreeView;
class TFilePreview;
class TMemIniFile;
class TFileTransferList;
class THistoryCombo;
class TRestoreRun;
class ZipArchiveScan;
class ZipListModel;
class ZipSelection;
class ZipTreeModel;

class ZipPage : public QWidget {
  Q_OBJECT
 public:
  explicit ZipPage(QWidget *Parent = nullptr);
  ~ZipPage() override;

  // Title of the page's questions and boxes (the main form's caption).
  QString Caption;
  // Where the archive dialog starts when no archive is chosen yet: the
  // directory page's source, else the user's documents.
  QString Source;
  QString UserPath;
  // The layout last chosen through the archive dialog ("ZipDir").
  bool ZipDirMode = false;
  // Set by every complete load: empty folders are shown and restored.
  bool EmptyDirs = false;

  // Collaborators; the defaults show the suite's dialogs.
  std::function<bool(const QString &Prompt, QString &Password)> AskPassword;
  std::function<void(const QString &Text)> ShowError;
  std::function<void(const QString &Text)> ShowInfo;

  // The page's settings in the program's settings file: section "Config"
  // keys "ZipDir", "LastZipArchive" and "Split", the history "ZipArchives".
  void ReadSettings(const TMemIniFile &Ini);
  void WriteSettings(TMemIniFile &Ini) const;
  // When the page is shown: the archive named in edZipArchive is listed;
  // when it is missing or cannot be listed, the archive dialog asks.
  void ActivatePage();

  // The archive dialog, then the load; true when an archive was chosen.
  bool SelectZipArchive(bool PerDirectory);
  // Lists FileName in the layout the radio buttons choose; true when loaded.
  bool LoadZipArchives(const QString &FileName);
  // Every file and folder selected or none.
  void SelectAllZipFiles(bool Value);
  void UpdateSelectionCount();
  // The destination the list's hints name.
  void SetTarget(const QString &Target);
  // Opens the file under the list's cursor in its program (a readable copy
  // in a private folder); false when nothing was opened.
  bool OpenSelectedFile();
  // Restores the selected entries with Run into Run.Target() (the run is
  // begun and finished by the caller, who shows the summary).
  ZipRestoreCounts RestoreFromZip(TRestoreRun &Run);
  // The run's status display (the frame's file name and count labels).
  ZipRestoreHooks RestoreHooks;
  // The listing's password and key mode (for the restore that follows).
  QString CryptPwd() const;
  int KeyMode() const;

  // The readable copies of opened files (their program is started by its
  // Launch).
  TFilePreview &Preview() const { return *FPreview; }
  // The listing (null before the first load) and its tree.
  TFileTransferList *List() const;
  ZipSelection *Tree() const;

  QRadioButton *rbZipFile;
  QRadioButton *rbZipDir;
  THistoryCombo *edZipArchive;
  QPushButton *bbArchive;
  QPushButton *bbExpand;
  QPushButton *bbCollaps;
  QSplitter *VSplitter;
  QTreeView *tvFiles;
  QTableView *lvFiles;
  QPushButton *btSelNone;
  QPushButton *btSelAll;
  QPushButton *btReload;
  QPushButton *btZipOpen;
  QLabel *lbCount;
  ZipTreeModel *TreeModel;
  ZipListModel *ListModel;

 signals:
  // A listing was loaded (the views show it).
  void Loaded();
  // ActivatePage begins (the host updates the page's caption and source).
  void Activated();

 private:
  void NodeSelected(const QModelIndex &Current);
  void HeaderClicked(int Column);
  void ModeClicked(bool PerDirectory);
  void ShowTree();
  void ApplySplit();
  // The state of the current item of View as a sentence; empty for none.
  QString CurrentItemState(QObject *View) const;

 protected:
  void resizeEvent(QResizeEvent *Event) override;
  // The page's keys in both views: Ctrl+A and Ctrl+N select all and no
  // files, F5 lists the archive again, F11 says the current item's state.
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  // Width of the file list in thousandths of the splitter's width.
  int FSplit = 800;
  bool FSplitApplied = false;
  QString FLoadedName;

  std::unique_ptr<ZipArchiveScan> FScan;
  std::unique_ptr<TFilePreview> FPreview;
  bool FLoading = false;
};

// The width of the file list from the setting "Split" in thousandths of
// Width: "<n>‰" is such a share, a plain number pixels; a share below one
// half or above four fifths (or none) becomes 800.
int ZipSplitPerMille(const QString &Text, int Width);
