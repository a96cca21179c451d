/*
 * Tests a pop-up list from which the user picks one entry with a click. Entries are added with a
 * text and a number, ShowList sizes and shows the window at a point, and a click on an entry hands
 * its number to the OnSelect callback and closes the window. The tests measure the resulting size,
 * follow the numbers through sorted and unsorted insertion, and close the pop-up both by a choice
 * and by a click elsewhere.
 */
#include "ListSelectDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QWindow>

#include <optional>

namespace {

// A text of Width pixels or a little wider in the list's font.
QString textOfWidth(const TListSelectDialog &d, int width) {
  // Measured with the list's own font, so the width holds on systems with other fonts. The result
  // exceeds the wanted width by less than one "x".
  const QFontMetrics fm(d.lbSelect->font());
  QString s;
  while (fm.horizontalAdvance(s) < width) s += QLatin1Char('x');
  return s;
}

void clickRow(TListSelectDialog &d, int row) {
  const QRect r = d.lbSelect->visualItemRect(d.lbSelect->item(row));
  // visualItemRect gives viewport coordinates, so the click has to go to the viewport and not to
  // the list itself.
  QTest::mouseClick(d.lbSelect->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

}  // namespace

TEST(ListSelectDialog, ClientHeightFollowsEntriesOrTheCallersLimit) {
  TListSelectDialog d;
  for (int i = 0; i < 10; ++i) d.Add(QStringLiteral("Entry %1").arg(i));
  // The second argument limits the height; 0 stands for no limit. The ten entries need 176, so 100
  // is taken and 300 is not.
  d.ShowList(QPoint(10, 10), 100);
  EXPECT_EQ(d.height(), 100);
  d.close();
  d.ShowList(QPoint(10, 10), 0);
  EXPECT_EQ(d.height(), 176);
  d.close();
  // A limit above what the entries need is not taken.
  d.ShowList(QPoint(10, 10), 300);
  EXPECT_EQ(d.height(), 176);
  d.close();
}

TEST(ListSelectDialog, ClientWidthIsThePresetWidthOrTheWidestEntryPlusMargins) {
  TListSelectDialog d;
  d.SetWidth(200);
  d.Add(textOfWidth(d, 120));
  d.ShowList(QPoint(10, 10), 0);
  EXPECT_EQ(d.width(), 200);
  d.close();

  // At least 190 wide, so with the margin of 22 it needs 212 or more and outgrows the preset 200.
  // The earlier text of about 120 stayed below it.
  const QString wide = textOfWidth(d, 190);
  const int w = QFontMetrics(d.lbSelect->font()).horizontalAdvance(wide);
  d.Clear();
  d.Add(wide);
  d.ShowList(QPoint(10, 10), 0);
  EXPECT_EQ(d.width(), w + 22);
  d.close();
}

TEST(ListSelectDialog, EmptyListIsNotShown) {
  TListSelectDialog d;
  d.ShowList(QPoint(10, 10), 0);
  EXPECT_FALSE(d.isVisible());
}

TEST(ListSelectDialog, SortedAddKeepsThePositionOfInsertionAsNumber) {
  TListSelectDialog d;
  // A number is the row at the moment of insertion and is not updated later: "beta" gets 0, then
  // "Alpha" goes in before it and gets 0 too, and "gamma" gets 2.
  d.Add(QStringLiteral("beta"));
  d.Add(QStringLiteral("Alpha"));  // sorts before "beta", case ignored
  d.Add(QStringLiteral("gamma"));
  ASSERT_EQ(d.Count(), 3);
  EXPECT_EQ(d.GetItem(0), QStringLiteral("Alpha"));
  EXPECT_EQ(d.GetItem(1), QStringLiteral("beta"));
  EXPECT_EQ(d.ItemNumber(0), 0);  // inserted at 0
  EXPECT_EQ(d.ItemNumber(1), 0);  // inserted at 0 too, before Alpha came
  EXPECT_EQ(d.ItemNumber(2), 2);

  d.SetSorted(false);
  d.Add(QStringLiteral("aaa"));
  EXPECT_EQ(d.GetItem(3), QStringLiteral("aaa"));
  EXPECT_EQ(d.ItemNumber(3), 3);
}

TEST(ListSelectDialog, AddListAndAssignCarryTheirNumbers) {
  TListSelectDialog d;
  d.SetSorted(false);
  d.AddList({QStringLiteral("one"), QStringLiteral("two")}, QStringLiteral("- "));
  EXPECT_EQ(d.GetItem(1), QStringLiteral("- two"));
  // An entry from AddList has the number 0 here, not its position 1.
  EXPECT_EQ(d.ItemNumber(1), 0);
  d.AddItem(QStringLiteral("x"), 1252);
  EXPECT_EQ(d.ItemNumber(2), 1252);

  // Assign replaces the earlier entries and keeps the given order, as sorting is off. The last
  // argument is the row to make current.
  d.Assign({{QStringLiteral("z"), 7}, {QStringLiteral("a"), 9}}, 1);
  ASSERT_EQ(d.Count(), 2);
  EXPECT_EQ(d.GetItem(0), QStringLiteral("z"));
  EXPECT_EQ(d.ItemNumber(1), 9);
  EXPECT_EQ(d.lbSelect->currentRow(), 1);
}

TEST(ListSelectDialog, ClickOnEntryReportsItsNumberAndCloses) {
  TListSelectDialog d;
  d.AddItem(QStringLiteral("Automatic"), 0);
  d.AddItem(QStringLiteral("Western (1252)"), 1252);
  d.AddItem(QStringLiteral("Unicode (65001)"), 65001);
  // An optional, because 0 is a valid number here ("Automatic") and could not stand for "not
  // called".
  std::optional<int> chosen;
  d.SetOnSelect([&](int i) { chosen = i; });
  d.ShowList(QPoint(20, 20), 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_TRUE(d.lbSelect->selectedItems().isEmpty()) << "no entry preselected";
  clickRow(d, 2);  // sorted: Automatic, Unicode, Western
  ASSERT_TRUE(chosen.has_value());
  // The callback gets the entry's number, not the clicked row 2.
  EXPECT_EQ(*chosen, 1252);
  EXPECT_FALSE(d.isVisible());
}

TEST(ListSelectDialog, ClickElsewhereClosesWithoutSelection) {
  QWidget other;
  // Placed well away from the pop-up at (20, 20), so that the click cannot land on an entry.
  other.resize(300, 300);
  other.move(400, 400);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

  TListSelectDialog d;
  d.Add(QStringLiteral("a"));
  d.Add(QStringLiteral("b"));
  bool called = false;
  d.SetOnSelect([&](int) { called = true; });
  d.ShowList(QPoint(20, 20), 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  ASSERT_TRUE(d.isVisible());
  // A press outside the pop-up, as the window system delivers it.
  QTest::mouseClick(other.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  // Closing may take some turns of the event loop; wait up to 200 x 10 ms, but stop as soon as the
  // pop-up is gone.
  for (int i = 0; i < 200 && d.isVisible(); ++i) QTest::qWait(10);
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(called);
}
