#include "IconButtons.h"
#include "SvgIconList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

TEST(ButtonDraw, LayoutOfIconsAndCaptions) {
  struct Case {
    const char *what;
    QSize glyph, text;
    TButtonLayout layout;
    int margin, spacing;
    QPoint glyphPos;
    QRect textRect;
  };
  const QRect client(0, 0, 36, 36);
  const Case cases[] = {
      // Icon only: spacing drops to 0, the icon is centred.
      {"icon only", {24, 24}, {0, 0}, blGlyphLeft, -1, 4, {6, 6}, QRect()},
      // Caption only, top layout: spacing 0, caption centred both ways.
      {"caption only", {0, 0}, {20, 10}, blGlyphTop, -1, 4, {18, 13}, QRect(8, 13, 20, 10)},
      // Margin and spacing -1 in a left layout: thirds of the free width.
      {"thirds", {10, 10}, {5, 8}, blGlyphLeft, -1, -1, {7, 13}, QRect(24, 14, 5, 8)},
      // Right layout: the icon at the right margin, the caption left of it.
      {"right", {10, 10}, {8, 8}, blGlyphRight, 2, 4, {24, 13}, QRect(12, 14, 8, 8)},
      // Given margin, spacing -1: spacing = half the rest.
      {"margin given", {10, 10}, {6, 8}, blGlyphBottom, 3, -1, {13, 23}, QRect(15, 8, 6, 8)},
  };
  for (const Case &c : cases) {
    const TButtonGlyphLayout l = TButtonDraw::CalcLayout(client, QPoint(0, 0), c.glyph, c.text,
                                                         c.layout, c.margin, c.spacing, false);
    EXPECT_EQ(l.GlyphPos, c.glyphPos) << c.what;
    EXPECT_EQ(l.TextBounds, c.textRect) << c.what;
  }
  // Right-to-left swaps left and right; client origin and offset are added.
  const TButtonGlyphLayout rtl = TButtonDraw::CalcLayout(QRect(10, 20, 36, 36), QPoint(1, 1),
                                                         {10, 10}, {8, 8}, blGlyphLeft, 2, 4, true);
  EXPECT_EQ(rtl.GlyphPos, QPoint(10 + 24 + 1, 20 + 13 + 1));
}

TEST(ButtonDraw, DisabledCaptionWithoutThemesIsEmbossed) {
  QImage img(60, 30, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPalette pal;
  pal.setColor(QPalette::Light, Qt::red);
  pal.setColor(QPalette::Dark, Qt::blue);
  QFont f;
  f.setPixelSize(20);
  f.setStyleStrategy(QFont::NoAntialias);
  TButtonDraw d;
  d.FThemesEnabled = false;
  {
    QPainter p(&img);
    d.Draw(p, img.rect(), {0, 0}, QStringLiteral("I"), blGlyphLeft, -1, 4, bsDisabled, true, false,
           false, pal, f);
  }
  QRect red, blue;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (c == qRgb(255, 0, 0)) red |= QRect(x, y, 1, 1);
      if (c == qRgb(0, 0, 255)) blue |= QRect(x, y, 1, 1);
    }
  ASSERT_FALSE(blue.isEmpty());
  ASSERT_FALSE(red.isEmpty());
  // The highlight sticks out one pixel right and below the shadow.
  EXPECT_EQ(red.right(), blue.right() + 1);
  EXPECT_EQ(red.bottom(), blue.bottom() + 1);
}

