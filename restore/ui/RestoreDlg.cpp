/*
 * Shows a restore task in a window, lets the user change it and passes it on to be saved,
 * scheduled or started. The task is split in two: FTask keeps what has no control of its own plus
 * the layout and age rule, the controls hold the rest; SetTask distributes a task and Task puts it
 * together again. User changes end in Changed, while Loading is raised when code fills the
 * controls. Dialogs and host services are reached through function hooks. While a task file is
 * loaded, the window's own settings wait in ROptions, and they are what goes to the ini file.
 */
#include "RestoreDlg.h"

#include "AccountDlg.h"
#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "Exception.h"
#include "IniFileUtils.h"
#include "ListUtils.h"
#include "ListUtilsUi.h"
#include "MailSettingsDlg.h"
#include "NewPwdDlg.h"
#include "PathUtils.h"
#include "DialogTypes.h"
#include "ExtSysUtils.h"
#include "FileAgeBox.h"
#include "FilterDlg.h"
#include "FtpSettingsDlg.h"
#include "InputString.h"
#include "MsgDialogs.h"
#include "SecCopyInclusionDlg.h"
#include "ShellDirDlg.h"
#include "TimeCompareDlg.h"
#include "Translation.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QCheckBox *Check(const QString &Text, QLayout *Layout, QWidget *Parent) {
  auto *c = new QCheckBox(Text, Parent);
  Layout->addWidget(c);
  return c;
}

QRadioButton *Radio(const QString &Text, QLayout *Layout, QWidget *Parent) {
  auto *r = new QRadioButton(Text, Parent);
  Layout->addWidget(r);
  return r;
}

const QString SettingsSection = QStringLiteral("Restore");
// Init reads the histories under these names and SaveToIni writes them, so a changed name loses
// the lists already stored.
const QString SourceHistory = QStringLiteral("RSource");
const QString DestHistory = QStringLiteral("RDestination");

QStringList ComboItems(const QComboBox *Combo) {
  QStringList items;
  for (int i = 0; i < Combo->count(); ++i) items << Combo->itemText(i);
  return items;
}

// The history as the items of the box; its text stays.
void SetComboItems(QComboBox *Combo, const QStringList &Items) {
  // Both clear() and the first item added to an empty box change the edit text, so it is saved
  // here and put back last.
  const QString text = Combo->currentText();
  Combo->clear();
  Combo->addItems(Items);
  Combo->setEditText(text);
}

}  // namespace

TRestoreDialog::TRestoreDialog(QWidget *parent)
    : TTaskFileWindow("Save restore task", "cv-restore.html", "Restore tasks", "rsj", parent) {
  setObjectName(QStringLiteral("RestoreDialog"));
  SetCaption(QString());
  // The hooks must be set before SetTask runs, because UpdateOptionStates calls FileSystemOf
  // without testing it. The controls must exist before ConnectControls and SetTask use them.
  InstallDefaultHooks();
  auto *top = new QGridLayout(this);
  BuildPlaces(top);
  BuildOptions(top);
  ConnectControls();
  SetTask(TRestoreTask());
  // Comes last, so that filling the controls with the default task does not leave the new window
  // marked as changed.
  SetEditStatus(esSaved);
}

// The handlers call these functions instead of the dialogs themselves, so another function can be
// put in their place. The hooks that depend on the host, such as StartTask and ScheduleTask, get
// no default here; UpdateHostButtons disables or hides their buttons while they are empty.
void TRestoreDialog::InstallDefaultHooks() {
  FileSystemOf = [](const QString &Path) { return GetFileSystem(Path); };
  EditFtp = [](TFtpParams &Params) { return EditFtpSettings(Params, false, 0); };
  EditText = [](const QString &Title, const QString &Desc, QString &Text) {
    return EditString(QPoint(-1, -1), Title, Desc, Text);
  };
  ChooseLoadFile = [this](const QString &Proposal) {
    // The proposal is the file of the loaded task; without one the dialog opens in CurrentTaskDir.
    return QFileDialog::getOpenFileName(this, _("Load restore task"),
                                        Proposal.isEmpty() ? CurrentTaskDir : Proposal,
                                        TaskFileFilter());
  };
  AskYesNo = [this](const QString &Text) {
    return PosMessageDlg(windowTitle(), Text, mtConfirmation,
                         MsgDlgButton(mbYes) | MsgDlgButton(mbNo), QPoint(-1, -1), 0, dmActiveForm);
  };
  EditPassword = [](QString &Password) {
    return GetNewPassword(_("Use fixed password"), Password, true, false,
                          ProgramSettings.OtherSettings.MinPwdLength);
  };
  EditMail = [](const QString &TaskName, TMailData &Data, TMailMode &Mode) {
    // The leading :: is needed: the class has a method of the same name, which would hide the free
    // function.
    return ::EditMailSettings(TaskName, Data, Mode);
  };
  EditAccount = [](const QString &Hint, QString &Account, QString &Password) {
    return EditUserAccount(_("Restore files"), Hint, Account, Password, false, false, 0);
  };
  ToggleVolume = [](const QString &Path) { return ToggleVolumePath(Path); };
}

