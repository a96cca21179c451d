// The task editor: its main menu, the navigation menu, the keys of the
// window and the help.

#include "BackupForm.h"

#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DestinationPanel.h"
#include "DirectoriesPage.h"
#include "ExtSysUtils.h"
#include "HistoryList.h"
#include "IconButtons.h"
#include "InitProg.h"
#include "OtherOptionsPage.h"
#include "ProductWeb.h"
#include "FilesPage.h"
#include "ShowMessageDlg.h"
#include "SubDirsPage.h"
#include "TaskEditorHost.h"
#include "TaskSettingsPage.h"
#include "TextViewer.h"
#include "ToolsPanel.h"
#include "Translation.h"
#include "TypesPage.h"
#include "WinUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Builds the editor's menus and turns menu choices and keys into page changes, clicks and calls to
// the form's handlers. Menu entries and shortcuts share one pattern: bring the needed pages to the
// front, then click or focus a control there through ClickControl or FocusControl, which ignore
// hidden and disabled widgets. The order matters, because a control on a page that is not shown
// counts as hidden. BuildMenus creates the actions that the key handler later triggers and
// finishes by building the navigation menu.
QAction *AddItem(QMenu *Menu, const QString &Caption, const char *Name) {
  QAction *a = Menu->addAction(Caption);
  a->setObjectName(QLatin1String(Name));
  return a;
}

// The click of a control as if the user had clicked it; nothing for a
// hidden or disabled one.
void ClickControl(QWidget *W) {
  // isVisibleTo(window) asks whether the widget would show if its window did. A control on a tab
  // behind another one fails the test, while a window not yet shown does not matter.
  if (!W || !W->isVisibleTo(W->window()) || !W->isEnabled()) return;
  // IconSpeedButton is tried separately because it has its own Click method. A widget of another
  // kind is left alone.
  if (auto *b = qobject_cast<QAbstractButton *>(W))
    b->click();
  else if (auto *s = qobject_cast<IconSpeedButton *>(W))
    s->Click();
}

void FocusControl(QWidget *W) {
  // The shortcut reason tells the widget that the keyboard brought the focus, which many styles
  // show with a focus frame.
  if (W && W->isVisibleTo(W->window()) && W->isEnabled()) W->setFocus(Qt::ShortcutFocusReason);
}

}  // namespace

