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
