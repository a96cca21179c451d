/*
 * Checks the data that makes up a backup task in memory: entries with their type lists and
 * filters, the type and tag lists themselves, the defaults of a new task and the numbers stored
 * for command encryption. Each test builds its own objects, so the order of the tests does not
 * matter. Most checks first set a value that differs from the expected one, then call the method,
 * so that a field that was wrongly kept or wrongly reset shows up.
 */
#include "BackupTask.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Gives the types non-zero numbers, so that zeros after Reset or CopyFilter show that the counts
// were really cleared.
TExtensionList EntryWithTypes(TIncludeMode mode, QStringList include, QStringList exclude) {
  TExtensionList e;
  e.InclMode = mode;
  for (const QString &t : include) e.Include.Add(t, 3, 300);
  for (const QString &t : exclude) e.Exclude.Add(t, 2, 200);
  return e;
}

}  // namespace

TEST(BackupTask, NewEntryBacksUpEveryFile) {
  TTimePeriod period = DefaultTimePeriod(QDate(2024, 1, 1));
  // Both values differ from the expected tmAll and 1, so an entry that simply copied the whole
  // period would fail. Only the date is compared with the given period.
  period.Mode = tmSpan;
  period.Days = 9;
  const TExtensionList e(period, sdmNormal);
  EXPECT_EQ(e.InclMode, buExclude);
  EXPECT_TRUE(e.Include.IsEmpty());
  EXPECT_TRUE(e.Exclude.IsEmpty());
  EXPECT_EQ(e.FFilter.Mode(), fmOff);
  EXPECT_EQ(e.FFilter.Filter(), "*");
  EXPECT_EQ(e.EFilter.Mode(), fmOff);
  EXPECT_EQ(e.SizeLimits.Mode, szAll);
  // This is 2 to the power of 34, more than 32 bits can hold, so the limit needs a 64-bit field.
  EXPECT_EQ(e.SizeLimits.MaxSize, 17179869184LL);
  EXPECT_EQ(e.TmPeriod.Mode, tmAll);  // the mode and days are not taken over
  EXPECT_EQ(e.TmPeriod.Days, 1);
  EXPECT_EQ(e.TmPeriod.Dat1, period.Dat1);
  EXPECT_TRUE(e.Attributes.AllIgnored());
  EXPECT_TRUE(e.Selected);
  EXPECT_FALSE(e.IsAvailable);
  EXPECT_FALSE(e.IncludeDirs);
  EXPECT_FALSE(e.DoUpdate);
  EXPECT_EQ(e.ICount, 0);
  EXPECT_TRUE(e.FFilter.IsFileFilter());
  // A files entry's name filter adds no ".*" to masks without extension.
  EXPECT_FALSE(TExtensionList(period, sdmFiles).FFilter.IsFileFilter());
}

TEST(BackupTask, ClearAssignAndCopyFilter) {
  TExtensionList only = EntryWithTypes(buInclude, {"DOC", "TXT"}, {"EXE"});
  only.SCount = 7;
  only.ICount = 5;
  only.Clear();  // "Only these" becomes "All except" with no exclusions
  EXPECT_EQ(only.InclMode, buExclude);
  EXPECT_TRUE(only.Include.IsEmpty());
  EXPECT_TRUE(only.Exclude.IsEmpty());
  EXPECT_EQ(only.ICount, 0);
  EXPECT_EQ(only.SCount, 7);  // the saved counts stay

  TExtensionList emptyOnly = EntryWithTypes(buInclude, {}, {});
  // Starts with the other mode and a type in each list, so leftovers would be seen after Assign.
  TExtensionList target = EntryWithTypes(buExclude, {"A"}, {"B"});
  target.Assign(emptyOnly);  // the mode is copied after Clear reset it
  EXPECT_EQ(target.InclMode, buInclude);
  EXPECT_TRUE(target.Include.IsEmpty());

  TExtensionList source = EntryWithTypes(buExclude, {"DOC"}, {"EXE", "TMP"});
  source.FFilter.SetMode(fmInclude);
  source.SubDirList.Add("/src/a/", tagByPattern);
  TExtensionList copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Exclude, source.Exclude);
  EXPECT_EQ(copy.SubDirList, source.SubDirList);
  EXPECT_EQ(copy.FFilter.Mode(), fmInclude);

  TExtensionList typesOnly;
  // Both this entry and the source have fmInclude, so the fmOff expected below can only come from
  // a reset inside CopyFilter.
  typesOnly.FFilter.SetMode(fmInclude);
  typesOnly.CopyFilter(source);  // only the list that matters, fresh counts
  EXPECT_EQ(typesOnly.InclMode, buExclude);
  EXPECT_TRUE(typesOnly.Include.IsEmpty());
  // Stops the test on a wrong count, because the next lines read row 1.
  ASSERT_EQ(typesOnly.Exclude.Count(), 2);
  EXPECT_EQ(typesOnly.Exclude[1].Type, "TMP");
  // The index is the row in the new list: EXE has 0 and TMP has 1.
  EXPECT_EQ(typesOnly.Exclude[1].Data.Index, 1);
  EXPECT_EQ(typesOnly.Exclude[1].Data.FileCount, 0);
  EXPECT_EQ(typesOnly.FFilter.Mode(), fmOff);

  TExtensionList counted = EntryWithTypes(buExclude, {"DOC"}, {"EXE"});
  counted.Reset();  // the rows stay, their counts go
  EXPECT_EQ(counted.Include.Count(), 1);
  EXPECT_EQ(counted.Include[0].Data.FileCount, 0);
  EXPECT_EQ(counted.Include[0].Data.SizeCount, 0);
}

