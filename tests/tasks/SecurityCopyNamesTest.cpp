/*
 * Checks how the names of security copies are built, recognised and taken apart again, for copies
 * of overwritten files ("bak") and for those of synchronisation ("sync"). Suffixes may hold the
 * placeholders %bdate%, %btime% and %fdate% and a "#" for a numbered history; the tests follow
 * them from the packed setting through mask and expansion to the finished name and back. Empty
 * suffixes often fall back on the global ProgramSettings, which the fixture sets before each test.
 * The clock and the file time are fixed, so that the expected names can be written out in full.
 */
#include "SecurityCopyNames.h"

#include "FileUtils.h"
#include "IniFileUtils.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The program settings the names fall back on, as a fresh installation has them.
struct SecCopyDefaults : ::testing::Test {
  void SetUp() override {
    // A reference to the global settings, not a copy. Since SetUp runs before each test, a value
    // changed by one test does not reach the next.
    TCvSecCopySettings &s = ProgramSettings.SecCopySettings;
    s.BakPrefix = "~";
    s.SyncPrefix = "_";
    s.BakSuffix = "bak";
    s.SyncSuffix = "sync";
    // Format 0 writes the file date as 2023-12-24-09-07; format 2, used in one test below, writes
    // 20231224_0907.
    s.SetFileDateFormat(0);
  }
};

const QDateTime Now(QDate(2024, 5, 1), QTime(18, 30, 5));
// 2023-12-24 09:07:00 as a file time (its fields, no zone shift).
const FILETIME FileTime = DateTimeToFileTime(QDateTime(QDate(2023, 12, 24), QTime(9, 7), Qt::UTC));

}  // namespace

TEST_F(SecCopyDefaults, BakSuffixPacksAndUnpacks) {
  struct Case {
    const char *packed;
    const char *suffix;
    int maxHist, minHist, age;
    bool roundTrip;  // MakeBakSuffix gives the packed text back
  };
  // The packed text has the order maximum, age, minimum, but the columns here are maximum,
  // minimum, age. "bak-#5/4/2" therefore gives 5, 2, 4. Without a "#" at the end there is no
  // history and both counts are 1, though the age is still read.
  const Case cases[] = {
      {"bak", "bak", 1, 1, 0, true},
      {"bak-#5", "bak-#", 5, 1, 0, true},
      {"bak-#5/4/2", "bak-#", 5, 2, 4, true},
      {"bak%bdate%/8/1", "bak%bdate%", 1, 1, 8, true},
      {"bak-#12/3/4", "bak-#", 12, 4, 3, true},
      {"bak-#12", "bak-#", 12, 1, 0, true},
      {"bak/6/3", "bak", 1, 1, 6, false},  // no minimum without "#"
      {"old#/4/2", "old#", 1, 1, 0, false},
      {"x-#7/zz/q", "x-#", 7, 1, 0, false},  // counts that do not read fall back
      {"#", "#", 1, 1, 0, true},
  };
  for (const Case &c : cases) {
    QString value = c.packed;
    // Impossible start values, so that a count which ParseBakSuffix does not set is noticed.
    qint32 maxHist = -9, minHist = -9, age = -9;
    ParseBakSuffix(value, maxHist, minHist, age);
    EXPECT_EQ(value, c.suffix) << c.packed;
    EXPECT_EQ(maxHist, c.maxHist) << c.packed;
    EXPECT_EQ(minHist, c.minHist) << c.packed;
    EXPECT_EQ(age, c.age) << c.packed;
    // ParseBakSuffix has cut the value down to the bare suffix, so MakeBakSuffix must add the
    // counts again. Rows with ignored or unreadable counts cannot give their text back.
    if (c.roundTrip) {
      EXPECT_EQ(MakeBakSuffix(value, maxHist, minHist, age), c.packed);
    }
  }
  // Counts of 1, 1 and 0 are what a bare suffix means, so nothing is appended.
  EXPECT_EQ(MakeBakSuffix("bak-#", 1, 1, 0), "bak-#");
}

