/*
 * Shows the monitored directories and runs their backups from a one-second timer. The constructor
 * only builds the controls; Create then loads the settings into Config and Monitor, and
 * CheckForce, which needs the parsed options, picks window or background. StartMonitoring starts
 * the timer, and Tick counts TimeCount down and starts the passes; buttons, menu and tray box only
 * set InstantBackup for the next tick. List rows match the entries of Monitor by index, so
 * RenumberEntries has to follow a change of the entries. GoStandby decides whether closing hides
 * the window or quits, and FEnding overrides it.
 */
#include "WatchdogWindow.h"
#include "ProgramStart.h"

#include "WatchdogWindows.h"

#include "CompanionRequests.h"
#include "CompanionUtils.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "Exception.h"
#include "ExtSysUtils.h"
#include "IniFileUtils.h"
#include "InfoDlg.h"
#include "InitProg.h"
#include "InstanceChannel.h"
#include "ListSelectDlg.h"
#include "MsgDialogs.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "ProgramRun.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "StyleUtils.h"
#include "TerminationSignals.h"
#include "TextViewer.h"
#include "Translation.h"
#include "TrayIcons.h"
#include "WatchdogOptions.h"
#include "WinShell.h"
#include "WinUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSessionManager>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Together with the window this number identifies the tray icon, so the calls that add, change and
// delete it must all use the same one.
constexpr int TrayId = 2;
// ToBackground registers this number with the icon, and event() recognizes the icon's events by
// it.
constexpr int TrayCallback = 1025;
const QSize DesignSize(640, 560);

QString CountText(int Count) {
  if (Count <= 0) return _("No files");
  if (Count == 1) return _("1 file");
  return SafeFormat(_("%u files"), {Count});
}

}  // namespace

// Arguments that are no options and options that are not in the table are passed over without a
// message, so they do not keep the watchdog from starting.
TWatchdogOptions ParseWatchdogCommandLine(const QStringList &Args) {
  TWatchdogOptions o;
  for (const QString &arg : Args) {
    QString name;
    if (!IsCommandLineOption(arg, &name)) continue;
    switch (MatchOptionTable<TWatchdogOption>(name, WatchdogOptions())) {
      case TWatchdogOption::Hide: o.Hide = true; break;
      case TWatchdogOption::Dark: o.Dark = true; break;
      case TWatchdogOption::Force: o.Force = true; break;
      case TWatchdogOption::None: break;
    }
  }
  return o;
}

WatchdogWindow::WatchdogWindow(QWidget *Parent) : QWidget(Parent) {
  BuildControls();
  tmBackup = new QTimer(this);
  // TimeCount is held in seconds but counted in ticks, so the countdown is right only while one
  // tick is one second.
  tmBackup->setInterval(1000);
  connect(tmBackup, &QTimer::timeout, this, &WatchdogWindow::Tick);
  connect(&Monitor, &TWatchdogMonitor::LogLine, this, &WatchdogWindow::AddLogLine);
  connect(&Monitor, &TWatchdogMonitor::RunStatusChanged, this, [this] { UpdateEntryIcons(); });
  // After a pass the change lists on file follow (told only when saved on purpose).
  connect(&Monitor, &TWatchdogMonitor::SettingsDue, this, [this] { SaveSettings(true); });
}

WatchdogWindow::~WatchdogWindow() { DeleteTrayIcon(this, TrayId); }

