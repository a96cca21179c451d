/*
 * Runs a modal dialog that edits two TSecSettings owned by the caller, one for copies made on
 * backup and one for those made on synchronization. The constructor builds the same set of
 * controls twice through NewKind, which gets its Ignore/Include pairs from NewChoice. Execute
 * loads the settings into the controls, keeps their addresses while exec() runs, and done() writes
 * the controls back when the result is mrOk. An import from a task file changes just the edit
 * fields, so it too reaches the settings through done().
 */
#include "SecCopyInclusionDlg.h"

#include "CvUtilsUi.h"
#include "IconButtons.h"
#include "IniFileUtils.h"
#include "SecurityCopyNames.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The button ids are the values that Included() and SetIncluded() work with: 0 is Ignore, 1 is
// Include. The object names follow from Name, so "rgBakDirs" gets the buttons "rgBakDirs0" and
// "rgBakDirs1".
SecCopyInclusionDialog::TChoice NewChoice(QWidget *Parent, const QString &Title,
                                          const QString &Name) {
  SecCopyInclusionDialog::TChoice c;
  c.Box = new QGroupBox(Title, Parent);
  c.Box->setObjectName(Name);
  auto *row = new QHBoxLayout(c.Box);
  c.Buttons = new QButtonGroup(c.Box);
  const QString items[] = {_("Ignore"), _("Include")};
  for (int i = 0; i < 2; ++i) {
    auto *b = new QRadioButton(items[i], c.Box);
    b->setObjectName(Name + QString::number(i));
    c.Buttons->addButton(b, i);
    row->addWidget(b);
  }
  // One button is checked from the start; without it checkedId() would be -1 until the first
  // choice.
  c.Buttons->button(0)->setChecked(true);
  return c;
}

// Changes a single member of the set and leaves the others as they are, so that ssDirs and ssFiles
// can be written independently of each other.
void Include(TSecSelections &Selection, TSecSelection Kind, bool On) {
  if (On)
    Selection.Include(Kind);
  else
    Selection.Exclude(Kind);
}

}  // namespace

// With no button checked checkedId() is -1, which counts as Ignore here.
bool SecCopyInclusionDialog::TChoice::Included() const { return Buttons->checkedId() == 1; }

// The button group is exclusive, so checking one button unchecks the other; unchecking a button
// directly would not work.
void SecCopyInclusionDialog::TChoice::SetIncluded(bool Include) {
  Buttons->button(Include ? 1 : 0)->setChecked(true);
}

// Name becomes part of the object names: "Bak" gives gbBak, rgBakDirs, rgBakFiles, edBakPrefix and
// edBakSuffix. The two kinds therefore need different names to stay distinguishable.
SecCopyInclusionDialog::TKind SecCopyInclusionDialog::NewKind(QWidget *Parent, const QString &Title,
                                                              const char *Name) {
  const QString name = QLatin1String(Name);
  TKind k;
  k.Group = new QGroupBox(Title, Parent);
  k.Group->setObjectName(QStringLiteral("gb") + name);
  auto *grid = new QGridLayout(k.Group);
  k.Dirs = NewChoice(k.Group, _("Directories with matching prefix"),
                     QStringLiteral("rg") + name + QStringLiteral("Dirs"));
  k.Files = NewChoice(k.Group, _("Files with matching suffix"),
                      QStringLiteral("rg") + name + QStringLiteral("Files"));
  // The directory choice spans columns 0 and 1, above both edit fields; the file choice shares
  // column 2 with the placeholder buttons.
  grid->addWidget(k.Dirs.Box, 0, 0, 1, 2);
  grid->addWidget(k.Files.Box, 0, 2);

  auto *lbPrefix = new QLabel(_("Directory prefix"), k.Group);
  k.edPrefix = new QLineEdit(k.Group);
  k.edPrefix->setObjectName(QStringLiteral("ed") + name + QStringLiteral("Prefix"));
  lbPrefix->setBuddy(k.edPrefix);
  SetLabelHint(k.edPrefix, lbPrefix->text());
  auto *lbSuffix = new QLabel(_("Filename suffix"), k.Group);
  k.edSuffix = new QLineEdit(k.Group);
  k.edSuffix->setObjectName(QStringLiteral("ed") + name + QStringLiteral("Suffix"));
  lbSuffix->setBuddy(k.edSuffix);
  SetLabelHint(k.edSuffix, lbSuffix->text());
  grid->addWidget(lbPrefix, 1, 0);
  grid->addWidget(lbSuffix, 1, 1);
  grid->addWidget(k.edPrefix, 2, 0);
  grid->addWidget(k.edSuffix, 2, 1);
  auto *buttons = new QHBoxLayout;
  // The placeholder buttons are given the suffix field, so that field must exist before this call.
  k.Placeholders = AddPlaceholderButtons(k.Group, buttons, k.edSuffix, Name,
                                         _("Insert placeholder for file date"));
  buttons->addStretch(1);
  grid->addLayout(buttons, 2, 2);
  return k;
}

