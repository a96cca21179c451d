// Backup copies in every form, checked with the standard tools: gzip for
// ".gz", unzip, zipinfo and 7-Zip for one-entry zips (AES ones included).

#include "CopyThreadHelpers.h"
#include "ExtFileToolsBackup.h"
#include "ExtFileToolsRestore.h"
#include "TestDataHelpers.h"
#include "TestEnv.h"
#include "ZLibExWhole.h"
#include "ZipRecords.h"
#include "ZipUtilsWrite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <fcntl.h>
#include <unistd.h>

using namespace TestEnv;

namespace {

const QByteArray Password = "correct horse battery";

quint16 Le16(const QByteArray &b, qsizetype at) {
  return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}
quint32 Le32(const QByteArray &b, qsizetype at) {
  return quint32(Le16(b, at)) | quint32(Le16(b, at + 2)) << 16;
}
quint64 Le64(const QByteArray &b, qsizetype at) {
  return quint64(Le32(b, at)) | quint64(Le32(b, at + 4)) << 32;
}

// Reads the first bytes and the last KiB of a file (one-entry zips put their
// central directory at the end).
QByteArray Head(const QString &path, qint64 n) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.read(n);
}
QByteArray Tail(const QString &path, qint64 n) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  f.seek(qMax<qint64>(0, f.size() - n));
  return f.readAll();
}

struct Backup {
  int code = -1;
  QString message;
  int ratio = 0;
};

Backup MakeBackup(const QString &src, const QString &dst, TCopyOptions options,
                  TEncryption *enc = nullptr) {
  TWinCopyThread t(src, dst, enc, options, 65536);
  RunToEnd(t);
  return {t.ErrorCode(), t.SysErrorMsg(), t.Ratio()};
}

const QByteArray &Sample(int i) {
  static const QByteArray samples[] = {TextBytes(400000), RandomBytes(300001, 1), QByteArray()};
  return samples[i];
}

class GzBackup : public ::testing::TestWithParam<int> {};

TEST_P(GzBackup, PassesGzipAndUnpacksToTheSource) {
  const QString dir = makeTempDir();
  const QByteArray &data = Sample(GetParam());
  writeFile(dir + "/data.txt", data);
  const Backup b = MakeBackup(dir + "/data.txt", dir + "/data.txt.gz", {coCompress, coVerify});
  ASSERT_EQ(b.code, 0) << b.message.toStdString();
  const RunResult test = run("gzip", {"-t", dir + "/data.txt.gz"});
  EXPECT_EQ(test.exitCode, 0) << test.err.toStdString();
  const RunResult out = run("gzip", {"-dc", dir + "/data.txt.gz"});
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.out, data);
  const QByteArray head = Head(dir + "/data.txt.gz", 64);
  EXPECT_EQ(quint8(head[3]), 0x0C) << "extra field and name";
  EXPECT_EQ(Le16(head, 10), 20);
  EXPECT_EQ(Le64(head, 24), quint64(data.size()));
  EXPECT_EQ(Le64(head, 16), quint64(QFileInfo(dir + "/data.txt.gz").size() - 41 - 8));
  EXPECT_EQ(head.mid(32, 9), QByteArray("data.txt", 9));
  if (data.isEmpty()) {
    EXPECT_EQ(b.ratio, 1000);
  } else if (GetParam() == 0) {
    EXPECT_LT(b.ratio, 300);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, GzBackup, ::testing::Values(0, 1, 2));

TEST(GzBackup, NamesBeyondAnsiAreStoredInUtf8) {
  const QString dir = makeTempDir();
  const struct {
    QString name;
    quint8 os;
    QByteArray stored;
  } cases[] = {
      {QStringLiteral("\u00C4rger.txt"), 0, QByteArray("\xC4rger.txt")},
      {QStringLiteral("\u0436\u20AC.txt"), 11, QStringLiteral("\u0436\u20AC.txt").toUtf8()}};
  for (const auto &c : cases) {
    writeFile(dir + "/" + c.name, "content");
    ASSERT_EQ(MakeBackup(dir + "/" + c.name, dir + "/" + c.name + ".gz", {coCompress}).code, 0);
    const QByteArray head = Head(dir + "/" + c.name + ".gz", 80);
    EXPECT_EQ(quint8(head[9]), c.os);
    EXPECT_EQ(head.mid(32, c.stored.size()), c.stored);
    EXPECT_EQ(run("gzip", {"-dc", dir + "/" + c.name + ".gz"}).out, "content");
  }
}

