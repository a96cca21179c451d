#include "BackupForm.h"

#include "AccountDlg.h"
#include "BackgroundWork.h"
#include "BackupDirEntries.h"
#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DestinationPanel.h"
#include "DirectoriesPage.h"
#include "FilesPage.h"
#include "FtpSettingsDlg.h"
#include "SubDirsPage.h"
#include "TypesPage.h"
#include "ExtSysUtils.h"
#include "ExternalProgramsDlg.h"
#include "HistoryList.h"
#include "MailSettingsDlg.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "MountWatcher.h"
#include "OtherOptionsPage.h"
#include "ShowMessageDlg.h"
#include "StatusWindow.h"
#include "StringUtils.h"
#include "SvgIconList.h"
#include "TaskEditorHost.h"
#include "TaskSettingsPage.h"
#include "TextViewer.h"
#include "ToolsPanel.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QScreen>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QLabel>
#include <QMap>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A scroll area that asks for the whole of its page: the window's default
// size then shows the page without scroll bars where the screen has the
// room, and scrolls it only where it has not.
class TPageScrollArea : public QScrollArea {
 public:
  QSize sizeHint() const override {
    if (!widget()) return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) + QSize(frame, frame);
  }
};

// The design client size at 96 pixels per inch, and the design widths of
// the right panel and the selection panel (per mille of the client width
// and of the main page control's height).
constexpr int DesignWidth = 876;
constexpr int DesignHeight = 591;
constexpr int DesignRightWidth = 250;
constexpr int DesignSelectionsPerMille = 480;

// The tool bar's pictures.
enum : int {
  imgNew,
  imgSave,
  imgOpen,
  imgRecent,
  imgSaveAs,
  imgShortcut,
  imgLog,
  imgScheduler,
  imgClock,
  imgMenu,
  imgClose,
  imgInfo,
};

// A colour as the style functions take it (0x00BBGGRR).
constexpr TColor Rgb(unsigned R, unsigned G, unsigned B) { return R | (G << 8) | (B << 16); }

IconSpeedButton *ToolButton(TSvgIconList *Images, int Image, const QString &Caption,
                            const QString &Hint, const char *Name) {
  auto *b = new IconSpeedButton;
  b->setObjectName(QLatin1String(Name));
  b->SetImages(Images);
  b->SetImageIndex(Image);
  b->SetCaption(Caption);
  b->SetFlat(true);
  b->SetLayout(blGlyphTop);
  b->setToolTip(Hint);
  b->setMinimumSize(64, 52);
  return b;
}

}  // namespace

TBackupForm::TBackupForm(TTaskEditorHost *Host, QWidget *Parent)
    : QDialog(Parent),
      TaskList(new THistoryList(this)),
      FHost(Host ? Host : &DefaultTaskEditorHost()) {
  setObjectName(QStringLiteral("BackupForm"));
  EditFtpSettings = [](TFtpParams &Params) { return ::EditFtpSettings(Params, true, 0); };
  EditExternalPrograms = [](const QString &TaskFolder, TExternalProg &Pre, TExternalProg &Post,
                            qint32 &Encrypt) {
    return ::EditExternalPrograms(TaskFolder, Pre, Post, Encrypt);
  };
  EditMailSettings = [](const QString &TaskName, TMailData &Data, TMailMode &Mode) {
    return ::EditMailSettings(TaskName, Data, Mode);
  };
  EditUserAccount = [](const QString &Title, const QString &Hint, QString &User,
                       QString &Password) {
    return ::EditUserAccount(Title, Hint, User, Password, false, true, 0);
  };
  // A sizeable window with its own minimize and maximize buttons.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  setAcceptDrops(true);
  BuildWindow();
  BuildMenus();
  BuildPreviewMenus();
  BuildComboBoxMenu();
  FormCreate();
  // Every key of the window reaches FormKeyDown before the focused control.
  qApp->installEventFilter(this);
}

TBackupForm::~TBackupForm() { qApp->removeEventFilter(this); }

