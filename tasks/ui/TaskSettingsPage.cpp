/*
 * Builds the settings page of the task editor and keeps its controls in step with the task model
 * held by the form. A click handler writes the choice into the model, then a refresh normalises
 * the model by the option rules and sets the controls from it, so one click can change or undo
 * other settings. UpdateSettingsPage is the wide refresh: it runs UpdateOptionStates first, then
 * settles the zip name, the archive size and the archive-bit boxes. A changed method also has the
 * sources checked and the destination shown again.
 */
#include "TaskSettingsPage.h"

#include "BackupForm.h"
#include "ConfirmDeleteDlg.h"
#include "CvUtilsUi.h"
#include "DestinationPanel.h"
#include "EditorWidgets.h"
#include "IconButtons.h"
#include "ImageLoader.h"
#include "NewPwdDlg.h"
#include "NumberUtils.h"
#include "OtherOptionsPage.h"
#include "PlaceHoldersUi.h"
#include "PwdDlg.h"
#include "SelectFromListDlg.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "TaskChecks.h"
#include "TaskOptions.h"
#include "TextEntryDlg.h"
#include "TimeCompareDlg.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Positions in the icon list made at the start of the constructor; both must keep the same order.
enum : int { imgPassword, imgList, imgPlaceholder };

// DestMode is cast straight to TDestMethod, so the numbers 0 to 7 passed by the constructor, the
// order in MethodRadio and the enumeration have to agree.
QRadioButton *MethodButton(int DestMode, const char *Name) {
  auto *b = new QRadioButton(DestModeCaption(TDestMethod(DestMode)));
  b->setObjectName(QLatin1String(Name));
  return b;
}

QCheckBox *Box(const QString &Caption, const char *Name, const QString &Hint = QString()) {
  auto *b = new QCheckBox(Caption);
  b->setObjectName(QLatin1String(Name));
  if (!Hint.isEmpty()) b->setToolTip(Hint);
  return b;
}

// A check box shows its setting, enabled as the rules say.
void ShowBox(QCheckBox *Box, bool Checked, bool Enabled) {
  // setChecked emits no clicked signal, so showing a value does not run the handler that stores
  // it.
  Box->setChecked(Checked);
  Box->setEnabled(Enabled);
}

// ShowZipSize and SetMaxZipSize parse these texts with TryStrToSize, so an entry must stay
// readable for it. In the combo box they follow "unlimited", which puts "10 MiB" at index 1.
const QString ZipSizeItems[] = {QStringLiteral("10 MiB"),  QStringLiteral("100 MiB"),
                                QStringLiteral("250 MiB"), QStringLiteral("650 MiB"),
                                QStringLiteral("2 GiB"),   QStringLiteral("4 GiB")};

}  // namespace