TEST_F(SecCopyDefaults, SuffixBaseMaskAndRemoval) {
  EXPECT_EQ(SuffixBase("bak-#"), "bak-");
  // The base is the fixed text before the first placeholder or "#". A suffix that starts with a
  // placeholder has an empty base, even if fixed text follows.
  EXPECT_EQ(SuffixBase("bak%bdate%-#"), "bak");
  EXPECT_EQ(SuffixBase("%bdate%bak"), "");
  EXPECT_EQ(SuffixBase("old"), "old");
  EXPECT_EQ(SuffixMask("bak%fdate%"), "bak\?\?\?\?-\?\?-\?\?-\?\?-\?\?");
  EXPECT_EQ(SuffixMask("%BDATE%_%BTime%"), "\?\?\?\?-\?\?-\?\?_\?\?-\?\?-\?\?");
  // The "#" is not turned into wildcards by the mask.
  EXPECT_EQ(SuffixMask("bak-#"), "bak-#");
  EXPECT_EQ(SuffixMask(""), "");

  EXPECT_TRUE(HasSuffix("report.bak-02.txt", "bak-#", false));
  EXPECT_TRUE(HasSuffix("REPORT.BAK.TXT", "bak", true));
  EXPECT_FALSE(HasSuffix("report.txt.bak", "bak", true));  // only in the extension
  EXPECT_TRUE(HasSuffix("report.txt.bak", "bak", false));
  EXPECT_FALSE(HasSuffix("a.anything.txt", "%bdate%bak", false));  // empty fixed part
}

TEST_F(SecCopyDefaults, RemoveSuffixTakesOnlyAComponentOfTheSuffixForm) {
  struct Case {
    const char *name, *suffix, *result;
  };
  // The name is looked at component by component between the dots. For "bak-#" a component must be
  // "bak-" and exactly two digits, in any case: "bak-03" is removed from "report.bak-03.txt",
  // while "bak-3" and "bak-ab" stay.
  const Case cases[] = {
      {"report.bak-03.txt", "bak-#", "report.txt"},
      {"report.bak-03.txt", "bak-#5", "report.txt"},  // what follows "#" is no part of the form
      {"report.BAK-99.txt", "bak-#", "report.txt"},
      {"report.bak-3.txt", "bak-#", "report.bak-3.txt"},    // two digits
      {"report.bak-ab.txt", "bak-#", "report.bak-ab.txt"},  // digits
      {"data.bak2024-05-01.csv", "bak%bdate%", "data.csv"},
      {"data.BAK2024-05-01_18-30-05.csv", "bak%bdate%_%btime%", "data.csv"},
      {"data.bak2024-05.csv", "bak%bdate%", "data.bak2024-05.csv"},
      {"v.old2023-12-24-09-07.odt", "old%fdate%", "v.odt"},
      {"plain.txt", "bak", "plain.txt"},
      {"noext.BAK", "bak", "noext"},
      {"a.bakery.txt", "bak", "a.bakery.txt"},  // holds the fixed part, is no copy
      {"a.bakery.bak.txt", "bak", "a.bakery.txt"},
      {"a.b.c", "%bdate%", "a.b.c"},  // no fixed part: nothing can be told apart
      {"a.2024-05-01.c", "%bdate%bak", "a.2024-05-01.c"},
      {"x.bak.old.txt", "bak.old", "x.txt"},  // a suffix with a dot spans two components
      {".bak", "bak", ".bak"},                // nothing would be left
      {".bak.profile", "bak", ".profile"},
      {"bak.txt", "bak", "bak.txt"},  // the name before the first dot is never a suffix
  };
  for (const Case &c : cases) {
    // Some names occur with more than one suffix, so a failure has to show both.
    SCOPED_TRACE(std::string(c.name) + " " + c.suffix);
    EXPECT_EQ(RemoveSuffix(c.name, c.suffix), c.result);
  }
}

TEST_F(SecCopyDefaults, ExpansionsOfSuffixes) {
  // This variant gets no file time, so %fdate% stays in the text as it is.
  EXPECT_EQ(ExpandBakSuffixAt("bak%bdate%_%btime%%fdate%", Now), "bak2024-05-01_18-30-05%fdate%");
  EXPECT_EQ(ExpandBakSuffixAt("", Now), "bak");
  EXPECT_EQ(ExpandBakFileSuffixAt("", FileTime, Now), "bak");
  EXPECT_EQ(ExpandBakFileSuffixAt("v%FDATE%", FileTime, Now), "v2023-12-24-09-07");
  // Changes the global format for one check only; the lines after it expect format 0 again.
  ProgramSettings.SecCopySettings.SetFileDateFormat(2);
  EXPECT_EQ(ExpandBakFileSuffixAt("v%fdate%", FileTime, Now), "v20231224_0907");
  ProgramSettings.SecCopySettings.SetFileDateFormat(0);

  // Folder suffixes are joined with "-", file suffixes with ".". An empty one stays empty here and
  // does not fall back on the settings, unlike the backup suffixes above.
  EXPECT_EQ(ExpandSyncDirSuffixAt("%fdate%", FileTime, Now), "-2023-12-24-09-07");
  EXPECT_EQ(ExpandSyncDirSuffixAt("", FileTime, Now), "");
  EXPECT_EQ(ExpandFtpSyncDirSuffixAt("old%bdate%%fdate%", Now), "-old2024-05-01%fdate%");
  EXPECT_EQ(ExpandFtpSyncDirSuffixAt("", Now), "");
  EXPECT_EQ(ExpandSyncFileSuffixAt("", FileTime, Now), "");
  EXPECT_EQ(SyncSuffixMask(""), "sync");
  EXPECT_EQ(SyncSuffixMask("s%btime%"), "s\?\?-\?\?-\?\?");
  // A file time that cannot be turned into a date gives now.
  const FILETIME broken = FILETIME::FromTicks(0xFFFFFFFFFFFFFFFFull);
  // The date comes from Now, but in the file date format, which has no seconds: 18:30:05 becomes
  // 18-30.
  EXPECT_EQ(ExpandSyncFileSuffixAt("%fdate%", broken, Now), ".2024-05-01-18-30");
}