// Meant to run once, after the buttons it connects exist: a second run would add another set of
// menus and make each button call its handler twice. All handlers are connected with the form as
// context, so the connections end with it.
void TBackupForm::BuildMenus() {
  pmMain = new QMenu(this);
  pmMain->setObjectName(QStringLiteral("pmMain"));

  mnTask = pmMain->addMenu(_("Backup task"));
  mnTask->setObjectName(QStringLiteral("mnTask"));
  // The actions are kept in members because code outside this method uses them too, such as
  // FormKeyDown for F2. The object names are fixed and do not follow the translated captions.
  NewTaskItem = AddItem(mnTask, _("New ..."), "NewTaskItem");
  TbTaskItem = AddItem(mnTask, _("New for Thunderbird ..."), "TbTaskItem");
  OpenTaskItem = AddItem(mnTask, _("Open ..."), "OpenTaskItem");
  OpenFromDirItem = AddItem(mnTask, _("Open from task directory ..."), "OpenFromDirItem");
  SaveTaskItem = AddItem(mnTask, _("Save"), "SaveTaskItem");
  SaveTaskAsItem = AddItem(mnTask, _("Save as ..."), "SaveTaskAsItem");
  ResetCountItem = AddItem(mnTask, _("Reset count ..."), "ResetCountItem");
  mnTask->addSeparator();
  ImportItem = AddItem(mnTask, _("Import ..."), "ImportItem");
  ExportItem = AddItem(mnTask, _("Export ..."), "ExportItem");
  mnTask->addSeparator();
  // The submenu is created empty here; this method adds no recent tasks to it.
  mnRecent = mnTask->addMenu(_("Recently-opened tasks"));
  mnRecent->setObjectName(QStringLiteral("mnRecent"));

  mnActions = pmMain->addMenu(_("Actions"));
  mnActions->setObjectName(QStringLiteral("mnActions"));
  itmStartBackup = AddItem(mnActions, _("Start backup"), "itmStartBackup");
  itmAddDir = AddItem(mnActions, _("Add directory to task ..."), "itmAddDir");
  VerifyItem = AddItem(mnActions, _("Verify backup ..."), "VerifyItem");
  SimulateItem = AddItem(mnActions, _("Simulate backup ..."), "SimulateItem");
  mnActions->addSeparator();
  mnScheduled = mnActions->addMenu(_("Scheduled tasks"));
  AddSchedItem = AddItem(mnScheduled, _("Add current backup task"), "AddSchedItem");
  EditSchedItem = AddItem(mnScheduled, _("Edit scheduled task"), "EditSchedItem");
  mnShortcut = mnActions->addMenu(_("Create Desktop shortcut"));
  ShortcutItem = AddItem(mnShortcut, _("for current task ..."), "ShortcutItem");
  MultiShortcutItem = AddItem(mnShortcut, _("for several tasks ..."), "MultiShortcutItem");
  mnLogs = mnActions->addMenu(_("Logs"));
  mnCurrentLog = mnLogs->addMenu(_("Current log"));
  ProtViewItem = AddItem(mnCurrentLog, _("Show ..."), "ProtViewItem");
  ProtDelItem = AddItem(mnCurrentLog, _("Delete ..."), "ProtDelItem");
  ViewLogFileItem = AddItem(mnLogs, _("Show other ..."), "ViewLogFileItem");
  mnActions->addSeparator();
  DefaultsizeItem = AddItem(mnActions, _("Set default window size"), "DefaultsizeItem");
  UpdateItem = AddItem(mnActions, _("Update view"), "UpdateItem");

  mnHelp = pmMain->addMenu(_("Help"));
  mnHelp->setObjectName(QStringLiteral("mnHelp"));
  HelpBackupItem = AddItem(mnHelp, _("Data backups"), "HelpBackupItem");
  HelpOverviewItem = AddItem(mnHelp, _("Overview"), "HelpOverviewItem");
  HelpLicenseItem = AddItem(mnHelp, _("License"), "HelpLicenseItem");
  HelpVersionItem = AddItem(mnHelp, _("Version"), "HelpVersionItem");
  HelpChangelogItem = AddItem(mnHelp, _("Changelog"), "HelpChangelogItem");
  HelpReferencesItem = AddItem(mnHelp, _("References"), "HelpReferencesItem");
  mnHelp->addSeparator();
  HelpHomepageItem = AddItem(mnHelp, _("Homepage"), "HelpHomepageItem");

  pmFiles = new QMenu(this);
  pmFiles->setObjectName(QStringLiteral("pmFiles"));

  // "New for Thunderbird" follows MakeProfileTask; verify, the scheduler
  // and the time schedules follow the host (UpdateActionStates).
  connect(VerifyItem, &QAction::triggered, this, [this] { itmVerifyBackupClick(); });
  // The button and the menu entry lead to the same handler, so both ways stay alike. The scheduler
  // button and its entry are joined in the same way.
  connect(bbShortcut, &IconSpeedButton::clicked, this, [this] { DesktopItemClick(); });
  connect(ShortcutItem, &QAction::triggered, this, [this] { DesktopItemClick(); });
  connect(MultiShortcutItem, &QAction::triggered, this, [this] { itmSeveralTasksClick(); });
  connect(sbScheduler, &IconSpeedButton::clicked, this, [this] { sbSchedulerClick(); });
  connect(AddSchedItem, &QAction::triggered, this, [this] { sbSchedulerClick(); });
  connect(EditSchedItem, &QAction::triggered, this, [this] { itmEditSchedClick(); });
  connect(sbAuto, &IconSpeedButton::clicked, this, [this] { sbAutoClick(); });

  connect(NewTaskItem, &QAction::triggered, this, [this] { NewTaskItemClick(); });
  connect(TbTaskItem, &QAction::triggered, this, [this] { TbTaskItemClick(); });
  connect(ImportItem, &QAction::triggered, this, [this] { ImportItemClick(); });
  connect(ExportItem, &QAction::triggered, this, [this] { ExportItemClick(); });

  connect(OpenTaskItem, &QAction::triggered, this, [this] {
    // With a task open the dialog starts in that task's folder: /data/tasks/docs.x gives
    // /data/tasks. Without one it starts in CurrentTaskDir, which the next entry uses in either
    // case.
    OpenTaskDialog(FTask.ActTaskName.isEmpty() ? CurrentTaskDir
                                               : QFileInfo(FTask.ActTaskName).absolutePath());
  });
  connect(OpenFromDirItem, &QAction::triggered, this, [this] { OpenTaskDialog(CurrentTaskDir); });
  connect(SaveTaskItem, &QAction::triggered, this, [this] { SaveTaskItemClick(); });
  connect(SaveTaskAsItem, &QAction::triggered, this, [this] { SaveTaskAs(true); });
  connect(ResetCountItem, &QAction::triggered, this, [this] { ResetCountItemClick(); });
  // Starting and simulating share one handler; only the flag differs.
  connect(itmStartBackup, &QAction::triggered, this, [this] { StartBtnClick(false); });
  connect(SimulateItem, &QAction::triggered, this, [this] { StartBtnClick(true); });
  connect(itmAddDir, &QAction::triggered, this, [this] { Tools->AddDirBtnClick(); });
  connect(ProtViewItem, &QAction::triggered, this, [this] { ProtViewClick(); });
  connect(ProtDelItem, &QAction::triggered, this, [this] { ProtDelClick(); });
  connect(ViewLogFileItem, &QAction::triggered, this, [this] { ViewLogFileItemClick(); });
  connect(DefaultsizeItem, &QAction::triggered, this, [this] { DefaultsizeItemClick(); });
  connect(UpdateItem, &QAction::triggered, this, [this] { UpdateItemClick(); });
  connect(HelpBackupItem, &QAction::triggered, this, [this] { FormHelp(); });
  connect(HelpOverviewItem, &QAction::triggered, this,
          [] { ShowHelpTopic(QStringLiteral("cv-task.html")); });
  connect(HelpLicenseItem, &QAction::triggered, this,
          [] { ShowHelpTopic(QStringLiteral("cv-info.html#license")); });
  connect(HelpVersionItem, &QAction::triggered, this, [this] {
    // The version window goes to the screen of the active window. If no window of the program is
    // active, the form's own screen is used.
    QWidget *active = QApplication::activeWindow();
    FHost->ShowVersionInfo(active ? active->screen() : screen());
  });
  connect(HelpChangelogItem, &QAction::triggered, this, [this] { ShowChangelog(); });
  connect(HelpReferencesItem, &QAction::triggered, this, [this] { ShowReferences(); });
  connect(HelpHomepageItem, &QAction::triggered, this, [this] { OpenHomepage(); });

  BuildHelperMenu();
}