// Signals are connected after all controls exist and have their first values, so no handler runs
// while the window is being built. Changes made later, as in Create, do run the handlers.
void WatchdogWindow::BuildControls() {
  auto *root = new QVBoxLayout(this);
  laMonDirs = new QLabel(_("Directories to be monitored"), this);
  root->addWidget(laMonDirs);
  auto *top = new QHBoxLayout;
  lbDirs = new QListWidget(this);
  top->addWidget(lbDirs, 1);
  auto *side = new QVBoxLayout;
  btnAdd = new QPushButton(_("Add directory"), this);
  btnRemove = new QPushButton(_("Remove directory"), this);
  bbEdit = new QPushButton(_("Edit backup task"), this);
  bbFilter = new QPushButton(_("Show filter settings"), this);
  for (QPushButton *b : {btnAdd, btnRemove, bbEdit, bbFilter}) side->addWidget(b);
  side->addStretch();
  top->addLayout(side);
  root->addLayout(top, 1);

  auto *details = new QGridLayout;
  edTask = new QLineEdit(this);
  edBuDest = new QLineEdit(this);
  edTask->setReadOnly(true);
  edBuDest->setReadOnly(true);
  laBuMethod = new QLabel(this);
  laCompress = new QLabel(this);
  udBakCount = new QSpinBox(this);
  // The same limits as ReadWatchdogSettings puts on "RetainBak"; a wider range here would be cut
  // at the next start.
  udBakCount->setRange(0, 9);
  details->addWidget(new QLabel(_("Backup task:"), this), 0, 0);
  details->addWidget(edTask, 0, 1, 1, 3);
  details->addWidget(new QLabel(_("Destination:"), this), 1, 0);
  details->addWidget(edBuDest, 1, 1, 1, 3);
  details->addWidget(laBuMethod, 2, 1);
  details->addWidget(laCompress, 2, 2);
  details->addWidget(new QLabel(_("Keep older versions:"), this), 3, 0);
  details->addWidget(udBakCount, 3, 1);
  root->addLayout(details);

  auto *timing = new QHBoxLayout;
  cbPeriodic = new QCheckBox(_("Automatic backup every"), this);
  cbPeriodic->setChecked(true);
  udInterval = new QSpinBox(this);
  cbIntUnit = new QComboBox(this);
  // The order must be that of TIntervalUnit, because the index of the chosen line is cast to the
  // enum and back.
  cbIntUnit->addItems({_("seconds"), _("minute(s)"), _("hour(s)")});
  cpWait = new ClockProgress(this);
  cpWait->SetStatus(psNudge);
  cpWait->hide();
  laCount = new QLabel(this);
  laFiles = new QLabel(this);
  laNoSched = new QLabel(_("Not scheduled"), this);
  sbViewFiles = new QToolButton(this);
  sbViewFiles->setText(QStringLiteral("..."));
  sbViewFiles->hide();
  for (QWidget *w : std::initializer_list<QWidget *>{cbPeriodic, udInterval, cbIntUnit, cpWait,
                                                     laCount, laNoSched, laFiles, sbViewFiles})
    timing->addWidget(w);
  timing->addStretch();
  root->addLayout(timing);

  auto *buttons = new QHBoxLayout;
  bbStart = new QPushButton(_("Start"), this);
  bbStart->setToolTip(_("Start monitoring the selected directories"));
  bbStop = new QPushButton(_("Stop"), this);
  bbStop->setToolTip(_("Stop monitoring"));
  bbStop->setEnabled(false);
  cbSysTray = new QCheckBox(_("Keep running in background"), this);
  bbQuit = new QPushButton(_("Quit"), this);
  bbMenu = new QPushButton(_("Menu"), this);
  for (QWidget *w : std::initializer_list<QWidget *>{bbStart, bbStop, cbSysTray})
    buttons->addWidget(w);
  buttons->addStretch();
  buttons->addWidget(bbMenu);
  buttons->addWidget(bbQuit);
  root->addLayout(buttons);

  auto *logBar = new QHBoxLayout;
  bbShowLog = new QPushButton(_("Show log file"), this);
  bbCopy = new QPushButton(_("Copy"), this);
  bbClear = new QPushButton(_("Clear"), this);
  cbWriteLog = new QCheckBox(_("Write log to file"), this);
  for (QWidget *w : std::initializer_list<QWidget *>{bbShowLog, bbCopy, bbClear})
    logBar->addWidget(w);
  logBar->addStretch();
  logBar->addWidget(cbWriteLog);
  root->addLayout(logBar);
  meLog = new QPlainTextEdit(this);
  meLog->setReadOnly(true);
  meLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  root->addWidget(meLog, 1);

  pmSettings = new QMenu(this);
  pmiStartup = pmSettings->addAction(_("Start on logon"));
  pmiStartup->setCheckable(true);
  pmSettings->addAction(_("Reset window to default size"), this, [this] { resize(DesignSize); });
  pmSettings->addAction(_("Help"), this, [] { ShowHelpTopic(QStringLiteral("cv-watchdog.html")); });
  pmSettings->addAction(_("Version info"), this, [this] {
    ShowInfoMsgAt(BottomLeftPos(bbMenu),
                  ProgVersName + QLatin1Char('|') + ProgramInfoText(CvPath, ProgVersDate, 3));
  });
  pmTaskbar = new QMenu(this);
  pmTaskbar->addAction(QStringLiteral("Corvane"), this, [this] {
    if (!CvPath.isEmpty()) QProcess::startDetached(CvPath, {});
  });
  // Only sets the flag; the pass itself runs in the next Tick, so this has an effect only while
  // the timer runs.
  pmiInstant =
      pmTaskbar->addAction(_("Start immediate backup"), this, [this] { InstantBackup = true; });
  pmiStartStop = pmTaskbar->addAction(_("Start monitoring"), this, [this] {
    if (Monitor.Monitoring())
      StopMonitoring();
    else
      StartMonitoring();
  });
  pmTaskbar->addAction(_("Edit monitoring"), this, &WatchdogWindow::ShowWindow);
  pmTaskbar->addAction(_("Quit monitoring"), this, [this] {
    StopMonitoring();
    // Cleared before quitting, so that a close event arriving meanwhile is accepted and not turned
    // into a move to the background.
    GoStandby = false;
    QuitProgram();
  });
  pmiInstant->setEnabled(false);

  connect(lbDirs, &QListWidget::currentRowChanged, this, &WatchdogWindow::ShowTaskDetails);
  connect(lbDirs, &QListWidget::itemChanged, this, &WatchdogWindow::EntryChanged);
  // Details are shown even for a watched entry, but its task is not opened for editing, in line
  // with the disabled bbEdit.
  connect(lbDirs, &QListWidget::itemDoubleClicked, this, [this] {
    const int i = lbDirs->currentRow();
    if (i < 0) return;
    ShowTaskDetails(i);
    if (!Monitor.Task(i)->DirWatch) EditTask();
  });
  // Writes to the entry of the current row, also when the program and not the user sets the
  // number. ShowTaskDetails must therefore be called for the current row; for another row its
  // setValue would store one entry's count in a different entry.
  connect(udBakCount, &QSpinBox::valueChanged, this, [this](int Value) {
    const int i = lbDirs->currentRow();
    if (i >= 0 && i < Monitor.TaskCount()) Monitor.Task(i)->RetainBak = Value;
  });
  // activated comes only from a choice by the user, not from setCurrentIndex. ApplyIntervalSetting
  // can thus set the unit without this handler replacing a loaded value by the unit's default.
  connect(cbIntUnit, &QComboBox::activated, this,
          [this](int Unit) { ApplyIntervalSetting(IntervalUnitDefaults(TIntervalUnit(Unit))); });
  connect(cbPeriodic, &QCheckBox::toggled, this, [this](bool On) {
    BuInterval = IntervalSeconds();
    udInterval->setEnabled(On);
    cbIntUnit->setEnabled(On);
  });
  connect(cbSysTray, &QCheckBox::toggled, this, &WatchdogWindow::UpdateQuitButton);
  // Config is what gets saved, Monitor.Settings is what the running monitor works with; both have
  // to follow the box.
  connect(cbWriteLog, &QCheckBox::toggled, this, [this](bool On) {
    Config.WriteLog = On;
    Monitor.Settings.WriteLog = On;
  });
  connect(btnAdd, &QPushButton::clicked, this, &WatchdogWindow::AddDirectory);
  connect(btnRemove, &QPushButton::clicked, this, &WatchdogWindow::RemoveDirectory);
  connect(bbEdit, &QPushButton::clicked, this, &WatchdogWindow::EditTask);
  connect(bbFilter, &QPushButton::clicked, this, [this] {
    const int i = lbDirs->currentRow();
    if (i < 0) return;
    FilterSettingsDialog dialog(this);
    dialog.Execute(Monitor.Task(i)->MonFilter);
  });
  connect(bbStart, &QPushButton::clicked, this, &WatchdogWindow::StartClicked);
  connect(bbStop, &QPushButton::clicked, this, &WatchdogWindow::StopMonitoring);
  connect(bbQuit, &QPushButton::clicked, this, &WatchdogWindow::QuitClicked);
  connect(bbMenu, &QPushButton::clicked, this, [this] {
    pmiStartup->setEnabled(isVisible());
    pmSettings->popup(CursorPos());
  });
  // triggered is not sent by setChecked, so neither the reset here nor the mark set in Create runs
  // this handler again.
  connect(pmiStartup, &QAction::triggered, this, [this](bool On) {
    if (!SetStartOnLogon(On)) pmiStartup->setChecked(false);
  });
  connect(bbShowLog, &QPushButton::clicked, this, &WatchdogWindow::ShowLogFile);
  connect(bbCopy, &QPushButton::clicked, this, [this] {
    const QString text = meLog->textCursor().selectedText();
    QApplication::clipboard()->setText(text.isEmpty() ? meLog->toPlainText() : text);
  });
  connect(bbClear, &QPushButton::clicked, meLog, &QPlainTextEdit::clear);
  // The list dialog is made at the first click and kept as a child of the window, so it has to be
  // emptied before each new filling.
  connect(sbViewFiles, &QToolButton::clicked, this, [this] {
    if (!ChangedFiles) {
      ChangedFiles = new TListSelectDialog(this);
      ChangedFiles->SetBakColor(ColorToRGB(clInfoBk));
    }
    ChangedFiles->Clear();
    for (const QString &name : ChangedFileList()) ChangedFiles->Add(name);
    ChangedFiles->ShowList(BottomLeftPos(sbViewFiles), 0);
  });
  resize(DesignSize);
}

