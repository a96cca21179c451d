/*
 * Builds the window for backing up a portable device and drives its start, its unattended runs and
 * its closing. The constructor creates the controls, works out the folders, parses the command
 * line, reads the settings and connects the signals last. Showing the window fills the controls
 * and starts a one-second timer, whose handler lists the devices, loads the task of the command
 * line and, if forced, runs it and sets the exit code. FUpdating marks changes the program itself
 * makes to controls, EditStatus decides whether saving and the shortcut are offered, and FBusy
 * blocks closing while work is under way.
 */
#include "DeviceMain.h"
#include "ProgramStart.h"

#include "CompanionUtils.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "CvVersion.h"
#include "ExtSysUtils.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "InitProg.h"
#include "IniFileUtils.h"
#include "LangUtils.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "PlaceHoldersUi.h"
#include "PortableDeviceUtils.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "StyleUtils.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinDevUtils.h"
#include "WinShell.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Pictures of imlGlyphs.
enum : int {
  // The values index the name list given to imlGlyphs in CreateControls, so both must keep the
  // same order: glStart is 0 and picks "b-right", glInfo is 16 and picks "info-blue". A glyph
  // added or moved here needs the same change there.
  glStart,
  glSync,
  glOpen,
  glSave,
  glSaveAs,
  glShortcut,
  glReset,
  glRefresh,
  glCopy,
  glMenu,
  glQuit,
  glDestDir,
  glPlaceholder,
  glList,
  glFilter,
  glHelp,
  glInfo
};

// A function rather than a constant, so that the text is looked up at each call and not during
// static initialisation, before the program has started.
QString MainCaption() { return _("Backup files from a portable device"); }

IconButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption,
                      const QString &Hint, TSvgIconList *Glyphs, int Glyph) {
  auto *button = new IconButton(Caption, Parent);
  button->setObjectName(QLatin1String(Name));
  button->SetImages(Glyphs);
  button->SetImageIndex(Glyph);
  button->setToolTip(Hint);
  // A button without a caption shows its glyph alone, so it becomes a 30 by 30 square and its
  // tooltip is the only text that explains it.
  if (Caption.isEmpty()) button->setFixedSize(30, 30);
  return button;
}