TEST(EncBackup, HasTheSizeOfSourceSaltAndFrame) {
  const QString dir = makeTempDir();
  const QByteArray data = RandomBytes(200000, 2);  // larger than the block size
  writeFile(dir + "/a", data);
  TEncryption enc(Password, 3, 65536);
  const Backup b = MakeBackup(dir + "/a", dir + "/a.enc", {coVerify}, &enc);
  ASSERT_EQ(b.code, 0) << b.message.toStdString();
  EXPECT_EQ(QFileInfo(dir + "/a.enc").size(), data.size() + 16 + 22);
  const QByteArray head = Head(dir + "/a.enc", 10);
  EXPECT_EQ(head.left(3), "KDE");
  EXPECT_EQ(quint8(head[3]), 0x5B);
}

TEST(ZipBackup, PlainOneEntryZipPassesUnzipAndZipinfo) {
  const QString dir = makeTempDir();
  const QByteArray data = TextBytes(500000);
  writeFile(dir + "/notes.txt", data);
  const Backup b =
      MakeBackup(dir + "/notes.txt", dir + "/notes.txt.zip", {coZipCompress, coCompress, coVerify});
  ASSERT_EQ(b.code, 0) << b.message.toStdString();
  const RunResult test = run("unzip", {"-t", dir + "/notes.txt.zip"});
  EXPECT_EQ(test.exitCode, 0) << test.out.toStdString();
  const RunResult info = run("zipinfo", {dir + "/notes.txt.zip"});
  EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
  EXPECT_TRUE(info.out.contains("notes.txt")) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains("defX")) << info.out.toStdString();
  EXPECT_EQ(run("unzip", {"-p", dir + "/notes.txt.zip"}).out, data);
  const QByteArray head = Head(dir + "/notes.txt.zip", 64);
  EXPECT_EQ(Le16(head, 6), zfSingleEntry | zfMaxCompression);
  EXPECT_EQ(Le16(head, 8), zmDeflated);
}

TEST(ZipBackup, StoredAndUnicodeNames) {
  const QString dir = makeTempDir();
  const QString name = QStringLiteral("\u0436\u20AC.bin");
  const QByteArray data = RandomBytes(70000, 4);
  writeFile(dir + "/" + name, data);
  ASSERT_EQ(MakeBackup(dir + "/" + name, dir + "/x.zip", {coZipCompress, coVerify}).code, 0);
  const QByteArray head = Head(dir + "/x.zip", 64);
  EXPECT_EQ(Le16(head, 6), zfSingleEntry | zfUtf8Name);
  EXPECT_EQ(Le16(head, 8), zmStored);
  EXPECT_EQ(head.mid(30, name.toUtf8().size()), name.toUtf8());
  const RunResult test = run("unzip", {"-t", dir + "/x.zip"});
  EXPECT_EQ(test.exitCode, 0) << test.out.toStdString();
  EXPECT_EQ(run("unzip", {"-p", dir + "/x.zip"}).out, data);
}

// AES entries: 19 bytes use AE-2 without CRC, 20 bytes AE-1 with it; both
// pass 7-Zip's test with the password and extract to the source.
TEST(ZipBackup, AesEntriesPass7Zip) {
  if (!haveProgram("7z")) GTEST_SKIP() << "7z is not installed";
  const QString dir = makeTempDir();
  for (const int size : {0, 19, 20, 300000}) {
    const QString src = dir + QStringLiteral("/f%1.txt").arg(size);
    const QString zip = src + ".zip";
    const QByteArray data = TextBytes(size);
    writeFile(src, data);
    TEncryption enc(Password, 3, 65536);
    const Backup b = MakeBackup(src, zip, {coZipCompress, coVerify}, &enc);
    ASSERT_EQ(b.code, 0) << b.message.toStdString();
    const RunResult test = run("7z", {"t", "-p" + QString::fromUtf8(Password), zip});
    EXPECT_EQ(test.exitCode, 0) << test.out.toStdString();
    EXPECT_TRUE(test.out.contains("Everything is Ok")) << test.out.toStdString();
    const RunResult out = run("7z", {"x", "-so", "-p" + QString::fromUtf8(Password), zip});
    EXPECT_EQ(out.out, data) << size;
    const RunResult wrong = run("7z", {"t", "-pwrong", zip});
    if (size > 0) {
      EXPECT_NE(wrong.exitCode, 0);
    }

    const QByteArray head = Head(zip, 30 + 64 + 11);
    EXPECT_EQ(Le16(head, 4), 51);
    EXPECT_EQ(Le16(head, 6), zfSingleEntry | zfEncrypted);
    EXPECT_EQ(Le16(head, 8), zmAes);
    const int aes = 30 + Le16(head, 26);
    EXPECT_EQ(Le16(head, aes), ZipExtraAes);
    EXPECT_EQ(Le16(head, aes + 4), size < 20 ? 2 : 1);
    EXPECT_EQ(quint8(head[aes + 8]), 3);
    EXPECT_EQ(Le16(head, aes + 9), size > 0 ? zmDeflated : zmStored);
    const QByteArray tail = Tail(zip, 22 + 46 + 20 + 11);
    const qsizetype central = tail.indexOf("PK\x01\x02");
    ASSERT_GE(central, 0);
    if (size < 20) {
      EXPECT_EQ(Le32(head, 14), 0u);
      EXPECT_EQ(Le32(tail, central + 16), 0u);
    } else {
      EXPECT_NE(Le32(head, 14), 0u);
      EXPECT_EQ(Le32(tail, central + 16), Le32(head, 14));
    }
  }
}

