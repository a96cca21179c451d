/*
 * Lets the user edit the frame's State and starts the backup, restore and move from it. StartUp
 * comes after the constructor: it settles the profile and the destination, reads the profile's
 * task file and fills the controls. Some handlers change State at once; the plain check boxes and
 * choices reach it through StoreControls, which therefore runs before a task is written. FChanged
 * notes that State differs from the task file, and QuitClick writes the task when it is set.
 * Restore and move may also change where Thunderbird looks for the profile.
 */
#include "MailToolWindow.h"
#include "ProgramStart.h"

#include "BackupModes.h"
#include "CompanionUtils.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "DesktopIconDlg.h"
#include "FileUtils.h"
#include "IconButtons.h"
#include "MailSettingsDlg.h"
#include "MailToolFrame.h"
#include "NewPwdDlg.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "PlaceHoldersUi.h"
#include "ScheduledJobs.h"
#include "SelectDlg.h"
#include "SelectFromListDlg.h"
#include "SelectProfileDlg.h"
#include "ShellDirDlg.h"
#include "ShowFilesDlg.h"
#include "ShowMessageDlg.h"
#include "SmtpMailer.h"
#include "StringUtils.h"
#include "SysError.h"
#include "TaskScheduleDlg.h"
#include "TextViewer.h"
#include "Translation.h"
#include "WinApiUtils.h"
#include "WinDevUtils.h"
#include "WinShell.h"
#include "WinTaskScheduler.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

IconButton *NewButton(QWidget *parent, const QString &Caption, const QString &Hint) {
  auto *b = new IconButton(Caption, parent);
  b->setToolTip(Hint);
  return b;
}

// "/data/mail//" becomes "/data/mail". The size test keeps the root "/" from turning into an empty
// path.
QString WithoutTrailingSlash(QString Path) {
  while (Path.size() > 1 && Path.endsWith(u'/')) Path.chop(1);
  return Path;
}

// Compares the text only, after cleanPath has removed "..", "." and doubled slashes: "/a/b/../c/"
// equals "/a/c". Symbolic links are not followed, so two names of one folder count as different.
bool SameFolder(const QString &A, const QString &B) {
  return WithoutTrailingSlash(QDir::cleanPath(A)) == WithoutTrailingSlash(QDir::cleanPath(B));
}

// A list box filled from a comma text.
void FillList(QListWidget *List, const QString &CommaText) {
  List->clear();
  // Splitting an empty text gives one empty entry, which would show as a blank line in the list.
  if (!CommaText.isEmpty()) List->addItems(CommaText.split(u','));
}

// What SelectOption gives for a closed dialog. It has to be tested before an answer is masked: -1
// has all bits set and would read as button 255 with the check box ticked.
constexpr int Cancelled = -1;
// Added to the button's index when the dialog's check box is ticked. 257 is the second button with
// a tick, 1 the same button without; the low eight bits hold the index.
constexpr int CheckedFlag = 256;

}  // namespace

