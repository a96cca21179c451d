#include "TypeLists.h"

#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

TEST(TypeLists, PresetListsInTheSettingsFile) {
  const QString name = TestEnv::makeTempDir() + "/Corvane.ini";
  // 150 lists claimed, a nameless one, a missing mode (1: all except).
  QByteArray text = "[Backup]\r\nFilterCount=150\r\n";
  for (int n = 0; n < 120; ++n) {
    text += "[Filter" + QByteArray::number(n) + "]\r\n";
    if (n != 3) text += "Name=List " + QByteArray::number(n) + "\r\n";
    if (n == 0) text += "Mode=0\r\nInclude=DOC,<ohne>\r\n";
    if (n == 1) text += "Exclude=TMP,BAK\r\n";
  }
  TestEnv::writeFile(name, text);
  TMemIniFile ini(name);
  const QList<TPresetTypeList> lists = ReadPresetTypeLists(ini, TTimePeriod());
  ASSERT_EQ(lists.size(), 99);  // sections 0 to 99, without the nameless one
  EXPECT_EQ(lists.at(0).List.InclMode, buInclude);
  EXPECT_EQ(lists.at(0).List.Include.Types(), QStringList({"DOC", "<ohne>"}));
  EXPECT_EQ(lists.at(0).List.Include[1].Data.Index, 1);
  EXPECT_EQ(lists.at(1).List.InclMode, buExclude);
  EXPECT_EQ(lists.at(1).List.Exclude.Types(), QStringList({"TMP", "BAK"}));
  EXPECT_EQ(lists.last().Name, QStringLiteral("List 99"));

  // Written: the count, and only the list of each mode.
  TMemIniFile out(name);
  WritePresetTypeLists(out, lists.mid(0, 2));
  EXPECT_EQ(out.ReadInteger("Backup", "FilterCount", 0), 2);
  EXPECT_EQ(out.ReadString("Filter0", "Include", ""), QStringLiteral("DOC,<ohne>"));
  EXPECT_FALSE(out.ValueExists("Filter0", "Exclude"));
  EXPECT_EQ(out.ReadInteger("Filter1", "Mode", -1), 1);
  EXPECT_FALSE(out.ValueExists("Filter1", "Include"));
  EXPECT_FALSE(out.SectionExists("Filter2"));
  EXPECT_FALSE(out.SectionExists("Filter99"));
  EXPECT_TRUE(out.SectionExists("Filter100"));  // beyond the hundred: not the editor's
}

namespace {

// An entry with types A..E in "All except" (Exclude) with counts, and X in
// Include.
TExtensionList FiveExcluded() {
  TExtensionList e;
  e.InclMode = buExclude;
  const QStringList types = {"A", "B", "C", "D", "E"};
  for (int i = 0; i < types.size(); ++i) {
    e.Exclude.Add(types.at(i), i + 1, 100 * (i + 1));
    e.ECount += i + 1;
    e.EBytes += 100 * (i + 1);
  }
  e.Include.Add("X", 10, 1000);
  e.ICount = 10;
  e.IBytes = 1000;
  return e;
}

QStringList IndexedTypes(const TTypeList &List) {
  QStringList out;
  for (qsizetype r = 0; r < List.Count(); ++r)
    out << List[r].Type + QLatin1Char('@') + QString::number(List[r].Data.Index);
  return out;
}

}  // namespace

TEST(TypeLists, MovingTypesKeepsIndexAndCounts) {
  TExtensionList e = FiveExcluded();
  // B, C and E move; the highest index first, so E lands before C and B.
  const qsizetype last = MoveTypes(e, {1, 2, 4}, true);
  EXPECT_EQ(IndexedTypes(e.Include), QStringList({"X@0", "E@1", "C@2", "B@3"}));
  EXPECT_EQ(IndexedTypes(e.Exclude), QStringList({"A@0", "D@1"}));
  EXPECT_EQ(last, 3);  // B, the type moved last
  EXPECT_EQ(e.Include[3].Data.FileCount, 2);
  EXPECT_EQ(e.Include[3].Data.SizeCount, 200);
  EXPECT_EQ(e.ICount, 10 + 2 + 3 + 5);
  EXPECT_EQ(e.IBytes, 1000 + 200 + 300 + 500);
  EXPECT_EQ(e.ECount, 1 + 4);
  EXPECT_EQ(e.EBytes, 100 + 400);

  // And back: counts return to where they were.
  EXPECT_EQ(MoveTypes(e, {1, 2, 3}, false), 4);  // E, moved last
  EXPECT_EQ(IndexedTypes(e.Exclude), QStringList({"A@0", "D@1", "B@2", "C@3", "E@4"}));
  EXPECT_EQ(e.ICount, 10);
  EXPECT_EQ(e.ECount, 15);
  EXPECT_EQ(e.EBytes, 1500);
  // Nothing selected, nothing moved.
  EXPECT_EQ(MoveTypes(e, {}, true), -1);

  MoveAllTypes(e, true);
  EXPECT_TRUE(e.Exclude.IsEmpty());
  EXPECT_EQ(e.Include.Count(), 6);
  EXPECT_EQ(e.ICount, 25);
  EXPECT_EQ(e.IBytes, 2500);
  EXPECT_EQ(e.ECount, 0);
  EXPECT_EQ(e.EBytes, 0);
  for (qsizetype r = 0; r < e.Include.Count(); ++r) EXPECT_EQ(e.Include[r].Data.Index, r);
  MoveAllTypes(e, false);
  EXPECT_EQ(e.Exclude.Count(), 6);
  EXPECT_EQ(e.ICount, 0);
  EXPECT_EQ(e.IBytes, 0);
}