// The order matters: the folders come first because IniName and the preset JobDir are built from
// them, the settings are read before the options so that the options win, and the controls are set
// last from the result.
void WatchdogWindow::Create(const QStringList &Args, const QString &SettingsDir) {
  InitVersionTitle(QStringLiteral("CvWatchdog"), QStringLiteral("0.0.0.0"), QString(), 3,
                   ProgVersName, ProgVersDate);
  QString documents;
  GetDefaultFolders(AppPath, documents);
  UserPath = documents;
  // Preset before the file is read, because ReadWatchdogSettings keeps this value when the file
  // names no task folder.
  Config.JobDir = AddTrailingDelimiter(documents) + QStringLiteral("Corvane/");
  setWindowTitle(
      _("File change monitoring with direct backup") + QStringLiteral(" (") +
      (ProgramVersionInfo.InternalName.isEmpty() ? ProgramName : ProgramVersionInfo.InternalName) +
      BitnessText() + QLatin1Char(' ') + VersionToText(ProgramVersionInfo.Version, 3) +
      QLatin1Char(')'));
  CvPath = LocateMainProgram();

  // A folder given by the caller replaces the lookup completely; "CvWatchdog.ini" and
  // "Corvane.ini" are then both taken from it.
  const QString dir =
      SettingsDir.isEmpty()
          ? AddTrailingDelimiter(ForceDirOrDefault(GetRegistryIniPath(AppPath), AppPath))
          : AddTrailingDelimiter(SettingsDir);
  IniName = dir + QStringLiteral("CvWatchdog.ini");
  // The second call is made only when the first gives false. Both must come before the read, which
  // uses IniName as it stands then.
  if (!TakeOverSettingsFile(IniName)) TakeOverPreviousSettings(UserAppDataDir(), IniName);
  ReadWatchdogSettings(IniName, Config, Monitor);
  Options = ParseWatchdogCommandLine(Args);
  // The option goes into Config and from there into the check box, so the next save stores it and
  // it outlasts this run.
  if (Options.Hide) Config.SysTray = true;

  MainSettings = ReadMainProgramSettings(dir);
  // These defaults are handed to every ReadTaskSettings call in this window, so they must be set
  // before an entry is read.
  Monitor.Settings.Defaults.DriveId = MainSettings.DriveId;
  Monitor.Settings.Defaults.NoCompress = MainSettings.NoCompress;
  Monitor.Settings.LogDir = MainSettings.LogDir;
  Monitor.Settings.WriteLog = Config.WriteLog;

  // A start entry that exists is written anew, so that it starts this program.
  pmiStartup->setChecked(QFileInfo::exists(AutostartFile()));
  if (pmiStartup->isChecked()) SetStartOnLogon(true);

  TimeCount = 0;
  BuInterval = Config.Interval;
  // The box was built checked, so a stored -1 or 0 makes it send toggled, and the handler sets
  // BuInterval to -1. IntervalSettingOf then gives 10 minutes as the value waiting in the disabled
  // controls.
  cbPeriodic->setChecked(BuInterval > 0);
  ApplyIntervalSetting(IntervalSettingOf(BuInterval));
  udInterval->setEnabled(cbPeriodic->isChecked());
  cbIntUnit->setEnabled(cbPeriodic->isChecked());
  cbSysTray->setChecked(Config.SysTray);
  cbWriteLog->setChecked(Config.WriteLog);
  // Called directly, because setChecked(false) on a box that is already unchecked sends no signal
  // and the button would stay without its hint.
  UpdateQuitButton();
  // A coordinate below 0, such as the default -1, leaves the placement to the window system.
  if (Config.Pos.x() >= 0 && Config.Pos.y() >= 0) move(Config.Pos);
  // A stored size is raised to at least half the design width and the full design height: 300 x
  // 700 becomes 320 x 700.
  if (Config.Size.isValid())
    resize(Config.Size.expandedTo(QSize(DesignSize.width() / 2, DesignSize.height())));
  ApplyCompanionLook(Options.Dark);
  PrtSettings = LoadPrinterSettings(dir + QStringLiteral("Corvane.ini"), QStringLiteral("Printer"));
  // Makes the rows for the entries just read; without them the setCurrentRow below would have
  // nothing to select.
  RenumberEntries();
  if (Monitor.TaskCount() > 0) {
    lbDirs->setCurrentRow(0);
    ShowTaskDetails(0);
  } else {
    ClearTaskDetails();
  }

  // The end of the session: the settings keep what is still pending.
  FSignals = std::make_unique<TTerminationSignals>();
  connect(FSignals.get(), &TTerminationSignals::Terminated, this, &WatchdogWindow::EndSession);
  connect(qApp, &QGuiApplication::commitDataRequest, this,
          [this](QSessionManager &) { SaveSettings(); });
}