// Creates the controls first and connects them last. No task values are shown here; that is left
// to the Show and Update methods. The form's task must exist already, because the connections
// below keep pointers to its fields.
TTaskSettingsPage::TTaskSettingsPage(TBackupForm *Form) : FForm(Form) {
  setObjectName(QStringLiteral("tsSettings"));
  imlSettings = new TSvgIconList(
      {QStringLiteral("password"), QStringLiteral("list"), QStringLiteral("placeholder")}, 16,
      this);
  LoadDefaultSvgIcons({imlSettings});
  auto *layout = new QGridLayout(this);

  gbDestMode = new QGroupBox(_("Backup method"));
  gbDestMode->setObjectName(QStringLiteral("gbDestMode"));
  gbDestMode->setToolTip(_("Select method how to backup files"));
  gbDestMode->setFocusPolicy(Qt::TabFocus);
  auto *method = new QVBoxLayout(gbDestMode);
  auto *pages = new QHBoxLayout;
  rbSingle = new QRadioButton(SeparateFilesCaption());
  rbSingle->setObjectName(QStringLiteral("rbSingle"));
  rbZip = new QRadioButton(ZipArchivesCaption());
  rbZip->setObjectName(QStringLiteral("rbZip"));
  rbSingle->setChecked(true);
  pages->addWidget(rbSingle);
  pages->addWidget(rbZip);
  pages->addStretch(1);
  method->addLayout(pages);
  pcMethod = new QStackedWidget;
  pcMethod->setObjectName(QStringLiteral("pcMethod"));
  tsSingle = new QWidget;
  tsSingle->setObjectName(QStringLiteral("tsSingle"));
  auto *single = new QGridLayout(tsSingle);
  rbDrives = MethodButton(0, "rbDrives");
  rbOrigin = MethodButton(1, "rbOrigin");
  rbOneDir = MethodButton(2, "rbOneDir");
  rbRoot = MethodButton(3, "rbRoot");
  laRecomMode = new QLabel(_("(recommended)"));
  rbDrives->setChecked(true);
  single->addWidget(rbDrives, 0, 0);
  single->addWidget(laRecomMode, 0, 1);
  single->addWidget(rbOrigin, 1, 0);
  // Method 3 stands above method 2 on the page, so a row is not a method number.
  single->addWidget(rbRoot, 2, 0);
  single->addWidget(rbOneDir, 3, 0);
  tsZip = new QWidget;
  tsZip->setObjectName(QStringLiteral("tsZip"));
  auto *zip = new QVBoxLayout(tsZip);
  rbOneZip = MethodButton(4, "rbOneZip");
  rbZipRoot = MethodButton(5, "rbZipRoot");
  rbZipDir = MethodButton(6, "rbZipDir");
  rbZipOrg = MethodButton(7, "rbZipOrg");
  // Radio buttons exclude each other among the children of one parent. Each page therefore keeps
  // its own choice: rbOneZip is checked here while rbDrives stays checked on the other page.
  // MethodPageClick depends on this when it reads the method of the page being opened.
  rbOneZip->setChecked(true);
  for (QRadioButton *b : {rbOneZip, rbZipRoot, rbZipDir, rbZipOrg}) zip->addWidget(b);
  pcMethod->addWidget(tsSingle);
  pcMethod->addWidget(tsZip);
  method->addWidget(pcMethod);

  gbBackupMode = new QGroupBox(_("Backup mode"));
  gbBackupMode->setObjectName(QStringLiteral("gbBackupMode"));
  gbBackupMode->setToolTip(_("Select backup mode"));
  auto *mode = new QGridLayout(gbBackupMode);
  BuModeCB = new QComboBox;
  BuModeCB->setObjectName(QStringLiteral("BuModeCB"));
  BuModeCB->setToolTip(_("Backup mode"));
  // The position of an entry is the mode number: 0 update, 1 full, 2 differential, 3 incremental.
  // The table in BuModeCBCloseUp uses the same order, so the two must be changed together.
  BuModeCB->addItems({_("Update"), _("Full (new)"), _("Differential"), _("Incremental")});
  laArchiveBit = new QLabel(_("Archive bit:"));
  UseArchivCB = Box(_("Use"), "UseArchivCB", _("Use archive bit"));
  ResArchivCB = Box(_("Reset"), "ResArchivCB", _("Reset archive bit"));
  cbArchFile = Box(_("Only files with archive bit set"), "cbArchFile");
  btnCompare = new IconButton(_("Comparison settings"));
  btnCompare->setObjectName(QStringLiteral("btnCompare"));
  btnCompare->setToolTip(_("Settings for timestamp and size comparison of files"));
  mode->addWidget(BuModeCB, 0, 0, 1, 3);
  mode->addWidget(laArchiveBit, 1, 0);
  mode->addWidget(UseArchivCB, 1, 1);
  mode->addWidget(ResArchivCB, 1, 2);
  mode->addWidget(cbArchFile, 2, 0, 1, 3);
  mode->addWidget(btnCompare, 3, 0, 1, 3);

  gbOther = new QGroupBox(_("Miscellaneous"));
  gbOther->setObjectName(QStringLiteral("gbOther"));
  gbOther->setFocusPolicy(Qt::TabFocus);
  auto *other = new QGridLayout(gbOther);
  cbCreationTime = Box(_("Copy creation time"), "cbCreationTime",
                       _("Copy creation and last write times of files"));
  cbCopySummary = Box(_("Copy document summary"), "cbCopySummary",
                      _("Available only on destinations that keep extended attributes"));
  cbSourceDelete = Box(_("Delete source files after backup"), "cbSourceDelete",
                       _("Backed-up files will be moved to Trash after successful backup"));
  cbDelDir = Box(_("Delete empty directories at destination"), "cbDelDir");
  cbVerify = Box(_("Verify copied files"), "cbVerify");
  cbCopyPerms = Box(_("Copy file permissions"), "cbCopyPerms",
                    _("Available only on destinations that keep permissions (not FAT or exFAT)"));
  cbAltStreams = Box(_("Copy extended attributes"), "cbAltStreams",
                     _("Available only on destinations that keep extended attributes"));
  cbResetArcBit = Box(_("Reset archive bit at destination"), "cbResetArcBit");
  bbDriveId = new IconSpeedButton;
  bbDriveId->setObjectName(QStringLiteral("bbDriveId"));
  bbDriveId->setFixedSize(28, 28);
  bbDriveId->setFocusPolicy(Qt::StrongFocus);
  bbDriveId->SetCaption(QStringLiteral("?"));
  // One column: two side by side make the page wider than the editor.
  int row = 0;
  for (QCheckBox *b : {cbCreationTime, cbCopySummary, cbAltStreams, cbCopyPerms, cbResetArcBit,
                       cbSourceDelete, cbDelDir, cbVerify})
    other->addWidget(b, row++, 0);
  other->addWidget(bbDriveId, row, 0, Qt::AlignLeft);

  gbProcess = new QGroupBox(_("File processing"));
  gbProcess->setObjectName(QStringLiteral("gbProcess"));
  gbProcess->setToolTip(_("Settings for file compression"));
  gbProcess->setFocusPolicy(Qt::TabFocus);
  auto *process = new QVBoxLayout(gbProcess);
  pnCrypt = new QWidget;
  pnCrypt->setObjectName(QStringLiteral("pnCrypt"));
  pnCrypt->setToolTip(_("Settings for encryption"));
  auto *crypt = new QHBoxLayout(pnCrypt);
  crypt->setContentsMargins(0, 0, 0, 0);
  cbEncrypt = Box(_("Encrypt files"), "cbEncrypt");
  cbFixPwd = Box(_("Use fixed password"), "cbFixPwd");
  btnCryptPassword = PageButton(imlSettings, imgPassword, _("Enter fixed password for this task"),
                                "btnCryptPassword");
  crypt->addWidget(cbEncrypt);
  crypt->addWidget(cbFixPwd);
  crypt->addWidget(btnCryptPassword);
  crypt->addStretch(1);
  paCompress = new QWidget;
  paCompress->setObjectName(QStringLiteral("paCompress"));
  auto *compress = new QGridLayout(paCompress);
  compress->setContentsMargins(0, 0, 0, 0);
  cbCompress = Box(_("Compress files"), "cbCompress");
  cbZipCompress = Box(_("as zip"), "cbZipCompress");
  lbComp = new QLabel(_("No compression for these types:"));
  NoCompList = new QListWidget;
  NoCompList->setObjectName(QStringLiteral("NoCompList"));
  NoCompList->setToolTip(_("File types not to be compressed"));
  NoCompList->setFlow(QListView::LeftToRight);
  NoCompList->setWrapping(true);
  // The list is for display; the types are chosen with TypBtn.
  NoCompList->setSelectionMode(QAbstractItemView::NoSelection);
  NoCompList->setMaximumHeight(60);
  TypBtn = PageButton(imlSettings, imgList, _("Select file types not to be compressed"), "TypBtn");
  compress->addWidget(cbCompress, 0, 0);
  compress->addWidget(cbZipCompress, 0, 1);
  compress->addWidget(lbComp, 1, 0, 1, 2);
  compress->addWidget(TypBtn, 1, 2);
  compress->addWidget(NoCompList, 2, 0, 1, 3);
  pnZipEnc = new QWidget;
  pnZipEnc->setObjectName(QStringLiteral("pnZipEnc"));
  pnZipEnc->setToolTip(_("Settings for encryption"));
  auto *zipEnc = new QGridLayout(pnZipEnc);
  zipEnc->setContentsMargins(0, 0, 0, 0);
  laEncrypt = new QLabel(_("AES encryption key length"));
  rbEnc128 = new QRadioButton(_("128 bit"));
  rbEnc128->setObjectName(QStringLiteral("rbEnc128"));
  rbEnc256 = new QRadioButton(_("256 bit"));
  rbEnc256->setObjectName(QStringLiteral("rbEnc256"));
  rbEncAuto = new QRadioButton(_("Automatic"));
  rbEncAuto->setObjectName(QStringLiteral("rbEncAuto"));
  rbEncAuto->setChecked(true);
  for (QRadioButton *b : {rbEnc128, rbEnc256, rbEncAuto})
    b->setToolTip(_("AES encryption key length"));
  cbEncNames = Box(_("Encrypt filenames"), "cbEncNames");
  zipEnc->addWidget(laEncrypt, 0, 0, 1, 3);
  zipEnc->addWidget(rbEnc128, 1, 0);
  zipEnc->addWidget(rbEnc256, 1, 1);
  zipEnc->addWidget(rbEncAuto, 1, 2);
  zipEnc->addWidget(cbEncNames, 2, 0, 1, 3);
  pnZip = new QWidget;
  pnZip->setObjectName(QStringLiteral("pnZip"));
  auto *zipBox = new QGridLayout(pnZip);
  zipBox->setContentsMargins(0, 0, 0, 0);
  laZipName = new QLabel(_("Name of zip archive:"));
  ZipNameEdit = new QLineEdit;
  ZipNameEdit->setObjectName(QStringLiteral("ZipNameEdit"));
  ZipNameEdit->setToolTip(_("Name of zip archive:"));
  PhZipBtn = PageButton(imlSettings, imgPlaceholder, _("Insert placeholder"), "PhZipBtn");
  Label30 = new QLabel(_("Maximum size:"));
  cbZipSize = new QComboBox;
  cbZipSize->setObjectName(QStringLiteral("cbZipSize"));
  cbZipSize->setToolTip(_("Maximum size:"));
  cbZipSize->setEditable(true);
  // Without this, Enter would add the typed size to the list as a new item. Typed sizes go to the
  // task through SetMaxZipSize instead.
  cbZipSize->setInsertPolicy(QComboBox::NoInsert);
  cbZipSize->addItem(_("unlimited"));
  for (const QString &item : ZipSizeItems) cbZipSize->addItem(item);
  zipBox->addWidget(laZipName, 0, 0, 1, 2);
  zipBox->addWidget(ZipNameEdit, 1, 0);
  zipBox->addWidget(PhZipBtn, 1, 1);
  zipBox->addWidget(Label30, 2, 0);
  zipBox->addWidget(cbZipSize, 3, 0);
  process->addWidget(pnCrypt);
  process->addWidget(paCompress);
  process->addWidget(pnZipEnc);
  process->addWidget(pnZip);
  process->addStretch(1);

  gbVss = new QGroupBox;
  gbVss->setObjectName(QStringLiteral("gbVss"));
  auto *vss = new QHBoxLayout(gbVss);
  cbUseVss = Box(_("Use snapshots (btrfs/LVM)"), "cbUseVss");
  vss->addWidget(cbUseVss);

  layout->addWidget(gbDestMode, 0, 0);
  layout->addWidget(gbBackupMode, 0, 1);
  layout->addWidget(gbOther, 1, 0);
  layout->addWidget(gbProcess, 1, 1, 2, 1);
  layout->addWidget(gbVss, 2, 0);
  layout->setRowStretch(3, 1);

  // The handlers use clicked, not toggled. Toggled would also fire when a refresh calls setChecked
  // and for the radio that loses its mark, and each of these would be stored as a choice of the
  // user.
  connect(rbSingle, &QRadioButton::clicked, this, [this] { MethodPageClick(false); });
  connect(rbZip, &QRadioButton::clicked, this, [this] { MethodPageClick(true); });
  for (int m = 0; m < 8; ++m)
    connect(MethodRadio(m), &QRadioButton::clicked, this, [this, m] { MethodClick(m); });
  connect(BuModeCB, &QComboBox::activated, this, [this](int Index) { BuModeCBCloseUp(Index); });
  for (QCheckBox *b : {UseArchivCB, ResArchivCB, cbArchFile})
    connect(b, &QCheckBox::clicked, this, [this] { ArchiveBoxClick(); });
  connect(btnCompare, &QPushButton::clicked, this, [this] { DstBtnClick(); });
  connect(bbDriveId, &IconSpeedButton::clicked, this, [this] { bbDriveIdClick(); });

  // The pairs below hold addresses of fields in this object. The form has to keep the same task
  // object while the page lives; loading another task must change its contents, not replace the
  // object.
  TBackupTaskModel &task = FForm->Task();
  const QList<QPair<QCheckBox *, bool *>> options = {{cbCreationTime, &task.CreationTime},
                                                     {cbDelDir, &task.EmptyDirs},
                                                     {cbVerify, &task.Verify},
                                                     {cbCopyPerms, &task.CopyPermissions},
                                                     {cbAltStreams, &task.CopyAltStreams},
                                                     {cbResetArcBit, &task.NoArchive},
                                                     {cbEncNames, &task.EncryptFilenames},
                                                     {cbUseVss, &task.UseVss}};
  // The pair is captured by value, as the list itself is gone when the constructor returns.
  for (const auto &o : options)
    connect(o.first, &QCheckBox::clicked, this, [this, o] { OptionBoxClick(o.first, *o.second); });
  connect(cbCopySummary, &QCheckBox::clicked, this, [this](bool Checked) {
    FForm->Task().CopySummary = Checked;
    // The document summary is kept with separate files only.
    if (Checked && FForm->Task().ZipMethod()) {
      // setChecked runs no click handler, so MethodPageClick is called to store the new method as
      // well. It clears the summary flag only on the way to zip, so the flag set above survives.
      rbSingle->setChecked(true);
      MethodPageClick(false);
    }
    UpdateSettingsPage();
    FForm->SetChanged();
  });
  connect(cbSourceDelete, &QCheckBox::clicked, this,
          [this](bool Checked) { cbSourceDeleteClick(Checked); });
  connect(cbCompress, &QCheckBox::clicked, this, [this](bool Checked) {
    // Both flags follow this box, so compression starts with "as zip" on and stops with it off.
    // cbZipCompress can then change the second flag alone.
    FForm->Task().Compress = Checked;
    FForm->Task().CompressAsZip = Checked;
    UpdateOptionStates();
    FForm->SetChanged();
  });
  connect(cbZipCompress, &QCheckBox::clicked, this, [this](bool Checked) {
    FForm->Task().CompressAsZip = Checked;
    // Treated like a change of method, with the source check and the destination display, except
    // while the form is busy with an update.
    if (!FForm->UpdateBusy) BackupMethodChanged();
  });
  connect(TypBtn, &IconSpeedButton::clicked, this, [this] { TypBtnClick(); });
  connect(cbEncrypt, &QCheckBox::clicked, this, [this](bool Checked) { cbEncryptClick(Checked); });
  connect(btnCryptPassword, &IconSpeedButton::clicked, this, [this] { btnCryptPasswordClick(); });
  connect(cbFixPwd, &QCheckBox::clicked, this, [this](bool Checked) { cbFixPwdClick(Checked); });
  for (QRadioButton *b : {rbEnc128, rbEnc256, rbEncAuto})
    connect(b, &QRadioButton::clicked, this, [this] {
      // Encrypt holds both the switch and the key length, so storing a length while encryption is
      // off would turn it on. In that case the radios keep the choice until cbEncryptClick reads
      // it.
      if (FForm->Task().EncryptionOn()) FForm->Task().Encrypt = KeyLengthValue();
      FForm->SetChanged();
    });
  connect(PhZipBtn, &IconSpeedButton::clicked, this, [this] { PhZipBtnClick(); });
  // textEdited comes from editing and not from setText, so a refresh that rewrites the field does
  // not mark the task as changed.
  connect(ZipNameEdit, &QLineEdit::textEdited, this, [this](const QString &Text) {
    FForm->Task().ZipName = Text;
    FForm->SetChanged();
  });
  connect(cbZipSize, &QComboBox::activated, this,
          [this](int Index) { SetMaxZipSize(cbZipSize->itemText(Index)); });
  // Fires on Enter and when the field loses the focus, even if the text is the same. SetMaxZipSize
  // compares the old and new size, so leaving the field alone does not mark the task.
  connect(cbZipSize->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    if (!FShowing) SetMaxZipSize(cbZipSize->currentText());
  });
}

