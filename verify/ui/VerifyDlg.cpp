/*
 * Drives the window that sets up a check of backed-up files and moves a TVerifyTask between its
 * controls and FTask. SetTask spreads a task over the controls, and Task starts from FTask and
 * overlays what the controls show, so settings without a control of their own, such as the layout,
 * FTP parameters, password and root folder of the zips, survive in FTask. SetVerifyMode,
 * SetSourceKind and UpdateTargetState keep the visible and enabled controls in step with layout,
 * location and target. The Prepare methods and the reading methods build a complete task first and
 * then pass it through SetTask. Loading is held during SetTask, so filling the controls does not
 * open a selection dialog.
 */
#include "VerifyDlg.h"

#include "CvUtils.h"
#include "CvUtilsUi.h"
#include "ExtSysUtils.h"
#include "ListUtilsUi.h"
#include "PlaceHolders.h"
#include "WinUtils.h"
#include "FileAgeBox.h"
#include "FilterDlg.h"
#include "FtpSettings.h"
#include "IniFileUtils.h"
#include "NewPwdDlg.h"
#include "Translation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QToolButton>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The values are matched to the fields of TToolWindowKind by position, so their order must follow
// that type.
const TToolWindowKind VerifyKind = {"Verify backed-up files",
                                    "Load verify task",
                                    "Save verify task",
                                    "Verify tasks|*.%s",
                                    "vfj",
                                    "Verify task",
                                    "Verify files",
                                    paVerify,
                                    "cv-verify.html",
                                    taVerify};

}  // namespace