void WatchdogWindow::ServeRequests() {
  // Requests of CvForceWatchdog; a second watchdog of this user serves none.
  FChannel = TInstanceChannel::TryCreate(WatchdogInstanceName);
  if (FChannel)
    FChannel->SetRequestHandler([this](quint8 Kind, quint32 Parameter, const QString &) {
      // Any other kind of request is refused with false and starts nothing.
      if (Kind != quint8(TWatchdogRequest::Pass)) return false;
      RequestPass(Parameter != 0);
      return true;
    });
}

// FEnding is set before anything else: it stops a second signal from running this again, keeps the
// save in QuitProgram silent and lets closeEvent accept although GoStandby may be set. The timer
// is stopped so that no further pass begins on the way out.
void WatchdogWindow::EndSession() {
  if (FEnding) return;
  FEnding = true;
  tmBackup->stop();
  QuitProgram();
}

// The base name must agree with the "CvWatchdog" entry in AutostartEntryNames of CvUninstall, or
// the uninstaller would leave this file behind.
QString WatchdogWindow::AutostartFile() const {
  return ShellLinkFileName(AddTrailingDelimiter(GetStartupFolder()) + QStringLiteral("CvWatchdog"));
}

// Switching off succeeds also when there is no entry to remove. Switching on creates the startup
// folder if needed and writes an entry with "-hide -force", which makes the next logon start
// watching at once and go to the background.
bool WatchdogWindow::SetStartOnLogon(bool On) {
  if (!On) return !QFileInfo::exists(AutostartFile()) || QFile::remove(AutostartFile());
  QDir().mkpath(GetStartupFolder());
  const int32_t result =
      CreateShellLink(AutostartFile(), QApplication::applicationFilePath(),
                      QStringLiteral("-hide -force"), UserPath, ProgVersName, false);
  if (result != 0) {
    ShowErrorMsg(_("Error creating desktop shortcut!") + QStringLiteral("\r\n") +
                 SystemErrorMessage(quint32(result)));
    return false;
  }
  RefreshDesktop();
  return true;
}

// Without -force, or when no directory could be watched, the window is shown. After a successful
// start the background box decides: ticked, a splash appears for three seconds and the window goes
// to the tray; not ticked, the window is shown with the monitoring running. Create must have run
// before, since -hide has its effect through that box.
void WatchdogWindow::CheckForce() {
  if (Options.Force && StartMonitoring()) {
    GoStandby = cbSysTray->isChecked();
    if (GoStandby) {
      FSplash = new StartScreen;
      FSplash->setAttribute(Qt::WA_DeleteOnClose);
      FSplash->ShowMsg(VersionToText(ProgramVersionInfo.Version, 3));
      // The splash is also the context of the timer, so the call is dropped if the splash is
      // closed and deleted earlier.
      QTimer::singleShot(3000, FSplash, &QWidget::close);
      ToBackground();
      return;
    }
  }
  ShowWindow();
}

void WatchdogWindow::ShowWindow() {
  // Qt counts a minimized window as visible, so the check of the entries below runs only when the
  // window comes from being hidden or is shown for the first time.
  const bool first = !isVisible();
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  if (!first) return;
  // Every entry is looked at again when the window comes up.
  for (int i = 0; i < Monitor.TaskCount(); ++i) {
    TMonTask *task = Monitor.Task(i);
    // A watched entry is in use by the running monitor, so its settings are not read again here.
    if (task->DirWatch) continue;
    if (!QFileInfo::exists(task->BuTask)) {
      AddLogLine(_("Task not found") + QStringLiteral(": ") + task->BuTask);
      task->MonStatus = mtInvalid;
    } else if (!QFileInfo(task->Dir).isDir()) {
      AddLogLine(SafeFormat(_("Directory \"%s\" not found!"), {task->Dir}));
      task->MonStatus = mtInvalid;
    } else {
      // Whatever status the read leaves, an entry not found invalid gets back the one it had. A
      // disabled entry thus stays disabled after a look at its task.
      const TMonTaskStatus before = task->MonStatus;
      if (CheckTaskFile(task->BuTask) != ctUsable) task->MonStatus = mtInvalid;
      ReadTaskSettings(*task, Monitor.Settings.Defaults, [](const QString &) {});
      if (task->MonStatus == mtInvalid)
        AddLogLine(SafeFormat(_("The backup task \"%s\" has invalid settings!"), {task->BuTask}));
      else
        task->MonStatus = before;
    }
  }
  // The loop may have turned entries invalid, so ticks and icons are brought up to date before the
  // details are shown.
  RenumberEntries();
  if (lbDirs->currentRow() < 0 && Monitor.TaskCount() > 0) lbDirs->setCurrentRow(0);
  ShowTaskDetails(lbDirs->currentRow());
  meLog->moveCursor(QTextCursor::End);
}

void WatchdogWindow::ToBackground() {
  const bool tray = AddTrayIcon(this, TrayId, TrayCallback, StatusIcon(TbStatus),
                                MainSettings.ShowNotifications ? ProgVersName : QString(),
                                _("monitors selected directories and backs up changed files "
                                  "automatically!"),
                                ProgVersName, false);
  if (tray) {
    // The window is hidden only when the icon is there, since its menu and a click on it are then
    // the ways back to the window.
    if (QSystemTrayIcon *icon = TrayIcon(this, TrayId)) icon->setContextMenu(pmTaskbar);
    MinimisedForLackOfTray = false;
    hide();
  } else {
    // No notification area: the window stays reachable in the task list.
    MinimisedForLackOfTray = true;
    showMinimized();
  }
}