// The array is ordered by method number, not by place on the page: 2 gives rbOneDir and 3 gives
// rbRoot. KnownMode is asked before the array is read, and an unknown number falls back to
// rbOneZip.
QRadioButton *TTaskSettingsPage::MethodRadio(int DestMode) const {
  QRadioButton *const radios[8] = {rbDrives, rbOrigin,  rbOneDir, rbRoot,
                                   rbOneZip, rbZipRoot, rbZipDir, rbZipOrg};
  return KnownMode(TDestMethod(DestMode)) ? radios[DestMode] : rbOneZip;
}

// Shows the stored method without writing to the task. Both levels are set: the radio for separate
// files or zip with its page, and the method radio inside that page.
void TTaskSettingsPage::ShowBackupMethod() {
  const int mode = FForm->Task().DestMode;
  const bool zip = FForm->Task().ZipMethod();
  (zip ? rbZip : rbSingle)->setChecked(true);
  pcMethod->setCurrentWidget(zip ? tsZip : tsSingle);
  MethodRadio(mode)->setChecked(true);
}

// Can correct the task as well as show it. With separate files, ClearDest set and UseArch and
// ArchBit both clear, ClearDest is dropped and the list shows an update. With ArchBit set,
// ClearDest stays and synchronisation is switched off, since a full backup and a synchronisation
// exclude each other.
void TTaskSettingsPage::ShowBackupMode() {
  TBackupTaskModel &task = FForm->Task();
  if (task.ClearDest && !task.ZipMethod()) {
    // A full backup is one of the archive-bit modes; without either box it
    // is an update.
    task.ClearDest = task.UseArch || task.ArchBit;
    if (task.ClearDest) FForm->Options->SetSyncMode(qint32(TSyncMode::Off));
  }
  UseArchivCB->setChecked(task.UseArch);
  ResArchivCB->setChecked(task.ArchBit);
  cbArchFile->setChecked(task.OnlyArch);
  BuModeCB->setCurrentIndex(BackupModeIndex(task));
  UpdateArchiveBoxes();
}