// Builds the controls from top to bottom, connects them and then loads a start task. SetTask
// touches nearly every control, so a new one must be created above that call.
TVerifyDialog::TVerifyDialog(QWidget *parent)
    : TTaskWindowOf(VerifyKind, WriteVerifyTaskFile, WriteVerifyWindowState, parent) {
  setObjectName(QStringLiteral("VerifyDialog"));
  // A replaceable hook: it receives the current password, may change it and returns whether the
  // change counts. EditFixedPassword does nothing when the hook is empty.
  EditPassword = [](QString &Pwd) {
    return GetNewPassword(_("Use fixed password"), Pwd, true, false,
                          ProgramSettings.OtherSettings.MinPwdLength);
  };
  auto *top = new QGridLayout(this);

  const TLocationParts from = MakeLocationGroup(
      _("Backup to be verified"), _("FTP server directory"), _("Select backup directory"));
  rbLocal = from.Local;
  rbFtp = from.Ftp;
  cbSource = from.Box;
  cbSource->setObjectName(QStringLiteral("cbSource"));
  edtFtp = from.FtpAddress;
  btSource = from.Select;
  auto *lay = new QHBoxLayout;
  rbSeparate = AddRadio(_("Separated files"), lay, from.Group);
  rbZipPerDir = AddRadio(_("Zip archives per directory"), lay, from.Group);
  rbSingleZip = AddRadio(_("Single zip archive"), lay, from.Group);
  lay->addStretch(1);
  from.Layout->addLayout(lay);
  top->addWidget(from.Group, 0, 0, 1, 2);

  auto *with = new QGroupBox(_("Compare with"), this);
  auto *withL = new QVBoxLayout(with);
  auto *target = new QHBoxLayout;
  rbtOrigin = AddRadio(_("Source directory"), target, with);
  rbtSelect = AddRadio(_("Selected directory"), target, with);
  bbtDriveId = new QPushButton(_("Settings"), with);
  bbtDriveId->setObjectName(QStringLiteral("bbtDriveId"));
  target->addWidget(bbtDriveId);
  target->addStretch(1);
  withL->addLayout(target);
  auto *dest = new QHBoxLayout;
  cbDest = new QComboBox(with);
  cbDest->setEditable(true);
  btDest = new QPushButton(_("Select"), with);
  dest->addWidget(cbDest, 1);
  dest->addWidget(btDest);
  withL->addLayout(dest);
  UnpackCB = new QCheckBox(_("Examine compressed single files"), with);
  cbDecrypt = new QCheckBox(_("No decryption of *.enc files"), with);
  btnPassword = new QPushButton(_("Password"), with);
  btnPassword->setObjectName(QStringLiteral("btnPassword"));
  btnPassword->setToolTip(_("Use fixed password"));
  auto *opts = new QHBoxLayout;
  opts->addWidget(UnpackCB);
  opts->addWidget(cbDecrypt);
  opts->addStretch(1);
  opts->addWidget(btnPassword);
  withL->addLayout(opts);
  top->addWidget(with, 1, 0, 1, 2);

  gbAge = new TFileAgeBox(this);
  top->addWidget(gbAge, 2, 0, 2, 1);

  top->addWidget(MakeLabelGroup(_("File filter"), FilterText, FilterBtn), 2, 1);
  gbSec = MakeSecCopyGroup(_("Exclude security copies from verification"), laBakSec, laSyncSec,
                           btnBakCopies);
  top->addWidget(gbSec, 3, 1);

  top->addWidget(LogMailBox(), 4, 0, 1, 2);
  bbtStart->setText(_("Verify files"));
  top->addLayout(ButtonRow(), 5, 0, 1, 2);

  // Radio buttons with the same parent exclude each other in Qt. The layout buttons share their
  // box with the local/FTP pair, so without a group of their own, picking a layout could clear the
  // location choice.
  for (const auto &set :
       {std::initializer_list<QRadioButton *>{rbSeparate, rbZipPerDir, rbSingleZip},
        {rbtOrigin, rbtSelect}}) {
    auto *g = new QButtonGroup(this);
    for (QRadioButton *r : set) g->addButton(r);
  }

  // Connected to clicked, which setChecked does not emit. SetTask and SetVerifyMode can therefore
  // check buttons without running these handlers again.
  connect(rbSeparate, &QRadioButton::clicked, this, [this] { SetVerifyMode(vlSeparate, false); });
  connect(rbZipPerDir, &QRadioButton::clicked, this, [this] { SetVerifyMode(vlZipPerDir, false); });
  connect(rbSingleZip, &QRadioButton::clicked, this, [this] { SetVerifyMode(vlSingleZip, false); });
  connect(rbLocal, &QRadioButton::clicked, this, [this] { ChooseSourceKind(false); });
  connect(rbFtp, &QRadioButton::clicked, this, [this] { ChooseSourceKind(true); });
  connect(bbtDriveId, &QPushButton::clicked, this, &TVerifyDialog::EditDriveId);
  connect(btnPassword, &QPushButton::clicked, this, &TVerifyDialog::EditFixedPassword);
  connect(btSource, &QPushButton::clicked, this, &TVerifyDialog::SelectSource);
  connect(btDest, &QPushButton::clicked, this, &TVerifyDialog::SelectDest);
  for (QRadioButton *r : {rbtOrigin, rbtSelect})
    connect(r, &QRadioButton::clicked, this, [this] {
      UpdateTargetState();
      Changed();
    });
  for (QCheckBox *c : {UnpackCB, cbDecrypt})
    connect(c, &QCheckBox::clicked, this, &TVerifyDialog::Changed);
  connect(cbSource, &QComboBox::editTextChanged, this, &TVerifyDialog::Changed);
  connect(cbDest, &QComboBox::editTextChanged, this, &TVerifyDialog::Changed);
  // The age mode goes into FTask at once, while the count and the date are read from their
  // controls when Task is called.
  connect(gbAge, &TFileAgeBox::AgeModeChanged, this, [this] {
    FTask.AgeMode = gbAge->AgeMode();
    Changed();
  });
  connect(gbAge, &TFileAgeBox::ValueChanged, this, &TVerifyDialog::Changed);
  ConnectFilterAndSecCopies();

  TVerifyTask start;
  start.Origin = true;
  SetTask(start);
  // Set after SetTask so that an untouched window counts as saved.
  SetEditStatus(esSaved);
}

TVerifyDialog::~TVerifyDialog() { SaveToIni(); }

