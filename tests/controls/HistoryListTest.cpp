#include "HistoryList.h"

#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QActionGroup>
#include <QMenu>
#include <QTest>

namespace {
QStringList texts(QMenu *m) {
  QStringList r;
  for (QAction *a : m->actions()) r << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return r;
}
}  // namespace

TEST(HistoryList, KeepsTheNewestFirstWithinMaxLen) {
  THistoryList h;
  EXPECT_EQ(h.MaxLen(), 15);
  for (int i = 1; i <= 16; ++i) h.AddString(QStringLiteral("t%1").arg(i));
  ASSERT_EQ(h.Count(), 15);
  EXPECT_EQ(h.Strings(0), QStringLiteral("t16"));
  EXPECT_EQ(h.Strings(14), QStringLiteral("t2"));
  // Another spelling of an entry moves it to the top in the new spelling.
  h.AddString(QStringLiteral("T5"));
  EXPECT_EQ(h.Count(), 15);
  EXPECT_EQ(h.Strings(0), QStringLiteral("T5"));
  EXPECT_EQ(h.IndexOf(QStringLiteral("t5")), 0);
  h.AddString(QString());
  EXPECT_EQ(h.Strings(0), QStringLiteral("T5"));
  h.SetMaxLen(0);
  h.SetMaxLen(101);
  EXPECT_EQ(h.MaxLen(), 15);
  h.SetMaxLen(3);
  EXPECT_EQ(h.Items(), QStringList({"T5", "t16", "t15"}));
  h.RemString(QStringLiteral("t16"));
  EXPECT_EQ(h.Items(), QStringList({"T5", "t15"}));
}

TEST(HistoryList, MenuItemsNumberedInHexadecimal) {
  QMenu menu, recent;
  menu.addAction("Open");
  menu.addAction("Save");
  menu.addAction("Close");
  THistoryList h;
  h.SetMaxLen(20);
  h.SetMenu2(&recent);
  h.SetMenu(&menu);
  // The separator comes with the attachment, entries or not.
  EXPECT_EQ(texts(&menu), QStringList({"Open", "Save", "Close", "-"}));
  for (int i = 19; i >= 0; --i) h.AddString(QStringLiteral("e%1").arg(i));
  const QStringList items = texts(&menu);
  ASSERT_EQ(items.size(), 3 + 1 + 20);
  EXPECT_EQ(items.at(3), QStringLiteral("-"));
  EXPECT_EQ(items.at(4), QStringLiteral("1 e0"));
  EXPECT_EQ(items.at(13), QStringLiteral("A e9"));
  EXPECT_EQ(items.at(18), QStringLiteral("F e14"));
  EXPECT_EQ(items.at(19), QStringLiteral("10 e15"));
  EXPECT_EQ(items.at(23), QStringLiteral("14 e19"));
  // The second menu holds copies from the separator on.
  EXPECT_EQ(texts(&recent), items.mid(3));

  QObject *sender = nullptr;
  QString text;
  h.OnAutoItemClick = [&](QObject *s, const QString &t) {
    sender = s;
    text = t;
  };
  menu.actions().at(4 + 17)->trigger();  // the item numbered 12
  EXPECT_EQ(text, QStringLiteral("e17"));
  EXPECT_EQ(sender, &menu);
  // The copies in the second menu report their entries too.
  recent.actions().at(1 + 2)->trigger();
  EXPECT_EQ(text, QStringLiteral("e2"));

  // SelectMenuItem of entry 0 checks item 4.
  EXPECT_TRUE(h.SelectMenuItem(QStringLiteral("E0")));
  EXPECT_TRUE(menu.actions().at(4)->isChecked());
  EXPECT_FALSE(h.SelectMenuItem(QStringLiteral("none")));

  h.ClearAll();
  EXPECT_EQ(texts(&menu), QStringList({"Open", "Save", "Close"}));
  EXPECT_TRUE(recent.actions().isEmpty());
}

