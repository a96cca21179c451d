// The newest version before the end of a day across the cycle folders of a
// schedule: the day's boundary (also on the two days of a daylight-saving
// change, in Europe/Berlin), equal times, the cycle and drive-folder masks,
// one selected folder with or without its subfolders, packed names, names
// that differ only in case, and links that are never entered.
#include "ScheduleScan.h"
#include "ScheduleTestFixture.h"
#include "TestEnv.h"

#include "FileUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <ctime>

namespace {

using ScheduleFixture::Local;
using ScheduleFixture::Put;

struct Chosen {
  QString Name;
  QString Source;  // relative to the schedule folder
};

QList<Chosen> Scan(const QString &Root, const TScheduleScanOptions &Options) {
  TCandidateList list;
  TScheduleScanOptions o = Options;
  o.Source = Root;
  EXPECT_TRUE(ScanSchedule(o, list));
  list.Sort(false);
  QList<Chosen> r;
  for (const TCandidate &c : list.Items())
    r.append({c.Name, QDir(Root).relativeFilePath(c.Info.Source)});
  return r;
}

QStringList Names(const QList<Chosen> &List) {
  QStringList r;
  for (const Chosen &c : List) r << c.Name;
  return r;
}

TScheduleScanOptions On(const QDate &Date) {
  TScheduleScanOptions o;
  o.Date = Date;
  return o;
}

}  // namespace

TEST(ScheduleScan, TakesTheNewestVersionAcrossCycleFolders) {
  const QString root = TestEnv::makeTempDir();
  Put(root + "/Bu1/a/x.txt", Local(2024, 3, 1));
  Put(root + "/Bu2/a/x.txt", Local(2024, 3, 5));
  Put(root + "/Bu3/a/x.txt", Local(2024, 3, 12));  // after the day
  Put(root + "/Bu3/a/y.txt", Local(2024, 3, 2));
  const QList<Chosen> r = Scan(root, On(QDate(2024, 3, 10)));
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r[0].Name, "a/x.txt");
  EXPECT_EQ(r[0].Source, "Bu2/a/x.txt");
  EXPECT_EQ(r[1].Source, "Bu3/a/y.txt");
}

TEST(ScheduleScan, OnEqualTimesTheVersionFoundFirstStays) {
  TCandidateList list;
  const QDateTime t = Local(2024, 3, 1);
  list.AddOrKeepNewer("a/x.txt", TFileCopyInfo("/c1/a/x.txt", t, 1));
  list.AddOrKeepNewer("a/x.txt", TFileCopyInfo("/c2/a/x.txt", t, 2));
  list.AddOrKeepNewer("a/x.txt", TFileCopyInfo("/c3/a/x.txt", t.addMSecs(-1), 3));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.At(0).Info.Source, "/c1/a/x.txt");
  list.AddOrKeepNewer("a/x.txt", TFileCopyInfo("/c4/a/x.txt", t.addMSecs(1), 4));
  EXPECT_EQ(list.At(0).Info.Source, "/c4/a/x.txt");

  // Through a scan: two cycle folders with the same time give one file.
  const QString root = TestEnv::makeTempDir();
  Put(root + "/Bu1/x.txt", t);
  Put(root + "/Bu2/x.txt", t);
  EXPECT_EQ(Names(Scan(root, On(QDate(2024, 3, 1)))), QStringList{"x.txt"});
}

// A version written at the first instant after the day is no candidate, one
// a millisecond earlier is; on the days of 23 and 25 hours the day ends at
// the calendar's midnight, not 24 hours after the day began.
TEST(ScheduleScan, TheDayEndsAtTheFollowingLocalMidnight) {
  struct Case {
    QDate Day;
    QDateTime Written;
    bool Taken;
  };
  const Case cases[] = {
      {QDate(2024, 3, 10), Local(2024, 3, 10, 23, 59, 59, 999), true},
      {QDate(2024, 3, 10), Local(2024, 3, 11, 0, 0), false},
      {QDate(2024, 3, 10), Local(2024, 3, 10, 0, 0), true},
      // 23 hours: 2024-03-31 00:00 + 24 h is 01:00 of the next day.
      {QDate(2024, 3, 31), Local(2024, 3, 31, 23, 30), true},
      {QDate(2024, 3, 31), Local(2024, 4, 1, 0, 30), false},
      // 25 hours: 2024-10-27 00:00 + 24 h is 23:00 of the same day.
      {QDate(2024, 10, 27), Local(2024, 10, 27, 23, 30), true},
      {QDate(2024, 10, 27), Local(2024, 10, 28, 0, 0), false},
  };
  ASSERT_EQ(DayEnd(QDate(2024, 3, 31)).toMSecsSinceEpoch() -
                QDate(2024, 3, 31).startOfDay().toMSecsSinceEpoch(),
            23 * 3600 * 1000LL);
  for (const Case &c : cases) {
    const QString root = TestEnv::makeTempDir();
    Put(root + "/Bu1/f.txt", c.Written);
    EXPECT_EQ(Scan(root, On(c.Day)).size(), c.Taken ? 1 : 0)
        << c.Day.toString().toStdString() << " " << c.Written.toString().toStdString();
  }
}