// Builds the controls, sets the dialog hooks and connects the signals last, so that filling the
// status list calls no handler. The controls get their values later, in StartUp. The frame must
// outlive the window, because the destructor still writes to it.
TMailToolWindow::TMailToolWindow(TMailToolFrame &Frame, QWidget *parent)
    : QWidget(parent), F(Frame), FMailer(std::make_unique<TSmtpMailer>()) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(_("Backup and restore Thunderbird mail data"));
  ApplyCompanionLook(F.Options.Dark);
  // The program that a desktop shortcut starts, see BackupShortcutClick.
  ProgramPath = QCoreApplication::applicationFilePath();

  auto *main = new QVBoxLayout(this);
  // Top panel: the folders and the profile.
  FTopPanel = new QWidget(this);
  auto *top = new QGridLayout(FTopPanel);
  top->setContentsMargins(0, 0, 0, 0);
  leMailDir = new QLineEdit(FTopPanel);
  // The folder follows from the profile. It changes with another profile, a move or a restore to
  // another folder, not by typing.
  leMailDir->setReadOnly(true);
  bbShowFiles = NewButton(FTopPanel, _("Show files"), _("Show files"));
  top->addWidget(new QLabel(_("Mail directory:"), FTopPanel), 0, 0);
  top->addWidget(leMailDir, 0, 1);
  top->addWidget(bbShowFiles, 0, 2);
  leBackupDir = new QLineEdit(FTopPanel);
  btDest = NewButton(FTopPanel, QStringLiteral("..."), _("Select backup directory"));
  btnVolume = NewButton(FTopPanel, _("Volume"), _("Use volume name instead of mount point"));
  btnPlaceholder = NewButton(FTopPanel, QStringLiteral("%"), _("Insert placeholder"));
  auto *destButtons = new QHBoxLayout;
  for (IconButton *b : {btDest, btnVolume, btnPlaceholder}) destButtons->addWidget(b);
  top->addWidget(new QLabel(_("Backup directory:"), FTopPanel), 1, 0);
  top->addWidget(leBackupDir, 1, 1);
  top->addLayout(destButtons, 1, 2);
  leProfile = new QLineEdit(FTopPanel);
  leProfile->setReadOnly(true);
  bbProfile = NewButton(FTopPanel, _("Profile"), _("Select Thunderbird profile"));
  top->addWidget(new QLabel(_("Thunderbird profile:"), FTopPanel), 2, 0);
  top->addWidget(leProfile, 2, 1);
  top->addWidget(bbProfile, 2, 2);
  main->addWidget(FTopPanel);

  // The backup task of the profile.
  gbBackup = new QGroupBox(_("Backup mail data"), this);
  auto *backup = new QVBoxLayout(gbBackup);
  pcOptions = new QTabWidget(gbBackup);
  auto *options = new QWidget(pcOptions);
  auto *grid = new QGridLayout(options);
  cbCalendar = new QCheckBox(_("Include calendar data"), options);
  cbNoComp = new QCheckBox(_("No compression"), options);
  grid->addWidget(cbCalendar, 0, 0);
  grid->addWidget(cbNoComp, 1, 0);
  gbEncrypt = new QGroupBox(_("Encrypt files"), options);
  // Qt disables the children of a checkable group while it is not ticked, so the password controls
  // are out of reach without encryption.
  gbEncrypt->setCheckable(true);
  auto *encrypt = new QHBoxLayout(gbEncrypt);
  cbFixPwd = new QCheckBox(_("Use fixed password"), gbEncrypt);
  btnCryptPassword = NewButton(gbEncrypt, _("Password"), _("Enter fixed password for this task"));
  encrypt->addWidget(cbFixPwd);
  encrypt->addWidget(btnCryptPassword);
  encrypt->addStretch();
  grid->addWidget(gbEncrypt, 2, 0, 1, 2);
  rgLog = new QGroupBox(_("Log file"), options);
  auto *log = new QHBoxLayout(rgLog);
  rbLogShort = new QRadioButton(_("Short"), rgLog);
  rbLogLong = new QRadioButton(_("Long"), rgLog);
  log->addWidget(rbLogShort);
  log->addWidget(rbLogLong);
  grid->addWidget(rgLog, 0, 1, 2, 1);
  cbSync = new QCheckBox(_("Synchronize backup directory"), options);
  cbSyncRecycle = new QCheckBox(_("Use Trash"), options);
  grid->addWidget(cbSync, 3, 0);
  grid->addWidget(cbSyncRecycle, 3, 1);
  cbMail = new QCheckBox(_("Send mail after backup"), options);
  MailBtn = NewButton(options, _("Mail"), _("Settings for automatic E-Mail delivery after backup"));
  grid->addWidget(cbMail, 4, 0);
  grid->addWidget(MailBtn, 4, 1, Qt::AlignLeft);
  pcOptions->addTab(options, _("Options"));

  auto *status = new QWidget(pcOptions);
  auto *statusLayout = new QVBoxLayout(status);
  cbxStatus = new QComboBox(status);
  // The position is what State.StatusItem stores and what "-prompt:" counts in, and
  // ShowStatusPanel tests for 1 and 3. A new entry therefore belongs at the end.
  cbxStatus->addItems({_("Wait for prompt"), _("Close automatically"), _("Not visible"),
                       _("Wait only on error"), _("Not visible except on errors")});
  paWait = new QWidget(status);
  auto *wait = new QHBoxLayout(paWait);
  wait->setContentsMargins(0, 0, 0, 0);
  reWait = new QSpinBox(paWait);
  // The box limits what it is given: a stored time of 5000 shows as 3600, and StoreControls then
  // takes 3600 back into State.
  reWait->setRange(0, 3600);
  wait->addWidget(new QLabel(_("Status display time:"), paWait));
  wait->addWidget(reWait);
  wait->addWidget(new QLabel(QStringLiteral("s"), paWait));
  wait->addStretch();
  cbStatusOnTop = new QCheckBox(_("Show always on top"), status);
  statusLayout->addWidget(new QLabel(_("Status window"), status));
  statusLayout->addWidget(cbxStatus);
  statusLayout->addWidget(paWait);
  statusLayout->addWidget(cbStatusOnTop);
  statusLayout->addStretch();
  pcOptions->addTab(status, _("Status window"));

  auto *excluded = new QWidget(pcOptions);
  auto *exGrid = new QGridLayout(excluded);
  laExcludedFiles = new QLabel(_("Excluded files"), excluded);
  laExcludedTypes = new QLabel(_("Excluded file types"), excluded);
  lbExcludedFiles = new QListWidget(excluded);
  lbExcludedTypes = new QListWidget(excluded);
  bbEditFiles = NewButton(excluded, _("Edit"), _("Edit list of files to be excluded"));
  bbEditTypes = NewButton(excluded, _("Edit"), _("Edit list of file types to be excluded"));
  exGrid->addWidget(laExcludedFiles, 0, 0);
  exGrid->addWidget(laExcludedTypes, 0, 2);
  exGrid->addWidget(lbExcludedFiles, 1, 0);
  exGrid->addWidget(bbEditFiles, 1, 1, Qt::AlignTop);
  exGrid->addWidget(lbExcludedTypes, 1, 2);
  exGrid->addWidget(bbEditTypes, 1, 3, Qt::AlignTop);
  pcOptions->addTab(excluded, _("Excluded"));
  backup->addWidget(pcOptions);

  bbBackup = NewButton(gbBackup, _("Start backup"), _("Start backup"));
  bbShowLog = NewButton(gbBackup, _("Log"), _("Show backup log file"));
  bbWinTask = NewButton(gbBackup, _("Scheduled task"), _("Create scheduled task"));
  bbBackupShortcut =
      NewButton(gbBackup, _("Shortcut"), _("Create Desktop shortcut to start backup"));
  auto *backupButtons = new QHBoxLayout;
  for (IconButton *b : {bbBackup, bbShowLog, bbWinTask, bbBackupShortcut})
    backupButtons->addWidget(b);
  backup->addLayout(backupButtons);
  main->addWidget(gbBackup);

  auto *lower = new QHBoxLayout;
  gbRestore = new QGroupBox(_("Restore mail data"), this);
  auto *restore = new QHBoxLayout(gbRestore);
  bbRestore = NewButton(gbRestore, _("Start restore"), _("Start restore"));
  restore->addWidget(bbRestore);
  gbTools = new QGroupBox(_("Tools"), this);
  auto *tools = new QHBoxLayout(gbTools);
  bbMove = NewButton(gbTools, _("Move mail data"), _("Move mail data"));
  tools->addWidget(bbMove);
  lower->addWidget(gbRestore);
  lower->addWidget(gbTools);
  main->addLayout(lower);

  auto *bottom = new QHBoxLayout;
  laProgram = new QLabel(this);
  bbInfo = NewButton(this, _("Info"), _("Info about the program"));
  bbHelp = NewButton(this, _("Help"), _("Program help"));
  bbQuit = NewButton(this, _("Quit"), _("Quit program and save settings"));
  bottom->addWidget(laProgram, 1);
  for (IconButton *b : {bbInfo, bbHelp, bbQuit}) bottom->addWidget(b);
  main->addLayout(bottom);

  // Made once and kept, so that a scheduler connection made by SchedulerAvailable serves later
  // clicks too.
  FWizard = new TTaskScheduleDialog(this);

  // The handlers call these members instead of the box functions, so a dialog can be exchanged in
  // one place. Before the window is visible there is no useful position on the screen, hence the
  // box without one for errors during StartUp.
  ShowError = [this](const QString &Text) {
    if (isVisible())
      ShowErrorMsgAt(DialogPos(), Text);
    else
      ShowErrorMsg(Text);
  };
  ShowInfo = [this](const QString &Text) { ShowInfoMsgAt(DialogPos(), Text); };
  Confirm = [this](const QString &Text) { return ConfirmMsgAt(DialogPos(), Text); };
  SelectOption = [this](const QString &Title, const QString &Text, const QStringList &Buttons,
                        const QString &Check, int PreSelection) {
    return SelectOptionAt(DialogPos(), Title, Text, mtConfirmation, TFontStyles(), Buttons, Check,
                          0, PreSelection);
  };
  SelectFolder = [](const QString &Title, const QString &HomeDir, QString &Dir) {
    // The leading "::" is needed: inside the class the plain name finds the member of the same
    // name, not the global function.
    return ::SelectFolder(Title, true, true, HomeDir, Dir);
  };
  ChooseProfile = [this](QString &Profile) {
    return SelectMailProfile(DialogPos(), F.ProfileList, Profile);
  };
  EditShortcut = [](const QString &Caption, const QString &Task, QString &Shortcut,
                    QString &Description, QString &Options) {
    return ExecuteDesktopIconDialog(Caption, Task, Shortcut, Description, Options);
  };
  // From here on the frame's errors appear in the window's box. ShowError is looked up at the time
  // of the call, so replacing that member later also takes effect here.
  F.ErrorBox = [this](const QString &Text) { ShowError(Text); };

  // textChanged comes for setText as well as for typing, so the folder and volume buttons only set
  // the text and leave the update of State to this handler.
  connect(leBackupDir, &QLineEdit::textChanged, this,
          [this](const QString &Text) { BackupDirChanged(Text); });
  connect(btDest, &QAbstractButton::clicked, this, [this] { SelectDestClick(); });
  connect(btnVolume, &QAbstractButton::clicked, this, [this] { VolumeClick(); });
  connect(btnPlaceholder, &QAbstractButton::clicked, this, [this] { PlaceholderClick(); });
  connect(bbProfile, &QAbstractButton::clicked, this, [this] { SelectProfileClick(); });
  connect(bbShowFiles, &QAbstractButton::clicked, this, [this] {
    ShowDirectoryFiles(_("Thunderbird profile:") + QStringLiteral(" ") + leProfile->text(),
                       F.State.MailDir);
  });
  // These connections use clicked, which Qt does not emit for setChecked. ShowState can thus fill
  // the controls without running the handlers or marking the task as changed.
  connect(gbEncrypt, &QGroupBox::clicked, this, [this] { EncryptClick(); });
  connect(cbFixPwd, &QAbstractButton::clicked, this, [this] { FixPwdClick(); });
  connect(btnCryptPassword, &QAbstractButton::clicked, this, [this] { CryptPasswordClick(); });
  connect(cbSync, &QAbstractButton::clicked, this, [this] { SyncClick(); });
  connect(cbSyncRecycle, &QAbstractButton::clicked, this, [this] { SetChanged(); });
  connect(cbMail, &QAbstractButton::clicked, this, [this] { MailClick(); });
  connect(MailBtn, &QAbstractButton::clicked, this, [this] { MailBtnClick(); });
  connect(cbxStatus, &QComboBox::currentIndexChanged, this, [this] { ShowStatusPanel(); });
  connect(bbEditFiles, &QAbstractButton::clicked, this, [this] { EditExcludedList(false); });
  connect(bbEditTypes, &QAbstractButton::clicked, this, [this] { EditExcludedList(true); });
  connect(bbBackup, &QAbstractButton::clicked, this, [this] { StartBackupClick(); });
  connect(bbShowLog, &QAbstractButton::clicked, this, [this] { ShowLogClick(); });
  connect(bbWinTask, &QAbstractButton::clicked, this, [this] { WinTaskClick(); });
  connect(bbBackupShortcut, &QAbstractButton::clicked, this, [this] { BackupShortcutClick(); });
  // The button restores from the backup folder as entered; StartUp passes the folder the user
  // picked for an import instead.
  connect(bbRestore, &QAbstractButton::clicked, this, [this] { RestoreProfile(F.State.DestDir); });
  connect(bbMove, &QAbstractButton::clicked, this, [this] { MoveClick(); });
  connect(bbInfo, &QAbstractButton::clicked, this, [this] { InfoClick(); });
  connect(bbHelp, &QAbstractButton::clicked, this,
          [] { ShowHelpTopic(QStringLiteral("cv-cvmailbu.html")); });
  connect(bbQuit, &QAbstractButton::clicked, this, [this] { QuitClick(); });
}

