/*
 * Runs the main window: the user picks a source and a destination, starts a run and sees its
 * progress and result. Construction goes from paths and temporary folder over hooks and controls
 * to saved settings and command line, each step relying on earlier ones. Restore copies the
 * options from the controls into FRun, begins it and calls the selected-files code or the mode
 * handed in for the directory, schedule or zip page. The run reports back through OnEnd and
 * OnProgress. Opening a single file uses the same FRun, so it is refused while a restore is
 * active.
 */
#include "RestoreMainWindow.h"
#include "ProgramStart.h"

#include "CompanionUtils.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "RestoreRules.h"
#include "DetailInfoDlg.h"
#include "ExtFileTools.h"
#include "ExtSysUtils.h"
#include "FileAssociations.h"
#include "FileErrors.h"
#include "FileUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "ListUtils.h"
#include "ListUtilsUi.h"
#include "LongPathFileUtils.h"
#include "MsgDialogs.h"
#include "OpenRestoredFile.h"
#include "PathUtils.h"
#include "PwdDlg.h"
#include "RestoreHelpers.h"
#include "SelectDlg.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "StyleUtils.h"
#include "TextViewer.h"
#include "TimeCompareDlg.h"
#include "Translation.h"
#include "ZipUtilsRead.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QResizeEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString Config = QStringLiteral("Config");
// Data kept in the first column of a list item: PathRole holds the full path, FolderRole tells
// whether a double click goes into the item instead of opening it.
constexpr int PathRole = Qt::UserRole;
constexpr int FolderRole = Qt::UserRole + 1;

QString NoSlash(QString Path) {
  while (Path.size() > 1 && Path.endsWith(QLatin1Char('/'))) Path.chop(1);
  return Path;
}

QString NowTimeText(const QDateTime &Time) {
  return QLocale().toString(Time.toLocalTime(), QLocale::ShortFormat);
}

}  // namespace

// ================================================================ creation

RestoreMainWindow::RestoreMainWindow(const QStringList &Args, QWidget *Parent)
    : RestoreMainWindow(Args, TRestorePaths(), Parent) {}

RestoreMainWindow::RestoreMainWindow(const QStringList &Args, const TRestorePaths &Paths,
                                     QWidget *Parent)
    : QMainWindow(Parent), FRun(std::make_unique<TRestoreRun>()) {
  Create(Args, Paths);
}

RestoreMainWindow::~RestoreMainWindow() {
  // The opened copies go with their folder, which is removed without
  // following any link placed in it.
  if (FTempDir && FTempDir->isValid()) {
    // Without this the QTemporaryDir would try to remove the folder once more by its own means.
    FTempDir->setAutoRemove(false);
    DeleteDirTree(FTempDir->path(), true);
  }
}

void RestoreMainWindow::Create(const QStringList &Args, const TRestorePaths &Paths) {
  setObjectName(QStringLiteral("MainForm"));
  FPaths = Paths;
  // Paths given by the caller win. An empty SettingsDir or UserPath is replaced by its default,
  // each on its own.
  if (FPaths.SettingsDir.isEmpty() || FPaths.UserPath.isEmpty()) {
    QString appPath, userPath;
    GetDefaultFolders(appPath, userPath);
    if (FPaths.UserPath.isEmpty()) FPaths.UserPath = userPath;
    if (FPaths.SettingsDir.isEmpty())
      FPaths.SettingsDir =
          AddTrailingDelimiter(ForceDirOrDefault(GetRegistryIniPath(appPath), appPath));
  }
  FPaths.SettingsDir = AddTrailingDelimiter(FPaths.SettingsDir);
  QDir().mkpath(FPaths.SettingsDir);
  FIniName = FPaths.SettingsDir + QStringLiteral("CvRestore.ini");
  FLogName = FPaths.SettingsDir + QStringLiteral("CvRestore.log");
  if (!TakeOverSettingsFile(FIniName)) TakeOverPreviousSettings(UserAppDataDir(), FIniName);

  // A private folder of this run (mode 0700) for the files opened.
  FTempDir =
      std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/CvRestore-XXXXXX"));

  FRun->ProgramLine = QStringLiteral("CvRestore ") + BitnessText() + QStringLiteral(" (") +
                      ProgramVersionText(4, QStringLiteral("0.0.0.0")) + QStringLiteral(")");
  FRun->LogName = FLogName;
  FRun->OnEnd = [this] { EndOfRun(); };
  // pbProgress does not exist yet. The lambda reads the member when it is called, and by then
  // BuildControls has made it.
  FRun->OnProgress = [this](int Percent) { pbProgress->setValue(Percent); };

  QString title;
  InitVersionTitle(QStringLiteral("CvRestore"), QString(), QString(), 3, title, FVersionDate);

  InstallDefaultUi();
  BuildControls();
  ReadSettings();
  FCommandLine = ParseRestoreCommandLine(Args);
  ApplyCommandLine();

  ApplyCompanionLook(FCommandLine.Dark);
  UpdateCaption();
}

// Fills the Ui hooks with the real dialogs. The code of a run asks and reports through them, so
// replacing a hook changes where its questions and messages go. Ui.Launch is left unset here,
// which makes OpenRestoredFile start xdg-open itself.
void RestoreMainWindow::InstallDefaultUi() {
  Ui.Error = [](const QString &Text) { ShowErrorMsg(Text); };
  Ui.Info = [](const QString &Text) { ShowInfoMsg(Text); };
  Ui.Confirm = [](const QString &Text) { return ConfirmMsg(Text); };
  Ui.Password = [this](const QString &Prompt, QByteArray &Password) {
    return QueryAnsiPassword(windowTitle(), Prompt, false, Password) == mrOk;
  };
  Ui.Summary = [this](const QString &Text, bool Errors, const QStringList &Details, bool ShowLog) {
    if (Errors) {
      ShowErrorDetails(laUncompress->mapToGlobal(QPoint(0, 0)), windowTitle(), Text, iiError,
                       Details);
      return ShowLog;
    }
    // The only button is "OK" (the dialog's closing button), so the check
    // box is read from the dialog itself.
    TSelectDialog dialog(this);
    dialog.Execute(laUncompress->mapToGlobal(QPoint(0, 0)), windowTitle(), Text, mtInformation, {},
                   {}, _("View Restore log"), 0, ShowLog ? 256 : 0, _("OK"));
    return dialog.cbOption->isChecked();
  };
  Ui.ShowLog = [this](const QString &LogName) {
    // "  *** " is the mark that ReportOutcome and the directory restore put in front of error
    // lines in the log. The viewer's buttons for the previous and next error search for it, so the
    // text must stay the same in all these places.
    ShowTextFile(
        windowTitle(), LogName, _("Previous section"), _("Next section"),
        QStringLiteral("CvRestore"), _("Previous error"), _("Next error"), QStringLiteral("  *** "),
        SafeFormat(_("Log files|*.%s|all|*.*"), {QStringLiteral("log")}), QPoint(-1, -1), 0, stShow,
        ShowDlgButtons({sbOpen, sbPrint, sbSearch, sbSection, sbError, sbCodepage, sbExport}),
        TPrinterSettings(), 0);
  };
}

