/*
 * Shows a modal message box with an icon, plain text, optional status lines and an optional file
 * list. ShowInfoBox builds the dialog on the stack and calls Execute, which fills in the texts,
 * computes the sizes by hand, places the window and blocks in exec until the dialog ends with a
 * result. FGetFileList, stored by Execute, supplies the files whenever the list or start button is
 * clicked. FAnchor and FBottomRight carry the wanted position over to showEvent, which corrects it
 * once the frame size is known.
 */
#include "InfoDlg.h"

#include "BackupConsts.h"
#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "ListSelectDlg.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The values index the name list given to imlGlyphs in the constructor, so both must keep the same
// order; glOpen is 2 and selects "desktop".
enum Glyph { glList, glStart, glOpen, glClose };

// 12/10 of the font's height: the height of one line of the info text.
int lineHeight(const QLabel *l) { return l->fontMetrics().height() * 12 / 10; }

}  // namespace

TShowInfoDialog::TShowInfoDialog(QWidget *parent) : TModalForm(parent) {
  setObjectName(QStringLiteral("ShowInfoDialog"));
  setWindowTitle(_("Dialog"));
  imlGlyphs = new TSvgIconList({QStringLiteral("list"), QStringLiteral("b-right"),
                                QStringLiteral("desktop"), QStringLiteral("close")},
                               16, this);
  imlIcons = new TSvgIconList({QStringLiteral("info-blue")}, 32, this);
  // Has to come before imInfo takes its pixmap below, because the label keeps the picture it was
  // given.
  LoadDefaultSvgIcons({imlGlyphs, imlIcons});

  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  // The upper panel is laid out by hand (LayoutTop): its height follows the
  // lines of the text, not the icon.
  pnTop = new QWidget(this);
  pnTop->setObjectName(QStringLiteral("pnTop"));
  pnTop->setAutoFillBackground(true);
  pnTop->setBackgroundRole(QPalette::Base);
  imInfo = new QLabel(pnTop);
  imInfo->setObjectName(QStringLiteral("imInfo"));
  imInfo->setPixmap(imlIcons->Pixmap(0));
  imInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  laInfo = new QLabel(pnTop);
  laInfo->setObjectName(QStringLiteral("laInfo"));
  laInfo->setTextFormat(Qt::PlainText);
  laInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  laInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pnStatus = new QWidget(pnTop);
  pnStatus->setObjectName(QStringLiteral("pnStatus"));
  laStatus = new QLabel(pnStatus);
  laStatus->setObjectName(QStringLiteral("laStatus"));
  laFiles = new QLabel(pnStatus);
  laFiles->setObjectName(QStringLiteral("laFiles"));
  for (QLabel *l : {laStatus, laFiles}) l->setTextFormat(Qt::PlainText);
  main->addWidget(pnTop, 1);

  pnBottom = new QWidget(this);
  pnBottom->setObjectName(QStringLiteral("pnBottom"));
  auto *bottom = new QHBoxLayout(pnBottom);
  btShowList = NewDialogButton(pnBottom, "btShowList", QString(), imlGlyphs, glList, 0);
  btShowList->setMinimumWidth(0);
  btShowList->setToolTip(_("Show files"));
  btStart = NewDialogButton(pnBottom, "btStart", QString(), imlGlyphs, glStart, 0);
  btStart->setMinimumWidth(0);
  btStart->setToolTip(_("Start immediate backup"));
  btOpen = NewDialogButton(pnBottom, "btOpen", QString(), imlGlyphs, glOpen, mrYes);
  btClose = NewDialogButton(pnBottom, "btClose", _("Close"), imlGlyphs, glClose, mrCancel);
  btClose->SetDefault(true);
  btClose->SetCancel(true);
  bottom->addWidget(btShowList);
  bottom->addWidget(btStart);
  bottom->addStretch(1);
  bottom->addWidget(btOpen);
  bottom->addWidget(btClose);
  main->addWidget(pnBottom);

  FileListDlg = new TListSelectDialog(this);
  FileListDlg->setObjectName(QStringLiteral("FileListDlg"));
  FileListDlg->SetBakColor(clInfoBk);
  // Keeps the files in the order in which the callback delivers them.
  FileListDlg->SetSorted(false);

  connect(btShowList, &QPushButton::clicked, this, &TShowInfoDialog::btShowListClick);
  connect(btStart, &QPushButton::clicked, this, [this] {
    btShowListClick();
    done(mrContinue);  // 11: start the backup now
  });
  SetTextTabStops(this, ScreenReaderActive);
  DefaultWidth = 360;
}