void TRestoreDialog::BuildPlaces(QGridLayout *Top) {
  // Restore from
  auto *from = new QGroupBox(_("Restore from"), this);
  auto *fromL = new QVBoxLayout(from);
  auto *kind = new QHBoxLayout;
  rbLocal = Radio(_("Local or network directory"), kind, from);
  rbFtp = Radio(_("FTP server directory"), kind, from);
  rbFtp->setObjectName(QStringLiteral("rbFtp"));
  fromL->addLayout(kind);
  auto *src = new QHBoxLayout;
  cbSource = new QComboBox(from);
  cbSource->setEditable(true);
  cbSource->setObjectName(QStringLiteral("cbSource"));
  // Shares its place in the row with cbSource; SetSourceKind shows one and hides the other. It is
  // read-only because it merely displays the host, which is changed through the EditFtp dialog.
  edtFtp = new QLineEdit(from);
  edtFtp->setReadOnly(true);
  btSource = new QPushButton(_("Select backup directory"), from);
  btnTools = new QPushButton(from);
  btnTools->setObjectName(QStringLiteral("btnTools"));
  btnTools->setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
  btnTools->setToolTip(_("Replace mount point by volume name"));
  pmDest = new QMenu(btnTools);
  itAccount = pmDest->addAction(_("Connect to network resource using different credentials"));
  itVolume = pmDest->addAction(_("Use volume name instead of mount point"));
  pmDest->addSeparator();
  // Has no handler: choosing it just closes the menu.
  pmDest->addAction(_("Cancel"));
  src->addWidget(cbSource, 1);
  src->addWidget(btnTools);
  src->addWidget(edtFtp, 1);
  src->addWidget(btSource);
  fromL->addLayout(src);
  auto *lay = new QHBoxLayout;
  rbSeparate = Radio(_("Separated files"), lay, from);
  rbZipPerDir = Radio(_("Zip archives per directory"), lay, from);
  rbSingleZip = Radio(_("Single zip archive"), lay, from);
  fromL->addLayout(lay);
  Top->addWidget(from, 0, 0, 1, 2);

  // Restore to
  auto *to = new QGroupBox(_("Restore to"), this);
  auto *toL = new QVBoxLayout(to);
  auto *dest = new QHBoxLayout;
  rbtOrigin = Radio(_("Source directory"), dest, to);
  rbtSelect = Radio(_("Selected directory"), dest, to);
  bbtDriveId = new QPushButton(_("Drive identifier"), to);
  bbtDriveId->setObjectName(QStringLiteral("bbtDriveId"));
  dest->addWidget(bbtDriveId);
  toL->addLayout(dest);
  auto *destDir = new QHBoxLayout;
  cbDest = new QComboBox(to);
  cbDest->setEditable(true);
  btDest = new QPushButton(_("Select"), to);
  destDir->addWidget(cbDest, 1);
  destDir->addWidget(btDest);
  toL->addLayout(destDir);
  auto *unpack = new QHBoxLayout;
  lbUncompress = new QLabel(_("Uncompress:"), to);
  unpack->addWidget(lbUncompress);
  cbGz = Check(_("gz/gze"), unpack, to);
  cbZip = Check(_("zip files"), unpack, to);
  unpack->addStretch(1);
  toL->addLayout(unpack);
  cbNoDecrypt = Check(_("No decryption of *.enc files"), toL, to);
  cbEmptyDirs = Check(_("Restore empty directories"), toL, to);
  cbResetArchive = Check(_("Reset archive bit"), toL, to);
  cbSync = Check(_("Synchronize"), toL, to);
  Top->addWidget(to, 1, 0);

  auto *of = new QGroupBox(_("Restore of"), this);
  auto *ofL = new QVBoxLayout(of);
  cbCreationTime = Check(_("Creation time"), ofL, of);
  cbPermissions = Check(_("File permissions"), ofL, of);
  cbSummaries = Check(_("Document summaries"), ofL, of);
  cbJunctions = Check(_("Links to folders"), ofL, of);
  cbStreams = Check(_("Extended attributes"), ofL, of);
  Top->addWidget(of, 1, 1);
}

