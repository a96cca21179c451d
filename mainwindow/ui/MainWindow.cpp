/*
 * Builds the program's main window and joins its parts: a column of buttons switches the stacked
 * pages, and ShowMainPage changes the page, the checked button, the title and the help topic
 * together. The constructor makes controls, menus and pages; InitWindow later brings in the
 * settings and creates the progress window, and Attach hands over the objects that run and end the
 * program. FEnd, FDispatcher and FProgress can be null before that, so their users test them. Key
 * presses come in through an application-wide filter and become commands for the window or a page.
 * Closing either ends the program or leaves it running in the background, as the check box says.
 */
#include "MainWindow.h"

#include "BackupPage.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DialogInteraction.h"
#include "ErrorListUi.h"
#include "ExtSysUtils.h"
#include "ImageLoader.h"
#include "Indicators.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "LanguageMenu.h"
#include "MountWatcher.h"
#include "MsgDialogs.h"
#include "ProgramAutoBackups.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "ProgressRelay.h"
#include "ProgressWindow.h"
#include "SchedulePages.h"
#include "SelectDlg.h"
#include "ShowMessageDlg.h"
#include "StartDialog.h"
#include "StartDispatcher.h"
#include "StartScreen.h"
#include "StyleUtils.h"
#include "SvgIconList.h"
#include "TaskSchedulerPage.h"
#include "TextViewer.h"
#include "TimeSlotDlg.h"
#include "ToolsPage.h"
#include "Translation.h"
#include "TrayIconImages.h"
#include "TrayIcons.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QScreen>
#include <QSessionManager>
#include <QStackedWidget>
#include <QThread>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The designed client size; the smallest size is nine tenths of it.
constexpr int DesignWidth = 900, DesignHeight = 600;

// The values index the icon names given to imlStat in the constructor, so both lists need the same
// order: siExit is 8 and picks "shutdown". An icon added in the middle of one list must go to the
// same place in the other.
enum StatImage {
  siBackup,
  siError,
  siFind,
  siClear,
  siRight,
  siSchedule,
  siScheduler,
  siTools,
  siExit,
  siMenu,
  siUtils
};

// Tab counts from 0, as the argument of the ShowToolsPage command does; a value other than 1 or 2
// gets the restore caption.
QString ToolPageCaption(int Tab) {
  switch (Tab) {
    case 1: return _("Verify files");
    case 2: return _("Delete files");
    default: return _("Restore files");
  }
}

}  // namespace

// The order of the steps matters: CreateControls takes its icons from imlStat, the pages go into
// the stack that CreateControls makes, and Retranslate writes to buttons and pages that must exist
// by then.
MainWindow::MainWindow(TProgramFrame &Frame, QWidget *parent) : QMainWindow(parent), FFrame(Frame) {
  setObjectName(QStringLiteral("BuMainForm"));
  SetMainForm(this);
  FDialogs = std::make_unique<DialogInteraction>();
  FLogUi = std::make_unique<TErrorListUi>();
  imlStat = new TSvgIconList(
      {QStringLiteral("backup"), QStringLiteral("warning"), QStringLiteral("search"),
       QStringLiteral("close"), QStringLiteral("b-right"), QStringLiteral("schedule"),
       QStringLiteral("computer"), QStringLiteral("gear-blue"), QStringLiteral("shutdown"),
       QStringLiteral("list"), QStringLiteral("home")},
      24, this);
  // The list is filled before CreateControls asks it for the button icons.
  LoadDefaultSvgIcons({imlStat});
  FAnimation = new QTimer(this);
  connect(FAnimation, &QTimer::timeout, this, [this] {
    // The frame number runs from 0 to 5 and starts again, so the image names end in M0 to M5 after
    // the current FTbIconID.
    FTbIconCnt = (FTbIconCnt + 1) % 6;
    SetTrayFrame(FTbIconID + QStringLiteral("M") + QString::number(FTbIconCnt),
                 ProgramTitleText(3));
  });

  CreateControls();
  CreateMenus();
  FPages[piBackup] = new BackupPage(this);
  FPages[piAutoBackup] = new AutoBackupsMainPage(this);
  FPages[piScheduler] = new TaskSchedulerMainPage(this);
  FPages[piTools] = new ToolsPage(this);
  // The position in the stack equals the page index; SetPage relies on this when it inserts a
  // replacement at Index.
  for (MainWindowPage *page : FPages) pcMain->addWidget(page);

  // The designed size and its minimum are the defaults of the settings.
  TSettingsFile &s = FFrame.Settings;
  s.DefWidth = FDefWidth = DesignWidth;
  s.DefHeight = FDefHeight = DesignHeight;
  // Adding 5 before the division rounds to the nearest whole number: 900 gives 8105 / 10 = 810,
  // and 600 gives 5405 / 10 = 540.
  s.MinWidth = (DesignWidth * 9 + 5) / 10;
  s.MinHeight = (DesignHeight * 9 + 5) / 10;
  setMinimumSize(s.MinWidth, s.MinHeight);
  // The utility list belongs to the window and not to the settings, so it joins their loading and
  // saving through these two hooks. Both must use the same section name, or the saved list would
  // not be found again.
  s.Hooks.LoadUtilities = [this](const TMemIniFile &Ini) {
    AppList.LoadFromIni(Ini, QStringLiteral("Utilities"));
    AppList.UpdateMenu();
  };
  s.Hooks.SaveUtilities = [this](TUnicodeIniFile &Ini) {
    AppList.SaveToIni(Ini, QStringLiteral("Utilities"));
  };

  // The texts have to be set before sizeHint is asked, because the size needed depends on their
  // length in the current language.
  Retranslate();
  // The designed size, or what the pages' texts need in this language and
  // font when that is more (nothing is cut at the default size), within
  // the screen.
  QSize need = sizeHint();
  if (const QScreen *shown = screen()) need = need.boundedTo(shown->availableGeometry().size());
  // The screen limit was applied before this maximum, so the designed size stays the lower bound.
  // A size hint of 980 x 560 on a large screen gives 980 x 600.
  FDefWidth = s.DefWidth = qMax(DesignWidth, need.width());
  FDefHeight = s.DefHeight = qMax(DesignHeight, need.height());
  resize(FDefWidth, FDefHeight);
  // The keys of the window go to its commands first (a key preview).
  qApp->installEventFilter(this);

  DriveWatcher = new MountWatcher(this);
  connect(DriveWatcher, &MountWatcher::MountsChanged, this, [this] { CheckForDeviceChange(); });
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState S) {
      if (S == Qt::ApplicationActive) AppActivate();
    });
  // The starting value for later comparisons: WatchScreen redoes the layout only when the
  // resolution differs from this one.
  FLayoutDpi = ScreenDpi();
}

