// Where "Verify backup ..." of the task editor looks for a task's backup
// and its source files, for each destination layout.

#include "BackupVerifyPlaces.h"

#include "CvUtils.h"
#include "PathUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

// Takes one task with a single source folder through DestMode 0 to 7, compares the three returned
// paths with a table, then empties the entry list to check the fallback folder.
TEST(BackupVerifyPlaces, EachLayoutNamesItsBackupAndSources) {
  const QString first = TestEnv::makeTempDir(QStringLiteral("vp")) + QStringLiteral("/src/docs");
  const QString drive = DriveOfPath(first);
  // Ends in a slash but has none in front, so the rows for modes 6 and 7 can append the zip name
  // directly.
  const QString below = AddTrailingDelimiter(MakeRelativePath(AddTrailingDelimiter(drive), first));
  TBackupTaskModel task;
  TExtensionList entry;
  // The entry ends in a slash, yet mode 2 expects the folder without it.
  entry.SPath = first + u'/';
  task.DirList.push_back(entry);
  task.Destination = QStringLiteral("/backup");
  task.ZipName = QStringLiteral("Daily-x");
  task.DriveId = QStringLiteral("Drive-?");
  const QString driveDir = MakeDriveDirName(task.DriveId, drive);
  const QString d = AddTrailingDelimiter(drive);
  // In mode 5 the source folder's name replaces "Daily" in ZipName: Daily-x gives docs-x.zip.
  const struct {
    int Mode;
    QString Source, Base, Dest;
  } cases[] = {
      {0, "/backup", {}, {}},
      {1, "/backup", {}, d},
      {2, "/backup", {}, first},
      {3, "/backup", {}, GetParentDir(first)},
      {4, "/backup/Daily-x.zip", {}, d},
      {5, "/backup/docs-x.zip", {}, first},
      {6, "/backup/" + driveDir + below + "Daily-x.zip", "/backup", {}},
      {7, "/backup/" + below + "Daily-x.zip", "/backup", d},
  };
  for (const auto &c : cases) {
    task.DestMode = c.Mode;
    const TVerifyPlaces p = BackupVerifyPlaces(task, QStringLiteral("/docs"));
    EXPECT_EQ(p.Source.toStdString(), c.Source.toStdString()) << c.Mode;
    EXPECT_EQ(p.Base.toStdString(), c.Base.toStdString()) << c.Mode;
    EXPECT_EQ(p.Dest.toStdString(), c.Dest.toStdString()) << c.Mode;
  }
  // Without entries the source files are looked for in Documents.
  task.DirList.clear();
  // With an entry, mode 2 gave that entry's folder, so /docs can now come only from the second
  // argument.
  task.DestMode = 2;
  EXPECT_EQ(BackupVerifyPlaces(task, QStringLiteral("/docs")).Dest, QStringLiteral("/docs"));
}