void TRestoreDialog::BuildOptions(QGridLayout *Top) {
  // Age of files
  auto *age = new TFileAgeBox(this);
  gbAge = age;
  rbAll = age->rbAll;
  rbOlder = age->rbOlder;
  rbNewer = age->rbNewer;
  rbBefore = age->rbBefore;
  rbSince = age->rbSince;
  rbOnDate = age->rbOnDate;
  pcAge = age->pcAge;
  reCount = age->reCount;
  cbTimeUnits = age->cbTimeUnits;
  dpDate = age->dpDate;
  Top->addWidget(age, 2, 0);

  auto *filter = new QGroupBox(_("File filter"), this);
  auto *filterL = new QHBoxLayout(filter);
  FilterText = new QLabel(filter);
  FilterBtn = new QPushButton(_("Edit"), filter);
  FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
  filterL->addWidget(FilterText, 1);
  filterL->addWidget(FilterBtn);
  Top->addWidget(filter, 3, 0);

  auto *ow = new QGroupBox(_("Overwrite"), this);
  auto *owL = new QVBoxLayout(ow);
  rbOwAll = Radio(_("all existing files"), owL, ow);
  rbOwOlder = Radio(_("existing files when older"), owL, ow);
  rbOwNone = Radio(_("no existing files"), owL, ow);
  btnTimeSettings = new QPushButton(_("Time-comparison settings"), ow);
  btnTimeSettings->setObjectName(QStringLiteral("btnTimeSettings"));
  owL->addWidget(btnTimeSettings);
  Top->addWidget(ow, 2, 1);

  gbBakFiles = new QGroupBox(_("Take security copies into account"), this);
  gbBakFiles->setObjectName(QStringLiteral("gbBakFiles"));
  // The tick in the group's title is the SecurityCopies option of the task; there is no separate
  // check box for it.
  gbBakFiles->setCheckable(true);
  auto *bakL = new QGridLayout(gbBakFiles);
  bakL->addWidget(new QLabel(_("from backup:"), gbBakFiles), 0, 0);
  laBakSec = new QLabel(gbBakFiles);
  bakL->addWidget(laBakSec, 0, 1);
  bakL->addWidget(new QLabel(_("from synchronization:"), gbBakFiles), 1, 0);
  lasyncSec = new QLabel(gbBakFiles);
  bakL->addWidget(lasyncSec, 1, 1);
  btnBakCopies = new QPushButton(_("Edit"), gbBakFiles);
  btnBakCopies->setObjectName(QStringLiteral("btnBakCopies"));
  bakL->addWidget(btnBakCopies, 0, 2, 2, 1);
  Top->addWidget(gbBakFiles, 3, 1);

  auto *log = new QGroupBox(_("Log"), this);
  auto *logL = new QHBoxLayout(log);
  lbProt = new QLabel(log);
  bbtShowLog = new QPushButton(_("Show"), log);
  btnLog = new QPushButton(_("Settings for log"), log);
  btnLog->setObjectName(QStringLiteral("btnLog"));
  logL->addWidget(lbProt, 1);
  logL->addWidget(bbtShowLog);
  logL->addWidget(btnLog);
  Top->addWidget(log, 4, 0);

  auto *mail = new QGroupBox(_("Mail settings"), this);
  auto *mailL = new QHBoxLayout(mail);
  cbMail = Check(_("Send mail"), mailL, mail);
  btnMail = new QPushButton(_("Edit"), mail);
  btnMail->setObjectName(QStringLiteral("btnMail"));
  mailL->addStretch(1);
  mailL->addWidget(btnMail);
  Top->addWidget(mail, 4, 1);

  auto *buttons = new QHBoxLayout;
  bbPassword = new QPushButton(_("Password"), this);
  bbPassword->setObjectName(QStringLiteral("bbPassword"));
  btnSchedule = new QPushButton(_("Scheduled tasks"), this);
  btnVersion = new QPushButton(_("Version info"), this);
  btLoad = new QPushButton(_("Load"), this);
  btSaveAs = new QPushButton(_("Save as"), this);
  btSave = new QPushButton(_("Save"), this);
  bbtStart = new QPushButton(_("Show selected files\nand start restore"), this);
  btClose = new QPushButton(_("Close"), this);
  for (QPushButton *b : {bbPassword, btnSchedule, btLoad, btSaveAs, btSave, btnVersion})
    buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(bbtStart);
  buttons->addWidget(btClose);
  Top->addLayout(buttons, 5, 0, 1, 2);

  // Radio buttons of one choice form a group each.
  for (const auto &set : {std::initializer_list<QRadioButton *>{rbLocal, rbFtp},
                          {rbSeparate, rbZipPerDir, rbSingleZip},
                          {rbtOrigin, rbtSelect},
                          {rbOwAll, rbOwOlder, rbOwNone}}) {
    // Without explicit groups Qt makes all radio buttons of one parent exclude each other. Source
    // kind and backup layout share the box "Restore from", so choosing a layout would untick the
    // source kind.
    auto *g = new QButtonGroup(this);
    for (QRadioButton *r : set) g->addButton(r);
  }
  rbLocal->setChecked(true);
  rbSeparate->setChecked(true);
  rbtSelect->setChecked(true);
  rbAll->setChecked(true);
  rbOwOlder->setChecked(true);
}