// Creates the controls and their connections but loads no data. The pages of pcSource are added in
// the order files, directory, schedule, which must match the values of rpFiles, rpDirectory and
// rpSchedule, because SelectSourcePage uses these as indexes. In pcMain the directory page has
// index 0 and the zip page index 1.
void RestoreMainWindow::BuildControls() {
  auto *central = new QWidget(this);
  auto *main = new QVBoxLayout(central);

  auto *top = new QHBoxLayout;
  bbDirMode = new QPushButton(_("Directories"), central);
  bbZipMode = new QPushButton(_("Zip archives"), central);
  bbInfo = new QPushButton(_("Info"), central);
  bbQuit = new QPushButton(_("Quit"), central);
  bbQuit->setToolTip(_("Quit program and save settings"));
  top->addWidget(bbDirMode);
  top->addWidget(bbZipMode);
  top->addStretch(1);
  top->addWidget(bbInfo);
  top->addWidget(bbQuit);
  main->addLayout(top);

  pcMain = new QStackedWidget(central);
  main->addWidget(pcMain, 1);

  // ---- the directory page
  auto *dirPage = new QWidget(pcMain);
  auto *dirLayout = new QVBoxLayout(dirPage);
  auto *modes = new QHBoxLayout;
  rbFiles = new QRadioButton(_("Selected files"), dirPage);
  rbDirs = new QRadioButton(_("Whole directory"), dirPage);
  rbSched = new QRadioButton(_("Files from schedule"), dirPage);
  modes->addWidget(rbFiles);
  modes->addWidget(rbDirs);
  modes->addWidget(rbSched);
  modes->addStretch(1);
  dirLayout->addLayout(modes);
  edFolder = new QComboBox(dirPage);
  edFolder->setEditable(true);
  dirLayout->addWidget(edFolder);
  auto *split = new QSplitter(dirPage);
  fShellTreeView = new TShellTreeView(split);
  fShellTreeView->SetRoot(rfDesktop);
  pcSource = new QStackedWidget(split);
  tsFiles = new QWidget(pcSource);
  auto *filesLayout = new QVBoxLayout(tsFiles);
  filesLayout->setContentsMargins(0, 0, 0, 0);
  fShellListView = new QTreeWidget(tsFiles);
  fShellListView->setRootIsDecorated(false);
  fShellListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fShellListView->setHeaderLabels({_("Name"), _("Size"), _("Type"), _("Date modified")});
  filesLayout->addWidget(fShellListView, 1);
  auto *fileButtons = new QHBoxLayout;
  btAllFiles = new QPushButton(_("Select all"), tsFiles);
  btNoFiles = new QPushButton(_("Deselect all"), tsFiles);
  btOpen = new QPushButton(_("Open"), tsFiles);
  btOpen->setToolTip(_("Open selected file"));
  fileButtons->addWidget(btAllFiles);
  fileButtons->addWidget(btNoFiles);
  fileButtons->addStretch(1);
  fileButtons->addWidget(btOpen);
  filesLayout->addLayout(fileButtons);
  // Placeholders that hold their index until SetDirectoryPage and SetSchedulePage swap in the real
  // pages.
  tsDir = new QLabel(_("This restore mode is not available"), pcSource);
  tsSched = new QLabel(_("This restore mode is not available"), pcSource);
  pcSource->addWidget(tsFiles);
  pcSource->addWidget(tsDir);
  pcSource->addWidget(tsSched);
  split->addWidget(fShellTreeView);
  split->addWidget(pcSource);
  split->setStretchFactor(1, 2);
  dirLayout->addWidget(split, 1);
  laTimeStamp = new QLabel(dirPage);
  dirLayout->addWidget(laTimeStamp);
  paUnpack = new QWidget(dirPage);
  auto *unpack = new QHBoxLayout(paUnpack);
  unpack->setContentsMargins(0, 0, 0, 0);
  unpack->addWidget(new QLabel(_("Unpack:"), paUnpack));
  GzUnPackCB = new QCheckBox(_("gz/gze"), paUnpack);
  ZipUnpackCB = new QCheckBox(_("zip files"), paUnpack);
  cbDecrypt = new QCheckBox(_("enc files"), paUnpack);
  unpack->addWidget(GzUnPackCB);
  unpack->addWidget(ZipUnpackCB);
  unpack->addWidget(cbDecrypt);
  unpack->addStretch(1);
  dirLayout->addWidget(paUnpack);
  pcMain->addWidget(dirPage);

  // ---- the zip page (set by SetZipPage)
  tsZip = new QLabel(_("This restore mode is not available"), pcMain);
  pcMain->addWidget(tsZip);

  // ---- destination, rule and run
  auto *dest = new QHBoxLayout;
  laUncompress = new QLabel(_("Restore to:"), central);
  cbTarget = new QComboBox(central);
  cbTarget->setEditable(true);
  btDest = new QPushButton(_("..."), central);
  btDest->setToolTip(_("Select where to restore files"));
  btDest->setFixedWidth(btDest->sizeHint().height() + 8);
  dest->addWidget(laUncompress);
  dest->addWidget(cbTarget, 1);
  dest->addWidget(btDest);
  main->addLayout(dest);

  auto *rule = new QHBoxLayout;
  rule->addWidget(new QLabel(_("Overwrite existing files:"), central));
  rbOverwriteAll = new QRadioButton(_("Always"), central);
  rbOverwriteNone = new QRadioButton(_("Never"), central);
  rbOverwriteOlder = new QRadioButton(_("Only older"), central);
  btnTimeSettings = new QPushButton(_("..."), central);
  btnTimeSettings->setToolTip(_("Settings for file comparison by timestamp"));
  btnTimeSettings->setFixedWidth(btnTimeSettings->sizeHint().height() + 8);
  // The overwrite rule is not among the values SaveSettings writes, so each start of the program
  // begins with "Never".
  rbOverwriteNone->setChecked(true);
  rule->addWidget(rbOverwriteAll);
  rule->addWidget(rbOverwriteNone);
  rule->addWidget(rbOverwriteOlder);
  rule->addWidget(btnTimeSettings);
  rule->addStretch(1);
  main->addLayout(rule);

  auto *flags = new QHBoxLayout;
  cbProtected = new QCheckBox(_("Overwrite write-protected files"), central);
  cbResArchive = new QCheckBox(_("Reset archive bit"), central);
  cbCreationTime = new QCheckBox(_("Restore creation time"), central);
  flags->addWidget(cbProtected);
  flags->addWidget(cbResArchive);
  flags->addWidget(cbCreationTime);
  flags->addStretch(1);
  main->addLayout(flags);

  auto *run = new QHBoxLayout;
  btRestore = new QPushButton(_("Restore"), central);
  btPause = new QPushButton(_("Pause"), central);
  btPause->setToolTip(_("Pause"));
  btPause->setEnabled(false);
  btLog = new QPushButton(_("Log"), central);
  btLog->setToolTip(_("View Restore log"));
  btOptions = new QPushButton(_("Associations"), central);
  btOptions->setToolTip(_("Set file associations"));
  run->addWidget(btRestore);
  run->addWidget(btPause);
  run->addWidget(btLog);
  run->addWidget(btOptions);
  run->addStretch(1);
  main->addLayout(run);
  pbProgress = new QProgressBar(central);
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  main->addWidget(pbProgress);
  auto *status = new QHBoxLayout;
  laFile = new QLabel(central);
  laCount = new QLabel(central);
  status->addWidget(laFile, 1);
  status->addWidget(laCount);
  main->addLayout(status);
  setCentralWidget(central);

  btOpen->setEnabled(FTempDir && FTempDir->isValid());

  connect(bbDirMode, &QPushButton::clicked, this, [this] { ShowZipPage(false); });
  connect(bbZipMode, &QPushButton::clicked, this, [this] { ShowZipPage(true); });
  connect(bbQuit, &QPushButton::clicked, this, &QWidget::close);
  connect(bbInfo, &QPushButton::clicked, this, [this] {
    ShowInfoMsgAt(bbInfo->mapToGlobal(QPoint(30, 0)),
                  ProgramInfoText(LocateMainProgram(), FVersionDate, 3));
  });
  // clicked comes only from the user, not from setChecked, so code that checks one of these
  // buttons must call SelectSourcePage itself.
  connect(rbFiles, &QRadioButton::clicked, this, [this] { SelectSourcePage(rpFiles); });
  connect(rbDirs, &QRadioButton::clicked, this, [this] { SelectSourcePage(rpDirectory); });
  connect(rbSched, &QRadioButton::clicked, this, [this] { SelectSourcePage(rpSchedule); });
  // These two boxes decide whether zip archives are listed as folders or as files, so a click
  // builds the list anew.
  for (QCheckBox *box : {GzUnPackCB, ZipUnpackCB})
    connect(box, &QCheckBox::clicked, this, [this] {
      if (rbFiles->isChecked()) ShowFolder(edFolder->currentText());
    });
  connect(fShellTreeView, &QTreeWidget::itemClicked, this, [this] { TreeClicked(); });
  // This connection also covers moves by keyboard. A mouse click on another item reaches
  // TreeClicked through both connections.
  connect(fShellTreeView, &QTreeWidget::currentItemChanged, this, [this] { TreeClicked(); });
  connect(edFolder, &QComboBox::activated, this, [this] { ShowFolder(edFolder->currentText()); });
  connect(fShellListView, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem *Item) { ListDoubleClicked(Item); });
  connect(btAllFiles, &QPushButton::clicked, this, [this] { fShellListView->selectAll(); });
  connect(btNoFiles, &QPushButton::clicked, this, [this] { fShellListView->clearSelection(); });
  connect(btOpen, &QPushButton::clicked, this, [this] { OpenSelectedFile(); });
  connect(btDest, &QPushButton::clicked, this, [this] { SelectTarget(); });
  connect(btnTimeSettings, &QPushButton::clicked, this, [this] { EditTimeSettings(); });
  connect(btRestore, &QPushButton::clicked, this, [this] { RestoreClicked(); });
  connect(btPause, &QPushButton::clicked, this, [this] { PauseClicked(); });
  connect(btLog, &QPushButton::clicked, this, [this] { ShowLogFile(); });
  connect(btOptions, &QPushButton::clicked, this, [this] {
    const int answer = ConfirmYesNoMsgAt(
        btOptions->mapToGlobal(QPoint(0, 0)),
        _("Associate this program with the gz, gze and enc file extensions\r\nto open packed "
          "and encrypted files created by Corvane by double-click?"));
    if (answer == mrYes)
      SetAssociations(true);
    else if (answer == mrNo)
      SetAssociations(false);
  });
}

