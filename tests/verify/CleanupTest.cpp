// Clean-up in-process: the task file (with the older forms), the dated names
// of security copies, and the selection rules that need no program around
// them (free space, months at the end of a month).

#include "CleanupRun.h"
#include "CleanupTask.h"
#include "IniFileUtils.h"
#include "RestoreTestHelpers.h"
#include "TestEnv.h"
#include "EngineTestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>

namespace {

// Each call makes a new folder and hands it to UseJobTestSettings, so a test that calls this twice
// works with two separate trees.
QString MakeDir() {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("cuj"));
  UseJobTestSettings(dir);
  return dir;
}

// Each line has the form Section.Key=Value and is split at its first dot and its first equals
// sign, so a value may hold more of either, as a local date can, but a section name can't hold a
// dot. In "Cleanup.TimeCount=2" the dot is at 7 and the equals sign at 17, which leaves the 9
// characters of TimeCount as the key.
QString IniFile(const QString &Dir, const QString &Lines) {
  const QString path = Dir + QStringLiteral("/t.cuj");
  // All cases of a test share this path. Keys left from the case before, such as a TimeCount of 2,
  // could otherwise pass for values of the next one, which expects the default.
  QFile::remove(path);
  TUnicodeIniFile ini(path, true, true);
  for (const QString &line : Lines.split(u'\n', Qt::SkipEmptyParts)) {
    const qsizetype eq = line.indexOf(u'=');
    const qsizetype dot = line.indexOf(u'.');
    ini.WriteString(line.left(dot), line.mid(dot + 1, eq - dot - 1), line.mid(eq + 1));
  }
  ini.UpdateFile();
  return path;
}

// Base is cut off by length alone, without a comparison, so it must end with the slash for bare
// names to remain. Entries other than files are skipped, and sorting makes the result independent
// of the order in the list.
QStringList Taken(const TCleanupSelection &S, const QString &Base) {
  QStringList names;
  for (int i = 0; i < S.List.Count(); ++i) {
    const TFileTransferInfo *e = S.List.GetFileTransferInfo(i);
    if (e->FType == ftFile) names << e->FSource.mid(Base.size());
  }
  names.sort();
  return names;
}

}  // namespace

TEST(CleanupTaskFile, WrittenAndReadBack) {
  const QString dir = MakeDir();
  TCleanupTask t;
  t.Directory = QStringLiteral("/backup");
  t.Subject = csSecCopies;
  t.AgeMode = caOlderMonths;
  t.TimeCount = 2;
  t.Date = QDate(2023, 1, 31);
  t.TypeMode = ctExcept;
  t.TypeList = QStringLiteral("doc,xls");
  t.Sync = cySelect;
  t.SyncDir = QStringLiteral("/home/u/data");
  t.FreeSpace = true;
  // Larger than 32 bits can hold, so a size cut short on the way to the file or back would show.
  t.SpaceSize = 123456789012;
  t.SecAge = {true, 3, suYears};
  t.RetainEmptyDirs = true;
  t.UseTrash = true;
  t.BakSec.Selection.Include(ssFiles);
  const QString path = dir + QStringLiteral("/w.cuj");
  ASSERT_TRUE(WriteCleanupTaskFile(path, t));
  const TMemIniFile ini(path);
  EXPECT_EQ(ini.ReadString(QStringLiteral("Cleanup"), QStringLiteral("Date"), QString()),
            QStringLiteral("2023-01-31"));
  // The key has the opposite sense of the field: RetainEmptyDirs is true, and 0 is stored.
  EXPECT_EQ(ini.ReadString(QStringLiteral("Cleanup"), QStringLiteral("EmptyDirs"), QString()),
            QStringLiteral("0"));
  // Switch, unit and count share one number: the count 3 is in the low bits, and 0x12000 stands
  // for switched on and years together.
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Cleanup"), QStringLiteral("SecOptions"), 0), 0x12003);
  TCleanupTask r;
  ASSERT_TRUE(ReadCleanupTaskFile(path, r));
  EXPECT_EQ(r.Directory, t.Directory);
  EXPECT_EQ(r.Subject, csSecCopies);
  EXPECT_EQ(r.AgeMode, caOlderMonths);
  EXPECT_EQ(r.TimeCount, 2);
  EXPECT_EQ(r.Date, t.Date);
  EXPECT_EQ(r.TypeMode, ctExcept);
  EXPECT_EQ(r.TypeList, t.TypeList);
  EXPECT_EQ(r.Sync, cySelect);
  EXPECT_EQ(r.SyncDir, t.SyncDir);
  EXPECT_TRUE(r.FreeSpace);
  EXPECT_EQ(r.SpaceSize, t.SpaceSize);
  EXPECT_TRUE(r.SecAge.On);
  EXPECT_EQ(r.SecAge.Count, 3);
  EXPECT_EQ(r.SecAge.Unit, suYears);
  EXPECT_TRUE(r.RetainEmptyDirs);
  // Never set above, so it must stay false although its neighbour RetainEmptyDirs is true.
  EXPECT_FALSE(r.RetainEmptyRoot);
  EXPECT_TRUE(r.UseTrash);
  EXPECT_TRUE(r.BakSec.Selection.Contains(ssFiles));
  EXPECT_FALSE(r.BakSec.Selection.Contains(ssDirs));
}

