/*
 * Lets the user edit one directory path in a small modal dialog, with two buttons that change the
 * text. Execute fills the edit from Dir, adapts the height to the hint and writes Dir back only on
 * OK. Of the two buttons, bbPlaceholderClick adds to the text and bbDirModeClick replaces it.
 * Placeholders stay unexpanded in the edit; they are expanded only to find where the folder dialog
 * starts.
 */
#include "PlaceholderDirDlg.h"

#include "BackupConsts.h"
#include "CvUtilsUi.h"
#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "PlaceHoldersUi.h"
#include "ShellDirDlg.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinShell.h"
#include "WinUtils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// The values index the icon list made in the constructor, so both must keep the same order.
enum TGlyph { glOk, glCancel, glPlaceholder, glDirSel };
}  // namespace

PlaceholderDirDialog::PlaceholderDirDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("PlaceholderDirDialog"));
  setWindowTitle(_("Select directory to be backed up"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel"),
                                QStringLiteral("placeholder"), QStringLiteral("dir-sel")},
                               24, this);
  LoadDefaultSvgIcons({imlGlyphs});

  auto *main = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  edFolder = new QLineEdit(this);
  edFolder->setObjectName(QStringLiteral("edFolder"));
  FHints.insert(edFolder, _("Directory to be backed up"));
  bbPlaceholder = NewDialogButton(this, "bbPlaceholder", QString(), imlGlyphs, glPlaceholder, 0);
  FHints.insert(bbPlaceholder, _("Insert placeholder"));
  bbDirMode = NewDialogButton(this, "bbDirMode", QString(), imlGlyphs, glDirSel, 0);
  bbDirMode->setLayoutDirection(Qt::LeftToRight);
  FHints.insert(bbDirMode, _("Select directory"));
  for (IconButton *b : {bbPlaceholder, bbDirMode}) {
    b->setMinimumWidth(36);
    b->setFixedSize(36, 36);
  }
  top->addWidget(edFolder, 1);
  top->addWidget(bbPlaceholder);
  top->addWidget(bbDirMode);
  main->addLayout(top);
  laHint = new QLabel(this);
  laHint->setObjectName(QStringLiteral("laHint"));
  laHint->setTextFormat(Qt::PlainText);
  laHint->setWordWrap(true);
  laHint->setMinimumHeight(31);
  main->addWidget(laHint);
  auto *buttons = new QHBoxLayout;
  OKBtn = NewDialogButton(this, "OKBtn", _("OK"), imlGlyphs, glOk, mrOk);
  OKBtn->SetDefault(true);
  CancelBtn = NewDialogButton(this, "CancelBtn", _("Cancel"), imlGlyphs, glCancel, mrCancel);
  CancelBtn->SetCancel(true);
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  main->addLayout(buttons);
  // The same hints serve the tool tips and F11, so a control needs only its entry in FHints, made
  // before this loop.
  for (auto it = FHints.cbegin(); it != FHints.cend(); ++it) it.key()->setToolTip(it.value());

  SetTextTabStops(this, ScreenReaderActive);
  resize(436, sizeHint().height());
  // The full height, hint line included; Execute takes the line off again when there is no
  // caption.
  dh = height();

  connect(bbPlaceholder, &QPushButton::clicked, this, &PlaceholderDirDialog::bbPlaceholderClick);
  connect(bbDirMode, &QPushButton::clicked, this, &PlaceholderDirDialog::bbDirModeClick);
}

bool PlaceholderDirDialog::Execute(QPoint APos, const QString &ACaption, QString &Dir) {
  PlaceForm(this, APos, false);
  edFolder->setText(Dir);
  laHint->setText(ACaption);
  laHint->setVisible(!ACaption.isEmpty());
  const int spacing = layout()->spacing();
  // With a layout spacing of 6, an empty caption makes the form 31 + 6 = 37 lower than dh.
  // isVisibleTo is asked because the dialog is not on screen yet, and isVisible would be false in
  // either case.
  resize(width(), laHint->isVisibleTo(this) ? dh : dh - laHint->minimumHeight() - spacing);
  if (exec() != mrOk) return false;
  Dir = edFolder->text();
  return true;
}

// The setting is applied at each show, so a change of it counts the next time the dialog opens.
void PlaceholderDirDialog::showEvent(QShowEvent *e) {
  TModalForm::showEvent(e);
  SetShowHintAll(this, ProgramSettings.ViewSettings.ShowToolTips);
}

// F11 counts as handled even when the focused control has no hint; other keys are reported as not
// handled.
bool PlaceholderDirDialog::ShowHintKey(QKeyEvent *e) {
  if (e->key() != Qt::Key_F11) return false;
  const QString hint = FHints.value(focusWidget());
  if (!hint.isEmpty()) ShowTypedMsg(hint, mdtCustom);
  return true;
}

void PlaceholderDirDialog::bbPlaceholderClick() {
  // The edit may lose its selection while the placeholder dialog has the
  // focus: remember where the placeholder goes before asking.
  const int selStart = edFolder->selectionStart();
  const int selLength = edFolder->selectedText().length();
  const int cursor = edFolder->cursorPosition();
  const QString ph = ShowPlaceholderDialog(BottomRightPos(bbPlaceholder), ptPath, QString());
  if (ph.isEmpty()) return;
  // selectionStart gives -1 when nothing is selected. Otherwise the selection is set again and
  // insert replaces it: in "/data/old" with "old" selected, the placeholder takes the place of
  // "old".
  if (selStart >= 0)
    edFolder->setSelection(selStart, selLength);
  else
    edFolder->setCursorPosition(cursor);
  edFolder->insert(ph);
  edFolder->setFocus();
}

void PlaceholderDirDialog::bbDirModeClick() {
  const QString docs = DocumentsDir.isEmpty() ? GetDocumentsFolder() : DocumentsDir;
  // The documents folder is handed over as the fallback for the start folder.
  QString dir = NearestExistingDir(ReplacePathPlaceholders(edFolder->text()), docs);
  // dir carries the start folder in and the choice out; on cancel the edit keeps its text.
  if (!SelectFolder(_("Select directory to be backed up"), true, true, QString(), dir)) return;
  // The chosen folder replaces the whole text, placeholders included.
  if (dir.size() > 1 && dir.endsWith(u'/')) dir.chop(1);
  edFolder->setText(dir);
}

bool ShowPhDirDialog(QPoint APos, const QString &ACaption, QString &Dir) {
  PlaceholderDirDialog dlg;
  return dlg.Execute(APos, ACaption, Dir);
}