TEST(ScheduleScan, CycleAndDriveMasks) {
  const QString root = TestEnv::makeTempDir();
  const QDateTime t = Local(2024, 3, 1);
  Put(root + "/BD1/DrvE/docs/a.txt", t);
  Put(root + "/bd2/DrvF/b.txt", t);
  Put(root + "/Other/DrvE/c.txt", t);
  struct Case {
    QString DirMask, DriveMask;
    QStringList Names;
  };
  const Case cases[] = {
      {"*.*", "", {"DrvE/c.txt", "DrvE/docs/a.txt", "DrvF/b.txt"}},
      {"BD*", "", {"DrvE/docs/a.txt", "DrvF/b.txt"}},  // masks ignore case
      {"*.*", "DrvE", {"c.txt", "docs/a.txt"}},
      {"*.*", "drv?", {"b.txt", "c.txt", "docs/a.txt"}},
      {"??", "", {}},
  };
  for (const Case &c : cases) {
    TScheduleScanOptions o = On(QDate(2024, 3, 10));
    o.DirMask = c.DirMask;
    o.DriveMask = c.DriveMask;
    EXPECT_EQ(Names(Scan(root, o)), c.Names)
        << c.DirMask.toStdString() << "|" << c.DriveMask.toStdString();
  }
}

TEST(ScheduleScan, OneSelectedFolderWithOrWithoutItsSubfolders) {
  const QString root = TestEnv::makeTempDir();
  const QDateTime t = Local(2024, 3, 1);
  Put(root + "/Bu1/Users/me/Docs/a.txt", t);
  Put(root + "/Bu1/Users/me/Docs/sub/b.txt", t);
  Put(root + "/Bu2/Users/me/Docs/c.txt", t);
  Put(root + "/Bu2/Users/me/other.txt", t);
  Put(root + "/Bu2/Users/me/docs/d.txt", t);  // another folder on Linux
  struct Case {
    QString SelDir;
    bool Sub;
    QStringList Names;
  };
  const Case cases[] = {
      {"Users/me/Docs", false, {"Users/me/Docs/a.txt", "Users/me/Docs/c.txt"}},
      {"/Users/me/Docs/",
       true,
       {"Users/me/Docs/a.txt", "Users/me/Docs/c.txt", "Users/me/Docs/sub/b.txt"}},
      {"Users/me", false, {"Users/me/other.txt"}},
  };
  for (const Case &c : cases) {
    TScheduleScanOptions o = On(QDate(2024, 3, 10));
    o.OnlySelDir = true;
    o.SelDir = c.SelDir;
    o.SelSubDirs = c.Sub;
    EXPECT_EQ(Names(Scan(root, o)), c.Names) << c.SelDir.toStdString();
  }
}

TEST(ScheduleScan, PackedCopiesCompeteForTheirRestoredName) {
  const QString root = TestEnv::makeTempDir();
  Put(root + "/Bu1/a/x.txt", Local(2024, 3, 1));
  Put(root + "/Bu2/a/x.txt.gz", Local(2024, 3, 2));
  TScheduleScanOptions o = On(QDate(2024, 3, 10));
  EXPECT_EQ(Names(Scan(root, o)), QStringList({"a/x.txt", "a/x.txt.gz"}));
  o.Unpack.GzUnpack = true;
  const QList<Chosen> r = Scan(root, o);
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0].Name, "a/x.txt");
  EXPECT_EQ(r[0].Source, "Bu2/a/x.txt.gz");
}

// Names that differ only in case are two files here: both are restored, and
// a mask (which ignores case) selects both.
TEST(ScheduleScan, NamesDifferingInCaseAreTwoFiles) {
  const QString root = TestEnv::makeTempDir();
  Put(root + "/Bu1/Report.txt", Local(2024, 3, 1));
  Put(root + "/Bu2/report.txt", Local(2024, 3, 2));
  Put(root + "/Bu2/other.txt", Local(2024, 3, 2));
  TScheduleScanOptions o = On(QDate(2024, 3, 10));
  o.Filter.SetFilter("REPORT.TXT");
  o.Filter.SetMode(fmInclude);
  EXPECT_EQ(Names(Scan(root, o)), QStringList({"Report.txt", "report.txt"}));
}

TEST(ScheduleScan, LinksAreNotEntered) {
  const QString root = TestEnv::makeTempDir();
  const QString outside = TestEnv::makeTempDir("outside");
  Put(outside + "/secret.txt", Local(2024, 3, 1));
  Put(root + "/Bu1/a.txt", Local(2024, 3, 1));
  ASSERT_TRUE(QFile::link(outside, root + "/Bu1/away"));
  ASSERT_TRUE(QFile::link(outside, root + "/Bu2"));  // a cycle folder that is a link
  TScheduleScanOptions o = On(QDate(2100, 1, 1));
  const QList<Chosen> r = Scan(root, o);
  EXPECT_EQ(Names(r), QStringList({"a.txt", "away"}));
}
