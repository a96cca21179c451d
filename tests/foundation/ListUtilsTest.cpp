/*
 * Pins how string lists are kept as numbered keys in an INI section, and how the in-memory helpers
 * change such lists. The Load and Save forms take a path, the Read and Write forms an INI object
 * that is already open. Sections, raw bytes and lists are compared whole, so order and leftovers
 * count as well. The last two tests need no INI.
 */
#include "ListUtils.h"

#include <gtest/gtest.h>

#include "IniFileUtils.h"
#include "TestEnv.h"

using TestEnv::makeTempDir;
using TestEnv::readFile;
using TestEnv::writeFile;

TEST(ListUtils, ReadSkipsEmptiesDuplicatesAndGaps) {
  TMemIniFile ini(QString{});
  ini.WriteString("Dirs", "History0", "a");
  ini.WriteString("Dirs", "History1", "");
  ini.WriteString("Dirs", "History2", "A");
  ini.WriteString("Dirs", "History4", "b");  // History3 missing: the gap closes
  ini.WriteString("Dirs", "Other", "x");
  ini.WriteString("Dirs", "History5", "c");

  QStringList list{"old"};
  ReadHistoryList(ini, "Dirs", "", list, 50, false);
  // "A" goes as a case-insensitive duplicate of "a", whose spelling stays. "old" is gone because
  // the list is cleared before it is filled.
  EXPECT_EQ(list, QStringList({"a", "b", "c"}));
  ReadHistoryList(ini, "Dirs", "History", list, 5, false);  // indexes 0 to 4
  // The limit counts indexes, not entries taken: c sits at index 5 and is left out although just
  // two entries were found.
  EXPECT_EQ(list, QStringList({"a", "b"}));

  // A section without keys leaves the list alone; MaxCount 0 only clears it.
  list = {"kept"};
  ReadHistoryListDef(ini, "Missing", "", list, false);
  EXPECT_EQ(list, QStringList({"kept"}));
  ReadHistoryList(ini, "Dirs", "", list, 0, false);
  EXPECT_TRUE(list.isEmpty());

  ini.WriteString("Users", "Name0", "root");
  ReadHistoryListDef(ini, "Users", "Name", list, false);
  EXPECT_EQ(list, QStringList({"root"}));
}

TEST(ListUtils, WriteWithAndWithoutErase) {
  TMemIniFile ini(QString{});
  ini.WriteString("H", "Keep", "me");
  WriteHistoryListDef(ini, "H", "", false, {"1", "2", "3"}, false);
  WriteHistoryList(ini, "H", "", false, {"x", "y", "z"}, 2, false);
  // Without erasing, the second write replaces indexes 0 and 1 and leaves the rest alone. z lies
  // past the limit of 2, so History2 still holds the 3 of the first write.
  EXPECT_EQ(ini.ReadSectionValues("H"),
            QStringList({"Keep=me", "History0=x", "History1=y", "History2=3"}));
  // Erasing drops the whole section first, keys with other names included, so Keep goes too.
  WriteHistoryList(ini, "H", "Item", true, {"p", "q"}, 50, false);
  EXPECT_EQ(ini.ReadSectionValues("H"), QStringList({"Item0=p", "Item1=q"}));
  WriteHistoryList(ini, "Empty", "", true, {}, 50, false);
  EXPECT_FALSE(ini.SectionExists("Empty"));
}

TEST(ListUtils, MaskingKeepsQuotesAndNumberSignsAsTyped) {
  const QString path = makeTempDir() + "/hist.ini";
  // Masking swaps the two characters: a quote is stored as # and a # as a quote. That makes it
  // reversible, so %d#3% is %d"3% in the file and comes back as typed.
  const QStringList typed = {"say \"hi\"", "%d#3%", "#\"#", "plain"};
  SaveHistoryListDef(path, "Filter", "", true, typed, true);
  TMemIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Filter", "History0", ""), "say #hi#");
  EXPECT_EQ(ini.ReadString("Filter", "History1", ""), "%d\"3%");

  QStringList back;
  LoadHistoryListDef(path, "Filter", "", back, true);
  EXPECT_EQ(back, typed);

  // Files of earlier versions stored every double quote as "#" and no
  // double quote at all: they read as before.
  writeFile(path, "[Filter]\r\nHistory0=say #hi#\r\nHistory1=*.txt\r\n");
  LoadHistoryList(path, "Filter", "", back, 50, true);
  EXPECT_EQ(back, QStringList({"say \"hi\"", "*.txt"}));
  LoadHistoryList(path, "Filter", "", back, 50, false);
  EXPECT_EQ(back, QStringList({"say #hi#", "*.txt"}));
}