TEST(BackupTask, TypeAndTagLists) {
  TTypeList types;
  EXPECT_EQ(types.Add("DOC"), 0);
  EXPECT_EQ(types.Add("<ohne>"), 1);
  EXPECT_EQ(types.Add("doc"), 0);  // ignoring case, never twice
  EXPECT_EQ(types.IndexOf("Doc"), 0);
  // Replaces the whole list, so DOC is gone. The quotes keep the blank inside one type, and
  // ToCommaText must write them again.
  types.SetCommaText("TXT,\"A B\",<ohne>");
  EXPECT_EQ(types.Types(), QStringList({"TXT", "A B", "<ohne>"}));
  EXPECT_EQ(types.ToCommaText(), "TXT,\"A B\",<ohne>");

  EXPECT_EQ(FileTypeOf("report.Doc"), "DOC");
  EXPECT_EQ(FileTypeOf("README"), "<ohne>");
  EXPECT_EQ(FileTypeOf("ends.with.dot."), "<ohne>");
  EXPECT_EQ(FileTypeOf(".profile"), "PROFILE");
  EXPECT_EQ(FileTypeOf("archive.tar.gz"), "GZ");

  // Tags are paths: case-sensitive and sorted, without duplicates.
  TTagList tags;
  tags.Add("/src/b/");
  tags.Add("/src/B/");
  tags.Add("/src/a/", tagByPattern);
  // Capitals sort before small letters, so "/src/B/" has row 0 and "/src/a/" row 1. Adding a known
  // path returns that row, and its first mark wins over the new one.
  EXPECT_EQ(tags.Add("/src/a/", tagByHand), 1);  // keeps its row and mark
  EXPECT_EQ(tags.Paths(), QStringList({"/src/B/", "/src/a/", "/src/b/"}));
  EXPECT_EQ(tags[1].Mark, tagByPattern);
  EXPECT_FALSE(tags.Contains("/src/A/"));
  EXPECT_TRUE(tags.Remove("/src/B/"));
  EXPECT_EQ(tags.Count(), 2);

  TAttributes attr;
  attr.Archive = amExclude;
  attr.ReadOnly = amInclude;
  attr.System = amInclude;
  // The number is 70, and FromInt must build an equal value from it.
  EXPECT_EQ(attr.ToInt(), 2 + 4 + 64);
  EXPECT_EQ(TAttributes::FromInt(attr.ToInt()), attr);
}

