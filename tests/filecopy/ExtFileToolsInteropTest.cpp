// ".gz", ".gze", ".enc" and zip headers against gzip, zip and an independent
// Python reader and writer (aes_format.py in this folder).
#include "AesLib.h"
#include "ExtFileTools.h"
#include "TestDataHelpers.h"
#include "TestEnv.h"
#include "ZLibEx.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

namespace {

// The ".gz" / ".gze" writer's steps: header, deflate (then AES), trailer.
QByteArray MakeGz(const QString &name, const QByteArray &data, const QByteArray &password = {},
                  int mode = -1) {
  // An empty password gives a plain ".gz" and overrides the mode passed in, so header and body
  // can't disagree.
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  EXPECT_EQ(WriteGzHeader(&out, name, 1700000000, password.isEmpty() ? -1 : mode), 0);
  const qint64 start = out.pos();
  quint32 crc = 0;
  if (password.isEmpty()) {
    TZCompressionStream z(&out, zcDefault, -15);
    z.Write(data.constData(), data.size());
    // Must run before out.pos() is read for the trailer: the compressor still holds back data
    // until then, and the size would come out too small.
    z.Finish();
    crc = UpdateCrc32(0, data.constData(), data.size());
  } else {
    // The encryption reads from a device, so the deflated data is staged in a buffer first. The
    // CRC stays 0 on this path; the authentication of the encrypted data takes over its task.
    QBuffer staging;
    staging.setData(RawDeflate(data));
    staging.open(QIODevice::ReadOnly);
    TEncryption enc(password, mode, 65536);
    EXPECT_EQ(enc.EncryptStreamEx(&staging, &out, false), orOk);
  }
  // Takes the size of the body as stored, without the header, and the size of the original data
  // before compression.
  EXPECT_EQ(WriteGzTrailer(&out, crc, out.pos() - start, data.size()), 0);
  return out.data();
}

// Unlike the ".gze" path, the data is encrypted without being deflated. The fixed time and the
// attribute 0x20 come back in the peer's output as mtime=1700000000 and attr=32.
QByteArray MakeEnc(const QByteArray &data, const QByteArray &password, int mode) {
  QBuffer out, src;
  out.open(QIODevice::ReadWrite);
  src.setData(data);
  src.open(QIODevice::ReadOnly);
  EXPECT_EQ(WriteEncStreamHeader(&out, mode, 1700000000, 0x20), 0);
  TEncryption enc(password, mode, 65536);
  EXPECT_EQ(enc.EncryptStreamEx(&src, &out, false), orOk);
  return out.data();
}

// Reads a ".gz" or ".gze" file with our header reader and streams.
struct GzRead {
  // Stays false on every early return and is set only after all checks. The data may then hold a
  // part of the file, so test ok first.
  bool ok = false;
  QByteArray data;
  TGzFileInfo info;
};

GzRead ReadGzFile(const QString &path, const QByteArray &password = {}) {
  GzRead r;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return r;
  // Besides filling the info, this leaves the file at the first byte of the body, where the
  // decryption or the inflating goes on.
  if (!GetGzStreamInfo(&f, r.info)) return r;
  QBuffer deflated;
  deflated.open(QIODevice::ReadWrite);
  if (r.info.Encrypted) {
    TEncryption dec(password, r.info.EncMode, 65536);
    // A wrong password or changed data ends here, before anything is inflated.
    if (dec.DecryptStreamEx(&f, &deflated, r.info.CSize, false) != orOk) return r;
    // The decryption has left the buffer at its end; without going back, the inflating would find
    // no data.
    deflated.seek(0);
  }
  QIODevice *src = r.info.Encrypted ? static_cast<QIODevice *>(&deflated) : &f;
  // In the file, CSize keeps the stream from running into the trailer. The buffer holds nothing
  // but deflate data, so it is passed 0 instead of a limit. -15 selects raw deflate without a zlib
  // header.
  TZDecompressionStream z(src, r.info.Encrypted ? 0 : r.info.CSize, -15);
  char buf[65536];
  for (qint64 n; (n = z.Read(buf, sizeof buf)) > 0;) r.data.append(buf, n);
  if (!r.info.Encrypted) {
    // The trailer follows the compressed data directly.
    const QByteArray trailer = f.read(8);
    // The first four bytes are the CRC. Reading them here works only if the stream has taken
    // exactly CSize bytes from the file.
    if (trailer.size() != 8) return r;
    if (qFromLittleEndian<quint32>(trailer.constData()) !=
        UpdateCrc32(0, r.data.constData(), r.data.size()))
      return r;
  }
  // A read loop that stops isn't proof of a whole file. The deflate end mark must have been seen,
  // and the length must match the size the header reader reported.
  r.ok = z.StreamEnded() && r.data.size() == r.info.USize;
  return r;
}

}  // namespace

