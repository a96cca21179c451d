#pragma once

// The main window of Corvane ("Corvane - Control Panel"): the frame of the
// program's pages, its menus, its keys, its notification-area icon and the
// services the start-up, the runs and the progress window call on it.
//
// Layout: a button bar at the left (the four pages and the exit button),
// a title bar (page title, administrator lamp, "Keep running in
// background", the main menu and the utilities menu), the pages
// (MainWindowPage, one per TMainPageIndex) and a status bar with three
// panels (program and version, user, printer).
//
// The window is created before the settings are loaded (its hooks read and
// write the utility programs), initialised with InitWindow after the
// program initialisation, and attached to the program's end and start
// dispatcher. It implements what the start asks of the desktop (TStartUi),
// what later starts ask of the running instance (TInstanceHandler) and
// what the progress window asks of the main window (TMainFormServices).
//
// Where the desktop has no notification area the window stays on the
// taskbar instead: "Keep running in background" minimises it.

#include "AppListDlg.h"
#include "BackupConsts.h"
#include "LangUtils.h"
#include "MainFormServices.h"
#include "MainWindowPage.h"
#include "MainWindowRules.h"
#include "SingleInstance.h"
#include "StartUi.h"
#include "TaskbarProgress.h"
#include "WinUtils.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QSessionManager;
class QStackedWidget;
class QToolButton;
class DialogInteraction;
class MountWatcher;
class QScreen;
class TTaskLogUi;
class ProgressWindow;
class TProgressSink;
class TLamp;
class TProgramEnd;
class TQMenuLanguageMenu;
class TShowInfoDialog;
class TStartDispatcher;
class TStartScreen;
class THistoryList;
class TSvgIconList;
struct TProgramFrame;

// The notification icon's callback message (WM_USER + 1).
inline constexpr int TrayCallbackMessage = 1025;