TEST(CleanupTaskFile, OlderFiles) {
  const QString dir = MakeDir();
  const QString shortDate = QLocale().toString(QDate(2019, 8, 30), QLocale::ShortFormat);
  // Mode alone gives both unit and count: 2 means four weeks, 3 six months. A TimeCount in the
  // file replaces that count, so 3 with 2 means two months. Without a Mode the result is the same
  // as for 2.
  const struct {
    const char *Lines;
    TCleanupAge Mode;
    qint32 Count;
  } cases[] = {
      {"Cleanup.Mode=1", caOlderWeeks, 1},
      {"Cleanup.Mode=2", caOlderWeeks, 4},
      {"Cleanup.Mode=3", caOlderMonths, 6},
      {"Cleanup.Mode=4", caOlderYears, 1},
      {"Cleanup.Mode=6", caSince, 1},
      {"Cleanup.Mode=3\nCleanup.TimeCount=2", caOlderMonths, 2},
      {"Cleanup.Directory=/b", caOlderWeeks, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Lines);
    TCleanupTask t;
    ASSERT_TRUE(ReadCleanupTaskFile(IniFile(dir, QString::fromLatin1(c.Lines)), t));
    EXPECT_EQ(t.AgeMode, c.Mode);
    EXPECT_EQ(t.TimeCount, c.Count);
  }
  TCleanupTask t;
  ASSERT_TRUE(ReadCleanupTaskFile(
      IniFile(dir, QStringLiteral("Cleanup.Date=") + shortDate +
                       QStringLiteral("\nCleanup.SecOptions=73730\nCleanup.SpaceSize=0x100\n"
                                      "Cleanup.DriveId=Disk\nCleanup.EmptyRoot=0")),
      t));
  // Only month and day are compared, since a short local date may carry just two digits of the
  // year. The 30 can't be a month, so swapped fields would show.
  EXPECT_EQ(t.Date.month(), 8);
  EXPECT_EQ(t.Date.day(), 30);
  // 73730 is 0x12002, the packed form from the test above with a count of 2.
  EXPECT_TRUE(t.SecAge.On);
  EXPECT_EQ(t.SecAge.Count, 2);
  EXPECT_EQ(t.SecAge.Unit, suYears);
  EXPECT_EQ(t.SpaceSize, 256);
  EXPECT_EQ(t.DriveIdent, QStringLiteral("Disk?"));
  EXPECT_TRUE(t.RetainEmptyRoot);
  // With none of the higher bits set the age is off and in weeks, yet the count is still unpacked.
  EXPECT_FALSE(UnpackSecCopyAge(5).On);
  EXPECT_EQ(UnpackSecCopyAge(5).Unit, suWeeks);
  EXPECT_EQ(UnpackSecCopyAge(5).Count, 5);
}