// clicked comes only from the user, so the setChecked calls in SetTask do not run these handlers.
// The edit texts and the age box's ValueChanged also fire when code sets them, which is why
// SetTask raises Loading.
void TRestoreDialog::ConnectControls() {
  // Wiring: a change through the window marks the task changed.
  connect(rbSeparate, &QRadioButton::clicked, this, [this] { SetRestoreMode(rlSeparate, false); });
  connect(rbZipPerDir, &QRadioButton::clicked, this,
          [this] { SetRestoreMode(rlZipPerDir, false); });
  connect(rbSingleZip, &QRadioButton::clicked, this,
          [this] { SetRestoreMode(rlSingleZip, false); });
  connect(rbLocal, &QRadioButton::clicked, this, [this] { ChooseSourceKind(false); });
  connect(rbFtp, &QRadioButton::clicked, this, [this] { ChooseSourceKind(true); });
  connect(bbtDriveId, &QPushButton::clicked, this, &TRestoreDialog::EditDriveId);
  // The location decides which file attributes can be restored, so the options are worked out
  // again with each edit of the text.
  connect(cbSource, &QComboBox::editTextChanged, this, [this] {
    UpdateOptionStates();
    Changed();
  });
  // The rule goes from the box to FTask and back into the box. This does not loop, as the box's
  // SetAgeMode emits no AgeModeChanged.
  connect(gbAge, &TFileAgeBox::AgeModeChanged, this,
          [this] { SetAgeMode(gbAge->AgeMode(), false); });
  for (QRadioButton *r : {rbtOrigin, rbtSelect, rbOwAll, rbOwOlder, rbOwNone})
    connect(r, &QRadioButton::clicked, this, [this] {
      // One handler serves both the destination and the overwrite choice. It derives all four
      // states from the buttons, so it does not matter which one was clicked.
      cbDest->setEnabled(rbtSelect->isChecked());
      btDest->setEnabled(rbtSelect->isChecked());
      bbtDriveId->setEnabled(rbtOrigin->isChecked());
      btnTimeSettings->setEnabled(rbOwOlder->isChecked());
      Changed();
    });
  for (QCheckBox *c : {cbGz, cbZip, cbNoDecrypt, cbEmptyDirs, cbResetArchive, cbSync,
                       cbCreationTime, cbPermissions, cbSummaries, cbJunctions, cbStreams})
    connect(c, &QCheckBox::clicked, this, &TRestoreDialog::Changed);
  connect(cbDest, &QComboBox::editTextChanged, this, &TRestoreDialog::Changed);
  connect(gbAge, &TFileAgeBox::ValueChanged, this, &TRestoreDialog::Changed);
  connect(gbBakFiles, &QGroupBox::clicked, this, [this] {
    ShowSecCopyState();
    Changed();
  });
  connect(btnBakCopies, &QPushButton::clicked, this, [this] {
    if (ExecuteRestBakDialog(taRestore, _("Take security copies into account on restore"),
                             FTask.BakSec, FTask.SyncSec, BackupTask())) {
      ShowSecCopyState();
      Changed();
    }
  });
  connect(FilterBtn, &QPushButton::clicked, this, [this] {
    if (EditFilter(_("Filter for filenames"), _("Restore files"), true, true, FTask.Filter)) {
      ShowFilter();
      Changed();
    }
  });
  connect(btnTimeSettings, &QPushButton::clicked, this, [this] {
    if (EditTimeTolerance(QPoint(-1, -1), FTask.DeltaTime, FTask.DstIgnore)) Changed();
  });
  connect(btSource, &QPushButton::clicked, this, &TRestoreDialog::SelectSource);
  connect(btnTools, &QPushButton::clicked, this,
          [this] { pmDest->popup(btnTools->mapToGlobal(QPoint(0, btnTools->height()))); });
  connect(itVolume, &QAction::triggered, this, &TRestoreDialog::ToggleSourceVolume);
  connect(itAccount, &QAction::triggered, this, &TRestoreDialog::EditSourceAccount);
  connect(btDest, &QPushButton::clicked, this, [this] {
    // path changes the box only if a folder was chosen. No Changed call is needed here, since the
    // new edit text fires editTextChanged, which is connected to it.
    QString path = NearestExistingDir(cbDest->currentText(), DocumentsDir);
    if (SelectFolder(_("Select directory to which to restore files"), true, false, DocumentsDir,
                     path))
      cbDest->setEditText(path);
  });
  connect(btLoad, &QPushButton::clicked, this, &TRestoreDialog::LoadTask);
  connect(bbPassword, &QPushButton::clicked, this, [this] {
    // The dialog works on a copy, so a cancel leaves the password of the task as it was.
    QString pwd = FTask.DefPwd;
    if (!EditPassword || !EditPassword(pwd)) return;
    FTask.DefPwd = pwd;
    ShowPasswordState();
    Changed();
  });
  connect(btnSchedule, &QPushButton::clicked, this, &TRestoreDialog::ScheduleCurrentTask);
  connect(btnVersion, &QPushButton::clicked, this, [this] {
    if (ShowVersion) ShowVersion();
  });
  connect(btnLog, &QPushButton::clicked, this, [this] {
    if (!EditLogSettings) return;
    qint32 mode = FTask.ProtMode;
    QString name = FTask.TaskLogName;
    if (!EditLogSettings(LoadedTask(), mode, name)) return;
    FTask.ProtMode = mode;
    // The log name belongs to a task file, so it is taken over only while one is loaded; the mode
    // is kept in either case.
    if (LoadedTask()) FTask.TaskLogName = name;
    ShowLogMode();
    Changed();
  });
  connect(bbtShowLog, &QPushButton::clicked, this, [this] {
    if (ShowLogFile) ShowLogFile(ExpandLogName(FTask.TaskLogName, TaskFile()));
  });
  connect(cbMail, &QCheckBox::clicked, this, &TRestoreDialog::MailChecked);
  connect(btnMail, &QPushButton::clicked, this, &TRestoreDialog::EditMailSettings);
  connect(btSaveAs, &QPushButton::clicked, this, &TRestoreDialog::SaveTaskAs);
  connect(btSave, &QPushButton::clicked, this, &TRestoreDialog::SaveTask);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(bbtStart, &QPushButton::clicked, this, &TRestoreDialog::StartShownTask);
}

// The child controls still exist at this point, as QWidget deletes them after this body, so
// SaveToIni can read them. A failure is reported there and does not stop the closing.
TRestoreDialog::~TRestoreDialog() { SaveToIni(); }

// Loads histories and own settings. IniName is remembered for saving even if the file does not
// exist yet; in that case reading falls back to ProgramIniName, so a first start takes its values
// from there and the later save goes to IniName.
void TRestoreDialog::Init(const QString &IniName) {
  FIniName = IniName;
  const QString readName =
      QFileInfo::exists(IniName) || ProgramIniName.isEmpty() ? IniName : ProgramIniName;
  TRestoreTask own;
  QStringList sources, dests;
  if (!readName.isEmpty() && QFileInfo::exists(readName)) {
    try {
      const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(readName);
      ReadHistoryListDef(ini, SourceHistory, QString(), sources, false);
      ReadHistoryListDef(ini, DestHistory, QString(), dests, false);
      ReadRestoreWindowSettings(ini, own);
    } catch (const Exception &) {
      // Unreadable settings: the window starts with its defaults.
      own = TRestoreTask();
    }
  } else {
    // Reading from an ini without entries goes through the same function, so the defaults for
    // missing values come from one place.
    ReadRestoreWindowSettings(TMemIniFile(QString()), own);
  }
  // The start folder that SelectSource uses for zip archives when the location is empty.
  FLastSource = own.Source.isEmpty() ? DocumentsDir : own.Source;
  AddToHistoryDef(sources, own.Source);
  // The items go in before SetTask, which then sets the edit texts to those of the loaded
  // settings.
  SetComboItems(cbSource, sources);
  SetComboItems(cbDest, dests);
  SetTask(own);
  bbtDriveId->setToolTip(SafeFormat(_("Drive identifier = %s"), {own.DriveId}));
  // Filling the boxes above happens outside Loading and can mark the task as changed, so the
  // status is put back at the end.
  SetEditStatus(esSaved);
}

// With a task file loaded the controls show that task, so the own settings come from the parked
// copy; otherwise the controls themselves are the own settings.
TRestoreTask TRestoreDialog::OwnSettings() const { return LoadedTask() ? ROptions : Task(); }