SecCopyInclusionDialog::SecCopyInclusionDialog(QWidget *parent)
    : SecCopyDialogBase(parent, "SecCopyInclusionDialog", QStringLiteral("cv-restore.html#bak")) {
  setWindowTitle(_("Take security copies into account on restore"));
  auto *main = new QVBoxLayout(this);

  Bak = NewKind(this, _("Security copies created on backup"), "Bak");
  btnHistory =
      NewDialogButton(Bak.Group, "btnHistory", _("Insert placeholder for history"), nullptr, -1, 0);
  // The cast relies on NewKind having installed a QGridLayout. Rows 0 to 2 are taken there, so row
  // 3 puts the button right under the suffix field in column 1.
  static_cast<QGridLayout *>(Bak.Group->layout())->addWidget(btnHistory, 3, 1);
  connect(btnHistory, &QPushButton::clicked, this,
          [this] { AppendToEdit(Bak.edSuffix, QStringLiteral("-#")); });
  main->addWidget(Bak.Group);
  Sync = NewKind(this, _("Security copies created on synchronization"), "Sync");
  main->addWidget(Sync.Group);

  lblHint = new QLabel(this);
  lblHint->setObjectName(QStringLiteral("lblHint"));
  lblHint->setWordWrap(true);
  main->addWidget(lblHint);
  btnImport =
      NewDialogButton(this, "btnImport", _("Import settings from backup task"), imlGlyphs, -1, 0);
  auto *importRow = new QHBoxLayout;
  importRow->addWidget(btnImport);
  importRow->addStretch(1);
  main->addLayout(importRow);
  connect(btnImport, &QPushButton::clicked, this, &SecCopyInclusionDialog::btnImportClick);

  AddButtonRow(main);
  // The window follows its size hint, so it shrinks when Execute hides the four choice boxes for
  // taVerify, and the user cannot resize it.
  main->setSizeConstraint(QLayout::SetFixedSize);

  // The suite's own open dialog, so that it looks alike everywhere.
  OpenDialog = new QFileDialog(this);
  OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
  OpenDialog->setOption(QFileDialog::DontUseNativeDialog, true);
  OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog->setFileMode(QFileDialog::ExistingFile);
  OpenDialog->setSizeGripEnabled(true);
  SetTextTabStops(this, ScreenReaderActive);
}

// BakSec and SyncSec are both input and output and must stay alive until this returns, because
// done() writes to them through pointers.
bool SecCopyInclusionDialog::Execute(TAction AAction, const QString &ATitle, TSecSettings &BakSec,
                                     TSecSettings &SyncSec, const QString &BuTask) {
  setWindowTitle(ATitle);
  FBuTask = BuTask;
  switch (AAction) {
    case taVerify:
      lblHint->setText(_("Specify the same settings used for the backup to be verified."));
      break;
    case taCleanup:
      lblHint->setText(_("Specify the same settings used for the backup to be cleaned up."));
      break;
    default:
      lblHint->setText(_("Specify the same settings used for the backup to be restored."));
      break;
  }
  // Verify always takes both kinds into account.
  for (TChoice *c : {&Bak.Dirs, &Bak.Files, &Sync.Dirs, &Sync.Files})
    c->Box->setVisible(AAction != taVerify);
  // The choices are loaded even when their boxes are hidden, because done() writes back all four.
  // Under taVerify they therefore return with the values they came with.
  Bak.Dirs.SetIncluded(BakSec.Selection.Contains(ssDirs));
  Bak.Files.SetIncluded(BakSec.Selection.Contains(ssFiles));
  Sync.Dirs.SetIncluded(SyncSec.Selection.Contains(ssDirs));
  Sync.Files.SetIncluded(SyncSec.Selection.Contains(ssFiles));
  Bak.edPrefix->setText(BakSec.DirPrefix);
  Bak.edSuffix->setText(BakSec.FileSuffix);
  Sync.edPrefix->setText(SyncSec.DirPrefix);
  Sync.edSuffix->setText(SyncSec.FileSuffix);

  // From here on done() has a target. It runs inside exec(), so the pointers must be set before
  // that call.
  FBakSec = &BakSec;
  FSyncSec = &SyncSec;
  const bool ok = exec() == mrOk;
  // The references end with this call; clearing the pointers keeps a later done() from writing
  // through them.
  FBakSec = FSyncSec = nullptr;
  return ok;
}