TEST(TypeLists, TypeListFilesRoundTripAndReadHandWrittenOnes) {
  const QString dir = TestEnv::makeTempDir();
  TPresetTypeList list{QStringLiteral("Pictures \u00e4"), TExtensionList()};
  list.List.InclMode = buInclude;
  list.List.Include.SetCommaText(QStringLiteral("JPG,PNG,<ohne>"));
  list.List.Exclude.SetCommaText(QStringLiteral("TMP"));  // not of the mode: not written
  const QString name = dir + "/Pictures.but";
  ASSERT_TRUE(WriteTypeListFile(name, list));
  const QByteArray bytes = TestEnv::readFile(name);
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                          (bytes.size() - 2) / 2);
  EXPECT_TRUE(text.contains(QStringLiteral("[Unicode]")));
  EXPECT_TRUE(text.contains(QStringLiteral("Encoding=UTF-16LE")));
  EXPECT_TRUE(text.contains(QStringLiteral("Program=Corvane")));
  EXPECT_TRUE(
      text.contains(QStringLiteral("[Filter]\r\nName=Pictures \u00e4\r\nMode=0\r\n"
                                   "Include=JPG,PNG,<ohne>\r\n")));
  EXPECT_FALSE(text.contains(QStringLiteral("Exclude=")));

  // Read and written again: the same bytes.
  TTypeListFile file;
  ASSERT_TRUE(ReadTypeListFile(name, file));
  const TPresetTypeList back = PresetFromTypeListFile(file, TTimePeriod());
  EXPECT_EQ(back.Name, list.Name);
  EXPECT_EQ(back.List.InclMode, buInclude);
  EXPECT_EQ(back.List.Include.Types(), QStringList({"JPG", "PNG", "<ohne>"}));
  const QString again = dir + "/Again.but";
  ASSERT_TRUE(WriteTypeListFile(again, back));
  EXPECT_EQ(TestEnv::readFile(again), bytes);

  // A file written by hand, in UTF-16LE and in plain text, without a mode:
  // "all except" and its Exclude key.
  const QString hand = QStringLiteral(
      "[Unicode]\r\nEncoding=UTF-16LE\r\n[Filter]\r\nName=Temporary\r\nExclude=TMP,BAK,\"~ "
      "X\"\r\n");
  QByteArray utf16("\xFF\xFE");
  utf16.append(reinterpret_cast<const char *>(hand.utf16()), hand.size() * 2);
  TestEnv::writeFile(dir + "/hand16.but", utf16);
  TestEnv::writeFile(dir + "/hand8.but", "[Filter]\nName=Temporary\nExclude=TMP,BAK,\"~ X\"\n");
  for (const char *f : {"/hand16.but", "/hand8.but"}) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(ReadTypeListFile(dir + f, file));
    EXPECT_FALSE(file.HasMode);
    const TPresetTypeList t = PresetFromTypeListFile(file, TTimePeriod());
    EXPECT_EQ(t.Name, QStringLiteral("Temporary"));
    EXPECT_EQ(t.List.InclMode, buExclude);
    EXPECT_EQ(t.List.Exclude.Types(), QStringList({"TMP", "BAK", "~ X"}));
  }

  // Over an existing list: the mode of the file (kept when missing) and the
  // list of that mode; the other list stays.
  TPresetTypeList existing{QStringLiteral("Temporary"), TExtensionList()};
  existing.List.InclMode = buInclude;
  existing.List.Include.SetCommaText(QStringLiteral("DOC"));
  OverwritePresetFromFile(existing, file);
  EXPECT_EQ(existing.List.InclMode, buInclude);
  EXPECT_TRUE(existing.List.Include.IsEmpty());  // the file has no Include key
  QList<TPresetTypeList> lists{list, existing};
  EXPECT_EQ(IndexOfPreset(lists, QStringLiteral("Temporary")), 1);
  EXPECT_EQ(IndexOfPreset(lists, QStringLiteral("temporary")), -1);

  // A file that cannot be written: the message, nothing claimed.
  QString error;
  EXPECT_FALSE(WriteTypeListFile(dir + "/missing/folder/x.but", list, &error));
  EXPECT_FALSE(error.isEmpty());
}
