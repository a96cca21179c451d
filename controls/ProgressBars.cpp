/*
 * Paints two progress bars that share one timer-driven offset. A timer tick, or enough nudges,
 * runs Step, which advances FOffset, emits the signal and asks for a repaint; wrapping the offset
 * is left to the painting side. The derived bar either turns its position into a width with the
 * timer stopped, or moves a block with the timer running, and Reset switches between the two.
 */
#include "ProgressBars.h"

#include "WinUtils.h"

#include <QPainter>
#include <QPolygon>
#include <QTimer>

// --- TCustomProgress

TCustomProgress::TCustomProgress(QWidget *parent) : QWidget(parent), FTimer(new QTimer(this)) {
  resize(150, 14);
  FTimer->setInterval(FInterval);
  connect(FTimer, &QTimer::timeout, this, &TCustomProgress::Step);
}

TCustomProgress::~TCustomProgress() = default;

void TCustomProgress::SetStatus(TProgressStatus Status) {
  if (Status == FStatus) return;
  FStatus = Status;
  if (Status == psOn)
    FTimer->start();
  else
    FTimer->stop();
  if (Status == psNudge) FNudgeCount = 0;
  update();
}

void TCustomProgress::Pause(bool Paused) {
  // FStatus is not touched. After a pause in psOn a further Start therefore returns early in
  // SetStatus, and Pause(false) is what resumes the timer.
  if (Paused)
    FTimer->stop();
  else
    FTimer->start();
}

void TCustomProgress::Nudge() {
  if (FStatus != psNudge) return;
  // With the default interval of 10, ten calls only count and the eleventh makes the step.
  if (++FNudgeCount > FInterval) {
    Step();
    FNudgeCount = 0;
  }
}

void TCustomProgress::SetInterval(int Interval) {
  if (Interval == FInterval) return;
  FInterval = Interval;
  FTimer->setInterval(Interval);
}

void TCustomProgress::SetBarColor(TColor Color) {
  FBarColor = Color;
  update();
}

void TCustomProgress::SetBackColor(TColor Color) {
  FBackColor = Color;
  update();
}

bool TCustomProgress::TimerRunning() const { return FTimer->isActive(); }

void TCustomProgress::Step() {
  FOffset += FIncrement;
  emit OnIncrement(this);
  update();
}

void TCustomProgress::paintEvent(QPaintEvent *) {
  const int H = height(), W = width();
  // The stripes repeat every 2 * H pixels, so falling back to 0 is seamless: at height 14 and
  // increment 2 this happens after 14 steps.
  if (FOffset >= 2 * H) FOffset = 0;
  QPainter p(this);
  p.fillRect(rect(), TColorToQColor(FBackColor));
  const QColor bar = TColorToQColor(FBarColor);
  p.setPen(bar);
  p.setBrush(bar);
  // At height 0 the loop below would advance by 0 and never end.
  if (H <= 0) return;
  for (int x = 0; x <= W + H; x += 2 * H) {
    const int xs = x + FOffset;
    p.drawPolygon(QPolygon(
        {QPoint(xs - H, 1), QPoint(xs, 1), QPoint(xs - H, H - 1), QPoint(xs - 2 * H, H - 1)}));
  }
}

// --- TNewProgressBar

TNewProgressBar::TNewProgressBar(QWidget *parent) : TCustomProgress(parent) {
  resize(151, 11);
  FBackColor = clBtnFace;
  FBarColor = 0xA07000;
  Reset();
}

void TNewProgressBar::Reset() {
  if (FStyle == npsNormal) {
    FPosition = 0;
    Stop();
  } else {
    Start();
    if (FStyle == npsReverse) {
      FOffset = 0;
      FForward = true;
    } else {
      FOffset = FBarWidth / 10;
    }
  }
  update();
}

void TNewProgressBar::SetStyle(TNewProgressBarStyle Style) {
  if (Style == FStyle) return;
  FStyle = Style;
  Reset();
}