// Returns the task as it stands in the window. It changes nothing, so callers can alter the copy
// and hand it back through SetTask.
TVerifyTask TVerifyDialog::Task() const {
  TVerifyTask t = FTask;
  t.Source = cbSource->currentText();
  t.VfFtp = rbFtp->isChecked();
  // A single zip is compared with the selected directory, so Origin is false there whatever the
  // hidden button says.
  t.Origin = rbtOrigin->isChecked() && t.VerifyMode != vlSingleZip;
  t.DestDir = cbDest->currentText();
  t.UnCompress = UnpackCB->isChecked();
  t.NoDecrypt = cbDecrypt->isChecked();
  t.AgeMode = gbAge->AgeMode();
  t.TimeCount = gbAge->reCount->value();
  t.Date = gbAge->dpDate->date();
  // The root folder belongs to the layout with a zip per directory. FTask keeps it while the user
  // tries other layouts, but the returned task does not carry it.
  if (t.VerifyMode != vlZipPerDir) t.ZipBase.clear();
  return t;
}

// Replaces the whole of FTask, so anything written to FTask directly must come after this call, as
// PrepareCommon and PrepareNew do.
void TVerifyDialog::SetTask(const TVerifyTask &ATask) {
  // The former value is put back at the end instead of false, so a caller that is itself loading
  // stays in that state.
  const bool was = Loading;
  Loading = true;
  FTask = ATask;
  cbSource->setEditText(ATask.Source);
  (ATask.Origin ? rbtOrigin : rbtSelect)->setChecked(true);
  cbDest->setEditText(ATask.DestDir);
  UnpackCB->setChecked(ATask.UnCompress);
  cbDecrypt->setChecked(ATask.NoDecrypt);
  // Keeps the count within 1 to 999: a stored 0 shows as 1, and 1500 shows as 999. An invalid date
  // shows as today.
  gbAge->reCount->setValue(qBound(1, ATask.TimeCount, 999));
  gbAge->dpDate->setDate(ATask.Date.isValid() ? ATask.Date : QDate::currentDate());
  gbAge->SetAgeMode(ATask.AgeMode);
  // Both calls rely on FTask being replaced above, because each reads the other's setting to
  // decide whether the security copies box is shown.
  SetSourceKind(ATask.VfFtp);
  SetVerifyMode(ATask.VerifyMode, true);
  // The layout may have chosen the target; the task's own choice counts.
  if (ATask.VerifyMode != vlSingleZip) (ATask.Origin ? rbtOrigin : rbtSelect)->setChecked(true);
  bbtDriveId->setToolTip(SafeFormat(_("Drive identifier = %s"), {ATask.DriveIdent}));
  UpdateTargetState();
  ShowFilter();
  ShowSecCopies();
  ShowPassword();
  ShowLogAndMail();
  Loading = was;
}

// Switches the layout and everything that depends on it. NoChange is true when a task is being
// loaded and false when the user clicks, in which case the change is reported.
void TVerifyDialog::SetVerifyMode(TVerifyLayout Value, bool NoChange) {
  FTask.VerifyMode = Value;
  (Value == vlSeparate    ? rbSeparate
   : Value == vlZipPerDir ? rbZipPerDir
                          : rbSingleZip)
      ->setChecked(true);
  const bool separate = Value == vlSeparate;
  rbtOrigin->setVisible(Value != vlSingleZip);
  rbtSelect->setVisible(Value != vlSingleZip);
  bbtDriveId->setVisible(Value != vlSingleZip);
  UnpackCB->setVisible(separate);
  cbDecrypt->setVisible(separate);
  btnPassword->setVisible(true);
  // FTP goes with separated files alone. SetSourceKind keeps the other half of this rule by
  // disabling both zip layouts while FTP is chosen.
  rbFtp->setEnabled(separate);
  gbSec->setVisible(separate && !FTask.VfFtp);
  if (!separate) {
    // The box is hidden for zip layouts, so it is cleared to keep an invisible choice out of the
    // task.
    cbDecrypt->setChecked(false);
    rbtSelect->setChecked(true);
    // A hidden window (a run without the dialog) leaves the location: the
    // run reports a missing archive.
    if (!Loading && isVisible() && !QFileInfo(cbSource->currentText()).isFile()) SelectSource();
  } else {
    // Separated files lie in a folder: an archive as location leaves its folder.
    const QString src = cbSource->currentText();
    // With "D:/bak/set.zip" the suffix is "zip", so the location becomes "D:/bak". An empty
    // location stays empty.
    if (!src.isEmpty() && !QFileInfo(src).suffix().isEmpty())
      cbSource->setEditText(QFileInfo(src).path());
  }
  UpdateTargetState();
  if (!NoChange) Changed();
}

