/*
 * Builds a modal message box with an icon, a text and a list of lines that stays folded until the
 * user asks for it. Execute fills the widgets made by the constructor, folds the list, sizes and
 * places the window, then blocks until it closes. Height changes go through ApplyHeight, which
 * reads ShowDetails and Hgt, so both must be up to date before it runs.
 */
#include "DetailInfoDlg.h"

#include "IconButtons.h"
#include "ImageLoader.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TDetailInfoDialog::TDetailInfoDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("DetailInfoDialog"));
  setWindowTitle(_("Information"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  imlIcons = new TSvgIconList({QStringLiteral("info-blue"), QStringLiteral("error")}, 32, this);
  // The position in this list is the index used later: 0 and 1 are the arrows of the Details
  // button (shown, hidden), 2 is the mark on OK.
  imlGlyphs = new TSvgIconList(
      {QStringLiteral("b-right"), QStringLiteral("b-down"), QStringLiteral("ok")}, 16, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlIcons, imlGlyphs});

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pnTop = new QWidget(this);
  pnTop->setObjectName(QStringLiteral("pnTop"));
  auto *top = new QHBoxLayout(pnTop);
  imIcon = new QLabel(pnTop);
  imIcon->setObjectName(QStringLiteral("imIcon"));
  imIcon->setFixedSize(36, 36);
  laInfo = new QLabel(pnTop);
  laInfo->setObjectName(QStringLiteral("laInfo"));
  laInfo->setWordWrap(true);
  laInfo->setMinimumWidth(260);
  btDetails = NewDialogButton(pnTop, "btDetails", _("Details"), imlGlyphs, 1, 0);
  OKBtn = NewDialogButton(pnTop, "OKBtn", _("OK"), imlGlyphs, 2, QDialog::Accepted);
  OKBtn->setDefault(true);
  top->addWidget(imIcon, 0, Qt::AlignTop);
  top->addWidget(laInfo, 1);
  auto *buttons = new QVBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(btDetails);
  top->addLayout(buttons);
  layout->addWidget(pnTop);
  lbDetails = new QListWidget(this);
  lbDetails->setObjectName(QStringLiteral("lbDetails"));
  layout->addWidget(lbDetails, 1);
  connect(btDetails, &QAbstractButton::clicked, this, [this] { ToggleDetails(); });
}

void TDetailInfoDialog::ApplyHeight() {
  lbDetails->setVisible(ShowDetails);
  // A top panel of 60 gives a window of 60 when folded and 165 with a list of 105.
  const int h = pnTop->sizeHint().height() + (ShowDetails ? Hgt : 0);
  lbDetails->setFixedHeight(ShowDetails ? Hgt : 0);
  setFixedHeight(h);
}

void TDetailInfoDialog::ToggleDetails() {
  ShowDetails = !ShowDetails;
  btDetails->setIcon(imlGlyphs->Icon(ShowDetails ? 0 : 1));
  ApplyHeight();
}

// Hgt is scaled even while the list is hidden, so that the next unfolding already fits. From 96 to
// 144 dpi, 105 becomes (15120 + 48) / 96 = 158.
void TDetailInfoDialog::DpiChanged(int OldDpi, int NewDpi) {
  if (OldDpi <= 0) return;
  // Rounded as the integer scaling of the window system rounds.
  Hgt = int((qint64(Hgt) * NewDpi + OldDpi / 2) / OldDpi);
  if (ShowDetails) ApplyHeight();
}

int TDetailInfoDialog::Execute(QPoint APos, const QString &Title, const QString &Info,
                               TInfoIcon InfoIcon, const QStringList &Details) {
  imIcon->setPixmap(imlIcons->Pixmap(InfoIcon == iiError ? 1 : 0, 32));
  btDetails->setIcon(imlGlyphs->Icon(1));
  ShowDetails = false;
  if (!Title.isEmpty()) setWindowTitle(Title);
  laInfo->setText(Info);
  lbDetails->clear();
  lbDetails->addItems(Details);
  // Has to follow setText, because the height comes from the panel's size hint, and to precede
  // PlaceForm, so that the window is placed at its final size.
  ApplyHeight();
  PlaceForm(this, APos);
  return exec();
}

int ShowErrorDetails(QPoint APos, const QString &Title, const QString &Info, TInfoIcon InfoIcon,
                     const QStringList &Details) {
  TDetailInfoDialog dialog(QApplication::activeWindow());
  return dialog.Execute(APos, Title, Info, InfoIcon, Details);
}