// The hook holds a pointer to this window. Without the reset, a later error of the frame would
// call into a destroyed object; with it, the frame goes back to its own boxes.
TMailToolWindow::~TMailToolWindow() { F.ErrorBox = nullptr; }

QPoint TMailToolWindow::DialogPos() const { return BottomLeftPosXY(FTopPanel, 20, -5); }

// False means that a requirement is missing or that the user left a needed choice open. The
// profile is settled first, because the mail folder and the names of the task files follow from
// it.
bool TMailToolWindow::StartUp() {
  // A position that was not stored reads as (-1, -1); the window then opens where the system puts
  // it.
  if (F.WindowPos.x() >= 0 && F.WindowPos.y() >= 0) move(F.WindowPos);
  // The window names the logged-on user, as the main program's do.
  if (CurrentUser.isEmpty()) CurrentUser = GetCurrentUserName();
  laProgram->setText(ProgramTitleText(3) + u'\n' + UserNameText());
  if (!F.CheckPrerequisites()) return false;
  TMailBackupState &s = F.State;
  if (F.ProfileList.NotInList(s.MailProfile)) {
    QString profile = s.MailProfile;
    if (profile.isEmpty()) profile = F.ProfileList.DefaultProfile();
    // With a single profile there is nothing to choose, so the question is left out.
    if (F.ProfileList.Count() > 1 && !ChooseProfile(profile)) return false;
    if (F.ProfileList.NotInList(profile)) return false;
    // Takes the name as the list holds it, since the task file's name is built from it.
    s.MailProfile = F.ProfileList.Strings(F.ProfileList.IndexOf(profile));
  }
  ShowProfile();

  QString imported;
  if (!QFileInfo(s.MailDir + QStringLiteral("/mail")).isDir() &&
      Confirm(SafeFormat(_("The mail profile \"%s\" does not yet contain any accounts.\r\nDo you "
                           "want to import the mail data from a backup"),
                         {F.ProfileList.GetProfileName(s.MailProfile)})) &&
      SelectFolder(_("Select directory from which to restore files"), QString(), imported) &&
      !imported.isEmpty())
    RestoreProfile(imported);

  if (s.DestDir.isEmpty()) {
    // A folder just used for an import becomes the first proposal for the destination; without an
    // import this stays empty.
    s.DestDir = imported;
    ShowInfo(
        _("The program was started on this computer for the first time.\r\nPlease select a "
          "directory where the mail data should be backed up?"));
    QString dest = s.DestDir;
    if (!SelectFolder(_("Select destination directory"), F.UserPath, dest) || dest.isEmpty())
      return false;
    s.DestDir = dest;
  }
  leBackupDir->setText(s.DestDir);
  // Called directly too, because setText emits nothing when the text is unchanged, and FRealDir
  // must be resolved in either case. The text equals State.DestDir here, so the call does not mark
  // the task as changed.
  BackupDirChanged(s.DestDir);
  pcOptions->setCurrentIndex(0);
  // The task's settings replace those that Create read from the settings file. Without a task file
  // the latter stay and are shown.
  ReadBackupTask(FBuTaskName, s);
  ShowState();
  FChanged = false;
  return true;
}

