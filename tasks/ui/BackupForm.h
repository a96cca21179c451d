#pragma once

// The task editor window: the frame around the pages of one backup task
// (destination panel, the pages "Directories to be backed up", "Task
// settings" and "Other options", the tools on the right), its tool bar,
// menus and keys, what happens when it is shown and closed, its stored
// layout, the consistency checks as the user meets them, and the entries of
// the log viewer.
//
// The window holds the task being edited (Task()); every control is a view
// of it: showing a task fills the controls (ShowTask, with UpdateBusy set so
// that no handler takes it for an edit), a control's handler writes its
// setting into the task at once and marks it changed (SetChanged). Runs are
// started through the host (TaskEditorHost.h), never here.
//
// Whether the editor is open for the user is the Interactive flag, set by
// Execute for the time the window runs: handlers mark the task changed and
// may ask only then, and a log viewer opened from it is not modal. Nothing
// depends on whether the window happens to be visible.
//
// The pages are classes of their own (DestinationPanel.h, DirectoriesPage.h,
// TaskSettingsPage.h, OtherOptionsPage.h, ToolsPanel.h); the window owns
// them and they reach each other through it. The implementation is split by
// role: BackupForm.cpp (frame, show, close, caption), BackupFormMenus.cpp
// (menus, keys, help), BackupFormLayout.cpp (stored layout and settings),
// BackupFormChecks.cpp (the checks with their questions), BackupFormLog.cpp
// (log viewer entries), BackupFormDocuments.cpp (opening and saving),
// BackupFormEntryPoints.cpp (the main window's entry points, shortcuts,
// schedules), BackupFormPreviews.cpp (previews, the destination panel's
// menu).

#include "BackupTask.h"
#include "EditorLayout.h"
#include "TaskDocuments.h"
#include "TaskChecks.h"
#include "TaskOptions.h"
#include "TypeLists.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class IconButton;
class IconSpeedButton;
class MountWatcher;
class TDestinationPanel;
class TDirectoriesPage;
class THistoryList;
class TMemIniFile;
class TOtherOptionsPage;
class TSvgIconList;
class TTaskEditorHost;
class TTaskSettingsPage;
class TToolsPanel;
class TUnicodeIniFile;

// Pages of the main page control, the selection pages below the directory
// list and the tool pages on the right, in the order of their tabs.
enum TMainPage : int { mpDirectories = 0, mpSettings = 1, mpOptions = 2 };
enum TSelectionPage : int { spSubDirs = 0, spFiles = 1, spTypes = 2 };
enum TToolsPage : int { tlDirs = 0, tlFileTypes = 1 };

class TBackupForm : public QDialog {
  Q_OBJECT
 public:
  // Host null: the default host (nothing can be run, no main window).
  explicit TBackupForm(TTaskEditorHost *Host = nullptr, QWidget *Parent = nullptr);
  ~TBackupForm() override;

  TBackupTaskModel &Task() { return FTask; }
  const TBackupTaskModel &Task() const { return FTask; }
  TTaskEditorHost &Host() const { return *FHost; }

  // ---- Open for the user
  bool Interactive() const { return FInteractive; }
  void SetInteractive(bool Value) { FInteractive = Value; }
  // Shows the editor modally for the task file ActTaskName (a new task when
  // it is empty or missing) on page ShowPageIndex, with Interactive set; the
  // dialog's result.
  int Execute();

