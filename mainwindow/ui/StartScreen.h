#pragma once

// The splash window of the start: the product logo, and 100 ms later the
// version, the copyright line and what the program is doing. The start
// dispatcher closes it.

#include <QWidget>

class QLabel;
class QTimer;

class TStartScreen : public QWidget {
  Q_OBJECT
 public:
  explicit TStartScreen(QWidget *parent = nullptr);

  void ShowMsg(const QString &AVersion, const QString &ACopyRight, const QString &AHint);

  QLabel *imgLogo;
  QLabel *paVers;
  QLabel *paCop;
  QLabel *paHint;
  QTimer *Timer;

 protected:
  void showEvent(QShowEvent *e) override;
};

// The product logo: the suite's arrow into a drive, with its name.
QPixmap CorvaneLogo(int Width, int Height, qreal DevicePixelRatio);