// The menus are taken away from AppList and FLanguages before the window's own parts go. FProgress
// and FStartScreen may never have been created, which delete accepts as null, and the main form is
// cleared only if it is still this window.
MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  AppList.SetMenu(nullptr);
  if (FLanguages) FLanguages->SetMenu(nullptr);
  delete FProgress;
  delete FStartScreen;
  if (MainForm() == this) SetMainForm(nullptr);
}

QIcon MainWindow::StatusIcons(int Index) const { return imlStat->Icon(Index); }

// Builds the button column on the left, the title row above the page stack on the right, and the
// three status panels. Captions are left out here because Retranslate sets them, both at the start
// and after a change of language.
void MainWindow::CreateControls() {
  auto *central = new QWidget(this);
  auto *outer = new QHBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  pnButtons = new QWidget(central);
  pnButtons->setObjectName(QStringLiteral("pnButtons"));
  auto *buttons = new QVBoxLayout(pnButtons);
  auto *group = new QButtonGroup(this);
  // In an exclusive group, checking one page button unchecks the previous one, so ShowMainPage
  // only has to check the new one.
  group->setExclusive(true);
  // Both arrays must follow the order of TMainPageIndex, since the buttons stored by counter are
  // read back as sbPages[piBackup] and so on.
  const char *names[MainPageCount] = {"sbBackup", "sbAuto", "sbScheduler", "sbTools"};
  const int images[MainPageCount] = {siBackup, siSchedule, siScheduler, siTools};
  for (int i = 0; i < MainPageCount; ++i) {
    auto *b = new QToolButton(pnButtons);
    b->setObjectName(QLatin1String(names[i]));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIcon(imlStat->Icon(images[i]));
    b->setIconSize(QSize(32, 32));
    b->setMinimumWidth(110);
    group->addButton(b, i);
    buttons->addWidget(b);
    sbPages[i] = b;
  }
  // This button does not call ShowMainPage directly like the other three: ShowBackupPage also
  // selects a task and may ask for one when none can be selected.
  connect(sbPages[piBackup], &QToolButton::clicked, this, &MainWindow::ShowBackupPage);
  connect(sbPages[piAutoBackup], &QToolButton::clicked, this,
          [this] { ShowMainPage(piAutoBackup); });
  connect(sbPages[piScheduler], &QToolButton::clicked, this, [this] { ShowMainPage(piScheduler); });
  connect(sbPages[piTools], &QToolButton::clicked, this, [this] { ShowMainPage(piTools); });
  // The stretch takes up the free height, which keeps the exit button at the bottom of the column.
  buttons->addStretch(1);
  sbExit = new QToolButton(pnButtons);
  sbExit->setObjectName(QStringLiteral("sbExit"));
  sbExit->setAutoRaise(true);
  sbExit->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  sbExit->setIcon(imlStat->Icon(siExit));
  sbExit->setIconSize(QSize(32, 32));
  sbExit->setMinimumWidth(110);
  // The button only asks the window to close; closeEvent decides whether the program ends or goes
  // to the background.
  connect(sbExit, &QToolButton::clicked, this, &QWidget::close);
  buttons->addWidget(sbExit);
  outer->addWidget(pnButtons);

  auto *right = new QVBoxLayout;
  right->setSpacing(0);
  pnTitle = new QWidget(central);
  pnTitle->setObjectName(QStringLiteral("pnTitle"));
  auto *title = new QHBoxLayout(pnTitle);
  laTitle = new QLabel(pnTitle);
  laTitle->setObjectName(QStringLiteral("laTitle"));
  QFont big = laTitle->font();
  // The title follows the font size of the desktop instead of a fixed one: 10 points become 15.
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  laTitle->setFont(big);
  title->addWidget(laTitle, 1);
  cbSysTray = new QCheckBox(pnTitle);
  cbSysTray->setObjectName(QStringLiteral("cbSysTray"));
  // The toggled signal also comes when code changes the box, as InitWindow and ExecuteKey do, so
  // the setting and the exit button's caption follow in those cases too.
  connect(cbSysTray, &QCheckBox::toggled, this, [this](bool On) {
    FFrame.Settings.SysTray = On;
    UpdateExitButton();
  });
  title->addWidget(cbSysTray);
  lmpAdmin = new TLamp(pnTitle);
  lmpAdmin->setObjectName(QStringLiteral("lmpAdmin"));
  lmpAdmin->setFixedSize(16, 16);
  // Stays hidden until InitWindow or showEvent has looked at FFrame.IsAdmin.
  lmpAdmin->setVisible(false);
  title->addWidget(lmpAdmin);
  sbMenu = new QToolButton(pnTitle);
  sbMenu->setObjectName(QStringLiteral("sbMenu"));
  sbMenu->setAutoRaise(true);
  sbMenu->setIcon(imlStat->Icon(siMenu));
  sbMenu->setIconSize(QSize(24, 24));
  sbUtils = new QToolButton(pnTitle);
  sbUtils->setObjectName(QStringLiteral("sbUtils"));
  sbUtils->setAutoRaise(true);
  sbUtils->setIcon(imlStat->Icon(siUtils));
  sbUtils->setIconSize(QSize(24, 24));
  title->addWidget(sbUtils);
  title->addWidget(sbMenu);
  connect(sbMenu, &QToolButton::clicked, this, [this] { PopupAt(pmMain, sbMenu); });
  connect(sbUtils, &QToolButton::clicked, this, [this] { PopupAt(pmUtils, sbUtils); });
  right->addWidget(pnTitle);

  pcMain = new QStackedWidget(central);
  pcMain->setObjectName(QStringLiteral("pcMain"));
  right->addWidget(pcMain, 1);
  outer->addLayout(right, 1);
  setCentralWidget(central);

  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(this);
    StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    // Only the third panel, which shows the printer, gets a stretch factor and so takes the width
    // left over by the other two.
    statusBar()->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
  }
}

