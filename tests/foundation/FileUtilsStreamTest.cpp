/*
 * Opens, shares, reads, writes and fills real files through the stream class and checks that
 * failures carry Windows error numbers. A failed open or create throws an exception with the
 * number and a message. After that, Read and Write return the number and pass the byte count back
 * through a reference, with -1 on failure. A short transfer is no error in itself, so callers have
 * to look at the count as well as at the result.
 */
#include "../platform/ScratchMount.h"
#include "FileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFileInfo>

TEST(FileUtilsStream, OpenAndCreateFailuresCarryTheWindowsError) {
  const QString dir = TestEnv::makeTempDir();
  const QString missing = dir + QStringLiteral("/missing.txt");
  try {
    TExtFileStream s(missing, fmOpenRead | fmShareDenyNone);
    // FAIL returns from the test, so an open that wrongly succeeds also ends the checks that
    // follow.
    FAIL() << "opened a missing file";
  } catch (const EExtFileStreamError &e) {
    EXPECT_EQ(e.ErrorCode(), 2u);
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file \"") + missing + "\". "))
        << e.Message().toStdString();
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral("(0x00000002)")));
  }
  try {
    TExtFileStream s(dir + QStringLiteral("/no/such/dir/x"), fmCreate);
    FAIL() << "created in a missing folder";
  } catch (const EExtFileStreamError &e) {
    // A missing folder gives 2 here, the same as a missing file, while FindFirst reports 3 for
    // one.
    EXPECT_EQ(e.ErrorCode(), 2u);
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot create file \"")));
  }
  // A relative name is shown expanded.
  try {
    TExtFileStream s(QStringLiteral("relative-missing"), fmOpenRead);
    FAIL();
  } catch (const EExtFileStreamError &e) {
    EXPECT_TRUE(
        e.Message().contains(QFileInfo(QStringLiteral("relative-missing")).absoluteFilePath()));
  }
  // Sharing: an exclusive writer keeps a second stream out.
  const QString f = dir + QStringLiteral("/f");
  // Opened without a share flag and kept open through the try block. The share flag of the reader
  // does not help it against this.
  TExtFileStream writer(f, fmCreate);
  try {
    TExtFileStream reader(f, fmOpenRead | fmShareDenyNone);
    FAIL() << "opened past an exclusive stream";
  } catch (const EExtFileStreamError &e) {
    EXPECT_EQ(e.ErrorCode(), 32u);
  }
}

TEST(FileUtilsStream, ReadWriteAndPositions) {
  const QString dir = TestEnv::makeTempDir();
  const QString f = dir + QStringLiteral("/f");
  {
    TExtFileStream s(f, fmCreate);
    EXPECT_EQ(s.FileName(), f);
    qint64 n = 0;
    ASSERT_EQ(s.Write("hello world", 11, n), 0);
    EXPECT_EQ(n, 11);
    EXPECT_EQ(s.pos(), 11);
    EXPECT_EQ(s.size(), 11);
    // Offset 6 is the start of "world". Of the 16 bytes asked for below only 5 are left, and the
    // short read still returns 0.
    ASSERT_TRUE(s.seek(6));
    char buf[16] = {};
    ASSERT_EQ(s.Read(buf, sizeof buf, n), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(QByteArray(buf, 5), "world");
    // At the end of the file the result is 0 with a count of 0; -1 is kept for failures.
    ASSERT_EQ(s.Read(buf, sizeof buf, n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(s.FlushFileBuffers(), 0);
    // Cuts the 11 bytes to the first 5. The block then closes the stream before the file is read
    // back.
    ASSERT_TRUE(s.resize(5));
  }
  EXPECT_EQ(TestEnv::readFile(f), "hello");
  {
    TExtFileStream s(f, fmOpenWrite | fmShareDenyNone);
    char c;
    qint64 n = 0;
    EXPECT_EQ(s.Read(&c, 1, n), 5);  // opened for writing only
    EXPECT_EQ(n, -1);
    // Opens while s still holds the file, which works because both streams share it.
    TExtFileStream r(f, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(r.Write("x", 1, n), 5);
    // QIODevice reads work on it as on any file.
    EXPECT_EQ(r.readAll(), "hello");
  }
}

TEST(FileUtilsStream, Utf8FileHoldsOnlyTheByteOrderMark) {
  const QString dir = TestEnv::makeTempDir();
  const QString f = dir + QStringLiteral("/log.txt");
  // Longer than the three bytes written next, so a file that was not cut down would show.
  TestEnv::writeFile(f, "old contents that must go");
  EXPECT_EQ(CreateUtf8File(f), 0);
  EXPECT_EQ(TestEnv::readFile(f), QByteArray("\xEF\xBB\xBF"));
  EXPECT_EQ(CreateUtf8File(dir + QStringLiteral("/none/log.txt")), 2);
}

TEST(FileUtilsStream, FullDiskIsAlwaysLowDiskSpace) {
  const QString dir = TestEnv::makeTempDir();
  QString why;
  const QString mnt = TestEnv::MountSmallTmpfsIn(dir, why);
  if (mnt.isEmpty()) GTEST_SKIP() << why.toStdString();
  TExtFileStream s(mnt + QStringLiteral("/big"), fmCreate);
  // The first block of 48 KiB must fit and a second must not, so the scratch mount has to hold 48
  // KiB but less than 96 KiB.
  const QByteArray block(48 * 1024, 'x');
  qint64 n = 0;
  ASSERT_EQ(s.Write(block.constData(), block.size(), n), 0);
  ASSERT_EQ(n, block.size());
  // The next write either stores fewer bytes (the caller reports 112) or
  // none at all, which is error 112 itself.
  const int err = s.Write(block.constData(), block.size(), n);
  if (err == 0) {
    EXPECT_LT(n, block.size());
    // The short write used up the remaining room, so this one cannot store anything.
    EXPECT_EQ(s.Write(block.constData(), block.size(), n), 112);
  } else {
    EXPECT_EQ(err, 112);
  }
  // Both branches end with a failed write, so the count and the last error are the same whichever
  // way the disk filled up.
  EXPECT_EQ(n, -1);
  EXPECT_EQ(s.LastError(), 112u);
}
