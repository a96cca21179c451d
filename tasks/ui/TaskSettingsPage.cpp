#include "TaskSettingsPage.h"

#include "BackupForm.h"
#include "CvUtilsUi.h"
#include "DestinationPanel.h"
#include "IconButtons.h"
#include "OtherOptionsPage.h"
#include "TaskChecks.h"
#include "TextEntryDlg.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QRadioButton *MethodButton(int DestMode, const char *Name) {
  auto *b = new QRadioButton(DestModeCaption(DestMode));
  b->setObjectName(QLatin1String(Name));
  return b;
}

}  // namespace

TTaskSettingsPage::TTaskSettingsPage(TBackupForm *Form) : FForm(Form) {
  setObjectName(QStringLiteral("tsSettings"));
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
  single->addWidget(rbRoot, 2, 0);
  single->addWidget(rbOneDir, 3, 0);
  tsZip = new QWidget;
  tsZip->setObjectName(QStringLiteral("tsZip"));
  auto *zip = new QVBoxLayout(tsZip);
  rbOneZip = MethodButton(4, "rbOneZip");
  rbZipRoot = MethodButton(5, "rbZipRoot");
  rbZipDir = MethodButton(6, "rbZipDir");
  rbZipOrg = MethodButton(7, "rbZipOrg");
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
  BuModeCB->addItems({_("Update"), _("Full (new)"), _("Differential"), _("Incremental")});
  laArchiveBit = new QLabel(_("Archive bit:"));
  UseArchivCB = new QCheckBox(_("Use"));
  UseArchivCB->setObjectName(QStringLiteral("UseArchivCB"));
  UseArchivCB->setToolTip(_("Use archive bit"));
  ResArchivCB = new QCheckBox(_("Reset"));
  ResArchivCB->setObjectName(QStringLiteral("ResArchivCB"));
  ResArchivCB->setToolTip(_("Reset archive bit"));
  cbArchFile = new QCheckBox(_("Only files with archive bit set"));
  cbArchFile->setObjectName(QStringLiteral("cbArchFile"));
  mode->addWidget(BuModeCB, 0, 0, 1, 3);
  mode->addWidget(laArchiveBit, 1, 0);
  mode->addWidget(UseArchivCB, 1, 1);
  mode->addWidget(ResArchivCB, 1, 2);
  mode->addWidget(cbArchFile, 2, 0, 1, 3);

  gbOther = new QGroupBox(_("Miscellaneous"));
  gbOther->setObjectName(QStringLiteral("gbOther"));
  gbOther->setFocusPolicy(Qt::TabFocus);
  auto *other = new QHBoxLayout(gbOther);
  bbDriveId = new IconSpeedButton;
  bbDriveId->setObjectName(QStringLiteral("bbDriveId"));
  bbDriveId->setFixedSize(28, 28);
  bbDriveId->setFocusPolicy(Qt::StrongFocus);
  bbDriveId->SetCaption(QStringLiteral("?"));
  other->addWidget(bbDriveId);
  other->addStretch(1);

  gbProcess = new QGroupBox(_("File processing"));
  gbProcess->setObjectName(QStringLiteral("gbProcess"));
  gbProcess->setToolTip(_("Settings for file compression"));
  gbProcess->setFocusPolicy(Qt::TabFocus);
  gbVss = new QGroupBox(_("Use Volume Shadow Copy service"));
  gbVss->setObjectName(QStringLiteral("gbVss"));

  layout->addWidget(gbDestMode, 0, 0);
  layout->addWidget(gbBackupMode, 0, 1);
  layout->addWidget(gbOther, 1, 0);
  layout->addWidget(gbProcess, 1, 1);
  layout->addWidget(gbVss, 2, 0, 1, 2);
  layout->setRowStretch(3, 1);

  connect(rbSingle, &QRadioButton::clicked, this, [this] { MethodPageClick(false); });
  connect(rbZip, &QRadioButton::clicked, this, [this] { MethodPageClick(true); });
  for (int m = 0; m < 8; ++m)
    connect(MethodRadio(m), &QRadioButton::clicked, this, [this, m] { MethodClick(m); });
  connect(BuModeCB, &QComboBox::activated, this, [this](int Index) { BuModeCBCloseUp(Index); });
  for (QCheckBox *b : {UseArchivCB, ResArchivCB, cbArchFile})
    connect(b, &QCheckBox::clicked, this, [this] { ArchiveBoxClick(); });
  connect(bbDriveId, &IconSpeedButton::clicked, this, [this] { bbDriveIdClick(); });
}

QRadioButton *TTaskSettingsPage::MethodRadio(int DestMode) const {
  QRadioButton *const radios[8] = {rbDrives, rbOrigin,  rbOneDir, rbRoot,
                                   rbOneZip, rbZipRoot, rbZipDir, rbZipOrg};
  return DestMode >= 0 && DestMode < 8 ? radios[DestMode] : rbOneZip;
}

void TTaskSettingsPage::ShowBackupMethod() {
  const int mode = FForm->Task().DestMode;
  const bool zip = mode >= 4;
  (zip ? rbZip : rbSingle)->setChecked(true);
  pcMethod->setCurrentWidget(zip ? tsZip : tsSingle);
  MethodRadio(mode)->setChecked(true);
}

void TTaskSettingsPage::ShowBackupMode() {
  TBackupTaskModel &task = FForm->Task();
  UseArchivCB->setChecked(task.UseArch);
  ResArchivCB->setChecked(task.ArchBit);
  cbArchFile->setChecked(task.OnlyArch);
  if (task.ClearDest && task.DestMode < 4) {
    // A full backup is one of the archive-bit modes; without either box it
    // is an update.
    task.ClearDest = task.UseArch || task.ArchBit;
    if (task.ClearDest) FForm->Options->SetSyncMode(0);
  }
  BuModeCB->setCurrentIndex(BackupModeIndex(task));
  UpdateArchiveBoxes();
}

