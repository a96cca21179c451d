/*
 * Asks for consent before source files are deleted and edits two related flags at the same time.
 * Execute spreads the flags of DelDirs over the check boxes and gathers them again after Yes,
 * while the return value alone carries the consent. ConfirmSourceDelete runs it in a dialog made
 * for one question.
 */
#include "ConfirmDeleteDlg.h"

#include "BackupModes.h"
#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TConfirmDeleteDialog::TConfirmDeleteDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("ConfirmDeleteDialog"));
  setWindowTitle(_("Confirmation"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  imlIcons = new TSvgIconList({QStringLiteral("query-green")}, 32, this);
  LoadDefaultSvgIcons({imlGlyphs, imlIcons});

  auto *main = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  imConfirm = new QLabel(this);
  imConfirm->setObjectName(QStringLiteral("imConfirm"));
  imConfirm->setPixmap(imlIcons->Pixmap(0));
  imConfirm->setAlignment(Qt::AlignTop);
  top->addWidget(imConfirm);
  auto *texts = new QVBoxLayout;
  laHint = new QLabel(_("Files will be deleted at source after backup!"), this);
  laHint->setObjectName(QStringLiteral("laHint"));
  QFont bold = laHint->font();
  bold.setBold(true);
  laHint->setFont(bold);
  laConf = new QLabel(_("Are you sure you wish to do this?"), this);
  laConf->setObjectName(QStringLiteral("laConf"));
  cbDeleteDirs = new QCheckBox(_("Delete also empty subdirectories at source"), this);
  cbDeleteDirs->setObjectName(QStringLiteral("cbDeleteDirs"));
  cbDelRootDir = new QCheckBox(_("Delete also empty root directories at source"), this);
  cbDelRootDir->setObjectName(QStringLiteral("cbDelRootDir"));
  texts->addWidget(laHint);
  texts->addWidget(laConf);
  texts->addSpacing(4);
  texts->addWidget(cbDeleteDirs);
  texts->addWidget(cbDelRootDir);
  top->addLayout(texts, 1);
  main->addLayout(top);

  // The numbers 0 and 1 are the positions of "ok" and "cancel" in imlGlyphs.
  AddOkCancelButtons(this, main, _("Yes"), _("No"), imlGlyphs, 0, 1, OKBtn, CancelBtn);
}

bool TConfirmDeleteDialog::Execute(const QString &Title, qint32 &DelDirs) {
  setWindowTitle(Title);
  // The flags are tested one by one, so both boxes, one or none may start ticked.
  cbDeleteDirs->setChecked(DelDirs & ddEmptySubDirs);
  cbDelRootDir->setChecked(DelDirs & ddEmptiedRoots);
  PlaceForm(this, QPoint(-1, -1));
  OKBtn->setFocus();
  // Leaves before DelDirs is written, so a refusal keeps the caller's flags.
  if (exec() != mrOk) return false;
  // Built from the two boxes alone: other bits that DelDirs held are gone afterwards. With both
  // boxes clear it becomes 0 although the result is true, so a caller must not take 0 for a
  // refusal.
  DelDirs = (cbDeleteDirs->isChecked() ? ddEmptySubDirs : 0) |
            (cbDelRootDir->isChecked() ? ddEmptiedRoots : 0);
  return true;
}

bool ConfirmSourceDelete(const QString &Title, qint32 &DelDirs) {
  TConfirmDeleteDialog dlg;
  return dlg.Execute(Title, DelDirs);
}
