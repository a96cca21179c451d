#pragma once

// The main window of CvRestore: restores backups of Corvane without the
// main program and without any stored state. Two pages: the directory page
// (a folder tree and the source pages "selected files", "whole directory"
// and "files from schedule") and the zip page. Below them the destination,
// the overwrite rule and the buttons of the run.
//
// The pages of the whole-directory restore, the schedule restore and the
// zip archives are separate widgets that the program sets into the frame
// with their modes (SetDirectoryPage, SetSchedulePage, SetZipPage); until
// one is set, the frame shows an empty page there. The restore button
// begins the run (TRestoreRun), runs the mode of the page shown and ends the
// run exactly once.
//
// Questions, messages and the password dialog go through the hooks in Ui;
// their defaults show the suite's dialogs (tests set their own).

#include "CvRestoreRun.h"
#include "RestoreCommandLine.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTemporaryDir;
class QTreeWidget;
class QTreeWidgetItem;
class TMemIniFile;
class TShellTreeView;

// A mode of the restore button: runs with the begun run; ShowLog is the
// "View Restore log" choice of its summary.
using TRestoreMode = std::function<void(TRestoreRun &Run, bool &ShowLog)>;

// Where the program keeps its files (defaults from the user's folders).
struct TRestorePaths {
  QString SettingsDir;  // with trailing "/"
  QString UserPath;     // the documents folder
};

class RestoreMainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit RestoreMainWindow(const QStringList &Args, QWidget *Parent = nullptr);
  RestoreMainWindow(const QStringList &Args, const TRestorePaths &Paths, QWidget *Parent = nullptr);
  ~RestoreMainWindow() override;

  // ---- Hosting the pages of the other modes (the frame owns Page) ----
  void SetDirectoryPage(QWidget *Page, TRestoreMode Mode);
  void SetSchedulePage(QWidget *Page, TRestoreMode Mode);
  void SetZipPage(QWidget *Page, TRestoreMode Mode);
  // Settings of a hosted page in "CvRestore.ini": Read runs now (and is
  // kept for nothing else), Write when the window closes.
  void AddSettings(const std::function<void(const TMemIniFile &)> &Read,
                   const std::function<void(TMemIniFile &)> &Write);

  // ---- For the modes ----
  TRestoreRun &Run() { return *FRun; }
  QString SourceFolder() const;
  bool ZipPageActive() const;
  void ShowFileName(const QString &Name);
  void ShowRestoreCount(int Done, int Total);
  // The summary at the end of a mode (an information box, or the detail
  // dialog with the run's errors), its log line; the password is cleared.
  void ShowSummary(int Restored, int Examined, int Errors, bool &ShowLog);
  // "Destination directory not found - create?": true when the destination
  // exists or was made.
  bool ConfirmCreateTarget();
  const QString &IniName() const { return FIniName; }
  const QString &LogName() const { return FLogName; }
  // The private temporary folder (mode 0700) of opened files; empty when
  // it could not be made.
  QString TempDir() const;
  // The options of the run as the controls set them.
  TRestoreRunOptions CurrentOptions() const;
  // The command line as the program was started (the zip page takes its
  // archive from it).
  const TRestoreCommandLine &CommandLine() const { return FCommandLine; }
  // Ctrl+A / Ctrl+N on the zip page (the zip page sets it).
  std::function<void(bool All)> SelectAllZipFiles;
  // F5 on the zip page: reload (the zip page sets it).
  std::function<void()> ReloadZip;

  // ---- Actions (the buttons) ----
  void RestoreClicked();
  void PauseClicked();
  // The selected-files mode.
  void RestoreSelectedFiles(TRestoreRun &Run, bool &ShowLog);
  // "Open selected file": restores it into the temporary folder and opens
  // it; the path opened (empty when nothing was).
  QString OpenSelectedFile();
  // Shows Path (a folder, an archive or a place inside one) in the tree
  // and the list.
  void ShowFolder(const QString &Path);
  void SelectSourcePage(int Page);  // a TRestoreStartPage
  void ShowZipPage(bool Zip);
  void SetAssociations(bool Set);
  // Selects the list items with these names.
  void SelectFiles(const QStringList &Names);
  QStringList SelectedFiles() const;
  void SaveSettings();
  // Ctrl+A (All) and Ctrl+N: every file of the list selected, or none.
  void SelectAllFiles(bool All);

  // Hooks of the user interaction.
  struct TUi {
    std::function<void(const QString &Text)> Error;
    std::function<void(const QString &Text)> Info;
    std::function<bool(const QString &Text)> Confirm;
    std::function<bool(const QString &Prompt, QByteArray &Password)> Password;
    // The summary: Errors > 0 shows the detail dialog; returns ShowLog.
    std::function<bool(const QString &Text, bool Errors, const QStringList &Details, bool ShowLog)>
        Summary;
    std::function<bool(const QString &Program, const QStringList &Args)> Launch;
    std::function<void(const QString &LogName)> ShowLog;
  } Ui;

  // Controls (names of the form).
  QStackedWidget *pcMain;
  QPushButton *bbDirMode, *bbZipMode, *bbInfo, *bbQuit;
  QRadioButton *rbFiles, *rbDirs, *rbSched;
  QComboBox *edFolder;
  TShellTreeView *fShellTreeView;
  QTreeWidget *fShellListView;
  QLabel *laTimeStamp;
  QStackedWidget *pcSource;
  QWidget *tsFiles, *tsDir, *tsSched, *tsZip;
  QPushButton *btOpen, *btAllFiles, *btNoFiles;
  QWidget *paUnpack;
  QCheckBox *GzUnPackCB, *ZipUnpackCB, *cbDecrypt, *cbCreationTime;
  QComboBox *cbTarget;
  QPushButton *btDest;
  QRadioButton *rbOverwriteAll, *rbOverwriteNone, *rbOverwriteOlder;
  QPushButton *btnTimeSettings;
  QCheckBox *cbProtected, *cbResArchive;
  QPushButton *btRestore, *btPause, *btLog, *btOptions;
  QProgressBar *pbProgress;
  QLabel *laFile, *laCount, *laUncompress;

 protected:
  void closeEvent(QCloseEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;

 private:
  void Create(const QStringList &Args, const TRestorePaths &Paths);
  void BuildControls();
  void ReadSettings();
  void ApplyCommandLine();
  void SetRestoring(bool Restoring);
  void TreeClicked();
  void ListDoubleClicked(QTreeWidgetItem *Item);
  void FillList(const QString &Path);
  void UpdateCaption();
  void ArrangeColumns();
  void ShowTimeStamp(const QString &Path);
  void EndOfRun();
  void SelectTarget();
  void EditTimeSettings();
  void ShowLogFile();
  void InstallDefaultUi();
  bool RestoreSelectedFile(TRestoreRun &Run, const QString &Backup, int Selected, bool Force,
                           int &Restored, int &Examined, int &Errors);
  void ReportOutcome(TRestoreRun &Run, int Result, const QString &Name, int Selected, int &Restored,
                     int &Errors);

  std::unique_ptr<TRestoreRun> FRun;
  std::unique_ptr<QTemporaryDir> FTempDir;
  TRestoreCommandLine FCommandLine;
  TRestorePaths FPaths;
  QString FIniName, FLogName;
  QString FSource;
  qint32 FMode = rpDirectory;  // a TRestoreStartPage
  TRestoreMode FDirMode, FSchedMode, FZipMode;
  std::vector<std::function<void(TMemIniFile &)>> FWriteSettings;
  qint32 FDeltaTime = 2;
  bool FDstIgnore = false;
  bool FShowLog = false;
  bool FRunActive = false;
  bool FModeActive = false;
  QString FVersionDate;
  QString FListPath;  // the folder or zip place the list shows
};

using TMainForm = RestoreMainWindow;