int TShowInfoDialog::Execute(const QString &Title, const QString &InfoText,
                             const QString &ButtonText, QPoint APos, bool ABottomRight,
                             bool AShowDesktopBtn, bool AShowStat, TGetStrings GetFileList) {
  setWindowTitle(Title);
  laInfo->setText(InfoText);
  const int m = ScaleToFormDpi(10, this);
  const int h = lineHeight(laInfo);
  // With m 10 and a font 15 high, h is 18 and two lines need 10 + 2 * 18 = 46.
  laInfo->setFixedHeight(m + TextLineCount(InfoText) * h);
  pnStatus->setFixedHeight(2 * h + m);
  pnStatus->setVisible(AShowStat);
  laStatus->hide();
  laFiles->hide();
  btOpen->setText(ButtonText);
  btOpen->setVisible(AShowDesktopBtn);
  btShowList->setVisible(bool(GetFileList));
  btStart->setVisible(bool(GetFileList));
  // Moved only after the visibility tests above, since a moved-from function no longer tells
  // whether a callback was given.
  FGetFileList = std::move(GetFileList);

  // Designed for 96 dpi: icon at (m, m), the text right of it.
  const int iconSize = imlIcons->Size();
  const QRect text(iconSize + 2 * m, m, 0, m + TextLineCount(InfoText) * h);
  const int width =
      qMax(MaxLineWidth(InfoText, laInfo->fontMetrics()) + text.left() + 2 * m, DefaultWidth);
  int height =
      ScaleToFormDpi(15, this) + pnBottom->sizeHint().height() + text.top() + text.height();
  if (AShowStat) height += 2 * h + m;
  imInfo->setGeometry(m, m, iconSize, iconSize);
  laInfo->setGeometry(text.left(), text.top(), width - text.left() - m, text.height());
  // QRect::bottom is top + height - 1, so the added 1 puts the panel on the first row under the
  // text.
  pnStatus->setGeometry(text.left(), text.bottom() + 1, width - text.left() - m, 2 * h + m);
  laStatus->setGeometry(0, 0, pnStatus->width(), h);
  laFiles->setGeometry(0, h, pnStatus->width(), h);
  pnTop->setMinimumSize(width, height - pnBottom->sizeHint().height());
  setFixedSize(width, height);
  // Only two negative coordinates mean "no position"; a single one, as in (-200, 300), can be a
  // real place on a screen left of the main one.
  FBottomRight = ABottomRight && !(APos.x() < 0 && APos.y() < 0);
  FAnchor = APos;
  if (APos.x() < 0 && APos.y() < 0)
    PlaceForm(this, QPoint(-1, -1));
  else
    PlaceForm(this, ABottomRight ? APos - QPoint(width, height) : APos);
  btClose->setFocus();
  return exec();
}

// Execute hides both labels before it blocks, so this has to be called while the dialog is
// running, and the lines can be seen only if AShowStat was set.
void TShowInfoDialog::ShowStatus(const QString &TimeStatus, const QString &FileStatus) {
  laStatus->setText(TimeStatus);
  laFiles->setText(FileStatus);
  laStatus->show();
  laFiles->show();
  // Paints at once instead of waiting for the event loop, so the new lines show even if the caller
  // goes on working.
  repaint();
}

void TShowInfoDialog::showEvent(QShowEvent *e) {
  TModalForm::showEvent(e);
  if (FBottomRight) {
    // Only now is the window frame known.
    const QSize s = frameGeometry().size();
    // Execute subtracted only the size without the frame. Here an anchor of (1900, 1040) and a
    // framed size of 376 x 150 give (1524, 890).
    int x = FAnchor.x() - s.width(), y = FAnchor.y() - s.height();
    FitIntoWorkArea(x, y, s.width(), s.height());
    move(x, y);
  }
  raise();
  activateWindow();
}

void TShowInfoDialog::btShowListClick() {
  if (!FGetFileList) return;
  QStringList files;
  FGetFileList(files);
  // The list dialog lives as long as this form, so rows from an earlier click must go first.
  FileListDlg->Clear();
  for (const QString &f : files) FileListDlg->Add(f);
  FileListDlg->ShowList(TopRightPos(btShowList) + ScaleXYToFormDpi(5, -15, this), 0);
}

int ShowInfoBox(const QString &Title, const QString &InfoText, const QString &ButtonText,
                QPoint APos, bool ABottomRight, bool AShowDesktopBtn, bool AShowStat,
                TGetStrings GetFileList) {
  TShowInfoDialog dlg;
  return dlg.Execute(Title, InfoText, ButtonText, APos, ABottomRight, AShowDesktopBtn, AShowStat,
                     std::move(GetFileList));
}