// Shows the controls for a local or an FTP location without asking or reporting a change;
// ChooseSourceKind does both for a click.
void TVerifyDialog::SetSourceKind(bool Ftp) {
  FTask.VfFtp = Ftp;
  (Ftp ? rbFtp : rbLocal)->setChecked(true);
  edtFtp->setText(GetFtpUrl(FTask.FtpPar));
  rbZipPerDir->setEnabled(!Ftp);
  rbSingleZip->setEnabled(!Ftp);
  cbSource->setVisible(!Ftp);
  edtFtp->setVisible(Ftp);
  itAccount->setEnabled(!Ftp);
  itVolume->setEnabled(!Ftp);
  // The same condition as in SetVerifyMode, so the result does not depend on which of the two runs
  // last.
  gbSec->setVisible(!Ftp && FTask.VerifyMode == vlSeparate);
  btSource->setToolTip(Ftp ? _("Select FTP server directory") : _("Select backup directory"));
}

void TVerifyDialog::ChooseSourceKind(bool Ftp) {
  // The settings are asked for when going from local to FTP, not when FTP is clicked again.
  const bool previous = FTask.VfFtp;
  // Cancelling the FTP settings leaves the location as it was.
  if (Ftp && !previous && !AskFtpSettings(FTask.FtpPar)) Ftp = previous;
  // Needed after a cancel too: the click has already checked the FTP button, and this checks the
  // local one again.
  SetSourceKind(Ftp);
  if (Ftp != previous) Changed();
}

// The directory box and its button serve a selected directory, the drive identifier serves the
// source directory, so one side is enabled at a time. A single zip counts as selected.
void TVerifyDialog::UpdateTargetState() {
  const bool select = rbtSelect->isChecked() || FTask.VerifyMode == vlSingleZip;
  cbDest->setEnabled(select);
  btDest->setEnabled(select);
  bbtDriveId->setEnabled(!select);
}

void TVerifyDialog::EditDriveId() { EditDriveIdOf(FTask.DriveIdent, bbtDriveId); }

void TVerifyDialog::EditFixedPassword() {
  // Edited as a copy, so a cancelled dialog leaves the task's password alone.
  QString pwd = FTask.DefPwd;
  if (!EditPassword || !EditPassword(pwd)) return;
  FTask.DefPwd = pwd;
  ShowPassword();
  Changed();
}

// The icon tells whether a fixed password is set, never what it is.
void TVerifyDialog::ShowPassword() {
  btnPassword->setIcon(style()->standardIcon(
      FTask.DefPwd.isEmpty() ? QStyle::SP_DialogNoButton : QStyle::SP_DialogApplyButton));
}

QPair<QString, QString> TVerifyDialog::FilterTitles() const {
  return {_("Filter for filenames"), _("Verify files")};
}

void TVerifyDialog::AdjustSecCopies() {
  // Both kinds of copies are always passed over.
  FTask.BakSec.Selection = TSecSelections{ssDirs, ssFiles};
  FTask.SyncSec.Selection = TSecSelections{ssDirs, ssFiles};
}