// A one-entry AES zip is restored by the real method of its entry (7-Zip
// stores data it cannot shrink), and the CRC of an AE-1 entry is checked.
TEST(ZipBackup, AesEntriesRestoreByTheirRealMethodAndCrc) {
  if (!haveProgram("7z")) GTEST_SKIP() << "7z is not installed";
  const QString dir = makeTempDir();
  const QByteArray data = RandomBytes(200000, 5);
  writeFile(dir + "/f.bin", data);
  const QString stored = dir + "/stored.zip";
  const RunResult made = run("7z", {"a", "-tzip", "-mm=Copy", "-mem=AES256",
                                    "-p" + QString::fromUtf8(Password), stored, dir + "/f.bin"});
  ASSERT_EQ(made.exitCode, 0) << made.out.toStdString();
  ASSERT_EQ(Le16(Head(stored, 10), 8), zmAes);
  TEncryption enc(Password, 3, 65536);
  TUnZipThread r(stored, dir + "/restored", &enc, 65536);
  RunToEnd(r);
  EXPECT_EQ(r.ErrorCode(), 0) << r.SysErrorMsg().toStdString();
  EXPECT_EQ(readFile(dir + "/restored"), data);
  TCompareThread c(stored, dir + "/f.bin", &enc, false, true, 65536);
  RunToEnd(c);
  EXPECT_EQ(c.ErrorCode(), 0) << c.SysErrorMsg().toStdString();

  // Our own AE-1 entry whose recorded CRC does not match its data.
  const QString ours = dir + "/ours.zip";
  const Backup b = MakeBackup(dir + "/f.bin", ours, {coZipCompress}, &enc);
  ASSERT_EQ(b.code, 0) << b.message.toStdString();
  QByteArray bytes = readFile(ours);
  bytes[14] = char(bytes[14] ^ 1);
  writeFile(ours, bytes);
  TUnZipThread bad(ours, dir + "/bad", &enc, 65536);
  RunToEnd(bad);
  EXPECT_EQ(bad.ErrorCode(), 0x3104);
  EXPECT_FALSE(QFileInfo::exists(dir + "/bad"));
}

// ".gze" stages the deflated data in memory up to 50 MiB of source and in
// a private "encrypt.tmp" above; the staging file never stays behind.
TEST(GzeBackup, StagesLargeSourcesInAPrivateFile) {
  const QString dir = makeTempDir();
  const QString temp = makeTempDir("staging");
  const QByteArray data = RandomBytes(EncryptStagingLimit + 1, 6);
  for (const qint64 size : {EncryptStagingLimit, EncryptStagingLimit + 1}) {
    writeFile(dir + "/big", data.left(size));
    const QString gze = dir + QStringLiteral("/big%1.gze").arg(size);
    TEncryption enc(Password, 2, 1 << 20);
    TWorkerProbe<TWinCopyThread> t(dir + "/big", gze, &enc, {coCompress, coVerify}, 1 << 20);
    t.SetTempDir(temp);
    int staged = -1;
    t.OnWorker = [&](auto &, TFileAction a, qint64 c) {
      if (a == acEncrypt && c < 0) staged = StagingFileOpen("encrypt.tmp");
    };
    RunToEnd(t);
    ASSERT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
    EXPECT_EQ(staged, size > EncryptStagingLimit ? 1 : 0) << size;
    EXPECT_FALSE(StagingFileOpen("encrypt.tmp"));
    const QString restored = dir + "/restored";
    QFile::remove(restored);
    TGUnZipThread r(gze, restored, &enc, 1 << 20);
    r.SetTempDir(temp);
    RunToEnd(r);
    ASSERT_EQ(r.ErrorCode(), 0) << r.SysErrorMsg().toStdString();
    EXPECT_TRUE(readFile(restored) == data.left(size));
  }
  // Only the private folder is left in the temporary folder, and it is empty.
  const QStringList entries = Entries(temp);
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0], QString("Cv-%1").arg(geteuid()));
  EXPECT_EQ(StatOf(temp + "/" + entries[0]).st_mode & 07777, 0700u);
  EXPECT_TRUE(Entries(temp + "/" + entries[0]).isEmpty());
}

