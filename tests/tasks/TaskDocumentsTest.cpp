/*
 * Covers what happens to a task as a document: exporting and importing entries, saving under a new
 * name, starting an empty task or one from the wizard, and locating the backup of an entry. Most
 * tests fill a model with ThreeEntries, write it to a temporary folder and read it back into a
 * fresh model, so they see what the file really holds. Failed reads and writes are tested as well,
 * because they must leave the open task as it was.
 */
#include "TaskDocuments.h"

#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "EntryBackup.h"
#include "TestEnv.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// A task with three entries below Dir, one applying a directory pattern.
TBackupTaskModel ThreeEntries(const QString &Dir) {
  TBackupTaskModel task;
  for (const char *name : {"A", "B", "C"}) {
    // Puts a file into each source, which also makes the folder exist.
    TestEnv::writeFile(Dir + "/src/" + name + "/f.txt", "f");
    TExtensionList e(task.NewPeriod);
    e.VPath = e.SPath = Dir + "/src/" + name;
    task.DirList.push_back(e);
  }
  // The pattern stands both in the task's list and at entry C, since an entry applies patterns
  // that its task knows. Import has to carry over both.
  task.MaskExprs = {QStringLiteral("tmp*")};
  task.DirList[2].DirMask = {QStringLiteral("tmp*")};
  task.Destination = Dir + "/dest";
  return task;
}

// Reduces the entries to their last folder names in row order, so comparisons do not depend on the
// temporary folder but do notice a changed order.
QStringList Sources(const TBackupTaskModel &Task) {
  QStringList out;
  for (const TExtensionList &e : Task.DirList) out << QDir(e.SPath).dirName();
  return out;
}

}  // namespace

