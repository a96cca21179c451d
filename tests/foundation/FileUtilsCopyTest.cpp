/*
 * Checks the two file copies and the helpers that carry streams and permissions. CopyFileWithTime
 * throws ECopyError with a code and a message, while CopyFileSimple and the helpers return a
 * Windows error code, 0 for success. Both copies must leave the old destination whole when they
 * fail, and must recognise a source and destination that are one file. Cases that need a special
 * file system mount one and are skipped if that isn't possible.
 */
#include "../platform/ScratchMount.h"
#include "ArchiveState.h"
#include "ExtendedAttributes.h"
#include "FileStat.h"
#include "FileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <unistd.h>

namespace {

// A failed lookup is recorded as a test failure, but the function still returns the time from the
// untouched FileStat.
FILETIME WriteTimeOf(const QString &path) {
  FileStat st;
  EXPECT_EQ(StatPath(path, true, st), 0u);
  return st.LastWriteTime;
}

// Hidden and system entries are included, so a leftover temporary file is counted even if its name
// starts with a dot.
QStringList Entries(const QString &dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(FileUtilsCopy, CopyWithTimeKeepsTheTimeToTheNanosecondAndClearsReadOnly) {
  const QString dir = TestEnv::makeTempDir();
  const QString src = dir + QStringLiteral("/src.txt"), dst = dir + QStringLiteral("/dst.txt");
  TestEnv::writeFile(src, QByteArray(300000, 's'));
  // Ticks are 100 ns long and 78 is the rest below one tick, so the time is 987654321.012345678
  // seconds after the Unix epoch. A copy that kept whole ticks only would fail the comparison.
  const FILETIME t = FILETIME::FromTicks(FileTimeUnixEpoch + 9876543210123456ULL, 78);
  ASSERT_EQ(SetFileTimesAt(src, nullptr, &t, true), 0u);
  TestEnv::writeFile(dst, "old");
  // Read-only on purpose: the copy has to replace such a file and not hand the bit on.
  ASSERT_EQ(FileSetAttr(dst, faReadOnly, true), 0);

  // -1 stands for no attributes given, so the destination gets those of the source.
  CopyFileWithTime(src, dst, -1, 4096);
  EXPECT_EQ(TestEnv::readFile(dst), TestEnv::readFile(src));
  EXPECT_EQ(WriteTimeOf(dst), t);
  EXPECT_EQ(FileGetAttr(dst, true), FileGetAttr(src, true));
  EXPECT_EQ(Entries(dir).size(), 2);  // no temporary file left

  // Given attributes win over the source's.
  CopyFileWithTime(src, dst, faReadOnly | faArchive, 262144);
  EXPECT_EQ(FileGetAttr(dst, true), int(faReadOnly | faArchive));
  // And a read-only destination is still overwritten.
  CopyFileWithTime(src, dst, -1, 262144);
  EXPECT_FALSE(FileGetAttr(dst, true) & faReadOnly);
}

TEST(FileUtilsCopy, CopyWithTimeReplacesAFutureTimeByNow) {
  const QString dir = TestEnv::makeTempDir();
  const QString src = dir + QStringLiteral("/src"), dst = dir + QStringLiteral("/dst");
  TestEnv::writeFile(src, "x");
  const FILETIME future = DateTimeToFileTime(QDateTime::currentDateTimeUtc().addDays(10));
  ASSERT_EQ(SetFileTimesAt(src, nullptr, &future, true), 0u);
  CopyFileWithTime(src, dst, -1, 262144);
  const qint64 diff = qint64(CurrentFileTime().Ticks()) - qint64(WriteTimeOf(dst).Ticks());
  EXPECT_GE(diff, 0);
  // The difference is in ticks of 100 ns, so 50000000 allows five seconds between the copy and the
  // check.
  EXPECT_LT(diff, 50000000);
}

TEST(FileUtilsCopy, CopyWithTimeErrors) {
  const QString dir = TestEnv::makeTempDir();
  const QString src = dir + QStringLiteral("/src");
  TestEnv::writeFile(src, "x");
  // Code and message are both compared, because code 2 alone doesn't say which side of the copy
  // failed.
  const auto expectError = [](const std::function<void()> &copy, uint32_t code,
                              const QString &msg) {
    try {
      copy();
      ADD_FAILURE() << "no error";
    } catch (const ECopyError &e) {
      EXPECT_EQ(e.ErrorCode(), code);
      EXPECT_EQ(e.Message(), msg);
    }
  };
  // With an empty destination the message names the source, even though the source exists.
  expectError([&] { CopyFileWithTime(src, QString(), -1, 262144); }, 2,
              QStringLiteral("File not found: \"%1\"").arg(src));
  const QString missing = dir + QStringLiteral("/missing");
  expectError([&] { CopyFileWithTime(missing, dir + QStringLiteral("/d"), -1, 262144); }, 2,
              QStringLiteral("File not found: \"%1\"").arg(missing));
  const QString noDir = dir + QStringLiteral("/none/d");
  // Here the code is again 2, but the message names the file that couldn't be created.
  expectError([&] { CopyFileWithTime(src, noDir, -1, 262144); }, 2,
              QStringLiteral("Error creating \"%1\"").arg(noDir));
}

TEST(FileUtilsCopy, SameFileIsDecidedByDeviceAndInode) {
  const QString dir = TestEnv::makeTempDir();
  const QString a = dir + QStringLiteral("/a.txt");
  TestEnv::writeFile(a, "lower");
  // Another case is another file: a real copy.
  EXPECT_EQ(CopyFileSimple(a, dir + QStringLiteral("/A.txt"), 262144), 0);
  EXPECT_EQ(TestEnv::readFile(dir + QStringLiteral("/A.txt")), "lower");
  // The same file under another name (a hard link, a "./" path) is left alone.
  ASSERT_EQ(link(QFile::encodeName(a).constData(), QFile::encodeName(dir + "/hard").constData()),
            0);
  // Writing to a hard link of the source would overwrite the data being read, so the copy reports
  // success without touching the file.
  EXPECT_EQ(CopyFileSimple(a, dir + QStringLiteral("/hard"), 262144), 0);
  EXPECT_EQ(CopyFileSimple(a, dir + QStringLiteral("/./a.txt"), 262144), 0);
  CopyFileWithTime(a, dir + QStringLiteral("/hard"), -1, 262144);
  EXPECT_EQ(TestEnv::readFile(a), "lower");
  FileStat st;
  ASSERT_EQ(StatPath(a, true, st), 0u);
  // A replacement by rename would have turned "hard" into a separate file and left the count at 1.
  EXPECT_EQ(st.Links, 2u);  // still one file with two names
}

TEST(FileUtilsCopy, SimpleCopyErrorsAndAtomicReplacement) {
  const QString dir = TestEnv::makeTempDir();
  const QString src = dir + QStringLiteral("/src");
  TestEnv::writeFile(src, "new");
  EXPECT_EQ(CopyFileSimple(dir + QStringLiteral("/missing"), dir + QStringLiteral("/d"), 4), 2);
  // A missing destination folder gives the same code as a missing source.
  EXPECT_EQ(CopyFileSimple(src, dir + QStringLiteral("/none/d"), 4), 2);
  // Windows refuses to overwrite a read-only file with a plain copy.
  const QString ro = dir + QStringLiteral("/ro");
  TestEnv::writeFile(ro, "keep");
  ASSERT_EQ(FileSetAttr(ro, faReadOnly, true), 0);
  // Unlike CopyFileWithTime, which overwrites a read-only file, the plain copy reports access
  // denied.
  EXPECT_EQ(CopyFileSimple(src, ro, 4), 5);
  EXPECT_EQ(TestEnv::readFile(ro), "keep");
  // Through a symbolic link the target is replaced and the link kept.
  const QString target = dir + QStringLiteral("/target");
  TestEnv::writeFile(target, "old");
  ASSERT_EQ(symlink("target", QFile::encodeName(dir + "/link").constData()), 0);
  EXPECT_EQ(CopyFileSimple(src, dir + QStringLiteral("/link"), 2), 0);
  EXPECT_EQ(TestEnv::readFile(target), "new");
  // A replacement at the link's own path would have turned it into a regular file and left
  // "target" with its old content.
  EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/link")).isSymLink());
}

TEST(FileUtilsCopy, FullDiskLeavesTheOldCopyIntact) {
  const QString dir = TestEnv::makeTempDir();
  QString why;
  const QString mnt = TestEnv::MountSmallTmpfsIn(dir, why);
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  const QString src = dir + QStringLiteral("/big"), dst = mnt + QStringLiteral("/copy");
  TestEnv::writeFile(src, QByteArray(200000, 'b'));
  // Small enough to fit on the mount, while the 200000 bytes of the source are not.
  TestEnv::writeFile(dst, "previous backup");
  EXPECT_EQ(CopyFileSimple(src, dst, 65536), 112);
  try {
    CopyFileWithTime(src, dst, -1, 65536);
    ADD_FAILURE() << "copied onto a full disk";
  } catch (const ECopyError &e) {
    EXPECT_EQ(e.ErrorCode(), 112u);
    // The message speaks of writing, not creating: the failure comes once data is on its way.
    EXPECT_EQ(e.Message(), QStringLiteral("Error writing to \"%1\"").arg(dst));
  }
  EXPECT_EQ(TestEnv::readFile(dst), "previous backup");
  // The single entry shows that both failed attempts removed their partial data.
  EXPECT_EQ(Entries(mnt), QStringList{QStringLiteral("copy")});
}

TEST(FileUtilsCopy, StreamsAndPermissions) {
  const QString dir = TestEnv::makeTempDir();
  const QString src = dir + QStringLiteral("/src"), dst = dir + QStringLiteral("/dst");
  TestEnv::writeFile(src, "1");
  TestEnv::writeFile(dst, "2");
  EXPECT_EQ(CopyAltStreams(src, dst), 0);  // no streams: nothing to do
  // A condition and not a skip, because the permission checks below don't need extended
  // attributes.
  if (TestEnv::XattrsWorkIn(dir)) {
    ASSERT_EQ(SetXattr(src, "user.Zone.Identifier", "[ZoneTransfer]", true), 0u);
    EXPECT_EQ(CopyAltStreams(src, dst), 0);
    QByteArray v;
    ASSERT_EQ(GetXattr(dst, "user.Zone.Identifier", true, v), 0u);
    EXPECT_EQ(v, "[ZoneTransfer]");
  }
  ASSERT_EQ(chmod(QFile::encodeName(src).constData(), 0751), 0);
  EXPECT_EQ(CopyFilePermissions(src, dst), 0);
  FileStat st;
  ASSERT_EQ(StatPath(dst, true, st), 0u);
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, which
  // Mode holds as well.
  EXPECT_EQ(st.Mode & 07777, 0751u);
  EXPECT_EQ(CopyFilePermissions(src, dir + QStringLiteral("/missing")), 2);

  // A destination without xattrs: a warning code, never a failed file.
  QString why;
  const QString mnt = TestEnv::MountRamfsIn(dir, why);
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  const QString plain = mnt + QStringLiteral("/copy");
  TestEnv::writeFile(plain, "1");
  // The source only has a stream if the attribute could be set above. Without one there is nothing
  // to copy, so even this destination gives 0.
  EXPECT_EQ(CopyAltStreams(src, plain), TestEnv::XattrsWorkIn(dir) ? 50 : 0);
  // Permissions are ordinary mode bits, so they arrive where streams can't.
  EXPECT_EQ(CopyFilePermissions(src, plain), 0);
}