// ================================================================ settings

void RestoreMainWindow::ReadSettings() {
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FIniName);
  const int w = ini.ReadInteger(Config, QStringLiteral("Width"), 900);
  const int h = ini.ReadInteger(Config, QStringLiteral("Height"), 650);
  resize(qMax(w, 900), qMax(h, 650));
  // -1 stands for no saved place, and a negative saved coordinate counts the same: the window is
  // then not moved. The size is set before this, because the rectangle checked against the work
  // area is built from it.
  const int left = ini.ReadInteger(Config, QStringLiteral("Left"), -1);
  const int top = ini.ReadInteger(Config, QStringLiteral("Top"), -1);
  if (left >= 0 && top >= 0) {
    QPoint at(left, top);
    // With one monitor the window is kept in its work area.
    if (QGuiApplication::screens().size() == 1)
      at = KeepRectInWorkArea(QGuiApplication::primaryScreen()->availableGeometry(),
                              QRect(at, size()), 50);
    move(at);
  }
  FSource = ini.ReadString(Config, QStringLiteral("Source"), QString());
  const QString target = ini.ReadString(Config, QStringLiteral("Target"), FPaths.UserPath);
  FMode = ini.ReadInteger(Config, QStringLiteral("Mode"), rpDirectory);
  cbProtected->setChecked(ini.ReadBool(Config, QStringLiteral("ReadProtected"), true));
  cbResArchive->setChecked(ini.ReadBool(Config, QStringLiteral("ArchiveBit"), false));
  // One number holds four check boxes as the bits 1, 2, 4 and 8, put together the same way in
  // SaveSettings: 9 = 1 + 8 ticks the gz/gze and the enc box.
  const int unpack = ini.ReadInteger(Config, QStringLiteral("Unpack"), 0);
  GzUnPackCB->setChecked(unpack & 1);
  ZipUnpackCB->setChecked(unpack & 2);
  cbCreationTime->setChecked(unpack & 4);
  cbDecrypt->setChecked(unpack & 8);
  FDeltaTime = ini.ReadInteger(Config, QStringLiteral("Timespan"), 2);
  FDstIgnore = ini.ReadBool(Config, QStringLiteral("IgnoreDst"), false);
  ReadHistoryItems(ini, QStringLiteral("Source"), edFolder, DefaultHistoryLength);
  ReadHistoryItems(ini, QStringLiteral("Destination"), cbTarget, DefaultHistoryLength);
  AddToHistoryCombo(cbTarget, NoSlash(target));
}

// Lets a hosted page keep its values in the window's ini file. Read runs at once; Write is stored
// and called at each later SaveSettings, so whatever it captures must live as long as the window
// can still save.
void RestoreMainWindow::AddSettings(const std::function<void(const TMemIniFile &)> &Read,
                                    const std::function<void(TMemIniFile &)> &Write) {
  if (Read) {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FIniName);
    Read(ini);
  }
  if (Write) FWriteSettings.push_back(Write);
}