void TTaskSettingsPage::MethodPageClick(bool Zip) {
  pcMethod->setCurrentWidget(Zip ? tsZip : tsSingle);
  // The method is the checked radio of the page shown.
  int mode;
  if (Zip)
    mode = rbZipRoot->isChecked() ? 5 : rbZipDir->isChecked() ? 6 : rbZipOrg->isChecked() ? 7 : 4;
  else
    mode = rbRoot->isChecked() ? 3 : rbOneDir->isChecked() ? 2 : rbOrigin->isChecked() ? 1 : 0;
  MethodClick(mode);
}

void TTaskSettingsPage::MethodClick(int DestMode) {
  if (FForm->UpdateBusy) return;
  FForm->Task().DestMode = DestMode;
  BackupMethodChanged();
}

void TTaskSettingsPage::SelectMethod(int DestMode) {
  const bool zip = DestMode >= 4;
  (zip ? rbZip : rbSingle)->setChecked(true);
  MethodRadio(DestMode)->setChecked(true);
  pcMethod->setCurrentWidget(zip ? tsZip : tsSingle);
  MethodClick(DestMode);
}

void TTaskSettingsPage::BackupMethodChanged() {
  TBackupTaskModel &task = FForm->Task();
  if (!FForm->CheckSourceForMethod(QString(), QString(), -1)) {
    // The sources do not suit the method: back to one that takes any.
    task.DestMode = task.DestMode >= 4 ? 6 : 0;
    MethodRadio(task.DestMode)->setChecked(true);
  }
  const bool busy = FForm->UpdateBusy;
  FForm->UpdateBusy = true;
  if (task.DestMode >= 4 || (task.DestMode == 2 && task.DirList.size() > 1)) {
    FForm->Options->SetSyncMode(0);
    BuModeCB->setCurrentIndex(task.DestMode >= 4 ? 1 : 0);
    BuModeCB->setEnabled(false);
    UseArchivCB->setEnabled(true);
    ResArchivCB->setEnabled(true);
    cbArchFile->setVisible(true);
  } else {
    BuModeCB->setCurrentIndex(0);
    BuModeCB->setEnabled(true);
  }
  // Security copies of replaced files are kept for the single archive only,
  // those of synchronisation for separate files only.
  if (task.DestMode > 4) task.BakFiles = false;
  if (task.DestMode >= 4) task.SyncFiles = false;
  FForm->Options->ShowOptions();
  FForm->UpdateBusy = busy;
  UpdateSettingsPage();
  FForm->Dest->ShowDestination();
  FForm->SetChanged();
}

void TTaskSettingsPage::BuModeCBCloseUp(int Index) {
  TBackupTaskModel &task = FForm->Task();
  static const struct {
    bool Use, Reset, Clear;
  } modes[4] = {
      {false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
  if (Index < 0 || Index > 3) return;
  BuModeCB->setCurrentIndex(Index);
  task.UseArch = modes[Index].Use;
  task.ArchBit = modes[Index].Reset;
  task.ClearDest = modes[Index].Clear;
  if (!task.UseArch) task.OnlyArch = false;
  UseArchivCB->setChecked(task.UseArch);
  ResArchivCB->setChecked(task.ArchBit);
  cbArchFile->setChecked(task.OnlyArch);
  UpdateArchiveBoxes();
  FForm->SetChanged();
}

void TTaskSettingsPage::ArchiveBoxClick() {
  if (FForm->UpdateBusy) return;
  TBackupTaskModel &task = FForm->Task();
  task.UseArch = UseArchivCB->isChecked();
  if (!task.UseArch) {
    ResArchivCB->setChecked(false);
    cbArchFile->setChecked(false);
  }
  task.ArchBit = ResArchivCB->isChecked();
  task.OnlyArch = cbArchFile->isChecked();
  UpdateSettingsPage();
  FForm->SetChanged();
}

void TTaskSettingsPage::UpdateArchiveBoxes() {
  const TBackupTaskModel &task = FForm->Task();
  const bool zip = task.DestMode >= 4;
  if (BuModeCB->currentIndex() == 0 || zip) {
    UseArchivCB->setEnabled(true);
    ResArchivCB->setEnabled(true);
    cbArchFile->setVisible(!zip);
    ResArchivCB->setVisible(UseArchivCB->isChecked() || zip);
  } else {
    UseArchivCB->setEnabled(false);
    ResArchivCB->setEnabled(false);
    ResArchivCB->setVisible(true);
    cbArchFile->setVisible(false);
  }
}

void TTaskSettingsPage::UpdateSettingsPage() {
  const TBackupTaskModel &task = FForm->Task();
  FForm->Dest->ShowLogIndicator();
  UpdateArchiveBoxes();
  bbDriveId->setVisible(task.DestMode == 0 || task.DestMode == 6);
  FForm->Options->ShowOptions();
}

void TTaskSettingsPage::bbDriveIdClick() {
  TBackupTaskModel &task = FForm->Task();
  QString id = task.DriveId;
  if (!EnterText(BottomRightPos(bbDriveId), _("Drive identifier"),
                 _("Use ? as placeholder for drive letter"), id))
    return;
  if (!id.contains(QLatin1Char('?'))) id += QLatin1Char('?');
  task.DriveId = id;
  FForm->ShowDriveIdHints();
  FForm->SetEditStatus(esChanged);
}
