/*
 * Lets the user edit how replaced backup files are kept, and hands the result back only on OK.
 * Execute copies the caller's record, adapts it to the kind of backup, fills the controls through
 * ShowSettings and then sets the states that depend on them. While the dialog is open, the click
 * and change handlers touch controls only. OK passes through done() to Accepted, which checks the
 * texts and writes the controls into the copy that FBakSec points to. Two rules shape the
 * handlers: dated placeholders and a version count above 1 exclude each other, and folders by date
 * do without suffix and history.
 */
#include "SuffixDlg.h"

#include "SecurityCopyNames.h"
#include "ShowMessageDlg.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool HasPlaceholder(const QString &Suffix) {
  for (const char *p : {"%fdate%", "%bdate%", "%btime%"})
    if (Suffix.contains(QLatin1String(p), Qt::CaseInsensitive)) return true;
  return false;
}

QSpinBox *NewCounter(QWidget *Parent, const char *Name, int Min, int Max) {
  auto *s = new QSpinBox(Parent);
  s->setObjectName(QLatin1String(Name));
  s->setRange(Min, Max);
  s->setFixedWidth(70);
  return s;
}

}  // namespace

TSuffixDialog::TSuffixDialog(QWidget *parent)
    : SecCopyDialogBase(parent, "SuffixDialog", QStringLiteral("cv-options.html#save")) {
  setWindowTitle(_("Security copies during backups"));
  auto *main = new QVBoxLayout(this);

  gbFile = new QGroupBox(_("Rename older file versions"), this);
  gbFile->setObjectName(QStringLiteral("gbFile"));
  auto *fileRow = new QHBoxLayout(gbFile);
  auto *lbSuffix = new QLabel(_("Suffix:"), gbFile);
  edSuffix = new QLineEdit(gbFile);
  edSuffix->setObjectName(QStringLiteral("edSuffix"));
  lbSuffix->setBuddy(edSuffix);
  SetHint(edSuffix, _("Suffix added to the name of older file versions"));
  fileRow->addWidget(lbSuffix);
  fileRow->addWidget(edSuffix, 1);
  Placeholders = AddPlaceholderButtons(gbFile, fileRow, edSuffix, "btnSuffix",
                                       _("Insert placeholder for file date"));
  main->addWidget(gbFile);

  Location =
      AddLocationGroup(main, _("Location for older file versions"), [this] { LocationClick(); });
  cbDate = new QCheckBox(_("Separated by backup date"), Location.Box);
  cbDate->setObjectName(QStringLiteral("cbDate"));
  // Inserting at the index of cbDrive puts the date box directly before it in the finished group.
  Location.Layout->insertWidget(Location.Layout->indexOf(Location.cbDrive), cbDate);
  // Connected to clicked, which setChecked doesn't emit: code can set the box without running
  // DateClick, and has to call it where its effects are wanted, as LocationClick does.
  connect(cbDate, &QCheckBox::clicked, this, &TSuffixDialog::DateClick);

  gbAge = new QGroupBox(_("Maximum age of older versions"), this);
  gbAge->setObjectName(QStringLiteral("gbAge"));
  auto *ageRow = new QHBoxLayout(gbAge);
  speAge = NewCounter(gbAge, "speAge", 0, 999);
  SetHint(speAge, _("Set to 0 to retain all older versions"));
  ageRow->addWidget(speAge);
  ageRow->addWidget(new QLabel(_("weeks"), gbAge));
  auto *ageNote = new QLabel(_("Set to 0 to retain all older versions"), gbAge);
  ageNote->setObjectName(QStringLiteral("lbAgeNote"));
  ageRow->addWidget(ageNote, 1);
  main->addWidget(gbAge);

  gbHistory = new QGroupBox(_("History copies"), this);
  gbHistory->setObjectName(QStringLiteral("gbHistory"));
  auto *history = new QGridLayout(gbHistory);
  speMaxHist = NewCounter(gbHistory, "speMaxHist", 1, 99);
  speMinHist = NewCounter(gbHistory, "speMinHist", 1, 99);
  auto *lbMax = new QLabel(_("Maximum number:"), gbHistory);
  lbMax->setBuddy(speMaxHist);
  auto *lbMin = new QLabel(_("Minimum number:"), gbHistory);
  lbMin->setBuddy(speMinHist);
  SetHint(speMaxHist, _("Number of older versions to be kept"));
  SetHint(speMinHist, _("Number of older versions kept regardless of their age"));
  auto *note =
      new QLabel(_("For automatic history copies no placeholders are allowed, use a fixed suffix."),
                 gbHistory);
  note->setWordWrap(true);
  history->addWidget(lbMax, 0, 0);
  history->addWidget(speMaxHist, 0, 1);
  history->addWidget(lbMin, 1, 0);
  history->addWidget(speMinHist, 1, 1);
  history->addWidget(note, 0, 2, 2, 1);
  history->setColumnStretch(2, 1);
  main->addWidget(gbHistory);

  AddButtonRow(main);
  // Ties the dialog to its size hint, so it shrinks and grows as groups are hidden and shown.
  main->setSizeConstraint(QLayout::SetFixedSize);

  // Connected after the controls are set up: setRange(1, 99) has already moved the history
  // counters from 0 to 1, and no handler should react to that.
  connect(edSuffix, &QLineEdit::textChanged, this, &TSuffixDialog::SuffixChange);
  connect(speMaxHist, &QSpinBox::valueChanged, this, &TSuffixDialog::MaxHistChange);
  connect(speAge, &QSpinBox::valueChanged, this, &TSuffixDialog::UpdateMinHist);
  SetTextTabStops(this, ScreenReaderActive);
}

