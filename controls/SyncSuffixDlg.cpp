#include "SyncSuffixDlg.h"

#include "SecurityCopyNames.h"
#include "ShowMessageDlg.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

TSyncSuffixDialog::TSyncSuffixDialog(QWidget *parent)
    : SecCopyDialogBase(parent, "SyncSuffixDialog", QStringLiteral("cv-options.html#savesync")) {
  setWindowTitle(_("Security copies during synchronization"));
  auto *main = new QVBoxLayout(this);

  gbDirs = new QGroupBox(_("Rename directories to be deleted"), this);
  gbDirs->setObjectName(QStringLiteral("gbDirs"));
  auto *dirRow = new QHBoxLayout(gbDirs);
  lbDirPrefix = new QLabel(_("Prefix:"), gbDirs);
  edDirPrefix = new QLineEdit(gbDirs);
  edDirPrefix->setObjectName(QStringLiteral("edDirPrefix"));
  lbDirPrefix->setBuddy(edDirPrefix);
  SetHint(edDirPrefix, _("Prefix of renamed directories"));
  auto *lbDirSuffix = new QLabel(_("Suffix:"), gbDirs);
  edDirSuffix = new QLineEdit(gbDirs);
  edDirSuffix->setObjectName(QStringLiteral("edDirSuffix"));
  lbDirSuffix->setBuddy(edDirSuffix);
  SetHint(edDirSuffix, _("Suffix of renamed directories"));
  dirRow->addWidget(lbDirPrefix);
  dirRow->addWidget(edDirPrefix, 1);
  dirRow->addWidget(lbDirSuffix);
  dirRow->addWidget(edDirSuffix, 1);
  DirPlaceholders = AddPlaceholderButtons(gbDirs, dirRow, edDirSuffix, "btnDir",
                                          _("Insert placeholder for directory time stamp"));
  main->addWidget(gbDirs);

  gbFiles = new QGroupBox(_("Rename files to be deleted"), this);
  gbFiles->setObjectName(QStringLiteral("gbFiles"));
  auto *fileRow = new QHBoxLayout(gbFiles);
  auto *lbFileSuffix = new QLabel(_("Suffix:"), gbFiles);
  edFileSuffix = new QLineEdit(gbFiles);
  edFileSuffix->setObjectName(QStringLiteral("edFileSuffix"));
  lbFileSuffix->setBuddy(edFileSuffix);
  SetHint(edFileSuffix,
          _("Suffix of renamed files (with a leading \"+\" it is appended to the name)"));
  fileRow->addWidget(lbFileSuffix);
  fileRow->addWidget(edFileSuffix, 1);
  FilePlaceholders = AddPlaceholderButtons(gbFiles, fileRow, edFileSuffix, "btnFile",
                                           _("Insert placeholder for file date"));
  main->addWidget(gbFiles);

  gbLocation = new QGroupBox(_("Location for files and directories to be deleted"), this);
  gbLocation->setObjectName(QStringLiteral("gbLocation"));
  auto *location = new QVBoxLayout(gbLocation);
  rbNone = new QRadioButton(_("Leave in original directory"), gbLocation);
  rbNone->setObjectName(QStringLiteral("rbNone"));
  rbSubDir = new QRadioButton(_("Move to subdirectory"), gbLocation);
  rbSubDir->setObjectName(QStringLiteral("rbSubDir"));
  rbSepDir = new QRadioButton(_("Move to separate directory"), gbLocation);
  rbSepDir->setObjectName(QStringLiteral("rbSepDir"));
  rbRootDir = new QRadioButton(_("Move to subdirectory in root"), gbLocation);
  rbRootDir->setObjectName(QStringLiteral("rbRootDir"));
  for (QRadioButton *b : {rbNone, rbSubDir, rbSepDir, rbRootDir}) {
    location->addWidget(b);
    connect(b, &QRadioButton::clicked, this, [this] { UpdateView(true); });
  }
  auto *locRow = new QHBoxLayout;
  lbLocPrefix = new QLabel(_("Directory name:"), gbLocation);
  edLocPrefix = new QLineEdit(gbLocation);
  edLocPrefix->setObjectName(QStringLiteral("edLocPrefix"));
  lbLocPrefix->setBuddy(edLocPrefix);
  SetHint(edLocPrefix, _("Prefix of the directory name"));
  edSyncSuffix = new QLineEdit(gbLocation);
  edSyncSuffix->setObjectName(QStringLiteral("edSyncSuffix"));
  edSyncSuffix->setReadOnly(true);
  edSyncSuffix->setFocusPolicy(Qt::NoFocus);
  locRow->addSpacing(20);
  locRow->addWidget(lbLocPrefix);
  locRow->addWidget(edLocPrefix, 1);
  locRow->addWidget(edSyncSuffix, 1);
  location->addLayout(locRow);
  cbDrive = new QCheckBox(_("Separated by drive"), gbLocation);
  cbDrive->setObjectName(QStringLiteral("cbDrive"));
  location->addWidget(cbDrive);
  main->addWidget(gbLocation);

  AddButtonRow(main);
  main->setSizeConstraint(QLayout::SetFixedSize);

  // One prefix in two places: whichever is shown edits both.
  connect(edDirPrefix, &QLineEdit::textEdited, edLocPrefix, &QLineEdit::setText);
  connect(edLocPrefix, &QLineEdit::textEdited, edDirPrefix, &QLineEdit::setText);
  SetTextTabStops(this, ScreenReaderActive);
}

