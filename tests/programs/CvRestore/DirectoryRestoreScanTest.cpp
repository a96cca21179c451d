// What a whole-directory restore takes from a folder: the security-copy mask
// and the removal of the suffix, the three modes for security copies with
// the end of the chosen day, packed names, names that differ only in case,
// and the preview lines.
#include "DirectoryRestoreScan.h"
#include "ScheduleTestFixture.h"
#include "TestEnv.h"

#include "FileUtils.h"

#include <gtest/gtest.h>

#include <QFile>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using ScheduleFixture::Local;
using ScheduleFixture::Put;

// "restored name<-backup file" of the sorted candidates.
QStringList Collect(const QString &Dir, const TDirectoryScanOptions &Options,
                    int *Examined = nullptr) {
  TCandidateList list;
  int examined = 0;
  CollectFolderCandidates(Dir, Options, list, examined);
  if (Examined) *Examined = examined;
  list.Sort(false);
  QStringList r;
  for (const TCandidate &c : list.Items()) r << c.Name + "<-" + c.Info.Source;
  return r;
}

TDirectoryScanOptions Mode(qint32 BakMode, const QDate &Day = QDate(2024, 3, 10)) {
  TDirectoryScanOptions o;
  o.BakMode = BakMode;
  o.BakDate = Day;
  return o;
}

}  // namespace

TEST(DirectoryRestoreScan, SuffixMaskAndRemoval) {
  EXPECT_EQ(BakSuffixMask("bak-#"), "*.bak-*");
  EXPECT_EQ(BakSuffixMask("x#y#"), "*.x*");
  EXPECT_EQ(BakSuffixMask("old"), "old");
  struct Case {
    QString Name, Suffix;
    bool IsCopy;
    QString Removed;
  };
  const Case cases[] = {
      {"a.bak-2.txt", "bak-#", true, "a.txt"},
      {"report.bak-03.txt", "bak-#", true, "report.txt"},
      {"Makefile.bak-1", "bak-#", true, "Makefile"},
      {"A.BAK-12.TXT", "bak-#", true, "A.TXT"},
      {"x.tar.bak-1.gz", "bak-#", true, "x.tar.gz"},
      {"a.bak-old.txt", "bak-#", true, "a.bak-old.txt"},  // no number: kept whole
      {"a.bakery.txt", "bak-#", false, "a.bakery.txt"},
      {".bak-1", "bak-#", true, ".bak-1"},  // nothing would be left
      {"a.txt", "bak-#", false, "a.txt"},
      // Without "#" the suffix is itself the mask: only that very name.
      {"a.old.txt", "old", false, "a.txt"},
      {"OLD", "old", true, "OLD"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsBakCopyName(c.Name, c.Suffix), c.IsCopy) << c.Name.toStdString();
    EXPECT_EQ(RemoveBakSuffix(c.Name, c.Suffix), c.Removed) << c.Name.toStdString();
  }
}

TEST(DirectoryRestoreScan, IgnoreExcludeAndInclude) {
  const QString dir = TestEnv::makeTempDir();
  Put(dir + "/report.doc", Local(2024, 3, 1));
  Put(dir + "/report.bak-1.doc", Local(2024, 2, 1));
  int examined = 0;
  EXPECT_EQ(Collect(dir, Mode(bmIgnore), &examined),
            QStringList({"report.bak-1.doc<-report.bak-1.doc", "report.doc<-report.doc"}));
  EXPECT_EQ(examined, 2);
  EXPECT_EQ(Collect(dir, Mode(bmExclude), &examined), QStringList({"report.doc<-report.doc"}));
  EXPECT_EQ(examined, 2);
  EXPECT_EQ(Collect(dir, Mode(bmInclude)), QStringList({"report.doc<-report.doc"}));
}