TEST(GzeBackup, CancelWhileEncryptingGivesTheGzipCancelCode) {
  const QString dir = makeTempDir();
  writeFile(dir + "/a", RandomBytes(4 << 20, 8));
  TEncryption enc(Password, 1, 65536);
  TWorkerProbe<TWinCopyThread> t(dir + "/a", dir + "/a.gze", &enc, {coCompress}, 65536);
  t.OnWorker = [](auto &self, TFileAction a, qint64 c) {
    if (a == acEncrypt && c > 0) self.CancelThread();
  };
  RunToEnd(t);
  EXPECT_EQ(t.ErrorCode(), 0x2080);
  EXPECT_EQ(Entries(dir), QStringList{"a"});
}

// A source above 0xFF000000 bytes gets ZIP64 fields: sizes 0xFFFFFFFF in the
// local header with the real ones in its ZIP64 field, and a central ZIP64
// field without data because no value exceeds 32 bits.
TEST(ZipBackup, LargeEntryHasZip64FieldsTheToolsAccept) {
  const QString dir = makeTempDir();
  const QString src = dir + "/sparse";
  const qint64 size = 0xFF000001LL;
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
    f.seek(size - 5);
    f.write("tail!");
  }
  TWinCopyThread t(src, dir + "/sparse.zip", nullptr, {coZipCompress, coCompress}, 1 << 20);
  t.SetCompressionLevel(zcFastest);
  RunToEnd(t);
  ASSERT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
  const QByteArray head = Head(dir + "/sparse.zip", 30 + 6 + 20);
  EXPECT_EQ(Le16(head, 4), 45);
  EXPECT_EQ(Le32(head, 18), 0xFFFFFFFFu);
  EXPECT_EQ(Le32(head, 22), 0xFFFFFFFFu);
  EXPECT_EQ(Le16(head, 28), 20);
  EXPECT_EQ(Le16(head, 36), ZipExtraZip64);
  EXPECT_EQ(Le64(head, 40), quint64(size));
  const QByteArray tail = Tail(dir + "/sparse.zip", 22 + 46 + 6 + 4);
  const qsizetype central = tail.indexOf("PK\x01\x02");
  ASSERT_GE(central, 0);
  EXPECT_EQ(Le32(tail, central + 24), quint32(size));
  EXPECT_EQ(Le16(tail, central + 30), 4) << "an empty ZIP64 field";
  const RunResult test = run("unzip", {"-tq", dir + "/sparse.zip"}, {}, 600000);
  EXPECT_EQ(test.exitCode, 0) << test.out.toStdString() << test.err.toStdString();
  if (haveProgram("7z")) {
    const RunResult t7 = run("7z", {"t", dir + "/sparse.zip"}, {}, 600000);
    EXPECT_EQ(t7.exitCode, 0) << t7.out.toStdString();
    EXPECT_TRUE(t7.out.contains("Everything is Ok")) << t7.out.toStdString();
  }
}