// Runs once from the constructor and again after each language change, so it must be repeatable
// and must cope with parts that do not exist yet, such as FProgress on the first run. A new
// control with a text needs its line here, or it keeps the old language.
void MainWindow::Retranslate() {
  setWindowTitle(MakeCaption(_("Control Panel"), QString()));
  sbPages[piBackup]->setText(_("Backups"));
  sbPages[piAutoBackup]->setText(_("Time schedules"));
  sbPages[piScheduler]->setText(_(" Scheduled tasks "));
  sbPages[piTools]->setText(_("Tools"));
  // The column of the page buttons is as wide as the widest caption.
  for (QToolButton *b : sbPages) b->setMinimumWidth(qMax(110, b->sizeHint().width()));
  lmpAdmin->setToolTip(_("Running with elevated administrator privileges"));
  cbSysTray->setText(_("Keep running in background"));
  sbMenu->setToolTip(_("Open menu"));
  sbUtils->setToolTip(_("Run utility program"));
  sbExit->setToolTip(SafeFormat(_("Quit %s"), {QStringLiteral("Corvane")}));
  RetranslateMenus();
  UpdateExitButton();
  ShowStatusBar();
  if (FPages[FCurrent]) {
    laTitle->setText(FPages[FCurrent]->Title());
    SetHelpContextItem(FPages[FCurrent]->Title(), FPages[FCurrent]->HelpTag());
  }
  if (FProgress) FProgress->WriteVersion(ProgramTitleText(4), UserNameText());
}

void MainWindow::changeEvent(QEvent *e) {
  switch (e->type()) {
    case QEvent::LanguageChange: Retranslate(); break;
    case QEvent::ActivationChange:
      if (isActiveWindow()) FormActivate();
      break;
    case QEvent::WindowStateChange:
      // A window state change also arrives for maximizing. Comparing with FAppMinimized lets only
      // a real change between minimized and not minimized through, and only once.
      if (isMinimized() != FAppMinimized) isMinimized() ? AppMinimize() : AppRestore();
      break;
    default: break;
  }
  QMainWindow::changeEvent(e);
}

// ---- Session ------------------------------------------------------------------------------

void MainWindow::FormActivate() {
  ProgressWindow *progress = FProgress;
  // FInActivate stops a second message: showing and closing the message below changes the
  // activation and can lead back into this method.
  if (FInActivate || !progress || !progress->isVisible() || !progress->IsActive) return;
  progress->raise();
  // A progress window on another screen is easily missed: the user is told
  // where the mouse is, on this window's screen.
  const QPoint mouse = QCursor::pos();
  // The message appears only when the mouse is inside this window and the progress window is on
  // another screen; on the same screen, raising it is enough.
  if (!rect().contains(mapFromGlobal(mouse)) || progress->screen() == screen()) return;
  FInActivate = true;
  // The guard clears the flag on every way out, including an exception from the message, so later
  // activations are not blocked.
  const auto done = qScopeGuard([this] { FInActivate = false; });
  const QString crlf = QStringLiteral("\r\n");
  QString text = ProgramTitleText(0) + crlf + progress->TaskDescription() + crlf;
  text += progress->AutoUpdate ? _("is currently running!")
                               : _("has finished!\r\nPlease close the status window!");
  ShowErrorMsgAt(mouse, text, dmActiveForm);
}

void MainWindow::AppActivate() {
  if (FEnding) return;
  // The window the user works in comes first: a modal dialog, else a
  // job's progress window that is not held back.
  if (QWidget *modal = QApplication::activeModalWidget()) {
    modal->raise();
    return;
  }
  if (FProgress && FProgress->isVisible() && FProgress->LockStatus() == lsNormal)
    FProgress->raise();
}

void MainWindow::AppMinimize() {
  FAppMinimized = true;
  // A progress window that nobody sees need not draw itself.
  if (FProgress && FProgress->AutoUpdate && (!FProgress->isVisible() || FProgress->isMinimized())) {
    // FProgressHeld records that the drawing was switched off here, so that AppRestore does not
    // switch it on for a window that had it off already.
    FProgress->AutoUpdate = false;
    FProgressHeld = true;
  }
}

void MainWindow::AppRestore() {
  FAppMinimized = false;
  // The drawing resumes only if the progress window is still active; UpdateView then brings it up
  // to date with what happened while it was held.
  if (FProgressHeld && FProgress && FProgress->IsActive) {
    FProgress->AutoUpdate = true;
    FProgress->UpdateView();
  }
  FProgressHeld = false;
  // The task editor, a window of its own, comes back with the window.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible() && w->isMinimized() && w->parentWidget() == this) {
      w->showNormal();
      w->raise();
    }
}

// Runs when the mount watcher reports a change and shows the task's information again, as that may
// depend on the drives present. It does nothing unless the window shows the backup page with a
// task selected in the list.
void MainWindow::CheckForDeviceChange() {
  if (!isVisible() || FCurrent != piBackup) return;
  auto *page = qobject_cast<BackupPage *>(FPages[piBackup]);
  if (!page || page->CurrentTask.isEmpty() || page->lbMyBackups->selectedItems().isEmpty()) return;
  page->ShowTaskInfo(page->CurrentTask);
}

// Follows the window from screen to screen so that a change of resolution is noticed. It is called
// on each show, because there is no native window handle before the window has been created, and
// again whenever the handle reports a new screen.
void MainWindow::WatchScreen() {
  QWindow *handle = windowHandle();
  if (!handle) return;
  static const char *const Watched = "cvScreenWatched";
  // The mark sits on the native window itself: repeated calls connect once, while a newly created
  // native window has no mark and is connected again.
  if (!handle->property(Watched).toBool()) {
    handle->setProperty(Watched, true);
    connect(handle, &QWindow::screenChanged, this, [this] { WatchScreen(); });
  }
  QScreen *now = handle->screen();
  if (now != FWatchedScreen) {
    // Drops the connections from the previous screen to this window; otherwise a change on a
    // screen the window has left would still trigger a new layout.
    if (FWatchedScreen) disconnect(FWatchedScreen, nullptr, this, nullptr);
    FWatchedScreen = now;
    if (now) {
      const auto changed = [this] { FormAfterMonitorDpiChanged(FLayoutDpi, ScreenDpi()); };
      connect(now, &QScreen::logicalDotsPerInchChanged, this, changed);
      connect(now, &QScreen::physicalDotsPerInchChanged, this, changed);
    }
  }
  // Called even if the screen is the same; with an unchanged resolution the method returns at
  // once.
  FormAfterMonitorDpiChanged(FLayoutDpi, ScreenDpi());
}