class MainWindow : public QMainWindow,
                   public TStartUi,
                   public TInstanceHandler,
                   public TMainFormServices {
  Q_OBJECT
 public:
  explicit MainWindow(TProgramFrame &Frame, QWidget *parent = nullptr);
  ~MainWindow() override;

  TProgramFrame &Frame() const { return FFrame; }

  // ---- Start-up
  // The program's end and its start dispatcher (both outlive the window's
  // use of them). The desktop's end of session asks QueryEndSession.
  void Attach(TProgramEnd *End, TStartDispatcher *Dispatcher, const TStartRuns &Runs);
  // The window's share of the initialisation, after InitProgram: the
  // notification icons, the printer, the utility programs and the icon
  // choice of the settings, the progress window and the style.
  void InitWindow();
  // The program ends (TProgramEnd::EndRequested): the visible window
  // saves the settings, the icon goes.
  void ProgramEnding();

  // ---- Pages
  // Puts Page (owned from now on) in the place of Index; the old page goes.
  void SetPage(TMainPageIndex Index, MainWindowPage *Page);
  MainWindowPage *Page(TMainPageIndex Index) const { return FPages.at(Index); }
  TMainPageIndex CurrentPageIndex() const { return FCurrent; }
  // The page stored its state and Index becomes the page shown, with its
  // title and context help.
  void ShowMainPage(TMainPageIndex Index);
  // sbBackupClick.
  void ShowBackupPage();
  void SetHelpContextItem(const QString &Caption, int Topic);
  // "Select time slot for backup" for a run whose "timeslot:" was left
  // open; callable from the engine's thread (a blocking call to this one).
  bool SelectTimeSlot(TTimePeriod &Period);
  // The progress display of a backup run on the engine's thread: the
  // progress window, reached through a relay (null before the window has
  // one). Callable from any thread.
  std::unique_ptr<TProgressSink> MakeRunProgress();
  // A backup request of a page (a slot's "Run unscheduled backup"), run
  // with the program's priority.
  TRunOutcome RunBackupRequest(TBackupJobsRequest Request);
  // A command for the page Index (TMainCommand); false when it has none.
  bool PageCommand(TMainPageIndex Index, TMainCommand Command, int Arg = 0);
  // Carries out the command of a key (FormKeyDown).
  void ExecuteKey(const TMainKey &Key);

  // ---- Commands of the menus (Parts of the main menu and the icon menu)
  // Starts a program of the suite (a bare name: from the program folder)
  // with an argument vector; "Program "%s" not found!" when it is missing.
  void StartProgram(const QString &ProgName, const QStringList &Args);
  bool SelectLogFile(QString &AName);
  void ShowVersionInfo(TDefaultMonitor AMonitor);
  void ResetWindows(bool DefaultPosition, bool DefaultSize);
  void ShowErrorLog();
  void DeleteOldLogFilesCommand();
  void DeleteTaskFilesCommand();
  void SetLanguageClick(const QString &Language);
  void EditUtilities();
  // The file, its title and code page shown by the log viewer, modal.
  void ShowTextFileModal(const QString &FileName, int CodePage);
  // Writes the settings file; a write error is reported.
  void SaveSettings();
  // "Show log ...": the log of the current task of the page shown.
  void ShowCurrentLog();
  // The program's end and runs (Attach); End is null before.
  TProgramEnd *End() const { return FEnd; }
  const TStartRuns &Runs() const { return FRuns; }

  // ---- Notification icon
  void BuildTaskMenu();
  void ClearTaskMenu();
  void SetProgressInfo(const QString &Action, const QString &Name, int Progress);
  QString ProgressInfo() const { return FProgressInfo; }
  void StartIconAnimate(QChar ID);
  void StopIconAnimate(bool IsBackup);
  // The normal or the error icon by the count of failed runs.
  QIcon GetStatusIcon() const;
  void ShowStatusIcon();
  // The icon choice 0 white, 1 yellow, 2 old style: checked, shown and
  // written into the settings file at once.
  void SelectTrayIcon(int Choice);
  // What a click on the icon does (TrayIconMessage).
  void TrayIconMessage(bool LeftButton);
  // The desktop shows the icon.
  bool InTaskBar() const { return FInTaskBar; }
  // What the icon's information box shows: the automatic backups in use.
  QString SchedulesText() const;
  // Set while a backup or a tools dialog started from the icon's menu runs.
  bool TaskActive = false;
  // The pictures of the frame: 0 backup, 1 error indicator, 2 find, 3
  // clear, 4 b-right.
  QIcon StatusIcons(int Index) const;

  // ---- The user's utility programs (also "[Utilities]" of the settings)
  TAppList AppList;

  // ---- TStartUi
  bool HasWindows() const override { return true; }
  UserInteraction *Dialogs() override;
  TTaskLogUi *LogUi() override;
  TFirstStartAnswer AskFirstStart() override;
  void ImportSettings() override;
  void EditSettings(int Page) override;
  void AskIconStyle() override;
  void ShowStartScreen(const QString &Hint) override;
  void CloseStartScreen() override;
  void ShowTrayIcon(const QString &Icon, const QString &Title, const QString &Text) override;
  void ShowTrayNotification(const QString &Text) override;
  void SetTrayFrame(const QString &Icon, const QString &Tip) override;
  void DeleteTrayIcon() override;
  bool ShowLog(const QString &FileName) override;
  int ShowStartDialog(const QString &Title, const QString &TaskFile) override;
  QString EditBackupTask(const QString &TaskFile) override;
  int OpenToolTask(TToolKind Kind, const QString &TaskFile) override;
  void ShowMainWindow(int ToolsPage, const QString &CurrentTask) override;
  void OpenTaskByExtension(const QString &TaskFile) override;
  bool CloseTaskWindows() override { return CloseModalWindows(); }
  void ShowInformation(const QString &Caption, const QString &Text) override;
  bool AskYesNo(const QString &Caption, const QString &Text) override;
  void AutoCheckForUpdate() override;
  bool UpdateCheckBusy() const override;
  void StopUpdateCheck() override;
  bool UpdateDialogsVisible() const override;

  // ---- TInstanceHandler
  void ShowInstance() override;
  void HandleForwardedTask(bool ControlPanel, const QString &FileName) override;
  void EndInstance() override;

  // ---- TMainFormServices
  void SetTaskBarState(quint32 State) override;
  void UpdateTaskBar(quint32 Position, quint32 MaxValue) override;

  // The parts of later pieces that the window calls when they are there:
  // the editors, the preferences and the import. An empty function is a
  // part this build does not have: its commands say so.
  struct TParts {
    std::function<QString(const QString &TaskFile)> EditBackupTask;
    // The task editor is open (it then takes a task file handed over
    // itself, and the main window stays as it is).
    std::function<bool()> TaskEditorOpen;
    std::function<bool(int Page)> EditSettings;  // true: accepted
    std::function<void(bool WithPreferences)> ImportSettings;
    // The menu's "Import": asks first, then ImportSettings.
    std::function<void()> ImportSettingsClick;
    std::function<void()> ExportSettings;
    std::function<void()> CheckForUpdate;
    // The weekly update check and its state (TStartUi's hooks).
    std::function<void()> AutoCheckForUpdate;
    std::function<bool()> UpdateCheckBusy;
    std::function<void()> StopUpdateCheck;
    std::function<bool()> UpdateDialogsVisible;
    // The other windows go to their default place or size as well.
    std::function<void(bool DefaultPosition, bool DefaultSize)> ResetWindows;
    // The restore, verify and clean-up editors: a new task made from the
    // current backup task, and a task file edited. Both give the name of the
    // task file the editor holds when it closes, or an empty text.
    std::function<QString(TToolKind Kind, const QString &BackupTask)> NewToolTask;
    std::function<QString(TToolKind Kind, const QString &TaskFile)> EditToolTask;
    // A new scheduled task that runs TaskFile; empty: the scheduled-task
    // wizard itself.
    std::function<void(TToolKind Kind, const QString &TaskFile)> ScheduleToolTask;
    // The backup page: a new backup task (the wizard or the editor) with a
    // suggested destination folder, or the FTP settings of FtpTaskFile;
    // the new file's name or an empty text.
    std::function<QString(const QString &Folder, const QString &FtpTaskFile)> NewBackupTask;
    // A new scheduled task that runs the comma list of task files; true
    // when one was registered.
    std::function<bool(const QString &TaskList)> ScheduleBackupTasks;
    // Desktop shortcuts of one task file, and of several (TaskList: the
    // files in double quotes, separated by blanks).
    std::function<void(const QString &TaskFile)> CreateShortcut;
    // The single start of the backup page: the task file run in the task
    // editor with its questions at APos; the run's result (brError when it
    // did not run).
    std::function<TBuResult(const QString &TaskFile, QPoint APos)> StartDirectBackup;
    // Task files the user starts go to the top of the task editor's history
    // of recent tasks, in this order (the last one at the top).
    std::function<void(const QStringList &TaskFiles)> AddToTaskHistory;
    std::function<void(const QString &Name, const QString &Description, const QString &TaskList)>
        CreateMultiShortcut;
  };
  TParts Parts;

  // ---- Controls (object names as in the forms)
  QWidget *pnButtons;
  std::array<QToolButton *, MainPageCount> sbPages;  // sbBackup, sbAuto, sbScheduler, sbTools
  QToolButton *sbExit;
  QWidget *pnTitle;
  QLabel *laTitle;
  TLamp *lmpAdmin;
  QCheckBox *cbSysTray;
  QToolButton *sbMenu;
  QToolButton *sbUtils;
  QStackedWidget *pcMain;
  std::array<QLabel *, 3> StatusPanels;

  QMenu *pmMain;
  QMenu *pmUtils;
  QMenu *pmTaskbar;
  QMenu *pmiLanguage;
  QMenu *itStartBackup;
  QAction *pmiHelpContext;
  QAction *pmiPrinter;
  QAction *itQuitProgram;
  std::array<QAction *, 3> itIcons;  // itWhiteIcon, itYellowIcon, itOldIcon

  ProgressWindow *StatusWindow() const { return FProgress; }

  // ---- Session: activation, minimising, volumes, screens
  // The mount table: a volume that comes or goes refreshes the information
  // of the task shown (CheckForDeviceChange).
  MountWatcher *DriveWatcher;
  // The window was minimised (AppMinimized).
  bool AppMinimized() const { return FAppMinimized; }
  // The window became the active one: a job's progress window comes to
  // the front; one on another screen is pointed out with a box at the
  // mouse when the mouse is over this window.
  void FormActivate();
  // The program became the active application (AppActivate).
  void AppActivate();
  // CheckForDeviceChange: with the window shown on the backup page and a
  // task selected, its information is read again (its volumes may have
  // come or gone).
  void CheckForDeviceChange();
  // The window went to a screen of another resolution, or its screen's
  // resolution changed: what is measured or drawn in device pixels is
  // done again. The resolutions are the screen's logical DPI times its
  // device pixel ratio.
  void FormAfterMonitorDpiChanged(qreal OldDpi, qreal NewDpi);
  // The resolution the window was last laid out for.
  qreal LayoutDpi() const { return FLayoutDpi; }
  TLanguageList *Languages() const { return FLanguages.get(); }
  // The items List adds to the window's menus are drawn as the window's own
  // (set before the list's menu).
  void DrawHistoryItems(THistoryList &List);

 signals:
  // The window went to the background (hidden, or minimised without a
  // notification area): the automatic-backup timer takes over.
  void WentToBackground();
  // The window is shown: the automatic-backup timer waits meanwhile.
  void WindowShown();

 protected:
  void closeEvent(QCloseEvent *e) override;
  void changeEvent(QEvent *e) override;
  void customEvent(QEvent *e) override;
  void showEvent(QShowEvent *e) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;

 private:
  void CreateControls();
  void CreateMenus();
  void CreateMainMenu();
  void CreateUtilsMenu();
  void CreateTaskbarMenu();
  void Retranslate();
  void RetranslateMenus();
  void ShowStatusBar();
  // The chosen look ("-dark", else the desktop's when dark mode is allowed).
  void ApplyLook();
  void UpdateExitButton();
  void PopupAt(QMenu *Menu, QToolButton *Button);
  // An item with the caption Caption (an English text, translated now
  // and after every language switch) and its handler.
  QAction *AddItem(QMenu *Menu, const char *Name, const char *Caption,
                   std::function<void()> Handler);
  QMenu *AddSubMenu(QMenu *Menu, const char *Name, const char *Caption);
  void DrawMenuItem(QAction *Item, QPainter *Painter, const QStyleOptionMenuItem &Option,
                    bool TaskbarMenu);
  void MeasureMenuItem(QAction *Item, int &Width, int &Height);
  void SetOwnerDraw(QMenu *Menu, bool TaskbarMenu);
  void StartBackupsClick(int Tag);
  // The backup page shown with its current task; false when there is none.
  bool SelectBackupTask();
  // A new task, or one opened, for an empty backup list.
  void AskForBackupTask();
  bool FAskPending = false;  // AskForBackupTask is posted
  void LogCommand(int Which);
  void RestoreProgramCommand(bool FromZip);
  void ShowTrayInfo();
  void ToFront();
  bool GoToBackground();
  // Closes the modal windows from the top down; false when one stays open.
  bool CloseModalWindows();
  void CommitData(QSessionManager &Manager);
  QString LogFileOfCurrentTask() const;

  TProgramFrame &FFrame;
  TProgramEnd *FEnd = nullptr;
  TStartDispatcher *FDispatcher = nullptr;
  bool FEndRequested = false;  // an end request came during the start-up
  TStartRuns FRuns;
  std::array<MainWindowPage *, MainPageCount> FPages{};
  TMainPageIndex FCurrent = piBackup;
  int FHelpTopic = 0;
  std::unique_ptr<TLanguageList> FLanguages;
  TQMenuLanguageMenu *FLanguageMenu = nullptr;
  std::unique_ptr<DialogInteraction> FDialogs;
  std::unique_ptr<TTaskLogUi> FLogUi;
  ProgressWindow *FProgress = nullptr;
  TStartScreen *FStartScreen = nullptr;
  QPointer<TShowInfoDialog> FTrayInfo;
  TSvgIconList *imlStat;
  TTaskbarProgress FTaskbar;
  QIcon FNotifyIcon;
  QIcon FErrorIcon;
  QString FProgressInfo;
  QString FTbIconID;
  int FTbIconCnt = 0;
  class QTimer *FAnimation;
  bool FInTaskBar = false;
  bool FGoStandby = false;
  bool FEnding = false;
  int FDefWidth = 900, FDefHeight = 600;
  bool FAppMinimized = false;
  bool FProgressHeld = false;  // the progress window's updates stopped while minimised
  bool FInActivate = false;
  qreal FLayoutDpi = 96;
  QScreen *FWatchedScreen = nullptr;
  void WatchScreen();
  qreal ScreenDpi() const;
  void AppMinimize();
  void AppRestore();
};
using TBuMainForm = MainWindow;