void TBackupForm::BuildWindow() {
  imlLarge = new TSvgIconList(
      {QStringLiteral("doc-new"), QStringLiteral("doc-save"), QStringLiteral("doc-open"),
       QStringLiteral("doc-recent"), QStringLiteral("doc-save-zip"), QStringLiteral("link"),
       QStringLiteral("doc-view"), QStringLiteral("schedule"), QStringLiteral("clock"),
       QStringLiteral("menu"), QStringLiteral("close"), QStringLiteral("info-blue")},
      24, this);
  LoadDefaultSvgIcons({imlLarge});

  auto *root = new QHBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  root->setSpacing(4);

  paToolBar = new QWidget;
  paToolBar->setObjectName(QStringLiteral("paToolBar"));
  auto *bar = new QVBoxLayout(paToolBar);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(2);
  NewTaskBtn = ToolButton(imlLarge, imgNew, _("New"), _("Create a new backup task"), "NewTaskBtn");
  sbSaveTask = ToolButton(imlLarge, imgSave, _("Save"), _("Save backup task"), "sbSaveTask");
  LoadTaskBtn = ToolButton(imlLarge, imgOpen, QString(), _("Open backup task"), "LoadTaskBtn");
  LoadListBtn =
      ToolButton(imlLarge, imgRecent, _("Open"), _("Recently-opened tasks"), "LoadListBtn");
  sbSaveTaskAs = ToolButton(imlLarge, imgSaveAs, _("Save as"),
                            _("Save backup task with a new name"), "sbSaveTaskAs");
  bbShortcut = ToolButton(imlLarge, imgShortcut, _("Shortcut"),
                          _("Create desktop shortcut for current task"), "bbShortcut");
  ProtBtn = ToolButton(imlLarge, imgLog, _("Show log"), _("Show log file"), "ProtBtn");
  sbScheduler = ToolButton(imlLarge, imgScheduler, _("Scheduled task"),
                           _("Add task to scheduled tasks"), "sbScheduler");
  sbAuto = ToolButton(imlLarge, imgClock, _("Time schedule"), _("Configure backup time schedules"),
                      "sbAuto");
  for (IconSpeedButton *b : {NewTaskBtn, sbSaveTask, LoadTaskBtn, LoadListBtn, sbSaveTaskAs})
    bar->addWidget(b);
  bar->addStretch(1);
  for (IconSpeedButton *b : {bbShortcut, ProtBtn, sbScheduler, sbAuto}) bar->addWidget(b);
  root->addWidget(paToolBar);

  auto *body = new QVBoxLayout;
  body->setSpacing(4);
  paTop = new QWidget;
  paTop->setObjectName(QStringLiteral("paTop"));
  auto *top = new QHBoxLayout(paTop);
  top->setContentsMargins(6, 2, 2, 2);
  laTaskName = new QLabel;
  laTaskName->setObjectName(QStringLiteral("laTaskName"));
  QFont bold = laTaskName->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  laTaskName->setFont(bold);
  sbMenu = ToolButton(imlLarge, imgMenu, QString(), _("Open menu"), "sbMenu");
  sbMenu->setMinimumSize(32, 32);
  top->addWidget(laTaskName, 1);
  top->addWidget(sbMenu);
  body->addWidget(paTop);

  Dest = new TDestinationPanel(this);
  body->addWidget(Dest);

  spMain = new QSplitter(Qt::Horizontal);
  spMain->setObjectName(QStringLiteral("spMain"));
  spMain->setChildrenCollapsible(false);
  pcMain = new QTabWidget;
  pcMain->setObjectName(QStringLiteral("pcMain"));
  Dirs = new TDirectoriesPage(this);
  Settings = new TTaskSettingsPage(this);
  Options = new TOtherOptionsPage(this);
  // The two pages of settings scroll when the window is smaller than
  // their groups; the directory page shrinks with it.
  const auto scrolled = [](QWidget *Page) {
    auto *area = new TPageScrollArea;
    area->setObjectName(Page->objectName() + QStringLiteral("Scroll"));
    area->setWidget(Page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
  };
  pcMain->addTab(Dirs, _("Directories to be backed up"));
  pcMain->addTab(scrolled(Settings), _("Task settings"));
  pcMain->addTab(scrolled(Options), _("Other options"));
  spMain->addWidget(pcMain);

  paRight = new QWidget;
  paRight->setObjectName(QStringLiteral("paRight"));
  auto *right = new QVBoxLayout(paRight);
  right->setContentsMargins(0, 0, 0, 0);
  Tools = new TToolsPanel(this);
  right->addWidget(Tools, 1);
  auto *buttons = new QHBoxLayout;
  bbtInfo = new IconButton;
  bbtInfo->setObjectName(QStringLiteral("bbtInfo"));
  bbtInfo->SetImages(imlLarge);
  bbtInfo->SetImageIndex(imgInfo);
  bbtInfo->setToolTip(_("Version info"));
  bbBack = new IconButton(_("Close"));
  bbBack->setObjectName(QStringLiteral("bbBack"));
  bbBack->SetImages(imlLarge);
  bbBack->SetImageIndex(imgClose);
  bbBack->SetLayout(blGlyphLeft);
  buttons->addWidget(bbtInfo);
  buttons->addStretch(1);
  buttons->addWidget(bbBack);
  right->addLayout(buttons);
  spMain->addWidget(paRight);
  spMain->setStretchFactor(0, 1);
  spMain->setStretchFactor(1, 0);
  body->addWidget(spMain, 1);
  root->addLayout(body, 1);

  DriveWatcher = new MountWatcher(this);
  connect(DriveWatcher, &MountWatcher::MountsChanged, this, [this] { DrivesChanged(); });

  connect(NewTaskBtn, &IconSpeedButton::clicked, this, [this] { NewTaskItem->trigger(); });
  connect(sbSaveTask, &IconSpeedButton::clicked, this, [this] { SaveTaskItem->trigger(); });
  connect(LoadTaskBtn, &IconSpeedButton::clicked, this, [this] { OpenTaskItem->trigger(); });
  connect(LoadListBtn, &IconSpeedButton::clicked, this, [this] { pmFiles->popup(QCursor::pos()); });
  connect(sbSaveTaskAs, &IconSpeedButton::clicked, this, [this] { SaveTaskAsItem->trigger(); });
  connect(ProtBtn, &IconSpeedButton::clicked, this, [this] { ProtViewClick(); });
  connect(sbMenu, &IconSpeedButton::clicked, this, [this] { PopupMainMenu(); });
  connect(bbBack, &QPushButton::clicked, this, [this] { reject(); });
  connect(bbtInfo, &QPushButton::clicked, this, [this] { HelpVersionItem->trigger(); });
  connect(pcMain, &QTabWidget::currentChanged, this, [this](int Page) {
    if (UpdateBusy) return;
    // The destination may have come or gone while another page was shown.
    UpdateTargetType();
    Dest->ShowDestination();
    if (Page == mpOptions) Options->ShowOptionPage(Options->lbOptions->currentRow());
  });
}

void TBackupForm::FormCreate() {
  PixelsPerInchOnCreate = FormPixelsPerInch(this);
  FDpi = PixelsPerInchOnCreate;
  if (ScreenReaderActive) SetTextTabStops(this, true);
  Dest->pcDest->setCurrentWidget(Dest->tsWin);
  TaskList->SetMaxLen(25);
  TaskList->SetShowHotKeys(false);
  TaskList->SetMenu(mnRecent);
  TaskList->SetMenu2(pmFiles);
  TaskList->OnAutoItemClick = [this](QObject *, const QString &Name) { LoadFromListClick(Name); };
  FTask.NewPeriod = DefaultTimePeriod(QDate::currentDate());
  FTask.CmdTmPeriod.Mode = tmOff;
  FTask.DriveId = ProgramSettings.OtherSettings.DefDriveId;
  ShowDriveIdHints();

  // Sizes: the design size is the smallest; the default one is what the
  // pages need in this language and font when that is more. Both stay
  // within the screen, so that the window fits and can be made smaller
  // there (Qt scales device-independent pixels to the monitor itself).
  QSize design(ScaleToMonitor(DesignWidth), ScaleToMonitor(DesignHeight));
  QSize wanted = design.expandedTo(sizeHint());
  // The right panel takes its share of the window's width: the window is
  // as wide as the pages need beside it.
  const int others = sizeHint().width() - spMain->sizeHint().width();
  const int pagesShare = 1000 - MulDiv(DesignRightWidth, 1000, DesignWidth);
  wanted.setWidth(std::max(
      wanted.width(),
      MulDiv(pcMain->sizeHint().width() + spMain->handleWidth() + others, 1000, pagesShare)));
  if (const QScreen *shown = screen()) {
    const QSize room = shown->availableGeometry().size();
    design = design.boundedTo(room);
    wanted = wanted.boundedTo(room);
  }
  DefWidth = wanted.width();
  DefHeight = wanted.height();
  MinWidth = design.width();
  MinHeight = design.height();
  setMinimumSize(MinWidth, MinHeight);
  resize(DefWidth, DefHeight);
  UForm.FormPos.xprim = UForm.FormPos.xmult = UForm.FormPos.yprim = UForm.FormPos.ymult = 50;
  UForm.UseDefault = true;
  Pcw = MulDiv(DesignRightWidth, 1000, DesignWidth);
  Psh = DesignSelectionsPerMille;
  spMain->setSizes({DefWidth - ScaleToMonitor(DesignRightWidth), ScaleToMonitor(DesignRightWidth)});
  ShowTask();
}

int TBackupForm::Execute() {
  FInteractive = true;
  const int result = exec();
  FInteractive = false;
  return result;
}

// ---- Show, activation, closing ------------------------------------------------------

void TBackupForm::showEvent(QShowEvent *e) {
  // A window restored from the task bar is no new show.
  if (!e->spontaneous()) FormShow();
  QDialog::showEvent(e);
  if (QWindow *window = windowHandle(); window && !FScreenWatched) {
    FScreenWatched = true;
    connect(window, &QWindow::screenChanged, this, [this](QScreen *Screen) {
      FormAfterMonitorDpiChanged(FDpi, MonitorPixelsPerInch(Screen));
    });
  }
}

void TBackupForm::FormShow() {
  SetShowHintAll(this, ProgramSettings.ViewSettings.ShowToolTips);
  if (FirstInit) {
    sbScheduler->setEnabled(false);
    FirstInit = false;
    wsSave = windowState();
    QPalette pal = Dest->paTaskLog->palette();
    pal.setColor(QPalette::WindowText,
                 TColorToQColor(SelectByStyle(Rgb(34, 80, 200), Rgb(135, 206, 250))));
    Dest->paTaskLog->setPalette(pal);
    Dest->ShowLastBackup(QString(), brOK);
    Dest->lblLastSave->setVisible(false);
    Dest->lblSum->clear();
    InitTypeColumns(Dirs->tsTypes->lvInclude);
    InitTypeColumns(Dirs->tsTypes->lvExclude);
    if (!KeepTaskOnShow) {
      FTask.BuFtp = false;
      InitTask();
    }
    if (Tools->FilterListe->count() > 0) Tools->FilterListe->setCurrentIndex(0);
  } else if (!KeepTaskOnShow) {
    InitTask();
  }
  KeepTaskOnShow = false;
  ArrangeWindow(true);
  ArrangeRadioButtons();
  raise();
  activateWindow();
  Options->ShowOptionPage(opLogSettings);
  LastIndex = -1;
  UpdateActionStates();
  UForm.UseDefault = false;
}

bool TBackupForm::InitTask() {
  ClearDirList();
  ExDirChanged = false;
  bool read = false;
  QString error;
  if (!FTask.ActTaskName.isEmpty() && QFileInfo::exists(FTask.ActTaskName)) {
    read = ReadTaskFile(FTask, FTask.ActTaskName, true, iaNone, &error);
    if (!read && !error.isEmpty() && FInteractive) ShowErrorMsg(error);
  }
  if (read) {
    ACaptType = ctBuTask;
  } else {
    // A new task keeps the destination shown before.
    const QString destination = Dest->BuZiel->currentText();
    ClearDirList();
    FTask.SetTaskDefaults();
    FTask.Destination = destination;
    FTask.EditStatus = esNew;
    ACaptType = FTask.ActTaskName.isEmpty() ? ctNew : ctNewTask;
  }
  ShowTask();
  if (read) Tools->SyncShellTree();
  return read;
}

void TBackupForm::UpdateTargetType() {
  if (!FTask.BuFtp) FTask.TargetType = GetFileSystem(ResolveVolumePath(FTask.Destination, false));
  ::SourcesOnOneDrive(FTask, &SourceType);
  OptionEnv = ProbeEnvironment ? ProbeEnvironment(FTask) : ProbeOptionEnvironment(FTask);
}

QString TBackupForm::TaskFolder() const {
  return FTask.ActTaskName.isEmpty() ? CurrentTaskDir : QFileInfo(FTask.ActTaskName).absolutePath();
}

void TBackupForm::ShowTask() {
  const bool busy = UpdateBusy;
  UpdateBusy = true;
  UpdateTargetType();
  Dirs->FillDirList();
  Settings->ShowBackupMethod();
  Settings->ShowBackupMode();
  Options->ShowOptions();
  Dest->ShowDestination();
  Dest->ShowLastBackup(FTask.LastBackup, FTask.LastResult);
  Settings->UpdateSettingsPage();
  Dirs->ShowFileCounts();
  ShowTaskCaption();
  ShowDriveIdHints();
  UpdateBusy = busy;
  SetEditStatus(FTask.EditStatus);
}

void TBackupForm::changeEvent(QEvent *e) {
  if (e->type() == QEvent::ActivationChange) {
    if (isActiveWindow())
      FormActivate();
    else
      FormDeactivate();
  } else if (e->type() == QEvent::WindowStateChange) {
    // Minimizing the editor minimizes the whole program; what comes back
    // is the last state that was not minimized.
    if (windowState() & Qt::WindowMinimized) {
      if (FInteractive)
        for (QWidget *w : QApplication::topLevelWidgets())
          if (w != this && w->isVisible() && w->isWindow()) w->showMinimized();
    } else {
      wsSave = windowState();
    }
  }
  QDialog::changeEvent(e);
}

void TBackupForm::FormActivate() {
  // A final status of a run waiting for the user gives way to the editor.
  FHost->CloseRunStatus();
}

void TBackupForm::FormDeactivate() { QToolTip::hideText(); }

void TBackupForm::hideEvent(QHideEvent *e) {
  FormDeactivate();
  QDialog::hideEvent(e);
}

void TBackupForm::done(int Result) {
  if (FClosing) return;
  // Closing is allowed unless the user stays with the save question.
  if (QuerySave() >= 2) return;
  FClosing = true;
  FormClose();
  QDialog::done(Result);
  FClosing = false;
}

void TBackupForm::FormClose() {
  // The status window of a scan goes, and the editor takes input again.
  if (TStatusWindow *status = StatusWindow(); status->isVisible()) status->hide();
  setEnabled(true);
  if (ShowTextDialog && ShowTextDialog->isVisible()) ShowTextDialog->close();
  StoreLayout();
}

// ---- Caption and hints --------------------------------------------------------------

void TBackupForm::ShowTaskCaption() {
  const QString name = QFileInfo(FTask.ActTaskName).completeBaseName();
  QString label, hint;
  switch (ACaptType) {
    case ctNew: label = hint = _("New backup task"); break;
    case ctNewTask:
      label = _("New task: ") + name;
      hint = _("New task: ") + FTask.ActTaskName;
      break;
    case ctBuTask:
      label = _("Backup task") + QStringLiteral(": ") + name;
      hint = _("Backup task") + QStringLiteral(": ") + FTask.ActTaskName;
      if (!FTask.TaskNote.isEmpty())
        hint += QStringLiteral("\r\n") + CommaTextToLines(FTask.TaskNote);
      break;
  }
  if (Synchronises(FTask.SyncRule())) label += QStringLiteral(" (S)");
  laTaskName->setText(label);
  SetHint(paTop, hint);
}

void TBackupForm::ShowDriveIdHints() {
  const QString hint = HintOf(Settings->gbDestMode) + QStringLiteral("\r\n") +
                       SafeFormat(_("Drive identifier = %s"), {FTask.DriveId});
  SetHint(Settings->rbDrives, hint);
  SetHint(Settings->rbZipDir, hint);
  SetHint(Settings->bbDriveId, _("Drive identifier") + QStringLiteral(": ") + FTask.DriveId);
}

void TBackupForm::UpdateLanguage() {
  setWindowTitle(MakeCaption(_("Configure backup task"), QString()));
  Tools->AddBtn->setText(
      _("Add directories\r\nto task").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  ArrangeRadioButtons();
  Dirs->ShowFileCounts();
  ShowTaskCaption();
  Settings->ShowBackupMode();
  Settings->UpdateSettingsPage();
  ShowMainPage(mpDirectories);
  ShowSelectionPage(spSubDirs);
  ShowToolsPage(tlDirs);
}

// ---- Task state -----------------------------------------------------------------------

void TBackupForm::SetEditStatus(TEditStatus Status) {
  FTask.EditStatus = Status;
  const bool unsaved = Status != esSaved;
  sbSaveTask->setEnabled(unsaved);
  SaveTaskItem->setEnabled(unsaved);
  emit EditStatusChanged(Status);
}

void TBackupForm::SetChanged() {
  if (!FInteractive || UpdateBusy) return;
  Dest->ShowDestination();
  SetEditStatus(esChanged);
}

void TBackupForm::ClearDirList() {
  Dirs->ClearDirList();
  FTask.ClearDirList();
}

void TBackupForm::SelectFirstEnabledEntry() { Dirs->SelectFirstEnabledEntry(); }

void TBackupForm::DrivesChanged() {
  // While a folder is being counted the entries wait for its result.
  if (BackgroundWorkRunning()) {
    QTimer::singleShot(500, this, [this] { DrivesChanged(); });
    return;
  }
  Dirs->UpdateDirAvailability();
  UpdateTargetType();
  Dest->ShowDestination();
}

// ---- Navigation ------------------------------------------------------------------------

void TBackupForm::ShowMainPage(TMainPage Page) { pcMain->setCurrentIndex(Page); }

TMainPage TBackupForm::CurrentMainPage() const { return TMainPage(pcMain->currentIndex()); }

void TBackupForm::ShowSelectionPage(TSelectionPage Page) { Dirs->ShowSelectionPage(Page); }

void TBackupForm::ShowToolsPage(TToolsPage Page) {
  Tools->setCurrentIndex(Page);
  if (Page == tlDirs) Tools->SyncShellTree();
}

// ---- Dropped files ---------------------------------------------------------------------

void TBackupForm::dragEnterEvent(QDragEnterEvent *e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TBackupForm::dropEvent(QDropEvent *e) {
  QStringList names;
  for (const QUrl &url : e->mimeData()->urls())
    if (url.isLocalFile()) names << url.toLocalFile();
  e->acceptProposedAction();
  raise();
  activateWindow();
  FilesDropped(names);
}

void TBackupForm::FilesDropped(const QStringList &Names) {
  // Files are gathered per folder: a files entry selects files of one
  // folder, and a drop may bring files of several (search results).
  QStringList folders;
  QMap<QString, QStringList> files;
  for (QString name : Names) {
    if (name.size() > 1 && name.endsWith(QLatin1Char('/'))) name.chop(1);
    const QFileInfo info(name);
    if (info.isDir()) {
      Dirs->AddDirectory(name, false);
    } else if (info.exists()) {
      const QString folder = info.absolutePath();
      if (!folders.contains(folder)) folders << folder;
      files[folder] << name;
    }
  }
  for (const QString &folder : folders) Dirs->AddFiles(files.value(folder));
}

void TBackupForm::contextMenuEvent(QContextMenuEvent *e) {
  pmHelper->popup(e->globalPos());
  e->accept();
}

bool TBackupForm::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto *w = qobject_cast<QWidget *>(Watched);
    // Only keys meant for this window (not for its message boxes or menus).
    if (w && w->window() == this && isActiveWindow() &&
        FormKeyDown(static_cast<QKeyEvent *>(Event)))
      return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

void TBackupForm::UpdateActionStates() {
  const bool canRun = FHost->CanStartBackup();
  Dest->StartBtn->setEnabled(canRun);
  itmStartBackup->setEnabled(canRun);
  SimulateItem->setEnabled(canRun);
  const bool scheduler = FHost->TaskSchedulerConnected();
  sbScheduler->setEnabled(scheduler);
  mnScheduled->setEnabled(scheduler);
  sbAuto->setEnabled(FHost->HasAutoBackups());
  VerifyItem->setEnabled(FHost->CanVerifyBackups());
  Dest->rbFtp->setEnabled(bool(EditFtpSettings) || FTask.BuFtp);
  TbTaskItem->setEnabled(bool(MakeProfileTask));
}