// Renews together what depends on the profile's name. It has to follow a change of
// State.MailProfile, otherwise a backup would be written into the previous profile's task file and
// read the previous mail folder.
void TMailToolWindow::ShowProfile() {
  TMailBackupState &s = F.State;
  FBuTaskName = MailTaskFileName(s.JobDir, s.MailProfile);
  FReTaskName = MailTaskFileName(s.JobDir, s.MailProfile, QStringLiteral("rsj"));
  s.MailDir = F.ProfileList.GetFullPath(s.MailProfile);
  leMailDir->setText(F.ProfileList.GetPathName(s.MailProfile));
  leProfile->setText(F.ProfileList.GetProfileName(s.MailProfile));
}

// Copies State into the controls. As the click handlers do not run for this, it also has to enable
// and disable the dependent controls itself.
void TMailToolWindow::ShowState() {
  const TMailBackupState &s = F.State;
  cbCalendar->setChecked(s.Calendar);
  cbNoComp->setChecked(s.NoCompression);
  gbEncrypt->setChecked(s.Encrypt);
  // A fixed password counts only together with encryption; StoreControls applies the same rule on
  // the way back.
  cbFixPwd->setChecked(s.Encrypt && s.FixPassword);
  cbFixPwd->setEnabled(s.Encrypt);
  btnCryptPassword->setEnabled(cbFixPwd->isChecked());
  (s.LogItem == 1 ? rbLogLong : rbLogShort)->setChecked(true);
  const bool sync = Synchronises(TSyncMode(s.SyncMode));
  cbSync->setChecked(sync);
  cbSyncRecycle->setEnabled(sync);
  cbSyncRecycle->setChecked(sync && s.SyncRecycle);
  cbMail->setChecked(s.MailMode != mmNone);
  // A number outside the list goes to the nearest entry: 9 becomes 4, -2 becomes 0.
  cbxStatus->setCurrentIndex(qBound(0, s.StatusItem, cbxStatus->count() - 1));
  reWait->setValue(s.WaitTime);
  cbStatusOnTop->setChecked(s.StatusOnTop);
  FillList(lbExcludedFiles, s.ExcludedFiles);
  FillList(lbExcludedTypes, s.ExcludedTypes);
  // Setting the index the list already has emits no signal, so the panel is brought up to date
  // here.
  ShowStatusPanel();
}

// The way back from ShowState, needed before State is written or run. The destination, the
// exclusion lists, the mail settings and the password are missing here because their handlers put
// them into State at once.
void TMailToolWindow::StoreControls() {
  TMailBackupState &s = F.State;
  s.Calendar = cbCalendar->isChecked();
  s.NoCompression = cbNoComp->isChecked();
  s.Encrypt = gbEncrypt->isChecked();
  s.FixPassword = s.Encrypt && cbFixPwd->isChecked();
  s.LogItem = rbLogLong->isChecked() ? 1 : 0;
  s.SyncMode = qint32(cbSync->isChecked() ? TSyncMode::AllFiles : TSyncMode::Off);
  s.SyncRecycle = cbSyncRecycle->isChecked();
  s.StatusItem = cbxStatus->currentIndex();
  s.WaitTime = reWait->value();
  s.StatusOnTop = cbStatusOnTop->isChecked();
}

// The display time matters only for the entries that can close by themselves: 1 closes
// automatically, 3 waits only on an error.
void TMailToolWindow::ShowStatusPanel() {
  const int mode = cbxStatus->currentIndex();
  paWait->setVisible(mode == 1 || mode == 3);
}

// Also reached through close() in QuitClick. The settings file is written here, with the window's
// position; the task file is QuitClick's part.
void TMailToolWindow::closeEvent(QCloseEvent *e) {
  StoreControls();
  F.SaveSettings(pos());
  QWidget::closeEvent(e);
}

void TMailToolWindow::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_F1) {
    ShowHelpTopic(QStringLiteral("cv-cvmailbu.html"));
    return;
  }
  if (e->key() == Qt::Key_F11) {
    // The hint of the focused control, read out by the spoken-hint box.
    const QWidget *w = focusWidget();
    QString hint;
    // Climbs from the focused control towards the window until a text is found, so a control
    // without a tool tip uses that of its parent. For a radio button directly inside a group box
    // the title of the group is read. Without a focused control the loop does not start.
    for (; w && w != this && hint.isEmpty(); w = w->parentWidget()) {
      if (const auto *box = qobject_cast<const QGroupBox *>(w->parentWidget());
          box && qobject_cast<const QRadioButton *>(w))
        hint = box->title();
      else
        hint = w->toolTip();
    }
    if (!hint.isEmpty()) ShowTypedMsg(hint, mdtCustom);
    return;
  }
  QWidget::keyPressEvent(e);
}

// Writes the task only when something was changed. If that fails, the error is shown, FChanged
// stays set and the window closes all the same.
void TMailToolWindow::QuitClick() {
  StoreControls();
  if (FChanged && !FBuTaskName.isEmpty()) {
    QString error;
    if (!WriteBackupTask(FBuTaskName, F.State, false, &error))
      ShowError(error);
    else
      FChanged = false;
  }
  close();
}

// ---- Profile and backup folder