  // ---- State of the window
  bool FirstInit = true;  // the first show has not done its set-up yet
  int ShowPageIndex = 0;  // main page for the next show; 0 after it
  int PixelsPerInchOnCreate = 96;
  int LastIndex = -1;                           // directory row shown last
  Qt::WindowStates wsSave = Qt::WindowNoState;  // last state other than minimized
  qint32 CmdProtMode = lmNotGiven;              // log mode of the command line
  TACaptionType ACaptType = ctNew;
  bool UpdateBusy = false;    // the controls are being filled from the task
  bool ExDirChanged = false;  // the tags changed since the types were counted
  // The shown entry has more than 5000 files: changes of its selection do
  // not rescan it; the "Update view" buttons do.
  bool NoAutoUpdate = false;
  // The row each type list selects at its next refresh: a type's Index, or
  // -(position + 1) in the sorted view.
  int IncludeItem = -1, ExcludeItem = -1;
  TFileSystem SourceType = fsNotAvail;  // of the first entry (SourcesOnOneDrive)
  THistoryList *TaskList;               // recently opened tasks (at most 25)
  QList<TPresetTypeList> FilterLists;   // preconfigured type lists
  // Edits the FTP settings of a task (OK: true): the FTP settings dialog. A
  // host without it empties the function: the FTP destination cannot be
  // chosen then.
  std::function<bool(TFtpParams &Params)> EditFtpSettings;
  // Makes a task for a mail-client profile and names its file (true when
  // one was written). The program sets it (ConnectProfileTask,
  // MailProfileTask.h); without it "New for Thunderbird" is disabled.
  std::function<bool(QString &TaskName)> MakeProfileTask;
  // The dialogs of other parts of the program that the option pages open
  // (OK: true); the editor brings each, a host may take one away. Without
  // one its button is disabled.
  // The mail report of the task named TaskName (the mail dialog).
  std::function<bool(const QString &TaskName, TMailData &Data, TMailMode &Mode)> EditMailSettings;
  // The programs before and after the backup; TaskFolder is where relative
  // program paths start; Encrypt 1 when the commands are stored enciphered.
  std::function<bool(const QString &TaskFolder, TExternalProg &Pre, TExternalProg &Post,
                     qint32 &Encrypt)>
      EditExternalPrograms;
  // The account of a network destination (Hint names it).
  std::function<bool(const QString &Title, const QString &Hint, QString &User, QString &Password)>
      EditUserAccount;

  // What the options depend on beyond the task (TaskOptions.h): found when
  // the destination is chosen, the page changes or a task is shown. Tests
  // put in their own probe.
  TOptionEnvironment OptionEnv;
  std::function<TOptionEnvironment(const TBackupTaskModel &Task)> ProbeEnvironment;
  // The destination's file system and OptionEnv looked at again.
  void UpdateTargetType();
  // The folder of the task file (the task folder for a new task).
  QString TaskFolder() const;

  // Layout (see EditorLayout.h): the stored place, the smallest and the
  // default size, and the design proportions of the two panels (per mille).
  TFormProps UForm;
  int MinWidth = 0, MinHeight = 0, DefWidth = 0, DefHeight = 0;
  qint32 Pcw = 0, Psh = 0;

  // ---- What the main window calls
  // Edits the task file ATaskName (a new task when it is missing) on page
  // APageIndex, modally: the task file after the dialog when it exists,
  // else empty.
  QString EditBackupTask(const QString &ATaskName, int APageIndex);
  // Another task file for the open editor (a later start handed it over):
  // the task shown gives way only through the save question; when the user
  // stays with it (Cancel), or a run of it is busy, the box "The editor
  // window is already opened for another task!" says why the file was not
  // opened, and both stay as they are. True when ATaskName is shown now.
  bool HandOverTask(const QString &ATaskName);
  // A new task (through the wizard when the settings say so) edited
  // modally: its file when the user saved it, else empty; empty without
  // the editor shown when the wizard was cancelled.
  QString NewBackupTask(const QString &ADir, bool AFtp, const TFtpParams &AFtpPar);
  // The open dialog for the default task, starting at ADefaultTask: true
  // with ADefaultTask the chosen file.
  bool GetDefaultTask(QString &ADefaultTask);
  // Desktop shortcuts that start the task file ATaskName (nothing for an
  // empty name), or the blank-separated quoted task files ATaskNames.
  void CreateShortcut(const QString &ATaskName);
  void CreateMultiShortcut(const QString &AName, const QString &ADesc, const QString &ATaskNames);
  // From this many characters on, the arguments of a shortcut for several
  // tasks go into a parameter file.
  static constexpr int MaxShortcutArguments = 1024;
  // After a change of the interface language.
  void UpdateLanguage();
  // The application lost the focus: the row hint goes.
  void FormDeactivate();
  // The editor's sections of the settings file (read while the main window
  // reads its settings; written while it writes them: exceptions inside are
  // swallowed, the file's other sections stay as they are).
  void LoadFromIni(const TMemIniFile &Ini);
  void SaveToIni(TUnicodeIniFile &Ini);
  // Opens the named settings file, writes the editor's sections into it.
  bool SaveToIni(const QString &AIniName);
  void SetDefaultPos();
  void SetDefaultSize();
  // The recent tasks (what an older version's task list becomes).
  QStringList RecentTasks() const;