// Fills the navigation menu, which leads to each area of the editor. The local lambdas below bring
// a view to the front; the entries combine one of them with a click or a focus change.
void TBackupForm::BuildHelperMenu() {
  pmHelper = new QMenu(this);
  pmHelper->setObjectName(QStringLiteral("pmHelper"));
  // Like AddItem, but also connects the action. The std::function parameter lets entries pass
  // lambdas with different captures.
  const auto item = [this](QMenu *Menu, const QString &Caption, const char *Name,
                           std::function<void()> Act) {
    QAction *a = AddItem(Menu, Caption, Name);
    connect(a, &QAction::triggered, this, std::move(Act));
    return a;
  };
  // The three page changes come before the focus, as FocusControl would ignore the tree while its
  // page is hidden. The tools go to the directory page so that btFolder and btAddFile can be
  // clicked afterwards.
  const auto subdirView = [this] {
    ShowToolsPage(tlDirs);
    ShowMainPage(mpDirectories);
    ShowSelectionPage(spSubDirs);
    FocusControl(Dirs->tsSubDirs->DirTreeView);
  };
  const auto filesView = [this] {
    ShowToolsPage(tlDirs);
    ShowMainPage(mpDirectories);
    ShowSelectionPage(spFiles);
    FocusControl(Dirs->tsFiles->FilterBtn);
  };
  const auto typesView = [this] {
    ShowMainPage(mpDirectories);
    // If the types tab is not offered, only the main page changes. The click or focus that follows
    // in the entry still goes through the visibility test.
    if (!Dirs->TypesTabVisible()) return;
    ShowSelectionPage(spTypes);
    ShowToolsPage(tlFileTypes);
    Tools->ShowFilterLists();
  };
  const auto settingsFocus = [this](QWidget *W) {
    ShowMainPage(mpSettings);
    FocusControl(W);
  };
  const auto optionsFocus = [this](QWidget *W) {
    ShowMainPage(mpOptions);
    FocusControl(W);
  };

  QMenu *dest = pmHelper->addMenu(_("Backup destination"));
  QMenu *local = dest->addMenu(_("Local or network"));
  item(local, _("Select"), "phiLocalSelect", [this] {
    // setChecked does not emit clicked, so the handler is called explicitly to carry out what a
    // real click would do.
    Dest->rbWin->setChecked(true);
    Dest->rbWinClick();
  });
  item(local, _("Select backup destination directory"), "phiSelDest",
       [this] { Dest->btnDestDirClick(); });
  item(local, _("Edit backup destination directory"), "phiDestEdit", [this] {
    Dest->rbWin->setChecked(true);
    Dest->rbWinClick();
    FocusControl(Dest->BuZiel);
  });
  // Triggering the destination panel's own action keeps one handler for both menus, and QAction
  // ignores the call while the action is disabled.
  item(local, _("Connect to network resource using different credentials"), "phiDestUser",
       [this] { Dest->pmiAccount->trigger(); });
  item(local, _("Use volume name instead of mount point"), "phiVolName",
       [this] { Dest->btnVolumeClick(); });
  item(local, _("Insert placeholder"), "phiDestPlaceholder",
       [this] { Dest->pmiPlaceholderClick(); });
  QMenu *ftp = dest->addMenu(_("FTP server"));
  item(ftp, _("Select"), "phiFtpSelect", [this] {
    // The handler is called directly and not through ClickControl, so the disabled state has to be
    // checked here.
    if (!Dest->rbFtp->isEnabled()) return;
    Dest->rbFtp->setChecked(true);
    Dest->rbFtpClick();
  });
  item(ftp, _("FTP connection"), "phiFtpConn", [] {});

  QMenu *dirs = pmHelper->addMenu(_("Directories to be backed up"));
  // The captures are by value because subdirView is a local variable and the entry runs long after
  // this method has returned; a reference would dangle. The entries below that use a view lambda
  // do the same.
  item(dirs, _("Select and add directory to task"), "phiAddDirSel", [=, this] {
    subdirView();
    ClickControl(Tools->btFolder);
  });
  item(dirs, _("Select and add files to task"), "phiAddFileSel", [=, this] {
    subdirView();
    ClickControl(Tools->btAddFile);
  });
  item(dirs, _("List of directories to be backed up"), "phiDirList", [=, this] {
    subdirView();
    FocusControl(Dirs->SelectedDirBox);
  });
  item(dirs, _("Remove selected directory from task"), "phiRemove", [=, this] {
    subdirView();
    ClickControl(Dirs->RemBtn);
  });

  QMenu *details = pmHelper->addMenu(_("Detailed selections"));
  QMenu *subdirs = details->addMenu(_("Subdirectories"));
  item(subdirs, _("Select"), "phiSubDirSel", subdirView);
  item(subdirs, _("All except tagged"), "phiDirExclude", [=, this] {
    subdirView();
    ClickControl(Dirs->tsSubDirs->rbExcludeDirs);
  });
  item(subdirs, _("Tagged only"), "phiDirInclude", [=, this] {
    subdirView();
    ClickControl(Dirs->tsSubDirs->rbIncludeDirs);
  });
  QMenu *filters = subdirs->addMenu(_("Directory filters"));
  item(filters, _("Edit"), "phiDirFiltEdit", [=, this] {
    subdirView();
    ClickControl(Dirs->tsSubDirs->EditDirFilterBtn);
  });
  item(filters, _("Apply"), "phiDirFiltApply", [=, this] {
    subdirView();
    ClickControl(Dirs->tsSubDirs->ApplyDirFilterBtn);
  });
  item(filters, _("Remove"), "phiDirFiltRemove", [=, this] {
    subdirView();
    ClickControl(Dirs->tsSubDirs->RemDirFilterBtn);
  });
  item(subdirs, _("Update view"), "phiSubdirsUpdate", [=, this] {
    subdirView();
    ClickControl(Dirs->tsSubDirs->btnUpdate);
  });
  QMenu *files = details->addMenu(_("Files"));
  item(files, _("Select"), "phiFileSel", filesView);
  item(files, _("Edit filename filter"), "phiFileFilter", [=, this] {
    filesView();
    ClickControl(Dirs->tsFiles->FilterBtn);
  });
  item(files, _("Update view"), "phiFilesUpdate", [=, this] {
    filesView();
    ClickControl(Dirs->tsFiles->btnFilesUpdate);
  });
  QMenu *types = details->addMenu(_("Types"));
  item(types, _("Select"), "phiTypeSel", [=, this] {
    typesView();
    FocusControl(Dirs->tsTypes->lvInclude);
  });
  item(types, _("Apply a filter for file type selection"), "phiApplyTypFilter", [=, this] {
    typesView();
    ClickControl(Dirs->tsTypes->ExtFilterBtn);
  });
  item(types, _("Include all file types"), "phiInclAllTypes", [=, this] {
    typesView();
    ClickControl(Dirs->tsTypes->AlleAnBtn);
  });
  item(types, _("Include selected file types"), "phiInclSelTypes", [=, this] {
    typesView();
    ClickControl(Dirs->tsTypes->AnBtn);
  });
  item(types, _("Exclude all file types"), "phiExclAllTypes", [=, this] {
    typesView();
    ClickControl(Dirs->tsTypes->AlleAusBtn);
  });
  item(types, _("Update view"), "phiTypesUpdate", [=, this] {
    typesView();
    ClickControl(Dirs->tsTypes->btnTypesUpdate);
  });
  QMenu *presets = details->addMenu(_("Preconfigured file type lists"));
  item(presets, _("Select"), "phiPreTypesSel", [=, this] {
    typesView();
    FocusControl(Tools->FilterListe);
  });

  QMenu *settings = pmHelper->addMenu(_("Task settings"));
  // The main page changes first, then the group gets the focus. The remaining entries of this menu
  // use the same helper with another target.
  item(settings, _("Select"), "phiTaskSetSel", [=, this] { settingsFocus(Settings->gbDestMode); });
  QMenu *method = settings->addMenu(_("Backup method"));
  QMenu *single = method->addMenu(SeparateFilesCaption());
  QMenu *zip = method->addMenu(ZipArchivesCaption());
  using enum TDestMethod;
  // Ties each backup method to the object name of its entry. Caption and submenu are not in the
  // table: they are derived from the method, so a new method needs just one more row.
  static const struct {
    TDestMethod Mode;
    const char *Name;
  } methods[] = {{PerDrive, "phiDrives"},
                 {FullPath, "phiOrigin"},
                 {PerRootFolder, "phiRoot"},
                 {OneFolder, "phiOneDir"},
                 {OneZip, "phiOneZip"},
                 {ZipPerRootFolder, "phiZipRoot"},
                 {ZipPerDriveFolder, "phiZipDir"},
                 {ZipPerFolder, "phiZipOrg"}};
  // SeparateFiles decides between the two submenus. The lambda keeps its own copy of the mode, and
  // SelectMethod gets it as a number.
  for (const auto &m : methods)
    item(SeparateFiles(m.Mode) ? single : zip, DestModeCaption(m.Mode), m.Name,
         [this, mode = m.Mode] {
           ShowMainPage(mpSettings);
           Settings->SelectMethod(qint32(mode));
         });
  item(settings, _("Backup mode"), "phiBuMode", [=, this] { settingsFocus(Settings->BuModeCB); });
  item(settings, _("File processing"), "phiProcess",
       [=, this] { settingsFocus(Settings->gbProcess); });
  item(settings, _("Miscellaneous"), "phiOther", [=, this] { settingsFocus(Settings->gbOther); });

  QMenu *options = pmHelper->addMenu(_("Other options"));
  item(options, _("Synchronize backup directory"), "phiSync",
       [=, this] { optionsFocus(Options->gbSync); });
  item(options, _("Security backup of old file versions"), "phiSecure",
       [=, this] { optionsFocus(Options->gbSecure); });
  item(options, _("Settings for automatic E-Mail delivery after backup"), "phiMail",
       [=, this] { optionsFocus(Options->gbMail); });
  item(options, _("Apply external programs before and after backup"), "phiExtProg",
       [=, this] { optionsFocus(Options->gbExtProg); });
  QMenu *misc = options->addMenu(_("Miscellaneous"));
  // Titles, object names and option pages go by the same index: entry 2 takes the third title, is
  // named phiLogFile and opens page 2.
  const QStringList names = TOtherOptionsPage::OptionPageTitles();
  // A new option page needs its name at the same position here. There must not be more titles than
  // opCount, as the loop runs over the titles and would read past this array.
  static const char *const itemNames[opCount] = {
      "phiTaskDesc",  "phiTaskSec", "phiLogFile",  "phiLogSet",   "phiFilenames",
      "phiJunction",  "phiBuffer",  "phiTimeout",  "phiPriority", "phiSpeed",
      "phiTimestamp", "phiSkip",    "phiScanDirs", "phiDisplay",  "phiMedia"};
  for (int i = 0; i < names.size(); ++i)
    item(misc, names.at(i), itemNames[i], [this, i] {
      ShowMainPage(mpOptions);
      Options->ShowOptionPage(i);
    });
}