QLabel *NewValueLabel(const char *Name) {
  auto *label = new QLabel;
  label->setObjectName(QLatin1String(Name));
  // The labels show strings that come from the device. Plain text keeps Qt from interpreting
  // anything in them that looks like markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// ================================================================ command line, folders

TDeviceCommandLine ParseDeviceCommandLine(const QStringList &Args, const QString &TaskDir) {
  // Options and the task may come in any order. If several tasks are given, the last one wins,
  // because each overwrites TaskName; an option that matches as None changes nothing.
  TDeviceCommandLine result;
  for (const QString &arg : Args) {
    QString name;
    if (IsCommandLineOption(arg, &name)) {
      switch (MatchOptionTable<TDeviceOption>(name, DeviceOptions())) {
        case TDeviceOption::Dark: result.UseDarkMode = true; break;
        case TDeviceOption::Close: result.CloseProg = true; break;
        case TDeviceOption::Force: result.ForceTask = true; break;
        case TDeviceOption::None: break;
      }
      continue;
    }
    // Placeholders are replaced before the path is tested, since a placeholder may itself expand
    // to an absolute path. An argument that ends up empty is skipped and leaves an earlier task in
    // place.
    QString task = ReplacePathPlaceholders(arg);
    if (task.isEmpty()) continue;
    if (!IsAbsolutePath(task)) task = ExpandRelativePath(TaskDir, task);
    // The extension is appended, never exchanged: "photos" becomes "photos.dvj", "photos.old"
    // becomes "photos.old.dvj", and "photos.DVJ" stays as it is because the test ignores case.
    if (!task.endsWith(QLatin1String(".dvj"), Qt::CaseInsensitive)) task += QStringLiteral(".dvj");
    result.TaskName = task;
  }
  return result;
}

TDeviceProgramFolders DeviceProgramFolders() {
  TDeviceProgramFolders folders;
  QString settings, documents;
  GetDefaultFolders(settings, documents);
  // Started from a USB drive, the program keeps its settings beside itself, so they travel with
  // the drive. The same place serves when the system names no settings folder.
  if (settings.isEmpty() || IsUsbDrive(ProgramDir))
    folders.SettingsDir = AddTrailingDelimiter(ProgramDir);
  else
    folders.SettingsDir =
        AddTrailingDelimiter(ForceDirOrDefault(GetRegistryIniPath(settings), settings));
  // The folder name is appended without a separator, so this relies on the documents path ending
  // with one.
  QString tasks = documents + QStringLiteral("Corvane/");
  const QString mainSettings = folders.SettingsDir + QStringLiteral("Corvane.ini");
  if (QFileInfo(mainSettings).isFile()) {
    const QString jobDir =
        ReadIniString(mainSettings, QStringLiteral("Config"), QStringLiteral("JobDir"), QString());
    // A configured JobDir counts only if it is an existing directory. An empty entry, or one whose
    // folder is gone, leaves the default below the documents folder in force.
    if (!jobDir.isEmpty() && QFileInfo(jobDir).isDir()) tasks = jobDir;
  }
  folders.TaskDir = AddTrailingDelimiter(ExpandToFullPath(tasks));
  return folders;
}

// ================================================================ TMainForm

TMainForm::TMainForm(const QStringList &Args, std::unique_ptr<DeviceBackend> Backend,
                     QWidget *parent)
    : QWidget(parent), FBackend(std::move(Backend)) {
  setObjectName(QStringLiteral("MainForm"));
  CreateControls();
  GetDefaultFolders(AppPath, UserPath);
  InitVersionTitle(QStringLiteral("CvDevices"), QStringLiteral(CV_VERSION_TEXT), QString(), 3,
                   ProgVersName, ProgVersDate);
  CvPath = LocateMainProgram();

  // The folders must be known before the command line is parsed, because a task given with a
  // relative path is resolved against TaskDir.
  const TDeviceProgramFolders folders = DeviceProgramFolders();
  SettingsDir = folders.SettingsDir;
  TaskDir = folders.TaskDir;
  const TDeviceCommandLine options = ParseDeviceCommandLine(Args, TaskDir);
  // StartTask keeps the task of the command line for good, while TaskName follows what the window
  // holds. tmStartTimer compares the two to notice that another task has been opened or saved
  // meanwhile.
  TaskName = StartTask = options.TaskName;
  ForceTask = options.ForceTask;
  CloseProg = options.CloseProg;
  UseDarkMode = options.UseDarkMode;

  IniName = SettingsDir + QStringLiteral("CvDevices.ini");
  ReadSettingsFile();

  ApplyCompanionLook(UseDarkMode);
  SetCaption();
  imgWarning->hide();
  // Connected last, so that creating the controls and reading the settings cannot reach the
  // handlers and mark the task as changed.
  ConnectControls();
}

TMainForm::~TMainForm() {
  // The controls outlive this part of the window: no more events for it.
  tvObjects->removeEventFilter(this);
  // The tree and the lists refer to the device's objects: they go first.
  tvObjects->clear();
  lvFiles->clear();
  Device = nullptr;
  DevManager.reset();
}

void TMainForm::SetCaption() {
  setWindowTitle(MakeCaption(
      MainCaption(), TaskName.isEmpty() ? QString() : QFileInfo(TaskName).completeBaseName()));
}

void TMainForm::CreateControls() {
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("b-right"), QStringLiteral("folder-sync"), QStringLiteral("doc-open"),
       QStringLiteral("doc-save"), QStringLiteral("doc-save-zip"), QStringLiteral("desktop"),
       QStringLiteral("arrow-rev-green"), QStringLiteral("refresh"), QStringLiteral("copy"),
       QStringLiteral("menu"), QStringLiteral("close"), QStringLiteral("dir-sel"),
       QStringLiteral("placeholder"), QStringLiteral("list"), QStringLiteral("filter"),
       QStringLiteral("help"), QStringLiteral("info-blue")},
      22, this);
  imlHeader = new TSvgIconList({QStringLiteral("sort"), QStringLiteral("sort-desc")}, 16, this);
  imlBattery = new TSvgIconList({QStringLiteral("battery-0"), QStringLiteral("battery-1"),
                                 QStringLiteral("battery-2"), QStringLiteral("battery-3")},
                                22, this);
  imlTypes = new TSvgIconList(
      {QStringLiteral("ct-unknown"), QStringLiteral("folder"), QStringLiteral("ct-document"),
       QStringLiteral("ct-message"), QStringLiteral("ct-memo"), QStringLiteral("ct-certificate"),
       QStringLiteral("ct-contact"), QStringLiteral("ct-image"), QStringLiteral("ct-audio"),
       QStringLiteral("ct-video"), QStringLiteral("ct-television"), QStringLiteral("ct-playlist"),
       QStringLiteral("ct-email"), QStringLiteral("ct-program"), QStringLiteral("ct-file"),
       QStringLiteral("ct-calendar"), QStringLiteral("ct-mediacast")},
      16, this);
  LoadDefaultSvgIcons({imlGlyphs, imlHeader});
  LoadSvgIcons(QStringLiteral("content"), {imlGlyphs, imlHeader, imlBattery, imlTypes});

  // ---- Devices and their data
  auto *devices = new QVBoxLayout;
  auto *devicesHead = new QHBoxLayout;
  devicesHead->addWidget(new QLabel(_("Portable devices:")), 1);
  bbRefresh =
      NewButton(this, "bbRefresh", QString(), _("Reload device list"), imlGlyphs, glRefresh);
  devicesHead->addWidget(bbRefresh);
  devices->addLayout(devicesHead);
  lbDevices = new QListWidget;
  lbDevices->setObjectName(QStringLiteral("lbDevices"));
  lbDevices->setMinimumWidth(170);
  devices->addWidget(lbDevices, 1);
  gbDevice = new QGroupBox(_("Device"));
  gbDevice->setObjectName(QStringLiteral("gbDevice"));
  auto *data = new QGridLayout(gbDevice);
  laManu = NewValueLabel("laManu");
  laType = NewValueLabel("laType");
  laDesc = NewValueLabel("laDesc");
  laPower = NewValueLabel("laPower");
  laFirmware = NewValueLabel("laFirmware");
  imgBattery = new QLabel;
  imgBattery->setObjectName(QStringLiteral("imgBattery"));
  // The position in this list is the grid row. The power supply is entry 3, which is why the
  // battery picture goes into row 3, column 2, right beside it.
  const QList<QPair<QString, QLabel *>> rows{{_("Manufacturer:"), laManu},
                                             {_("Type:"), laType},
                                             {_("Description:"), laDesc},
                                             {_("Power supply:"), laPower},
                                             {_("Firmware:"), laFirmware}};
  for (int i = 0; i < rows.size(); ++i) {
    data->addWidget(new QLabel(rows[i].first), i, 0);
    data->addWidget(rows[i].second, i, 1);
  }
  data->addWidget(imgBattery, 3, 2);
  data->setColumnStretch(1, 1);
  devices->addWidget(gbDevice);

  // ---- Tree and files
  auto *tree = new QVBoxLayout;
  auto *treeHead = new QHBoxLayout;
  treeHead->addWidget(new QLabel(_("Directories:")), 1);
  imgWarning = new QLabel;
  imgWarning->setObjectName(QStringLiteral("imgWarning"));
  imgWarning->setPixmap(TSvgIconList({QStringLiteral("warning")}, 16).Pixmap(0));
  imgWarning->setToolTip(_("Errors occurred when reading the directory structure"));
  treeHead->addWidget(imgWarning);
  tree->addLayout(treeHead);
  tvObjects = new QTreeWidget;
  tvObjects->setObjectName(QStringLiteral("tvObjects"));
  tvObjects->setHeaderHidden(true);
  tvObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tvObjects->setMinimumWidth(220);
  // Lets eventFilter see the keys pressed in the tree before the tree handles them. The destructor
  // has to remove the filter again, because the tree is destroyed only later, by the QWidget base
  // class.
  tvObjects->installEventFilter(this);
  tree->addWidget(tvObjects, 1);
  edLastDir = new QLineEdit;
  edLastDir->setObjectName(QStringLiteral("edLastDir"));
  edLastDir->setReadOnly(true);
  edFileCount = new QLineEdit;
  edFileCount->setObjectName(QStringLiteral("edFileCount"));
  edFileCount->setReadOnly(true);
  tree->addWidget(edLastDir);
  tree->addWidget(edFileCount);

  auto *files = new QVBoxLayout;
  laFiles = new QLabel(_("Files"));
  laFiles->setObjectName(QStringLiteral("laFiles"));
  files->addWidget(laFiles);
  lvFiles = new QTreeWidget;
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  lvFiles->setRootIsDecorated(false);
  lvFiles->setHeaderLabels({_("Name"), _("Date"), _("Size")});
  // The header emits sectionClicked only when its sections are clickable, and lvFilesColumnClick
  // depends on that signal.
  lvFiles->header()->setSectionsClickable(true);
  lvFiles->setMinimumWidth(300);
  files->addWidget(lvFiles, 1);

  // ---- Settings
  auto *settings = new QVBoxLayout;
  auto *dest = new QHBoxLayout;
  edDestDir = new QComboBox;
  edDestDir->setObjectName(QStringLiteral("edDestDir"));
  edDestDir->setEditable(true);
  // Without this policy, pressing Enter in the editable box would add the typed text to the list
  // by itself.
  edDestDir->setInsertPolicy(QComboBox::NoInsert);
  edDestDir->setMaxVisibleItems(15);
  edDestDir->setToolTip(_("Backup directory"));
  edDestDir->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  FCaret = new TPlaceholderCaret(edDestDir);
  bbDestDir =
      NewButton(this, "bbDestDir", QString(), _("Select backup directory"), imlGlyphs, glDestDir);
  bbPhDir =
      NewButton(this, "bbPhDir", QString(), _("Insert placeholder"), imlGlyphs, glPlaceholder);
  settings->addWidget(new QLabel(_("Backup directory:")));
  dest->addWidget(edDestDir, 1);
  dest->addWidget(bbDestDir);
  dest->addWidget(bbPhDir);
  settings->addLayout(dest);

  auto *options = new QHBoxLayout;
  rgOverwrite = new QGroupBox(_("Overwrite"));
  rgOverwrite->setObjectName(QStringLiteral("rgOverwrite"));
  OverwriteGroup = new QButtonGroup(this);
  auto *overwrite = new QVBoxLayout(rgOverwrite);
  const QStringList rules{_("existing files when older"), _("all existing files"),
                          _("no existing files")};
  for (int i = 0; i < rules.size(); ++i) {
    auto *radio = new QRadioButton(rules[i]);
    radio->setObjectName(QStringLiteral("rbOverwrite%1").arg(i));
    // The button id is the index in rules: 0 overwrites older files, 1 all files, 2 none.
    // Reordering the texts changes what an id means.
    OverwriteGroup->addButton(radio, i);
    overwrite->addWidget(radio);
  }
  cbArchive = new QCheckBox(_("Set archive bit"));
  cbArchive->setObjectName(QStringLiteral("cbArchive"));
  // The check box sits in the same frame but is not added to OverwriteGroup, so it can be set
  // independently of the three exclusive radio buttons.
  overwrite->addWidget(cbArchive);
  options->addWidget(rgOverwrite);

  paFileProc = new QGroupBox(_("File processing"));
  paFileProc->setObjectName(QStringLiteral("paFileProc"));
  auto *proc = new QGridLayout(paFileProc);
  cbComp = new QCheckBox(_("Compress files"));
  cbComp->setObjectName(QStringLiteral("cbComp"));
  cbZipComp = new QCheckBox(_("as zip"));
  cbZipComp->setObjectName(QStringLiteral("cbZipComp"));
  lbComp = new QLabel(_("No compression for these types:"));
  lbComp->setObjectName(QStringLiteral("lbComp"));
  NoCompList = new QListWidget;
  NoCompList->setObjectName(QStringLiteral("NoCompList"));
  NoCompList->setFlow(QListView::LeftToRight);
  NoCompList->setWrapping(true);
  NoCompList->setMaximumHeight(70);
  bbNoComp = NewButton(this, "bbNoComp", QString(), _("Select file types not to be compressed"),
                       imlGlyphs, glList);
  proc->addWidget(cbComp, 0, 0);
  proc->addWidget(cbZipComp, 0, 1);
  proc->addWidget(lbComp, 1, 0, 1, 2);
  proc->addWidget(NoCompList, 2, 0, 1, 2);
  proc->addWidget(bbNoComp, 2, 2, Qt::AlignTop);
  proc->setColumnStretch(1, 1);
  options->addWidget(paFileProc, 1);
  settings->addLayout(options);

  auto *selection = new QHBoxLayout;
  gbFilter = new QGroupBox(_("Filter"));
  gbFilter->setObjectName(QStringLiteral("gbFilter"));
  auto *filter = new QGridLayout(gbFilter);
  edFilterMask = new QLineEdit;
  edFilterMask->setObjectName(QStringLiteral("edFilterMask"));
  edFilterMask->setReadOnly(true);
  lbRegular = new QLabel(_("As regular expression"));
  lbRegular->setObjectName(QStringLiteral("lbRegular"));
  FilterBtn =
      NewButton(this, "FilterBtn", _("Settings"), _("Filter for filenames"), imlGlyphs, glFilter);
  filter->addWidget(edFilterMask, 0, 0, 1, 2);
  filter->addWidget(lbRegular, 1, 0);
  filter->addWidget(FilterBtn, 1, 1);
  selection->addWidget(gbFilter, 1);

  gbTimeSlot = new QGroupBox(_("Time slot"));
  gbTimeSlot->setObjectName(QStringLiteral("gbTimeSlot"));
  auto *slot = new QGridLayout(gbTimeSlot);
  cbTimeSlot = new QComboBox;
  cbTimeSlot->setObjectName(QStringLiteral("cbTimeSlot"));
  // The order matters, because cbTimeSlotCloseUp receives the index of the chosen entry: "All" is
  // 0, "Time period" is 3 and "Older than" is 6.
  cbTimeSlot->addItems({_("All"), _("All since"), _("All before"), _("Time period"),
                        _("Today from"), _("Not older than"), _("Older than")});
  lbFrom = new QLabel(_("from:"));
  lbFrom->setObjectName(QStringLiteral("lbFrom"));
  lbTo = new QLabel(_("to:"));
  lbTo->setObjectName(QStringLiteral("lbTo"));
  FromDate = new QDateTimeEdit;
  FromDate->setObjectName(QStringLiteral("FromDate"));
  FromDate->setCalendarPopup(true);
  ToDate = new QDateEdit;
  ToDate->setObjectName(QStringLiteral("ToDate"));
  ToDate->setCalendarPopup(true);
  reDays = new QSpinBox;
  reDays->setObjectName(QStringLiteral("reDays"));
  reDays->setRange(1, 9999);
  lbDays = new QLabel(_("days"));
  lbDays->setObjectName(QStringLiteral("lbDays"));
  slot->addWidget(cbTimeSlot, 0, 0, 1, 3);
  slot->addWidget(lbFrom, 1, 0);
  slot->addWidget(FromDate, 1, 1);
  // Shares its cell with FromDate, so only one of the two may be visible at a time: a date for
  // some kinds of time slot, a number of days for others.
  slot->addWidget(reDays, 1, 1);
  slot->addWidget(lbDays, 1, 2);
  slot->addWidget(lbTo, 2, 0);
  slot->addWidget(ToDate, 2, 1);
  // The fixed minimum heights keep the two rows from collapsing, and the layout from jumping, when
  // their controls are hidden.
  slot->setRowMinimumHeight(1, 28);
  slot->setRowMinimumHeight(2, 28);
  selection->addWidget(gbTimeSlot, 1);
  settings->addLayout(selection);

  // ---- Buttons
  auto *buttons = new QGridLayout;
  bbStart = NewButton(this, "bbStart", _("Start backup"), _("Backup the selected directories"),
                      imlGlyphs, glStart);
  bbStart->setMinimumHeight(36);
  bbCleanup = NewButton(this, "bbCleanup", _("Synchronize"),
                        _("Synchronize the selected directories"), imlGlyphs, glSync);
  bbOpen = NewButton(this, "bbOpen", QString(), _("Open backup task"), imlGlyphs, glOpen);
  bbSave = NewButton(this, "bbSave", QString(), _("Save configuration as task"), imlGlyphs, glSave);
  bbSaveAs = NewButton(this, "bbSaveAs", QString(), _("Save as new task"), imlGlyphs, glSaveAs);
  bbShortcut =
      NewButton(this, "bbShortcut", QString(), _("Create Desktop shortcut"), imlGlyphs, glShortcut);
  bbReset = NewButton(this, "bbReset", QString(), _("Reset to default configuration"), imlGlyphs,
                      glReset);
  bbCopy = NewButton(this, "bbCopy", QString(), _("Copy to clipboard"), imlGlyphs, glCopy);
  bbMenu = NewButton(this, "bbMenu", QString(), _("Open menu"), imlGlyphs, glMenu);
  bbQuit =
      NewButton(this, "bbQuit", _("Quit"), _("Quit program and save settings"), imlGlyphs, glQuit);
  auto *small = new QHBoxLayout;
  for (IconButton *b : {bbOpen, bbSave, bbSaveAs, bbShortcut, bbReset, bbCopy, bbMenu})
    small->addWidget(b);
  small->addStretch(1);
  buttons->addWidget(bbStart, 0, 0);
  buttons->addWidget(bbCleanup, 0, 1);
  buttons->addLayout(small, 1, 0);
  buttons->addWidget(bbQuit, 1, 1);
  settings->addLayout(buttons);
  settings->addStretch(1);

  pmSettings = new QMenu(this);
  pmSettings->setObjectName(QStringLiteral("pmSettings"));
  pmiHelp = pmSettings->addAction(imlGlyphs->Icon(glHelp), _("Help"));
  pmiHelp->setObjectName(QStringLiteral("pmiHelp"));
  pmiInfo = pmSettings->addAction(imlGlyphs->Icon(glInfo), _("Version info"));
  pmiInfo->setObjectName(QStringLiteral("pmiInfo"));
  pmSettings->addSeparator();
  pmiCancel = pmSettings->addAction(_("Cancel"));
  pmiCancel->setObjectName(QStringLiteral("pmiCancel"));

  // ---- The window
  auto *upper = new QHBoxLayout;
  upper->addLayout(devices);
  upper->addLayout(tree, 1);
  upper->addLayout(files, 1);
  upper->addLayout(settings);
  meProgress = new QPlainTextEdit;
  meProgress->setObjectName(QStringLiteral("meProgress"));
  meProgress->setReadOnly(true);
  // Each log line stays on one line however long it is; together with the fixed-width font, this
  // keeps text aligned by spaces in its columns.
  meProgress->setLineWrapMode(QPlainTextEdit::NoWrap);
  meProgress->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono(QStringLiteral("Courier New"));
  // If "Courier New" is not installed, the hint makes Qt choose another monospaced font.
  mono.setStyleHint(QFont::Monospace);
  meProgress->setFont(mono);
  // Installing this layout on the window and adding the others to it gives the widgets created
  // without a parent the window as theirs, and with it their owner. A control left out of the
  // layouts would neither appear in the window nor be deleted with it.
  auto *main = new QVBoxLayout(this);
  main->addLayout(upper, 3);
  main->addWidget(meProgress, 2);

  tmStart = new QTimer(this);
  tmStart->setObjectName(QStringLiteral("tmStart"));
  // The timer fires once for each start, one second after showEvent starts it, so the window can
  // be painted before the devices are read.
  tmStart->setSingleShot(true);
  tmStart->setInterval(1000);

  Settings.Filter = TTextFilter(true, true);
  // FromDate is a date-time edit and can hold a time as well, but it starts out showing the date
  // alone, in the short format of the user's locale.
  FromDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  ToDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  resize(1180, 760);
}

