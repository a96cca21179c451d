/*
 * Shows a read-only text in a dialog, either modally with an OK button or for a limited time
 * without one. ShowTextWindow creates the window, notes it in ShownTextWindow and passes the text
 * to Execute, which fills, places and shows it and returns after it is closed. Both ways of
 * showing process events, so a further request can arrive while a window is still up;
 * ShownTextWindow tells that case apart.
 */
#include "TextWindow.h"

#include "DialogTypes.h"
#include "ImageLoader.h"
#include "IconButtons.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QScopeGuard>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

TextWindow::TextWindow(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TextWindow"));
  setWindowTitle(DT_("Show text"));
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  imlGlyphs = new TSvgIconList({QStringLiteral("ok")}, 24, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  memShow = new QPlainTextEdit(this);
  memShow->setObjectName(QStringLiteral("memShow"));
  memShow->setReadOnly(true);
  memShow->setFocusPolicy(Qt::ClickFocus);
  memShow->setLineWrapMode(QPlainTextEdit::NoWrap);
  memShow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memShow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memShow->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  panButtons = new QWidget(this);
  panButtons->setFixedHeight(46);
  btnOK = new IconButton(DT_("OK"), panButtons);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->SetImages(imlGlyphs);
  btnOK->SetImageIndex(0);
  btnOK->SetLayout(blGlyphLeft);
  btnOK->SetDefault(true);
  btnOK->SetCancel(true);
  btnOK->SetModalResult(mrOk);
  // At least 71 wide, more when the translated caption needs it.
  btnOK->setFixedSize(std::max(71, btnOK->sizeHint().width()), 36);
  auto *buttons = new QHBoxLayout(panButtons);
  buttons->setContentsMargins(5, 5, 5, 5);
  buttons->addStretch();
  buttons->addWidget(btnOK);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(memShow);
  layout->addWidget(panButtons);
  resize(496, 283);
}

void TextWindow::Execute(const QString &ATitle, const QString &AText, int Delay) {
  if (AText.isEmpty()) return;
  setWindowTitle(ATitle);
  btnOK->setText(DT_("OK"));
  memShow->clear();
  memShow->setPlainText(AText);
  PlaceForm(this, QPoint(-1, -1), false);  // the centre of the main form
  if (Delay == 0) {
    panButtons->show();
    exec();
    return;
  }
  panButtons->hide();
  show();
  // Paints at once: the loop below sleeps before it handles its first events.
  repaint();
  // Ten rounds of 100 ms make a second, so Delay 3 gives 30 rounds; a negative Delay gives none.
  for (int i = 0; i < Delay * 10; ++i) {
    QThread::msleep(100);
    QCoreApplication::processEvents();
  }
  close();
}

// The frame size is known only around showing, so the position is checked again here.
void TextWindow::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  KeepFormOnScreen(this);
}

namespace {
// The window showing now, if any.
TextWindow *ShownTextWindow = nullptr;
}  // namespace

void ShowTextWindow(const QString &ATitle, const QString &AText, int Delay) {
  if (ShownTextWindow) {  // asked again while showing: a window of its own
    TextWindow nested;
    nested.Execute(ATitle, AText, Delay);
    return;
  }
  const auto window = std::make_unique<TextWindow>();
  ShownTextWindow = window.get();
  // Declared after window, so it runs first on leaving, also on an exception: the pointer is
  // cleared before the window is destroyed.
  const auto forget = qScopeGuard([] { ShownTextWindow = nullptr; });
  window->Execute(ATitle, AText, Delay);
}
