/*
 * Tests TCheckComboBox, a combo box whose items can be checked, and TCheckGroupBox, a group box
 * whose check box enables its contents. The combo box tests set items through calls, mouse clicks
 * or keys and compare the outcome in several forms: the bit mask, the index set, the shown text
 * and the tool tip. A signal spy counts OnCheckClick to pin down which changes raise the event.
 * Tests that click first wait for the window to be exposed, because they need real item positions.
 */
#include "CheckBoxes.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The part before the bar is the long form for the tool tip, the part after it the short form for
// the box itself.
const char *const kWeekdays[] = {"Monday|Mo", "Tuesday|Tu",  "Wednesday|We", "Thursday|Th",
                                 "Friday|Fr", "Saturday|Sa", "Sunday|Su"};

void addWeekdays(TCheckComboBox &box) {
  for (const char *d : kWeekdays) box.AddChecked(QString::fromLatin1(d), false);
}

}  // namespace

// Item n is bit n of the mask, so checking items 0 and 2 gives 1 + 4 = 5. The short forms are
// joined for the box and the long ones for the hint, which also gets the prefix.
TEST(CheckComboBox, SummaryHintAndCaption) {
  TCheckComboBox box;
  addWeekdays(box);
  box.SetHintPrefix(QStringLiteral("Selected days: "));
  box.SetChecked(0, true);
  box.SetChecked(2, true);
  EXPECT_EQ(box.DisplayText(), QStringLiteral("Mo,We"));
  EXPECT_EQ(box.toolTip(), QStringLiteral("Selected days: Monday,Wednesday"));
  EXPECT_EQ(box.CheckedCount(), 2);
  EXPECT_EQ(box.Selected(), 5u);
  // A fixed caption always shows, whatever is checked.
  box.SetCaption(QStringLiteral("Days"));
  EXPECT_EQ(box.DisplayText(), QStringLiteral("Days"));
  box.SetChecked(4, true);
  // The caption replaces only the shown text; the tool tip goes on listing the checked items.
  EXPECT_EQ(box.DisplayText(), QStringLiteral("Days"));
  EXPECT_EQ(box.toolTip(), QStringLiteral("Selected days: Monday,Wednesday,Friday"));
  // An item without a bar uses its whole text for both forms.
  TCheckComboBox weeks;
  weeks.AddChecked(QStringLiteral("First|1st"), false);
  weeks.AddChecked(QStringLiteral("Last"), true);
  EXPECT_EQ(weeks.DisplayText(), QStringLiteral("Last"));
  EXPECT_EQ(weeks.GetLongString(1), QStringLiteral("Last"));
}

TEST(CheckComboBox, SelectedMaskAndIndexes) {
  TCheckComboBox box;
  addWeekdays(box);
  box.SetSelected(5);
  EXPECT_TRUE(box.IsChecked(0));
  EXPECT_FALSE(box.IsChecked(1));
  EXPECT_TRUE(box.IsChecked(2));
  EXPECT_EQ(box.CheckedCount(), 2);
  EXPECT_EQ(box.Selected(), 5u);
  // Bits beyond the items are ignored.
  box.SetSelected(0xFFFFFF80u | 0x40u);
  // Seven items use bits 0 to 6. The value passed sets bits 6 to 31, and only bit 6 has an item.
  EXPECT_EQ(box.Selected(), 0x40u);
  TSelected s;
  s.set(1);
  s.set(6);
  box.SetSelectedIndexes(s);
  // Indexes 1 and 6 are bits 0x02 and 0x40. The former check of item 6 stays because it is in the
  // new set as well.
  EXPECT_EQ(box.Selected(), 0x42u);
  EXPECT_EQ(box.SelectedIndexes(), s);
  // Out-of-range indexes are ignored and answer false.
  QSignalSpy clicks(&box, &TCheckComboBox::OnCheckClick);
  box.SetChecked(7, true);
  box.SetChecked(-1, true);
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_FALSE(box.IsChecked(7));
  EXPECT_FALSE(box.IsChecked(-1));
  // Unlike the two calls with invalid indexes, a valid SetChecked raises the event, even though it
  // comes from code and not from a click.
  box.SetChecked(3, true);
  EXPECT_EQ(clicks.count(), 1);
  box.CheckAll(true);
  EXPECT_EQ(clicks.count(), 1);  // no event for CheckAll
  EXPECT_EQ(box.Selected(), 0x7Fu);
  // Items beyond the 32nd are not part of the mask, but of the index set.
  TCheckComboBox big;
  // Items 1 and 35 are checked, but the 32-bit mask can show only item 1, as the value 2.
  for (int i = 0; i < 40; ++i) big.AddChecked(QString::number(i), i == 35 || i == 1);
  EXPECT_EQ(big.Selected(), 2u);
  EXPECT_TRUE(big.SelectedIndexes().test(35));
  // Clearing the mask must not touch items it cannot express, so item 35 stays checked.
  big.SetSelected(0);
  EXPECT_TRUE(big.IsChecked(35));
}

