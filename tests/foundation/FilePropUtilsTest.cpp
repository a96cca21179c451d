/*
 * Checks how document properties held in user.xdg.* and user.dublincore.* attributes are read,
 * written and copied as property sets. The tests go behind the functions under test: they plant
 * attributes with SetXattr before a read and look at them with GetXattr after a write. Where the
 * scratch folder has no user attributes, the tests that need them are skipped. The last one mounts
 * a file system without them and expects reading to succeed and writing to fail.
 */
#include "../platform/ScratchMount.h"
#include "ExtendedAttributes.h"
#include "FilePropUtils.h"
#include "../platform/ToolViews.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

// Limits the comparison of two files to the summary attributes, so others such as user.other,
// which the copy leaves behind, can't make the views differ.
const QString kSummaryNames = QStringLiteral("^user\\.(xdg|dublincore)\\.");

}  // namespace

TEST(FilePropUtils, PlainFilesHaveAnEmptySummary) {
  const QString d = TestEnv::makeTempDir();
  const QString f = d + QStringLiteral("/plain.txt");
  TestEnv::writeFile(f, "text");
  // Starts with one set in the list, so the empty result below proves that a read clears what the
  // caller passed in.
  TFileSummary s{{FMTID_SummaryInformation, {}}};
  EXPECT_EQ(ReadFileSummary(f, s), S_OK);
  EXPECT_TRUE(s.isEmpty());
  EXPECT_EQ(ReadFileSummary(d + QStringLiteral("/missing"), s), STG_E_FILENOTFOUND);
  EXPECT_TRUE(s.isEmpty());
  // Writing nothing never even looks at the file.
  EXPECT_EQ(WriteFileSummary(d + QStringLiteral("/missing"), {}), S_OK);
  // The source has no properties, so there is nothing to write and the missing destination goes
  // unnoticed.
  EXPECT_EQ(CopyFileSummary(f, d + QStringLiteral("/missing")), S_OK);
}

TEST(FilePropUtils, PropertySetsFromXattrsAndAnExactCopy) {
  const QString d = TestEnv::makeTempDir();
  if (!TestEnv::XattrsWorkIn(d))
    GTEST_SKIP() << "no user xattrs here; the degraded path is tested below";
  const QString src = d + QStringLiteral("/report.odt"), dst = d + QStringLiteral("/copy.odt");
  TestEnv::writeFile(src, "doc");
  TestEnv::writeFile(dst, "doc");
  ASSERT_EQ(SetXattr(src, "user.dublincore.title", "Quarterly report", true), 0u);
  ASSERT_EQ(SetXattr(src, "user.dublincore.creator", "M\xc3\xbcller", true), 0u);
  ASSERT_EQ(SetXattr(src, "user.xdg.comment", "draft", true), 0u);
  ASSERT_EQ(SetXattr(src, "user.dublincore.publisher", "ACME", true), 0u);
  ASSERT_EQ(SetXattr(src, "user.xdg.origin.url", "https://example.org/r", true), 0u);
  // These two bytes are not valid UTF-8, so the value can't be turned into text without loss.
  ASSERT_EQ(SetXattr(src, "user.dublincore.rights", QByteArray("\xff\xfe", 2), true), 0u);
  ASSERT_EQ(SetXattr(src, "user.other", "not a summary property", true), 0u);

  TFileSummary s;
  ASSERT_EQ(ReadFileSummary(src, s), S_OK);
  // Of the seven attributes, title, creator and comment land in the first set, publisher in the
  // second, and rights and the origin URL, which have no numeric property, in the third under
  // their names. user.other is ignored.
  ASSERT_EQ(s.size(), 3);
  EXPECT_EQ(s[0].FormatId, FMTID_SummaryInformation);
  ASSERT_EQ(s[0].PropArray.size(), 3);
  QMap<uint32_t, QVariant> summary;
  // Keyed by property id, so the checks don't depend on the order within the set.
  for (const TFileProperty &p : s[0].PropArray) summary[p.PropId] = p.PropVariant;
  EXPECT_EQ(summary.value(2).toString(), QStringLiteral("Quarterly report"));
  EXPECT_EQ(summary.value(4).toString(), QStringLiteral("Müller"));
  EXPECT_EQ(summary.value(6).toString(), QStringLiteral("draft"));
  EXPECT_EQ(s[1].FormatId, FMTID_DocSummaryInformation);
  ASSERT_EQ(s[1].PropArray.size(), 1);
  EXPECT_EQ(s[1].PropArray[0].PropId, 15u);
  EXPECT_EQ(s[2].FormatId, FMTID_UserDefinedProperties);
  ASSERT_EQ(s[2].PropArray.size(), 2);
  EXPECT_EQ(s[2].PropArray[0].Name, "user.dublincore.rights");
  EXPECT_EQ(s[2].PropArray[0].PropVariant.toByteArray(), QByteArray("\xff\xfe", 2));  // not text

  ASSERT_EQ(CopyFileSummary(src, dst), S_OK);
  EXPECT_EQ(TestEnv::GetfattrView(dst, kSummaryNames), TestEnv::GetfattrView(src, kSummaryNames));
  QByteArray v;
  // The attribute was never written to the copy, so the lookup reports it as not found.
  EXPECT_EQ(GetXattr(dst, "user.other", true, v), 1168u);  // streams travel on their own
}

TEST(FilePropUtils, WritingByPropertyIdAndUnreadableValues) {
  const QString d = TestEnv::makeTempDir();
  if (!TestEnv::XattrsWorkIn(d)) GTEST_SKIP() << "no user xattrs here";
  const QString f = d + QStringLiteral("/f");
  TestEnv::writeFile(f, "x");
  TFileSummary s;
  // The names are left empty, so the attribute must be derived from the set and the property id.
  s.append({FMTID_SummaryInformation,
            {{5, QStringLiteral("tag1,tag2"), {}},  // keywords, found by its id
             {3, QVariant(), {}},                   // a value that could not be read
             {99, QStringLiteral("no place for it"), {}}}});
  ASSERT_EQ(WriteFileSummary(f, s), S_OK);
  QByteArray v;
  ASSERT_EQ(GetXattr(f, "user.xdg.tags", true, v), 0u);
  EXPECT_EQ(v, "tag1,tag2");
  ASSERT_EQ(GetXattr(f, "user.dublincore.subject", true, v), 0u);
  EXPECT_TRUE(v.isEmpty());  // written back empty
  QList<QByteArray> names;
  ASSERT_EQ(ListUserXattrs(f, true, names), 0u);
  // Only the tags and the subject exist: id 99 was dropped without an attribute and without
  // failing the call.
  EXPECT_EQ(names.size(), 2);
}

TEST(FilePropUtils, FileSystemWithoutXattrsFailsTheWriteOnly) {
  const QString d = TestEnv::makeTempDir();
  QString why;
  const QString mnt = TestEnv::MountRamfsIn(d, why);
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  const QString there = mnt + QStringLiteral("/f");
  TestEnv::writeFile(there, "x");
  TFileSummary s;
  // A file system that can't hold properties reads like a file that has none.
  EXPECT_EQ(ReadFileSummary(there, s), S_OK);
  EXPECT_TRUE(s.isEmpty());
  s.append({FMTID_SummaryInformation, {{2, QStringLiteral("Title"), {}}}});
  const HRESULT hr = WriteFileSummary(there, s);
  EXPECT_TRUE(FAILED(hr));
  // The Windows code sits in the low word: 50 is 0x32, so the result is 0x80070032.
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(50));
}