qreal MainWindow::ScreenDpi() const {
  // Qt lays out in device-independent pixels; what a change of screen
  // alters is how many device pixels each one has, and the font's DPI.
  const QScreen *shown = FWatchedScreen ? FWatchedScreen : screen();
  // Multiplying both values makes either change visible: 96 DPI at a ratio of 2 gives 192, and at
  // a ratio of 1 gives 96. Without a screen, 96 is assumed.
  return shown ? shown->logicalDotsPerInch() * shown->devicePixelRatio() : 96;
}

void MainWindow::FormAfterMonitorDpiChanged(qreal OldDpi, qreal NewDpi) {
  // The values are products of floating-point numbers, so they are compared with a tolerance; an
  // exact comparison could see a change where there is none.
  if (qFuzzyCompare(OldDpi, NewDpi)) return;
  FLayoutDpi = NewDpi;
  // Sizes are device-independent pixels, which Qt scales itself; what was
  // measured or drawn for the old resolution is done again: the owner-drawn
  // task list, the pictures of the task's information, the status bar.
  if (auto *page = qobject_cast<BackupPage *>(FPages[piBackup])) {
    page->lbMyBackups->doItemsLayout();
    if (!page->CurrentTask.isEmpty() && isVisible()) page->ShowTaskInfo(page->CurrentTask);
  }
  ShowStatusBar();
  UpdateExitButton();
}

// The caption tells what closeEvent will do: with the box checked the window only goes to the
// background, so the button says Close and not Quit.
void MainWindow::UpdateExitButton() {
  const bool background = cbSysTray->isChecked();
  sbExit->setText(background ? _("Close") : _("Quit"));
  if (itQuitProgram) itQuitProgram->setText(_("Quit program"));
}

void MainWindow::ShowStatusBar() {
  StatusPanels[0]->setText(ProgramTitleText(4));
  StatusPanels[1]->setText(UserNameText());
  // An empty printer name means that there is no printer, which InitWindow makes sure of when the
  // system lists none. The printer menu entry is then disabled as well.
  const QString printer = ProgramSettings.PrinterSettings.PrtName;
  if (pmiPrinter) pmiPrinter->setEnabled(!printer.isEmpty());
  StatusPanels[2]->setText(printer.isEmpty() ? _("No printer available")
                                             : _("Printer") + QStringLiteral(": ") + printer);
}

// ---- Start-up ----------------------------------------------------------------------------

void MainWindow::Attach(TProgramEnd *End, TStartDispatcher *Dispatcher, const TStartRuns &Runs) {
  // The window keeps these pointers without deleting the objects, so they must remain valid as
  // long as it uses them. From here on, closing, log-off and forwarded tasks go through them.
  FEnd = End;
  FDispatcher = Dispatcher;
  FRuns = Runs;
  IdleBackup = false;
  CvInstance = FFrame.Options.CvInstance;
  SoundOn = FFrame.Options.SoundOn;
  // An end asked for during the start-up is carried out once the start
  // has begun (a busy start ends when it returns).
  if (FEndRequested)
    QTimer::singleShot(0, this, [this] {
      // The call runs later from the event loop, so the dispatcher is tested at that time and not
      // when the timer is set.
      if (FDispatcher) FDispatcher->RequestEnd();
    });
  // The connection is direct because the session manager expects its answer before the signal
  // returns; a queued call would come too late to cancel the log-off.
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::commitDataRequest, this, &MainWindow::CommitData,
            Qt::DirectConnection);
}

void MainWindow::CommitData(QSessionManager &Manager) {
  if (!FEnd) return;
  // The session ends: an open task window closes through its save
  // question while the session manager lets the program ask; Cancel keeps
  // the session.
  const bool mayAsk = Manager.allowsInteraction();
  if (mayAsk && !CloseModalWindows()) {
    Manager.cancel();
    Manager.release();
    return;
  }
  // The desktop's session manager asks before the session ends: the first
  // request is refused while log-off backups are to run.
  if (!FEnd->QueryEndSession(true) && mayAsk) Manager.cancel();
  if (mayAsk) Manager.release();
  // Copied after QueryEndSession, which may have changed the value in FEnd.
  IdleBackup = FEnd->IdleBackup;
}

// Carries the settings into the finished window: icons, printer, utility menu, progress window,
// check box, lamp and pages. It needs the controls and menus of the constructor, and FProgress
// does not exist before it has run.
void MainWindow::InitWindow() {
  TSettingsFile &s = FFrame.Settings;
  // A stored value other than 1 or 2 counts as 0, which keeps the choice within the three menu
  // items: 7 in the settings checks the first one.
  const int choice = s.OldIcon == 1 || s.OldIcon == 2 ? s.OldIcon : 0;
  for (int i = 0; i < 3; ++i) itIcons[i]->setChecked(i == choice);
  FNotifyIcon = TrayIconImage(NotifyIconName(choice));
  // If the chosen style has no image, the icon named BIC takes its place, so that the window and
  // the tray are not left with an empty one.
  if (FNotifyIcon.isNull()) FNotifyIcon = TrayIconImage(QStringLiteral("BIC"));
  FErrorIcon = TrayIconImage(QStringLiteral("BICA"));
  setWindowIcon(FNotifyIcon);

  // Without printers the printer setting is emptied; a printer that went
  // away gives way to the default one.
  TPrinterSettings &printer = ProgramSettings.PrinterSettings;
  const QStringList printers = QPrinterInfo::availablePrinterNames();
  if (printers.isEmpty())
    printer.PrtName.clear();
  else if (!printers.contains(printer.PrtName))
    printer.PrtName = QPrinterInfo::defaultPrinterName();

  // The callbacks are assigned before the list gets its menu, so the entries can use them from the
  // start.
  AppList.OnAppMenuClick = [this](QAction *, const QString &App) { StartProgram(App, {}); };
  AppList.OnAppDrawItem = [this](QAction *Item, QPainter *P, const QStyleOptionMenuItem &O) {
    DrawMenuItem(Item, P, O, false);
  };
  AppList.OnAppMeasureItem = [this](QAction *Item, int &W, int &H) { MeasureMenuItem(Item, W, H); };
  AppList.SetMenu(pmUtils);

  FProgress = new ProgressWindow(nullptr, this);
  FProgress->WriteVersion(ProgramTitleText(4), UserNameText());
  FProgress->LoadFromIni(FFrame.Location.IniName);
  FProgress->ShowOnTop = FFrame.RunValues.StatusOnTop;

  // If this changes the box, its toggled handler runs, writes the same value back to the settings
  // and updates the exit button.
  cbSysTray->setChecked(s.SysTray);
  lmpAdmin->setVisible(FFrame.IsAdmin);
  lmpAdmin->SetLightOn(FFrame.IsElevated);
  for (MainWindowPage *page : FPages) page->SettingsChanged();

  ApplyLook();
  ShowStatusBar();
}