// Called on closing. The stored writers of hosted pages run after the window's own values and
// before UpdateFile. An exception from any of these steps ends in a message, and the window closes
// all the same.
void RestoreMainWindow::SaveSettings() {
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
    ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("CvRestore"));
    ini.WriteInteger(Config, QStringLiteral("Left"), x());
    ini.WriteInteger(Config, QStringLiteral("Top"), y());
    ini.WriteInteger(Config, QStringLiteral("Width"), width());
    ini.WriteInteger(Config, QStringLiteral("Height"), height());
    ini.WriteString(Config, QStringLiteral("Source"), edFolder->currentText());
    ini.WriteString(Config, QStringLiteral("Target"), cbTarget->currentText());
    ini.WriteInteger(Config, QStringLiteral("Mode"),
                     rbFiles->isChecked()  ? rpFiles
                     : rbDirs->isChecked() ? rpDirectory
                                           : rpSchedule);
    ini.WriteBool(Config, QStringLiteral("ReadProtected"), cbProtected->isChecked());
    ini.WriteBool(Config, QStringLiteral("ArchiveBit"), cbResArchive->isChecked());
    ini.WriteInteger(Config, QStringLiteral("Unpack"),
                     (GzUnPackCB->isChecked() ? 1 : 0) | (ZipUnpackCB->isChecked() ? 2 : 0) |
                         (cbCreationTime->isChecked() ? 4 : 0) | (cbDecrypt->isChecked() ? 8 : 0));
    ini.WriteInteger(Config, QStringLiteral("Timespan"), FDeltaTime);
    ini.WriteBool(Config, QStringLiteral("IgnoreDst"), FDstIgnore);
    const auto history = [&](const QString &Section, QComboBox *Combo) {
      QStringList items;
      for (int i = 0; i < Combo->count(); ++i) items << Combo->itemText(i);
      WriteHistoryListDef(ini, Section, QString(), true, items, false);
    };
    history(QStringLiteral("Source"), edFolder);
    history(QStringLiteral("Destination"), cbTarget);
    for (const auto &write : FWriteSettings) write(ini);
    ini.UpdateFile();
  } catch (const std::exception &e) {
    Ui.Error(QString::fromUtf8(e.what()));
  }
}

void RestoreMainWindow::closeEvent(QCloseEvent *Event) {
  if (FRunActive) FRun->Stop();
  SaveSettings();
  // The copies opened during the session go now; the folder itself stays
  // until the window is destroyed.
  if (FTempDir && FTempDir->isValid()) {
    for (const QString &name :
         QDir(FTempDir->path())
             .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
      const QString path = FTempDir->path() + QLatin1Char('/') + name;
      // isDir follows links, so a link to a folder is singled out and removed as a link, while the
      // folder it points to keeps its contents.
      if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        DeleteDirTree(path, true);
      else
        QFile::remove(path);
    }
  }
  Event->accept();
}

void RestoreMainWindow::resizeEvent(QResizeEvent *Event) {
  QMainWindow::resizeEvent(Event);
  ArrangeColumns();
}

void RestoreMainWindow::ArrangeColumns() {
  // Counted in characters: the name takes what the others leave.
  const int cw = qMax(1, fShellListView->fontMetrics().horizontalAdvance(QLatin1Char('X')));
  const int chars = fShellListView->viewport()->width() / cw;
  // The other three columns take 12 + 15 + 17 = 44 characters and 4 stay spare. Room for 100
  // characters gives the name 52; room for 50 would give it 2, which is raised to 16.
  fShellListView->setColumnWidth(0, qMax(16, chars - 48) * cw);
  fShellListView->setColumnWidth(1, 12 * cw);
  fShellListView->setColumnWidth(2, 15 * cw);
  fShellListView->setColumnWidth(3, 17 * cw);
}

// Ctrl+A selects and Ctrl+N deselects, F5 builds the current list anew; on the zip page these go
// to hooks that may be unset. Keys handled here are accepted at the end, the others are passed on
// to QMainWindow, which decides about the event itself.
void RestoreMainWindow::keyPressEvent(QKeyEvent *Event) {
  const bool ctrl = Event->modifiers() & Qt::ControlModifier;
  if (ctrl && (Event->key() == Qt::Key_A || Event->key() == Qt::Key_N)) {
    SelectAllFiles(Event->key() == Qt::Key_A);
  } else if (Event->key() == Qt::Key_F5) {
    if (ZipPageActive()) {
      if (ReloadZip) ReloadZip();
    } else {
      ShowFolder(edFolder->currentText());
    }
  } else if (ShowFocusedHint(this, Event)) {
    return;
  } else {
    QMainWindow::keyPressEvent(Event);
    return;
  }
  Event->accept();
}

void RestoreMainWindow::SelectAllFiles(bool All) {
  if (ZipPageActive()) {
    if (SelectAllZipFiles) SelectAllZipFiles(All);
  } else if (fShellListView->isVisible() || pcSource->currentIndex() == rpFiles) {
    if (All)
      fShellListView->selectAll();
    else
      fShellListView->clearSelection();
  }
}

// Lays the arguments over the saved settings. The order matters: the radio button is checked
// before SelectSourcePage, since ShowFolder reads the buttons; files are selected after ShowFolder
// has filled the list; ShowZipPage comes last, because it derives the creation time box from the
// unpack panel that SelectSourcePage has shown or hidden.
void RestoreMainWindow::ApplyCommandLine() {
  const TRestoreCommandLine &c = FCommandLine;
  if (c.Mode != rpSettings) FMode = c.Mode;
  if (!c.Source.isEmpty()) FSource = c.Source;
  if (!FSource.isEmpty()) AddToHistoryCombo(edFolder, FSource);
  QRadioButton *start = FMode == rpDirectory ? rbDirs : FMode == rpSchedule ? rbSched : rbFiles;
  // A schedule start with a source inside an archive moves to the directory page here, which
  // spares the error message SelectSourcePage would show.
  if (FMode == rpSchedule && IsZipPath(FSource)) start = rbDirs;
  start->setChecked(true);
  SelectSourcePage(FMode == rpDirectory || start == rbDirs ? rpDirectory
                   : FMode == rpSchedule                   ? rpSchedule
                                                           : rpFiles);
  ShowFolder(FSource.isEmpty() ? FPaths.UserPath : FSource);
  SelectFiles(c.Files);
  ShowZipPage(c.ZipMode);
}

// ================================================================ hosting

void RestoreMainWindow::SetDirectoryPage(QWidget *Page, TRestoreMode Mode) {
  pcSource->removeWidget(tsDir);
  delete tsDir;
  tsDir = Page;
  pcSource->insertWidget(1, Page);
  FDirMode = std::move(Mode);
  if (rbDirs->isChecked()) pcSource->setCurrentIndex(1);
}