// A plain click on the tray icon opens the small info box while the window is hidden, and
// otherwise brings the window to the front. Other reasons do nothing here, but the event still
// counts as handled.
bool WatchdogWindow::event(QEvent *Event) {
  if (Event->type() == TrayCallbackEventType(TrayCallback)) {
    const auto *e = static_cast<TTrayCallbackEvent *>(Event);
    if (e->Reason == QSystemTrayIcon::Trigger) {
      if (isHidden())
        ShowTrayInfo();
      else
        ShowWindow();
    }
    return true;
  }
  return QWidget::event(Event);
}

// Goes by GoStandby as last set, so a caller that wants a certain outcome must set it before
// close(). In the background case the settings are saved while the window is still visible, since
// SaveSettings takes no place or size from a hidden one, and the event is ignored because Qt would
// otherwise close the window itself.
void WatchdogWindow::closeEvent(QCloseEvent *Event) {
  if (!GoStandby || FEnding) {
    Event->accept();
    QuitProgram();
    return;
  }
  SaveSettings();
  Event->ignore();
  ToBackground();
}

// Saves first, while the window still has its place and the entries their lists. At the end of a
// session the save is silent, so that no message box holds up the logout.
void WatchdogWindow::QuitProgram() {
  SaveSettings(FEnding);
  DeleteTrayIcon(this, TrayId);
  QApplication::quit();
}

// ---- Entries ----------------------------------------------------------------------------

void WatchdogWindow::RenumberEntries() {
  // setText and setCheckState send itemChanged just as a click does; the flag keeps EntryChanged
  // from taking them for the user's choice. Rows are added and dropped only at the end and then
  // all rewritten: with the first of three entries removed, the third row goes and the other two
  // take new texts.
  FRenumbering = true;
  while (lbDirs->count() > Monitor.TaskCount()) delete lbDirs->takeItem(lbDirs->count() - 1);
  while (lbDirs->count() < Monitor.TaskCount()) {
    auto *item = new QListWidgetItem(lbDirs);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  }
  for (int i = 0; i < Monitor.TaskCount(); ++i) {
    QListWidgetItem *item = lbDirs->item(i);
    item->setText(Monitor.TaskListText(i));
    // Only mtEnabled is ticked, so a disabled and an invalid entry differ by the icon alone.
    item->setCheckState(Monitor.Task(i)->MonStatus == mtEnabled ? Qt::Checked : Qt::Unchecked);
  }
  // Must be cleared before the call below, which sets and clears the same flag itself; it is a
  // plain switch and does not count nesting.
  FRenumbering = false;
  UpdateEntryIcons();
}

// Runs also on RunStatusChanged, which can come while Monitor already has an entry that the list
// has no row for, as in AddEntry before RenumberEntries. The loop therefore stops at the shorter
// of the two.
void WatchdogWindow::UpdateEntryIcons() {
  FRenumbering = true;
  for (int i = 0; i < Monitor.TaskCount() && i < lbDirs->count(); ++i) {
    const TMonTask *task = Monitor.Task(i);
    QIcon icon;
    switch (task->RunStatus()) {
      case rsWatch: icon = StatusIcon(tbsWait); break;
      case rsBackup: icon = StatusIcon(tbsRun); break;
      // An entry neither watched nor being backed up gets an empty icon, which also clears an
      // earlier one, unless it is invalid or its watch failed.
      default:
        if (task->MonStatus == mtInvalid || !task->WatchError.isEmpty())
          icon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
        break;
    }
    lbDirs->item(i)->setIcon(icon);
    lbDirs->item(i)->setToolTip(task->WatchError);
  }
  FRenumbering = false;
}

// Setting a tick only asks Monitor for the change. When SetTaskEnabled refuses, RenumberEntries
// puts the tick back to what the entry really holds.
void WatchdogWindow::EntryChanged(QListWidgetItem *Item) {
  if (FRenumbering) return;
  const int i = lbDirs->row(Item);
  if (i < 0 || i >= Monitor.TaskCount()) return;
  const bool on = Item->checkState() == Qt::Checked;
  // While monitoring runs the marks stand as they are.
  if (!Monitor.SetTaskEnabled(i, on)) {
    RenumberEntries();
    return;
  }
  laFiles->setText(CountText(Monitor.FileCount()));
}

void WatchdogWindow::ShowTaskDetails(int Index) {
  if (Index < 0 || Index >= Monitor.TaskCount()) {
    ClearTaskDetails();
    return;
  }
  const TMonTask *task = Monitor.Task(Index);
  edTask->setText(task->BuTask);
  edBuDest->setText(task->DestDir);
  // DestMode is cast unchecked; a number that is neither of the two known methods ends in the text
  // for an invalid configuration.
  const TDestMethod mode = TDestMethod(task->DestMode);
  const QString method = mode == TDestMethod::PerDrive   ? _("Separate directories for drives")
                         : mode == TDestMethod::FullPath ? _("Full original directory structure")
                                                         : _("Invalid task configuration");
  laBuMethod->setText(_("Method: ") + method);
  laCompress->setText(task->Compress == 0 ? _("No compression")
                                          : _("Compress files") + QLatin1Char(' ') +
                                                (task->Compress == 1 ? _("as gz") : _("as zip")));
  udBakCount->setValue(task->RetainBak);
  // A watched entry cannot be edited, so this has to be called again whenever watching starts or
  // stops, as StartClicked and StopMonitoring do.
  bbEdit->setEnabled(!task->DirWatch);
}

// Call this only when no entry is current: setting the count to 0 runs the udBakCount handler,
// which would store the 0 in the entry of the current row.
void WatchdogWindow::ClearTaskDetails() {
  edTask->clear();
  edBuDest->clear();
  laBuMethod->clear();
  laCompress->clear();
  udBakCount->setValue(0);
}