  // ---- Showing the task
  // Fills every control from the task (UpdateBusy while it does).
  void ShowTask();
  void ShowTaskCaption();
  void ShowDriveIdHints();
  // Loads ActTaskName, or starts a new task when it is empty or missing.
  bool InitTask();
  void ClearDirList();
  void SelectFirstEnabledEntry();
  // Every change of a setting: the edit status, and the destination panel
  // refreshed; nothing while not interactive or while UpdateBusy.
  void SetChanged();
  void SetEditStatus(TEditStatus Status);
  // A mounted or unmounted drive: availability of the entries and the
  // destination state checked again.
  void DrivesChanged();

  // ---- Navigation
  void ShowMainPage(TMainPage Page);
  void ShowSelectionPage(TSelectionPage Page);
  void ShowToolsPage(TToolsPage Page);
  TMainPage CurrentMainPage() const;

  // ---- Documents (BackupFormDocuments.cpp)
  // The question before the open task is replaced: 0 go on (saved, or the
  // changes of a task with a file given up), 1 go on with nothing saved (a
  // new task given up, or the save declined in its dialog or by the task
  // password), 2 stay (cancelled, the checks refused, or writing failed).
  int QuerySave();
  // A new empty task in the editor.
  void NewEmptyTask();
  // A new task through the main window's wizard, or an empty one: 6 made
  // by the wizard, 7 empty, 2 cancelled.
  int NewTask(const QString &ADir, bool AFtp, const TFtpParams &AFtpPar);
  void NewTaskItemClick();
  void TbTaskItemClick();
  // With Rescan the entries are counted when the task asks for it.
  bool LoadTask(const QString &FileName, bool Rescan = false);
  // True when the task was written to ActTaskName.
  bool SaveTask();
  // Saves under a chosen name; SaveAs asks about a fixed password first.
  // True when written.
  bool SaveTaskAs(bool SaveAs = true);
  // Writes the task as the new file AFileName and makes it the open task.
  bool SaveTaskTo(const QString &AFileName);
  // The save dialog: true with the chosen full name, else AFilename empty.
  bool SelectSaveName(QString &AFilename);
  // 0 retain, 1 edit, 2 clear the fixed password, -1 the box was closed;
  // 0 without a fixed password.
  int AskFixedPassword();
  bool CheckTaskPassword();
  // "Save": the checks, then save, or save as for a new or read-only file.
  void SaveTaskItemClick();
  void ResetCountItemClick();
  void ImportItemClick();
  void ExportItemClick();
  void OpenTaskDialog(const QString &InitialDir);
  void LoadFromListClick(const QString &FileName);

  // ---- Layout
  void StoreLayout();
  void ApplyPaneSizes();
  void ArrangeWindow(bool Restore);
  void ArrangeRadioButtons();
  void InitTypeColumns(QTreeWidget *ListView);
  int ScaleToMonitor(int N) const;
  int ScaleFromCreation(int N) const;
  void ScaleImageLists(int OldDPI, int NewDPI);
  void FormAfterMonitorDpiChanged(int OldDPI, int NewDPI);
  // The current proportions of the two panels, per mille.
  qint32 CurrentCWidth() const;
  qint32 CurrentSHeight() const;