TEST(HistoryList, RadioItemsKeepTheirCheckAndHotKeysCanBeLiteral) {
  QMenu menu;
  THistoryList h;
  h.SetMenu(&menu);
  h.AddString("a&b");
  h.AddString("c");
  EXPECT_EQ(texts(&menu), QStringList({"1 c", "2 a&b"}));
  h.SetShowHotKeys(false);
  EXPECT_EQ(texts(&menu), QStringList({"1 c", "2 a&&b"}));
  h.SetRadioMenu(true);
  menu.actions().at(1)->trigger();
  EXPECT_TRUE(menu.actions().at(1)->isChecked());
  // Rebuilding keeps the checked entry checked, wherever it moves.
  h.AddString("d");
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_TRUE(menu.actions().at(2)->isChecked());
  EXPECT_FALSE(menu.actions().at(0)->isChecked());
  // Rebuilding the radio items leaves one group behind, not one per rebuild.
  for (int i = 0; i < 20; ++i) h.AddString(QString::number(i));
  EXPECT_EQ(menu.findChildren<QActionGroup *>().size(), 1);
  h.ClearAll();
  EXPECT_TRUE(menu.findChildren<QActionGroup *>().isEmpty());
}

TEST(HistoryList, MirrorsIntoAStringList) {
  QStringList list{"fixed"};
  THistoryList h;
  h.AddString("x");
  h.SetStrList(&list);
  EXPECT_EQ(list, QStringList({"fixed", "x"}));
  h.AddString("y");
  EXPECT_EQ(list, QStringList({"fixed", "y", "x"}));
  h.ClearAll();
  EXPECT_EQ(list, QStringList({"fixed"}));
}

TEST(HistoryList, IniSections) {
  const QString file = TestEnv::makeTempDir("hist") + "/h.ini";
  THistoryList h;
  h.AddString("last");
  h.AddString(" ");
  h.AddString("first");
  h.SaveToIni(file, "Recent", true);
  EXPECT_EQ(ReadIniString(file, "Recent", "History1", ""), QStringLiteral("?"));
  EXPECT_EQ(h.Strings(1), QStringLiteral("?"));  // replaced in the list itself
  THistoryList back;
  QMenu menu;
  back.SetMenu(&menu);
  back.LoadFromIni(file, "Recent");
  EXPECT_EQ(back.Items(), QStringList({"first", " ", "last"}));
  // The attached menu shows what was loaded.
  EXPECT_EQ(texts(&menu), QStringList({"1 first", "2  ", "3 last"}));

  // A gap in the keys: the entries that exist, in their order.
  TestEnv::writeFile(file, "[Gap]\r\nHistory0=a\r\nHistory2=c\r\n");
  back.LoadFromIni(file, "Gap");
  EXPECT_EQ(back.Items(), QStringList({"a", "c"}));
  // Missing file or section: empty.
  back.LoadFromIni(file + ".missing", "Gap");
  EXPECT_EQ(back.Count(), 0);
  back.AssignList({"1", "2"});
  EXPECT_EQ(back.Items(), QStringList({"1", "2"}));
}

TEST(HistoryCombo, GrowsItsListWhenLeftAndSavesItself) {
  const QString file = TestEnv::makeTempDir("combo") + "/ftp.ini";
  {
    QWidget w;
    auto *combo = new THistoryCombo(&w);
    auto *other = new QLineEdit(&w);
    combo->setGeometry(10, 10, 150, 24);
    other->setGeometry(10, 50, 150, 24);
    w.show();
    QApplication::setActiveWindow(&w);
    combo->LoadFromIni(file, "Server");
    EXPECT_TRUE(combo->IsSimple());  // no history: a plain edit field

    combo->setFocus();
    QTest::keyClicks(combo->lineEdit(), "ftp.example.org");
    other->setFocus();
    EXPECT_TRUE(combo->Modified());
    EXPECT_FALSE(combo->IsSimple());
    EXPECT_EQ(combo->count(), 1);

    // Changed only in case: not modified, and the entry takes the spelling.
    combo->SetModified(false);
    combo->setFocus();
    combo->setEditText("FTP.example.org");
    other->setFocus();
    EXPECT_FALSE(combo->Modified());
    EXPECT_EQ(combo->itemText(0), QStringLiteral("FTP.example.org"));

    combo->AddItem("backup.local");
    EXPECT_EQ(combo->FindItem("ftp"), 1);
    EXPECT_EQ(combo->FindItem("zzz"), -1);
    combo->SetReadOnly(true);
    EXPECT_TRUE(combo->IsSimple());
  }
  // The destructor wrote the section.
  THistoryCombo again;
  again.LoadFromIni(file, "Server");
  ASSERT_EQ(again.count(), 2);
  EXPECT_EQ(again.itemText(0), QStringLiteral("backup.local"));
  EXPECT_EQ(again.itemText(1), QStringLiteral("FTP.example.org"));
  EXPECT_EQ(again.MaxItems(), 15);
  again.SetIniFileName(QString());  // nothing to save this time
}