// Data up to the limit of whole buffers is deflated whole, larger data
// through zlib (a stream for one file, chunks on several threads for an
// archive's entry): on both sides of the bound the ".gz" file, the
// one-entry zip and the archive (with AES entries too) pass the tools and
// unpack to the source.
TEST(WholeDeflate, BothSidesOfTheBoundPassTheTools) {
  if (!haveProgram("7z") || !haveProgram("unzip")) GTEST_SKIP() << "7z or unzip is not installed";
  const QString dir = makeTempDir();
  const QString src = dir + "/src/data.bin";
  for (const qint64 size : {WholeDeflateLimit - 1, WholeDeflateLimit + 1}) {
    SCOPED_TRACE(size);
    // Text with incompressible runs, so that deflate's blocks vary.
    QByteArray data = TextBytes(size);
    for (qint64 at = 0; at + 70000 < size; at += 3 << 20)
      data.replace(at, 70000, RandomBytes(70000, quint32(at >> 20)));
    writeFile(src, data);
    const QString out = dir + QStringLiteral("/%1").arg(size);

    const Backup gz = MakeBackup(src, out + ".gz", {coCompress, coVerify});
    ASSERT_EQ(gz.code, 0) << gz.message.toStdString();
    EXPECT_EQ(run("gzip", {"-t", out + ".gz"}).exitCode, 0);
    EXPECT_EQ(run("gzip", {"-dc", out + ".gz"}, {}, 600000).out, data);
    EXPECT_LT(gz.ratio, 500);

    const Backup one = MakeBackup(src, out + "-one.zip", {coZipCompress, coCompress, coVerify});
    ASSERT_EQ(one.code, 0) << one.message.toStdString();
    EXPECT_EQ(run("unzip", {"-tq", out + "-one.zip"}).exitCode, 0);
    EXPECT_EQ(run("unzip", {"-p", out + "-one.zip"}, {}, 600000).out, data);

    for (const QByteArray &password : {QByteArray(), Password}) {
      const QString name = out + (password.isEmpty() ? "-plain.zip" : "-aes.zip");
      {
        TZipWrite zip(name, dir + "/src", password, 3);
        zip.AddFile(src, true);
        zip.WriteDirectory();
      }
      const QStringList pass{"-p" + QString::fromUtf8(password)};
      const RunResult test = run("7z", QStringList{"t"} + pass << name, {}, 600000);
      EXPECT_EQ(test.exitCode, 0) << test.out.toStdString();
      EXPECT_TRUE(test.out.contains("Everything is Ok")) << test.out.toStdString();
      EXPECT_EQ(run("7z", QStringList{"x", "-so"} + pass << name, {}, 600000).out, data);
      if (password.isEmpty()) {
        EXPECT_EQ(run("unzip", {"-tq", name}).exitCode, 0);
      }
    }
  }
}

// Pieces deflated on their own (stored, fixed and dynamic blocks, empty
// ones, at every level) form one raw deflate stream: the gzip file around
// them passes gzip, which unpacks it to the data; no piece but the last has
// a final block, and each ends on a byte boundary as a sync flush does.
TEST(WholeDeflate, PiecesDeflatedApartFormOneStreamThatGzipReads) {
  const QString dir = makeTempDir();
  QByteArray data;
  QList<qsizetype> cuts;
  const auto add = [&](const QByteArray &piece) {
    data += piece;
    cuts << data.size();
  };
  add(TextBytes(1 << 20));
  add(RandomBytes(300000, 7));  // stored blocks
  add("abc");                   // a fixed block
  add(QByteArray());
  add(QByteArray(2 << 20, 'z'));
  add(TextBytes(70000) + RandomBytes(5000, 8) + TextBytes(123457));
  add(RandomBytes(1, 9));
  add(TextBytes(1 << 20));
  for (const TZCompressionLevel level : {zcNone, zcFastest, zcDefault, zcMax}) {
    SCOPED_TRACE(int(level));
    QByteArray stream;
    qsizetype from = 0;
    for (int i = 0; i < cuts.size(); ++i) {
      const bool last = i + 1 == cuts.size();
      QByteArray piece;
      ASSERT_TRUE(DeflatePiece(data.constData() + from, cuts[i] - from, level, last, piece)) << i;
      if (!last) {
        // The first block is not final; an empty stored block ends the piece.
        ASSERT_GE(piece.size(), 5);
        EXPECT_EQ(piece[0] & 1, 0) << i;
        EXPECT_EQ(piece.right(4), QByteArray("\0\0\xff\xff", 4)) << i;
      }
      stream += piece;
      from = cuts[i];
    }
    QByteArray gz("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    gz += stream;
    char trailer[8];
    qToLittleEndian<quint32>(UpdateCrc32(0, data.constData(), data.size()), trailer);
    qToLittleEndian<quint32>(quint32(data.size()), trailer + 4);
    gz += QByteArray(trailer, 8);
    const QString file = dir + QStringLiteral("/pieces-%1.gz").arg(int(level));
    writeFile(file, gz);
    const RunResult test = run("gzip", {"-t", file});
    EXPECT_EQ(test.exitCode, 0) << test.err.toStdString();
    EXPECT_TRUE(run("gzip", {"-dc", file}, {}, 600000).out == data);
  }
}

}  // namespace