TEST_F(SecCopyDefaults, SyncCopyNamesAndTheirRecognition) {
  EXPECT_EQ(MakeSyncCopyNameAt("report.txt", "sync", FileTime, Now), "report.sync.txt");
  // A leading "+" puts the suffix behind the whole name instead of before the extension. A "+"
  // alone adds nothing.
  EXPECT_EQ(MakeSyncCopyNameAt("report.txt", "+old", FileTime, Now), "report.txt.old");
  EXPECT_EQ(MakeSyncCopyNameAt("report.txt", "+", FileTime, Now), "report.txt");
  EXPECT_EQ(MakeSyncCopyNameAt("README", "sync", FileTime, Now), "README.sync");
  EXPECT_EQ(MakeSyncCopyNameAt("a.txt", "s%fdate%", FileTime, Now), "a.s2023-12-24-09-07.txt");

  struct Case {
    const char *name, *suffix;
    // The three flags say which further ending the copy must carry: .zip, .gze or .enc. With zip
    // set, "report.txt.old" is no copy because ".zip" is not there.
    bool zip, gzip, enc, notCopy;
  };
  const Case cases[] = {
      {"report.sync.txt", "sync", false, false, false, false},
      {"README.sync", "sync", false, false, false, false},  // the extension matches
      {"report.txt", "sync", false, false, false, true},
      {"a.s2023-12-24-09-07.txt", "s%fdate%", false, false, false, false},
      {"a.s2023-12-24.txt", "s%fdate%", false, false, false, true},
      {"report.txt.old.zip", "+old", true, false, false, false},
      {"report.txt.old.gze", "+old", false, true, false, false},
      {"report.txt.old.enc", "+old", false, false, true, false},
      {"report.txt.old", "+old", true, false, false, true},
      {"report.txt.OLD", "+old", false, false, false, false},
      {"report.SYNC.txt", "", false, false, false, false},  // empty: the setting
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsNotSyncCopy(c.name, c.suffix, c.zip, c.gzip, c.enc), c.notCopy) << c.name;
}

TEST_F(SecCopyDefaults, DatesReadFromNames) {
  QDate d;
  // Positions count from 1, so the date in "x.bak2024-02-30.txt" starts at 6. The digits are well
  // formed, but the day does not exist, and the result is left invalid.
  EXPECT_FALSE(DateFromName("x.bak2024-02-30.txt", 6, d));
  EXPECT_FALSE(d.isValid());
  EXPECT_TRUE(DateFromName("2024_02_03", 1, d));
  EXPECT_EQ(d, QDate(2024, 2, 3));
  EXPECT_TRUE(DateFromName("x.bak2024-02-29.txt", 6, d));
  EXPECT_EQ(d, QDate(2024, 2, 29));
  EXPECT_FALSE(DateFromName("2024-0a-01", 1, d));
  EXPECT_FALSE(DateFromName("2024-01-0", 1, d));  // too short
  EXPECT_FALSE(DateFromName("2024-01-01", 0, d));
  // Not 0, so that the reset to 0 on failure can be seen below.
  quint32 secs = 99;
  // The second day of 1970 is one day after the start of Unix time, hence 86400 seconds.
  EXPECT_TRUE(UnixDateFromName("~bak-1970-01-02", 6, secs));
  EXPECT_EQ(secs, 86400u);
  EXPECT_FALSE(UnixDateFromName("none", 1, secs));
  EXPECT_EQ(secs, 0u);
}