void RestoreMainWindow::SetSchedulePage(QWidget *Page, TRestoreMode Mode) {
  pcSource->removeWidget(tsSched);
  delete tsSched;
  tsSched = Page;
  pcSource->insertWidget(2, Page);
  FSchedMode = std::move(Mode);
  if (rbSched->isChecked()) pcSource->setCurrentIndex(2);
}

void RestoreMainWindow::SetZipPage(QWidget *Page, TRestoreMode Mode) {
  // Asked before the removal, because that makes the stack switch to another page.
  const bool shown = pcMain->currentIndex() == 1;
  pcMain->removeWidget(tsZip);
  delete tsZip;
  tsZip = Page;
  pcMain->insertWidget(1, Page);
  FZipMode = std::move(Mode);
  pcMain->setCurrentIndex(shown ? 1 : 0);
}

QString RestoreMainWindow::SourceFolder() const { return edFolder->currentText(); }

bool RestoreMainWindow::ZipPageActive() const { return pcMain->currentIndex() == 1; }

QString RestoreMainWindow::TempDir() const {
  return FTempDir && FTempDir->isValid() ? FTempDir->path() : QString();
}

// Takes a snapshot of the controls. RestoreClicked and OpenSelectedFile store it in the run, so a
// box ticked later does not change that copy.
TRestoreRunOptions RestoreMainWindow::CurrentOptions() const {
  TRestoreRunOptions o;
  o.GzUnpack = GzUnPackCB->isChecked();
  o.ZipUnpack = ZipUnpackCB->isChecked();
  o.Decrypt = cbDecrypt->isChecked();
  o.Overwrite = rbOverwriteAll->isChecked()     ? owAll
                : rbOverwriteOlder->isChecked() ? owOlder
                                                : owNone;
  o.DeltaTime = FDeltaTime;
  o.DstIgnore = FDstIgnore;
  o.Protected = cbProtected->isChecked();
  o.ResetArchive = cbResArchive->isChecked();
  // The zip page hides this box, so a tick left from the directory page must not count there.
  o.CreationTime = cbCreationTime->isChecked() && !ZipPageActive();
  return o;
}

// ================================================================ pages and folders

void RestoreMainWindow::UpdateCaption() {
  setWindowTitle(
      (ZipPageActive() ? _("Restore files from zip archive") : _("Restore files from backup")) +
      QLatin1Char(' ') + BitnessText() + QStringLiteral(" (") +
      ProgramVersionText(3, QStringLiteral("0.0.0")) + QLatin1Char(')'));
}

void RestoreMainWindow::ShowZipPage(bool Zip) {
  pcMain->setCurrentIndex(Zip ? 1 : 0);
  // isVisibleTo tells whether the panel would show along with the window; isVisible would still be
  // false while the window is being built.
  cbCreationTime->setVisible(!Zip && paUnpack->isVisibleTo(this));
  UpdateCaption();
}

// Page is both a TRestoreStartPage and an index of pcSource. The radio buttons must agree with it,
// because ShowFolder at the end reads the buttons and not Page; that is why a refused schedule
// page also checks rbDirs.
void RestoreMainWindow::SelectSourcePage(int Page) {
  if (Page == rpSchedule && IsZipPath(edFolder->currentText())) {
    Ui.Error(_("Zip archives are not supported to restore files from schedule!"));
    rbDirs->setChecked(true);
    Page = rpDirectory;
  }
  pcSource->setCurrentIndex(Page);
  for (QWidget *w : {static_cast<QWidget *>(btOpen), static_cast<QWidget *>(btAllFiles),
                     static_cast<QWidget *>(btNoFiles)})
    w->setVisible(Page == rpFiles);
  const bool zipPath = IsZipPath(edFolder->currentText());
  paUnpack->setVisible(Page == rpSchedule || !zipPath);
  cbCreationTime->setVisible(paUnpack->isVisibleTo(this) && !ZipPageActive());
  // Archives act as folders for a whole directory, and for selected files only while neither the
  // zip nor the gz box is ticked; otherwise they count as plain files. ShowFolder and FillList
  // work out the same rule from the radio buttons, so a change here has to be made in all three.
  const bool zipAsFolders = Page == rpDirectory || (Page == rpFiles && !ZipUnpackCB->isChecked() &&
                                                    !GzUnPackCB->isChecked());
  fShellTreeView->SetShowZip(zipAsFolders);
  ShowFolder(edFolder->currentText());
}

// Brings the tree, the folder field, the time label and the list to Path. An empty Path stands for
// the user folder. A place inside an archive is taken as it is, any other path is replaced by what
// NearestExistingDir returns for it.
void RestoreMainWindow::ShowFolder(const QString &Path) {
  const bool zipAsFolders =
      rbDirs->isChecked() ||
      (rbFiles->isChecked() && !ZipUnpackCB->isChecked() && !GzUnPackCB->isChecked());
  fShellTreeView->SetShowZip(zipAsFolders);
  QString path = NoSlash(Path.isEmpty() ? FPaths.UserPath : Path);
  if (!IsZipPath(path)) path = NoSlash(NearestExistingDir(path, FPaths.UserPath));
  {
    // Moving the tree would call TreeClicked through currentItemChanged, and that would overwrite
    // the folder field and the decrypt box.
    const QSignalBlocker block(fShellTreeView);
    fShellTreeView->SetRoot(rfDesktop);
    QString archive = path, inner;
    // The tree is sent only as far as the archive: for "/b/a.zip/x" its path is "/b/a.zip".
    fShellTreeView->SetPath(SplitZipPath(archive, inner) ? archive : path);
    if (fShellTreeView->currentItem()) fShellTreeView->scrollToItem(fShellTreeView->currentItem());
  }
  edFolder->setEditText(path);
  ShowTimeStamp(path);
  FillList(path);
}

void RestoreMainWindow::ShowTimeStamp(const QString &Path) {
  // A place inside an archive is no file on the disk, so the label stays empty for it.
  const QFileInfo info(Path);
  laTimeStamp->setText(info.exists() ? _("Last modified: ") + NowTimeText(info.lastModified())
                                     : QString());
}

// Follows a choice in the tree. On the files page the decrypt box is set anew for each folder:
// ticked when it holds an ".enc" or ".gze" file, otherwise cleared, whatever the user had chosen
// before. For an archive the gz and decrypt boxes are cleared and the unpack panel is hidden.
void RestoreMainWindow::TreeClicked() {
  const QString path = fShellTreeView->Path();
  if (path.isEmpty()) return;
  edFolder->setEditText(NoSlash(path));
  ShowTimeStamp(path);
  const bool files = rbFiles->isChecked();
  if (files) {
    const bool zipPath = IsZipPath(path);
    paUnpack->setVisible(!zipPath);
    if (!zipPath)
      cbDecrypt->setChecked(FileWithSuffixExists(path, QStringLiteral(".enc")) ||
                            FileWithSuffixExists(path, QStringLiteral(".gze")));
    else {
      GzUnPackCB->setChecked(false);
      cbDecrypt->setChecked(false);
    }
    cbCreationTime->setVisible(!zipPath && !ZipPageActive());
  }
  FillList(NoSlash(path));
}

