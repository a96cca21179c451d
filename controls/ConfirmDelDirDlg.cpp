/*
 * Asks about removing a source directory and folds two answers into one modal result. The check
 * box rewrites the result of the Yes button, so exec() itself tells whether the backed-up files go
 * too. FSDir and FDDir keep the full paths, while ShowDirs puts shortened forms into the labels
 * whenever the width changes.
 */
#include "ConfirmDelDirDlg.h"

#include "BackupConsts.h"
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

TConfirmDelDirDialog::TConfirmDelDirDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("ConfirmDelDirDialog"));
  setWindowTitle(_("Confirmation"));
  // CustomizeWindowHint drops the default title bar buttons, so the window has a title but no
  // close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 16, this);
  imlIcons = new TSvgIconList({QStringLiteral("query-green")}, 32, this);
  LoadDefaultSvgIcons({imlGlyphs, imlIcons});

  auto *main = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  imgQMark = new QLabel(this);
  imgQMark->setObjectName(QStringLiteral("imgQMark"));
  imgQMark->setPixmap(imlIcons->Pixmap(0));
  imgQMark->setAlignment(Qt::AlignTop);
  top->addWidget(imgQMark);
  auto *texts = new QVBoxLayout;
  auto label = [this, texts](const char *name, const QString &text) {
    auto *l = new QLabel(text, this);
    l->setObjectName(QLatin1String(name));
    // Plain text keeps QLabel from reading a directory name that contains "<" as markup.
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(300);
    texts->addWidget(l);
    return l;
  };
  laCaption = label("laCaption", _("Do not backup this directory anymore:"));
  laSDir = label("laSDir", QString());
  laMsg = label("laMsg", _("Assigned backup directory:"));
  laDDir = label("laDDir", QString());
  // With the Ignored policy a long path does not widen the dialog; the text is fitted to the label
  // instead. The indent of 10 is the same 10 that ShowDirs subtracts from the width.
  for (QLabel *l : {laSDir, laDDir}) {
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setIndent(10);
  }
  cbConfirm = new QCheckBox(_("Delete all files backed-up from this directory"), this);
  cbConfirm->setObjectName(QStringLiteral("cbConfirm"));
  texts->addSpacing(4);
  texts->addWidget(cbConfirm);
  top->addLayout(texts, 1);
  main->addLayout(top);

  AddOkCancelButtons(this, main, _("Yes"), _("No"), imlGlyphs, 0, 1, OKBtn, CancelBtn);

  // The signal clicked, unlike toggled, is not sent by setChecked, so resetting the box in Execute
  // leaves the result alone. Ticking gives mrYes, ticking and clearing again gives mrNo.
  connect(cbConfirm, &QCheckBox::clicked, this,
          [this] { OKBtn->SetModalResult(cbConfirm->isChecked() ? mrYes : mrNo); });
  SetTextTabStops(this, ScreenReaderActive);
  resize(420, sizeHint().height());
}

int TConfirmDelDirDialog::Execute(QPoint APos, const QString &SDir, const QString &DDir) {
  PlaceForm(this, APos);
  FSDir = SDir;
  FDDir = DDir;
  cbConfirm->setChecked(false);
  // Stands for a box that was not touched, and undoes what a click during an earlier run had set.
  OKBtn->SetModalResult(mrOk);
  ShowDirs();
  // With a screen reader the focus starts on the question, so that it is read before the buttons.
  if (ScreenReaderActive)
    laCaption->setFocus();
  else
    OKBtn->setFocus();
  return exec();
}

// Shortens from the full paths, not from the label texts, so widening the window brings hidden
// parts back. The tool tips carry the unshortened paths.
void TConfirmDelDirDialog::ShowDirs() {
  laSDir->setText(MinimizeName(FSDir, laSDir->fontMetrics(), laSDir->contentsRect().width() - 10));
  laDDir->setText(MinimizeName(FDDir, laDDir->fontMetrics(), laDDir->contentsRect().width() - 10));
  laSDir->setToolTip(FSDir);
  laDDir->setToolTip(FDDir);
}

void TConfirmDelDirDialog::resizeEvent(QResizeEvent *e) {
  TModalForm::resizeEvent(e);
  ShowDirs();
}

int ConfirmRemoveDir(QPoint APos, const QString &SDir, const QString &DDir) {
  TConfirmDelDirDialog dlg;
  return dlg.Execute(APos, SDir, DDir);
}