TEST_F(SecCopyDefaults, DefaultSettingsComeFromTheProgram) {
  TSecSettings bak, sync;
  InitBakSecSettings(bak);
  InitSyncSecSettings(sync);
  EXPECT_EQ(bak.DirMode, sdNone);
  EXPECT_EQ(bak.DirPrefix + bak.DirSuffix, "~bak");
  EXPECT_EQ(bak.FileSuffix, "bak");
  EXPECT_EQ(bak.MaxHist, 1);
  EXPECT_EQ(bak.MinHist, 1);
  EXPECT_EQ(bak.AgeInWeeks, 0);
  EXPECT_EQ(sync.DirPrefix, "_");
  EXPECT_EQ(sync.DirSuffix, "");
  EXPECT_EQ(sync.FileSuffix, "sync");
}

TEST_F(SecCopyDefaults, TextsThatMayBecomePartOfAName) {
  for (const char *ok : {"", "bak", "old-#", "v%fdate%_%btime%", "a.b", ".bak", "~sec copy"})
    EXPECT_TRUE(IsValidSecCopyText(ok)) << ok;
  // Refused are path separators, two dots in a row, wildcards, control characters and other marks
  // such as the colon and the quote. One dot is fine, even in front.
  for (const char *bad : {"../x", "..", "a..b", "sub/bak", "a\\b", "x:y", "bak?", "b*", "tab\t",
                          "line\nbreak", "\x01", "a|b", "<b>", "q\"q"})
    EXPECT_FALSE(IsValidSecCopyText(bad)) << bad;
}

TEST_F(SecCopyDefaults, SettingsOfABackupTaskForRestoreVerifyAndCleanup) {
  struct Case {
    const char *bakSuffix;  // nullptr: no key
    const char *fileSuffix;
  };
  // A "/" ends the suffix, and what stands before it is kept, digits included. Without a "/" the
  // text is cut after the "#". Both forms serve RemoveSuffix alike, as it ignores what follows
  // "#".
  const Case cases[] = {
      {"bak-#5/4/2", "bak-#5"},
      {"bak-#5", "bak-#"},
      {"old", "old"},
      {"v%bdate%/8/1", "v%bdate%"},
      {nullptr, "bak"},
      // Copies beside the files cannot do without a suffix.
      {"", "bak"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bakSuffix ? c.bakSuffix : "(missing)");
    TMemIniFile task{QString()};
    // A missing key and an empty value are separate rows, so nothing is written for nullptr.
    if (c.bakSuffix) task.WriteString("Global", "BakSuffix", c.bakSuffix);
    TSecSettings bak, sync;
    // Modes and selections are filled to show that reading clears them; MaxHist and the folder
    // suffix of sync are filled to show that they are kept.
    bak.DirMode = sdRootDrive;
    bak.Selection.Include(ssFiles);
    bak.MaxHist = 7;
    sync.DirMode = sdSubDir;
    sync.Selection.Include(ssDirs);
    sync.DirSuffix = "%fdate%";
    ReadSecSettingsFromTask(task, bak, sync);
    EXPECT_EQ(bak.FileSuffix, c.fileSuffix);
    // The prefix setting followed by "bak", whatever the file suffix is: the row "old" gives
    // "~bak" too.
    EXPECT_EQ(bak.DirPrefix, "~bak");
    EXPECT_EQ(sync.DirPrefix, "_sync");
    EXPECT_EQ(sync.FileSuffix, "sync");
    EXPECT_EQ(bak.DirMode, sdNone);
    EXPECT_EQ(sync.DirMode, sdNone);
    EXPECT_TRUE(bak.Selection.IsEmpty());
    EXPECT_TRUE(sync.Selection.IsEmpty());
    EXPECT_EQ(bak.MaxHist, 7);  // the rest stays
    EXPECT_EQ(sync.DirSuffix, "%fdate%");
  }

  TMemIniFile task{QString()};
  task.WriteString("Global", "BakPrefix", "#");
  task.WriteString("Global", "SyncPrefix", "");
  task.WriteString("Global", "SyncSuffix", "del");
  TSecSettings bak, sync;
  ReadSecSettingsFromTask(task, bak, sync);
  EXPECT_EQ(bak.DirPrefix, "#bak");
  EXPECT_EQ(sync.DirPrefix, "sync");  // an empty prefix is taken as written
  EXPECT_EQ(sync.FileSuffix, "del");

  // Copies in a folder of their own may keep the file's name.
  task.WriteString("Global", "BakSuffix", "");
  // The mode decides what an empty suffix means. Without this key the empty row in the table above
  // gave "bak"; with sdSubDir the suffix stays empty.
  task.WriteInteger("Global", "BakSecMode", sdSubDir);
  ReadSecSettingsFromTask(task, bak, sync);
  EXPECT_EQ(bak.FileSuffix, "");
}