// Lists what lies directly at Path, read from a zip directory or from the disk. The items carry
// their path and kind as data, on which double clicks, opening and restoring rely;
// RestoreSelectedFiles passes over folder items.
void RestoreMainWindow::FillList(const QString &Path) {
  FListPath = Path;
  fShellListView->clear();
  const QMimeDatabase mime;
  QString archive = Path, inner;
  // The archive must be a real file. A folder that is merely named "x.zip" goes on to the listing
  // from the disk below.
  if (ParseZipPath(archive, inner) && QFileInfo(archive).isFile()) {
    // The entries directly below the place inside the archive.
    try {
      TZipRead zip(archive);
      zip.OnIdle = [] { QCoreApplication::processEvents(); };
      // When this throws, the list stays empty and no message appears.
      zip.ReadDirectory();
      // For "/b/a.zip/x" the prefix is "x/": the entry "x/1.txt" becomes the file "1.txt",
      // "x/y/2.txt" only brings in the folder "y", and "x/" itself leaves no name and is skipped.
      const QString prefix = inner.isEmpty() ? QString() : NoSlash(inner) + QLatin1Char('/');
      QStringList folders;
      for (int i = 0; i < zip.Directory().Count(); ++i) {
        const QString name = zip.Directory().Strings(i);
        if (!name.startsWith(prefix)) continue;
        const QString rest = name.mid(prefix.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
          const QString folder = rest.left(slash);
          // An archive need not have an entry for a folder itself, so folder names are also
          // gathered from the paths of files, each of them once.
          if (!folder.isEmpty() && !folders.contains(folder)) folders << folder;
          continue;
        }
        if (rest.isEmpty()) continue;
        const TPkHeader *pk = zip.Directory().Objects(i);
        if (pk->IsDir) {
          if (!folders.contains(rest)) folders << rest;
          continue;
        }
        auto *item = new QTreeWidgetItem(fShellListView);
        item->setText(0, rest);
        item->setText(1, FormatSize(pk->USize));
        item->setText(2,
                      NowTimeText(QDateTime::fromSecsSinceEpoch(DosTimeToUtcUnix(pk->TimeStamp))));
        item->setData(0, PathRole, archive + QLatin1Char('/') + prefix + rest);
        item->setData(0, FolderRole, false);
      }
      for (const QString &folder : folders) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, folder);
        item->setData(0, PathRole, archive + QLatin1Char('/') + prefix + folder);
        item->setData(0, FolderRole, true);
        fShellListView->insertTopLevelItem(0, item);
      }
    } catch (const std::exception &) {
    }
    return;
  }
  const bool zipAsFolders =
      rbDirs->isChecked() ||
      (rbFiles->isChecked() && !ZipUnpackCB->isChecked() && !GzUnPackCB->isChecked());
  const QFileInfoList files = QDir(Path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System,
                                                       QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo &fi : files) {
    if (zipAsFolders && IsZipFile(fi.fileName())) continue;
    auto *item = new QTreeWidgetItem(fShellListView);
    item->setText(0, fi.fileName());
    item->setText(1, FormatSize(fi.size()));
    // MatchExtension goes by the name alone, so no file has to be read to find its type.
    item->setText(2, mime.mimeTypeForFile(fi, QMimeDatabase::MatchExtension).comment());
    item->setText(3, NowTimeText(fi.lastModified()));
    item->setData(0, PathRole, fi.absoluteFilePath());
    item->setData(0, FolderRole, false);
  }
  if (zipAsFolders) {
    const QStringList zips =
        QDir(Path).entryList({QStringLiteral("*.zip"), QStringLiteral("*.ZIP")}, QDir::Files,
                             QDir::Name | QDir::IgnoreCase);
    for (const QString &zip : zips) {
      auto *item = new QTreeWidgetItem(fShellListView);
      item->setText(0, zip);
      item->setData(0, PathRole, Path + QLatin1Char('/') + zip);
      item->setData(0, FolderRole, true);
    }
  }
}

// A folder item changes only the folder field and the list, while the tree stays where it is.
// Opening a file would replace the options of the shared FRun, so a double click on a file does
// nothing during a run.
void RestoreMainWindow::ListDoubleClicked(QTreeWidgetItem *Item) {
  if (!Item) return;
  if (Item->data(0, FolderRole).toBool()) {
    const QString path = Item->data(0, PathRole).toString();
    edFolder->setEditText(path);
    FillList(path);
    return;
  }
  if (!FRunActive) OpenSelectedFile();
}

// Names must match exactly, including case. Names not in the list are ignored, and the view moves
// to the last match in list order.
void RestoreMainWindow::SelectFiles(const QStringList &Names) {
  QTreeWidgetItem *last = nullptr;
  for (int i = 0; i < fShellListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = fShellListView->topLevelItem(i);
    if (Names.contains(item->text(0))) {
      item->setSelected(true);
      last = item;
    }
  }
  if (last) fShellListView->scrollToItem(last);
}

QStringList RestoreMainWindow::SelectedFiles() const {
  QStringList names;
  for (int i = 0; i < fShellListView->topLevelItemCount(); ++i)
    if (fShellListView->topLevelItem(i)->isSelected())
      names << fShellListView->topLevelItem(i)->text(0);
  return names;
}

void RestoreMainWindow::SelectTarget() {
  QString dir = AddTrailingDelimiter(cbTarget->currentText());
  if (SelectFolderEx(_("Select destination directory"), true, true, false, QString(), dir))
    AddToHistoryCombo(cbTarget, NoSlash(dir));
}

void RestoreMainWindow::EditTimeSettings() {
  EditTimeTolerance(btnTimeSettings->mapToGlobal(QPoint(0, btnTimeSettings->height())), FDeltaTime,
                    FDstIgnore);
}

void RestoreMainWindow::ShowLogFile() {
  if (!QFileInfo::exists(FLogName)) {
    Ui.Error(_("Log file not found: ") + FLogName);
    return;
  }
  Ui.ShowLog(FLogName);
}

void RestoreMainWindow::SetAssociations(bool Set) {
  QString error;
  // The path of the running program goes into the desktop entry, so the associations must be set
  // again after the program has been moved.
  const bool done = Set ? SetFileAssociations(QCoreApplication::applicationFilePath(), error)
                        : RemoveFileAssociations(error);
  if (!done) Ui.Error(error);
}

// ================================================================ the run

void RestoreMainWindow::SetRestoring(bool Restoring) {
  btPause->setText(_("Pause"));
  btPause->setToolTip(_("Pause"));
  btPause->setEnabled(Restoring);
  btOpen->setEnabled(!Restoring && FTempDir && FTempDir->isValid());
}

