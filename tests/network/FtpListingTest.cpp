#include "FtpListing.h"
#include "FtpPaths.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

const QDateTime Now(QDate(2024, 3, 15), QTime(10, 0));

QStringList Fixture(const QString &Name) {
  return QString::fromUtf8(
             TestEnv::readFile(QStringLiteral(CV_SOURCE_DIR "/tests/network/fixtures/") + Name))
      .split(QLatin1Char('\n'));
}

struct Expected {
  QString name;
  TFtpEntryKind kind;
  qint64 size;
  QDateTime modified;  // local
  bool gmt;            // ModifiedGmt valid (and equal to modified)
};

void ExpectEntries(const QList<TFtpListEntry> &Entries, const QList<Expected> &Want) {
  ASSERT_EQ(Entries.size(), Want.size());
  for (int i = 0; i < Want.size(); ++i) {
    const TFtpListEntry &e = Entries.at(i);
    const Expected &w = Want.at(i);
    EXPECT_EQ(e.Name, w.name) << i;
    EXPECT_EQ(int(e.Kind), int(w.kind)) << w.name.toStdString();
    EXPECT_EQ(e.Size, w.size) << w.name.toStdString();
    EXPECT_EQ(e.Modified, w.modified) << w.name.toStdString();
    EXPECT_EQ(e.ModifiedGmt.isValid(), w.gmt) << w.name.toStdString();
    if (w.gmt) {
      EXPECT_EQ(e.ModifiedGmt, e.Modified);
    }
  }
}

QDateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()).toLocalTime();
}

QDateTime Local(int y, int mo, int d, int h, int mi) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

}  // namespace

TEST(FtpListing, MlsdFixture) {
  QStringList skipped;
  const QList<TFtpListEntry> entries =
      ParseFtpListing(Fixture("list-mlsd.txt"), true, Now, &skipped);
  using K = TFtpEntryKind;
  ExpectEntries(entries, {{"report.pdf", K::File, 1234, Utc(2024, 1, 31, 12, 5, 0), true},
                          {"Photos 2023", K::Directory, 0, Utc(2023, 12, 24, 8, 30, 0, 123), true},
                          {"empty file.txt", K::File, 0, Utc(2024, 2, 29, 23, 59, 59), true},
                          {"data-link", K::SymbolicLink, 0, Utc(2024, 1, 1, 0, 0, 0), true},
                          {"name;with=odd;chars", K::File, 5, Utc(2024, 1, 31, 12, 0, 0), true},
                          {"ünï€.txt", K::File, 9, Utc(2024, 1, 31, 12, 0, 0, 500), true}});
  // ".", "..", a path and a name with "/" never become entries.
  EXPECT_EQ(skipped.size(), 4);
}

TEST(FtpListing, UnixFixture) {
  QStringList skipped;
  const QList<TFtpListEntry> entries =
      ParseFtpListing(Fixture("list-unix.txt"), false, Now, &skipped);
  using K = TFtpEntryKind;
  ExpectEntries(entries, {{"report.pdf", K::File, 1234, Local(2024, 1, 31, 12, 5), false},
                          {"Photos 2023", K::Directory, 4096, Local(2023, 12, 24, 0, 0), false},
                          {" leading blank.txt", K::File, 0, Local(2024, 2, 29, 0, 0), false},
                          {"data-link", K::SymbolicLink, 9, Local(2024, 3, 1, 9, 30), false},
                          // Without a year and ahead of now: the year before.
                          {"big.iso", K::File, 987654321012LL, Local(2023, 7, 4, 23, 59), false},
                          {"null", K::Other, 0, Local(2024, 1, 1, 0, 0), false},
                          {"iso-date.txt", K::File, 42, Local(2024, 1, 31, 12, 5), false},
                          {"ünï€.txt", K::File, 11, Local(2023, 6, 15, 8, 0), false}});
  EXPECT_EQ(skipped.size(), 3);
}

TEST(FtpListing, DosFixture) {
  const QList<TFtpListEntry> entries = ParseFtpListing(Fixture("list-dos.txt"), false, Now);
  using K = TFtpEntryKind;
  ExpectEntries(entries, {{"report.pdf", K::File, 1234, Local(2024, 1, 31, 12, 5), false},
                          {"Photos 2023", K::Directory, 0, Local(2023, 12, 24, 8, 30), false},
                          {"empty file.txt", K::File, 0, Local(2024, 2, 29, 23, 59), false},
                          {"old.bin", K::File, 1234567, Local(1999, 7, 4, 0, 0), false}});
}

TEST(FtpListing, LinesOfNoFormAreNoEntries) {
  TFtpListEntry e;
  EXPECT_FALSE(ParseMlsdLine(QStringLiteral("no facts here"), e));
  EXPECT_FALSE(ParseMlsdLine(QStringLiteral("size=1; typeless"), e));
  EXPECT_FALSE(ParseUnixListLine(QStringLiteral("total 12"), Now, e));
  EXPECT_FALSE(ParseUnixListLine(QStringLiteral("-rw-r--r-- 1 a b 12 Foo 31 12:00 x"), Now, e));
  EXPECT_FALSE(ParseDosListLine(QStringLiteral("31.01.2024 12:00 x"), e));
}

TEST(FtpPaths, Functions) {
  EXPECT_EQ(IncludeTrailingSlash(""), QString());
  EXPECT_EQ(IncludeTrailingSlash("a"), QStringLiteral("a/"));
  EXPECT_EQ(IncludeTrailingSlash("a/"), QStringLiteral("a/"));
  EXPECT_EQ(IncludeLeadingSlash(""), QStringLiteral("/"));
  EXPECT_EQ(IncludeLeadingSlash("a"), QStringLiteral("/a"));
  EXPECT_EQ(ExcludeTrailingSlash("/a/"), QStringLiteral("/a"));
  EXPECT_EQ(ExtractFtpFileName("/", "/a/b.txt"), QStringLiteral("b.txt"));
  EXPECT_EQ(ExtractFtpFileName("/", "b.txt"), QStringLiteral("b.txt"));
  EXPECT_EQ(ExtractFtpDir("/a"), QString());
  EXPECT_EQ(ExtractFtpDir("/a/b\\c"), QStringLiteral("/a/b"));
  EXPECT_EQ(ExtractFtpDir("x"), QString());
  EXPECT_EQ(JoinFtpPath("", "n"), QStringLiteral("n"));
  EXPECT_EQ(JoinFtpPath("/d", "n"), QStringLiteral("/d/n"));
  EXPECT_EQ(ExtractRelativeFtpPath("/Base", "\\base\\sub\\f"), QStringLiteral("/sub/f"));
  EXPECT_EQ(ExtractRelativeFtpPath("/other", "/base/f"), QString());
  for (const char *bad : {"", ".", "..", "a/b", "a\\b", "../x"})
    EXPECT_FALSE(IsPlainFtpEntryName(bad)) << bad;
  EXPECT_FALSE(IsPlainFtpEntryName(QString(QChar(0)) + "x"));
  EXPECT_TRUE(IsPlainFtpEntryName("..."));
  EXPECT_TRUE(IsPlainFtpEntryName(".hidden"));
}