TEST(ExtFileToolsInterop, OurGzFilesPassGzip) {
  const QString dir = TestEnv::makeTempDir();
  const struct {
    const char *file;
    QString name;
    QByteArray data;
  } cases[] = {
      {"empty.gz", QStringLiteral("empty"), QByteArray()},
      {"one.gz", QStringLiteral("one.txt"), QByteArray("1")},
      {"text.gz", QStringLiteral("Grüße.txt"), TextBytes(1500000)},
      {"random.gz", QStringLiteral("日本.bin"), RandomBytes(300000, 1)},
      {"noname.gz", QString(), TextBytes(1000)},
  };
  for (const auto &c : cases) {
    const QString path = dir + '/' + c.file;
    TestEnv::writeFile(path, MakeGz(c.name, c.data));
    // Lets gzip check the CRC and length in our trailer by itself. The next call compares the
    // content, written to stdout so that the stored name plays no part.
    auto r = TestEnv::run(QStringLiteral("gzip"), {QStringLiteral("-t"), path});
    EXPECT_EQ(r.exitCode, 0) << c.file << r.err.toStdString();
    r = TestEnv::run(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    EXPECT_EQ(r.exitCode, 0) << c.file;
    EXPECT_EQ(r.out, c.data) << c.file;
    const GzRead back = ReadGzFile(path);
    EXPECT_TRUE(back.ok) << c.file;
    // Covers the names with non-ASCII letters as well as the missing one, which has to come back
    // empty.
    EXPECT_EQ(back.info.Filename, c.name);
    EXPECT_EQ(back.data, c.data);
  }
}

TEST(ExtFileToolsInterop, GzipFilesReadThroughOurReader) {
  const QString dir = TestEnv::makeTempDir();
  const QByteArray data = TextBytes(700000) + RandomBytes(100000, 2);
  TestEnv::writeFile(dir + "/named file.txt", data);
  // With the name stored (gzip -k), without (-n), and from a pipe.
  auto r = TestEnv::run(QStringLiteral("gzip"), {QStringLiteral("-k9"), dir + "/named file.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Sends the result to stdout at level 1, with neither name nor time stored, so the header has
  // only its 10 fixed bytes.
  r = TestEnv::run(QStringLiteral("gzip"), {QStringLiteral("-n1c"), dir + "/named file.txt"});
  ASSERT_EQ(r.exitCode, 0);
  TestEnv::writeFile(dir + "/noname.gz", r.out);
  const struct {
    const char *file;
    int header;
  } files[] = {{"/named file.txt.gz", 10 + 15},  // the name and its 0 byte
               {"/noname.gz", 10}};
  for (const auto &[file, header] : files) {
    const GzRead back = ReadGzFile(dir + file);
    EXPECT_TRUE(back.ok) << file;
    EXPECT_EQ(back.data, data) << file;
    EXPECT_EQ(back.info.EncMode, -1);
    EXPECT_FALSE(back.info.Encrypted);
    // What remains between header and trailer: for the named file, 25 + 8 = 33 bytes less than the
    // file size. "named file.txt" has 14 characters, and its closing zero makes 15.
    EXPECT_EQ(back.info.CSize, QFile(dir + file).size() - header - 8) << file;
  }
  EXPECT_EQ(ReadGzFile(dir + "/named file.txt.gz").info.Filename, QStringLiteral("named file.txt"));
  EXPECT_TRUE(ReadGzFile(dir + "/noname.gz").info.Filename.isEmpty());
}

TEST(ExtFileToolsInterop, GzeFilesBetweenUsAndThePeer) {
  const QString dir = TestEnv::makeTempDir();
  const QString password = QStringLiteral("pässword 42");
  for (int mode = 1; mode <= 3; ++mode) {
    // Each set overwrites the files of the one before, so after the loops ours3.gze holds the
    // 70000 random bytes in mode 3. The wrong password check at the end uses it.
    for (const QByteArray &data : {QByteArray(), TextBytes(200000), RandomBytes(70000, 3)}) {
      // Ours -> peer.
      const QString ours = dir + QStringLiteral("/ours%1.gze").arg(mode);
      TestEnv::writeFile(ours,
                         MakeGz(QStringLiteral("Datei ä.txt"), data, password.toUtf8(), mode));
      auto r = RunAesPeer(password, {QStringLiteral("read-gze"), ours, dir + "/ours.out"});
      // Must end the test at once: ours.out may still be there from an earlier round and would be
      // compared instead.
      ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
      EXPECT_EQ(TestEnv::readFile(dir + "/ours.out"), data);
      EXPECT_TRUE(r.out.contains("mode=" + QByteArray::number(mode))) << r.out.toStdString();
      EXPECT_TRUE(r.out.contains("name=Datei ä.txt")) << r.out.toStdString();
      // Peer -> ours.
      TestEnv::writeFile(dir + "/plain", data);
      const QString theirs = dir + QStringLiteral("/theirs%1.gze").arg(mode);
      r = RunAesPeer(password, {QStringLiteral("write-gze"), QString::number(mode),
                                QStringLiteral("1700000000"), QStringLiteral("名前.txt"),
                                dir + "/plain", theirs});
      ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
      // The password goes to our side as UTF-8. Its "ä" makes the test fail if the peer turns it
      // into other bytes.
      const GzRead back = ReadGzFile(theirs, password.toUtf8());
      EXPECT_TRUE(back.ok);
      EXPECT_EQ(back.data, data);
      EXPECT_EQ(back.info.EncMode, mode);
      EXPECT_EQ(back.info.Filename, QStringLiteral("名前.txt"));
      EXPECT_EQ(back.info.UnixTime, 1700000000u);
    }
  }
  // A flipped byte in the encrypted data fails the authentication on both sides.
  QByteArray bad = MakeGz(QStringLiteral("x"), TextBytes(50000), password.toUtf8(), 3);
  // The last 8 bytes are the gzip trailer, so this offset lies 22 bytes before it. The XOR is sure
  // to change the byte.
  bad[bad.size() - 30] = char(bad[bad.size() - 30] ^ 0x10);
  TestEnv::writeFile(dir + "/bad.gze", bad);
  EXPECT_EQ(
      RunAesPeer(password, {QStringLiteral("read-gze"), dir + "/bad.gze", dir + "/x"}).exitCode, 2);
  EXPECT_FALSE(ReadGzFile(dir + "/bad.gze", password.toUtf8()).ok);
  // The file itself is whole here; only the password is wrong, and the reader must still refuse
  // it.
  EXPECT_FALSE(ReadGzFile(dir + "/ours3.gze", "wrong").ok);
}

TEST(ExtFileToolsInterop, EncFilesBetweenUsAndThePeer) {
  const QString dir = TestEnv::makeTempDir();
  const QString password = QStringLiteral("enc-Pässwort");
  for (int mode = 1; mode <= 3; ++mode) {
    // 150001 is 16 * 9375 + 1, so the last AES block is a partial one. The mode as seed gives each
    // round its own data, so an output left from the round before can't pass.
    const QByteArray data = RandomBytes(150001, quint32(mode));
    const QString ours = dir + QStringLiteral("/ours%1.enc").arg(mode);
    TestEnv::writeFile(ours, MakeEnc(data, password.toUtf8(), mode));
    auto r = RunAesPeer(password, {QStringLiteral("read-enc"), ours, dir + "/ours.out"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(TestEnv::readFile(dir + "/ours.out"), data);
    EXPECT_TRUE(r.out.contains(QByteArray("mode=") + QByteArray::number(mode) +
                               " mtime=1700000000 attr=32"))
        << r.out.toStdString();
    TGzFileInfo info;
    ASSERT_TRUE(GetEncFileInfo(ours, info));
    // Found without a password: the size follows from the file length and the salt length of the
    // mode alone.
    EXPECT_EQ(info.USize, data.size());  // file size - salt - 22

    TestEnv::writeFile(dir + "/plain", data);
    // Time 1234 and attribute 33 differ from the values our writer is given, so the checks below
    // show that they were really read from the peer's header.
    const QString theirs = dir + QStringLiteral("/theirs%1.enc").arg(mode);
    r = RunAesPeer(password,
                   {QStringLiteral("write-enc"), QString::number(mode), QStringLiteral("1234"),
                    QStringLiteral("33"), dir + "/plain", theirs});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(theirs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    int keyMode = 0;
    TEncFileHeader header;
    ASSERT_TRUE(ReadEncStreamHeader(&f, keyMode, header));
    EXPECT_EQ(keyMode, mode);
    EXPECT_EQ(header.UnixTime, 1234u);
    EXPECT_EQ(header.Attr, 33);
    TEncryption dec(password.toUtf8(), keyMode, 65536);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // The header reader has left the file at the encrypted data, so the length is all that remains
    // up to the end of the file.
    EXPECT_EQ(dec.DecryptStreamEx(&f, &out, f.size() - f.pos(), false), orOk);
    EXPECT_EQ(out.data(), data);
  }
  QByteArray bad = MakeEnc(TextBytes(1000), password.toUtf8(), 1);
  // Offset 500 is well behind the header and in the middle of the data, so the peer has to notice
  // it by the authentication and end with code 2.
  bad[500] = char(bad[500] ^ 1);
  TestEnv::writeFile(dir + "/bad.enc", bad);
  EXPECT_EQ(
      RunAesPeer(password, {QStringLiteral("read-enc"), dir + "/bad.enc", dir + "/x"}).exitCode, 2);
}

TEST(ExtFileToolsInterop, ZipHeadersOfInfoZipArchives) {
  if (!TestEnv::haveProgram(QStringLiteral("zip"))) GTEST_SKIP() << "no zip";
  const QString dir = TestEnv::makeTempDir();
  const QByteArray data = TextBytes(50000);
  TestEnv::writeFile(dir + "/in/first.txt", data);
  TestEnv::writeFile(dir + "/in/second.txt", "two");
  // Runs inside the "in" folder, so the archive stores the bare name "first.txt" that is checked
  // below. -X leaves out the extra file attributes.
  auto r = TestEnv::run(
      QStringLiteral("zip"),
      {QStringLiteral("-q"), QStringLiteral("-X"), dir + "/one.zip", QStringLiteral("first.txt")},
      {}, 60000, dir + "/in");
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  r = TestEnv::run(QStringLiteral("zip"),
                   {QStringLiteral("-q"), QStringLiteral("-X"), dir + "/two.zip",
                    QStringLiteral("first.txt"), QStringLiteral("second.txt")},
                   {}, 60000, dir + "/in");
  ASSERT_EQ(r.exitCode, 0);
  TGzFileInfo info;
  // Not written by the copy threads (no marker flag): another zip.
  EXPECT_EQ(GetZipFileInfo(dir + "/one.zip", info), 1);
  EXPECT_EQ(info.Count, 1);
  EXPECT_EQ(info.Filename, QStringLiteral("first.txt"));
  EXPECT_EQ(info.USize, data.size());
  EXPECT_FALSE(info.Encrypted);
  // Reuses info, so the count must be replaced by 2 and not keep the 1 of the first archive.
  EXPECT_EQ(GetZipFileInfo(dir + "/two.zip", info), 1);
  EXPECT_EQ(info.Count, 2);
  QFile f(dir + "/one.zip");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  TZipFileInfo entry;
  // Leaves the file at the entry's data, which the inflating below relies on.
  ASSERT_TRUE(ReadZipLocalHeader(&f, entry));
  EXPECT_EQ(entry.Crc, UpdateCrc32(0, data.constData(), data.size()));
  // 8 is deflate; a stored entry (0) couldn't be inflated below.
  EXPECT_EQ(entry.Method, 8);
  // The entry's deflate data inflates to the file.
  TZDecompressionStream z(&f, entry.CSize, -15);
  QByteArray got;
  char buf[8192];
  // CSize stops the reading at the end of the entry, before the central directory that follows it
  // in a one-entry archive.
  for (qint64 n; (n = z.Read(buf, sizeof buf)) > 0;) got.append(buf, n);
  EXPECT_EQ(got, data);
}