TEST(TaskDocuments, ExportWritesTheChosenEntriesAndKeepsTheOpenTask) {
  const QString dir = TestEnv::makeTempDir();
  TBackupTaskModel task = ThreeEntries(dir);
  task.ActTaskName = dir + "/Open.buj";
  task.EditStatus = esChanged;
  task.TaskNote = QStringLiteral("kept");
  // The numbers are rows and their order counts: {2, 0} writes C before A.
  ASSERT_TRUE(ExportTaskEntries(task, dir + "/Part.buj", {2, 0}));
  EXPECT_EQ(task.ActTaskName, dir + "/Open.buj");
  EXPECT_EQ(task.EditStatus, esChanged);
  // Unlike the task name and edit status, this field does follow the exported file.
  EXPECT_EQ(task.LoadedTaskName, dir + "/Part.buj");
  TBackupTaskModel back;
  ASSERT_TRUE(ReadTaskFile(back, dir + "/Part.buj", true, iaNone));
  EXPECT_EQ(Sources(back), QStringList({"C", "A"}));
  EXPECT_EQ(back.TaskNote, QStringLiteral("kept"));
  EXPECT_EQ(back.MaskExprs, QStringList({"tmp*"}));

  // A file that cannot be written is reported.
  QString error;
  // The parent folder does not exist, which makes the write fail.
  EXPECT_FALSE(ExportTaskEntries(task, dir + "/no/such/folder/x.buj", {0}, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Error saving task"))) << error.toStdString();
  EXPECT_EQ(task.ActTaskName, dir + "/Open.buj");
}

TEST(TaskDocuments, ImportAppendsEntriesWithTheirPatterns) {
  const QString dir = TestEnv::makeTempDir();
  TBackupTaskModel other = ThreeEntries(dir);
  // Differs from the default method so that the check for 0 below can tell whether import took
  // over task settings. The destination serves the same purpose.
  other.DestMode = 3;
  ASSERT_TRUE(WriteTaskFile(other, dir + "/Other.buj"));

  TBackupTaskModel task;
  TExtensionList own(task.NewPeriod);
  // The same folder as the first entry of the other file, to show that duplicates are not dropped.
  own.VPath = own.SPath = dir + "/src/A";
  task.DirList.push_back(own);
  task.Destination = dir + "/mine";
  // Set to saved so that the change made by the import becomes visible.
  task.EditStatus = esSaved;
  ASSERT_TRUE(ImportTaskEntries(task, dir + "/Other.buj"));
  // Overlaps are the reader's business: all three arrive behind the own one.
  EXPECT_EQ(Sources(task), QStringList({"A", "A", "B", "C"}));
  EXPECT_EQ(task.Destination, dir + "/mine");
  EXPECT_EQ(task.DestMode, 0);
  EXPECT_EQ(task.EditStatus, esChanged);
  // The imported entry goes on applying its pattern.
  EXPECT_EQ(task.MaskExprs, QStringList({"tmp*"}));
  // Row 0 is the own entry and the imported A, B and C follow, which puts C at 3.
  EXPECT_EQ(task.DirList[3].DirMask, QStringList({"tmp*"}));

  QString error;
  TBackupTaskModel none;
  EXPECT_FALSE(ImportTaskEntries(none, dir + "/Missing.buj", &error));
  EXPECT_TRUE(none.DirList.empty());
}

TEST(TaskDocuments, SavingUnderANewNameAndFixedPasswords) {
  const QString dir = TestEnv::makeTempDir();
  TBackupTaskModel task = ThreeEntries(dir);
  // The file written below holds 1 instead, so a task saved under a new name starts its count
  // afresh.
  task.BackupCount = 17;
  task.EditStatus = esChanged;
  ASSERT_TRUE(SaveTaskTo(task, dir + "/New.buj"));
  EXPECT_EQ(task.ActTaskName, dir + "/New.buj");
  EXPECT_EQ(task.EditStatus, esSaved);
  TBackupTaskModel back;
  ASSERT_TRUE(ReadTaskFile(back, dir + "/New.buj", true, iaNone));
  EXPECT_EQ(back.BackupCount, 1);

  // A failed write is no save.
  task.EditStatus = esChanged;
  QString error;
  // Name and status must stay, or the task would pass for saved under a file that was never
  // written.
  EXPECT_FALSE(SaveTaskTo(task, dir + "/gone/x.buj", &error));
  EXPECT_EQ(task.ActTaskName, dir + "/New.buj");
  EXPECT_EQ(task.EditStatus, esChanged);
  EXPECT_FALSE(error.isEmpty());

  task.FixPassword = true;
  task.CryptPwd = QStringLiteral("old");
  // Retain ignores the password passed along; Edit takes it, and Clear drops both the password and
  // the fixed flag.
  ApplyFixedPasswordChoice(task, TFixedPasswordChoice::Retain, QStringLiteral("x"));
  EXPECT_EQ(task.CryptPwd, QStringLiteral("old"));
  ApplyFixedPasswordChoice(task, TFixedPasswordChoice::Edit, QStringLiteral("new"));
  EXPECT_EQ(task.CryptPwd, QStringLiteral("new"));
  EXPECT_TRUE(task.FixPassword);
  ApplyFixedPasswordChoice(task, TFixedPasswordChoice::Clear);
  EXPECT_TRUE(task.CryptPwd.isEmpty());
  EXPECT_FALSE(task.FixPassword);
}

TEST(TaskDocuments, NewTasksEmptyAndFromTheWizard) {
  // Begins with a filled task, so that fields left over from it would show up.
  TBackupTaskModel task = ThreeEntries(TestEnv::makeTempDir());
  task.ActTaskName = QStringLiteral("/x/Old.buj");
  task.TaskPwd = QStringLiteral("secret");
  // A given date keeps the default period independent of the day the test runs.
  MakeEmptyTask(task, QDate(2024, 5, 1));
  EXPECT_TRUE(task.DirList.empty());
  EXPECT_TRUE(task.ActTaskName.isEmpty());
  EXPECT_TRUE(task.TaskPwd.isEmpty());
  EXPECT_EQ(task.EditStatus, esNew);
  EXPECT_EQ(task.NewPeriod, DefaultTimePeriod(QDate(2024, 5, 1)));

  TNewTaskRecord rec;
  rec.TargetDir = QStringLiteral("/media/backup");
  // Commas separate the folders, quotes protect a comma inside a name, and blanks around an item
  // are cut. The text thus gives three folders, not four.
  rec.DirList = QStringLiteral("/home/u/Documents,\"/home/u/My, Music\" , /srv/data");
  rec.TargetMode = 5;
  rec.ZipName = QStringLiteral("Zip-%date%");
  // boZipComp switches on both Compress and CompressAsZip. Encryption together with a password in
  // the record makes that password a fixed one.
  rec.Options = {boZipComp, boEncrypt, boVerify};
  rec.EncPwd = QStringLiteral("fixed");
  rec.LongLog = true;
  rec.Sync = true;
  rec.Recycle = true;
  EXPECT_EQ(NewTaskDirs(rec), QStringList({"/home/u/Documents", "/home/u/My, Music", "/srv/data"}));
  ApplyNewTaskRecord(task, rec);
  EXPECT_EQ(task.Destination, QStringLiteral("/media/backup"));
  EXPECT_FALSE(task.BuFtp);
  EXPECT_EQ(task.DestMode, 5);
  EXPECT_EQ(task.ZipName, QStringLiteral("Zip-%date%"));
  EXPECT_TRUE(task.Compress);
  EXPECT_TRUE(task.CompressAsZip);
  EXPECT_TRUE(task.Verify);
  EXPECT_EQ(task.Encrypt, 1);
  EXPECT_TRUE(task.FixPassword);
  EXPECT_EQ(task.CryptPwd, QStringLiteral("fixed"));
  // The log level is only part of this field, so the other bits are masked off before comparing.
  EXPECT_EQ(task.TaskProtMode & lmLevelMask, 2);
  EXPECT_EQ(task.SyncMode, 1);
  EXPECT_TRUE(task.UseRecycler);
}

TEST(EntryBackup, WhereTheBackupOfAnEntryLies) {
  TBackupTaskModel task;
  TExtensionList e(task.NewPeriod);
  e.SPath = QStringLiteral("/home/u/Documents");
  task.DirList.push_back(e);
  task.Destination = QStringLiteral("/backup/%counter%");
  // This count is the number that the %counter% placeholder is expanded with.
  task.BackupCount = 3;
  task.DriveId = QStringLiteral("Drv?");
  EXPECT_EQ(ExpandedTaskDestination(task, QString()),
            ExpandTaskPlaceholders(task.Destination, QString(), 3));
  // An absolute override replaces the task's destination, while an empty one, as above, falls back
  // to it. A relative one is put below a base folder, so only its ending is checked.
  EXPECT_EQ(ExpandedTaskDestination(task, QStringLiteral("/elsewhere")),
            QStringLiteral("/elsewhere"));
  EXPECT_TRUE(
      ExpandedTaskDestination(task, QStringLiteral("sub")).endsWith(QStringLiteral("/sub")));
  // Methods 1 and 7 rebuild the whole source path below the destination, 3 keeps only the last
  // folder name, and 2 uses the destination itself, which leaves the trailing slash.
  const struct {
    int Mode;
    const char *Dir;
  } cases[] = {
      {1, "/b/home/u/Documents"}, {2, "/b/"}, {3, "/b/Documents"}, {7, "/b/home/u/Documents"}};
  for (const auto &c : cases) {
    task.DestMode = c.Mode;
    EXPECT_EQ(EntryBackupDir(task, task.DirList[0], QStringLiteral("/b")), QLatin1String(c.Dir))
        << c.Mode;
  }
}