bool TSuffixDialog::Execute(TBakOptions Options, bool SepDrives, TSecSettings &BakSec) {
  FOptions = Options;
  FSepDrives = SepDrives;
  // The dialog works on a copy: the adjustments below reach the caller's
  // record only with OK.
  TSecSettings sec = BakSec;
  Location.edDirSuffix->setText(sec.DirSuffix);
  // Hiding a group doesn't exclude it: Accepted reads speAge even for FTP, so a stored age within
  // 0 to 999 comes back unchanged.
  gbAge->setVisible(Options != boFTP);
  Location.rbSepDir->setVisible(Options == boDefault);
  Location.rbRootDir->setVisible(Options == boDefault);
  Placeholders.SetVisible(Options != boZip);
  // Relies on the order of the enumerators: modes after sdSubDir are brought back to it for FTP,
  // where the choices for separate and root directories are hidden.
  if (Options == boFTP && sec.DirMode > sdSubDir) sec.DirMode = sdSubDir;
  // The drive box is hidden without separated drives, so this mode couldn't be unticked by the
  // user.
  if (!SepDrives && sec.DirMode == sdRootDrive) sec.DirMode = sdRootDir;

  {
    // The values are shown as they are: the reactions to changes by the
    // user come after.
    const QSignalBlocker b1(edSuffix), b2(speMaxHist), b3(speMinHist), b4(speAge);
    ShowSettings(sec);
  }
  const bool byDate = cbDate->isChecked();
  gbFile->setVisible(!byDate);
  gbHistory->setVisible(!byDate);
  gbAge->setTitle(byDate ? _("Maximum age of backup") : _("Maximum age of older versions"));
  // The blocked signals ran no handlers, so the dependent states are set here. MaxHistChange isn't
  // called, as it would replace an empty stored suffix.
  SuffixChange();
  UpdatePlaceholders();
  UpdateMinHist();

  // Accepted writes through this pointer during exec(). It refers to a local variable and so has
  // to be cleared before returning.
  FBakSec = &sec;
  const bool ok = exec() == mrOk;
  FBakSec = nullptr;
  if (ok) BakSec = sec;
  return ok;
}

void TSuffixDialog::ShowSettings(const TSecSettings &sec) {
  QCheckBox *cbDrive = Location.cbDrive;
  Location.Check(sec.DirMode);
  // Both modes show the drive box ticked. With folders by date it is also locked, the same state
  // that DateClick produces.
  if (sec.DirMode == sdRootDate || sec.DirMode == sdRootDrive) {
    cbDate->setVisible(true);
    cbDate->setChecked(sec.DirMode == sdRootDate);
    cbDrive->setVisible(FSepDrives);
    cbDrive->setChecked(true);
    cbDrive->setEnabled(sec.DirMode == sdRootDrive);
  } else {
    cbDate->setVisible(false);
    cbDate->setChecked(false);
    cbDrive->setVisible(false);
    cbDrive->setChecked(false);
  }
  Location.ShowDirectoryName(!Location.rbNone->isChecked());
  Location.edPrefix->setText(sec.DirPrefix);

  QString suffix = sec.FileSuffix;
  // Numbered versions are stored with a trailing "-#", which the user doesn't see: with MaxHist 5,
  // "bak-#" is shown as "bak" and a lone "#" as empty. Accepted adds the ending again.
  if (sec.MaxHist >= 2) {
    while (suffix.endsWith(u'#')) suffix.chop(1);
    while (suffix.endsWith(u'-')) suffix.chop(1);
  }
  edSuffix->setText(suffix);
  speMaxHist->setValue(sec.MaxHist);
  // The limit goes before the value, or a smaller limit left from earlier would clip it. A stored
  // minimum of 5 with a maximum of 3 is shown as 3.
  speMinHist->setMaximum(speMaxHist->value());
  speMinHist->setValue(sec.MinHist);
  speAge->setValue(sec.AgeInWeeks);
}

void TSuffixDialog::LocationClick() {
  const bool root = Location.rbRootDir->isChecked();
  Location.ShowDirectoryName(!Location.rbNone->isChecked());
  // A new location ends the date mode; DateClick brings back the suffix and history groups. It has
  // to run before the lines below, because it enables the drive box whatever the location is.
  if (cbDate->isChecked()) {
    cbDate->setChecked(false);
    DateClick();
  }
  cbDate->setVisible(root);
  Location.cbDrive->setVisible(root && FSepDrives);
  Location.cbDrive->setEnabled(root);
  Location.cbDrive->setChecked(false);
  if (edSuffix->text().isEmpty()) edSuffix->setText(ProgramSettings.SecCopySettings.BakSuffix);
}