// The entry is appended first because ReadTaskSettings fills an existing one. If that fails, the
// last entry is taken out again, before the list has got a row for it. The result tells whether
// the entry stayed.
bool WatchdogWindow::AddEntry(const QString &TaskFile, const QString &Dir) {
  TMonTask *task = Monitor.AddTask(TaskFile, Dir);
  if (ReadTaskSettings(*task, Monitor.Settings.Defaults,
                       [this](const QString &Line) { AddLogLine(Line); }) != 0) {
    Monitor.RemoveTask(Monitor.TaskCount() - 1);
    return false;
  }
  task->MonStatus = mtEnabled;
  task->RetainBak = 0;
  RenumberEntries();
  // The row is made current before its details are shown, so that the spin box handler writes to
  // the new entry and not to the one selected before.
  lbDirs->setCurrentRow(Monitor.TaskCount() - 1);
  ShowTaskDetails(Monitor.TaskCount() - 1);
  return true;
}

// Adds one directory of a task, not the whole task: a single source is taken without asking,
// otherwise the user picks one. The file dialog opens at the task of the current entry, or in
// JobDir when no row is current.
void WatchdogWindow::AddDirectory() {
  const int current = lbDirs->currentRow();
  const QString start =
      current >= 0 ? QFileInfo(Monitor.Task(current)->BuTask).path() : Config.JobDir;
  const QString file = QFileDialog::getOpenFileName(
      this, _("Select a backup task with the settings to be used"), start,
      _("Backup tasks") + QStringLiteral(" (*.buj);;") + _("all") + QStringLiteral(" (*)"));
  if (file.isEmpty()) return;
  QList<QPair<QString, int>> sources;
  switch (CheckTaskFile(file, &sources)) {
    case ctUsable: break;
    case ctUnsuitable: ShowErrorMsg(TaskConditionsText(file)); return;
    case ctMissing: ShowErrorMsg(_("Task file not found") + QStringLiteral(": ") + file); return;
    default:
      ShowErrorMsg(_("Error reading from backup task") + QStringLiteral(": ") + file);
      return;
  }
  QString dir;
  if (sources.size() == 1) {
    dir = sources[0].first;
  } else {
    QStringList names;
    for (const auto &s : sources) names << s.first;
    SelectListItemDialog select(this);
    const int i = select.Execute(
        QPoint(-1, -1), _("Select directory to be monitored"),
        SafeFormat(_("Source directories found in the backup task \"%s\""), {file}), names);
    if (i < 0) return;
    dir = names[i];
  }
  AddEntry(file, dir);
}

// Entries are addressed by index, so none is removed while monitoring runs; btnRemove is disabled
// then as well.
void WatchdogWindow::RemoveDirectory() {
  const int i = lbDirs->currentRow();
  if (i < 0 || Monitor.Monitoring()) return;
  if (!ConfirmMsg(_("Remove selected directory from list?"))) return;
  Monitor.RemoveTask(i);
  RenumberEntries();
  if (Monitor.TaskCount() == 0) {
    ClearTaskDetails();
    return;
  }
  // The entry after the removed one now has its index and becomes current; if the last was
  // removed, the new last one does: with 3 entries and row 2 removed, qMin(2, 1) gives row 1.
  lbDirs->setCurrentRow(qMin(i, Monitor.TaskCount() - 1));
  // Needed because setCurrentRow sends no signal when the number stays the same: after removing
  // row 0 the current row is still 0, yet it stands for another entry.
  ShowTaskDetails(lbDirs->currentRow());
}

void WatchdogWindow::EditTask() {
  const int i = lbDirs->currentRow();
  if (i < 0) return;
  TMonTask *task = Monitor.Task(i);
  if (!QFileInfo::exists(task->BuTask)) {
    ShowErrorMsg(_("Task not found") + QStringLiteral(": ") + task->BuTask);
    return;
  }
  // The idle function below runs the event loop while the editor is open, so the button is
  // disabled to keep it from starting a second editor.
  bbEdit->setEnabled(false);
  // The window repaints while the task is edited.
  TRunOptions options;
  options.Idle = [] { QApplication::processEvents(); };
  // If the main program was not located, its bare file name is used instead of a full path.
  const TProgramRun run = RunProgramAndWait(
      {CvPath.isEmpty() ? MainProgramFileName : CvPath, task->BuTask, QStringLiteral("-edit")},
      options);
  // Only a failed start or a crash counts as an error. After any other end the task file is
  // checked again, whether or not the user changed it.
  if (run.End == TRunEnd::NotStarted || run.End == TRunEnd::Crashed) {
    ShowErrorMsg(SafeFormat(_("Error on executing Corvane: %s"), {MainProgramRunText(run)}));
  } else {
    QList<QPair<QString, int>> sources;
    const int check = CheckTaskFile(task->BuTask, &sources);
    bool listed = false;
    // The edit may have taken the monitored directory out of the task. Names are compared as exact
    // strings, so a source written differently counts as another directory and makes the entry
    // invalid.
    for (const auto &s : sources) listed = listed || s.first == task->Dir;
    if (check != ctUsable) {
      ShowErrorMsg(check == ctUnsuitable
                       ? TaskConditionsText(task->BuTask)
                       : _("Error reading from backup task") + QStringLiteral(": ") + task->BuTask);
      task->MonStatus = mtInvalid;
    } else if (!listed) {
      ShowErrorMsg(
          SafeFormat(_("Directory \"%s\" not specified in %s!"), {task->Dir, task->BuTask}));
      task->MonStatus = mtInvalid;
    } else {
      ReadTaskSettings(*task, Monitor.Settings.Defaults,
                       [this](const QString &Line) { AddLogLine(Line); });
    }
  }
  RenumberEntries();
  ShowTaskDetails(i);
  bbEdit->setEnabled(true);
}

// Starts in the folder of Monitor.Settings.LogDir, which is the main program's log folder if
// usable and else the settings folder.
void WatchdogWindow::ShowLogFile() {
  const QString file =
      QFileDialog::getOpenFileName(this, _("Select log file"), Monitor.Settings.LogDir,
                                   _("Watchdog logs") + QStringLiteral(" (CvWatchdog*.log);;") +
                                       _("all") + QStringLiteral(" (*)"));
  if (file.isEmpty()) return;
  ShowTextFile(ProgVersName, file, _("Previous section"), _("Next section"),
               QStringLiteral("Corvane -"), _("Previous error"), _("Next error"),
               QStringLiteral("  *** "),
               _("Log files") + QStringLiteral("|*.log|") + _("all") + QStringLiteral("|*.*"),
               QPoint(-1, -1), 0, stModal, ShowDlgButtons({}), PrtSettings);
}