void TMainForm::ConnectControls() {
  connect(tmStart, &QTimer::timeout, this, [this] { tmStartTimer(); });
  connect(bbStart, &QPushButton::clicked, this, [this] { bbStartClick(); });
  connect(bbCleanup, &QPushButton::clicked, this, [this] { bbCleanupClick(); });
  connect(bbOpen, &QPushButton::clicked, this, [this] { bbOpenClick(); });
  connect(bbSave, &QPushButton::clicked, this, [this] { bbSaveClick(); });
  connect(bbSaveAs, &QPushButton::clicked, this, [this] { SaveTaskAs(); });
  connect(bbShortcut, &QPushButton::clicked, this, [this] { bbShortcutClick(); });
  connect(bbReset, &QPushButton::clicked, this, [this] { bbResetClick(); });
  // The empty text means no header for the log; only tmStartTimer passes one, for a forced run
  // that closes the program afterwards.
  connect(bbRefresh, &QPushButton::clicked, this, [this] { LoadDeviceList(QString()); });
  connect(bbCopy, &QPushButton::clicked, this, [this] { bbCopyClick(); });
  connect(bbMenu, &QPushButton::clicked, this,
          [this] { pmSettings->popup(bbMenu->mapToGlobal(QPoint(0, bbMenu->height()))); });
  connect(bbQuit, &QPushButton::clicked, this, [this] { close(); });
  connect(pmiHelp, &QAction::triggered, this, [this] { bbHelpClick(); });
  connect(pmiInfo, &QAction::triggered, this, [this] { bbInfoClick(); });
  connect(bbDestDir, &QPushButton::clicked, this, [this] { bbDestDirClick(); });
  connect(bbPhDir, &QPushButton::clicked, this, [this] { bbPhDirClick(); });
  connect(bbNoComp, &QPushButton::clicked, this, [this] { bbNoCompClick(); });
  connect(FilterBtn, &QPushButton::clicked, this, [this] { FilterBtnClick(); });
  connect(lbDevices, &QListWidget::itemClicked, this,
          [this] { SelectDevice(lbDevices->currentRow(), true); });
  // A click shows the files of the item and marks the task as changed. The space bar, handled in
  // eventFilter, does only the first of these.
  connect(tvObjects, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *Item) {
    if (!Item) return;
    ShowFiles(Item->data(0, Qt::UserRole).toInt());
    SetEditStatus(esChanged);
  });
  connect(tvObjects, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(lvFiles->header(), &QHeaderView::sectionClicked, this,
          [this](int Column) { lvFilesColumnClick(Column); });
  // Unlike currentIndexChanged, activated is emitted only when the user picks an entry, so setting
  // the index from code does not come through here.
  connect(cbTimeSlot, &QComboBox::activated, this, [this](int Index) { cbTimeSlotCloseUp(Index); });
  connect(FromDate, &QDateTimeEdit::dateTimeChanged, this, [this] { FromDateChange(); });
  connect(ToDate, &QDateEdit::dateChanged, this, [this] { ToDateChange(); });
  // valueChanged is also emitted when the program sets the number. FUpdating tells the two cases
  // apart, so that filling the controls does not count as an edit.
  connect(reDays, &QSpinBox::valueChanged, this, [this] {
    if (!FUpdating) SetEditStatus(esChanged);
  });
  // clicked is emitted for the user's clicks but not for setChecked, so no FUpdating test is
  // needed here. The same goes for idClicked of the overwrite rules.
  connect(cbComp, &QCheckBox::clicked, this, [this] { cbCompClick(); });
  connect(cbZipComp, &QCheckBox::clicked, this, [this] { cbCompClick(); });
  connect(OverwriteGroup, &QButtonGroup::idClicked, this, [this] { SetEditStatus(esChanged); });
  connect(edDestDir, &QComboBox::editTextChanged, this, [this] {
    if (!FUpdating) SetEditStatus(esChanged);
  });
}