void TMailToolWindow::SelectProfileClick() {
  // Profiles may have been added or removed in Thunderbird since the last reading.
  F.ProfFound = F.ProfileList.ReadUserProfiles(F.TbApp);
  if (!F.ProfFound) {
    ShowError(_("No Thunderbird profiles found!"));
    close();
    return;
  }
  QString profile = F.State.MailProfile;
  if (profile.isEmpty()) profile = F.ProfileList.DefaultProfile();
  if (F.ProfileList.Count() == 1)
    ShowInfo(SafeFormat(_("Single Thunderbird profile \"%s\" found!"),
                        {F.ProfileList.GetProfileName(profile)}));
  else if (!ChooseProfile(profile))
    return;
  // The name can be missing from the list just read; the previous choice then stays.
  if (F.ProfileList.NotInList(profile)) return;
  // Has to come before the new task is read: a profile without a task file then goes on with the
  // settings now in the controls.
  StoreControls();
  F.State.MailProfile = F.ProfileList.Strings(F.ProfileList.IndexOf(profile));
  ShowProfile();
  // Only an existing task replaces the settings. Otherwise the controls keep their values, and
  // FChanged stays as it is.
  if (ReadBackupTask(FBuTaskName, F.State)) {
    ShowState();
    FChanged = false;
  }
}

void TMailToolWindow::BackupDirChanged(const QString &Text) {
  // The folder is the task's destination: a new one is written into it.
  if (Text != F.State.DestDir) SetChanged();
  // State keeps the text as entered, placeholders included, for the task file. FRealDir holds it
  // with the volume resolved, for the folder dialog and for making the folder.
  F.State.DestDir = Text;
  FRealDir = ResolveVolumePath(Text, true);
}

void TMailToolWindow::SelectDestClick() {
  // A path with placeholders does not exist under that name, so the dialog gets only the part that
  // can be opened.
  QString dir = CutAtPlaceholder(FRealDir);
  if (SelectFolder(_("Select destination directory"), QString(), dir)) leBackupDir->setText(dir);
}

void TMailToolWindow::VolumeClick() {
  // An empty result leaves the text as it is.
  const QString toggled = ToggleVolumePath(leBackupDir->text());
  if (!toggled.isEmpty()) leBackupDir->setText(toggled);
}

void TMailToolWindow::PlaceholderClick() {
  const QString placeholder =
      ShowPlaceholderDialog(BottomRightPos(btnPlaceholder), ptTime, QString());
  // This placeholder needs the label of the volume that holds the mail folder. Without a label it
  // is refused before anything is inserted.
  QString label;
  if (placeholder.compare(QStringLiteral("%volume%"), Qt::CaseInsensitive) == 0 &&
      !GetVolumeLabel(F.State.MailDir, label)) {
    ShowError(
        _("Placeholder for volume name is only available for source directories on same "
          "drive!"));
    return;
  }
  // The field gets the focus back even when the dialog was cancelled. The insertion then happens
  // at its cursor and replaces selected text.
  leBackupDir->setFocus();
  if (placeholder.isEmpty()) return;
  leBackupDir->insert(placeholder);
  SetChanged();
}

// ---- Task settings

void TMailToolWindow::EncryptClick() {
  const bool on = gbEncrypt->isChecked();
  cbFixPwd->setEnabled(on);
  // A mode other than Off is kept, so what the task file gave survives switching encryption off
  // and on again. Switching off leaves CryptMode alone; State.Encrypt carries that choice.
  if (on && TEncryptMode(F.State.CryptMode) == TEncryptMode::Off)
    F.State.CryptMode = qint32(TEncryptMode::Automatic);
  btnCryptPassword->setEnabled(false);
  SetChanged();
}

void TMailToolWindow::FixPwdClick() {
  QString password;
  // Only the user's click comes here: checking the box always asks for the
  // password, so that no task encrypts with an empty fixed password.
  if (!btnCryptPassword->isEnabled() && cbFixPwd->isChecked()) {
    if (!GetNewPasswordAt(DialogPos(), _("File encryption"), password, true, false, 8)) {
      // A cancelled entry takes the tick back. setChecked emits no click, so this handler is not
      // entered again.
      cbFixPwd->setChecked(false);
      return;
    }
  }
  // Unchecking the box drops the fixed password.
  F.State.CryptPwd = cbFixPwd->isChecked() ? password : QString();
  // The button is for changing a fixed password and is of use only while the box is ticked.
  btnCryptPassword->setEnabled(cbFixPwd->isChecked());
  SetChanged();
}

// A cancelled dialog keeps the previous password and does not mark the task as changed.
void TMailToolWindow::CryptPasswordClick() {
  QString password;
  if (GetNewPasswordAt(DialogPos(), _("File encryption"), password, true, false, 8)) {
    F.State.CryptPwd = password;
    SetChanged();
  }
}

void TMailToolWindow::SyncClick() {
  F.State.SyncMode = qint32(cbSync->isChecked() ? TSyncMode::AllFiles : TSyncMode::Off);
  cbSyncRecycle->setEnabled(cbSync->isChecked());
  // Using the trash has no meaning without synchronisation; the tick is removed so that
  // StoreControls does not store it.
  if (!cbSync->isChecked()) cbSyncRecycle->setChecked(false);
  SetChanged();
}

void TMailToolWindow::MailClick() {
  TMailBackupState &s = F.State;
  // Qt has already flipped the box when this runs, so an empty box here means that the user has
  // just switched the mail off.
  if (!cbMail->isChecked() || s.MailMode != mmNone) {
    s.MailMode = mmNone;
  } else {
    // Switching on proposes mmAlways and opens the settings at once. A cancelled dialog, or mmNone
    // chosen there, removes the tick again, so the box and MailMode agree.
    int mode = mmAlways;
    const bool ok = EditMailSettings(*FMailer, gbBackup->title(), s.MailData, mode);
    s.MailMode = ok ? TMailMode(mode) : mmNone;
    cbMail->setChecked(s.MailMode != mmNone);
  }
  SetChanged();
}

void TMailToolWindow::MailBtnClick() {
  if (!cbMail->isChecked()) {
    // click() ticks the box and runs MailClick, which opens the same dialog. Switching the mail on
    // thus takes one path from either control.
    cbMail->click();
    return;
  }
  // The dialog works on a copy of the mode, so cancelling leaves State.MailMode as it was.
  int mode = F.State.MailMode;
  if (EditMailSettings(*FMailer, gbBackup->title(), F.State.MailData, mode)) {
    F.State.MailMode = TMailMode(mode);
    cbMail->setChecked(F.State.MailMode != mmNone);
    SetChanged();
  }
}