// Starts a run, or stops the active one, as one button does both. Two flags guard it: FRunActive
// ends with the end steps, FModeActive only when this method returns, because the click that stops
// a run arrives while its mode is still on the call stack.
void RestoreMainWindow::RestoreClicked() {
  if (FRunActive) {
    // Stop: the running copy ends, the end steps run now; the mode sees
    // the run stopped after the current file and returns.
    FRun->Stop();
    return;
  }
  // A stopped mode that has not returned yet: no second run inside it.
  if (FModeActive) return;
  TRestoreRun &run = *FRun;
  run.Options = CurrentOptions();
  run.LogName = FLogName;
  run.AskPassword = [this](const QString &Prompt, QByteArray &Password) {
    return Ui.Password && Ui.Password(Prompt, Password);
  };
  const QString target = NoSlash(cbTarget->currentText().trimmed());
  AddToHistoryCombo(cbTarget, target);
  run.Begin(target);
  FRunActive = true;
  btRestore->setText(_("Stop"));
  // Asked once and used for the whole method. The button to the other page is disabled until
  // EndOfRun, so the page shown stays the one the run was started from.
  const bool zip = ZipPageActive();
  (zip ? bbDirMode : bbZipMode)->setEnabled(false);
  if (zip)
    UpdateComboHistory(edFolder);
  else
    AddToHistoryCombo(edFolder, edFolder->currentText());
  SetRestoring(true);
  FModeActive = true;
  // Clears the flag on each way out. It is declared outside the try block, so the flag still holds
  // while the catch branch shows its message.
  struct TModeEnd {
    bool &Active;
    ~TModeEnd() { Active = false; }
  } modeEnd{FModeActive};
  try {
    TRunEndGuard guard(run);
    // One branch is a temporary, so the whole expression yields a copy, which the const reference
    // keeps alive until the try block ends. An empty mode means that no page has been installed
    // for it.
    const TRestoreMode &mode = zip                    ? FZipMode
                               : rbDirs->isChecked()  ? FDirMode
                               : rbSched->isChecked() ? FSchedMode
                                                      : TRestoreMode();
    // FShowLog is passed by reference: the summary leaves the user's choice in it, and EndOfRun
    // reads it when the run ends.
    if (!zip && rbFiles->isChecked())
      RestoreSelectedFiles(run, FShowLog);
    else if (mode)
      mode(run, FShowLog);
    else
      Ui.Error(_("This restore mode is not available"));
  } catch (const std::exception &e) {
    // An archive that cannot be opened or read ends the mode; the end
    // steps have run.
    Ui.Error(QString::fromUtf8(e.what()));
  }
}

// The run calls this through OnEnd. The flag and the controls are put back first and the log is
// shown last, when the window is ready for the next run again. Both page buttons are enabled,
// whichever of them was disabled.
void RestoreMainWindow::EndOfRun() {
  FRunActive = false;
  btRestore->setText(_("Restore"));
  laFile->clear();
  pbProgress->setValue(0);
  bbZipMode->setEnabled(true);
  bbDirMode->setEnabled(true);
  SetRestoring(false);
  if (FShowLog) ShowLogFile();
}

void RestoreMainWindow::PauseClicked() {
  const bool pause = !FRun->Paused();
  FRun->SetPaused(pause);
  btPause->setText(pause ? _("Continue") : _("Pause"));
  btPause->setToolTip(pause ? _("Continue") : _("Pause"));
}

void RestoreMainWindow::ShowFileName(const QString &Name) {
  // Cut in the middle, so that the start of the path and the file name both stay readable. The
  // width is that of the progress bar, but at least 100 pixels.
  laFile->setText(
      laFile->fontMetrics().elidedText(Name, Qt::ElideMiddle, qMax(100, pbProgress->width())));
}

// With a Total of 0 or less only the number of files done is shown.
void RestoreMainWindow::ShowRestoreCount(int Done, int Total) {
  if (Total <= 0)
    laCount->setText(
        FormatCount(_("No files restored"), _("1 file restored"), _("%u files restored"), Done));
  else
    laCount->setText(SafeFormat(_("%u of %u files restored"), {Done, Total}));
}

// Shows the result and writes it to the log. Without errors the dialog's answer becomes the new
// ShowLog; with errors the ErrorList goes along as details and ShowLog keeps its value.
void RestoreMainWindow::ShowSummary(int Restored, int Examined, int Errors, bool &ShowLog) {
  if (Errors == 0) {
    ShowLog = Ui.Summary(SafeFormat(_("%u of %u files restored"), {Restored, Examined}), false, {},
                         ShowLog);
  } else {
    Ui.Summary(SafeFormat(_("%u files copied"), {Restored}) + QStringLiteral(" - ") +
                   SafeFormat(_("%u errors"), {Errors}),
               true, FRun->ErrorList, ShowLog);
  }
  FRun->AddLogLine(
      SafeFormat(_("%u of %u files restored"), {Restored, Examined}) + QStringLiteral(" (") +
      FormatCount(_("No errors"), _("1 error"), _("%u errors"), Errors) + QLatin1Char(')'));
  // Emptied here, so that the next run does not reuse the password of this one.
  FRun->CryptPwd.clear();
  btPause->setEnabled(false);
}

bool RestoreMainWindow::ConfirmCreateTarget() {
  const QString target = FRun->Target();
  if (DirectoryExistsXL(target)) return true;
  if (!Ui.Confirm(_("Destination directory not found - create?"))) return false;
  return ForceDirectoriesXL(target);
}

// ================================================================ selected files

void RestoreMainWindow::ReportOutcome(TRestoreRun &Run, int Result, const QString &Name,
                                      int Selected, int &Restored, int &Errors) {
  if (Result == rrKept) {
    Run.AddLogLine(QStringLiteral("   => ") + _("An existing file was not overwritten"));
  } else if (Result > 0) {
    const QString text = FileErrorText(Result, QString(), Run.LastErrorMessage());
    Run.AddLogLine(QStringLiteral("  *** ") + text);
    if (Selected < 2) {
      Ui.Error(text);
    } else {
      ++Errors;
      Run.ErrorList << _("Error restoring file: ") + Name << QStringLiteral("   ") + text;
    }
  } else if (Result == 0) {
    ++Restored;
    ShowRestoreCount(Restored, Selected);
  }
}

// Restores one backup file and reports the result. False tells the caller to stop, because the
// user cancelled or the run has ended meanwhile; the file then counts as examined, but its outcome
// is not reported.
bool RestoreMainWindow::RestoreSelectedFile(TRestoreRun &Run, const QString &Backup, int Selected,
                                            bool Force, int &Restored, int &Examined, int &Errors) {
  ++Examined;
  ShowFileName(Backup);
  QString dest;
  const int result = Run.RestoreFile(Backup, Run.Target(), dest, Force, false);
  // Logged after the restore, because dest is filled in by RestoreFile.
  Run.AddLogLine(_("Restore: ") + dest + _(" to ") + Run.Target());
  if (result == rrCancelled || !Run.Restoring()) return false;
  ReportOutcome(Run, result, Backup, Selected, Restored, Errors);
  return true;
}

