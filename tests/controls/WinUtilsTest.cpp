/*
 * Checks the helpers for placing windows, measuring and shortening text, scaling controls, drawing
 * menus and ending the session. Expected positions are computed from the real work area and from
 * font metrics, so the tests do not depend on one screen size or font. Within a test the steps
 * often build on the state left by the previous ones, above all for the dialog position and the
 * icon sizes. The power functions are checked by the command they write to a log file.
 */
#include "Power.h"
#include "WinUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionMenuItem>

namespace {
QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
// Margins grow with the monitor's resolution, so expected distances are scaled in the same way.
int S(int n) { return ScaleToMonitorDpi(n, QGuiApplication::primaryScreen()); }
}  // namespace

TEST(WinUtils, MulDivRoundsLikeWindows) {
  EXPECT_EQ(MulDiv(5, 3, 2), 8);    // 7.5 -> 8
  EXPECT_EQ(MulDiv(-5, 3, 2), -8);  // halves away from zero
  EXPECT_EQ(MulDiv(16, 120, 96), 20);
  // A zero divisor gives -1, as the Windows function does.
  EXPECT_EQ(MulDiv(1, 2, 0), -1);
}

TEST(WinUtils, FitIntoWorkAreaKeepsMargins) {
  const QRect wa = workArea();
  // Larger than the work area: left and top edges win, 20 px inside.
  int x = wa.left() + 10, y = wa.top() + 10;
  FitIntoWorkArea(x, y, wa.width() + 200, wa.height() + 200);
  EXPECT_EQ(x, wa.left() + S(20));
  EXPECT_EQ(y, wa.top() + S(20));
  // Near the bottom-right corner: 20 px to the right and 30 px below remain.
  x = wa.right() - 10;
  y = wa.bottom() - 10;
  FitIntoWorkArea(x, y, 100, 80);
  // QRect::right() is x + width - 1, so the outer edge is computed from x() and width(). The form
  // has to end 20 scaled pixels before it.
  EXPECT_EQ(x + 100, wa.x() + wa.width() - S(20));
  EXPECT_EQ(y + 80, wa.y() + wa.height() - S(30));
  // Inside: unchanged.
  x = wa.left() + 50;
  y = wa.top() + 50;
  FitIntoWorkArea(x, y, 100, 80);
  EXPECT_EQ(QPoint(x, y), QPoint(wa.left() + 50, wa.top() + 50));
}

TEST(WinUtils, PlaceFormPositionsAndCentres) {
  const QRect wa = workArea();
  QDialog dlg;
  dlg.resize(200, 100);
  dlg.move(wa.left() + 100, wa.top() + 120);
  // Above an anchor near the top still ends 20 px below the work-area top.
  PlaceForm(&dlg, QPoint(wa.left() + 50, wa.top() + 30), true);
  // A form 100 high above an anchor at 30 would start at -70, so it is moved down to the margin.
  EXPECT_EQ(dlg.pos(), QPoint(wa.left() + 50, wa.top() + S(20)));
  // A negative coordinate keeps the current value.
  PlaceForm(&dlg, QPoint(wa.left() + 70, -5), false);
  // Only x is taken from the point; y is still the value from the step before.
  EXPECT_EQ(dlg.pos(), QPoint(wa.left() + 70, wa.top() + S(20)));
  // Centred on the screen.
  PlaceForm(&dlg, QPoint(-1, 0), false);
  EXPECT_EQ(dlg.pos(), QPoint(wa.x() + (wa.width() - 200) / 2, wa.y() + (wa.height() - 100) / 2));
  // Centred on the main form.
  QWidget main;
  main.setGeometry(wa.left() + 40, wa.top() + 40, 400, 300);
  main.show();
  // main is a local widget, so the main form is set back to null below, before it is destroyed.
  SetMainForm(&main);
  PlaceForm(&dlg, QPoint(-1, -1), false);
  const QRect mg = main.frameGeometry();
  EXPECT_EQ(dlg.pos(), QPoint(mg.x() + (mg.width() - 200) / 2, mg.y() + (mg.height() - 100) / 2));
  SetMainForm(nullptr);
}

TEST(WinUtils, AnchorsAreScreenCorners) {
  QWidget w;
  w.setGeometry(100, 100, 300, 200);
  auto *b = new QPushButton(&w);
  b->setGeometry(10, 20, 50, 30);
  w.show();
  // The real origin is asked for, because a window manager may place the window elsewhere.
  const QPoint origin = w.mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(TopLeftPos(b), origin + QPoint(10, 20));
  // The lower edge lies just below the button: 20 + 30 = 50.
  EXPECT_EQ(BottomLeftPos(b), origin + QPoint(10, 50));
  // The offset is added to the corner: 10 + 50 + 2 = 62 and 20 + 3 = 23.
  EXPECT_EQ(TopRightPosXY(b, 2, 3), origin + QPoint(62, 23));
  EXPECT_EQ(BottomRightPosOffset(b, QPoint(1, 1)), origin + QPoint(61, 51));
}

