/*
 * Declares a base that holds two colours, the lit state and the mouse signals, and two derived
 * lamps that add their own painting, start colours and a second name for the lit state.
 */
#pragma once

#include "StyleUtils.h"

#include <QWidget>

// Small round lamps: TSpotIndicator (a lamp in a bevelled ring) and TLamp
// (a flat disc).
class TCustomIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit TCustomIndicator(QWidget *parent = nullptr);

  TColor ColorOn() const { return FColorOn; }
  void SetColorOn(TColor Color);
  TColor ColorOff() const { return FColorOff; }
  void SetColorOff(TColor Color);
  bool Lit() const { return FLit; }
  void SetLit(bool Lit);

 signals:
  void clicked();
  void doubleClicked();

 protected:
  void changeEvent(QEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;

  // These are only start values: both derived constructors replace the colours, and TLamp also
  // starts lit.
  TColor FColorOff = clBlack;
  TColor FColorOn = clWhite;
  bool FLit = false;
};

class TSpotIndicator : public TCustomIndicator {
  Q_OBJECT
 public:
  explicit TSpotIndicator(QWidget *parent = nullptr);
  bool Indicate() const { return Lit(); }
  void SetIndicate(bool Value) { SetLit(Value); }
  int Border() const { return FBorder; }
  void SetBorder(int Border);

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  // Plus 1, this is the inset of the coloured spot from the edge, so a larger value makes the spot
  // smaller.
  int FBorder = 2;
};

class TLamp : public TCustomIndicator {
  Q_OBJECT
 public:
  explicit TLamp(QWidget *parent = nullptr);
  bool LightOn() const { return Lit(); }
  void SetLightOn(bool Value) { SetLit(Value); }

 protected:
  void paintEvent(QPaintEvent *) override;
};
