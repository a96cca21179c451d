#pragma once

#include "StyleUtils.h"

#include <QWidget>

class QTimer;

// Progress bars: TCustomProgress, a timer-driven bar of moving diagonal
// stripes, and TNewProgressBar, which shows a position between Min and Max
// or, for work of unknown length, a block that bounces or runs through.

enum TProgressStatus { psOn, psOff, psNudge };
enum TNewProgressBarStyle { npsNormal, npsReverse, npsContinuous };

class TCustomProgress : public QWidget {
  Q_OBJECT
 public:
  explicit TCustomProgress(QWidget *parent = nullptr);
  ~TCustomProgress() override;

  TProgressStatus Status() const { return FStatus; }
  void SetStatus(TProgressStatus Status);
  void Start() { SetStatus(psOn); }
  void Stop() { SetStatus(psOff); }
  // Holds (true) or runs (false) the timer, whatever the status.
  void Pause(bool Paused);
  // In psNudge: every call counts; a step is made when the count exceeds
  // the interval.
  void Nudge();

  int Interval() const { return FInterval; }
  void SetInterval(int Interval);
  int Increment() const { return FIncrement; }
  void SetIncrement(int Increment) { FIncrement = Increment; }
  TColor BarColor() const { return FBarColor; }
  void SetBarColor(TColor Color);
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor Color);

  int Offset() const { return FOffset; }
  bool TimerRunning() const;

 signals:
  // After each step of the animation.
  void OnIncrement(TCustomProgress *Sender);

 protected:
  void paintEvent(QPaintEvent *) override;
  void Step();

  TColor FBarColor = clBlue;
  TColor FBackColor = clRed;
  int FInterval = 10;
  TProgressStatus FStatus = psOff;
  int FOffset = 0;
  int FIncrement = 2;
  int FNudgeCount = 0;
  QTimer *FTimer;
};

class TNewProgressBar : public TCustomProgress {
  Q_OBJECT
 public:
  explicit TNewProgressBar(QWidget *parent = nullptr);

  void Reset();
  TNewProgressBarStyle Style() const { return FStyle; }
  void SetStyle(TNewProgressBarStyle Style);
  int Min() const { return FMin; }
  void SetMin(int Value);
  int Max() const { return FMax; }
  void SetMax(int Value);
  int Position() const { return FPosition; }
  // Not clamped to [Min, Max].
  void SetPosition(int Value);
  int BarWidth() const { return FBarWidth; }
  void SetBarWidth(int Value);
  int Border() const { return FBorder; }
  void SetBorder(int Value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool Forward() const { return FForward; }

  // The rectangle the bar fills now (the moving styles wrap their offset
  // here, as painting does).
  QRect CalcBarRect();

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  int FMin = 0, FMax = 100, FPosition = 0;
  int FBarWidth = 50;
  int FBorder = 1;
  bool FFlat = true;
  bool FTransparent = true;
  TNewProgressBarStyle FStyle = npsNormal;
  bool FForward = true;
};