  // ---- The checks, with their questions and boxes (anchored at the group
  // "File processing" unless a place is given)
  QPoint ChecksAnchor() const;
  bool ConfirmRiskyOptions(QPoint APos, const QString &Question);
  bool SourcesOnOneDrive();
  bool HasDuplicateLastDirs() const;
  bool CheckSourceForMethod(const QString &Path, const QString &Volume, int ExceptIndex);
  bool DestIsSourceDriveRoot() const;
  bool CheckSourceAndDest();
  int FindOverlappingEntry(const QString &Path, bool BothWays, int ExceptIndex) const;
  // The checks before saving or starting, then the question about risky
  // options with Prompt.
  bool CheckDestination(const QString &Prompt);

  // ---- Commands beyond the task (BackupFormEntryPoints.cpp)
  void DesktopItemClick();
  void itmSeveralTasksClick();
  // A scheduled task, or an automatic-backup slot, for the saved task.
  void sbSchedulerClick();
  void itmEditSchedClick();
  void sbAutoClick();
  // The verify window for this task's backup, through the host.
  void itmVerifyBackupClick();
  // The items of the destination box's edit menu follow the box.
  void pmComboBoxPopup(QLineEdit *Edit);
  // The open dialog for several task files (none when cancelled).
  QStringList SelectTaskFiles(const QString &Title, const QString &Dir);

  // ---- Previews (BackupFormPreviews.cpp)
  // The preview of the selected row's entry: Inverse lists what it leaves
  // out, UseArchiveBit lets the archive bit decide as in a backup,
  // BackupView starts the dialog at the directories that hold files.
  void ShowEntryPreview(const QString &Title, bool Inverse, bool UseArchiveBit, bool BackupView);
  void PreviewBtnClick();
  void pmiExludePreviewClick();
  void pmiBackupPreviewClick();
  void pmiNoBackupPreviewClick();
  // What all checked entries would copy.
  void pmiBackupInfoClick();
  // The option pages "Log settings" and "Task description".
  void pmiLogfileItemClick();
  void pmiTaskDescClick();

  // ---- Log viewer entries
  bool ShowProt(const QString &LogName, bool AllowEdit);
  void ProtView(bool CheckMode, bool AllowEdit);
  void ViewLogFileItemClick();
  void ProtViewClick();
  void ProtDelClick();

  // ---- Menus, keys, help
  // Handles the keys of the window before its controls get them; true when
  // the key was used.
  bool FormKeyDown(QKeyEvent *Key);
  void FormHelp();
  void ShowChangelog();
  void ShowReferences();
  void OpenHomepage();
  void StartBtnClick(bool Simulate = false);
  void UpdateItemClick();
  void DefaultsizeItemClick();
  void PopupMainMenu();
  void PopupHelperMenu();

  // ---- Controls
  TSvgIconList *imlLarge;
  QWidget *paToolBar;
  IconSpeedButton *NewTaskBtn, *sbSaveTask, *LoadTaskBtn, *LoadListBtn, *sbSaveTaskAs;
  IconSpeedButton *bbShortcut, *ProtBtn, *sbScheduler, *sbAuto;
  QWidget *paTop;
  QLabel *laTaskName;
  IconSpeedButton *sbMenu;
  TDestinationPanel *Dest;
  QSplitter *spMain;
  QTabWidget *pcMain;
  TDirectoriesPage *Dirs;
  TTaskSettingsPage *Settings = nullptr;
  TOtherOptionsPage *Options = nullptr;
  QWidget *paRight;
  TToolsPanel *Tools;
  IconButton *bbBack;
  IconButton *bbtInfo;
  MountWatcher *DriveWatcher;