// Turns the choice of a page into a method number, taken from the radio that page remembers. If
// rbZipDir was checked when the zip page was last left, a click on rbZip gives 6; with no other
// radio checked the result is 4 for zip and 0 for separate files.
void TTaskSettingsPage::MethodPageClick(bool Zip) {
  pcMethod->setCurrentWidget(Zip ? tsZip : tsSingle);
  // The method is the checked radio of the page shown.
  int mode;
  if (Zip)
    mode = rbZipRoot->isChecked() ? 5 : rbZipDir->isChecked() ? 6 : rbZipOrg->isChecked() ? 7 : 4;
  else
    mode = rbRoot->isChecked() ? 3 : rbOneDir->isChecked() ? 2 : rbOrigin->isChecked() ? 1 : 0;
  // The document summary is kept with separate files only.
  if (Zip) FForm->Task().CopySummary = false;
  // Comes last because it refreshes the page, which must already see the cleared summary flag.
  MethodClick(mode);
}

void TTaskSettingsPage::MethodClick(int DestMode) {
  // Controls can change while the form fills them; during that time the stored method stays as it
  // is.
  if (FForm->UpdateBusy) return;
  FForm->Task().DestMode = DestMode;
  BackupMethodChanged();
}

// Chooses a method from code instead of by a click. The radios and the page are set by hand
// because setChecked runs no handler; MethodClick then stores the number. Call it while UpdateBusy
// is clear, or the task keeps its old method.
void TTaskSettingsPage::SelectMethod(int DestMode) {
  const bool zip = IsZip(TDestMethod(DestMode));
  (zip ? rbZip : rbSingle)->setChecked(true);
  MethodRadio(DestMode)->setChecked(true);
  pcMethod->setCurrentWidget(zip ? tsZip : tsSingle);
  MethodClick(DestMode);
}