bool TRestoreDialog::SaveToIni() {
  // No ini name means Init was not called with one; having nothing to save counts as success.
  if (FIniName.isEmpty()) return true;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
    WriteHistoryListDef(ini, SourceHistory, QString(), true, ComboItems(cbSource), false);
    WriteHistoryListDef(ini, DestHistory, QString(), true, ComboItems(cbDest), false);
    WriteRestoreWindowSettings(ini, OwnSettings());
    ini.UpdateFile();
  } catch (const Exception &e) {
    if (ShowError) ShowError(e.Message());
    return false;
  }
  return true;
}

// Starts from FTask so that values without a control here survive, such as filter, FTP data,
// password, log and mail settings. RestMode and AgeMode are not read from the buttons because
// SetRestoreMode and SetAgeMode keep them current in FTask.
TRestoreTask TRestoreDialog::Task() const {
  TRestoreTask t = FTask;
  t.Source = cbSource->currentText();
  t.RsFtp = rbFtp->isChecked();
  t.Origin = rbtOrigin->isChecked();
  t.DestDir = cbDest->currentText();
  t.Overwrite = rbOwAll->isChecked() ? owAll : rbOwOlder->isChecked() ? owOlder : owNone;
  t.TimeCount = reCount->value();
  t.Date = dpDate->date();
  t.GzUnpack = cbGz->isChecked();
  t.ZipUnpack = cbZip->isChecked();
  t.NoDecrypt = cbNoDecrypt->isChecked();
  t.EmptyDirs = cbEmptyDirs->isChecked();
  t.ResetArchive = cbResetArchive->isChecked();
  t.SyncMode = cbSync->isChecked();
  t.CreationTime = cbCreationTime->isChecked();
  t.CopyPermissions = cbPermissions->isChecked();
  t.CopySummary = cbSummaries->isChecked();
  t.AllowJunctions = cbJunctions->isChecked();
  t.CopyAltStreams = cbStreams->isChecked();
  t.SecurityCopies = gbBakFiles->isChecked();
  return t;
}

// Order matters. The check boxes and the source kind are set before SetSourceKind and
// SetRestoreMode, because these end in UpdateOptionStates, which reads rbFtp and unticks options
// the location cannot support. Such an option of the task is therefore off in the window and in
// what Task returns.
void TRestoreDialog::SetTask(const TRestoreTask &ATask) {
  // The old value is kept and restored instead of false, so a call made while Loading is already
  // set does not end it early.
  const bool was = Loading;
  Loading = true;
  FTask = ATask;
  cbSource->setEditText(ATask.Source);
  edtFtp->setText(ATask.FtpPar.Host);
  (ATask.Origin ? rbtOrigin : rbtSelect)->setChecked(true);
  cbDest->setEditText(ATask.DestDir);
  (ATask.Overwrite == owAll     ? rbOwAll
   : ATask.Overwrite == owOlder ? rbOwOlder
                                : rbOwNone)
      ->setChecked(true);
  // Kept within the range of the spin box: a count of 0 shows as 1, one of 5000 as 999.
  reCount->setValue(qBound(1, ATask.TimeCount, 999));
  dpDate->setDate(ATask.Date.isValid() ? ATask.Date : QDate::currentDate());
  cbGz->setChecked(ATask.GzUnpack);
  cbZip->setChecked(ATask.ZipUnpack);
  cbNoDecrypt->setChecked(ATask.NoDecrypt);
  cbEmptyDirs->setChecked(ATask.EmptyDirs);
  cbResetArchive->setChecked(ATask.ResetArchive);
  cbSync->setChecked(ATask.SyncMode);
  cbCreationTime->setChecked(ATask.CreationTime);
  cbPermissions->setChecked(ATask.CopyPermissions);
  cbSummaries->setChecked(ATask.CopySummary);
  cbJunctions->setChecked(ATask.AllowJunctions);
  cbStreams->setChecked(ATask.CopyAltStreams);
  gbBakFiles->setChecked(ATask.SecurityCopies);
  // Both calls are made because an exclusive group ignores setChecked(false) on its ticked button;
  // the call that passes true does the switching.
  rbFtp->setChecked(ATask.RsFtp);
  rbLocal->setChecked(!ATask.RsFtp);
  SetSourceKind(ATask.RsFtp);
  SetRestoreMode(ATask.RestMode, true);
  SetAgeMode(ATask.AgeMode, true);
  cbDest->setEnabled(!ATask.Origin);
  btDest->setEnabled(!ATask.Origin);
  bbtDriveId->setEnabled(ATask.Origin);
  btnTimeSettings->setEnabled(ATask.Overwrite == owOlder);
  ShowFilter();
  ShowSecCopyState();
  ShowPasswordState();
  ShowLogMode();
  ShowMailState();
  Loading = was;
}

// Takes over the layout from a click or from SetTask. NoChange is true when a task is being shown
// and false when the user chose, which then marks the task changed.
void TRestoreDialog::SetRestoreMode(TRestoreLayout Value, bool NoChange) {
  FTask.RestMode = Value;
  (Value == rlSeparate    ? rbSeparate
   : Value == rlZipPerDir ? rbZipPerDir
                          : rbSingleZip)
      ->setChecked(true);
  rbtOrigin->setVisible(Value != rlSingleZip);
  rbtSelect->setVisible(Value != rlSingleZip);
  // Switching to either zip layout moves the destination to the selected directory, so its input
  // and button have to be enabled along with the tick.
  if (Value != rlSeparate) {
    rbtSelect->setChecked(true);
    cbDest->setEnabled(true);
    btDest->setEnabled(true);
  } else {
    // A separated backup is a folder: an archive as location leaves its folder.
    const QString src = cbSource->currentText();
    if (!src.isEmpty() && !QFileInfo(src).suffix().isEmpty())
      cbSource->setEditText(QFileInfo(src).path());
  }
  UpdateOptionStates();
  if (!NoChange) Changed();
}

