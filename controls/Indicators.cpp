/*
 * Draws two round lamps and turns mouse events into signals. The setters store a value and call
 * update, which queues a repaint, and the paintEvent of each derived class picks its colour from
 * the shared fields. Both lamps take their diameter from the height alone, so a wider widget stays
 * empty on its right.
 */
#include "Indicators.h"

#include <QMouseEvent>
#include <QPainter>

TCustomIndicator::TCustomIndicator(QWidget *parent) : QWidget(parent) { resize(16, 16); }

void TCustomIndicator::SetColorOn(TColor Color) {
  FColorOn = Color;
  update();
}

void TCustomIndicator::SetColorOff(TColor Color) {
  FColorOff = Color;
  update();
}

void TCustomIndicator::SetLit(bool Lit) {
  FLit = Lit;
  update();
}

void TCustomIndicator::changeEvent(QEvent *e) {
  if (e->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(e);
}

void TCustomIndicator::mouseReleaseEvent(QMouseEvent *e) {
  // A release outside the widget gives up the click. A double-click brings two releases, so
  // clicked comes twice beside doubleClicked.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void TCustomIndicator::mouseDoubleClickEvent(QMouseEvent *) { emit doubleClicked(); }

TSpotIndicator::TSpotIndicator(QWidget *parent) : TCustomIndicator(parent) {
  FColorOff = clWhite;
  FColorOn = clRed;
}

void TSpotIndicator::SetBorder(int Border) {
  FBorder = Border;
  update();
}

void TSpotIndicator::paintEvent(QPaintEvent *) {
  const int H = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::gray, 1));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(0.5, 0.5, H - 1, H - 1));
  // The lower right half of the ring in silver: the bevel.
  p.setPen(QColor(0xC0, 0xC0, 0xC0));
  p.drawPie(QRectF(0.5, 0.5, H - 1, H - 1), 225 * 16, 180 * 16);
  // The white fill covers the pie's straight edges, so that only its arc remains as the bevel.
  p.drawEllipse(QRectF(1.5, 1.5, H - 3, H - 3));
  const TColor c = !isEnabled() ? clBtnFace : (FLit ? FColorOn : FColorOff);
  p.setBrush(TColorToQColor(c));
  // With H 16 and the default border 2, b is 3 and the spot is 9 wide, starting at 3.5.
  const int b = FBorder + 1;
  p.drawEllipse(QRectF(b + 0.5, b + 0.5, H - 2 * b - 1, H - 2 * b - 1));
}

TLamp::TLamp(QWidget *parent) : TCustomIndicator(parent) {
  FColorOff = clGray;
  FColorOn = 0x1BBCE4;
  FLit = true;
}

void TLamp::paintEvent(QPaintEvent *) {
  const int H = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::gray, 0));
  p.setBrush(TColorToQColor(FLit ? FColorOn : FColorOff));
  p.drawEllipse(QRectF(0.5, 0.5, H - 2, H - 2));
}