void TBackupForm::PopupMainMenu() {
  // The menu opens with its right edge at the bottom-right corner of the
  // menu button.
  const QPoint at = BottomRightPos(sbMenu);
  // popup takes the top-left corner, so the menu width is subtracted: a button edge at 900 and a
  // menu of 180 give 720. sizeHint is used because the menu has no final width before it is first
  // shown.
  pmMain->popup(QPoint(at.x() - pmMain->sizeHint().width(), at.y()));
}

// The point is the top-right corner of the form's client area; Qt moves the menu if it would not
// fit on the screen there.
void TBackupForm::PopupHelperMenu() { pmHelper->popup(mapToGlobal(QPoint(width(), 0))); }

// ---- Keys --------------------------------------------------------------------------------

bool TBackupForm::FormKeyDown(QKeyEvent *Key) {
  // Only Ctrl and Shift are kept, so the keypad flag and other modifiers do not disturb the
  // comparisons below.
  const Qt::KeyboardModifiers mods = Key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  const int key = Key->key();
  // Can be null when no child has had the focus yet, so it is only compared or tested before use.
  QWidget *focused = focusWidget();
  // Shift is not looked at in this branch: Shift+F1 acts like F1.
  if (!(mods & Qt::ControlModifier)) {
    switch (key) {
      case Qt::Key_F1: FormHelp(); return true;
      case Qt::Key_F2: HelpOverviewItem->trigger(); return true;
      case Qt::Key_F10: PopupMainMenu(); return true;
      // F11 explains what has the focus: the state of the current tree node, whether the selected
      // directory is enabled, or the hint of another control. Tree views are left out of the last
      // case. The key counts as used even if there is nothing to show.
      case Qt::Key_F11:
        if (focused == Dirs->tsSubDirs->DirTreeView) {
          Dirs->tsSubDirs->ShowNodeState(Dirs->tsSubDirs->DirTreeView->currentItem());
        } else if (focused == Dirs->SelectedDirBox) {
          const int row = Dirs->SelectedRow();
          // A negative row means no selection and must not become an index. The row is used
          // directly for FTask.DirList, so the box and the list have to stay in the same order.
          if (row >= 0)
            ShowTypedMsg(FTask.DirList[size_t(row)].Selected ? _("Backup of directory enabled")
                                                             : _("Backup of directory disabled"),
                         mdtCustom);
        } else if (focused && !qobject_cast<QTreeView *>(focused) && !HintOf(focused).isEmpty()) {
          ShowTypedMsg(HintOf(focused), mdtCustom);
        }
        return true;
      case Qt::Key_F12: PopupHelperMenu(); return true;
      case Qt::Key_F5: UpdateItemClick(); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Enter acts only on this button. Otherwise the key is passed on, so the dialog's normal
        // handling of Enter remains.
        if (focused == Settings->bbDriveId) {
          Settings->bbDriveIdClick();
          return true;
        }
        return false;
      default: return false;
    }
  }
  // Most directory shortcuts need both page levels in front before they can click or focus a
  // control.
  const auto dirsPage = [this](TSelectionPage Page) {
    ShowMainPage(mpDirectories);
    ShowSelectionPage(Page);
  };
  // An exact comparison: both modifiers have to be down. A letter not listed is passed on and does
  // not fall through to the Ctrl shortcuts.
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    switch (key) {
      case Qt::Key_A:
        dirsPage(spSubDirs);
        ClickControl(Dirs->tsSubDirs->ApplyDirFilterBtn);
        return true;
      case Qt::Key_B: pmiBackupPreviewClick(); return true;
      case Qt::Key_D:
        dirsPage(spSubDirs);
        ClickControl(Dirs->tsSubDirs->EditDirFilterBtn);
        return true;
      case Qt::Key_F:
        dirsPage(spFiles);
        ClickControl(Dirs->tsFiles->FilterBtn);
        return true;
      case Qt::Key_Y:
        ShowMainPage(mpDirectories);
        // Without the types tab the key only opens the directories page, but still counts as used.
        if (Dirs->TypesTabVisible()) {
          ShowSelectionPage(spTypes);
          ClickControl(Dirs->tsTypes->ExtFilterBtn);
          // Checked after the filter click, because handling that click may have changed the flag;
          // the current entry is then shown again.
          if (ExDirChanged) Dirs->ShowCurrentEntry(true, false, false);
          ShowToolsPage(tlFileTypes);
          // The focus is set last, after the pages have settled, so that the page changes do not
          // take it away.
          FocusControl(Dirs->tsTypes->IncludeRB);
        }
        return true;
      default: return false;
    }
  }
  if (mods != Qt::ControlModifier) return false;
  switch (key) {
    case Qt::Key_B:
      dirsPage(spSubDirs);
      FocusControl(Dirs->SelectedDirBox);
      return true;
    case Qt::Key_D:
      // The tools page has to show the directory tools, or ClickControl would skip the folder
      // button.
      ShowToolsPage(tlDirs);
      dirsPage(spSubDirs);
      ClickControl(Tools->btFolder);
      return true;
    case Qt::Key_F: dirsPage(spFiles); return true;
    case Qt::Key_O:
      ShowMainPage(mpOptions);
      FocusControl(Options->gbSync);
      return true;
    case Qt::Key_S:
      ShowMainPage(mpSettings);
      FocusControl(Settings->gbDestMode);
      return true;
    case Qt::Key_T:
      ShowToolsPage(tlDirs);
      ShowMainPage(mpDirectories);
      // Goes through ClickControl, unlike the matching menu entry, so nothing happens while the
      // button is disabled or hidden.
      ClickControl(Dest->btnDestDir);
      return true;
    case Qt::Key_U:
      dirsPage(spSubDirs);
      FocusControl(Dirs->tsSubDirs->rbExcludeDirs);
      return true;
    // Shows the type page and its preset lists without opening the filter, which is what
    // Ctrl+Shift+Y does.
    case Qt::Key_Y:
      ShowMainPage(mpDirectories);
      if (Dirs->TypesTabVisible()) {
        ShowSelectionPage(spTypes);
        ShowToolsPage(tlFileTypes);
        Tools->ShowFilterLists();
      }
      return true;
    default: return false;
  }
}