// The common end of a method change. The sources are checked first, since the check may replace
// the method, and the page, the destination and the changed state must follow the method that is
// finally kept.
void TTaskSettingsPage::BackupMethodChanged() {
  TBackupTaskModel &task = FForm->Task();
  if (!FForm->CheckSourceForMethod(QString(), QString(), -1)) {
    // The sources do not suit the method: back to one that takes any.
    task.DestMode =
        qint32(task.ZipMethod() ? TDestMethod::ZipPerDriveFolder : TDestMethod::PerDrive);
    // The replacement is of the same kind, zip for zip and separate files for separate files. The
    // page on show is therefore still the right one and only the radio has to move.
    MethodRadio(task.DestMode)->setChecked(true);
  }
  // The rules decide the rest: a method that cannot empty its destination
  // first is never synchronised, zip archives keep security copies only
  // for the single archive, junction paths only for methods 0 and 6.
  UpdateSettingsPage();
  FForm->Dest->ShowDestination();
  FForm->SetChanged();
}

void TTaskSettingsPage::BuModeCBCloseUp(int Index) {
  TBackupTaskModel &task = FForm->Task();
  // One row for each list entry. Differential (2) uses the archive bit without resetting it, so
  // changed files are taken again next time; incremental (3) resets it, so the next run takes
  // later changes. Full (1) ignores the bit but resets it. Only update leaves ClearDest off.
  static const struct {
    bool Use, Reset, Clear;
  } modes[4] = {
      {false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
  // A combo box reports -1 for no entry; the test keeps such an index away from the table.
  if (Index < 0 || Index > 3) return;
  task.UseArch = modes[Index].Use;
  task.ArchBit = modes[Index].Reset;
  task.ClearDest = modes[Index].Clear;
  // OnlyArch narrows the use of the archive bit and has no meaning without it; ArchiveBoxClick
  // keeps the same rule.
  if (!task.UseArch) task.OnlyArch = false;
  UpdateSettingsPage();
  FForm->SetChanged();
}

void TTaskSettingsPage::ArchiveBoxClick() {
  if (FForm->UpdateBusy) return;
  TBackupTaskModel &task = FForm->Task();
  task.UseArch = UseArchivCB->isChecked();
  // Starts with the rule for an update and is corrected below for the other cases. With Use clear
  // and Reset checked, an update stores false here, while a zip method ends with true.
  task.ArchBit = task.UseArch && ResArchivCB->isChecked();
  task.OnlyArch = task.UseArch && cbArchFile->isChecked();
  // In an update the reset goes with the use of the archive bit; a full,
  // differential or incremental backup keeps its boxes.
  if (task.ClearDest || task.ZipMethod()) task.ArchBit = ResArchivCB->isChecked();
  UpdateSettingsPage();
  FForm->SetChanged();
}

// Shows the archive-bit settings from the task and decides which of them the user may touch. It
// changes controls only, so it can be called after any change to the task.
void TTaskSettingsPage::UpdateArchiveBoxes() {
  const TBackupTaskModel &task = FForm->Task();
  const bool zip = task.ZipMethod();
  // When the method and the number of source directories do not allow the destination to be
  // emptied first, the mode list is locked and the boxes stay open to the user.
  const bool fixed = !ClearDestPossible(task.DestMethod(), task.DirList.size());
  BuModeCB->setCurrentIndex(BackupModeIndex(task));
  BuModeCB->setEnabled(!fixed);
  UseArchivCB->setChecked(task.UseArch);
  ResArchivCB->setChecked(task.ArchBit);
  cbArchFile->setChecked(task.OnlyArch);
  // The index read here was set from the task a few lines above, so that step has to come first.
  // In the other branch the mode itself decides both boxes, and they are shown locked.
  if (BuModeCB->currentIndex() == 0 || zip || fixed) {
    UseArchivCB->setEnabled(true);
    ResArchivCB->setEnabled(true);
    cbArchFile->setVisible(!zip);
    // A zip method shows Reset even without Use, matching ArchiveBoxClick, which lets it stand
    // alone there.
    ResArchivCB->setVisible(UseArchivCB->isChecked() || zip);
    btnCompare->setVisible(!zip && !UseArchivCB->isChecked());
  } else {
    UseArchivCB->setEnabled(false);
    ResArchivCB->setEnabled(false);
    ResArchivCB->setVisible(true);
    cbArchFile->setVisible(false);
    btnCompare->setVisible(false);
  }
}

void TTaskSettingsPage::UpdateSettingsPage() {
  TBackupTaskModel &task = FForm->Task();
  // Must run first: it normalises the task, and the steps below show fields that this may change.
  UpdateOptionStates();
  FForm->Dest->ShowLogIndicator();
  // The zip name: one archive per root directory is named after it, with
  // the field's text as suffix; the name of the other zip methods comes
  // back when one of them is chosen.
  const QString root = _("<root directory>");
  // A leading '<' marks a name made by the program. Changing to one archive per root directory
  // with the name "data" moves "data" to UserZipName and shows the root text; changing back
  // restores "data". The mark also stops a second refresh from saving the root text as the user's
  // name, so a translation of it has to keep the '<'.
  if (task.DestMethod() == TDestMethod::ZipPerRootFolder) {
    if (!task.ZipName.startsWith(u'<')) {
      task.UserZipName = task.ZipName;
      task.ZipName = root;
    }
  } else if (task.ZipName.startsWith(u'<')) {
    task.ZipName = task.UserZipName;
  }
  pnZip->setVisible(task.ZipMethod());
  // setText moves the cursor to the end and drops the selection, so an equal text is left alone
  // while the user is typing.
  if (ZipNameEdit->text() != task.ZipName) ZipNameEdit->setText(task.ZipName);
  // The field is locked for this method, but PhZipBtnClick can still add a placeholder as suffix.
  ZipNameEdit->setEnabled(task.DestMethod() != TDestMethod::ZipPerRootFolder);
  ShowZipSize();
  UpdateArchiveBoxes();
}

// The narrower refresh, for the option boxes, encryption and compression. It may write to the task
// too, through NormaliseTask, so the boxes show what the rules allow and not simply what was
// clicked.
void TTaskSettingsPage::UpdateOptionStates() {
  // While this is set, the size field's editingFinished handler ignores its signal. The former
  // value returns when the method ends.
  const QScopedValueRollback<bool> showing(FShowing, true);
  TBackupTaskModel &task = FForm->Task();
  const TOptionEnvironment &env = FForm->OptionEnv;
  NormaliseTask(task, env);
  const bool local = LocalDestination(task);

  // Miscellaneous: a folder destination only, then each by its rule.
  ShowBox(cbCreationTime, task.CreationTime, local && CreationTimeAvailable(task, env));
  ShowBox(cbCopySummary, task.CopySummary, local && CopySummaryAvailable(task, env));
  ShowBox(cbAltStreams, task.CopyAltStreams, local && AltStreamsAvailable(task, env));
  ShowBox(cbCopyPerms, task.CopyPermissions, local && PermissionsAvailable(task, env));
  ShowBox(cbSourceDelete, task.DeleteFile, local && DeleteSourceAvailable(task));
  ShowBox(cbResetArcBit, task.NoArchive, local);
  // These two are offered for every destination, unlike the boxes above.
  ShowBox(cbDelDir, task.EmptyDirs, true);
  ShowBox(cbVerify, task.Verify, true);
  bbDriveId->setVisible(DriveIdUsed(task));
  ShowBox(cbUseVss, task.UseVss, SnapshotAvailable(task, env) && !task.DirList.empty());

  // File processing: encryption (not with the document summary) ...
  const bool encrypt = task.EncryptionOn();
  // A disabled panel disables everything inside it, so the states set below for cbFixPwd and the
  // password button take effect only while encryption is available.
  pnCrypt->setEnabled(EncryptionAvailable(task));
  cbEncrypt->setChecked(encrypt);
  ShowBox(cbFixPwd, task.FixPassword, encrypt);
  btnCryptPassword->setEnabled(encrypt && task.FixPassword);
  pnZipEnc->setVisible(encrypt);
  // With encryption off the radios are left as they are, and the last key length is offered again
  // later. Qt ignores unchecking the current radio of an exclusive group: going from 128 to 256
  // bit, the first call does nothing and the second moves the mark.
  if (encrypt) {
    rbEnc128->setChecked(task.EncryptRule() == TEncryptMode::Aes128);
    rbEnc256->setChecked(task.EncryptRule() == TEncryptMode::Aes256);
    rbEncAuto->setChecked(task.EncryptRule() == TEncryptMode::Automatic);
  }
  ShowBox(cbEncNames, task.EncryptFilenames, EncryptNamesAvailable(task));
  // ... and compression.
  ShowBox(cbCompress, task.Compress, CompressChangeable(task));
  cbZipCompress->setVisible(!task.ZipMethod() && task.Compress);
  cbZipCompress->setChecked(task.CompressAsZip);
  // The enabled state was set just above from CompressChangeable, so this line depends on that
  // order. The type list is hidden when compression is off or cannot be changed.
  const bool types = task.Compress && cbCompress->isEnabled();
  for (QWidget *w : std::initializer_list<QWidget *>{TypBtn, lbComp, NoCompList})
    w->setVisible(types);
  NoCompList->clear();
  for (const QString &type : task.NoCompTypes)
    NoCompList->addItem(type == QLatin1String(NoExtType) ? _("<none>") : type);
  // Runs after the normalising above, so the options page shows the corrected task.
  FForm->Options->ShowOptions();
}

// Finds the list entry by its value, not its text. A stored 104857600 equals "100 MiB" and selects
// index 2; 0 means no limit and selects index 0. A size that is not in the list is written into
// the field as text.
void TTaskSettingsPage::ShowZipSize() {
  const QScopedValueRollback<bool> showing(FShowing, true);
  const qint64 size = FForm->Task().MaxZipSize;
  if (size == 0) {
    cbZipSize->setCurrentIndex(0);
    return;
  }
  // Starts at 1 because entry 0 is the word for no limit and not a size.
  for (int i = 1; i < cbZipSize->count(); ++i) {
    qint64 item = 0;
    if (TryStrToSize(cbZipSize->itemText(i), item) && item == size) {
      cbZipSize->setCurrentIndex(i);
      return;
    }
  }
  // Clearing the index also clears the field, so the text has to be set after it.
  cbZipSize->setCurrentIndex(-1);
  cbZipSize->setEditText(SizeToStr(size, false, true));
}

// Takes a list entry or typed text. A size must be greater than MinZipSegment; one equal to it is
// refused. Refused text leads to a message and to no limit, not back to the earlier size.
void TTaskSettingsPage::SetMaxZipSize(const QString &Text) {
  TBackupTaskModel &task = FForm->Task();
  const qint64 before = task.MaxZipSize;
  qint64 size = 0;
  // Compared with the translated entry itself, so the word is recognised in the language shown, in
  // upper or lower case.
  if (Text.trimmed().compare(cbZipSize->itemText(0), Qt::CaseInsensitive) == 0) {
    task.MaxZipSize = 0;
  } else if (TryStrToSize(Text.trimmed(), size) && size > MinZipSegment) {
    task.MaxZipSize = size;
  } else {
    ShowErrorMsgAt(BottomRightPos(cbZipSize), _("Invalid size value!"));
    task.MaxZipSize = 0;
  }
  // Rewrites the field from the stored value, which also replaces refused text.
  ShowZipSize();
  if (task.MaxZipSize != before) {
    UpdateSettingsPage();
    FForm->SetEditStatus(esChanged);
  }
}

// Setting refers to the field in the task itself. The refresh applies the rules after it is
// stored, so a setting they do not allow is shown cleared again right after the click.
void TTaskSettingsPage::OptionBoxClick(QCheckBox *Box, bool &Setting) {
  Setting = Box->isChecked();
  UpdateSettingsPage();
  FForm->SetChanged();
}

void TTaskSettingsPage::bbDriveIdClick() {
  TBackupTaskModel &task = FForm->Task();
  // The dialog works on a copy, so a cancel leaves the task as it was.
  QString id = task.DriveId;
  if (!EnterText(BottomRightPos(bbDriveId), _("Drive identifier"),
                 _("Use ? as placeholder for mount point"), id))
    return;
  // The identifier needs a place for the mount point. "disk" becomes "disk?", an empty entry
  // becomes "?", and "?disk" stays as typed.
  if (!id.contains(QLatin1Char('?'))) id += QLatin1Char('?');
  task.DriveId = id;
  FForm->ShowDriveIdHints();
  FForm->SetEditStatus(esChanged);
}

void TTaskSettingsPage::DstBtnClick() {
  TBackupTaskModel &task = FForm->Task();
  // Automatic: one hour is ignored between file systems of which one keeps
  // local times (FAT) and the other does not.
  bool dst = IgnoresHour(task.HourAllowance(), FForm->SourceType, task.TargetType);
  // On an FTP server a compressed or encrypted file differs in size from its source, so sizes
  // cannot be compared there.
  const bool noSize = task.BuFtp && (task.Compress || task.EncryptionOn());
  if (!EditCompareSettings(TopLeftPos(btnCompare), true, true, noSize, task.CompareMode,
                           task.DeltaTime, dst))
    return;
  // The dialog answers yes or no, so accepting it replaces an automatic setting with a fixed one,
  // even when this answer was not changed.
  task.DstIgnore = qint32(dst ? THourAllowance::Ignored : THourAllowance::Counts);
  FForm->SetEditStatus(esChanged);
}

void TTaskSettingsPage::cbSourceDeleteClick(bool Checked) {
  TBackupTaskModel &task = FForm->Task();
  task.DeleteFile = Checked;
  // The questions are asked only while this page is in front. Otherwise the flag is stored and the
  // page refreshed, without marking the task as changed.
  const bool shown = FForm->CurrentMainPage() == mpSettings;
  if (Checked && shown) {
    // The answers are kept apart until both are given: while a question is
    // open the editor may check the task again (a drive comes or goes), and
    // that drops source deletion as long as synchronisation is on.
    qint32 dirs = task.DelSourceDelDir;
    bool confirmed = ConfirmSourceDelete(FForm->laTaskName->text(), dirs);
    // Asked only after the first question was accepted, and only if synchronisation is on.
    // Refusing either one clears source deletion and its directory option together.
    if (confirmed && Synchronises(task.SyncRule()))
      confirmed =
          ConfirmMsg(_("Deleting of files at source and synchronization are incompatible!\r\n"
                       "Synchronization will be disabled by the program - continue?"));
    if (!confirmed) {
      task.DeleteFile = false;
      task.DelSourceDelDir = 0;
    } else {
      // Sources are deleted only after a verified copy, and never by a
      // synchronisation that would then remove their backups.
      FForm->Options->SetSyncMode(0);
      // Stored again because a check during the questions may have cleared it. It has to follow
      // the line that ends synchronisation, or the next check would drop it once more.
      task.DeleteFile = true;
      task.DelSourceDelDir = dirs;
      task.Verify = true;
      FForm->ShowTaskCaption();
    }
  }
  UpdateSettingsPage();
  if (shown) FForm->SetChanged();
}

void TTaskSettingsPage::TypBtnClick() {
  TBackupTaskModel &task = FForm->Task();
  // The dialog edits this copy; the task takes it over after it is accepted.
  QStringList list = task.NoCompTypes;
  QString text;
  const TSelectOptions options{soEdit, soMulti, soNoConfirm};
  const QPoint at = TopRightPos(TypBtn) + QPoint(20, 0);
  if (!SelectFromList(at, _("File types not to be compressed"), _("Type"), QString(), options, 2,
                      tcLower, ProgramSettings.CopySettings.NoCompress, list, text))
    return;
  // An empty entry stands for files without an extension.
  if (list.removeAll(QString()) > 0) list << QLatin1String(NoExtType);
  task.NoCompTypes = list;
  UpdateOptionStates();
  FForm->SetEditStatus(esChanged);
}

// Needs both the flag and a password. With the flag set but no password, the handlers below ask
// for no confirmation, as there is nothing to lose.
bool TTaskSettingsPage::FixedPasswordSet() const {
  return FForm->Task().FixPassword && !FForm->Task().CryptPwd.isEmpty();
}

// The result is one of the three key modes and not Off, so storing it in Encrypt turns encryption
// on. Without a checked radio it is Automatic.
int TTaskSettingsPage::KeyLengthValue() const {
  return qint32(rbEnc128->isChecked()   ? TEncryptMode::Aes128
                : rbEnc256->isChecked() ? TEncryptMode::Aes256
                                        : TEncryptMode::Automatic);
}

// The password length is passed along because an automatic rule has no fixed key length of its
// own. It is counted in UTF-16 units, not in bytes.
int TTaskSettingsPage::SelectedKeyMode(const QString &Password) const {
  return AesStrength(FForm->Task().EncryptRule(), Password.size());
}

void TTaskSettingsPage::cbEncryptClick(bool Checked) {
  TBackupTaskModel &task = FForm->Task();
  // A confirmation is asked only when a fixed password would be lost. The check comes before
  // anything is stored, so refusing it only has to restore the box.
  if (!Checked && FixedPasswordSet() &&
      !ConfirmMsgAt(TopRightPos(btnCryptPassword),
                    _("Do you really want to disable the encryption?"))) {
    // Encryption stays, and its password with it.
    cbEncrypt->setChecked(true);
    return;
  }
  task.Encrypt = Checked ? KeyLengthValue() : qint32(TEncryptMode::Off);
  if (!Checked) {
    task.FixPassword = false;
    task.CryptPwd.clear();
  }
  // One-entry zips that change their encryption are all made again.
  task.EncChg = task.CompressAsZip &&
                (task.EncryptionOn() != (TEncryptMode(task.LastCrypt) != TEncryptMode::Off));
  UpdateSettingsPage();
  FForm->SetChanged();
}

void TTaskSettingsPage::btnCryptPasswordClick() {
  TBackupTaskModel &task = FForm->Task();
  const QPoint at = TopRightPos(btnCryptPassword);
  QString typed;
  if (!InputPasswordAt(at, _("Use fixed password"),
                       _("Do you really want to change the password?\r\n"
                         "Type the current password to confirm the change!"),
                       typed))
    return;
  // The result is kept apart so that the typed text can be wiped before either branch is taken.
  const bool right = typed == task.CryptPwd;
  WipePassword(typed);
  if (!right) {
    ShowErrorMsg(_("The entered password is invalid!"));
    return;
  }
  QString pwd;
  // The new password reaches the task only when the dialog is accepted; the local text is wiped in
  // both cases.
  if (GetNewPasswordAt(at, _("File encryption"), pwd, true, false,
                       ProgramSettings.OtherSettings.MinPwdLength)) {
    task.CryptPwd = pwd;
    FForm->SetEditStatus(esChanged);
  }
  WipePassword(pwd);
}

void TTaskSettingsPage::cbFixPwdClick(bool Checked) {
  TBackupTaskModel &task = FForm->Task();
  // The state before the click decides the branch, not the box. If a password is set, this click
  // can only mean removing it.
  if (FixedPasswordSet()) {
    // Removing the password needs the password.
    QString typed;
    const bool asked = InputPasswordAt(TopRightPos(btnCryptPassword), _("Use fixed password"),
                                       _("Do you really want to remove the password?\r\n"
                                         "Type the current password to confirm the change!"),
                                       typed);
    const bool right = asked && typed == task.CryptPwd;
    WipePassword(typed);
    // A cancel goes back silently; the message is for a wrong password.
    if (asked && !right) ShowErrorMsg(_("The entered password is invalid!"));
    if (!right) {
      // Setting the box from the task undoes the click without another signal.
      cbFixPwd->setChecked(FixedPasswordSet());
      return;
    }
    task.CryptPwd.clear();
    task.FixPassword = false;
  } else if (Checked) {
    QString pwd;
    // Without a new password the box goes back to clear, so the flag is not left set with an empty
    // password.
    if (!GetNewPassword(_("File encryption"), pwd, true, false,
                        ProgramSettings.OtherSettings.MinPwdLength)) {
      cbFixPwd->setChecked(false);
      task.FixPassword = false;
      return;
    }
    task.CryptPwd = pwd;
    task.FixPassword = true;
    WipePassword(pwd);
  } else {
    task.CryptPwd.clear();
    task.FixPassword = false;
  }
  // The password has no part in the zip name, the size or the archive boxes, so the narrower
  // refresh is enough.
  UpdateOptionStates();
  FForm->SetEditStatus(esChanged);
}

void TTaskSettingsPage::PhZipBtnClick() {
  TBackupTaskModel &task = FForm->Task();
  const QString placeholder = ShowPlaceholderDialog(BottomRightPos(PhZipBtn), ptTime, QString());
  if (placeholder.isEmpty()) return;
  // The whole name is built anew here: a placeholder X gives "<root directory>-X", and choosing
  // another one replaces X instead of adding to it. The name still starts with '<', so
  // UpdateSettingsPage does not take it for the user's own.
  if (task.DestMethod() == TDestMethod::ZipPerRootFolder) {
    task.ZipName = _("<root directory>") + QLatin1Char('-') + placeholder;
    ZipNameEdit->setText(task.ZipName);
  } else {
    // Inserts at the cursor and replaces a selection, so the task takes the complete text of the
    // field afterwards.
    ZipNameEdit->insert(placeholder);
    task.ZipName = ZipNameEdit->text();
  }
  FForm->SetEditStatus(esChanged);
}