// Picks the location in the way the layout needs: the FTP settings, a folder, one archive, or a
// root folder followed by an archive.
void TVerifyDialog::SelectSource() {
  if (rbFtp->isChecked()) {
    EditFtpSettingsOf(edtFtp);
    return;
  }
  QString path = cbSource->currentText();
  if (FTask.VerifyMode == vlSeparate) {
    if (SelectLocationFolder(_("Select directory for verification"), path))
      cbSource->setEditText(path);
    return;
  }
  QString folder = QFileInfo(ResolveVolumePath(path, false)).absolutePath();
  if (FTask.VerifyMode == vlZipPerDir) {
    // The dialog starts at the root folder chosen earlier if it still exists, otherwise at the
    // folder of the current archive.
    folder = QFileInfo(FTask.ZipBase).isDir() ? FTask.ZipBase : folder;
    if (!SelectLocationFolder(_("Select directory for verification"), folder)) return;
    // Stored before the archive is chosen, so the new root folder stays even if the file dialog is
    // cancelled.
    FTask.ZipBase = folder;
  }
  const QString file = QFileDialog::getOpenFileName(
      this,
      FTask.VerifyMode == vlZipPerDir ? _("Select zip archive in root folder for verification")
                                      : _("Select zip archive for verification"),
      ResolveVolumePath(folder, false),
      _("Zip archives") + QStringLiteral(" (*.zip);;") + _("all") + QStringLiteral(" (*)"));
  cbSource->setEditText(file);  // cancelling empties the location
  // The root folder has no control that would signal a change. If the same archive is picked
  // again, the location text stays equal, and this call alone reports the new root.
  Changed();
}

void TVerifyDialog::SelectDest() {
  QString path = cbDest->currentText();
  if (SelectLocationFolder(_("Select directory for verification"), path))
    AddToHistoryCombo(cbDest, path);
}

// Reads into a copy, so a file that cannot be read leaves the window as it was.
bool TVerifyDialog::ReadTask(const QString &FileName, QString &Error) {
  TVerifyTask t = Task();
  // A file without a password leaves none from the task before.
  t.DefPwd.clear();
  if (!ReadVerifyTaskFile(FileName, t, &Error)) return false;
  SetTask(t);
  ShowSecCopies();
  // Qt lowers a date above the new maximum, so a later date from the file ends up as today.
  gbAge->dpDate->setMaximumDate(QDate::currentDate());
  return true;
}

// Goes back to the parked task, but without its fixed password and with mailing switched off.
void TVerifyDialog::PutBackOwnSettings() {
  TVerifyTask own = FParked;
  own.DefPwd.clear();
  own.MailMode = mmNone;
  SetTask(own);
  ShowSecCopies();
}

void TVerifyDialog::ReadOwnState(const TMemIniFile &Ini) {
  TVerifyTask t = Task();
  ReadVerifyWindowState(Ini, t);
  // Whatever was stored, the window starts with the source directory as target and without a root
  // folder for zips.
  t.Origin = true;
  t.ZipBase.clear();
  SetTask(t);
  if (!t.Source.isEmpty()) AddToHistoryCombo(cbSource, t.Source);
}

QList<QPair<QComboBox *, QString>> TVerifyDialog::HistoryBoxes() const {
  return {{cbSource, QStringLiteral("VSource")}, {cbDest, QStringLiteral("VDestination")}};
}

// Forgets the fixed password held in FTask, so it is not carried into the next use of the window.
void TVerifyDialog::Closed() { FTask.DefPwd.clear(); }

// ---- What the entry points prepare ------------------------------------------------------

void TVerifyDialog::PrepareCommon(const QString &BuTask, const QString &DriveId) {
  SetBackupTask(BuTask);
  // Written straight into FTask, so this method has to run after SetTask, which would overwrite
  // it.
  FTask.DriveIdent = WithDriveMark(DriveId);
  SetCaption(QString());
  setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - ") +
                 _("Verify backed-up files"));
  gbAge->dpDate->setMaximumDate(QDate::currentDate());
}