// ---- Monitoring -------------------------------------------------------------------------

int WatchdogWindow::IntervalSeconds() const {
  // Gives -1 while the box is unchecked, and SaveSettings stores that in place of the number. An
  // interval switched off is thus not remembered: the next start shows the 10 minutes of
  // IntervalSettingOf.
  return IntervalSecondsOf(cbPeriodic->isChecked(), TIntervalUnit(cbIntUnit->currentIndex()),
                           udInterval->value());
}

QString WatchdogWindow::TimeLeftText() const {
  // The leading :: is needed, because inside the class this name means the member, which would
  // hide the function that formats the time.
  return ::TimeLeftText(cbPeriodic->isChecked(), TimeCount);
}

// The range must be set before the value: coming from hours with the range 1 to 12, a value of 30
// seconds would be cut to 12. The unit comes first, since the hint takes its text from the box.
void WatchdogWindow::ApplyIntervalSetting(const TIntervalSetting &Setting) {
  cbIntUnit->setCurrentIndex(Setting.Unit);
  udInterval->setRange(Setting.Min, Setting.Max);
  udInterval->setSingleStep(Setting.Step);
  udInterval->setValue(Setting.Value);
  udInterval->setToolTip(_("Number of ") + cbIntUnit->currentText());
}

// True means that monitoring runs, also when it ran already. On failure no control is switched to
// the running state, and the callers rely on false to leave the window where it is.
bool WatchdogWindow::StartMonitoring() {
  if (Monitor.Monitoring()) return true;
  if (!Monitor.StartMonitoring()) {
    RenumberEntries();
    ShowErrorMsg(_("Please specify at least one directory to be monitored!"));
    return false;
  }
  RenumberEntries();
  laFiles->setText(CountText(Monitor.FileCount()));
  laNoSched->hide();
  sbViewFiles->setVisible(Monitor.FileCount() > 0);
  // The interval is fixed here. udInterval stays usable during monitoring, but a number changed
  // there takes effect only at the next start.
  BuInterval = IntervalSeconds();
  // Without periodic backups this is -1, which Tick neither counts down nor takes for 0, so only
  // requested passes run.
  TimeCount = BuInterval;
  btnRemove->setEnabled(false);
  bbStop->setEnabled(true);
  cbPeriodic->setEnabled(false);
  bbStart->setToolTip(_("Start immediate backup"));
  pmiStartStop->setText(_("Stop monitoring"));
  tmBackup->start();
  // The clock is hidden without periodic backups, yet it still gets an interval of at least 1
  // instead of -1.
  cpWait->SetInterval(qMax(BuInterval, 1));
  cpWait->Reset();
  cpWait->setVisible(BuInterval > 0);
  SetTrayStatus(Monitor.FileCount() > 0 ? tbsRun : tbsWait);
  return true;
}

// Undoes what StartMonitoring and Tick did to the controls, and does nothing when monitoring is
// off, so callers need not ask first.
void WatchdogWindow::StopMonitoring() {
  if (!Monitor.Monitoring()) return;
  Monitor.StopMonitoring();
  tmBackup->stop();
  laCount->clear();
  laFiles->clear();
  // Tick may have left the button disabled because no file was pending; without this the
  // monitoring could not be started again.
  bbStart->setEnabled(true);
  bbStart->setToolTip(_("Start monitoring the selected directories"));
  bbStop->setEnabled(false);
  btnRemove->setEnabled(true);
  cbPeriodic->setEnabled(true);
  SetTrayStatus(tbsOff);
  SetTrayIconTip(this, TrayId, ProgVersName);
  laNoSched->show();
  sbViewFiles->hide();
  cpWait->Reset();
  cpWait->hide();
  pmiStartStop->setText(_("Start monitoring"));
  pmiInstant->setEnabled(false);
  // Showing the details once more also frees bbEdit, which was disabled while the entry was
  // watched.
  if (lbDirs->currentRow() < 0 && Monitor.TaskCount() > 0) lbDirs->setCurrentRow(0);
  ShowTaskDetails(lbDirs->currentRow());
}

// Runs once a second while monitoring is on: it first brings the display up to date from the
// number of pending files, then starts at most one pass.
void WatchdogWindow::Tick() {
  const int files = Monitor.FileCount();
  cpWait->SetBackColor(clWhite);
  cpWait->SetForeColor(files > 0 ? TColor(0x3C14DC) : TColor(0x008000));
  const TTaskBarStatus state = files > 0 ? tbsRun : tbsWait;
  bbStart->setEnabled(files > 0);
  pmiInstant->setEnabled(files > 0);
  laFiles->setText(CountText(files));
  sbViewFiles->setVisible(files > 0);
  if (TimeCount > 0) --TimeCount;
  laCount->setText(TimeLeftText());
  const QString timeLine = _("Next backup: ") + TimeLeftText();
  ShowInfoStatus(timeLine, CountText(files));
  SetTrayIconTip(this, TrayId,
                 ProgVersName + QStringLiteral("\r\n") + timeLine + QStringLiteral("\r\n") +
                     CountText(files) + QLatin1Char(' ') + _("recognized as changed"));
  // The clock shows the time gone by: with an interval of 600 and 590 seconds left the position is
  // 10.
  if (cpWait->isVisible()) cpWait->SetPosition(BuInterval - TimeCount);

  // Shared by timed and requested passes. InstantBackup is cleared in both cases, so a request
  // that meets a timed pass is served by it and starts no second one. Limit only goes on to
  // DestinationMissingText: 3 for a timed pass, 0 for a requested one.
  const auto pass = [&](int Limit) {
    Monitor.StartBackups(false);
    laFiles->setText(CountText(0));
    InstantBackup = false;
    sbViewFiles->hide();
    const QString warning = Monitor.DestinationMissingText(Limit);
    if (!warning.isEmpty()) ShowHintWindow(QPoint(-1, 0), mtWarning, ProgVersName, warning, 0);
  };
  // With an interval of 1800 the first pass starts at tick 1800, and the countdown begins again at
  // the full value. A requested pass leaves TimeCount alone, so the timed one still comes when
  // announced.
  if (TimeCount == 0 && BuInterval > 0) {
    TimeCount = BuInterval;
    cpWait->Reset();
    pass(3);
    SetTrayStatus(tbsWait);
  } else if (InstantBackup) {
    pass(0);
    SetTrayStatus(tbsWait);
  } else if (state != TbStatus) {
    SetTrayStatus(state);
  }
  lbDirs->update();
}