  // The main menu and its items.
  QMenu *pmMain;
  QMenu *mnTask, *mnActions, *mnHelp, *mnRecent, *mnScheduled, *mnShortcut, *mnLogs, *mnCurrentLog;
  QAction *NewTaskItem, *TbTaskItem, *OpenTaskItem, *OpenFromDirItem, *SaveTaskItem,
      *SaveTaskAsItem, *ResetCountItem, *ImportItem, *ExportItem;
  QAction *itmStartBackup, *itmAddDir, *VerifyItem, *SimulateItem, *AddSchedItem, *EditSchedItem,
      *ShortcutItem, *MultiShortcutItem, *ProtViewItem, *ProtDelItem, *ViewLogFileItem,
      *DefaultsizeItem, *UpdateItem;
  QAction *HelpBackupItem, *HelpOverviewItem, *HelpLicenseItem, *HelpVersionItem,
      *HelpChangelogItem, *HelpReferencesItem, *HelpHomepageItem;
  // The recent-task menu of "Open".
  QMenu *pmFiles;
  // The navigation menu (the window's pop-up menu, F12).
  QMenu *pmHelper = nullptr;
  // The preview items of the directory list's and the subdirectory tree's
  // menus, and the destination panel's menu.
  QAction *pmiPreview, *pmiExludePreview, *pmiBackupPreview, *pmiNoBackupPreview;
  QAction *itmPreview2, *itmExcludePreview2;
  QMenu *pmTask;
  // The edit menu of the destination box.
  QMenu *pmComboBox;
  QAction *pmiCut, *pmiCopy, *pmiPaste, *pmiDelete, *pmiClearList;
  QAction *pmiDesktop, *pmiLogfileItem, *pmiTaskDesc, *pmiBackupInfo;

 signals:
  // The edit status changed (the main window and tests follow it).
  void EditStatusChanged(TEditStatus Status);

 protected:
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  void changeEvent(QEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void moveEvent(QMoveEvent *e) override;
  void dragEnterEvent(QDragEnterEvent *e) override;
  void dropEvent(QDropEvent *e) override;
  void contextMenuEvent(QContextMenuEvent *e) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 public:
  // Closing: the save question first; then the status window and a text
  // viewer close and the layout is kept.
  void done(int Result) override;

 private:
  void BuildWindow();
  void BuildMenus();
  void BuildHelperMenu();
  void BuildPreviewMenus();
  void BuildComboBoxMenu();
  // The open task's file when it exists, else empty.
  QString EditedTaskName() const;
  // The automatic slots in use: "<n>: \"<task>\"", comma-separated.
  QString AutoTaskList() const;
  // Saved, or changed and saved through the question.
  bool SavedForSchedule();
  void FormCreate();
  void FormShow();
  void FormActivate();
  void FormClose();
  // The names of files dropped on the window: folders become entries, the
  // other files one files entry.
  void FilesDropped(const QStringList &Names);
  void UpdateActionStates();
  // Results of the savers: written, declined by the user (dialog, task
  // password), or the write failed (the error was shown).
  enum TSaveResult { srSaved, srDeclined, srFailed };
  TSaveResult DoSaveTask();
  TSaveResult DoSaveTaskAs(bool SaveAs);
  TSaveResult DoSaveTaskTo(const QString &AFileName);
  // The file dialogs of task files.
  QString TaskFileDialog(bool Save, const QString &Title, const QString &Dir, const QString &Name);
  // Runs Check until it passes, the user fixes what it found (an FTP server,
  // a destination folder) or gives up; failures are shown.
  bool RunTaskCheck(const std::function<TTaskCheck()> &Check);

  TBackupTaskModel FTask;
  TTaskEditorHost *FHost;
  bool FInteractive = false;
  bool FClosing = false;
  // The next show keeps the task in memory instead of loading ActTaskName.
  bool KeepTaskOnShow = false;
  bool FScreenWatched = false;
  int FDpi = 96;
};