// FTP goes only with separated files, so the zip layouts are disabled for it; UpdateOptionStates
// does the reverse and disables rbFtp for the zip layouts. The caller must have ticked the right
// button first, as that method reads rbFtp and not FTask.RsFtp.
void TRestoreDialog::SetSourceKind(bool Ftp) {
  FTask.RsFtp = Ftp;
  rbZipPerDir->setEnabled(!Ftp);
  rbSingleZip->setEnabled(!Ftp);
  cbSource->setVisible(!Ftp);
  edtFtp->setVisible(Ftp);
  btSource->setToolTip(Ftp ? _("Select backup directory on FTP server")
                           : _("Select backup directory"));
  UpdateOptionStates();
}

void TRestoreDialog::ChooseSourceKind(bool Ftp) {
  if (Ftp && !Loading) {
    // FTP takes effect only after its dialog is accepted. The dialog edits a copy, so a cancel
    // keeps the old FTP data, returns to the local source and does not call Changed.
    TFtpParams params = FTask.FtpPar;
    if (!EditFtp || !EditFtp(params)) {
      rbLocal->setChecked(true);
      SetSourceKind(false);
      return;
    }
    FTask.FtpPar = params;
    edtFtp->setText(params.Host);
  }
  (Ftp ? rbFtp : rbLocal)->setChecked(true);
  SetSourceKind(Ftp);
  // Choosing the source kind presets this option, on for FTP and off for local. SetTask calls
  // SetSourceKind directly, so a loaded task keeps its own value.
  cbResetArchive->setChecked(Ftp);
  Changed();
}

void TRestoreDialog::EditDriveId() {
  QString id = FTask.DriveId;
  if (!EditText || !EditText(_("Drive identifier"), _("Use ? as placeholder for mount point"), id))
    return;
  // An identifier needs a place for the mount point, so one without it gets the ? at the end:
  // "Disk" becomes "Disk?".
  if (!id.contains(QLatin1Char('?'))) id += QLatin1Char('?');
  // Not a change of the task that asks to be saved.
  FTask.DriveId = id;
  bbtDriveId->setToolTip(SafeFormat(_("Drive identifier = %s"), {id}));
}

// Derives what is shown, enabled and ticked from three inputs: the layout in FTask, the rbFtp
// button and the file system of the location. Whoever changes one of them has to call this
// afterwards.
void TRestoreDialog::UpdateOptionStates() {
  const bool layout0 = FTask.RestMode == rlSeparate;
  const bool ftp = rbFtp->isChecked();
  for (QWidget *w : {static_cast<QWidget *>(lbUncompress), static_cast<QWidget *>(cbGz),
                     static_cast<QWidget *>(cbZip)})
    w->setVisible(layout0);
  cbSync->setVisible(layout0 && !ftp);
  rbFtp->setEnabled(layout0);
  const bool local = layout0 && !ftp;
  // The file system is looked up only for a local folder. FTP and zip sources get fsNotAvail,
  // which together with the local flag switches the attribute options off.
  const TFileSystem fs = local ? FileSystemOf(cbSource->currentText()) : fsNotAvail;
  // On Linux the streams and summaries of a file live in its extended
  // attributes, which these file systems keep.
  const bool xattrs = fs == fsNtfs || fs == fsExt4 || fs == fsBTRFS;
  // Disabling also unticks, so that Task does not return an option the source cannot deliver. It
  // is not ticked again when a later location allows it. setChecked sends no clicked, so this
  // alone does not mark the task changed.
  const auto enable = [](QCheckBox *c, bool on) {
    c->setEnabled(on);
    if (!on) c->setChecked(false);
  };
  enable(cbPermissions, local && FileSystemKeepsPermissions(fs));
  enable(cbStreams, local && xattrs);
  enable(cbSummaries, local && xattrs);
  // Needs only a local folder, whatever its file system; the links below depend on the layout
  // alone and so stay available for FTP.
  enable(cbCreationTime, local);
  enable(cbJunctions, layout0);
  // These two are hidden but keep their tick, so it is there again when the source becomes local.
  cbNoDecrypt->setVisible(local);
  gbBakFiles->setVisible(local);
  btSource->setText(ftp       ? _("Select FTP directory")
                    : layout0 ? _("Select backup directory")
                              : _("Select zip archive"));
}

// FTask must be set along with the box, because Task takes the rule from FTask and does not ask
// the box.
void TRestoreDialog::SetAgeMode(TRestoreAge Value, bool NoChange) {
  FTask.AgeMode = Value;
  gbAge->SetAgeMode(Value);
  if (!NoChange) Changed();
}

// The :: picks the free function; inside the class the plain name is the label.
void TRestoreDialog::ShowFilter() { FilterText->setText(::FilterText(FTask.Filter)); }

// Also called when the window is shown and when the tick or the settings change, since the texts
// depend on both.
void TRestoreDialog::ShowSecCopyState() {
  const bool on = gbBakFiles->isChecked();
  btnBakCopies->setEnabled(on);
  // Three cases: "Disabled" when the group is unticked, "Ignore" when it is ticked but nothing is
  // selected, otherwise one line for directories, one for files, or both.
  const auto text = [on](const TSecSettings &s) {
    if (!on) return _("Disabled");
    if (s.Selection.IsEmpty()) return _("Ignore");
    QStringList lines;
    if (s.Selection.Contains(ssDirs))
      lines << SafeFormat(_("%s with prefix \"%s\""), {_("Directories"), s.DirPrefix});
    if (s.Selection.Contains(ssFiles))
      lines << SafeFormat(_("Files with suffix \"%s\""), {s.FileSuffix});
    return lines.join(QLatin1Char('\n'));
  };
  laBakSec->setText(text(FTask.BakSec));
  lasyncSec->setText(text(FTask.SyncSec));
}