// Tick can ask for a status every second, so an unchanged one returns at once and the icon is not
// drawn anew. The status is kept even without an icon, because ToBackground creates the icon from
// it.
void WatchdogWindow::SetTrayStatus(TTaskBarStatus Status) {
  if (TbStatus == Status) return;
  TbStatus = Status;
  SetTrayIconImage(this, TrayId, StatusIcon(Status), false);
}

// Draws the icon in code, so no image file is needed: a disc in grey for off, green for waiting
// and red for anything else, with a white bar on it. Tray and entry list share it, which gives a
// colour the same meaning in both.
QIcon WatchdogWindow::StatusIcon(TTaskBarStatus Status) const {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(Status == tbsOff    ? QColor(128, 128, 128)
             : Status == tbsWait ? QColor(0, 128, 0)
                                 : QColor(220, 20, 60));
  p.drawEllipse(3, 3, 26, 26);
  p.setBrush(Qt::white);
  p.drawRect(12, 9, 8, 14);
  return QIcon(pm);
}

// Each name carries the number of its entry, counted from 1: a file of the second entry starts
// with "02: ". The result is never empty, since "No files" stands in, so callers must not take its
// length for the number of files.
QStringList WatchdogWindow::ChangedFileList() const {
  QStringList names;
  for (int i = 0; i < Monitor.TaskCount(); ++i) {
    const TMonTask *task = Monitor.Task(i);
    if (task->MonStatus != mtEnabled) continue;
    for (const QString &name : task->FileList.Items())
      names << IntToStrZero(i + 1, 2) + QStringLiteral(": ") + name;
  }
  if (names.isEmpty()) names << _("No files");
  return names;
}

QPoint WatchdogWindow::TrayInfoCorner() const {
  // Near the panel of the monitor under the mouse: the box's bottom-right corner.
  const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return QPoint(-1, -1);
  const QRect area = screen->availableGeometry();
  // Scales the distance with the screen's resolution: 50 pixels at 96 dpi, 75 at 144.
  const int d = MulDiv(50, int(screen->logicalDotsPerInch()), 96);
  switch (GetTaskbarPos().Edge) {
    case 0: return QPoint(area.left() + d, area.bottom() - d);  // panel at the left
    case 1: return QPoint(area.right() + d, area.top() + d);    // at the top
    default: return QPoint(area.right() - d, area.bottom() - d);
  }
}

void WatchdogWindow::ShowTrayInfo() {
  QStringList lines{laMonDirs->text()};
  for (int i = 0; i < Monitor.TaskCount(); ++i) {
    const TMonTask *task = Monitor.Task(i);
    if (task->MonStatus == mtEnabled && task->DirWatch)
      lines << OrdinalText(i + 1) + _("Directory") + QStringLiteral(": ") + task->Dir;
  }
  // The heading is already in the list, so a size of 1 means that no enabled entry is being
  // watched.
  if (lines.size() == 1) lines << _("The monitoring is not active!");
  TShowInfoDialog box;
  // The box is a local object, so its registration has to be taken back after Execute, before the
  // function ends and the pointer becomes invalid.
  SetOpenInfoBox(&box);
  const int result = box.Execute(ProgVersName, lines.join(QStringLiteral("\r\n")),
                                 _("Edit monitoring"), TrayInfoCorner(), true, true, true,
                                 [this](QStringList &Files) { Files = ChangedFileList(); });
  SetOpenInfoBox(nullptr);
  // Requests a pass as the tray menu does: the flag waits for the next Tick.
  if (result == 11) InstantBackup = true;
  if (result == 11 || result == mrYes) ShowWindow();
}

void WatchdogWindow::UpdateQuitButton() {
  Config.SysTray = cbSysTray->isChecked();
  bbQuit->setToolTip(cbSysTray->isChecked() ? _("Move program to background")
                                            : _("Quit program and save settings"));
}

// The button has two uses. While monitoring runs it requests a pass and is disabled until a later
// Tick finds pending files. Otherwise it starts monitoring and, with the background box ticked,
// closes the window, which closeEvent turns into hiding because GoStandby was set just before.
void WatchdogWindow::StartClicked() {
  if (Monitor.Monitoring()) {
    InstantBackup = true;
    bbStart->setEnabled(false);
    return;
  }
  if (!StartMonitoring()) return;
  ShowTaskDetails(lbDirs->currentRow());
  GoStandby = cbSysTray->isChecked();
  if (GoStandby) close();
}

// With the background box ticked the monitoring goes on and the window only disappears. Without it
// the monitoring is stopped first, and close() then ends the program through closeEvent.
void WatchdogWindow::QuitClicked() {
  GoStandby = cbSysTray->isChecked();
  if (!GoStandby) StopMonitoring();
  close();
}

void WatchdogWindow::AddLogLine(const QString &Text) { meLog->appendPlainText(Text); }

// Place and size are taken only from a window that is really on screen; a hidden or minimized one
// keeps the last values in Config. pos() counts the frame and size() does not, matching the move
// and resize in Create. Quiet swallows a failed write without any message, so it suits only saves
// the user did not ask for.
void WatchdogWindow::SaveSettings(bool Quiet) {
  if (isVisible() && !isMinimized()) {
    Config.Pos = pos();
    Config.Size = size();
  }
  Config.Interval = IntervalSeconds();
  Config.SysTray = cbSysTray->isChecked();
  Config.WriteLog = cbWriteLog->isChecked();
  try {
    SaveWatchdogSettings(IniName, Config, Monitor);
  } catch (const Exception &e) {
    if (!Quiet) ShowErrorMsg(e.Message());
  }
}