TEST(BackupTask, NewTaskDefaults) {
  TCvSettings settings;
  settings.CopySettings.CompMode = 1;
  // Out of order and with "zip" twice: the task is expected to hold 7z, GZ, zip, sorted and
  // without the duplicate, each in its own spelling.
  settings.CopySettings.NoCompress = "zip,GZ,7z,zip";
  settings.CopySettings.BufferSize = 65536;
  // The task takes over only 0x47 of this value; the bits 0x280 are dropped.
  settings.LogSettings.LogMode = 0x2C7;  // level 3, warnings, print, summary, own log
  settings.OtherSettings.DefDriveId = "Drv?";
  settings.SecCopySettings.BakPrefix = "~";
  settings.SecCopySettings.BakSuffix = "bak";

  TBackupTaskModel task;
  // The four settings a new task takes over start like this in a new editor.
  EXPECT_FALSE(task.EncryptFilenames);
  EXPECT_FALSE(task.OnlyArch);
  EXPECT_FALSE(task.NoArchive);
  EXPECT_EQ(task.TimeOutMax, 5);
  EXPECT_EQ(task.CmdTmPeriod.Mode, tmOff);

  // The first four must survive SetTaskDefaults, so they are set away from their starting values.
  // Verify is set as well, to show that other options are reset.
  task.EncryptFilenames = task.OnlyArch = task.NoArchive = true;
  task.TimeOutMax = 9;
  task.Verify = true;
  task.UserZipName = "mine";
  task.CmdAltUser = {"bob", "pw"};
  task.SetTaskDefaults(settings);
  EXPECT_TRUE(task.EncryptFilenames);  // taken over
  EXPECT_TRUE(task.OnlyArch);
  EXPECT_TRUE(task.NoArchive);
  EXPECT_EQ(task.TimeOutMax, 9);
  EXPECT_FALSE(task.Verify);
  EXPECT_TRUE(task.Compress);
  EXPECT_TRUE(task.CompressAsZip);
  EXPECT_EQ(task.NoCompTypes, QStringList({"7z", "GZ", "zip"}));
  EXPECT_EQ(task.TaskBufferSize, 65536);
  EXPECT_EQ(task.TaskProtMode, 0x47);
  EXPECT_EQ(task.TaskLogName, "%taskname%.log");
  EXPECT_EQ(task.DriveId, "Drv?");
  EXPECT_EQ(task.UserZipName, "mine");  // a name entered before stays
  EXPECT_EQ(task.ZipName, "mine");
  EXPECT_EQ(task.UserAccount, "bob");
  EXPECT_EQ(task.BakSec.FileSuffix, "bak");
  EXPECT_EQ(task.BuPreCmd.ErrorLevel, 1);
  EXPECT_EQ(task.BuPostCmd.ErrorLevel, 1);
  EXPECT_EQ(task.DeltaTime, 2);
  EXPECT_EQ(task.DstIgnore, 2);
  EXPECT_TRUE(task.IgnoreJunctions);
  EXPECT_TRUE(task.CreationTime);
  EXPECT_TRUE(task.FullSpeed);
  EXPECT_EQ(task.ReplChar, QChar(u'~'));
  EXPECT_EQ(task.EditStatus, esNew);

  // Copying a task copies its entries.
  task.DirList.emplace_back();
  task.DirList[0].VPath = "/data";
  TBackupTaskModel copy = task;
  // Changing the copy would also change the original if the two shared their entries.
  copy.DirList[0].VPath = "/other";
  EXPECT_EQ(task.DirList[0].VPath, "/data");

  task.DirList[0].ICount = 4;
  task.DirList[0].IBytes = 40;
  task.DirList[0].SyncCount = 2;
  task.SaveDirCounts();
  // The counts are cleared between saving and restoring, so 4, 40 and 2 can only come from what
  // SaveDirCounts kept.
  task.DirList[0].ICount = 0;
  task.DirList[0].IBytes = 0;
  task.DirList[0].SyncCount = 0;
  task.RestoreDirCounts();
  EXPECT_EQ(task.DirList[0].ICount, 4);
  EXPECT_EQ(task.DirList[0].IBytes, 40);
  EXPECT_EQ(task.DirList[0].SyncCount, 2u);
}

TEST(BackupTask, StoredCommandEncryptionNumbers) {
  // "EncryptCommands": 0 masked text, 1 enciphered; any other number reads
  // as masked, as the reader always took it.
  EXPECT_EQ(ceMasked, 0);
  EXPECT_EQ(ceEnciphered, 1);
  // Runs over both valid numbers and one neighbour on each side; only 1 may give true.
  for (qint32 n = -1; n <= 2; ++n) EXPECT_EQ(CommandsEnciphered(n), n == 1) << n;
  EXPECT_EQ(TBackupTaskModel().CmdEnc, ceMasked);
}