// Does the work of the files page. The text of the folder field decides among three sources: a
// place inside an archive, a single ".gz" or ".gze" file, which needs no selection, or a folder.
// The source and the selection are checked before the first file is restored, and a failed check
// ends the method with a message.
void RestoreMainWindow::RestoreSelectedFiles(TRestoreRun &Run, bool &ShowLog) {
  if (!ConfirmCreateTarget()) return;
  const QString source = edFolder->currentText();
  QString archive = source, inner;
  const bool inZip = ParseZipPath(archive, inner);
  const bool gzFile = !inZip && (IsGzFile(source) || IsGzeFile(source));
  if (inZip || gzFile) {
    const QString file = inZip ? archive : source;
    if (!QFileInfo(file).isFile()) {
      Ui.Error(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {file}));
      return;
    }
  } else if (!QFileInfo(source).isDir()) {
    Ui.Error(SafeFormat(_("Directory \"%s\" not found!"), {source}));
    return;
  }
  int restored = 0, examined = 0, errors = 0;
  Run.ErrorList.clear();
  QList<QTreeWidgetItem *> selected;
  for (int i = 0; i < fShellListView->topLevelItemCount(); ++i)
    if (fShellListView->topLevelItem(i)->isSelected() &&
        !fShellListView->topLevelItem(i)->data(0, FolderRole).toBool())
      selected << fShellListView->topLevelItem(i);
  const int count = int(selected.size());
  if (count == 0 && !gzFile) {
    Ui.Error(_("No files selected!"));
    return;
  }
  if (inZip) {
    Run.RZip = std::make_unique<TZipRead>(archive, QByteArray(), 0, Run.BufferSize);
    Run.RZip->OnIdle = [&Run] { Run.Pump(); };
    struct TReaderGone {
      TRestoreRun &R;
      ~TReaderGone() { R.RZip.reset(); }
    } gone{Run};
    Run.AddLogLine(_("Restore files from zip archive") + QStringLiteral(": ") + archive);
    Run.RZip->ReadDirectory();
    const QString prefix = inner.isEmpty() ? QString() : NoSlash(inner) + QLatin1Char('/');
    for (QTreeWidgetItem *item : selected) {
      // The items show names below the prefix, so the full entry name is put together again and
      // looked up. An entry that is not found becomes an error result like any other, and the loop
      // goes on.
      const QString entry = prefix + item->text(0);
      ++examined;
      ShowFileName(entry);
      Run.AddLogLine(QStringLiteral("  ->  ") + _("Restore: ") + entry + _(" to ") + Run.Target());
      const int index = Run.RZip->Directory().IndexOf(entry);
      QString dest;
      const int result = index < 0 ? FileError(errFileNotFound) | feUnzip
                                   : Run.RestoreZipEntry(index, Run.Target(), entry, dest, false);
      // A stop leaves the loop but not the method: the summary below still shows what was done so
      // far.
      if (result == rrCancelled || !Run.Restoring()) break;
      ReportOutcome(Run, result, entry, count, restored, errors);
    }
  } else if (gzFile) {
    RestoreSelectedFile(Run, source, 1, true, restored, examined, errors);
  } else {
    for (QTreeWidgetItem *item : selected)
      if (!RestoreSelectedFile(Run, item->data(0, PathRole).toString(), count, false, restored,
                               examined, errors))
        break;
  }
  ShowSummary(restored, examined, errors, ShowLog);
}

// Restores one file into the temporary folder and opens that copy. Returns its path, or an empty
// string when nothing was chosen, the restore did not succeed or the copy was not opened. A
// positive result is an error and gets a message; other results besides 0 end without one.
QString RestoreMainWindow::OpenSelectedFile() {
  QTreeWidgetItem *item = fShellListView->currentItem();
  // The current item can be one that is no longer selected. The first selected item is then taken,
  // if there is any.
  if (!item || !item->isSelected()) {
    const QList<QTreeWidgetItem *> items = fShellListView->selectedItems();
    item = items.isEmpty() ? nullptr : items.first();
  }
  const QString temp = TempDir();
  if (!item || temp.isEmpty()) return {};
  QString path = item->data(0, PathRole).toString();
  bool force = false;
  // When the folder field itself names a packed file, that file is opened, whichever item is
  // selected in the list.
  if (IsGzFile(edFolder->currentText()) || IsGzeFile(edFolder->currentText())) {
    path = edFolder->currentText();
    force = true;
  }
  TRestoreRun &run = *FRun;
  run.Options = CurrentOptions();
  run.AskPassword = [this](const QString &Prompt, QByteArray &Password) {
    return Ui.Password && Ui.Password(Prompt, Password);
  };
  QString dest;
  int result = rrNothing;
  QString archive = path, inner;
  if (ParseZipPath(archive, inner)) {
    try {
      run.RZip = std::make_unique<TZipRead>(archive, QByteArray(), 0, run.BufferSize);
      run.RZip->OnIdle = [&run] { run.Pump(); };
      run.RZip->ReadDirectory();
      const TZipDirectory &dir = run.RZip->Directory();
      int index = -1;
      // An inner path names the entry to open. Without one the archive itself was picked: a single
      // entry is opened at once, any other number is only reported. While index stays -1 nothing
      // is restored and result remains rrNothing.
      if (!inner.isEmpty())
        index = dir.IndexOf(inner);
      else if (dir.Count() == 1)
        index = 0;
      else
        Ui.Info(archive + QStringLiteral(": ") +
                FormatCount(_("No files"), _("1 file"), _("%u files"), dir.Count()));
      if (index >= 0) {
        // Only the last part of the name is used, so the entry's folders are not repeated in the
        // temporary folder.
        const QString name = QFileInfo(dir.Strings(index)).fileName();
        result = run.RestoreZipEntry(index, temp, name, dest, true);
      }
    } catch (const std::exception &e) {
      Ui.Error(QString::fromUtf8(e.what()));
    }
    run.RZip.reset();
  } else {
    result = run.RestoreFile(path, temp, dest, force, true);
  }
  if (result > 0) {
    Ui.Error(FileErrorText(result, QString(), run.LastErrorMessage()));
    return {};
  }
  if (result != 0) return {};
  if (!QFileInfo(dest).isFile()) {
    Ui.Error(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {dest}));
    return {};
  }
  TOpenFileHooks hooks;
  hooks.Confirm = Ui.Confirm;
  hooks.Launch = Ui.Launch;
  const int opened = OpenRestoredFile(dest, hooks);
  if (opened == 2) Ui.Error(_("File name association not found or invalid!"));
  return opened == 0 ? dest : QString();
}
