// The summaries of restore, verify and clean-up task files that the tools
// page shows, over small task files of each kind.

#include "ToolTaskSummary.h"

#include "BackupConsts.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

// A fixed day keeps the relative ages stable: the restore case without keys expects "since
// 2024-06-15", one year before this date.
const QDate Today(2025, 6, 15);

// One row of the table: a task file's text and the summary it must give. Name only labels a
// failure.
struct SummaryCase {
  const char *Name;
  TToolKind Kind;
  const char *File;  // the task file's text
  // The expected texts, compared in full. Lines in Info are parted by "\r\n", and an empty string
  // demands an empty field.
  const char *From, *To, *Layout, *Info;
};

// A Mode number depends on the kind: 4 with TimeCount=3 gives "not older than 3 days" for restore,
// while 4 with TimeCount=1 gives "older than 1 year" for clean-up. A count of 1 takes the
// singular. For restore, Overwrite=0 means all files, 1 older files, and a missing key none. The
// ending of the source is matched without regard to case, as "/b/x.ZIP" shows. The verify texts
// without a filter end in "\r\n", and that line end is part of the comparison.
const SummaryCase Cases[] = {
    // Restore: the layout needs a ".zip" source; the age, filter and
    // overwrite lines.
    {"restore folder with single-zip mode", TToolKind::Restore,
     "[Restore]\nSource=/backups/daily\nDestDir=/home/u/back\nRestoreMode=2\nMode=3\nTimeCount=1\n",
     "/backups/daily", "/home/u/back",
     "Restore separated files from:", "All files older than 1 day\r\noverwrite no files"},
    {"restore single zip", TToolKind::Restore,
     "[Restore]\nSource=/backups/all.zip\nOrigin=1\nRestoreMode=2\nMode=4\nTimeCount=3\n"
     "FilterMode=1\nFilter=*.doc\nOverwrite=1\n",
     "/backups/all.zip", "Orginal source", "Restore from single zip archive:",
     "All files not older than 3 days\r\nmatching to \"*.doc\"\r\noverwrite older files"},
    {"restore zips per directory", TToolKind::Restore,
     "[Restore]\nSource=/b/x.ZIP\nRestoreMode=1\nMode=11\nDate=2024-03-05\nFilterMode=2\n"
     "Filter=^tmp\nRegular=1\nOverwrite=0\n",
     "/b/x.ZIP", "", "Restore from zip archives per directory:",
     "All files from 2024-03-05\r\nnot matching to \"^tmp\" (RE)\r\noverwrite all files"},
    {"restore without keys: mode 2, a year back", TToolKind::Restore, "[Restore]\n", "", "",
     "Restore separated files from:", "All files since 2024-06-15\r\noverwrite no files"},
    {"restore ftp source", TToolKind::Restore,
     "[Restore]\nFtpBackup=1\nSource=/ignored\nMode=9\nTimeCount=2\n"
     "[Ftp]\nHost=ftp.example.org\nPort=21\nSubDir=/bak\n",
     "ftp://ftp.example.org:21/bak", "",
     "Restore separated files from:", "All files older than 2 years\r\noverwrite no files"},
    // Verify: its own mode key; mode 11 has no text; no overwrite line.
    {"verify single zip", TToolKind::Verify,
     "[Verify]\nSource=/b/all.zip\nDestDir=/home/u\nVerifyMode=2\nRestoreMode=1\nMode=6\n"
     "TimeCount=1\n",
     "/b/all.zip", "/home/u", "Verify single zip archive:", "All files not older than 1 week\r\n"},
    {"verify ignores RestoreMode and mode 11", TToolKind::Verify,
     "[Verify]\nSource=/b/all.zip\nRestoreMode=2\nMode=11\nDate=2024-03-05\nFilterMode=1\n"
     "Filter=a b\n",
     "/b/all.zip", "", "Verify separated files from:", "All files \r\nmatching to \"a b\""},
    {"verify months", TToolKind::Verify, "[Verify]\nSource=/b\nMode=7\nTimeCount=5\n", "/b", "",
     "Verify separated files from:", "All files older than 5 months\r\n"},
    // Clean-up: subject, age, types and synchronisation lines.
    {"cleanup root directories not matching", TToolKind::Cleanup,
     "[Cleanup]\nDirectory=/b\nSubject=1\nFilterMode=2\nFilter=keep*\nMode=1\nTimeCount=10\n", "/b",
     "", "", "Only root directories not matching to \"keep*\"\r\nolder than 10 days\r\n"},
    {"cleanup everything", TToolKind::Cleanup,
     "[Cleanup]\nDirectory=/b\nSubject=2\nMode=5\nDate=2024-03-05\nTypes=2\nTypeList=.tmp,.bak\n"
     "Sync=2\n",
     "/b", "", "",
     "Security backups\r\nolder than 2024-03-05\r\nall except these file types: \".tmp,.bak\"\r\n"
     "Synchronize with specified directory"},
    {"cleanup without age rule, only types", TToolKind::Cleanup,
     "[Cleanup]\nDirectory=/b\nMode=0\nTypes=1\nTypeList=.log\nSync=1\n", "/b", "", "",
     "All files\r\nonly these file types: \".log\"\r\nSynchronize with source directory"},
    {"cleanup defaults: two lines at most", TToolKind::Cleanup, "[Cleanup]\n", "", "", "",
     "All files\r\nolder than 0 weeks\r\n"},
    {"cleanup regular filter, years", TToolKind::Cleanup,
     "[Cleanup]\nDirectory=/b\nFilterMode=1\nFilter=x\nRegular=1\nMode=4\nTimeCount=1\n", "/b", "",
     "", "Only files matching to \"x\" (RE)\r\nolder than 1 year\r\n"},
};

}  // namespace