// Runs once, however often the end is announced. FEnding then lets closeEvent accept without
// further steps and keeps AppActivate from raising windows.
void MainWindow::ProgramEnding() {
  if (FEnding) return;
  FEnding = true;
  CloseStartScreen();
  // A hidden window is not stored here; closeEvent has already saved the position and settings
  // before sending it to the background.
  if (isVisible()) {
    StoreFormPos(FFrame.Settings.FormPos, this);
    SaveSettings();
    UpdateProgramAutostartLink(FFrame);
  }
  DeleteTrayIcon();
  hide();
}

void MainWindow::SaveSettings() {
  QString error;
  // A failed write does not stop the caller; the error text goes to FEnd, if there is one, to be
  // reported.
  if (!FFrame.Settings.SaveToIni(&error) && FEnd) FEnd->ReportWriteError(error);
}

// ---- Pages --------------------------------------------------------------------------------

void MainWindow::SetPage(TMainPageIndex Index, MainWindowPage *Page) {
  MainWindowPage *old = FPages[Index];
  FPages[Index] = Page;
  // The new page pushes the old one to Index + 1 in the stack; once the old one is removed,
  // position and page index agree again.
  pcMain->insertWidget(Index, Page);
  if (old) {
    pcMain->removeWidget(old);
    // Deletion waits for the event loop, because the old page may still be running one of its own
    // methods further up the call stack.
    old->deleteLater();
  }
  Page->SettingsChanged();
  if (FCurrent == Index) ShowMainPage(Index);
}

// The page being left is told first, while it is still the current one, and the new page is told
// last, when button, title and help topic already match it. Showing the same page again skips
// PageLeaving but still calls PageShown.
void MainWindow::ShowMainPage(TMainPageIndex Index) {
  if (FPages[FCurrent] && FCurrent != Index) FPages[FCurrent]->PageLeaving();
  FCurrent = Index;
  MainWindowPage *page = FPages[Index];
  pcMain->setCurrentWidget(page);
  sbPages[Index]->setChecked(true);
  laTitle->setText(page->Title());
  SetHelpContextItem(page->Title(), page->HelpTag());
  page->PageShown();
}

bool MainWindow::SelectTimeSlot(TTimePeriod &Period) {
  // Dialogs may run only in the window's thread. A call from that thread goes straight through,
  // since a blocking queued call to itself would never return.
  if (QThread::currentThread() == thread()) return ::SelectTimeSlot(Period);
  bool chosen = false;
  // The calling thread waits until the dialog is answered, which keeps the captured references to
  // chosen and Period valid.
  QMetaObject::invokeMethod(
      this, [&] { chosen = ::SelectTimeSlot(Period); }, Qt::BlockingQueuedConnection);
  return chosen;
}

// The caller owns the relay but not the progress window behind it, which the main window deletes.
// Null means that no progress window has been created yet.
std::unique_ptr<TProgressSink> MainWindow::MakeRunProgress() {
  ProgressWindow *window = FProgress;
  if (!window) return nullptr;
  return std::make_unique<TProgressRelay>(window, window);
}

TRunOutcome MainWindow::RunBackupRequest(TBackupJobsRequest Request) {
  // The request is a copy, so setting the priority does not change the caller's object. Before
  // Attach the normal priority applies.
  Request.Priority = FEnd ? FEnd->BuThPr : tpNormal;
  return CallBackupJobs(FRuns, Request, FFrame.RunValues);
}

void MainWindow::ShowBackupPage() {
  // The page is shown and a task selected even when a question is already waiting. FAskPending
  // keeps a second one from being queued: ShowMainWindow gets here twice, through showEvent and
  // directly, but the user is asked once.
  if (SelectBackupTask() || FAskPending) return;
  // The new-task dialogs of an empty list wait until what shows the page
  // is over: a start that shows the window ends first, so that a request to
  // end the program meanwhile is carried out at once.
  FAskPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The flag is cleared before the dialog, so that a later call can ask again. The
        // conditions are tested now, because the user may have changed the page or a dialog may
        // have opened since the call was queued.
        FAskPending = false;
        if (isVisible() && FCurrent == piBackup && !QApplication::activeModalWidget())
          AskForBackupTask();
      },
      Qt::QueuedConnection);
}

// Returns whether the page could select a task; false makes ShowBackupPage ask for one. The error
// status is brought up to date in either case.
bool MainWindow::SelectBackupTask() {
  ShowMainPage(piBackup);
  auto *page = qobject_cast<BackupPage *>(FPages[piBackup]);
  if (!page) return false;
  page->ShowErrorStatus();
  return page->SelectCurrentTask();
}

void MainWindow::AskForBackupTask() {
  // No task in the list: a new one when the task folder holds none, else
  // the user opens one (the task list's piece does both).
  const bool none =
      QDir(CurrentTaskDir).entryList({QStringLiteral("*.buj")}, QDir::Files).isEmpty();
  PageCommand(piBackup, none ? TMainCommand::NewTask : TMainCommand::EditTask);
}

// Keeps the topic for the context help key and puts the caption on the menu entry. Whoever shows a
// page or a tab calls this, so that both name the same place.
void MainWindow::SetHelpContextItem(const QString &Caption, int Topic) {
  FHelpTopic = Topic;
  if (pmiHelpContext) pmiHelpContext->setText(Caption);
}