void TMailToolWindow::EditExcludedList(bool Types) {
  // A reference into State: the edited list is stored by the assignment below and needs no step in
  // StoreControls.
  QString &field = Types ? F.State.ExcludedTypes : F.State.ExcludedFiles;
  QStringList list = field.isEmpty() ? QStringList() : field.split(u',');
  QString selected;
  if (!SelectFromList(TopRightPos(this), (Types ? laExcludedTypes : laExcludedFiles)->text(),
                      _("Filter expressions:"), QString(),
                      TSelectOptions{soEdit, soOrder, soDelAll, soNoConfirm}, 0, tcLower, QString(),
                      list, selected))
    return;
  // The masks are joined by commas, so a mask cannot contain one: "a,b" entered as one mask comes
  // back as two.
  field = list.join(u',');
  FillList(Types ? lbExcludedTypes : lbExcludedFiles, field);
  // The lists are part of the task: it is written again at the end.
  SetChanged();
}

// ---- Backup, log and information

void TMailToolWindow::StartBackupClick() {
  StoreControls();
  QStringList errors;
  // Returns after the main program has ended, so the messages collected on the way appear together
  // afterwards. The result is not used, because the window has no exit code to set; the messages
  // tell the user what happened.
  StartBackup(F.CvPath, FBuTaskName, F.State, false, &errors, F.RunOptions);
  if (QFileInfo::exists(FBuTaskName)) FChanged = false;
  for (const QString &error : errors) ShowError(error);
}

void TMailToolWindow::ShowLogClick() {
  // The path is derived from the task file, so the log shown belongs to the current profile.
  const QString log = GetBackupLogPath(FBuTaskName);
  if (!QFileInfo::exists(log)) {
    ShowError(_("Log file not found: ") + log);
    return;
  }
  // The viewer steps between runs by the "Corvane -" mark and between errors by the "  *** " mark.
  // Both must match the text of the log file.
  ShowTextFile(
      MakeCaption(_("Show log file"), log), log, _("Previous section"), _("Next section"),
      QStringLiteral("Corvane -"), _("Previous error"), _("Next error"), QStringLiteral("  *** "),
      SafeFormat(_("Log files|*.%s|all|*.*"), {QStringLiteral("log")}), DialogPos(), 0, stModal,
      ShowDlgButtons({sbOpen, sbPrint, sbSearch, sbSection, sbError, sbFont, sbCodepage}),
      LoadPrinterSettings(F.MainIni, QStringLiteral("Printer")), 253);
}

void TMailToolWindow::InfoClick() {
  ShowInfoMsgAt(bbInfo->mapToGlobal(QPoint(30, 0)), ProgramInfoText(F.CvPath, F.ProgVersDate, 3));
}

// ---- Restore

bool TMailToolWindow::RestoreProfile(const QString &SourceDir) {
  // Goes through four stages: find the profile's copy in the backup, settle the destination and
  // whether to clear it, write the restore task, then run the main program and offer to adjust
  // Thunderbird. False means that it stopped before the main program was called; a failed run
  // shows its error and still gives true.
  TMailBackupState &s = F.State;
  // The list again: Thunderbird may have changed it meanwhile.
  if (!F.ProfileList.ReadUserProfiles(F.TbApp)) {
    ShowError(_("No Thunderbird profiles found!"));
    return false;
  }
  if (F.ProfileList.NotInList(s.MailProfile)) {
    ShowError(
        SafeFormat(_("Profile \"%s\" not found!"), {F.ProfileList.GetProfileName(s.MailProfile)}));
    return false;
  }
  // The list just read may give the profile another folder, so State.MailDir is renewed before it
  // becomes the destination.
  ShowProfile();
  const QString name = F.ProfileList.GetProfileName(s.MailProfile);
  const QString expanded = ReplaceDateTimePlaceholders(SourceDir, s.BackupCount);
  const QString folder = AddTrailingDelimiter(expanded);
  const QString info = folder + QStringLiteral("bu-profiles.ini");
  QString destination = s.MailDir;
  // candidate is where a choice by hand begins: at the backup's record file, or at the expected
  // copy once that is known.
  QString source, candidate = info;
  bool byHand = false;
  if (QFileInfo::exists(info)) {
    const QString recorded = ReadProfilePath(info, s.MailProfile);
    if (!recorded.isEmpty()) {
      // The backup was made while the profile lay in another folder, so the user has to agree
      // before the data go to the present one.
      if (!SameFolder(recorded, destination) &&
          !Confirm(SafeFormat(_("Thunderbird configuration was changed since last backup!\r\n"
                                "Restore data of profile \"%s\" anyway?"),
                              {name})))
        return false;
      // Where a backup keeps the profile folder below its drive's name.
      source =
          WithoutTrailingSlash(MakeDestDir(TDestMethod::PerDrive, s.DriveId, folder, destination));
      candidate = source;
      if (!QFileInfo(source).isDir()) {
        if (!Confirm(SafeFormat(_("Could not find backup directory \"%s\"!\r\nRestore from "
                                  "another directory?"),
                                {source})))
          return false;
        byHand = true;
      }
    } else {
      if (!Confirm(SafeFormat(_("No matching profile found for \"%s\" in the backup!\r\nSelect a "
                                "backup directory manually?"),
                              {name})))
        return false;
      byHand = true;
    }
  } else {
    if (!Confirm(_("Could not find backup information for selected profile!\r\nSelect backup "
                   "directory manually?")))
      return false;
    byHand = true;
  }
  int format = 3;
  if (byHand) {
    // Begins at the nearest folder that exists; if there is none, at the part of the source path
    // before its placeholders.
    QString dir = NearestExistingDir(candidate, QString());
    if (dir.isEmpty()) dir = CutAtPlaceholder(SourceDir);
    // Ends only with a folder that holds Thunderbird data or with a cancelled dialog. dir is both
    // start and result, so after a refusal the dialog opens again at the refused folder.
    for (;;) {
      if (!SelectFolder(_("Select directory from which to restore files"), dir, dir)) return false;
      format = DetectBackupFormat(dir);
      if (format >= 0) break;
      ShowError(SafeFormat(_("No Thunderbird data found in \"%s\"!"), {dir}));
    }
    source = WithoutTrailingSlash(dir);
  } else {
    // A result of -1 is not refused here; WriteRestoreTask turns down a source without Thunderbird
    // data before anything is run.
    format = DetectBackupFormat(source);
  }

  if (!QDir().mkpath(destination)) {
    ShowError(SafeFormat(_("Could not create directory:\r\n\"%s\""), {destination}));
    return false;
  }
  const QString title = _("Restore mail data from: ") + expanded;
  // The last argument, 257, stands for "Continue" with the box ticked. The answer comes in the
  // same form: 1 continues without clearing, 256 asks for another folder with the tick set.
  const int answer = SelectOption(
      title,
      SafeFormat(_("Restoring mail data to \"%s\"\r\nwill overwrite all existing mails of profile "
                   "\"%s\"!"),
                 {destination, name}),
      {_("Other directory"), _("Continue")}, _("Clear mail profile completely prior to restoring"),
      CheckedFlag + 1);
  if (answer == Cancelled) return false;
  bool clear = (answer & CheckedFlag) != 0;
  bool other = (answer & 0xff) == 0;
  // other does not change inside the loop. It stays true afterwards and leads to the question
  // about adjusting the Thunderbird profile.
  while (other) {
    QString dir = destination;
    if (!SelectFolder(_("Select directory to which to restore files"), F.UserPath, dir))
      return false;
    destination = WithoutTrailingSlash(dir);
    // An empty folder needs no further question; the first answer about clearing stands, with
    // nothing there to clear.
    if (DirectoryIsEmpty(destination)) break;
    const int again =
        SelectOption(title, SafeFormat(_("The selected directory \"%s\" is not empty!"), {dir}),
                     {_("Other directory"), _("Continue")},
                     _("Clear directory completely prior to restoring?"), CheckedFlag);
    if (again == Cancelled) return false;
    if ((again & 0xff) == 1) {
      // For a folder with files the choice given for this very folder counts, so a tick that was
      // meant for the mail profile is not carried over.
      clear = (again & CheckedFlag) != 0;
      break;
    }
  }

  TMailRestore restore;
  restore.Source = source;
  restore.Destination = destination;
  restore.Format = format;
  restore.Clear = clear;
  // Read from the control, because StoreControls is not called on this path and State may hold an
  // older choice.
  restore.LogItem = rbLogLong->isChecked() ? 1 : 0;
  restore.LogDir = s.LogDir;
  restore.DriveId = s.DriveId;
  QString error;
  // Written before the test for a running Thunderbird, so an unusable source is reported before
  // the user is asked to close anything.
  if (!WriteRestoreTask(FReTaskName, restore, &error)) {
    ShowError(error);
    return false;
  }
  if (IsThunderbirdRunning(destination)) {
    if (SelectOption(windowTitle(),
                     _("Please close the running Thunderbird application\r\nand then click "
                       "\"Continue\" ") +
                         _("to start the restore!"),
                     {_("Continue")}, QString(), Cancelled) == Cancelled)
      return false;
    // Tested again, because clicking "Continue" does not prove that Thunderbird was closed. A
    // restore into files it holds open could damage the profile.
    if (IsThunderbirdRunning(destination)) {
      ShowError(_("Thunderbird is still running - ") + _("restore aborted!"));
      return false;
    }
  }
  if (RunMainProgram(RestoreCommand(F.CvPath, FReTaskName), &error, F.RunOptions) != 0)
    ShowError(error);

  // Asked only when the data went into a folder chosen by the user; otherwise Thunderbird already
  // opens the right one.
  if (other && Confirm(_("Adjust Thunderbird profile?"))) {
    const QString shown =
        AdjustThunderbirdProfile(F.ProfileList, F.TbApp, destination, s.MailProfile, &error);
    if (shown.isEmpty()) {
      ShowError(error);
    } else {
      // State follows only after Thunderbird's entry was changed, so later backups read the folder
      // that Thunderbird opens.
      s.MailDir = destination;
      SetChanged();
      leMailDir->setText(shown);
    }
  }
  return true;
}

