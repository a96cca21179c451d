/*
 * Drives a small titled window that a job on the GUI thread shows and updates while it runs.
 * ShowStatus comes first: it clears Stopped, sets the height for the Cancel button and, if the
 * window was hidden, picks the bar's mode and the position. SetStatus, SetInfo and SetProgress
 * then change single parts. A click on Cancel does no more than set Stopped, so the job has to let
 * events through and test that flag.
 */
#include "StatusWindow.h"

#include "ImageLoader.h"
#include "IconButtons.h"
#include "ProgressBars.h"
#include "SvgIconList.h"
#include "Translation.h"
#include "WinUtils.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {
constexpr int kClientWidth = 441, kButtonTop = 70, kButtonHeight = 36, kButtonWidth = 96;
}

TStatusWindow::TStatusWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("StatusWindow"));
  // With only the title hint added, the frame gets no close button, so the window isn't closed
  // from there in mid-job.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(DT_("Status"));
  imlGlyphs = new TSvgIconList({QStringLiteral("ok"), QStringLiteral("cancel")}, 24, this);
  LoadSvgIcons(QStringLiteral("dialogs"), {imlGlyphs});

  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  StatusLabel->move(10, 10);
  ProgLabel = new QLabel(this);
  ProgLabel->setObjectName(QStringLiteral("ProgLabel"));
  ProgLabel->move(10, 28);
  pbStatus = new TNewProgressBar(this);
  pbStatus->setGeometry(10, 45, 421, 11);
  btnCancel = new IconButton(DT_("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->SetImages(imlGlyphs);
  btnCancel->SetImageIndex(1);
  btnCancel->SetLayout(blGlyphLeft);
  btnCancel->SetCancel(true);
  btnCancel->setGeometry(0, kButtonTop, kButtonWidth, kButtonHeight);
  connect(btnCancel, &QPushButton::clicked, this, [this] { Stopped = true; });
  resize(kClientWidth, kButtonTop + kButtonHeight + 5);
}

void TStatusWindow::ShowStatus(QPoint APos, const QString &Title, const QString &Stat,
                               bool AllowBreak, int AInterval) {
  const bool wasVisible = isVisible();
  Stopped = false;
  if (AllowBreak) {
    setFixedHeight(kButtonTop + kButtonHeight + 5);
    btnCancel->show();
  } else {
    setFixedHeight(kButtonTop);
    btnCancel->hide();
  }
  // An empty title keeps the caption of a window already shown; a hidden one takes it even when
  // empty, so no caption of an earlier job stays.
  if (!wasVisible || !Title.isEmpty()) setWindowTitle(Title);
  ProgLabel->clear();
  StatusLabel->setText(Stat);
  StatusLabel->adjustSize();
  // Bar mode and position are settled on opening; a call while the window is visible ignores
  // AInterval and APos.
  if (!wasVisible) {
    if (AInterval > 0) {
      pbStatus->SetInterval(AInterval);
      pbStatus->SetStyle(npsContinuous);
      pbStatus->Reset();
      pbStatus->show();
    } else if (AInterval < 0) {
      pbStatus->SetStyle(npsNormal);
      pbStatus->SetPosition(0);
      pbStatus->show();
    } else {
      pbStatus->hide();
    }
    PlaceForm(this, APos, false);
    btnCancel->move((width() - btnCancel->width()) / 2, kButtonTop);
  }
  if (wasVisible) {
    // Paints at once: update() would wait for the event loop, which the busy caller may not reach
    // soon.
    repaint();
  } else {
    show();
    raise();
  }
}

QString TStatusWindow::shortened(const QString &Text) const {
  return MinimizeName(Text, StatusLabel->fontMetrics(), pbStatus->width());
}

void TStatusWindow::SetStatus(const QString &Text) {
  StatusLabel->setText(shortened(Text));
  StatusLabel->adjustSize();
}

void TStatusWindow::SetInfo(const QString &Text) {
  ProgLabel->setText(shortened(Text));
  ProgLabel->adjustSize();
}

void TStatusWindow::SetProgress(int Value) {
  // The inner max keeps the upper bound from falling below the lower one, for which std::clamp is
  // undefined: Min 0 and Max -1 give 0.
  pbStatus->SetPosition(
      std::clamp(Value, pbStatus->Min(), std::max(pbStatus->Min(), pbStatus->Max())));
}

void TStatusWindow::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  // Leaves 10 pixels on either side: 441 - 20 = 421, the width set in the constructor.
  pbStatus->resize(width() - 20, pbStatus->height());
  btnCancel->move((width() - btnCancel->width()) / 2, kButtonTop);
}

void TStatusWindow::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  KeepFormOnScreen(this);
}

TStatusWindow *StatusWindow() {
  static QPointer<TStatusWindow> window;
  // The QPointer turns null once the window is deleted, so a later call makes a new one instead of
  // returning a dangling pointer.
  if (!window) {
    window = new TStatusWindow();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
  }
  return window;
}
