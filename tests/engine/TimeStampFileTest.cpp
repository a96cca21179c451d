// The time-stamp file "$TimeStamp.cvu".

#include "TimeStampFile.h"

#include "EngineFixture.h"
#include "FileUtils.h"

#include <sys/stat.h>

TEST(TimeStampFile, BytesTimeAndReadBack) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("ts"));
  const QDateTime t(QDate(2024, 5, 1), QTime(10, 0));
  EXPECT_EQ(TimeStampBytes(t).toHex(' '), QByteArray("55 55 55 55 ad 2c e6 40"));
  WriteTimeStampFile(dir, t);
  const QString path = dir + QStringLiteral("/$TimeStamp.cvu");
  EXPECT_EQ(TestEnv::readFile(path), TimeStampBytes(t));
  EXPECT_EQ(FileDateTime(path, false), t);
  EXPECT_EQ(ReadTimeStampFile(dir), t);
  // A later run replaces it.
  const QDateTime later = t.addDays(1).addSecs(90);
  WriteTimeStampFile(dir, later);
  EXPECT_EQ(ReadTimeStampFile(dir), later);
  // A read-only one keeps its value; a missing or short one reads as nothing.
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0444), 0);
  WriteTimeStampFile(dir, t);
  EXPECT_EQ(ReadTimeStampFile(dir), later);
  EXPECT_FALSE(ReadTimeStampFile(dir + QStringLiteral("/none")).isValid());
  TestEnv::writeFile(dir + QStringLiteral("/short/$TimeStamp.cvu"), "1234");
  EXPECT_FALSE(ReadTimeStampFile(dir + QStringLiteral("/short")).isValid());
}

TEST(TimeStampFile, WrittenAfterARunOrLeftOutWhenNothingWasWritten) {
  EngineFixture f;
  f.Job->StartTime = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
  // A dated destination that stayed empty is removed again.
  const QString dated = f.Dir + QStringLiteral("/dest/2024-05-01");
  QDir().mkpath(dated);
  f.Job->BaseDir = dated;
  f.Task.ClearDest = true;
  f.Job->FinishTimeStamp(false, f.Dir + QStringLiteral("/dest/%date%"), true, true);
  EXPECT_FALSE(QFileInfo::exists(dated));
  // One with a backup in it gets the time stamp of the run.
  QDir().mkpath(dated);
  TestEnv::writeFile(dated + QStringLiteral("/a.txt"), "a");
  f.Job->FinishTimeStamp(false, f.Dir + QStringLiteral("/dest/%date%"), true, true);
  EXPECT_EQ(ReadTimeStampFile(dated), f.Job->StartTime);
  // Without clearing, cycles or the option no time stamp is written.
  f.Task.ClearDest = false;
  QFile::remove(dated + QStringLiteral("/$TimeStamp.cvu"));
  f.Job->FinishTimeStamp(false, f.Dir + QStringLiteral("/dest/%date%"), false, true);
  EXPECT_FALSE(QFileInfo::exists(dated + QStringLiteral("/$TimeStamp.cvu")));
  EXPECT_EQ(DirDateTime(dated), f.Job->StartTime);
  // A run that changed nothing there leaves the folder's time as it was.
  const QDateTime before = DirDateTime(dated);
  f.Job->StartTime = f.Job->StartTime.addDays(1);
  f.Job->FinishTimeStamp(false, f.Dir + QStringLiteral("/dest/%date%"), false, false);
  EXPECT_EQ(DirDateTime(dated), before);
}