TEST(IconButton, ModalResultCancelAndEnter) {
  QDialog dlg;
  auto *label = new QLabel(QStringLiteral("text"), &dlg);
  label->setFocusPolicy(Qt::StrongFocus);
  label->setGeometry(0, 0, 50, 20);
  auto *ok = new IconButton(QStringLiteral("&OK"), &dlg);
  ok->setGeometry(0, 30, 80, 30);
  ok->SetModalResult(1);
  auto *cancel = new IconButton(QStringLiteral("Cancel"), &dlg);
  cancel->setGeometry(90, 30, 80, 30);
  cancel->SetModalResult(2);
  cancel->SetCancel(true);
  TSvgIconList icons({QStringLiteral("ok"), QStringLiteral("cancel")}, 24);
  ok->SetImages(&icons);
  ok->SetImageIndex(0);
  cancel->SetImages(&icons);
  cancel->SetImageIndex(1);
  EXPECT_GE(ok->sizeHint().height(), 24 + 4 + ok->fontMetrics().height());

  // Esc presses the cancel button, which ends the dialog with its result.
  QTimer::singleShot(0, &dlg, [&] {
    label->setFocus();
    QTest::keyClick(label, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.exec(), 2);

  // Enter with no default button and the focus on a label does nothing;
  // on a focused button it clicks it.
  QSignalSpy okClicks(ok, &QPushButton::clicked);
  QTimer::singleShot(0, &dlg, [&] {
    label->setFocus();
    QTest::keyClick(label, Qt::Key_Return);
    EXPECT_EQ(okClicks.count(), 0);
    EXPECT_TRUE(dlg.isVisible());
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
  });
  EXPECT_EQ(dlg.exec(), 1);
  EXPECT_EQ(okClicks.count(), 1);

  // The default button answers Enter pressed anywhere.
  ok->SetDefault(true);
  QTimer::singleShot(0, &dlg, [&] {
    label->setFocus();
    QTest::keyClick(label, Qt::Key_Return);
  });
  QTimer::singleShot(2000, &dlg, [&] { dlg.done(99); });
  EXPECT_EQ(dlg.exec(), 1);

  // A hidden cancel button does not take Esc.
  cancel->hide();
  QTimer::singleShot(0, &dlg, [&] {
    label->setFocus();
    QTest::keyClick(label, Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
}

TEST(IconButton, DoubleClickGivesTwoClicks) {
  QWidget w;
  auto *b = new IconButton(QStringLiteral("x"), &w);
  b->setGeometry(0, 0, 60, 30);
  w.show();
  QSignalSpy clicks(b, &QPushButton::clicked);
  // What the window system sends for a double click.
  const QPointF p(10, 10), g = b->mapToGlobal(p);
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                         QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, p, g, Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &e);
  }
  EXPECT_EQ(clicks.count(), 2);
}

namespace {
struct Group {
  QWidget parent;
  IconSpeedButton *b[3];
  Group(bool allowAllUp) {
    for (int i = 0; i < 3; ++i) {
      b[i] = new IconSpeedButton(&parent);
      b[i]->setGeometry(i * 30, 0, 25, 25);
      b[i]->SetGroupIndex(1);
    }
    b[0]->SetAllowAllUp(allowAllUp);
    b[0]->SetDown(true);
    parent.resize(100, 30);
    parent.show();
  }
};
}  // namespace

TEST(KdSpeedButton, GroupsKeepOneButtonDown) {
  Group g(false);
  ASSERT_TRUE(g.b[0]->Down());
  QSignalSpy clicks(g.b[1], &IconSpeedButton::clicked);
  QTest::mouseClick(g.b[1], Qt::LeftButton);
  EXPECT_TRUE(g.b[1]->Down());
  EXPECT_FALSE(g.b[0]->Down());
  EXPECT_EQ(g.b[0]->State(), bsUp);
  EXPECT_EQ(g.b[1]->State(), bsExclusive);
  // Clicking the down button again leaves it down (but still clicks).
  QTest::mouseClick(g.b[1], Qt::LeftButton);
  EXPECT_TRUE(g.b[1]->Down());
  EXPECT_EQ(clicks.count(), 2);
  // Setting Down false on the down button is refused without AllowAllUp.
  g.b[1]->SetDown(false);
  EXPECT_TRUE(g.b[1]->Down());
}

TEST(KdSpeedButton, AllowAllUpLetsTheDownButtonGoUp) {
  Group g(true);
  // Every button took over AllowAllUp from the one that went down.
  EXPECT_TRUE(g.b[2]->AllowAllUp());
  QTest::mouseClick(g.b[0], Qt::LeftButton);
  EXPECT_FALSE(g.b[0]->Down());
  EXPECT_FALSE(g.b[1]->Down());
}

TEST(KdSpeedButton, UngroupedButtonNeverStaysDownAndReleaseOutsideDoesNotClick) {
  QWidget parent;
  auto *b = new IconSpeedButton(&parent);
  b->setGeometry(0, 0, 25, 25);
  parent.resize(100, 100);
  parent.show();
  b->SetDown(true);
  EXPECT_FALSE(b->Down());
  QSignalSpy clicks(b, &IconSpeedButton::clicked);
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(b->State(), bsDown);
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), b->mapToGlobal(QPointF(60, 60)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b, &move);
  EXPECT_EQ(b->State(), bsUp);
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(60, 60));
  EXPECT_EQ(clicks.count(), 0);
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(b->State(), bsUp);
}

TEST(KdSpeedButton, AcceleratorClicksEnabledVisibleButton) {
  QWidget parent;
  auto *b = new IconSpeedButton(&parent);
  b->SetCaption(QStringLiteral("&Desktop"));
  b->setGeometry(0, 0, 80, 25);
  parent.show();
  QApplication::setActiveWindow(&parent);
  QSignalSpy clicks(b, &IconSpeedButton::clicked);
  QTest::keyClick(&parent, Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(clicks.count(), 1);
  b->setEnabled(false);
  QTest::keyClick(&parent, Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(clicks.count(), 1);
}