// False means that there is no such page or that it did not use the command; eventFilter passes
// this on for the Enter key.
bool MainWindow::PageCommand(TMainPageIndex Index, TMainCommand Command, int Arg) {
  return FPages[Index] && FPages[Index]->Command(Command, Arg);
}

void MainWindow::ExecuteKey(const TMainKey &Key) {
  using C = TMainCommand;
  switch (Key.Command) {
    case C::None: return;
    case C::ShowSlot:
      ShowMainPage(piAutoBackup);
      PageCommand(piAutoBackup, C::ShowSlot, Key.Arg);
      return;
    case C::RefreshScheduler:
      // A refresh makes sense only for the page in view, so on another page the key does nothing.
      if (FCurrent == piScheduler) PageCommand(piScheduler, Key.Command);
      return;
    case C::OpenMenu: PopupAt(pmMain, sbMenu); return;
    case C::HelpOverview: ShowHelpTopic(QString()); return;
    case C::HelpContext: ShowHelpTopic(HelpTopicOfTag(FHelpTopic)); return;
    case C::Close: close(); return;
    case C::ShowBackupPage: ShowBackupPage(); return;
    case C::ShowToolsPage:
      ShowMainPage(piTools);
      PageCommand(piTools, C::ShowToolsPage, Key.Arg);
      // Must come after ShowMainPage, which sets the topic of the page as a whole. Tabs 0 to 2
      // have the topics 3 to 5: tab 1 gives "Verify files" and topic 4.
      SetHelpContextItem(ToolPageCaption(Key.Arg), 3 + Key.Arg);
      return;
    case C::ShowSchedulerPage: ShowMainPage(piScheduler); return;
    case C::AskKeepRunning:
      // Cancel leaves the box as it is, while Yes and No set it outright and do not toggle it.
      switch (
          ConfirmYesNoMsgAt(BottomLeftPos(cbSysTray), _("Keep running in background"), mbCancel)) {
        case mrYes: cbSysTray->setChecked(true); break;
        case mrNo: cbSysTray->setChecked(false); break;
        default: break;
      }
      return;
    default:
      // The keys of a list: the page shown decides whether they apply.
      PageCommand(FCurrent, Key.Command, Key.Arg);
      return;
  }
}

// Sees the events of the whole program, because it is installed on the application. Returning true
// swallows the key, and false lets it go on to the control that has the focus.
bool MainWindow::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() != QEvent::KeyPress || !isVisible()) return false;
  auto *widget = qobject_cast<QWidget *>(Watched);
  // Each key once, at the control that has the focus in this window, and
  // never while a dialog of the program is in front.
  if (!widget || widget->window() != this || QApplication::activeModalWidget()) return false;
  QWidget *focus = QApplication::focusWidget();
  // Qt offers an unused key to the parent widgets in turn, and each of them would pass through
  // here. Only the focused widget counts, or the window itself when nothing has the focus, so a
  // command runs once.
  if (focus ? widget != focus : widget != this) return false;
  auto *key = static_cast<QKeyEvent *>(Event);
  const TMainKey command =
      MainKeyCommand(key->key(), key->modifiers(), KeyDigit(key->key(), key->nativeScanCode()));
  switch (command.Command) {
    case TMainCommand::None: return false;
    case TMainCommand::ShowHint: return ShowFocusedHint(this, key);
    // Enter is swallowed only if the page used it; otherwise a button or list with the focus still
    // receives it. The commands of the default case are swallowed in any case.
    case TMainCommand::Enter: return PageCommand(FCurrent, TMainCommand::Enter);
    default: ExecuteKey(command); return true;
  }
}

// ---- Showing and closing -------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent *e) {
  QMainWindow::showEvent(e);
  WatchScreen();
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored. The steps below belong to a show by the program itself and are not repeated then.
  if (e->spontaneous()) return;
  setWindowTitle(MakeCaption(_("Control Panel"), QString()));
  ShowStatusBar();
  lmpAdmin->setVisible(FFrame.IsAdmin);
  lmpAdmin->SetLightOn(FFrame.IsElevated);
  const TDateSelection &logDelete = ProgramSettings.LogSettings.LogDelSettings;
  // Runs on each show by the program, not only on the first, but only with automatic deletion
  // chosen in the log settings.
  if (logDelete.Auto == ldAutomatic) DeleteOldLogFiles(GetLogDir(), logDelete);
  ShowBackupPage();
  UpdateExitButton();
  // Sent last, so that receivers find the page chosen and the captions set.
  emit WindowShown();
}

// Brings the window up, optionally with a task or a tools tab. ToolsPage counts from 1 to 3; other
// values, such as 0, lead to the backup page.
void MainWindow::ShowMainWindow(int ToolsPage, const QString &CurrentTask) {
  TSettingsFile &s = FFrame.Settings;
  if (!CurrentTask.isEmpty() && QFileInfo(CurrentTask).isFile()) {
    TTaskList list;
    // Comment entries are left out of this temporary list. The new task goes in at the front, and
    // its name is read back from there in the form the list uses, for the comparison with the
    // saved entries.
    for (const TTaskListItem &item : s.MyBackup)
      if (!item.Comment) list.append({item.Text, 0});
    InsertTaskIntoList(list, CurrentTask, 0, 0);
    const QString name = list.constFirst().first;
    bool listed = false;
    for (const TTaskListItem &item : s.MyBackup) listed = listed || item.Text == name;
    // A task already in the list keeps its place and only becomes the current one, so no duplicate
    // arises.
    if (!listed) s.MyBackup.prepend({name, false});
    s.CurrentTask = name;
    FPages[piBackup]->SettingsChanged();
  }
  // The stored position is applied only to a hidden window; one already on the screen stays where
  // the user put it.
  if (!isVisible()) {
    ApplyFormPos(s.FormPos, this);
    if (s.ResetForm) resize(FDefWidth, FDefHeight);
  }
  showNormal();
  ToFront();
  if (ToolsPage >= 1 && ToolsPage <= 3) {
    ShowMainPage(piTools);
    // The command counts tabs from 0, so page 2 here becomes tab 1.
    PageCommand(piTools, TMainCommand::ShowToolsPage, ToolsPage - 1);
  } else {
    ShowBackupPage();
  }
}