// Derives a verify task from the backup task and hands it to PrepareFtp or PrepareDir, depending
// on where the backup lies.
void TVerifyDialog::PrepareNew(const QString &BuTask) {
  const TVerifyTask t = VerifyTaskFromBackupTask(BuTask);
  if (t.VfFtp)
    PrepareFtp(t.FtpPar, BuTask, t.DestDir, t.DriveIdent);
  else
    PrepareDir(BuTask, t.Source, t.ZipBase, t.DestDir, t.DriveIdent,
               t.VerifyMode == vlSeparate    ? 0
               : t.VerifyMode == vlSingleZip ? 4
                                             : 6,
               t.UnCompress);
  // The parameters of the two methods do not cover the account and the security copies, so these
  // are added once their SetTask is done.
  Loading = true;
  FTask.UserAccount = t.UserAccount;
  FTask.UserPwd = t.UserPwd;
  FTask.BakSec = t.BakSec;
  FTask.SyncSec = t.SyncSec;
  ShowSecCopies();
  Loading = false;
  SetEditStatus(esNew);
}

// Starts from the window's current task and resets what must not carry over, such as password,
// mail, filter and age. DestMode is the number of a TDestMethod, from which the layout is derived.
void TVerifyDialog::PrepareDir(const QString &BuTask, const QString &ASource, const QString &ABase,
                               const QString &ADest, const QString &DriveId, qint32 DestMode,
                               bool UnComp) {
  BeginNewTask();
  TVerifyTask t = Task();
  ResetFtpParams(t.FtpPar);
  t.ProtMode = GetToolLogMode(8);
  t.TaskLogName.clear();
  t.MailMode = mmNone;
  t.DefPwd.clear();
  t.VfFtp = false;
  // An empty source keeps the location already in the window.
  if (!ASource.isEmpty()) t.Source = CutAtPlaceholder(ASource);
  t.ZipBase = ABase;
  const TDestMethod method = TDestMethod(DestMode);
  t.VerifyMode = SeparateFiles(method)   ? vlSeparate
                 : ArchivePerRun(method) ? vlSingleZip
                                         : vlZipPerDir;
  // Without a destination the backup is compared with its source directory; with one, that
  // directory becomes the target. The previous directory text stays in the box in the first case.
  t.Origin = ADest.isEmpty();
  if (!ADest.isEmpty()) t.DestDir = ADest;
  t.UnCompress = UnComp;
  t.Filter = TTextFilter(true);
  t.AgeMode = raAll;
  SetTask(t);
  if (!ASource.isEmpty()) AddToHistoryCombo(cbSource, t.Source);
  if (!ADest.isEmpty()) AddToHistoryCombo(cbDest, ADest);
  PrepareCommon(BuTask, DriveId);
  // Comes last because filling the history boxes after SetTask can signal edits, and the task
  // should still count as new.
  SetEditStatus(esNew);
}

// The FTP counterpart of PrepareDir. The layout is fixed to separated files, the one that
// SetSourceKind leaves enabled for FTP.
void TVerifyDialog::PrepareFtp(const TFtpParams &AFtpPar, const QString &BuTask,
                               const QString &ADest, const QString &DriveId) {
  BeginNewTask();
  TVerifyTask t = Task();
  t.FtpPar = AFtpPar;
  t.FtpPar.CaseMode = tcNone;
  t.FtpPar.Directory = CutAtPlaceholder(t.FtpPar.Directory);
  t.ProtMode = GetToolLogMode(8);
  t.TaskLogName.clear();
  t.MailMode = mmNone;
  t.DefPwd.clear();
  t.VfFtp = true;
  t.VerifyMode = vlSeparate;
  t.Origin = ADest.isEmpty();
  if (!ADest.isEmpty()) t.DestDir = ADest;
  t.Filter = TTextFilter(true);
  t.AgeMode = raAll;
  SetTask(t);
  if (!ADest.isEmpty()) AddToHistoryCombo(cbDest, ADest);
  PrepareCommon(BuTask, DriveId);
  SetEditStatus(esNew);
}

bool TVerifyDialog::PrepareTask(const QString &VerFile) {
  // The task's fixed password stays with it: a save writes it back, and
  // unattended verifies of encrypted files need it.
  return LoadTaskFile(VerFile);
}