TEST(CleanupSelection, DatedSecurityCopies) {
  TSecSettings bak, sync;
  bak.Selection.Include(ssFiles);
  bak.FileSuffix = QStringLiteral("bak%bdate%");
  bak.GetBDateSeparator();
  const QDate limit(2024, 2, 1);
  // The position counts from 0 and is itself included: from 3 on only the last digit is masked,
  // from 0 on both are.
  EXPECT_EQ(MaskDigitsFrom(QStringLiteral("a1b2"), 3), QStringLiteral("a1b?"));
  EXPECT_EQ(MaskDigitsFrom(QStringLiteral("a1b2"), 0), QStringLiteral("a?b?"));
  // The date must be followed by an extension or the end of the name, so a trailing x rules it
  // out. A date that doesn't exist, such as month 13, never counts as expired.
  const struct {
    const char *Name;
    bool Expired;
  } cases[] = {{"report.bak2024-01-15.txt", true},  {"report.bak2024-01-15", true},
               {"report.bak2024-01-15x", false},    {"report.bak2024-02-15.txt", false},
               {"report.bak2024-13-45.txt", false}, {"report.txt", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(IsExpiredSecCopy(bak, sync, QLatin1String(c.Name), limit), c.Expired);
  }
  // A suffix that begins with the date still finds it.
  bak.FileSuffix = QStringLiteral("%bdate%");
  EXPECT_TRUE(IsExpiredSecCopy(bak, sync, QStringLiteral("report.2023-12-31.txt"), limit));
  // Without ssFiles the suffix is not looked at.
  bak.Selection = TSecSelections();
  EXPECT_FALSE(IsExpiredSecCopy(bak, sync, QStringLiteral("report.2023-12-31.txt"), limit));
  // The time after the date doesn't hinder the match.
  EXPECT_TRUE(IsExpiredSecDir(QStringLiteral("~2023-12-31 10-00"), limit));
  EXPECT_FALSE(IsExpiredSecDir(QStringLiteral("~2024-03-01"), limit));
}

TEST(CleanupSelection, FreeSpaceAndMonthEnds) {
  const QString dir = MakeDir() + QStringLiteral("/bak/");
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Three files of 30 bytes, a the oldest and c the newest. Files are taken from the oldest on
  // until their sum reaches SpaceSize: 60 is met exactly by a and b, 61 needs c as well, and 0
  // takes nothing even though caAll admits every age.
  WriteFile(dir + QStringLiteral("a"), QByteArray(30, 'a'), now.addDays(-30));
  WriteFile(dir + QStringLiteral("b"), QByteArray(30, 'b'), now.addDays(-20));
  WriteFile(dir + QStringLiteral("c"), QByteArray(30, 'c'), now.addDays(-10));
  TCleanupTask t;
  t.Directory = dir;
  t.AgeMode = caAll;
  t.FreeSpace = true;
  const struct {
    qint64 Size;
    QStringList Taken;
  } cases[] = {{60, {QStringLiteral("a"), QStringLiteral("b")}},
               {50, {QStringLiteral("a"), QStringLiteral("b")}},
               {61, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
               {1, {QStringLiteral("a")}},
               {0, {}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Size);
    t.SpaceSize = c.Size;
    TCleanupSelection s;
    ASSERT_TRUE(SelectForCleanup(t, dir, QDate::currentDate(), s, {}));
    EXPECT_EQ(Taken(s, dir), c.Taken);
  }
  // One month back from the 31st of March is the last day of February.
  const QString m = MakeDir() + QStringLiteral("/bak/");
  // A fixed day is passed in place of the current one, so the month end is met whenever the test
  // runs.
  const QDate today(2023, 3, 31);
  const auto at = [](const QDate &D) { return QDateTime(D, QTime(12, 0)); };
  WriteFile(m + QStringLiteral("feb27"), "x", at(QDate(2023, 2, 27)));
  WriteFile(m + QStringLiteral("feb28"), "x", at(QDate(2023, 2, 28)));
  t.Directory = m;
  // The loop leaves SpaceSize at 0, which selects nothing while FreeSpace is on; the age rule is
  // to decide alone here.
  t.FreeSpace = false;
  t.AgeMode = caOlderMonths;
  t.TimeCount = 1;
  TCleanupSelection s;
  ASSERT_TRUE(SelectForCleanup(t, m, today, s, {}));
  // The limit is 28 February, as 2023 has no 29th. A file of that very day is not older than the
  // limit and stays; the one from the 27th goes.
  EXPECT_EQ(Taken(s, m), QStringList{QStringLiteral("feb27")});
}