void MainWindow::ToFront() {
  // Raising does not bring back a minimized window, so it is restored first.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent *e) {
  if (FEnding) {
    e->accept();
    return;
  }
  // Going to the background needs a visible window and the checked box. Closing a window that is
  // already hidden therefore ends the program.
  FGoStandby = isVisible() && cbSysTray->isChecked();
  DeleteTrayIcon();
  // Position and settings are saved before either way out, while the window is still visible and
  // its place is known.
  if (isVisible()) {
    StoreFormPos(FFrame.Settings.FormPos, this);
    SaveSettings();
  }
  if (ShowTextDialog && ShowTextDialog->isVisible()) ShowTextDialog->close();
  // A set DownTask ends the program even if the box asks to keep it running.
  if ((FEnd && FEnd->DownTask) || !FGoStandby) {
    e->accept();
    if (FEnd)
      FEnd->EndProgram(false);
    else
      QCoreApplication::exit(0);
    return;
  }
  // An ignored close leaves the window in existence; GoToBackground then hides or minimizes it,
  // and ShowMainWindow can show it again.
  e->ignore();
  GoToBackground();
}

bool MainWindow::GoToBackground() {
  FGoStandby = false;
  // Where the desktop has no notification area, the window waits on the
  // taskbar instead: hidden, nothing would bring it back.
  if (QSystemTrayIcon::isSystemTrayAvailable())
    hide();
  else
    showMinimized();
  BuildTaskMenu();
  ShowTrayNotification(_("will remain active to perform scheduled backups!"));
  emit WentToBackground();
  return true;
}

// ---- What the start shows ---------------------------------------------------------------

UserInteraction *MainWindow::Dialogs() { return FDialogs.get(); }

// The window remains the owner, here as in Dialogs, so the pointers are valid only as long as it
// exists.
TTaskLogUi *MainWindow::LogUi() { return FLogUi.get(); }

void MainWindow::ApplyLook() {
  ApplyProgramLook(QStringLiteral("Corvane Dark"), FFrame.Options.UseDarkMode,
                   ProgramSettings.ViewSettings.DarkMode);
}

TFirstStartAnswer MainWindow::AskFirstStart() {
  // An end has been asked for already, so no question is shown and the default answer is returned.
  if (FEndRequested) return {};
  // The questions come before the window: they take the look it will have.
  ApplyLook();
  const int answer = SelectOption(
      QStringLiteral("Corvane"),
      _("The program was started for the first time on your computer.\r\nDo you want to use "
        "the default program preferences\r\nor import formerly exported program preferences "
        "and task files?"),
      mtConfirmation, TFontStyles(), {_("Default"), _("Import")},
      _("Customize the program preferences"), 0, 256);
  TFirstStartAnswer result;
  if (answer < 0) return result;
  // The low byte holds the chosen option and 256 the check box: 257 means Import with the
  // preferences to be customized, 0 means Default without. A negative result is a cancelled dialog
  // and was returned unchanged above.
  result.Choice = (answer & 0xFF) == 1 ? TFirstStartAnswer::Import : TFirstStartAnswer::Default;
  result.Customize = answer & 256;
  return result;
}

namespace {

// The message for a function whose entry in Parts has not been set, or whose page is not there.
void NotInThisVersion(const QString &What) {
  ShowInfoMsg(SafeFormat(_("%s: not part of this version of Corvane yet."), {What}));
}

}  // namespace

void MainWindow::ImportSettings() {
  if (Parts.ImportSettings)
    Parts.ImportSettings(true);
  else
    NotInThisVersion(_("Import"));
}

void MainWindow::EditSettings(int Page) {
  if (!Parts.EditSettings) {
    NotInThisVersion(_("Preferences"));
    return;
  }
  // False leaves the window as it is; after a change, the status bar and the progress window take
  // over the new values.
  if (!Parts.EditSettings(Page)) return;
  ShowStatusBar();
  if (FProgress) FProgress->ShowOnTop = ProgramSettings.ViewSettings.StatusOnTop;
}

void MainWindow::AskIconStyle() {
  if (FEndRequested) return;
  // The question is asked only while the source is 0.
  if (GetIconStyleSource() != 0) return;
  ApplyLook();
  if (ConfirmMsg(_("Version 6.4 supports different icon styles.\r\nDo you want to change the "
                   "default setting?"))) {
    EditSettings(0);
    return;
  }
  try {
    // When the user declines, the current style is written to the configuration file. A failed
    // write is reported and does not stop the start.
    WriteIniInteger(ConfigFileName, QStringLiteral("Config"), QStringLiteral("IconStyle"),
                    ProgramSettings.ViewSettings.ViewStyle);
  } catch (const Exception &e) {
    if (FEnd) FEnd->ReportWriteError(e.Message());
  }
}

void MainWindow::ShowStartScreen(const QString &Hint) {
  // The screen is created on the first call and reused, so further calls only replace its text.
  if (!FStartScreen) FStartScreen = new TStartScreen();
  FStartScreen->ShowMsg(ProgramTitleText(3), CopyrightText(), Hint);
}

void MainWindow::CloseStartScreen() {
  delete FStartScreen;
  // With the pointer cleared, a second close and the destructor find nothing to delete, and
  // ShowStartScreen can create a new one.
  FStartScreen = nullptr;
}

bool MainWindow::ShowLog(const QString &FileName) {
  if (!QFileInfo(FileName).isFile()) {
    ShowErrorMsg(_("Log file not found: ") + FileName);
    return false;
  }
  ShowTextFileModal(FileName, 0);
  return true;
}

int MainWindow::ShowStartDialog(const QString &Title, const QString &TaskFile) {
  // The result of Execute is returned as a plain number and read as a start choice, so the two
  // sets of codes must agree; the build stops if they drift apart.
  static_assert(int(scStartBackup) == mrOk && int(scCancel) == mrCancel && int(scEdit) == mrYes &&
                int(scControlPanel) == mrNo);
  TStartDialog dialog(this);
  dialog.IniName = FFrame.Location.IniName;
  dialog.SchedIndex = [this](const QString &TaskName) {
    auto *page = qobject_cast<TaskSchedulerMainPage *>(FPages[piScheduler]);
    // -1 stands for no entry and is also the answer when the scheduler page is of another type.
    return page ? page->Panel()->GetSchedIndex(TaskName) : -1;
  };
  dialog.AutoSlot = [this](const QString &TaskName, bool &Active, QString &Schedule) {
    const int slot = FFrame.AutoTasks.AutoTaskIndexOf(TaskName);
    // Without a slot for the task, Active and Schedule are left as the dialog passed them.
    if (slot < 0) return false;
    Active = FFrame.AutoTasks.AutoTaskIsActive(slot);
    Schedule = FFrame.AutoTasks.GetSchedule(slot, QDate::currentDate());
    return true;
  };
  return dialog.Execute(Title, TaskFile);
}