// ================================================================ frame

void TMainForm::showEvent(QShowEvent *Event) {
  QWidget::showEvent(Event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Going on then would refill the controls and start the timer, and with it a forced
  // task, a second time.
  if (Event->spontaneous()) return;
  // Choosing the first entry changes the edit text. The flag keeps the editTextChanged handler
  // from taking that for an edit by the user.
  FUpdating = true;
  if (edDestDir->count() > 0) edDestDir->setCurrentIndex(0);
  FUpdating = false;
  SettingsToControls();
  tmStart->start();
  bbSave->setEnabled(false);
  bbShortcut->setEnabled(false);
  imgBattery->hide();
  // Set last, so that it overrides whatever status the steps above have left: a window just shown
  // counts as new, with nothing to save.
  EditStatus = esNew;
}

void TMainForm::tmStartTimer() {
  tmStart->stop();
  QString header;
  // Only a run that is forced and also closes the program gets a header line; in all other cases
  // the text stays empty.
  if (ForceTask && CloseProg)
    header = ProgramVersionInfo.InternalName.isEmpty() ? QStringLiteral("CvDevices")
                                                       : ProgramVersionInfo.InternalName;
  // The header consists of the internal name, the bitness and, in brackets, the last
  // space-separated part of the version text, so that a leading word in that text is dropped.
  if (!header.isEmpty())
    header += BitnessText() + QStringLiteral(" (") +
              ProgramVersionText(4, QStringLiteral("0.0.0.0")).section(QLatin1Char(' '), -1) +
              QLatin1Char(')');
  LoadDeviceList(header);
  // The task of the start, unless the window holds another one by now: a
  // task opened or saved while the start waited stays as the user left it.
  const bool ownTask = TaskName == StartTask;
  bool loaded = false;
  if (ownTask && !StartTask.isEmpty() && QFileInfo(StartTask).isFile()) {
    loaded = LoadTask(StartTask);
    if (loaded) SetCaption();
  }
  // From here on only a forced run continues. Without the force option, or without a task, the
  // window simply waits for the user with the devices listed.
  if (!ForceTask || StartTask.isEmpty()) return;
  if (!loaded) {
    // A run that cannot start says so, and a run that is to end ends: it
    // may have been started where nobody looks at the window.
    const bool missing = !QFileInfo(StartTask).isFile();
    // Exit code 1 means the task file does not exist. Code 5 means it exists but was not run,
    // either because loading failed or because the window holds another task by now.
    FExitCode = missing ? 1 : 5;
    AddLogLine(
        QStringLiteral("  *** ") + SafeFormat(missing ? _("Backup task not found: \"%s\"")
                                                      : _("The backup task \"%s\" was not run"),
                                              {StartTask}),
        0);
    if (CloseProg) {
      // The log is written before closing, as the text in the window is gone afterwards.
      SaveLogFile();
      close();
    }
    return;
  }
  AddLogLine(QStringLiteral("========================="), 0);
  StartTime = QDateTime::currentDateTime();
  AddLogLine(QStringLiteral("==> ") + _("Start: ") + DisplayDateTime(StartTime) +
                 QStringLiteral(" - ") + _("Backup task") + QStringLiteral(": ") +
                 QFileInfo(TaskName).fileName(),
             0);
  const int errors = RunBackup();
  // A destination that cannot be meant is the task's fault, as in the main
  // program: 6.
  FExitCode = errors == DestinationRefused ? 6 : errors < 0 ? 5 : errors > 0 ? 4 : 0;
  const QDateTime end = QDateTime::currentDateTime();
  const qint64 seconds = StartTime.secsTo(end);
  // The duration is written as hours, minutes and seconds. For 3725 seconds, 3725 / 3600 is 1,
  // 3725 % 3600 / 60 is 125 / 60 and so 2, and 3725 % 60 is 5, which gives 01:02:05.
  AddLogLine(QStringLiteral("==> ") + _("Backup finished") + QStringLiteral(": ") +
                 DisplayDateTime(end) + QStringLiteral(" (") + IntToStrZero(seconds / 3600, 2) +
                 QLatin1Char(':') + IntToStrZero(seconds % 3600 / 60, 2) + QLatin1Char(':') +
                 IntToStrZero(seconds % 60, 2) + QLatin1Char(')'),
             0);
  if (CloseProg) {
    SaveLogFile();
    close();
  }
}

void TMainForm::closeEvent(QCloseEvent *Event) {
  // A run or synchronisation on its way ends first.
  if (FBusy || AskSaveChanges() >= 2) {
    Event->ignore();
    return;
  }
  WriteSettingsFile();
  Event->accept();
}

void TMainForm::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  lvFiles->setColumnWidth(1, 120);
  lvFiles->setColumnWidth(2, 70);
  // The name column takes what the date and size columns leave: 120 + 70 is 190, and 25 more
  // pixels stay free. A viewport of 400 gives 185; one of 280 would give 65, so the minimum of 80
  // applies.
  lvFiles->setColumnWidth(0, qMax(80, lvFiles->viewport()->width() - 215));
}

