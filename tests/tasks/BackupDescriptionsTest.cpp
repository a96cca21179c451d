/*
 * Checks the texts that describe a backup entry to the user. The filter cases form a table: a
 * function changes a fresh entry, and the resulting text is compared with a literal. The other
 * checks cover the row text and the count text directly. The texts depend on global settings for
 * sizes, dates and times, so these must be set before the first text is asked for.
 */
#include "BackupDescriptions.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

TEST(BackupDescriptions, FilterDescriptionsAsListAndLogShowThem) {
  // With decimal sizes off, 1024 bytes read as "1.00 KiB"; the date and time formats below give
  // "2024-01-02" and "07:45".
  ProgramSettings.LogSettings.DecimalSizes = false;
  DateDisplayFormat = "yyyy-mm-dd";
  TimeDisplayFormat = "hh:nn";
  struct Case {
    const char *expected;
    std::function<void(TExtensionList &)> set;
    bool shortForm = false;
  };
  // With one more letter the mask has 28 characters and is cut to 25 plus "..", which makes 27
  // again.
  const QString filter27 = "*." + QString(25, u'a');  // 27 characters
  const Case cases[] = {
      {" [all]", [](TExtensionList &) {}},
      {" [all] [I]", [](TExtensionList &e) { e.InclMode = buInclude; }},
      {" [all] [E]", [](TExtensionList &e) { e.Exclude.Add("TMP"); }},
      {" [-3] [only *.doc]",
       [](TExtensionList &e) {
         // IncludeDirs stays false here, so the three tagged directories show with a minus sign;
         // setting it turns the sign to plus.
         e.FFilter.SetMode(fmInclude);
         e.FFilter.SetFilter("*.doc");
         for (const char *d : {"/s/a/", "/s/b/", "/s/c/"}) e.SubDirList.Add(d);
       }},
      {" [+0] [all]", [](TExtensionList &e) { e.IncludeDirs = true; }},
      {" [+1] [all]",
       [](TExtensionList &e) {
         e.IncludeDirs = true;
         e.SubDirList.Add("/s/a/");
       }},
      {" [not older than 7 days[C] [-r]]",
       [](TExtensionList &e) {
         e.TmPeriod.Mode = tmLastDays;
         e.TmPeriod.Days = 7;
         e.TmPeriod.TmRef = trCreate;
         e.Attributes.ReadOnly = amExclude;
       }},
      {" [older than 1 day[B]]",
       [](TExtensionList &e) {
         e.TmPeriod.Mode = tmPrevDays;
         e.TmPeriod.Days = 1;
         e.TmPeriod.TmRef = trBoth;
       }},
      {" [U]", [](TExtensionList &e) { e.TmPeriod.Mode = tmUpdate; }},
      {" [U[C]]",
       [](TExtensionList &e) {
         e.TmPeriod.Mode = tmUpdate;
         e.TmPeriod.TmRef = trCreate;
       }},
      {" [from 2024-01-02 to 2024-03-04, all except R:^tmp [+a-h+s] 1.00 KiB..2.00 MiB]",
       [](TExtensionList &e) {
         e.TmPeriod.Mode = tmSpan;
         e.TmPeriod.Dat1 = QDate(2024, 1, 2);
         e.TmPeriod.Dat2 = QDate(2024, 3, 4);
         e.FFilter.SetRegular(true);
         e.FFilter.SetMode(fmExclude);
         e.FFilter.SetFilter("^tmp");
         // The order is archive, read-only, hidden, system; the ignored read-only leaves no trace
         // in "+a-h+s".
         e.Attributes = {amInclude, amIgnore, amExclude, amInclude};
         // 2 << 20 is 2097152 bytes, shown as 2.00 MiB.
         e.SizeLimits = {szBetween, 1024, 2 << 20};
       }},
      {" [today from 07:45 <1.00 KiB]",
       [](TExtensionList &e) {
         e.TmPeriod.Mode = tmToday;
         e.TmPeriod.DayTime = QTime(7, 45);
         e.SizeLimits = {szSmaller, 0, 1024};
       }},
      {" [all >0 B]",
       [](TExtensionList &e) {
         e.SizeLimits = {szLarger, 0, 0};
       }},
      {" [only *.aaaaaaaaaaaaaaaaaaaaaaaaa]",  // 27 characters: whole in the list
       [&](TExtensionList &e) {
         e.FFilter.SetMode(fmInclude);
         e.FFilter.SetFilter(filter27);
       },
       true},
      {" [only *.aaaaaaaaaaaaaaaaaaaaaaa..]",  // 28 characters: cut to 25
       [&](TExtensionList &e) {
         e.FFilter.SetMode(fmInclude);
         e.FFilter.SetFilter(filter27 + "b");
       },
       true},
  };
  for (const Case &c : cases) {
    TExtensionList e;
    // Each case starts from a new entry, so no setting leaks into the next one.
    c.set(e);
    EXPECT_EQ(GetFilterDescription(e, c.shortForm), c.expected);
  }
  // A files entry is cut to 75 characters in the log, and marked even when shorter.
  TExtensionList files(TTimePeriod(), sdmFiles);
  files.FFilter.SetMode(fmInclude);
  files.FFilter.SetFilter("a.txt|b.txt");
  EXPECT_EQ(GetFilterDescription(files, false), " [F] [only a.txt|b.txt..]");
  EXPECT_EQ(GetFilterDescription(files, true), " [F] [only a.txt|b.txt]");
}

TEST(BackupDescriptions, RowTextsAndCounts) {
  ProgramSettings.LogSettings.DecimalSizes = false;
  TBackupTaskModel task;
  TExtensionList e;
  e.VPath = "/data/docs";
  e.IsAvailable = true;
  e.ICount = 12345;
  e.IBytes = 2048;
  EXPECT_EQ(GetDirEntryText(task, e, false, false), "/data/docs [all]");
  // The file count is grouped by the locale, so the expected text is built with the same locale.
  EXPECT_EQ(GetDirEntryText(task, e, false, true),
            "/data/docs [all]\r\n   " + QLocale().toString(12345) + " files totaling 2.00 KiB");
  // An unavailable source replaces the filter text instead of adding to it.
  e.IsAvailable = false;
  EXPECT_EQ(GetDirEntryText(task, e, false, false), "/data/docs (not available)");
  EXPECT_EQ(DirCountText(0, 0), "No files");
  EXPECT_EQ(DirCountText(1, 5), "1 file totaling 5 B");
}