// Both accept() and reject() of a QDialog end here, so one place decides whether the settings
// change. Any result other than mrOk, or a call outside Execute, skips the writing.
void SecCopyInclusionDialog::done(int r) {
  if (r == mrOk && FBakSec && FSyncSec) {
    // Masks of names to recognise, not names to make: taken as typed.
    Include(FBakSec->Selection, ssDirs, Bak.Dirs.Included());
    Include(FBakSec->Selection, ssFiles, Bak.Files.Included());
    Include(FSyncSec->Selection, ssDirs, Sync.Dirs.Included());
    Include(FSyncSec->Selection, ssFiles, Sync.Files.Included());
    FBakSec->DirPrefix = Bak.edPrefix->text();
    FBakSec->FileSuffix = Bak.edSuffix->text();
    FSyncSec->DirPrefix = Sync.edPrefix->text();
    FSyncSec->FileSuffix = Sync.edSuffix->text();
  }
  // Called last because it ends exec(): the settings are already filled in when Execute continues.
  SecCopyDialogBase::done(r);
}

// Picks a task file, reads it into local settings and then copies four texts into the edit fields.
// The caller's settings do not change before the dialog is confirmed.
void SecCopyInclusionDialog::btnImportClick() {
  OpenDialog->setWindowTitle(_("Import settings from backup task"));
  // The file types are pairs of description and pattern separated by "|"; untranslated, the string
  // is "Backup tasks|*.buj|all|*.*".
  SetFileTypes(OpenDialog, SafeFormat(_("Backup tasks|*.%s"), {QStringLiteral("buj")}) +
                               QLatin1Char('|') + _("all|*.*"));
  OpenDialog->setDefaultSuffix(QStringLiteral("buj"));
  if (FBuTask.isEmpty()) {
    OpenDialog->setDirectory(CurrentTaskDir);
    OpenDialog->selectFile(QString());
  } else {
    // For a task "/tasks/a.buj" the dialog opens in "/tasks" with "a.buj" selected; a relative
    // path is made absolute first.
    OpenDialog->setDirectory(QFileInfo(FBuTask).absolutePath());
    OpenDialog->selectFile(QFileInfo(FBuTask).fileName());
  }
  if (OpenDialog->exec() != QDialog::Accepted || OpenDialog->selectedFiles().isEmpty()) return;
  const QString file = OpenDialog->selectedFiles().constFirst();
  // Reading goes into locals, so an exception halfway leaves the edit fields as they were.
  TSecSettings bak, sync;
  try {
    const TUnicodeIniFile task = TUnicodeIniFile::CreateForRead(file);
    ReadSecSettingsFromTask(task, bak, sync);
  } catch (const Exception &e) {
    ShowErrorMsg(e.Message());
    return;
  }
  // Prefixes and suffixes are taken over; the Ignore/Include choices stay as the user set them.
  Bak.edPrefix->setText(bak.DirPrefix);
  Bak.edSuffix->setText(bak.FileSuffix);
  Sync.edPrefix->setText(sync.DirPrefix);
  Sync.edSuffix->setText(sync.FileSuffix);
}

// The dialog lives for this one call, so no input carries over to the next.
bool ExecuteRestBakDialog(TAction AAction, const QString &ATitle, TSecSettings &BakSec,
                          TSecSettings &SyncSec, const QString &BuTask) {
  SecCopyInclusionDialog dlg;
  return dlg.Execute(AAction, ATitle, BakSec, SyncSec, BuTask);
}