// ---- Help and actions --------------------------------------------------------------------

void TBackupForm::FormHelp() {
  QString topic;
  QWidget *focused = focusWidget();
  if (CurrentMainPage() == mpSettings) {
    topic = QStringLiteral("cv-settings.html");
  } else if (CurrentMainPage() == mpOptions) {
    topic = QStringLiteral("cv-options.html");
  } else if (focused && Dirs->pcSelections->isAncestorOf(focused)) {
    // The tab index is compared with the page constants, so the tabs must keep the order of those
    // constants. Any other index gets the subdirectory topic.
    const int page = Dirs->pcSelections->currentIndex();
    topic = page == spFiles   ? QStringLiteral("cv-selections.html#filesel")
            : page == spTypes ? QStringLiteral("cv-selections.html#types")
                              : QStringLiteral("cv-selections.html#subdir");
  } else {
    topic =
        FTask.BuFtp ? QStringLiteral("cv-task.html#ftp") : QStringLiteral("cv-task.html#budialog");
  }
  ShowHelpTopic(topic);
}

void TBackupForm::ShowChangelog() {
  // The file name goes through the translation, so a language can name its own file. No separator
  // is inserted, so ProgramDir has to end with one.
  const QString name = ProgramDir + _("changelog-e.txt");
  // isFile also rejects a directory of that name. The message then gives the full path that was
  // tried.
  if (QFileInfo(name).isFile())
    ShowTextFile(MakeCaption(_("Show log file"), QString()), name, QString(), QString(), QString(),
                 QString(), QString(), QString(), QString(), QPoint(0, 0), 1, stShow,
                 AllShowDlgButtons, ProgramSettings.PrinterSettings);
  else
    ShowErrorMsg(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {name}));
}

