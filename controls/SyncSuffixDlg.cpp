/*
 * Lets the user edit how files and directories are kept when a synchronization would delete them.
 * Execute fills the fields from a copy of the caller's settings and runs the dialog; on OK, done
 * calls Accepted, which checks the fields and writes them into that copy through FSyncSec. Execute
 * then hands the copy back. UpdateView keeps the visible fields in step with the chosen location,
 * both before the dialog opens and after each click.
 */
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

  Location = AddLocationGroup(main, _("Location for files and directories to be deleted"),
                              [this] { UpdateView(true); });

  AddButtonRow(main);
  // The window follows the layout's size hint, so it grows and shrinks when UpdateView shows or
  // hides fields.
  main->setSizeConstraint(QLayout::SetFixedSize);

  // One prefix in two places: whichever is shown edits both.
  connect(edDirPrefix, &QLineEdit::textEdited, Location.edPrefix, &QLineEdit::setText);
  // textEdited is sent for typing but not for setText, so the two connections do not call each
  // other in a loop.
  connect(Location.edPrefix, &QLineEdit::textEdited, edDirPrefix, &QLineEdit::setText);
  SetTextTabStops(this, ScreenReaderActive);
}

bool TSyncSuffixDialog::Execute(bool IsFtp, bool SepDrives, TSecSettings &SyncSec) {
  FSepDrives = SepDrives;
  // The dialog works on a copy: the adjustments below reach the caller's
  // record only with OK.
  TSecSettings sec = SyncSec;
  // This field shows the program's suffix for information; Accepted does not read it back.
  Location.edDirSuffix->setText(ProgramSettings.SecCopySettings.SyncSuffix);
  Location.rbSepDir->setVisible(!IsFtp);
  Location.rbRootDir->setVisible(!IsFtp);
  DirPlaceholders.FDate->setEnabled(!IsFtp);
  FilePlaceholders.FDate->setEnabled(!IsFtp);
  // The button for sdSepDir has just been hidden, so a stored choice of it moves to sdSubDir.
  if (IsFtp && sec.DirMode == sdSepDir) sec.DirMode = sdSubDir;
  // sdRootDrive is sdRootDir plus the "Separated by drive" box. Without separated drives that box
  // stays hidden, so the mode falls back to plain sdRootDir.
  if (!SepDrives && sec.DirMode == sdRootDrive) sec.DirMode = sdRootDir;

  Location.Check(sec.DirMode);
  Location.cbDrive->setChecked(sec.DirMode == sdRootDrive);
  edDirPrefix->setText(sec.DirPrefix);
  Location.edPrefix->setText(sec.DirPrefix);
  edDirSuffix->setText(sec.DirSuffix);
  edFileSuffix->setText(sec.FileSuffix);
  // False keeps the drive box as it was just set from the record; a click on a location button
  // clears it.
  UpdateView(false);

  // Accepted writes through this pointer to a local variable, so it is valid during exec and is
  // reset right after it.
  FSyncSec = &sec;
  const bool ok = exec() == mrOk;
  FSyncSec = nullptr;
  if (ok) SyncSec = sec;
  return ok;
}

void TSyncSuffixDialog::UpdateView(bool Clicked) {
  const bool inPlace = Location.rbNone->isChecked();
  lbDirPrefix->setVisible(inPlace);
  edDirPrefix->setVisible(inPlace);
  Location.ShowDirectoryName(!inPlace);
  // Files renamed in place get the program's suffix when the field is empty. For the other
  // locations the suffix may stay empty.
  if (inPlace && edFileSuffix->text().isEmpty())
    edFileSuffix->setText(ProgramSettings.SecCopySettings.SyncSuffix);
  Location.cbDrive->setVisible(Location.rbRootDir->isChecked() && FSepDrives);
  if (Clicked) Location.cbDrive->setChecked(false);
}

// Checks all texts before it writes the first value, so a refused entry leaves the record
// untouched. On failure the field at fault gets the focus and false keeps the dialog open.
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
  // Both prefix fields hold the same text, but the focus can go only to the one that is visible
  // for the chosen location.
  QLineEdit *prefix = Location.rbNone->isChecked() ? edDirPrefix : Location.edPrefix;
  if (!IsValidSecCopyText(prefix->text())) {
    ShowErrorMsg(_("Invalid prefix for synchronization copies!"));
    prefix->setFocus();
    return false;
  }
  TSecSettings &sec = *FSyncSec;
  sec.DirMode = Location.Chosen();
  if (sec.DirMode == sdRootDir && Location.cbDrive->isChecked()) sec.DirMode = sdRootDrive;
  // Leading dots are dropped, so ".bak" and "..bak" are both stored as "bak". An entry of dots
  // alone becomes empty, and for sdNone the program's suffix then takes its place.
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

// Accepting a QDialog ends in done, so returning before the base call is what keeps the window
// open after a failed check.
void TSyncSuffixDialog::done(int r) {
  if (r == mrOk && !Accepted()) return;
  SecCopyDialogBase::done(r);
}

bool ExecuteSyncSuffixDialog(bool IsFtp, bool SepDrives, TSecSettings &SyncSec) {
  TSyncSuffixDialog dlg;
  return dlg.Execute(IsFtp, SepDrives, SyncSec);
}
