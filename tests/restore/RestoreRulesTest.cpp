// The rules the restore scans share: age, overwrite, security copies and
// the targets of a restore to the original place.

#include "RestoreRules.h"
#include "RestoreTask.h"
#include "RestoreTestHelpers.h"
#include "CvUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

TEST(RestoreRules, AgeTests) {
  const qint64 ref = 1'700'000'000;
  const struct {
    TAgeTest Test;
    qint64 Time;
    bool Taken;
  } cases[] = {
      {atAll, 0, true},
      {atBefore, ref - 1, true},
      {atBefore, ref, false},
      {atSince, ref, true},
      {atSince, ref - 1, false},
      {atOnDay, ref, true},
      {atOnDay, ref + 86399, true},
      {atOnDay, ref + 86400, false},
      {atOnDay, ref - 1, false},
      // Times beyond 2038 compare as they are.
      {atSince, qint64(5'000'000'000), true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CheckAge(c.Test, c.Time, ref), c.Taken) << c.Test << " " << c.Time;
}

TEST(RestoreRules, AgeSelectionReferences) {
  const QDateTime now(QDate(2024, 3, 31), QTime(15, 30), Qt::LocalTime);
  const auto midnight = [](QDate D) {
    return QDateTime(D, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
  };
  const struct {
    TRestoreAge Mode;
    qint32 Count;
    TAgeTest Test;
    qint64 Ref;
    const char *Text;
  } cases[] = {
      {raOlderDays, 1, atBefore, midnight(QDate(2024, 3, 30)), "Only files older than 1 day"},
      {raNewerWeeks, 2, atSince, midnight(QDate(2024, 3, 17)), "Only files not older than 2 weeks"},
      // Calendar months: 31 March less one month is 29 February.
      {raOlderMonths, 1, atBefore, midnight(QDate(2024, 2, 29)), "Only files older than 1 month"},
      {raNewerYears, 1, atSince, midnight(QDate(2023, 3, 31)), "Only files not older than 1 year"},
      {raSince, 0, atSince, midnight(QDate(2024, 1, 2)), "Only files since 2024-01-02"},
      {raOnDate, 0, atOnDay, midnight(QDate(2024, 1, 2)), "Only files only this date 2024-01-02"},
  };
  for (const auto &c : cases) {
    const TAgeSelection a = GetAgeSelection(c.Mode, c.Count, QDate(2024, 1, 2), now);
    EXPECT_EQ(a.Test, c.Test) << c.Text;
    EXPECT_EQ(a.Ref, c.Ref) << c.Text;
    EXPECT_EQ(a.Text, QString::fromUtf8(c.Text));
  }
  const TAgeSelection all = GetAgeSelection(raAll, 0, QDate(), now);
  EXPECT_EQ(all.Text, QStringLiteral("All files"));
  EXPECT_TRUE(CheckAge(all.Test, now.toSecsSinceEpoch(), all.Ref));
}

TEST(RestoreRules, OverwriteRule) {
  const qint64 dest = 1'600'000'000;
  const struct {
    qint32 Rule;
    qint64 Newer;  // seconds the backup's file is newer than the destination
    bool Exists, DstIgnore, Taken;
  } cases[] = {
      {owAll, -100, true, false, true},
      {owNone, 100, true, false, false},
      {owNone, 0, false, false, true},
      {owOlder, -50, false, false, true},
      {owOlder, 2, true, false, false},
      {owOlder, 3, true, false, true},
      // With the one-hour rule a difference of an hour within the tolerance
      // is no difference.
      {owOlder, 3600, true, true, false},
      {owOlder, 3602, true, true, false},
      {owOlder, 3598, true, true, false},
      {owOlder, 3603, true, true, true},
      {owOlder, 3597, true, true, true},
      {owOlder, 3600, true, false, true},
      {owOlder, 2, true, true, false},
      {owOlder, 3, true, true, true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(OverwriteTakes(c.Rule, dest + c.Newer, c.Exists, dest, 2, c.DstIgnore), c.Taken)
        << c.Rule << " " << c.Newer << " " << c.DstIgnore;

  // Against a real file: its modification time, links not followed.
  const QString dir = TestEnv::makeTempDir();
  WriteFile(dir + QStringLiteral("/f"), "x", Old);
  const qint64 old = Old.toSecsSinceEpoch();
  EXPECT_FALSE(OverwriteTakes(owOlder, old + 2, dir + QStringLiteral("/f"), 2, false));
  EXPECT_TRUE(OverwriteTakes(owOlder, old + 3, dir + QStringLiteral("/f"), 2, false));
  EXPECT_TRUE(OverwriteTakes(owNone, old, dir + QStringLiteral("/missing"), 2, false));
}

TEST(RestoreRules, SecurityCopies) {
  TSecSettings bak, sync;
  bak.DirPrefix = QStringLiteral("~bak");
  bak.FileSuffix = QStringLiteral("bak#");
  sync.DirPrefix = QStringLiteral("_sync");
  sync.FileSuffix = QStringLiteral("sync");
  // Nothing selected: every kind is left out.
  TSecCopyExclusion e = BuildSecCopyExclusion(true, bak, sync);
  EXPECT_FALSE(e.PassesFile(QStringLiteral("report.bak01.txt")));
  EXPECT_FALSE(e.PassesFile(QStringLiteral("report.sync.txt")));
  EXPECT_TRUE(e.PassesFile(QStringLiteral("report.txt")));
  EXPECT_TRUE(e.ExcludesDir(QStringLiteral("~bak-2024")));
  EXPECT_TRUE(e.ExcludesDir(QStringLiteral("_sync")));
  EXPECT_FALSE(e.ExcludesDir(QStringLiteral("docs")));
  // Only folders left out: the file filter matches nothing.
  bak.Selection = TSecSelections{ssFiles};
  sync.Selection = TSecSelections{ssFiles};
  e = BuildSecCopyExclusion(true, bak, sync);
  EXPECT_TRUE(e.PassesFile(QStringLiteral("report.bak01.txt")));
  EXPECT_TRUE(e.ExcludesDir(QStringLiteral("~bak")));
  // Security copies not taken into account: nothing is excluded.
  e = BuildSecCopyExclusion(false, bak, sync);
  EXPECT_TRUE(e.PassesFile(QStringLiteral("report.bak01.txt")));
  EXPECT_FALSE(e.ExcludesDir(QStringLiteral("~bak")));

  // Included folders merge into the folder they belong to.
  QString dest;
  bak.Selection = TSecSelections{ssDirs};
  EXPECT_TRUE(StripSecCopyDirs(bak, QStringLiteral("docs/~bak/old"), dest));
  EXPECT_EQ(dest, QStringLiteral("docs/old"));
  bak.Selection = TSecSelections{};
  EXPECT_FALSE(StripSecCopyDirs(bak, QStringLiteral("docs/~bak"), dest));
  EXPECT_EQ(dest, QStringLiteral("docs/~bak"));
}

TEST(RestoreRules, OriginTargets) {
  const TDriveRootResolver roots = [](const QString &Name) {
    if (Name == QLatin1String("root")) return QStringLiteral("/");
    if (Name == QLatin1String("data")) return QStringLiteral("/mnt/data");
    return QString();
  };
  // Inside a per-drive directory: that drive, the rest of the path below it.
  QList<TRestoreTarget> t =
      OriginTargets(QStringLiteral("/b/Drvroot/home/u"), QStringLiteral("Drv?"), true, {}, roots);
  ASSERT_EQ(t.size(), 1);
  EXPECT_EQ(t[0].Dest, QStringLiteral("/home/u/"));
  EXPECT_EQ(t[0].Source, QStringLiteral("/b/Drvroot/home/u/"));
  // The folder that holds the per-drive directories: one target per known drive.
  t = OriginTargets(QStringLiteral("/b/"), QStringLiteral("Drv?"), true,
                    {QStringLiteral("Drvroot"), QStringLiteral("Drvdata"),
                     QStringLiteral("Drvgone"), QStringLiteral("other")},
                    roots);
  ASSERT_EQ(t.size(), 2);
  EXPECT_EQ(t[0].Source, QStringLiteral("/b/Drvroot/"));
  EXPECT_EQ(t[0].Dest, QStringLiteral("/"));
  EXPECT_EQ(t[1].Source, QStringLiteral("/b/Drvdata/"));
  EXPECT_EQ(t[1].Dest, QStringLiteral("/mnt/data/"));
  // Zip layouts list no drive folders; an identifier without "?" names none.
  EXPECT_TRUE(OriginTargets(QStringLiteral("/b/"), QStringLiteral("Drv?"), false,
                            {QStringLiteral("Drvroot")}, roots)
                  .isEmpty());
  EXPECT_TRUE(OriginTargets(QStringLiteral("/b/Drvroot/x"), QStringLiteral("Drv"), true,
                            {QStringLiteral("Drvroot")}, roots)
                  .isEmpty());
  // The mounted file systems answer for the root file system.
  EXPECT_FALSE(MountedDriveRoot(DriveName(QStringLiteral("/"))).isEmpty());
}