TEST(ListUtils, SaveKeepsTheFileEncodingAndOtherSections) {
  const QString path = makeTempDir() + "/settings.ini";
  {
    // The inner block ends this object before the save below opens the same file.
    auto ini = TUnicodeIniFile::CreateForWrite(path, false);
    ini.WriteString("Config", "Style", "1");
  }
  SaveHistoryList(path, "Dirs", "", true, {"/home", "/media/usb"}, 1, false);
  auto ini = TUnicodeIniFile::CreateForRead(path);
  EXPECT_EQ(ini.Encoding(), TIniEncoding::Utf16LE);
  EXPECT_EQ(ini.ReadString("Config", "Style", ""), "1");
  EXPECT_EQ(ini.ReadSectionValues("Dirs"), QStringList({"History0=/home"}));

  const QString ansi = makeTempDir() + "/ansi.ini";
  SaveHistoryListDef(ansi, "Dirs", "", false, {QString::fromUtf8("/däta")}, false);
  // The newly created file has one byte per character: the umlaut is E4, where UTF-8 would take
  // two bytes.
  EXPECT_EQ(readFile(ansi), QByteArray("[Dirs]\r\nHistory0=/d\xE4ta\r\n\r\n"));

  QStringList untouched{"x"};
  LoadHistoryListDef(makeTempDir() + "/missing.ini", "Dirs", "", untouched, false);
  EXPECT_EQ(untouched, QStringList({"x"}));
}

TEST(ListUtils, AddToHistory) {
  struct Case {
    QStringList list;
    QString add;
    int max;
    QStringList expected;
  };
  // A known entry moves to the front in its new spelling, and the limit cuts from the end: y added
  // to a, b, x with 3 drops x. A limit of 0 still keeps the entry just added.
  const Case cases[] = {
      {{"a", "b", "x"}, "x", 3, {"x", "a", "b"}},
      {{"a", "b", "x"}, "y", 3, {"y", "a", "b"}},
      {{"c:\\data", "d"}, "C:\\DATA", 50, {"C:\\DATA", "d"}},
      {{"a", "b"}, "", 50, {"a", "b"}},
      {{"a", "b"}, "c", 5, {"c", "a", "b"}},
      {{}, "first", 0, {"first"}},
      {{"a"}, "b", 0, {"b"}},
  };
  for (const Case &c : cases) {
    QStringList list = c.list;
    AddToHistory(list, c.add, c.max);
    EXPECT_EQ(list, c.expected) << c.add.toStdString();
  }
  QStringList list;
  // Five numbers too many go in, so 0 to 4 must have fallen off the end.
  for (int i = 0; i < DefaultHistoryLength + 5; ++i) AddToHistoryDef(list, QString::number(i));
  EXPECT_EQ(list.size(), DefaultHistoryLength);
  EXPECT_EQ(list.first(), QString::number(DefaultHistoryLength + 4));
}

TEST(ListUtils, RemoveFromListAndFreeListObjects) {
  QStringList list{"Alpha", "beta", "alpha"};
  // One call removes the first match only, ignoring case.
  RemoveFromList(list, "ALPHA");
  EXPECT_EQ(list, QStringList({"beta", "alpha"}));
  RemoveFromList(list, "");
  RemoveFromList(list, "gamma");
  EXPECT_EQ(list, QStringList({"beta", "alpha"}));

  // Static because a local class cannot use its function's automatic variables.
  static int alive = 0;
  struct Counted {
    Counted() { ++alive; }
    ~Counted() { --alive; }
  };
  QList<QPair<QString, Counted *>> items{{"a", new Counted}, {"b", nullptr}, {"c", new Counted}};
  ASSERT_EQ(alive, 2);
  // The objects are deleted and their pointers nulled, while the entries and their texts stay. An
  // entry without an object is accepted.
  FreeListObjects(items);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(items.size(), 3);
  EXPECT_EQ(items[2].first, "c");
  EXPECT_EQ(items[0].second, nullptr);
  EXPECT_EQ(items[2].second, nullptr);
}