// The default item is checked when the list closes with nothing checked, so the box does not stay
// empty after use.
TEST(CheckComboBox, DefaultItemComesBackWhenTheListCloses) {
  TCheckComboBox box;
  addWeekdays(box);
  box.SetDefaultIndex(0);
  box.show();
  box.showPopup();
  ASSERT_TRUE(box.view()->isVisible());
  box.hidePopup();
  EXPECT_EQ(box.DisplayText(), QStringLiteral("Mo"));
  EXPECT_EQ(box.Selected(), 1u);
  // Unchecking everything and closing brings the default back again.
  box.SetSelected(0);
  box.showPopup();
  box.hidePopup();
  EXPECT_EQ(box.Selected(), 1u);
  // Changing the default unchecks the old default item.
  box.SetChecked(3, true);
  // Items 0 and 3 are checked here. Only the old default, item 0, is dropped; item 3 was checked
  // separately and stays.
  box.SetDefaultIndex(6);
  EXPECT_FALSE(box.IsChecked(0));
  EXPECT_TRUE(box.IsChecked(3));
}

TEST(CheckComboBox, ClicksAndSpaceInTheOpenListToggleAndKeepItOpen) {
  TCheckComboBox box;
  addWeekdays(box);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  box.showPopup();
  QAbstractItemView *v = box.view();
  ASSERT_TRUE(v->isVisible());
  QSignalSpy clicks(&box, &TCheckComboBox::OnCheckClick);
  // visualRect gives viewport coordinates, so the clicks below go to the viewport and not to the
  // view.
  const QPoint p1 = v->visualRect(v->model()->index(1, 0)).center();
  const QPoint p3 = v->visualRect(v->model()->index(3, 0)).center();
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, p1);
  EXPECT_TRUE(v->isVisible()) << "the list closed after a click";
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, p3);
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(box.Selected(), (1u << 1) | (1u << 3));
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, p1);
  EXPECT_EQ(box.Selected(), 1u << 3);
  // One event for each of the three clicks, whether it checked or unchecked an item.
  EXPECT_EQ(clicks.count(), 3);
  // Space toggles the current item of the list.
  v->setCurrentIndex(v->model()->index(5, 0));
  QTest::keyClick(v, Qt::Key_Space);
  EXPECT_TRUE(box.IsChecked(5));
  EXPECT_TRUE(v->isVisible());
  QTest::keyClick(v, Qt::Key_Space);
  EXPECT_FALSE(box.IsChecked(5));
  box.hidePopup();
  // Item 3 is the only one left, as item 5 was toggled twice.
  EXPECT_EQ(box.DisplayText(), QStringLiteral("Th"));
}

// Follows the enabled state of the child widgets through calls, a real click and a child added
// later. The box starts unchecked, so its contents start disabled.
TEST(CheckGroupBox, UncheckingDisablesTheContents) {
  QWidget form;
  auto *layout = new QVBoxLayout(&form);
  auto *box = new TCheckGroupBox(QStringLiteral("Execute before backup:"), &form);
  layout->addWidget(box);
  auto *inner = new QVBoxLayout(box);
  auto *edit = new QLineEdit(box);
  auto *check = new QCheckBox(QStringLiteral("Wait"), box);
  inner->addWidget(edit);
  inner->addWidget(check);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_FALSE(box->Checked());
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_EQ(box->Caption(), QStringLiteral("Execute before backup:"));
  box->SetChecked(true);
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(check->isEnabled());
  box->SetChecked(false);
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(check->isEnabled());
  // The box itself has to stay enabled, or its check box could not be clicked to turn it on again.
  EXPECT_TRUE(box->isEnabled());
  // A click on the caption's check box: contents follow, then the event.
  QSignalSpy clicks(box, &TCheckGroupBox::OnCheckClick);
  // The position of the check box depends on the style, so the test describes the group box in an
  // option and asks the style for the rectangle to click.
  QStyleOptionGroupBox opt;
  opt.initFrom(box);
  opt.text = box->title();
  opt.subControls = QStyle::SC_GroupBoxCheckBox;
  opt.features = QStyleOptionFrame::None;
  const QRect r =
      box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, box);
  QTest::mouseClick(box, Qt::LeftButton, {}, r.center());
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_TRUE(box->Checked());
  EXPECT_TRUE(edit->isEnabled());
  // A control added to an unchecked box starts disabled.
  box->SetChecked(false);
  // No SetChecked call follows the insertion, so the box must disable the new child by itself.
  auto *late = new QLineEdit(box);
  inner->addWidget(late);
  EXPECT_FALSE(late->isEnabled());
}
