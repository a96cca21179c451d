/*
 * Checks the digests of streams and files against the command-line tools and against well-known
 * values. A helper puts data into a buffer, moves to a start position and hashes from there with a
 * chosen block size. The last test follows the progress callback, which can also stop a run
 * through a shared flag.
 */
#include "StreamHash.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

// The data is the same on each call, so the file and the buffer hold equal bytes. For i = 1 the
// value is 7919 >> 3 = 989, of which the low byte 221 is kept.
QByteArray SomeData() {
  QByteArray b(300000, Qt::Uninitialized);
  for (int i = 0; i < b.size(); ++i) b[i] = char((quint32(i) * 7919u) >> 3);
  return b;
}

QString Hash(int kind, const QByteArray &data, qint64 from = 0, qint64 block = 4096) {
  QBuffer buf;
  buf.setData(data);
  buf.open(QIODevice::ReadOnly);
  buf.seek(from);
  return CalcStreamHash(kind, &buf, {}, block);
}

}  // namespace

TEST(StreamHash, DigestsEqualTheCoreutilsTools) {
  const QString dir = TestEnv::makeTempDir();
  const QString file = dir + QStringLiteral("/data.bin");
  TestEnv::writeFile(file, SomeData());
  const struct {
    int kind;
    const char *tool;
  } tools[] = {{hkMd5, "md5sum"}, {hkSha1, "sha1sum"}, {hkSha256, "sha256sum"}};
  for (const auto &t : tools) {
    const auto r = TestEnv::run(QString::fromLatin1(t.tool), {file});
    ASSERT_EQ(r.exitCode, 0) << t.tool;
    // The tools print the digest, then a space and the file name, so the first part is the digest.
    const QString want = QString::fromLatin1(r.out.split(' ').first());
    EXPECT_EQ(CalcFileHash(t.kind, file, {}, 65536), want) << t.tool;
    // The same bytes in blocks of 1000 instead of 65536 must give the same digest.
    EXPECT_EQ(Hash(t.kind, SomeData(), 0, 1000), want) << t.tool;
  }
  EXPECT_TRUE(CalcFileHash(hkMd5, dir + QStringLiteral("/missing")).isEmpty());
}

TEST(StreamHash, EmptyInputAndUnknownKinds) {
  EXPECT_EQ(Hash(hkMd5, {}), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_EQ(Hash(hkSha1, {}), QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
  EXPECT_EQ(Hash(hkSha256, {}),
            QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  // Kinds outside the known ones are hashed as MD5, both above the range and below zero.
  EXPECT_EQ(Hash(7, "abc"), Hash(hkMd5, "abc"));
  EXPECT_EQ(Hash(-1, "abc"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
  EXPECT_STREQ(HashKindNames[hkSha256], "SHA256");
}

TEST(StreamHash, HashesFromTheCurrentPosition) {
  EXPECT_EQ(Hash(hkSha1, "xxabc", 2), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

TEST(StreamHash, ReportsProgressAndStopsWhenCancelled) {
  QBuffer buf;
  buf.setData(QByteArray(10000, 'a'));
  buf.open(QIODevice::ReadOnly);
  QList<QPair<int, qint64>> reports;
  EXPECT_FALSE(CalcStreamHash(
                   hkMd5, &buf,
                   [&](quint8 a, qint64 v) {
                     reports.append({a, v});
                   },
                   4000)
                   .isEmpty());
  // The start reports the full size, each block its own length and then the position reached.
  // 10000 bytes in blocks of 4000 give 4000, 4000 and a rest of 2000.
  const QList<QPair<int, qint64>> want = {
      {hpStart, 10000},   {hpBlockRead, 4000}, {hpPosition, 4000},  {hpBlockRead, 4000},
      {hpPosition, 8000}, {hpBlockRead, 2000}, {hpPosition, 10000}, {hpEnd, 10000}};
  EXPECT_EQ(reports, want);

  // The first run left the buffer at its end, and hashing starts from the current position.
  buf.seek(0);
  int blocks = 0;
  EXPECT_TRUE(CalcStreamHash(
                  hkSha256, &buf,
                  [&](quint8 a, qint64) {
                    // The flag is raised during the first of ten blocks. The run must end before
                    // the second block and return an empty text, not the digest of a part.
                    if (a == hpBlockRead && ++blocks == 1) HashCancelFlag = true;
                  },
                  1000)
                  .isEmpty());
  EXPECT_EQ(blocks, 1);
  // The next run clears the flag again.
  buf.seek(0);
  EXPECT_FALSE(CalcStreamHash(hkSha256, &buf).isEmpty());
}