bool TMainForm::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == tvObjects && Event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(Event);
    // Space with Shift, Ctrl or Alt is passed on, so the tree's own keyboard selection still works
    // with those keys.
    if (key->key() == Qt::Key_Space &&
        !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
      // Shows the files without changing the selection or the task.
      if (QTreeWidgetItem *item = tvObjects->currentItem())
        ShowFiles(item->data(0, Qt::UserRole).toInt());
      // The key is consumed even when there is no current item; passed on, it would make the tree
      // change its selection.
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TMainForm::SetBusy(bool Busy) {
  FBusy = Busy;
  // Disabling a group box also disables the controls inside it, so listing the box is enough.
  // bbCopy and bbMenu are left out and stay usable during a run. The close button of the window
  // frame is not covered here; closeEvent refuses it through FBusy.
  for (QWidget *w : std::initializer_list<QWidget *>{
           lbDevices, bbRefresh, tvObjects, edDestDir, bbDestDir, bbPhDir, rgOverwrite, cbArchive,
           paFileProc, gbFilter, gbTimeSlot, bbStart, bbCleanup, bbOpen, bbSave, bbSaveAs,
           bbShortcut, bbReset, bbQuit})
    w->setEnabled(!Busy);
  // The loop has just enabled everything, including two buttons that depend on the state of the
  // task. Saving needs unsaved changes; a shortcut needs a named task whose status is no longer
  // new.
  if (!Busy) {
    bbSave->setEnabled(EditStatus == esChanged);
    bbShortcut->setEnabled(!TaskName.isEmpty() && EditStatus != esNew);
  }
}

QString TMainForm::ShortcutFileName() const {
  // Must build the same name as bbShortcutClick, or the link created there is not found here. For
  // the task "photos.old.dvj", completeBaseName drops only the last extension, giving
  // "Cv-Devices-photos.old.lnk".
  return ShellLinkFileName(GetDesktopFolder() + QStringLiteral("Cv-Devices-") +
                           QFileInfo(TaskName).completeBaseName() + QStringLiteral(".lnk"));
}

void TMainForm::bbShortcutClick() {
  if (TaskName.isEmpty()) return;
  const QString name = QFileInfo(TaskName).completeBaseName();
  const QString link =
      GetDesktopFolder() + QStringLiteral("Cv-Devices-") + name + QStringLiteral(".lnk");
  const QPoint at = bbShortcut->mapToGlobal(QPoint(0, bbShortcut->height()));
  // The test uses the name that ShellLinkFileName returns for the link, while the question shows
  // the user only the plain name without folder and extension.
  const QString question = QFileInfo::exists(ShellLinkFileName(link))
                               ? SafeFormat(_("Replace existing desktop shortcut \"%s\"?"),
                                            {QStringLiteral("Cv-Devices-") + name})
                               : SafeFormat(_("Create desktop shortcut for \"%s\"?"), {name});
  if (!ConfirmMsgAt(
          at, ProgVersName + QLatin1Char('|') + MainCaption() + QStringLiteral("\r\n") + question))
    return;
  // The program with the task and "-f": the suite writes its own command
  // lines with "-".
  const int result = CreateShellLinkEx(link, QCoreApplication::applicationFilePath(),
                                       ProgramDir + QStringLiteral("CvIcons.dll"),
                                       QLatin1Char('"') + TaskName + QStringLiteral("\" -f"),
                                       TaskDir, _("Device backup: ") + name, 4, false);
  // The result is an HRESULT-style code, in which negative values are failures; the cast passes
  // the same bits on as an unsigned error number for the message. The desktop is refreshed only
  // after success.
  if (result < 0)
    ShowErrorMsgAt(at, ProgVersName + QLatin1Char('|') + _("Error creating desktop shortcut!") +
                           QStringLiteral("\r\n") + SystemErrorMessage(quint32(result)));
  else
    RefreshDesktop();
}

void TMainForm::bbInfoClick() {
  ShowInfoMsg(ProgVersName + QLatin1Char('|') + ProgramInfoText(CvPath, ProgVersDate, 3));
}

void TMainForm::bbHelpClick() { ShowHelpTopic(QStringLiteral("cv-device.html")); }

void TMainForm::bbCopyClick() {
  QTextCursor cursor = meProgress->textCursor();
  // selectedText separates lines with U+2029, the Unicode paragraph separator, instead of a line
  // feed. It is replaced so that other programs receive ordinary line breaks; toPlainText already
  // returns them. Without a selection the whole log is copied.
  const QString text = cursor.hasSelection()
                           ? cursor.selectedText().replace(QChar(0x2029), QLatin1Char('\n'))
                           : meProgress->toPlainText();
  QApplication::clipboard()->setText(text);
  cursor.clearSelection();
  // textCursor returned a copy, so clearing the selection takes effect in the window only when the
  // cursor is set back.
  meProgress->setTextCursor(cursor);
}