// The newest version up to the end of the chosen day, the file itself or
// one of its security copies (single-digit copies as the watchdog makes
// them, two digits as the backup makes them).
TEST(DirectoryRestoreScan, IncludeTakesTheNewestVersionUpToTheDay) {
  struct Case {
    QDateTime Copy2, Copy03;
    QString Source;
  };
  const Case cases[] = {
      {Local(2024, 3, 9), Local(2024, 3, 8), "a.bak-2.txt"},
      {Local(2024, 3, 9), Local(2024, 3, 10, 23, 59), "a.bak-03.txt"},
      {Local(2024, 3, 9), Local(2024, 3, 11, 0, 0), "a.bak-2.txt"},
      {Local(2024, 3, 11), Local(2024, 3, 12), ""},  // nothing up to the day
  };
  for (const Case &c : cases) {
    const QString dir = TestEnv::makeTempDir();
    Put(dir + "/a.txt", Local(2024, 3, 12));
    Put(dir + "/a.bak-2.txt", c.Copy2);
    Put(dir + "/a.bak-03.txt", c.Copy03);
    EXPECT_EQ(Collect(dir, Mode(bmInclude)),
              c.Source.isEmpty() ? QStringList() : QStringList{"a.txt<-" + c.Source})
        << c.Source.toStdString();
  }
}

TEST(DirectoryRestoreScan, FilterSeesTheRestoredNameAndNamesKeepTheirCase) {
  const QString dir = TestEnv::makeTempDir();
  Put(dir + "/data.csv.gz", Local(2024, 3, 1));
  Put(dir + "/Data.CSV", Local(2024, 3, 2));
  Put(dir + "/data.bak-1.csv.gz", Local(2024, 3, 3));
  Put(dir + "/notes.txt", Local(2024, 3, 3));
  TDirectoryScanOptions o = Mode(bmInclude);
  o.Unpack.GzUnpack = true;
  o.Filter.SetFilter("*.csv");
  o.Filter.SetMode(fmInclude);
  int examined = 0;
  // "data.csv" and "Data.CSV" are two files; the mask selects both.
  EXPECT_EQ(Collect(dir, o, &examined),
            QStringList({"Data.CSV<-Data.CSV", "data.csv<-data.bak-1.csv.gz"}));
  EXPECT_EQ(examined, 3);
}

TEST(DirectoryRestoreScan, PreviewShowsOneLinePerFileAndFolder) {
  const QString dir = TestEnv::makeTempDir();
  Put(dir + "/report.bak-3.txt", Local(2024, 3, 10));
  Put(dir + "/report.txt", Local(2024, 3, 11));
  Put(dir + "/sub/b.txt", Local(2024, 3, 1));
  TestEnv::writeFile(dir + "/sub/deeper/.keep", "");
  QFile::remove(dir + "/sub/deeper/.keep");
  ASSERT_TRUE(QFile::link(TestEnv::makeTempDir("outside"), dir + "/sub/away"));
  const timespec linkTime[2] = {{0, UTIME_OMIT}, {Local(2024, 3, 2).toSecsSinceEpoch(), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(dir + "/sub/away").constData(), linkTime,
                      AT_SYMLINK_NOFOLLOW),
            0);
  TDirectoryScanOptions o = Mode(bmInclude);
  TDirectoryPreview p;
  PreviewDirectory(dir, QString(), o, p);
  ASSERT_EQ(p.Lines.size(), 6);
  EXPECT_EQ(p.Lines[0], qMakePair(QStringLiteral("*./"), 1));
  EXPECT_EQ(p.Lines[1].first,
            PreviewFileLine("report.txt", TFileCopyInfo("", Local(2024, 3, 10), 4)));
  EXPECT_EQ(p.Lines[2], qMakePair(QStringLiteral("*./sub"), 2));
  EXPECT_TRUE(p.Lines[3].first.startsWith(" away|"));  // the link, as a link
  EXPECT_TRUE(p.Lines[4].first.startsWith(" b.txt|"));
  EXPECT_EQ(p.Lines[5], qMakePair(QStringLiteral("*./sub/deeper"), 0));
  EXPECT_EQ(p.Count, 3);
  EXPECT_TRUE(DirectoryPreviewHint(p, o).startsWith("3 files totaling "));
  EXPECT_TRUE(DirectoryPreviewHint(p, o).endsWith(")"));

  o.SubDirs = false;
  TDirectoryPreview top;
  PreviewDirectory(dir, QString(), o, top);
  EXPECT_EQ(top.Lines.size(), 2);
}