bool TSyncSuffixDialog::Execute(bool IsFtp, bool SepDrives, TSecSettings &SyncSec) {
  FSepDrives = SepDrives;
  // The dialog works on a copy: the adjustments below reach the caller's
  // record only with OK.
  TSecSettings sec = SyncSec;
  edSyncSuffix->setText(ProgramSettings.SecCopySettings.SyncSuffix);
  rbSepDir->setVisible(!IsFtp);
  rbRootDir->setVisible(!IsFtp);
  DirPlaceholders.FDate->setEnabled(!IsFtp);
  FilePlaceholders.FDate->setEnabled(!IsFtp);
  if (IsFtp && sec.DirMode == sdSepDir) sec.DirMode = sdSubDir;
  if (!SepDrives && sec.DirMode == sdRootDrive) sec.DirMode = sdRootDir;

  if (sec.DirMode == sdRootDrive) {
    rbRootDir->setChecked(true);
    cbDrive->setChecked(true);
  } else {
    cbDrive->setChecked(false);
    switch (sec.DirMode) {
      case sdSubDir: rbSubDir->setChecked(true); break;
      case sdSepDir: rbSepDir->setChecked(true); break;
      case sdRootDir: rbRootDir->setChecked(true); break;
      default: rbNone->setChecked(true); break;
    }
  }
  edDirPrefix->setText(sec.DirPrefix);
  edLocPrefix->setText(sec.DirPrefix);
  edDirSuffix->setText(sec.DirSuffix);
  edFileSuffix->setText(sec.FileSuffix);
  UpdateView(false);

  FSyncSec = &sec;
  const bool ok = exec() == mrOk;
  FSyncSec = nullptr;
  if (ok) SyncSec = sec;
  return ok;
}

void TSyncSuffixDialog::UpdateView(bool Clicked) {
  const bool inPlace = rbNone->isChecked();
  lbDirPrefix->setVisible(inPlace);
  edDirPrefix->setVisible(inPlace);
  for (QWidget *w : {static_cast<QWidget *>(lbLocPrefix), static_cast<QWidget *>(edLocPrefix),
                     static_cast<QWidget *>(edSyncSuffix)})
    w->setVisible(!inPlace);
  if (inPlace && edFileSuffix->text().isEmpty())
    edFileSuffix->setText(ProgramSettings.SecCopySettings.SyncSuffix);
  cbDrive->setVisible(rbRootDir->isChecked() && FSepDrives);
  if (Clicked) cbDrive->setChecked(false);
}

bool TSyncSuffixDialog::Accepted() {
  if (!FSyncSec) return true;
  // The texts become parts of names in the destination: they are checked as
  // the suffixes of backup copies are.
  for (QLineEdit *edit : {edFileSuffix, edDirSuffix}) {
    if (IsValidSecCopyText(edit->text())) continue;
    ShowErrorMsg(_("Invalid suffix for synchronization copies!"));
    edit->setFocus();
    return false;
  }
  QLineEdit *prefix = rbNone->isChecked() ? edDirPrefix : edLocPrefix;
  if (!IsValidSecCopyText(prefix->text())) {
    ShowErrorMsg(_("Invalid prefix for synchronization copies!"));
    prefix->setFocus();
    return false;
  }
  TSecSettings &sec = *FSyncSec;
  if (rbSubDir->isChecked())
    sec.DirMode = sdSubDir;
  else if (rbSepDir->isChecked())
    sec.DirMode = sdSepDir;
  else if (rbRootDir->isChecked())
    sec.DirMode = cbDrive->isChecked() ? sdRootDrive : sdRootDir;
  else
    sec.DirMode = sdNone;
  QString suffix = edFileSuffix->text();
  while (suffix.startsWith(u'.')) suffix.remove(0, 1);
  if (suffix.isEmpty() && sec.DirMode == sdNone)
    suffix = ProgramSettings.SecCopySettings.SyncSuffix;
  sec.FileSuffix = suffix;
  sec.DirPrefix = prefix->text();
  if (sec.DirPrefix.isEmpty()) sec.DirPrefix = ProgramSettings.SecCopySettings.SyncPrefix;
  sec.DirSuffix = edDirSuffix->text();
  return true;
}

void TSyncSuffixDialog::done(int r) {
  if (r == mrOk && !Accepted()) return;
  SecCopyDialogBase::done(r);
}

bool ExecuteSyncSuffixDialog(bool IsFtp, bool SepDrives, TSecSettings &SyncSec) {
  TSyncSuffixDialog dlg;
  return dlg.Execute(IsFtp, SepDrives, SyncSec);
}