// With one folder per date the files keep their names, so the suffix is cleared and its group
// hidden along with the history. Unticking doesn't bring back a suffix typed earlier: the empty
// field gets the program's default.
void TSuffixDialog::DateClick() {
  const bool byDate = cbDate->isChecked();
  gbFile->setVisible(!byDate);
  gbHistory->setVisible(!byDate);
  Location.cbDrive->setChecked(byDate);
  Location.cbDrive->setEnabled(!byDate);
  if (byDate) {
    edSuffix->clear();
    gbAge->setTitle(_("Maximum age of backup"));
  } else {
    if (edSuffix->text().isEmpty()) edSuffix->setText(ProgramSettings.SecCopySettings.BakSuffix);
    gbAge->setTitle(_("Maximum age of older versions"));
  }
}

// One half of the exclusion: a suffix such as "_%bdate%" locks the version count.
// UpdatePlaceholders is the other half and disables the placeholder buttons once the count exceeds
// 1.
void TSuffixDialog::SuffixChange() { speMaxHist->setEnabled(!HasPlaceholder(edSuffix->text())); }

void TSuffixDialog::UpdatePlaceholders() {
  // Dated names or numbered versions, not both.
  const bool single = speMaxHist->value() == 1;
  Placeholders.BDate->setEnabled(single);
  Placeholders.BTime->setEnabled(single);
  Placeholders.FDate->setEnabled(single && FOptions == boDefault);
}

void TSuffixDialog::MaxHistChange() {
  const int maxHist = speMaxHist->value();
  UpdatePlaceholders();
  if (maxHist > 1 && edSuffix->text().isEmpty())
    edSuffix->setText(ProgramSettings.SecCopySettings.BakSuffix);
  // Lowering the limit also lowers the value: with a minimum of 4, going from 5 to 3 versions
  // makes it 3, and raising the count again doesn't restore the 4.
  speMinHist->setMaximum(maxHist);
  UpdateMinHist();
}

// Only locks the field; its value is still stored by Accepted.
void TSuffixDialog::UpdateMinHist() {
  // A minimum only means something for numbered versions that expire.
  speMinHist->setEnabled(speAge->value() > 0 && speMaxHist->value() > 1);
}

bool TSuffixDialog::Accepted() {
  if (!FBakSec) return true;
  const QString text = edSuffix->text();
  // An empty suffix is refused only when no separate location is chosen, as nothing would then set
  // the copy's name apart from the file's.
  if ((text.isEmpty() && Location.rbNone->isChecked()) || !IsValidSecCopyText(text)) {
    ShowErrorMsg(_("Invalid suffix for backup copies!"));
    edSuffix->setFocus();
    return false;
  }
  if (!Location.rbNone->isChecked() && !IsValidSecCopyText(Location.edPrefix->text())) {
    ShowErrorMsg(_("Invalid prefix for backup copies!"));
    Location.edPrefix->setFocus();
    return false;
  }
  // Both checks are done by now, so refused input leaves the record untouched.
  TSecSettings &sec = *FBakSec;
  sec.MaxHist = speMaxHist->value();
  sec.MinHist = speMinHist->value();
  if (sec.MaxHist < 2) {
    sec.FileSuffix = text;
  } else {
    // Leading dots go and the counter mark is added: ".bak" becomes "bak-#", and an empty text or
    // dots alone become "#".
    QString name = text;
    while (name.startsWith(u'.')) name.remove(0, 1);
    sec.FileSuffix = name.isEmpty() ? QStringLiteral("#") : name + QStringLiteral("-#");
  }
  sec.AgeInWeeks = speAge->value();
  sec.DirMode = Location.Chosen();
  // The date box is tested first because ticking it also ticks the drive box; in the other order a
  // date folder would be stored as sdRootDrive.
  if (sec.DirMode == sdRootDir && cbDate->isChecked()) {
    sec.DirMode = sdRootDate;
    sec.FileSuffix.clear();  // one directory per day: the files keep their names
  } else if (sec.DirMode == sdRootDir && Location.cbDrive->isChecked()) {
    sec.DirMode = sdRootDrive;
  }
  // Without a location the prefix field is neither checked nor taken over, and the record keeps
  // its old prefix. An empty prefix falls back to the program's.
  if (sec.DirMode != sdNone) sec.DirPrefix = Location.edPrefix->text();
  if (sec.DirPrefix.isEmpty()) sec.DirPrefix = ProgramSettings.SecCopySettings.BakPrefix;
  return true;
}

// Returning without the base call keeps the dialog open after refused input. Results other than
// mrOk skip the check, so Cancel works with invalid texts too.
void TSuffixDialog::done(int r) {
  if (r == mrOk && !Accepted()) return;
  SecCopyDialogBase::done(r);
}

bool ExecuteSuffixDialog(TBakOptions Options, bool SepDrives, TSecSettings &BakSec) {
  TSuffixDialog dlg;
  return dlg.Execute(Options, SepDrives, BakSec);
}
