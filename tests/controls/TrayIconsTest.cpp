/*
 * Checks tray icons that are kept by window and identifier, from adding and changing to deleting,
 * and how the taskbar position follows from screen and work area. Receiver collects the events
 * that an activated icon posts to its window. The icon test is one sequence on a single window, so
 * its steps build on each other, and it also runs where there is no notification area.
 */
#include "TrayIcons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>

namespace {
// Records the tray callbacks posted to it.
class Receiver : public QWidget {
 public:
  QList<int> ids;
  bool event(QEvent *e) override {
    // The event type is derived from the message number passed to AddTrayIcon, so both places have
    // to use 1025.
    if (e->type() == TrayCallbackEventType(1025)) {
      ids << static_cast<TTrayCallbackEvent *>(e)->Id;
      return true;
    }
    return QWidget::event(e);
  }
};
}  // namespace

TEST(TrayIcons, IconsAreKeptPerWindowAndIdentifier) {
  Receiver wnd;
  QPixmap pm(16, 16);
  pm.fill(Qt::red);
  const QIcon icon(pm);
  const bool shown =
      AddTrayIcon(&wnd, 1, 1025, icon, "Corvane", "Backup task started", QString(300, 'x'), true);
  // Without a notification area (as here, headless) the program goes on.
  EXPECT_EQ(shown, QSystemTrayIcon::isSystemTrayAvailable());
  QSystemTrayIcon *tray = TrayIcon(&wnd, 1);
  ASSERT_NE(tray, nullptr);
  // The tip of 300 characters is cut to 127.
  EXPECT_EQ(tray->toolTip().size(), 127);
  EXPECT_FALSE(tray->icon().isNull());
  EXPECT_EQ(TrayIcon(&wnd, 2), nullptr);

  // Activation reaches the window as its callback message.
  emit tray->activated(QSystemTrayIcon::Trigger);
  // The callback is posted, so it arrives only when events are processed.
  QApplication::processEvents();
  EXPECT_EQ(wnd.ids, QList<int>{1});

  ModifyTrayIcon(&wnd, 1, QIcon(), "new tip", false);
  EXPECT_EQ(tray->toolTip(), QStringLiteral("new tip"));
  SetTrayIconImage(&wnd, 1, QIcon(), false);
  EXPECT_EQ(tray->toolTip(), QStringLiteral("new tip"));
  EXPECT_EQ(ShowTrayBalloon(&wnd, 1, "t", "x", false), shown);
  // Adding again replaces the icon of that identifier.
  AddTrayIcon(&wnd, 1, 0, icon, QString(), QString(), "other", false);
  ASSERT_NE(TrayIcon(&wnd, 1), nullptr);
  EXPECT_EQ(TrayIcon(&wnd, 1)->toolTip(), QStringLiteral("other"));
  EXPECT_EQ(wnd.findChildren<QSystemTrayIcon *>().size(), 1);
  DeleteTrayIcon(&wnd, 1);
  EXPECT_EQ(TrayIcon(&wnd, 1), nullptr);
  EXPECT_FALSE(DeleteTrayIcon(&wnd, 1));
  EXPECT_FALSE(ModifyTrayIcon(&wnd, 1, icon, "x", false));
}

TEST(TrayIcons, TaskbarPositionFromTheWorkArea) {
  const QRect screen(0, 0, 1920, 1080);
  struct Case {
    QRect work;
    int edge;
    QRect rect;
  };
  // The edge is the side where the work area falls short of the screen: 1080 - 1040 leaves 40 rows
  // at the bottom, edge 3. Left, top and right are 0, 1 and 2.
  const Case cases[] = {
      {QRect(0, 0, 1920, 1040), 3, QRect(0, 1040, 1920, 40)},
      {QRect(0, 32, 1920, 1048), 1, QRect(0, 0, 1920, 32)},
      {QRect(64, 0, 1856, 1080), 0, QRect(0, 0, 64, 1080)},
      {QRect(0, 0, 1880, 1080), 2, QRect(1880, 0, 40, 1080)},
      {screen, -1, QRect()},
  };
  for (const Case &c : cases) {
    const TTaskbarPos p = TaskbarPosOf(screen, c.work);
    EXPECT_EQ(p.Edge, c.edge);
    EXPECT_EQ(p.Rect, c.rect);
  }
}