bool TRestoreDialog::LoadTaskFile(const QString &FileName) {
  // Only the step from own settings to a first task parks them. When a second task replaces the
  // first, the controls hold the first task, and parking again would overwrite the own settings
  // with it. If reading fails below, nothing is lost, as the controls still show what was parked.
  if (!LoadedTask()) ParkOwnSettings();
  TRestoreTask t = FTask;
  QString error;
  if (!ReadRestoreTaskFile(FileName, t, &error)) {
    ShowError(error);
    return false;
  }
  TakeTaskFile(FileName);
  SetTask(t);
  // The age box allows dates up to a year ahead; from here on today is the limit, and a later date
  // from the file is cut to today. The status is set afterwards because that cut can count as a
  // change.
  dpDate->setMaximumDate(QDate::currentDate());
  SetEditStatus(esSaved);
  return true;
}

// Fills the window with a task that has no file yet. The backup task is recorded because the
// dialog for security copies is given it. The status esNew sets this apart from a loaded task,
// which starts as esSaved.
void TRestoreDialog::SetNewTask(const TRestoreTask &ATask, const QString &BuTask) {
  BeginNewTask();
  SetBackupTask(BuTask);
  SetCaption(QString());
  SetTask(ATask);
  dpDate->setMaximumDate(QDate::currentDate());
  SetEditStatus(esNew);
}

bool TRestoreDialog::SaveTaskFile(const QString &FileName) {
  QString error;
  if (!WriteRestoreTaskFile(FileName, Task(), &error)) {
    // A failed save leaves the edit status as it was.
    ShowError(error);
    return false;
  }
  // Done after the file was written, so a failed save changes nothing, but before TakeTaskFile
  // ties the window to the file, because from then on OwnSettings relies on the parked copy.
  if (!LoadedTask()) ParkOwnSettings();
  TakeTaskFile(FileName);
  SetEditStatus(esSaved);
  return true;
}

// Only the last extension is dropped, so "docs.old.rsj" appears as "docs.old".
void TRestoreDialog::SetCaption(const QString &TaskFile) {
  QString caption = _("Restore files from backup");
  if (!TaskFile.isEmpty())
    caption += QStringLiteral(" - ") + QFileInfo(TaskFile).completeBaseName();
  setWindowTitle(caption);
}

// Works on a copy, so ROptions itself is not altered. The cleared values do reach the controls and
// FTask, and Task returns them from then on.
void TRestoreDialog::PutBackOwnSettings() {
  TRestoreTask own = ROptions;
  // What a task brings along does not carry over to the window's own settings.
  own.CreationTime = own.CopyPermissions = own.CopySummary = own.CopyAltStreams = false;
  own.AllowJunctions = own.EmptyDirs = own.SyncMode = false;
  own.DefPwd.clear();
  own.MailMode = mmNone;
  SetTask(own);
}

// These states are refreshed at each showing because hooks and program settings can be set after
// the constructor has run.
void TRestoreDialog::showEvent(QShowEvent *Event) {
  SetShowHintAll(this, ProgramSettings.ViewSettings.ShowToolTips);
  // An empty format keeps the one that Qt chose.
  if (!PickerDateFormat.isEmpty()) dpDate->setDisplayFormat(PickerDateFormat);
  UpdateHostButtons();
  ShowLogMode();
  ShowSecCopyState();
  ShowPasswordState();
  QDialog::showEvent(Event);
}

// An empty hook means the host does not offer the service. This runs when the window is shown, so
// a hook set while it is visible takes effect on the buttons at the next showing.
void TRestoreDialog::UpdateHostButtons() {
  bbtStart->setEnabled(bool(StartTask));
  btnSchedule->setEnabled(bool(ScheduleTask) && TaskSchedulerAvailable);
  btnVersion->setVisible(bool(ShowVersion));
  btnLog->setEnabled(bool(EditLogSettings));
  bbtShowLog->setEnabled(bool(ShowLogFile));
}

// Shows only whether a password is set, by icon and hint, and not the password itself.
void TRestoreDialog::ShowPasswordState() {
  const bool set = !FTask.DefPwd.isEmpty();
  bbPassword->setIcon(
      style()->standardIcon(set ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogResetButton));
  bbPassword->setToolTip(set ? _("A fixed password is set") : _("Use fixed password"));
}

void TRestoreDialog::ShowLogMode() { lbProt->setText(LogModeText(FTask.ProtMode)); }

// The tick is derived from MailMode. Calling this after each mail action therefore corrects the
// box when the dialog was cancelled or switched mail off.
void TRestoreDialog::ShowMailState() {
  const bool was = cbMail->blockSignals(true);
  cbMail->setChecked(FTask.MailMode != mmNone);
  cbMail->blockSignals(was);
}

QString TRestoreDialog::TaskTitle() const {
  return _("Restore task") + QStringLiteral(": ") + QFileInfo(TaskFile()).completeBaseName();
}

void TRestoreDialog::MailChecked(bool Checked) {
  if (!Checked) {
    FTask.MailMode = mmNone;
    Changed();
  } else if (FTask.MailMode == mmNone) {
    // The dialog starts from the mode in FTask, so ticking the box proposes mmAlways instead of
    // showing mail as off. If a mode is already set, nothing is asked and only the tick is
    // refreshed.
    FTask.MailMode = mmAlways;
    if (!RunMailDialog()) FTask.MailMode = mmNone;  // cancelled: unticked again
  }
  ShowMailState();
}

