#include "Indicators.h"
#include "ProgressBars.h"
#include "StatusWindow.h"

#include "IconButtons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {
QImage shot(QWidget *w) { return w->grab().toImage(); }
}  // namespace

TEST(NewProgressBar, NormalBarFillsItsShareOfTheInnerWidth) {
  TNewProgressBar bar;
  bar.resize(100, 11);
  bar.SetBorder(0);
  bar.SetTransparent(false);
  bar.SetBarColor(0x00FF00);
  bar.SetBackColor(clWhite);
  bar.SetPosition(50);
  // Inset 1 for the pen: x = 1 .. 49 (right edge 50 excluded).
  EXPECT_EQ(bar.CalcBarRect(), QRect(QPoint(1, 1), QPoint(49, 9)));
  const QImage img = shot(&bar);
  EXPECT_EQ(img.pixelColor(1, 5), QColor(0, 255, 0));
  EXPECT_EQ(img.pixelColor(49, 5), QColor(0, 255, 0));
  EXPECT_NE(img.pixelColor(50, 5), QColor(0, 255, 0));
  // Position is not clamped; Max = Min gives -1 and an empty bar.
  bar.SetPosition(500);
  EXPECT_GT(bar.CalcBarRect().width(), 100);
  bar.SetMax(0);
  bar.SetPosition(50);
  EXPECT_FALSE(bar.CalcBarRect().isValid());
}

TEST(NewProgressBar, MovingStylesRunTheTimer) {
  TNewProgressBar bar;
  EXPECT_EQ(bar.Status(), psOff);
  EXPECT_FALSE(bar.TimerRunning());
  bar.SetPosition(30);
  bar.SetStyle(npsReverse);
  EXPECT_TRUE(bar.TimerRunning());
  EXPECT_EQ(bar.Offset(), 0);
  EXPECT_TRUE(bar.Forward());
  QSignalSpy steps(&bar, &TCustomProgress::OnIncrement);
  EXPECT_TRUE(steps.wait(500));
  bar.SetStyle(npsNormal);
  EXPECT_FALSE(bar.TimerRunning());
  EXPECT_EQ(bar.Position(), 0);
  bar.SetStyle(npsContinuous);
  EXPECT_EQ(bar.Offset(), 5);  // BarWidth / 10
  bar.Stop();
  // Pause(false) starts the timer of a stopped bar.
  bar.Pause(false);
  EXPECT_TRUE(bar.TimerRunning());
  bar.Pause(true);
  EXPECT_FALSE(bar.TimerRunning());
}

TEST(NewProgressBar, ReverseBlockBouncesAndContinuousBlockWraps) {
  TNewProgressBar bar;
  bar.resize(151, 11);
  bar.SetStyle(npsReverse);
  bar.Stop();
  // Forward: the block's left edge follows the offset.
  EXPECT_EQ(bar.CalcBarRect().left(), 2);
  for (int i = 0; i < 49; ++i) bar.Nudge();  // not in psNudge: nothing moves
  EXPECT_EQ(bar.Offset(), 0);
  bar.SetStatus(psNudge);
  bar.SetInterval(0);
  while (bar.Offset() < 151 - 50 - 2) bar.Nudge();
  bar.CalcBarRect();
  EXPECT_FALSE(bar.Forward());
  EXPECT_EQ(bar.Offset(), 0);
  EXPECT_EQ(bar.CalcBarRect().left(), 151 - 50 - 2);

  bar.SetStyle(npsContinuous);
  bar.SetStatus(psNudge);
  while (bar.Offset() < 151 + 50 - 5) bar.Nudge();
  bar.CalcBarRect();
  EXPECT_EQ(bar.Offset(), 5);
}