// Writes each row to a file of its own and compares the summary read back. EXPECT is used
// throughout, so one wrong row does not hide the others.
TEST(ToolTaskSummary, SummariesOfEachKind) {
  // The expected texts contain dates, so the program-wide format is fixed first. The lower-case
  // "mm" gives the month here, as in "2024-03-05". The value stays set after the test.
  DateDisplayFormat = QStringLiteral("yyyy-mm-dd");
  const QString dir = TestEnv::makeTempDir("summary");
  int n = 0;
  for (const SummaryCase &c : Cases) {
    // The running number keeps the rows' files apart, and the ending follows the kind: the first
    // row, a restore task, becomes "task0.rsj".
    const QString file = dir + QStringLiteral("/task%1.%2")
                                   .arg(n++)
                                   .arg(c.Kind == TToolKind::Restore  ? "rsj"
                                        : c.Kind == TToolKind::Verify ? "vfj"
                                                                      : "cuj");
    TestEnv::writeFile(file, c.File);
    const TToolTaskSummary s = ReadToolTaskSummary(c.Kind, file, Today);
    EXPECT_TRUE(s.Exists) << c.Name;
    // n was already raised while the file name was built, so the current row is n - 1: for
    // "task0.rsj" n is 1 and the name is "task0".
    EXPECT_EQ(s.TaskName, QStringLiteral("task%1").arg(n - 1)) << c.Name;
    EXPECT_EQ(s.From, QString::fromUtf8(c.From)) << c.Name;
    EXPECT_EQ(s.To, QString::fromUtf8(c.To)) << c.Name;
    EXPECT_EQ(s.Layout, QString::fromUtf8(c.Layout)) << c.Name;
    EXPECT_EQ(s.Info, QString::fromUtf8(c.Info)) << c.Name;
  }
}

// Covers a file that is not there and a name with several dots, where only the last part is the
// extension.
TEST(ToolTaskSummary, MissingFileAndTaskNamesWithDots) {
  const QString dir = TestEnv::makeTempDir("summary");
  const TToolTaskSummary missing =
      ReadToolTaskSummary(TToolKind::Restore, dir + "/gone.rsj", Today);
  EXPECT_FALSE(missing.Exists);
  EXPECT_TRUE(missing.TaskName.isEmpty() && missing.From.isEmpty() && missing.Info.isEmpty());
  // The layout is filled even without a file. It is the text that a restore file without keys gets
  // too, since there is no ".zip" source.
  EXPECT_EQ(missing.Layout, "Restore separated files from:");

  // The name has dots of its own to show where it is cut: at the first dot the task would be "v1",
  // but "v1.2.final" is expected. The same name replaces "%taskname%" in LogName.
  TestEnv::writeFile(dir + "/v1.2.final.vfj", "[Verify]\nLogName=verify-%taskname%.log\n");
  const TToolTaskSummary dotted =
      ReadToolTaskSummary(TToolKind::Verify, dir + "/v1.2.final.vfj", Today);
  EXPECT_EQ(dotted.TaskName, "v1.2.final");
  // Only the end is compared, because LogName in the file gives no folder.
  EXPECT_TRUE(dotted.LogFile.endsWith("/verify-v1.2.final.log")) << qPrintable(dotted.LogFile);
}