TEST(WinUtils, TextMeasuringAndShortening) {
  // Empty text still counts as one line, and a break at the end opens another. CR LF is a single
  // break.
  EXPECT_EQ(TextLineCount(QString()), 1);
  EXPECT_EQ(TextLineCount(QStringLiteral("a\r\n")), 2);
  EXPECT_EQ(TextLineCount(QStringLiteral("a\r\nb\r\nc")), 3);
  EXPECT_EQ(TextLineCount(QStringLiteral("a\nb\r\nc")), 3);

  QFont f;
  f.setPixelSize(12);
  const QFontMetrics fm(f);
  const QString longLine = QStringLiteral("a much longer line");
  EXPECT_EQ(MaxLineWidth(QStringLiteral("ab\r\n") + longLine + QStringLiteral("\r\nc"), fm),
            fm.horizontalAdvance(longLine));
  const QPoint ext = TextExtentForFont(QStringLiteral("x\r\nyy"), f);
  // The height is the number of lines times the height of an "X" in this font, here two lines.
  EXPECT_EQ(ext.y(), 2 * fm.boundingRect(QStringLiteral("X")).height());
  EXPECT_EQ(MaxStringsWidth({}, f), 0);

  // Three characters stay whatever the width.
  EXPECT_EQ(FitTextToWidth(QStringLiteral("abc"), fm, 1), QStringLiteral("abc"));
  const QString text = QStringLiteral("abcdefghijklmnop");
  const int shortWidth = fm.horizontalAdvance(QStringLiteral("abc..."));
  // The three dots are part of the width that is compared, and a result that fills the width
  // exactly still fits.
  EXPECT_EQ(FitTextToWidth(text, fm, shortWidth), QStringLiteral("abc..."));
  EXPECT_EQ(FitTextToWidth(text, fm, 10000), text);
  const QString fitted =
      FitTextToWidth(text, fm, fm.horizontalAdvance(QStringLiteral("abcdefg...")));
  EXPECT_EQ(fitted, QStringLiteral("abcdefg..."));

  const QString path = QStringLiteral("/home/user/documents/projects/file.txt");
  const QString shortPath =
      MinimizeName(path, fm, fm.horizontalAdvance(QStringLiteral("/.../projects/file.txt")));
  // Leading folders give way to "..." while the file name is kept.
  EXPECT_EQ(shortPath, QStringLiteral("/.../projects/file.txt"));
  EXPECT_EQ(MinimizeName(path, fm, 100000), path);
  // The bare file name is the shortest result, even if it is wider than asked for.
  EXPECT_EQ(MinimizeName(path, fm, 1), QStringLiteral("file.txt"));
  // A file in the root folder or in the current one: at most the folder goes.
  const QString inRoot = QStringLiteral("/") + QString(80, QLatin1Char('x'));
  EXPECT_EQ(MinimizeName(inRoot, fm, 50), QString(80, QLatin1Char('x')));
  EXPECT_EQ(MinimizeName(QStringLiteral("a/") + QString(80, QLatin1Char('x')), fm, 50),
            QString(80, QLatin1Char('x')));
}