TEST(CustomProgress, NudgeCountsCallsInPsNudge) {
  TCustomProgress p;
  p.SetStatus(psNudge);
  EXPECT_FALSE(p.TimerRunning());
  for (int i = 0; i < 10; ++i) p.Nudge();
  EXPECT_EQ(p.Offset(), 0);
  p.Nudge();  // the eleventh
  EXPECT_EQ(p.Offset(), 2);
  // The stripes wrap at twice the height.
  const QImage img = shot(&p);
  EXPECT_EQ(img.size(), QSize(150, 14));
  EXPECT_EQ(img.pixelColor(149, 0), QColor(Qt::red));  // the frame row is background
}

TEST(Indicators, ColoursByStateAndEnabled) {
  TSpotIndicator spot;
  spot.resize(16, 16);
  EXPECT_EQ(shot(&spot).pixelColor(8, 8), QColor(Qt::white));
  spot.SetIndicate(true);
  EXPECT_EQ(shot(&spot).pixelColor(8, 8), QColor(Qt::red));
  spot.setEnabled(false);
  EXPECT_EQ(shot(&spot).pixelColor(8, 8), TColorToQColor(clBtnFace));

  TLamp lamp;
  EXPECT_TRUE(lamp.LightOn());
  EXPECT_EQ(shot(&lamp).pixelColor(8, 8), QColor(0xE4, 0xBC, 0x1B));
  lamp.SetLightOn(false);
  EXPECT_EQ(shot(&lamp).pixelColor(8, 8), QColor(0x80, 0x80, 0x80));
}

TEST(StatusWindow, ShowsUpdatesAndCancels) {
  TStatusWindow w;
  w.ShowStatus({-1, 0}, "Reading", "Reading the task", true, 10);
  ASSERT_TRUE(w.isVisible());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Reading"));
  EXPECT_TRUE(w.btnCancel->isVisible());
  EXPECT_EQ(w.height(), 111);
  EXPECT_TRUE(w.pbStatus->isVisible());
  EXPECT_EQ(w.pbStatus->Style(), npsContinuous);
  EXPECT_TRUE(w.pbStatus->TimerRunning());
  EXPECT_EQ(w.btnCancel->x(), (w.width() - w.btnCancel->width()) / 2);
  const QPoint placed = w.pos();

  // Esc presses Cancel.
  QApplication::setActiveWindow(&w);
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.Stopped);

  // A second call with an empty title keeps caption, bar style and place;
  // without AllowBreak the window is lower and has no Cancel.
  w.ShowStatus({5, 5}, QString(), "Next step", false, -1);
  EXPECT_FALSE(w.Stopped);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Reading"));
  EXPECT_FALSE(w.btnCancel->isVisible());
  EXPECT_EQ(w.height(), 70);
  EXPECT_EQ(w.pbStatus->Style(), npsContinuous);
  EXPECT_EQ(w.pos(), placed);
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.Stopped);
  EXPECT_EQ(w.StatusLabel->text(), QStringLiteral("Next step"));
  w.close();

  // A fresh show with a bar for Progress: clamped to its range.
  w.ShowStatus({-1, 0}, "Mail", "Sending", false, -1);
  EXPECT_EQ(w.pbStatus->Style(), npsNormal);
  w.SetProgress(250);
  EXPECT_EQ(w.pbStatus->Position(), 100);
  w.SetProgress(-3);
  EXPECT_EQ(w.pbStatus->Position(), 0);

  // A long path is shortened with an ellipsis to the bar's width.
  QString path = QStringLiteral("/home");
  for (int i = 0; i < 30; ++i) path += QStringLiteral("/folder%1").arg(i);
  path += QStringLiteral("/file.txt");
  w.SetInfo(path);
  EXPECT_TRUE(w.ProgLabel->text().startsWith(QStringLiteral("/...")));
  EXPECT_TRUE(w.ProgLabel->text().endsWith(QStringLiteral("/file.txt")));
  EXPECT_LE(w.ProgLabel->fontMetrics().horizontalAdvance(w.ProgLabel->text()), w.pbStatus->width());
  w.close();
}