QString MainWindow::EditBackupTask(const QString &TaskFile) {
  if (Parts.EditBackupTask) return Parts.EditBackupTask(TaskFile);
  NotInThisVersion(_("Task editor"));
  return {};
}

// Returns the number of the tools page to show, or ToolPageNone, in which case OpenTaskByExtension
// leaves the main window alone.
int MainWindow::OpenToolTask(TToolKind Kind, const QString &TaskFile) {
  if (auto *tools = qobject_cast<ToolsPage *>(FPages[piTools]))
    return tools->OpenTask(Kind, TaskFile);
  NotInThisVersion(ToolKindText(Kind));
  return ToolPageNone;
}

// Chooses the tool by the file's extension, in lower case, so "A.RSJ" is opened as a restore task.
// An extension other than the three goes to the backup task editor.
void MainWindow::OpenTaskByExtension(const QString &TaskFile) {
  const QString ext = QFileInfo(TaskFile).suffix().toLower();
  if (ext == QLatin1String("rsj") || ext == QLatin1String("vfj") || ext == QLatin1String("cuj")) {
    const TToolKind kind = ext == QLatin1String("rsj")   ? TToolKind::Restore
                           : ext == QLatin1String("vfj") ? TToolKind::Verify
                                                         : TToolKind::Cleanup;
    const int page = OpenToolTask(kind, TaskFile);
    if (page != ToolPageNone) ShowMainWindow(page, QString());
    return;
  }
  // Asked before the editor is called, since that call can open it. If it was open already, the
  // main window is not brought forward over it.
  const bool editorOpen = Parts.TaskEditorOpen && Parts.TaskEditorOpen();
  const QString name = EditBackupTask(TaskFile);
  if (!editorOpen) ShowMainWindow(0, name);
}

void MainWindow::ShowInformation(const QString &Caption, const QString &Text) {
  PosMessageDlg(Caption, Text, mtInformation, MsgDlgButton(mbOK), QPoint(-1, -1), 0, dmMainForm);
}

bool MainWindow::AskYesNo(const QString &Caption, const QString &Text) {
  // Only Yes counts as agreement; an answer of No or a dialog closed in another way gives false.
  return PosMessageDlg(Caption, Text, mtConfirmation, MsgDlgButton(mbYes) | MsgDlgButton(mbNo),
                       QPoint(-1, -1), 0, dmMainForm) == mrYes;
}

void MainWindow::AutoCheckForUpdate() {
  if (Parts.AutoCheckForUpdate) Parts.AutoCheckForUpdate();
}

// An unset entry in Parts tests as false and is then not called, so a program without the update
// check is never busy with one.
bool MainWindow::UpdateCheckBusy() const {
  return Parts.UpdateCheckBusy && Parts.UpdateCheckBusy();
}

void MainWindow::StopUpdateCheck() {
  if (Parts.StopUpdateCheck) Parts.StopUpdateCheck();
}

bool MainWindow::UpdateDialogsVisible() const {
  return Parts.UpdateDialogsVisible && Parts.UpdateDialogsVisible();
}

// ---- The running instance ----------------------------------------------------------------

void MainWindow::ShowInstance() {
  // While the dispatcher is busy, a hidden window stays hidden, and a visible one only comes to
  // the front.
  if (FDispatcher && FDispatcher->Busy()) {
    if (isVisible()) ToFront();
    return;
  }
  ShowMainWindow(0, QString());
}

void MainWindow::HandleForwardedTask(bool ControlPanel, const QString &FileName) {
  // The dispatcher decides what to do with the task once it is attached; before that, the window
  // opens the file itself.
  if (FDispatcher)
    FDispatcher->HandleForwardedTask(ControlPanel, FileName);
  else if (ControlPanel)
    ShowMainWindow(0, FileName);
  else
    OpenTaskByExtension(FileName);
}

void MainWindow::EndInstance() {
  // A window open modally (the restore window of a task opened at the
  // start, a dialog of the main window) runs its own event loop: the end
  // would wait for it, so it closes first, as the user's close would close
  // it. One that stays (a run in progress, a save question answered with
  // Cancel) keeps the program; a start still busy ends when it returns.
  const bool closed = CloseModalWindows();
  if (FDispatcher) {
    // If a window refused to close, the request is made only while a start is busy, and the end
    // then follows when that start returns. Otherwise the refusal keeps the program running.
    if (closed || FDispatcher->Busy()) FDispatcher->RequestEnd();
  } else if (FEnd) {
    if (closed) FEnd->EndProgram(false);
  } else {
    // Still starting up (a start-up question was open): the start asks
    // nothing more and ends as soon as it is attached.
    FEndRequested = true;
  }
}

bool MainWindow::CloseModalWindows() {
  // Each close may ask to save what is really unsaved; a refusal (Cancel)
  // keeps that window and the program. The bound guards against a window
  // that accepts its close but stays the modal one.
  for (int i = 0; i < 32; ++i) {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal) return true;
    // A window may accept the close and still stay visible; that counts as a refusal too, and the
    // loop stops there.
    if (!modal->close() || modal->isVisible()) return false;
  }
  return !QApplication::activeModalWidget();
}

// ---- Taskbar progress ---------------------------------------------------------------------

void MainWindow::SetTaskBarState(quint32 State) {
  // Clearing waits a moment, so that the last value is seen.
  if (State == TBPF_NOPROGRESS)
    QTimer::singleShot(200, this, [this] { FTaskbar.SetState(TBPF_NOPROGRESS); });
  else
    FTaskbar.SetState(State);
}

void MainWindow::UpdateTaskBar(quint32 Position, quint32 MaxValue) {
  // Changes only the value; the state shown with it is set separately through SetTaskBarState.
  FTaskbar.SetValue(Position, MaxValue);
}