TEST(WinUtils, FilterIndexAndTabStops) {
  const QString filter = QStringLiteral("Text files|*.txt|All files|*.*");
  EXPECT_EQ(GetFilterIndex(filter, QStringLiteral("txt")), 1);
  EXPECT_EQ(GetFilterIndex(filter, QStringLiteral("TXT")), 1);
  // Entries count from 1, and an extension without its own entry gets the one for all files.
  EXPECT_EQ(GetFilterIndex(filter, QStringLiteral("zip")), 2);

  QWidget w;
  auto *label = new QLabel(&w);
  auto *ro = new QLineEdit(&w);
  ro->setReadOnly(true);
  auto *rw = new QLineEdit(&w);
  SetTextTabStops(&w, true);
  EXPECT_EQ(label->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(ro->focusPolicy(), Qt::StrongFocus);
  SetTextTabStops(&w, false);
  EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(ro->focusPolicy() & Qt::TabFocus);
  // An editable field is left alone in both directions.
  EXPECT_EQ(rw->focusPolicy(), Qt::StrongFocus);

  auto *b = new QPushButton(&w);
  b->setGeometry(20, 30, 40, 25);
  AdjustClientSize(&w, b, 8);
  // The button's far corner plus the margin: 20 + 40 + 8 = 68 and 30 + 25 + 8 = 63.
  EXPECT_EQ(w.size(), QSize(68, 63));
}

TEST(WinUtils, ScalingThresholds) {
  QWidget w;
  auto *b = new QPushButton(&w);
  b->setIcon(QIcon(QPixmap(16, 16)));
  b->setIconSize(QSize(16, 16));
  ScaleButtonGlyph(b, 96, 110);  // 115 %: too little
  EXPECT_EQ(b->iconSize(), QSize(16, 16));
  ScaleButtonGlyph(b, 96, 120);
  EXPECT_EQ(b->iconSize(), QSize(20, 20));
  b->setIconSize(QSize(16, 16));
  ScaleButtonGlyphs(&w, 96, 115);  // 119.8 % rounds to 120
  // 16 * 115 / 96 is 19.17, rounded to 19.
  EXPECT_EQ(b->iconSize(), QSize(19, 19));

  auto *owner = new QComboBox(&w);
  SetComboItemHeight(owner, 20);
  auto *plain = new QComboBox(&w);
  ScaleComboItemHeights(&w, 96, 96);
  EXPECT_EQ(ComboItemHeight(owner), 20);
  ScaleComboItemHeights(&w, 96, 144);
  // 20 * 144 / 96 = 30. A combo box whose height was never set stays at 0 and is not scaled.
  EXPECT_EQ(ComboItemHeight(owner), 30);
  EXPECT_EQ(ComboItemHeight(plain), 0);
  EXPECT_EQ(ScaleToFormDpiFrom(10, 96, &w), MulDiv(10, FormPixelsPerInch(&w), 96));
}

TEST(WinUtils, CodePageListStartsWithAutoEntry) {
  QList<TCodePageItem> list;
  ASSERT_TRUE(GetCodePageList(list, QStringLiteral("Automatic")));
  ASSERT_GT(list.size(), 3);
  EXPECT_EQ(list.first().Text, QStringLiteral(" Automatic"));
  EXPECT_EQ(list.first().CodePage, 0u);
  bool found = false;
  for (const auto &i : list)
    if (i.CodePage == 1252) {
      found = true;
      EXPECT_EQ(i.Text, QStringLiteral("ANSI - Latin I - (1252)"));
    }
  EXPECT_TRUE(found);
  // The automatic entry stays first whatever its text, so the sorted part begins at index 1 and
  // the first pair compared is 1 and 2.
  for (int i = 2; i < list.size(); ++i)
    EXPECT_LE(QString::compare(list[i - 1].Text, list[i].Text, Qt::CaseInsensitive), 0);
}

TEST(WinUtils, OwnerDrawnMenuCallsItsHandlers) {
  QMenu menu;
  menu.addAction(QStringLiteral("First"));
  QMenu *sub = menu.addMenu(QStringLiteral("Sub"));
  QAction *inner = sub->addAction(QStringLiteral("Inner"));
  QStringList drawn;
  int measured = 0;
  SetOwnerDrawMenu(
      &menu,
      [&](QAction *a, QPainter *p, const QStyleOptionMenuItem &o) {
        drawn << a->text();
        p->fillRect(o.rect, Qt::green);
      },
      [&](QAction *, int &width, int &height) {
        ++measured;
        width = 200;
        height = 40;
      });
  // The handler sets 40 pixels for each of the two items, so the menu is at least 80 high.
  EXPECT_GE(menu.sizeHint().height(), 80);
  EXPECT_GT(measured, 0);
  menu.adjustSize();
  // Renders the menu into a pixmap, which calls the draw handler without opening the menu.
  menu.grab();
  EXPECT_TRUE(drawn.contains(QStringLiteral("First")));
  // Sub-menu items got the handlers as well.
  EXPECT_NE(inner->findChild<QObject *>(QStringLiteral("cvItemDrawHandlers")), nullptr);
}

TEST(WinUtils, TryFormatNeverFails) {
  EXPECT_EQ(TryFormat(QStringLiteral("%d of %s"), {3, QStringLiteral("x")}),
            QStringLiteral("3 of x"));
  // An argument that does not fit its placeholder is no failure; the result ends with the format
  // text itself.
  EXPECT_TRUE(
      TryFormat(QStringLiteral("%d"), {QStringLiteral("x")}).endsWith(QStringLiteral("%d")));
}

TEST(WinUtils, SessionEndsGoThroughThePowerActions) {
  // The test main points CORVANE_POWER_LOG at a file: nothing powers off.
  const QString log = qEnvironmentVariable("CORVANE_POWER_LOG");
  // Without the variable the test stops here, before any power function is called.
  ASSERT_FALSE(log.isEmpty());
  QFile::remove(log);
  // Returns the newest entry of the log, or an empty string if it cannot be opened or has no
  // lines. The old log is removed first, so an entry can only come from this test.
  const auto lastLine = [&] {
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
  };
  ASSERT_TRUE(ExitFromWindows(QString(), EWX_REBOOT | EWX_FORCEIFHUNG, SHTDN_REASON_FLAG_PLANNED));
  // The expected line is built by PowerActionCommand itself, so the test checks which action and
  // force flag were chosen and not the wording of the command.
  EXPECT_EQ(lastLine(), PowerActionCommand(TPowerAction::Reboot, true, QString()).join(' '));
  ASSERT_TRUE(InitiateShutdown(QString(), false, SHTDN_REASON_FLAG_PLANNED));
  EXPECT_EQ(lastLine(), PowerActionCommand(TPowerAction::PowerOff, true, QString()).join(' '));
  ASSERT_TRUE(SuspendComputer(true));
  EXPECT_EQ(lastLine(), PowerActionCommand(TPowerAction::Hibernate, false, QString()).join(' '));
  QFile::remove(log);
}