void TBackupForm::ShowReferences() {
  ShowInfoMsg(_("References") + QLatin1Char('|') +
              _("Corvane is built with:\r\n"
                "Qt - The Qt Company and the Qt Project\r\n"
                "zlib - Jean-loup Gailly and Mark Adler\r\n"
                "OpenSSL (AES, TLS) - The OpenSSL Project\r\n"
                "PCRE2 (regular expressions) - Philip Hazel\r\n"
                "libcurl - Daniel Stenberg and contributors\r\n"
                "GNU gettext (translations) - Free Software Foundation\r\n"
                "Breeze icons - the KDE community"));
}

void TBackupForm::OpenHomepage() { QDesktopServices::openUrl(QUrl(ProductHomepageUrl())); }

void TBackupForm::StartBtnClick(bool Simulate) {
  // The host can refuse a start, and then nothing is changed or refreshed.
  if (!FHost->CanStartBackup()) return;
  FHost->StartDirectBackup(*this, BottomLeftPos(Dest->StartBtn), Simulate);
  // The last backup and its result are read from FTask after the host returns, so values it has
  // stored in the task are shown. This also happens after a simulation.
  Dest->ShowLastBackup(FTask.LastBackup, FTask.LastResult);
  Dirs->ShowFileCounts();
}

void TBackupForm::UpdateItemClick() {
  // Serves both the menu entry and F5. The directories page comes to the front first, then its
  // view is updated and the shell tree follows.
  ShowMainPage(mpDirectories);
  Dirs->btnUpdateClick();
  Tools->SyncShellTree();
}

void TBackupForm::DefaultsizeItemClick() {
  // The defaults are marked in UForm before the window is arranged. ArrangeWindow(false) then sets
  // the size and panel shares, and also returns to the subdirectory selection and the directory
  // tools.
  SetDefaultSize();
  ArrangeWindow(false);
}