// ---- Scheduled task, desktop shortcut, move

QString TMailToolWindow::PreparedBackupFolder() {
  // An empty result means that the error has been shown already; callers just stop.
  if (FRealDir.isEmpty()) {
    ShowError(_("Destination") + QStringLiteral(": ") + _("No directory specified!"));
    return {};
  }
  // The second step of the expansion: FRealDir has its volume resolved, and the date and time
  // placeholders are filled in now, so the folder made is the one for this moment.
  const QString folder = ReplaceDateTimePlaceholders(FRealDir, F.State.BackupCount);
  if (!QDir().mkpath(folder)) {
    ShowError(SafeFormat(_("Could not create directory:\r\n\"%s\""), {folder}));
    return {};
  }
  return folder;
}

bool TMailToolWindow::CanStartUnattended() {
  if (FBuTaskName.isEmpty()) return false;
  if (FRealDir.isEmpty()) {
    // Called only for its message: with FRealDir empty it reports the missing directory and makes
    // nothing.
    PreparedBackupFolder();
    return false;
  }
  // The profile travels as one argument of a command line that a desktop
  // or the scheduler splits again.
  if (!IsUnsafeArgumentText(F.State.MailProfile)) return true;
  ShowError(SafeFormat(_("\"%s\" contains invalid characters (%s)!"),
                       {F.State.MailProfile, _("quotes and control characters")}));
  return false;
}

// Options is appended directly, so it has to begin with a blank; the callers put it there.
QString TMailToolWindow::ProfileArguments(const QString &Options) const {
  return TaskListText({F.State.MailProfile}) + Options;
}

// Connects at the first need and tries again at the next click after a failure. The dialog gets a
// plain pointer while FScheduler stays the owner, so FScheduler must not be released as long as
// the dialog uses it.
bool TMailToolWindow::SchedulerAvailable() {
  if (!FWizard->IsAvailable()) {
    FSchedulerStatus = ConnectTaskScheduler(FScheduler);
    if (FSchedulerStatus == 0 && FScheduler) FWizard->InitTaskScheduler(FScheduler.get());
  }
  if (FWizard->IsAvailable()) return true;
  ShowError(TTaskScheduleDialog::TaskSchedulerErrorText(FSchedulerStatus));
  return false;
}