namespace {
// Tells whether the field took a new value, so that setting the current value again causes no
// repaint.
template <class T>
bool change(T &field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

void TNewProgressBar::SetMin(int Value) {
  if (change(FMin, Value)) update();
}
void TNewProgressBar::SetMax(int Value) {
  if (change(FMax, Value)) update();
}
void TNewProgressBar::SetPosition(int Value) {
  if (change(FPosition, Value)) update();
}
void TNewProgressBar::SetBarWidth(int Value) {
  if (change(FBarWidth, Value)) update();
}
void TNewProgressBar::SetBorder(int Value) {
  if (change(FBorder, Value)) update();
}
void TNewProgressBar::SetFlat(bool Value) {
  if (change(FFlat, Value)) update();
}
void TNewProgressBar::SetTransparent(bool Value) {
  if (change(FTransparent, Value)) update();
}

QRect TNewProgressBar::CalcBarRect() {
  const int W = width(), H = height();
  const int penWidth = 1;
  int a = FBorder + penWidth;
  // A very low bar gives up its inset: at height 3 and border 1, a becomes 0 instead of 2.
  if (H / 2 < a) a = H / 2 - 1;
  switch (FStyle) {
    case npsNormal: {
      // At width 104 and border 1 the inner width is 100, so position 50 of 0 to 100 fills 50
      // pixels from x = 2. A position equal to FMin gives an empty rectangle, which paintEvent
      // skips.
      const int w = MulDiv(FPosition - FMin, W - 2 * a, FMax - FMin);
      return QRect(QPoint(a, a), QPoint(a + w - 1, H - a - 1));
    }
    case npsReverse: {
      // At width 151 and bar width 50 the run turns at offset 99; going back, left starts at 151 -
      // 50 - 2 = 99 and falls.
      if (FOffset >= W - FBarWidth - 2) {
        FOffset = 0;
        FForward = !FForward;
      }
      const int left = FForward ? a + FOffset : W - FBarWidth - a - FOffset;
      return QRect(left, a, FBarWidth, H - 2 * a);
    }
    case npsContinuous: {
      // The block leaves over the right edge before it restarts: at width 151 and bar width 50 it
      // wraps at offset 196, when its left edge has reached 146.
      if (FOffset >= W + FBarWidth - FBarWidth / 10) FOffset = FBarWidth / 10;
      const int right = std::min(FOffset, W - a);
      const int left = FOffset - FBarWidth > 1 ? FOffset - FBarWidth : a;
      return QRect(QPoint(left, a), QPoint(right - 1, H - a - 1));
    }
  }
  return QRect();
}

void TNewProgressBar::paintEvent(QPaintEvent *) {
  TColor back = FBackColor, bar = FBarColor;
  if (IsStyled()) {
    back = QColorToTColor(GetStyledColor(TStyleColor::scPanel, TColorToQColor(FBackColor)));
    bar = QColorToTColor(GetStyledColor(TStyleColor::scComboBox, TColorToQColor(FBarColor)));
    if (ColorDistance(back, bar) < 50) bar = GetStyledSysColor(FBarColor);
  }
  QColor backColor = TColorToQColor(back);
  if (FTransparent) {
    const QWidget *p = parentWidget();
    backColor = (p ? p->palette() : palette()).color(QPalette::Window);
  }
  QPainter p(this);
  const int W = width(), H = height();
  p.fillRect(rect(), backColor);
  p.setPen(QPen(TColorToQColor(GetStyledSysColor(clBtnShadow)), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(0, 0, W - 1, H - 1);
  if (!FFlat) {
    p.setPen(TColorToQColor(GetStyledSysColor(clBtnHighlight)));
    p.drawLine(W - 1, 0, W - 1, H - 1);
    p.drawLine(W - 1, H - 1, 0, H - 1);
  }
  const QRect r = CalcBarRect();
  if (r.isValid()) p.fillRect(r, TColorToQColor(bar));
}
