/*
 * Tests helpers that keep a combo box's history in an ini section and adapt the box's style to the
 * number of entries. One entry gives a plain edit field (csSimple), several give a drop-down, and
 * a pure selection list keeps its style. The tests write to temporary ini files or load from them,
 * then look at the items, the current text and the style. Further tests send real keys and clicks
 * to check the simple style and read the selected text of a list widget.
 */
#include "ListUtilsUi.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include "IniFileUtils.h"
#include "TestEnv.h"

namespace {

QStringList Items(const QComboBox &combo) {
  QStringList items;
  for (int i = 0; i < combo.count(); ++i) items += combo.itemText(i);
  return items;
}

}  // namespace

TEST(ListUtilsUi, SaveHistoryComboWritesTheDropDownCount) {
  const QString path = TestEnv::makeTempDir() + "/combo.ini";
  QComboBox combo;
  combo.setMaxVisibleItems(8);
  for (int i = 0; i < 20; ++i) combo.addItem(QString("item %1").arg(i));
  // A count of -1 takes the combo's own limit of 8 visible items, so the keys run from History0 to
  // History7 and the other twelve items are not written.
  SaveHistoryCombo(path, "Dirs", true, &combo, -1, false);
  TMemIniFile ini(path);
  EXPECT_EQ(ini.ReadSection("Dirs").size(), 8);
  EXPECT_EQ(ini.ReadString("Dirs", "History7", ""), "item 7");
  EXPECT_FALSE(ini.ValueExists("Dirs", "History8"));

  SaveHistoryCombo(path, "Dirs", true, &combo, 3, true);
  // Read anew from disk. Only three keys are left, so the longer history saved before was replaced
  // and not just partly overwritten.
  EXPECT_EQ(TMemIniFile(path).ReadSection("Dirs").size(), 3);
}

TEST(ListUtilsUi, LoadHistoryComboChoosesStyleAndSelectsFirst) {
  const QString path = TestEnv::makeTempDir() + "/combo.ini";
  TestEnv::writeFile(path,
                     "[One]\r\nHistory0=only\r\n[Many]\r\nHistory0=a\r\nHistory1=say #hi#\r\n"
                     "History2=c\r\n");
  QComboBox combo;
  combo.addItems({"stale 1", "stale 2"});
  QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
  LoadHistoryCombo(path, "One", &combo, -1, false);
  EXPECT_EQ(Items(combo), QStringList({"only"}));
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.currentText(), "only");
  EXPECT_EQ(ComboBoxStyle(&combo), TComboBoxStyle::csSimple);
  // The old items were replaced without a currentIndexChanged signal, so loading does not look
  // like a choice by the user.
  EXPECT_EQ(changed.count(), 0);

  // The limit of 2 leaves out the third key, and the last argument has "#" turned back into a
  // quotation mark.
  LoadHistoryCombo(path, "Many", &combo, 2, true);
  EXPECT_EQ(Items(combo), QStringList({"a", "say \"hi\""}));
  EXPECT_EQ(combo.currentText(), "a");
  EXPECT_EQ(ComboBoxStyle(&combo), TComboBoxStyle::csDropDown);

  LoadHistoryCombo(path, "Missing", &combo, -1, false);  // no keys: items stay
  EXPECT_EQ(Items(combo), QStringList({"a", "say \"hi\""}));
}

TEST(ListUtilsUi, AddToHistoryComboKeepsDropDownLists) {
  QComboBox combo;
  combo.setMaxVisibleItems(3);
  SetComboBoxStyle(&combo, TComboBoxStyle::csDropDown);
  AddToHistoryCombo(&combo, "/home");
  EXPECT_EQ(ComboBoxStyle(&combo), TComboBoxStyle::csSimple);
  EXPECT_EQ(combo.currentText(), "/home");
  // The newest entry goes to the top and the list is cut to three: after "/opt" it holds "/opt",
  // "/srv", "/media", and "/HOME" then pushes "/media" out.
  for (const char *s : {"/media", "/srv", "/opt", "/HOME"}) AddToHistoryCombo(&combo, s);
  EXPECT_EQ(Items(combo), QStringList({"/HOME", "/opt", "/srv"}));
  EXPECT_EQ(combo.currentText(), "/HOME");
  EXPECT_EQ(ComboBoxStyle(&combo), TComboBoxStyle::csDropDown);

  QComboBox pick;
  SetComboBoxStyle(&pick, TComboBoxStyle::csDropDownList);
  AddToHistoryCombo(&pick, "one");
  // A single entry would otherwise give the simple style; a selection list is exempt, since it
  // must not become editable.
  EXPECT_EQ(ComboBoxStyle(&pick), TComboBoxStyle::csDropDownList);
  EXPECT_FALSE(pick.isEditable());
  EXPECT_EQ(pick.currentText(), "one");
}

TEST(ListUtilsUi, SimpleStyleIsAnEditFieldWithoutList) {
  QComboBox combo;
  combo.addItems({"a", "b"});
  SetComboBoxStyle(&combo, TComboBoxStyle::csSimple);
  combo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
  ASSERT_TRUE(combo.isEditable());

  // Tries the three usual ways to open the list: F4, Alt+Down and a click where the arrow would
  // be, 4 pixels from the right edge.
  QTest::keyClick(&combo, Qt::Key_F4);
  QTest::keyClick(&combo, Qt::Key_Down, Qt::AltModifier);
  QTest::mouseClick(&combo, Qt::LeftButton, {}, QPoint(combo.width() - 4, combo.height() / 2));
  // Gives a list that opens late the time to appear, so that the check below cannot pass too
  // early.
  QTest::qWait(50);
  EXPECT_FALSE(combo.view()->isVisible());
  QTest::keyClicks(&combo, "x");
  EXPECT_TRUE(combo.currentText().endsWith("x"));

  // Back to a drop-down, the same keys open the list.
  SetComboBoxStyle(&combo, TComboBoxStyle::csDropDown);
  QTest::keyClick(&combo, Qt::Key_F4);
  EXPECT_TRUE(QTest::qWaitFor([&] { return combo.view()->isVisible(); }, 2000));
  combo.hidePopup();
}

TEST(ListUtilsUi, SelectedItemText) {
  QListWidget list;
  list.addItems({"one", "two", "three"});
  EXPECT_EQ(SelectedItemText(&list), "");
  list.setCurrentRow(1);
  EXPECT_EQ(SelectedItemText(&list), "two");
  // The current row is still 1 after this; the result goes by the selection, not by the current
  // row.
  list.clearSelection();
  EXPECT_EQ(SelectedItemText(&list), "");

  list.setSelectionMode(QAbstractItemView::MultiSelection);
  // Selects row 2 without making it current, so "three" can only come from the selection.
  list.item(2)->setSelected(true);
  EXPECT_EQ(SelectedItemText(&list), "three");
}
