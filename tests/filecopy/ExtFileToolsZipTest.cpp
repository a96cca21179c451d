/*
 * Checks reading, counting and handling of zip files from hand-built bytes. LocalHeader, EndRecord
 * and Zip64End produce single records, and the tests join them with a few bytes of data, either in
 * a QBuffer or as files in a temporary directory. No central directory is ever written, so what is
 * expected here comes from the local header and the end records alone. The later tests treat a
 * split archive as one unit, in which the ".zip" file is the last segment and its end record tells
 * how many come before it.
 */
#include "ExtFileTools.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

namespace {

// The width of each field is that of T, so the explicit template argument at each call decides how
// many bytes are written.
template <typename T>
QByteArray Le(T v) {
  QByteArray b(sizeof(T), '\0');
  qToLittleEndian(v, b.data());
  return b;
}

// Gives 30 fixed bytes, then name and extra field. The default sizes of 3 match the "abc" that
// most tests append as data; method 0 means it is stored as it is.
QByteArray LocalHeader(quint16 flag, const QByteArray &name, const QByteArray &extra = {},
                       quint32 csize = 3, quint32 usize = 3) {
  return Le<quint32>(0x04034B50) + Le<quint16>(20) + Le<quint16>(flag) + Le<quint16>(0) +
         Le<quint16>(0x6000) + Le<quint16>(0x5821) + Le<quint32>(0x12345678) + Le<quint32>(csize) +
         Le<quint32>(usize) + Le<quint16>(quint16(name.size())) +
         Le<quint16>(quint16(extra.size())) + name + extra;
}

// Gives 22 bytes plus the comment. The disk number is written twice, as this disk and as the one
// where the directory starts, and the entry count twice, for this disk and in total.
QByteArray EndRecord(quint16 disk, quint16 entries, quint32 cdSize = 0, quint32 cdOffset = 0,
                     const QByteArray &comment = {}) {
  return Le<quint32>(0x06054B50) + Le<quint16>(disk) + Le<quint16>(disk) + Le<quint16>(entries) +
         Le<quint16>(entries) + Le<quint32>(cdSize) + Le<quint32>(cdOffset) +
         Le<quint16>(quint16(comment.size())) + comment;
}

// A ZIP64 end record and locator for Entries at Offset, then the classic end
// record with all ones.
QByteArray Zip64End(qint64 offset, quint64 entries, quint32 disks) {
  // The length 44 does not count the signature and the length field itself: the record has 56
  // bytes, less 12. The offset passed in must be the number of bytes that the caller puts before
  // this record, or the locator misses it.
  const QByteArray rec = Le<quint32>(0x06064B50) + Le<quint64>(44) + Le<quint16>(45) +
                         Le<quint16>(45) + Le<quint32>(0) + Le<quint32>(0) + Le<quint64>(entries) +
                         Le<quint64>(entries) + Le<quint64>(0) + Le<quint64>(0);
  const QByteArray loc =
      Le<quint32>(0x07064B50) + Le<quint32>(0) + Le<quint64>(quint64(offset)) + Le<quint32>(disks);
  return rec + loc + EndRecord(0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
}

qint64 EndCount(const QByteArray &bytes) {
  QBuffer b;
  b.setData(bytes);
  b.open(QIODevice::ReadOnly);
  // Starts away from 0 on purpose: after success the stream must stand at the beginning, ready for
  // the first local header, wherever it stood before. On failure the position is not checked.
  b.seek(5);
  const qint64 n = ReadZipEndRecord(&b);
  if (n >= 0) {
    EXPECT_EQ(b.pos(), 0);
  }
  return n;
}

}  // namespace

TEST(ExtFileToolsZip, EndRecords) {
  const QByteArray body = LocalHeader(0, "a") + "abc";
  EXPECT_EQ(EndCount(body + EndRecord(0, 1)), 1);
  EXPECT_EQ(EndCount(body + EndRecord(0, 1, 0, 0, "a comment")), -1);  // comments not supported
  EXPECT_EQ(EndCount("short"), -1);
  // 70000 is more than the 65535 that the classic record can hold, so it can only come from the
  // ZIP64 record.
  EXPECT_EQ(EndCount(body + Zip64End(body.size(), 70000, 1)), 70000);
  // A locator pointing outside the file, or at no ZIP64 record.
  EXPECT_EQ(EndCount(body + Zip64End(1 << 30, 3, 1)), -1);
  // Offset 0 lies inside the file but holds a local header, so the signature there has to be
  // checked too.
  EXPECT_EQ(EndCount(body + Zip64End(0, 3, 1)), -1);
}

TEST(ExtFileToolsZip, LocalHeaders) {
  // ZIP64 sizes, an AES field of strength 3, an OEM name.
  const QByteArray extra = Le<quint16>(1) + Le<quint16>(16) + Le<quint64>(5000000000ULL) +
                           Le<quint64>(4900000000ULL) + Le<quint16>(0x9901) + Le<quint16>(7) +
                           Le<quint16>(2) + "AE" + char(3) + Le<quint16>(8);
  QBuffer b;
  // Both 32-bit sizes are all ones, which sends the reader to the ZIP64 field, where the original
  // size comes before the compressed one. Flag 0x800 is not set, so byte 0x8e is read as an OEM
  // character.
  b.setData(LocalHeader(0x101, "\x8e.txt", extra, 0xFFFFFFFF, 0xFFFFFFFF) + "data");
  b.open(QIODevice::ReadOnly);
  TZipFileInfo info;
  ASSERT_TRUE(ReadZipLocalHeader(&b, info));
  EXPECT_EQ(info.Filename, QStringLiteral("Ä.txt"));
  EXPECT_EQ(info.USize, 5000000000LL);
  EXPECT_EQ(info.CSize, 4900000000LL);
  EXPECT_EQ(info.KeyMode, 3);
  EXPECT_EQ(info.Flag, 0x101);
  EXPECT_EQ(info.Crc, 0x12345678u);
  // The date 0x5821 forms the high half and the time 0x6000 the low half.
  EXPECT_EQ(info.TimeStamp, 0x58216000u);
  // The reader must have passed name and extra field, leaving the stream at the entry's data.
  EXPECT_EQ(b.read(4), QByteArray("data"));

  // A UTF-8 name; an extra field that claims more than it holds ends the walk.
  QBuffer c;
  c.setData(LocalHeader(0x800, "日本", Le<quint16>(0x9901) + Le<quint16>(50) + "AE"));
  c.open(QIODevice::ReadOnly);
  ASSERT_TRUE(ReadZipLocalHeader(&c, info));
  EXPECT_EQ(info.Filename, QStringLiteral("日本"));
  // The same info held mode 3 from the header before, so 0 shows that each read starts anew. The
  // damaged extra field does not make the header itself invalid.
  EXPECT_EQ(info.KeyMode, 0);

  QBuffer bad;
  bad.setData(QByteArray("PK\x05\x06", 4) + QByteArray(40, '\0'));
  bad.open(QIODevice::ReadOnly);
  EXPECT_FALSE(ReadZipLocalHeader(&bad, info));

  // ZIP64 sizes beyond 2^63 - 1 would read as negative lengths: refused.
  QBuffer huge;
  // Only the original size is all ones, so the ZIP64 field holds just that one value; the
  // compressed size 3 is taken from the header.
  huge.setData(
      LocalHeader(0, "h", Le<quint16>(1) + Le<quint16>(8) + Le<quint64>(~0ULL), 3, 0xFFFFFFFF));
  huge.open(QIODevice::ReadOnly);
  EXPECT_FALSE(ReadZipLocalHeader(&huge, info));
}

TEST(ExtFileToolsZip, ZipFileInfo) {
  const QString dir = TestEnv::makeTempDir();
  const QByteArray one = LocalHeader(0x80 | 0x01, "doc.txt",
                                     Le<quint16>(0x9901) + Le<quint16>(7) + Le<quint16>(2) + "AE" +
                                         char(2) + Le<quint16>(8)) +
                         "abc";
  TestEnv::writeFile(dir + "/copy.txt.zip", one + EndRecord(0, 1));
  TGzFileInfo info;
  // The result is 0 for a readable zip with exactly one entry, 1 for one with more, and 2 when it
  // cannot be read or has no entry.
  EXPECT_EQ(GetZipFileInfo(dir + "/copy.txt.zip", info), 0);
  EXPECT_EQ(info.Filename, QStringLiteral("doc.txt"));
  EXPECT_EQ(info.Count, 1);
  EXPECT_TRUE(info.Encrypted);
  EXPECT_EQ(info.EncMode, 2);
  EXPECT_EQ(info.CSize, 3);
  EXPECT_NE(info.UnixTime, 0u);
  // The argument is the name without ".zip". The entry inside is called doc.txt, so the names need
  // not agree; but a zip with two entries, as below, does not count as a copy.
  EXPECT_TRUE(ZipCopyExists(dir + "/copy.txt"));

  TestEnv::writeFile(dir + "/other.zip", LocalHeader(0, "a") + "abc" + EndRecord(0, 2));
  EXPECT_EQ(GetZipFileInfo(dir + "/other.zip", info), 1);
  EXPECT_FALSE(ZipCopyExists(dir + "/other"));
  TestEnv::writeFile(dir + "/comment.zip", one + EndRecord(0, 1, 0, 0, "hello"));
  EXPECT_EQ(GetZipFileInfo(dir + "/comment.zip", info), 2);
  TestEnv::writeFile(dir + "/empty.zip", EndRecord(0, 0));
  // A new object, because info still holds the attributes of the zip read before.
  TGzFileInfo none;
  EXPECT_EQ(GetZipFileInfo(dir + "/empty.zip", none), 2);
  EXPECT_EQ(none.Attr, 0xFFFF);  // attributes only of a zip that was read
  EXPECT_EQ(GetZipFileInfo(dir + "/missing.zip", info), 2);

  int mode = 7;
  // The return value tells whether names are encrypted, the second argument which mode the data
  // has. Here the AES field gives mode 2, but flag 0x100 is missing, so the names are plain.
  EXPECT_FALSE(GetZipNameEncryption(dir + "/copy.txt.zip", mode));
  EXPECT_EQ(mode, 2);
  TestEnv::writeFile(dir + "/names.zip", LocalHeader(0x101, "x") + "abc" + EndRecord(0, 1));
  EXPECT_TRUE(GetZipNameEncryption(dir + "/names.zip", mode));
  // Flag 0x100 is set but there is no AES field, which leaves mode 0. A file that cannot be read
  // gives -1, which keeps it apart from this case.
  EXPECT_EQ(mode, 0);
  EXPECT_FALSE(GetZipNameEncryption(dir + "/missing.zip", mode));
  EXPECT_EQ(mode, -1);
}

TEST(ExtFileToolsZip, SegmentNames) {
  // The index counts from 0 and the extension from 1, with at least two digits: 8 gives z09, and
  // 99 gives z100 with three.
  EXPECT_EQ(GetZipSegmentName(QStringLiteral("/d/x.zip"), 0), QStringLiteral("/d/x.z01"));
  EXPECT_EQ(GetZipSegmentName(QStringLiteral("/d/x.zip"), 8), QStringLiteral("/d/x.z09"));
  EXPECT_EQ(GetZipSegmentName(QStringLiteral("/d/x.zip"), 99), QStringLiteral("/d/x.z100"));
  EXPECT_EQ(GetZipSegmentName(QStringLiteral("/d/x"), 0), QStringLiteral("/d/x.z01"));
}

TEST(ExtFileToolsZip, SplitArchivesAreCountedCopiedRenamedAndDeleted) {
  const QString dir = TestEnv::makeTempDir();
  const QString zip = dir + "/x.zip";
  // The first segment opens with a four-byte marker for split archives, which must be skipped to
  // reach the local header.
  TestEnv::writeFile(dir + "/x.z01", QByteArray("PK\x07\x08", 4) + LocalHeader(0x100, "n") + "abc");
  TestEnv::writeFile(dir + "/x.z02", QByteArray(1000, 's'));
  // Disk numbers count from 0, so number 2 in the last segment means that two segments come before
  // it.
  TestEnv::writeFile(zip, QByteArray(100, 'c') + EndRecord(2, 1));
  EXPECT_EQ(GetZipSegmentCount(zip), 2);
  EXPECT_EQ(GetSplitZipSize(zip), 4 + 30 + 1 + 3 + 1000 + 100 + 22);
  int mode = -5;
  EXPECT_TRUE(GetZipNameEncryption(zip, mode));  // read from the first segment
  EXPECT_EQ(mode, 0);

  EXPECT_EQ(CopySplitZip(zip, dir + "/y.zip"), 0u);
  for (const char *n : {"/y.z01", "/y.z02", "/y.zip"}) EXPECT_TRUE(QFile::exists(dir + n)) << n;
  EXPECT_EQ(TestEnv::readFile(dir + "/y.z02"), QByteArray(1000, 's'));
  // 2 is the system's code for a file that was not found.
  EXPECT_EQ(CopySplitZip(dir + "/none.zip", dir + "/z.zip"), 2u);

  EXPECT_EQ(RenameSplitZip(dir + "/y.zip", dir + "/w.zip", 0), 0u);
  for (const char *n : {"/w.z01", "/w.z02", "/w.zip"}) EXPECT_TRUE(QFile::exists(dir + n)) << n;
  EXPECT_FALSE(QFile::exists(dir + "/y.z01"));
  EXPECT_EQ(RenameSplitZip(dir + "/none.zip", dir + "/v.zip", 0), 2u);
  // A rename onto an existing name fails; with a wait it is retried, 26
  // attempts in all (Wait 1 s: 40 ms pauses).
  EXPECT_NE(RenameSplitZip(dir + "/w.zip", zip, 0), 0u);
  EXPECT_NE(RenameSplitZip(dir + "/w.zip", zip, 1), 0u);
  // After the failed attempts the source set must still have its first segment under the old name.
  EXPECT_TRUE(QFile::exists(dir + "/w.z01"));

  // With -1 the caller gives no segment count, and the numbered segments must go all the same.
  // Deleting a set that is gone already counts as success.
  EXPECT_EQ(DeleteSplitZip(dir + "/w.zip", -1), 0u);
  for (const char *n : {"/w.z01", "/w.z02", "/w.zip"}) EXPECT_FALSE(QFile::exists(dir + n)) << n;
  EXPECT_EQ(DeleteSplitZip(dir + "/w.zip", -1), 0u);  // already gone
  QFile::remove(dir + "/x.z02");                      // a missing segment is skipped
  EXPECT_EQ(DeleteSplitZip(zip, 2), 0u);
  EXPECT_FALSE(QFile::exists(zip));
}

TEST(ExtFileToolsZip, Zip64SegmentCountComesFromTheLocator) {
  const QString dir = TestEnv::makeTempDir();
  // The locator holds the total number of disks, the ".zip" included, so 4 gives 3 segments before
  // it. The classic record has only 0xFFFF in its place.
  TestEnv::writeFile(dir + "/big.zip", QByteArray(10, 'c') + Zip64End(10, 5, 4));
  EXPECT_EQ(GetZipSegmentCount(dir + "/big.zip"), 3);
  TestEnv::writeFile(dir + "/plain.zip", QByteArray(10, 'c') + EndRecord(0, 5));
  EXPECT_EQ(GetZipSegmentCount(dir + "/plain.zip"), 0);
  TestEnv::writeFile(dir + "/none.zip", QByteArray(100, 'c'));
  EXPECT_EQ(GetZipSegmentCount(dir + "/none.zip"), 0);
  // 0 also stands for a missing or unreadable file, so it does not prove that a zip is whole.
  EXPECT_EQ(GetZipSegmentCount(dir + "/missing.zip"), 0);
}