void TRestoreDialog::EditMailSettings() {
  RunMailDialog();
  ShowMailState();
}

// Returns true only when the dialog was accepted. It edits copies, so data and mode change
// together or not at all, and MailChecked can undo its proposal on false.
bool TRestoreDialog::RunMailDialog() {
  TMailData mailData = FTask.MailData;
  TMailMode mode = FTask.MailMode;
  if (!EditMail || !EditMail(TaskTitle(), mailData, mode)) return false;
  FTask.MailData = mailData;
  FTask.MailMode = mode;
  Changed();
  return true;
}

void TRestoreDialog::LoadTask() {
  // A result of 2 stops the loading, so the current task stays in the window.
  if (QuerySaveTask() == 2) return;
  const QString file = ChooseLoadFile ? ChooseLoadFile(TaskFile()) : QString();
  if (!file.isEmpty()) LoadTaskFile(file);
}

void TRestoreDialog::ScheduleCurrentTask() {
  if (!ScheduleTask) return;
  QString file;
  // Scheduling needs a task file. With yes the shown task is saved first, and a save that fails or
  // is cancelled leaves file empty, so nothing is scheduled. Any other answer asks for an existing
  // file, where a cancel has the same effect.
  if (AskYesNo(_("Use current settings?")) == mrYes) {
    if (SaveTask()) file = TaskFile();
  } else {
    file = ChooseLoadFile ? ChooseLoadFile(TaskFile()) : QString();
  }
  if (!file.isEmpty()) ScheduleTask(file);
}

// Returns true when the task was handed to StartTask, which says nothing about how the restore
// ends. False means an entry is missing or no host function is set.
bool TRestoreDialog::StartShownTask() {
  // A task never saved stays changed, so that closing asks to save it.
  if (EditStatus() == esNew) SetEditStatus(esChanged);
  // For FTP the location lies in FTask.FtpPar and the box for it is hidden, so its text is neither
  // tested nor added to the history.
  if (!rbFtp->isChecked()) {
    if (cbSource->currentText().trimmed().isEmpty()) {
      ShowError(_("Please select the location from which to restore files!"));
      return false;
    }
    if (rbtSelect->isChecked() && cbDest->currentText().trimmed().isEmpty()) {
      ShowError(_("Please specify the directory you want to restore"));
      return false;
    }
    const bool was = Loading;
    Loading = true;  // the histories are no change of the task
    UpdateComboHistory(cbSource);
    UpdateComboHistory(cbDest);
    Loading = was;
  }
  if (!StartTask) return false;
  // The host gets the window itself and can read the shown settings with Task.
  StartTask(*this);
  return true;
}

// Chooses the source in one of three ways: the FTP dialog, a folder for separated files, or an
// archive file for the two zip layouts.
void TRestoreDialog::SelectSource() {
  if (rbFtp->isChecked()) {
    TFtpParams params = FTask.FtpPar;
    if (EditFtp && EditFtp(params)) {
      FTask.FtpPar = params;
      edtFtp->setText(params.Host);
      Changed();
    }
    return;
  }
  // A location given by volume label is looked for first; a choice on that
  // volume keeps the label form.
  QString path = cbSource->currentText(), label;
  // Two results matter below. With 1 a choice on the same volume is turned back into the label
  // form; with 2 the path is no use as a starting point, so the folder dialog begins in
  // DocumentsDir, as it does for an empty location.
  const qint32 volume = ExpandVolumePath(path, label, true);
  const auto keepLabel = [&](const QString &Chosen) {
    // A cancelled file dialog gives an empty string, which must pass through unchanged and not
    // become a path with just a label. A choice on another drive also stays as it is, since the
    // label would not fit it.
    if (volume == 1 && !Chosen.isEmpty() && DriveOfPath(Chosen) == DriveOfPath(path))
      return MakeVolumePath(Chosen, label);
    return Chosen;
  };
  if (FTask.RestMode == rlSeparate) {
    QString folder =
        volume == 2 || path.isEmpty() ? DocumentsDir : NearestExistingDir(path, DocumentsDir);
    if (!SelectFolder(_("Select directory from which to restore files"), true, true, DocumentsDir,
                      folder))
      return;
    folder = keepLabel(folder);
    AddComboHistory(cbSource, folder);
    cbSource->setEditText(folder);
    return;
  }
  // path is a zip archive here, so the dialog opens in the folder that holds it.
  const QString start = path.isEmpty() ? FLastSource : QFileInfo(path).absolutePath();
  const QString file = QFileDialog::getOpenFileName(
      this,
      FTask.RestMode == rlZipPerDir ? _("Select zip archive in root folder for restore")
                                    : _("Select zip archive for restore"),
      start, _("Zip archives") + QStringLiteral(" (*.zip);;") + _("all") + QStringLiteral(" (*)"));
  cbSource->setEditText(keepLabel(file));  // cancelling empties the location
}

void TRestoreDialog::ToggleSourceVolume() {
  if (!ToggleVolume) return;
  const QString other = ToggleVolume(cbSource->currentText());
  // An empty answer means there is no other form, and the location stays. A new text marks the
  // task changed through editTextChanged.
  if (!other.isEmpty()) cbSource->setEditText(other);
}

void TRestoreDialog::EditSourceAccount() {
  if (!EditAccount) return;
  // Account and password have no control in the window. They are edited as copies, stored in FTask
  // on acceptance and returned by Task from there, so Changed has to be called by hand.
  QString account = FTask.UserAccount, pwd = FTask.UserPwd;
  if (!EditAccount(
          _("User account for connection to") + QLatin1Char('\n') + cbSource->currentText(),
          account, pwd))
    return;
  FTask.UserAccount = account;
  FTask.UserPwd = pwd;
  Changed();
}
