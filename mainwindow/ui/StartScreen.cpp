/*
 * Paints the product logo in code and shows it in a frameless splash window that stays on top. The
 * constructor builds the window with its three text lines hidden, ShowMsg fills in the texts,
 * centres the window and shows it, and showEvent starts the timer that reveals the lines.
 */
#include "StartScreen.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int LogoWidth = 400, LogoHeight = 300;
}  // namespace

QPixmap CorvaneLogo(int Width, int Height, qreal DevicePixelRatio) {
  // The pixmap has physical pixels while the painter below works in logical ones: 400 x 300 at a
  // ratio of 2 gives 800 x 600 pixels. The ratio must be set before the painter is opened, or the
  // drawing would fill just a quarter of it.
  QPixmap pm(QSize(Width, Height) * DevicePixelRatio);
  pm.setDevicePixelRatio(DevicePixelRatio);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // All shapes are placed as fractions of the size, so the logo scales; the corner radius of 10 is
  // the exception.
  const qreal w = Width, h = Height;
  // A drive ...
  QLinearGradient drive(0, h * 0.55, 0, h * 0.80);
  drive.setColorAt(0, QColor(0x5d, 0x6d, 0x7e));
  drive.setColorAt(1, QColor(0x2c, 0x3e, 0x50));
  p.setPen(Qt::NoPen);
  p.setBrush(drive);
  p.drawRoundedRect(QRectF(w * 0.30, h * 0.55, w * 0.40, h * 0.22), 10, 10);
  p.setBrush(QColor(0x2e, 0xcc, 0x71));
  p.drawEllipse(QPointF(w * 0.64, h * 0.66), w * 0.015, w * 0.015);
  // ... and the arrow that goes into it.
  QPainterPath arrow;
  arrow.moveTo(w * 0.45, h * 0.08);
  arrow.lineTo(w * 0.55, h * 0.08);
  arrow.lineTo(w * 0.55, h * 0.32);
  arrow.lineTo(w * 0.63, h * 0.32);
  arrow.lineTo(w * 0.50, h * 0.50);
  arrow.lineTo(w * 0.37, h * 0.32);
  arrow.lineTo(w * 0.45, h * 0.32);
  arrow.closeSubpath();
  p.setBrush(QColor(0x29, 0x80, 0xb9));
  p.drawPath(arrow);
  QFont font;
  font.setPixelSize(int(h * 0.11));
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x2c, 0x3e, 0x50));
  p.drawText(QRectF(0, h * 0.80, w, h * 0.18), Qt::AlignCenter, QStringLiteral("Corvane"));
  return pm;
}

TStartScreen::TStartScreen(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("StartScreen"));
  // The splash window must not take the keyboard focus from the window the user is working in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  auto *main = new QVBoxLayout(this);
  main->setContentsMargins(8, 2, 8, 2);
  main->setSpacing(0);
  imgLogo = new QLabel(this);
  imgLogo->setObjectName(QStringLiteral("imgLogo"));
  imgLogo->setPixmap(CorvaneLogo(LogoWidth, LogoHeight, devicePixelRatioF()));
  main->addWidget(imgLogo, 0, Qt::AlignHCenter);
  const auto label = [&](const char *Name) {
    auto *l = new QLabel(this);
    l->setObjectName(QLatin1String(Name));
    l->setAlignment(Qt::AlignCenter);
    l->setAutoFillBackground(true);
    QPalette lp = l->palette();
    lp.setColor(QPalette::Window, QColor(255, 250, 240));
    lp.setColor(QPalette::WindowText, QColor(0x2c, 0x3e, 0x50));
    l->setPalette(lp);
    // The line keeps its place in the layout but stays hidden until the timer fires.
    l->setVisible(false);
    main->addWidget(l);
    return l;
  };
  paVers = label("paVers");
  paCop = label("paCop");
  paHint = label("paHint");
  paHint->setText(QStringLiteral("Start up"));
  Timer = new QTimer(this);
  Timer->setInterval(100);
  connect(Timer, &QTimer::timeout, this, [this] {
    // Stopping the repeating timer in its first tick makes it fire once for each start.
    Timer->stop();
    paVers->setVisible(true);
    paCop->setVisible(true);
    paHint->setVisible(true);
  });
  // The height reserves three text lines from the beginning, so the window does not grow when they
  // appear: a font height of 16 gives 304 + 48 = 352.
  setFixedSize(417, 304 + 3 * fontMetrics().height());
}

void TStartScreen::ShowMsg(const QString &AVersion, const QString &ACopyRight,
                           const QString &AHint) {
  paVers->setText(AVersion);
  paCop->setText(ACopyRight);
  paHint->setText(AHint);
  if (const QScreen *s = QGuiApplication::primaryScreen())
    move(s->geometry().center() - rect().center());
  show();
}

void TStartScreen::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  Timer->start();
}