void TMailToolWindow::WinTaskClick() {
  if (!CanStartUnattended()) return;
  // The scheduler comes first, so no folder is made when nothing can be scheduled. Making the
  // folder now shows an unusable destination while the user is present, not in a later run.
  if (!SchedulerAvailable() || PreparedBackupFolder().isEmpty()) return;
  StoreControls();
  QString error;
  // The scheduled run reads its settings from this file in CheckForce, so the file has to be up to
  // date before the task is created or started.
  if (!WriteBackupTask(FBuTaskName, F.State, false, &error)) {
    ShowError(error);
    return;
  }
  FChanged = false;
  int index = FWizard->GetUserTask(paCvMailBackup, F.State.MailProfile);
  // 0 stands for no scheduled task of this profile yet, whereas Execute takes -1 for a new one.
  if (index == 0) {
    index = -1;
  } else {
    const int choice = SelectOption(
        _("Scheduled task for mail profile: ") + F.ProfileList.GetProfileName(F.State.MailProfile),
        FWizard->GetStatus(index), {_("Run"), _("Edit"), _("Remove")}, QString(), Cancelled);
    // A cancelled dialog gives -1, which the mask turns into 255, and so ends in the default
    // branch. Only "Edit" goes on to the loop below.
    switch (choice & 0xff) {
      case 0: FWizard->RunTask(index); return;
      case 1: break;
      case 2: FWizard->DeleteTask(index); return;
      default: return;
    }
  }
  int result;
  bool retry = false;
  // Runs again as long as the dialog asks for it. The arguments are built anew each time, and
  // retry tells Execute that this is no longer the first attempt.
  do {
    StoreControls();
    const QString args =
        ProfileArguments(u' ' + StatusOptions(F.State, false).join(QLatin1Char(' ')));
    result = FWizard->Execute(index, paCvMailBackup, QString(), F.State.MailProfile, args, retry);
    retry = true;
  } while (result == srRetry);
}

// Nothing is written until the user has accepted the name and, if needed, the replacement. Then
// come the backup folder, the task file and the link in this order, so a link is not made for a
// task that could not be written.
void TMailToolWindow::BackupShortcutClick() {
  if (!CanStartUnattended()) return;
  StoreControls();
  // The task file's base name already has characters unfit for file names replaced, so it can be
  // part of one: profile "work" gives "Backup cvmail-work".
  QString shortcut = QStringLiteral("Backup ") + QFileInfo(FBuTaskName).completeBaseName();
  QString description = _("Thunderbird mail backup") + QStringLiteral(": ") +
                        F.ProfileList.GetProfileName(F.State.MailProfile);
  QString options = u' ' + StatusOptions(F.State, false).join(QLatin1Char(' '));
  if (!EditShortcut(gbBackup->title(), leProfile->text(), shortcut, description, options)) return;
  const QString desktop = DesktopDir.isEmpty() ? GetDesktopFolder() : DesktopDir;
  const QString link = QDir(desktop).filePath(shortcut.trimmed() + QStringLiteral(".lnk"));
  // The file that the system uses for a link can have another name than the ".lnk" path, so the
  // translated name is tested.
  if (QFileInfo::exists(ShellLinkFileName(link)) &&
      !Confirm(SafeFormat(_("Replace existing desktop shortcut \"%s\"?"), {shortcut})))
    return;
  if (PreparedBackupFolder().isEmpty()) return;
  QString error;
  if (!WriteBackupTask(FBuTaskName, F.State, false, &error)) {
    ShowError(error);
    return;
  }
  FChanged = false;
  QDir().mkpath(desktop);
  const int32_t rc = CreateShellLink(link, ProgramPath, ProfileArguments(options), F.State.JobDir,
                                     description, false);
  if (rc < 0)
    ShowError(_("Error creating desktop shortcut!") + QStringLiteral("\r\n") +
              SystemErrorMessage(rc));
  else
    RefreshDesktop();
}

// Thunderbird has to be closed and the new folder settled before the move starts. State and
// Thunderbird's own files change only after the move succeeded.
void TMailToolWindow::MoveClick() {
  TMailBackupState &s = F.State;
  if (!Confirm(_("Move mail data of the selected profile to a different location?"))) return;
  // Thunderbird keeps the profile's files open and rewrites "profiles.ini".
  if (IsThunderbirdRunningWith(F.ProfileList, s.MailDir)) {
    if (SelectOption(windowTitle(),
                     _("Please close the running Thunderbird application\r\nand then click "
                       "\"Continue\" ") +
                         _("to move mail data!"),
                     {_("Continue")}, QString(), Cancelled) == Cancelled)
      return;
    if (IsThunderbirdRunningWith(F.ProfileList, s.MailDir)) {
      ShowError(_("Thunderbird is still running - ") + _("cannot move mail data!"));
      return;
    }
  }
  // Proposes "Mail" below the user's folder. If the profile already lies there, or the folder
  // cannot be made, the user's folder itself is the start.
  QString start = F.UserPath + QStringLiteral("Mail");
  if (SameFolder(start, s.MailDir)) start = F.UserPath;
  const bool existed = QFileInfo(start).isDir();
  if (!existed && !QDir().mkpath(start)) start = F.UserPath;
  QString folder = start;
  if (!SelectFolder(_("Select new mail folder"), F.TbApp + QStringLiteral("Profiles"), folder)) {
    // Made only for the dialog.
    if (!existed) QDir().rmdir(start);
    return;
  }
  if (!QDir().mkpath(folder)) {
    ShowError(SafeFormat(_("Could not create directory:\r\n\"%s\""), {folder}));
    return;
  }
  // The same text goes to the move, to State and into "profiles.ini", so it is brought into one
  // form first: "/data/x/../mail/" becomes "/data/mail".
  folder = WithoutTrailingSlash(QDir::cleanPath(folder));
  if (SameFolder(folder, s.MailDir)) {
    ShowError(_("The source directory is the same as the destination directory") +
              QStringLiteral(":\r\n") + folder);
    return;
  }
  // The profile folder becomes the chosen folder: an empty one (perhaps just
  // made for the dialog) gives way; a folder with files is never mixed with
  // the profile, the move then fails.
  if (DirectoryIsEmpty(folder)) QDir().rmdir(folder);
  const int32_t rc = ShellMoveFiles(TWindowHandle(), s.MailDir, folder, true);
  // After a failure State and "profiles.ini" still name the old folder.
  if (rc < 0) {
    ShowError(
        SafeFormat(_("Error moving mail data from \"%s\"\r\nto \"%s\""), {s.MailDir, folder}) +
        QStringLiteral("\r\n") + SystemErrorMessage(rc));
    return;
  }
  // The old path exists again, so that nothing that still names it fails.
  QDir().mkpath(s.MailDir);
  // Set before Thunderbird's entry is adjusted: the data lie in the new folder whether or not that
  // step succeeds, and the next backup has to read them there.
  s.MailDir = folder;
  SetChanged();
  QString error;
  const QString shown =
      AdjustThunderbirdProfile(F.ProfileList, F.TbApp, folder, s.MailProfile, &error);
  // An empty result means that Thunderbird's entry was not changed; the data stay in the new
  // folder, and the message tells the user why.
  if (shown.isEmpty()) {
    ShowError(error);
    return;
  }
  leMailDir->setText(shown);
  ShowInfo(SafeFormat(_("Mail data successfully moved to:\r\n\"%s\""), {leMailDir->text()}));
}
