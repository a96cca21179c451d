// Header readers, inflate and decryption fed damaged and hostile input:
// valid files with bytes changed, cut short or lengthened, and plain noise.
// Whatever they get, they must end, stay inside the data and report an
// error instead of crashing (run under the sanitizers by make test-asan).
#include "AesLib.h"
#include "ExtFileTools.h"
#include "TestDataHelpers.h"
#include "ZLibEx.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QtEndian>
#include <random>

namespace {

// Encrypts in memory under the fixed password "fuzz". Every reader below that decrypts must use
// the same password, or an undamaged seed would no longer give orOk.
QByteArray Encrypt(const QByteArray &data, int mode) {
  QBuffer src, out;
  src.setData(data);
  src.open(QIODevice::ReadOnly);
  out.open(QIODevice::ReadWrite);
  TEncryption enc("fuzz", mode, 4096);
  EXPECT_EQ(enc.EncryptStreamEx(&src, &out, false), orOk);
  return out.data();
}

// ".gz" and ".gze" files as the writer makes them.
QByteArray OurGz(const QString &name, const QByteArray &data, int mode) {
  // A negative mode gives a plain gzip file, and modes 1 to 3 give an encrypted one. The data is
  // deflated before it is encrypted, since encrypted bytes no longer compress.
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  EXPECT_EQ(WriteGzHeader(&out, name, 1700000000, mode), 0);
  // Taken behind the header, so that the size in the trailer counts the body alone, including
  // whatever the encryption adds to it.
  const qint64 start = out.pos();
  const QByteArray body = mode < 0 ? RawDeflate(data) : Encrypt(RawDeflate(data), mode);
  out.write(body);
  // Encrypted files get 0 in place of the CRC.
  EXPECT_EQ(WriteGzTrailer(&out, mode < 0 ? UpdateCrc32(0, data.constData(), data.size()) : 0,
                           out.pos() - start, data.size()),
            0);
  return out.data();
}

// A gzip file of another tool: extra field with a foreign sub-field, name,
// comment and header CRC.
QByteArray ForeignGz(const QByteArray &data) {
  const QByteArray extra = QByteArray("XY") + Le16(3) + "abc";
  // The flag byte is 0x1E: extra field, name, comment and header CRC, which must follow in just
  // that order. The name and comment need the explicit length 13 (4 + 1 + 7 + 1), because a plain
  // literal would end at the first zero. "HC" fills the place of the header CRC without being
  // computed, so a reader has to step over it.
  return QByteArray::fromHex("1f8b08") + char(0x04 | 0x08 | 0x10 | 0x02) + Le32(5) + '\0' + '\3' +
         Le16(quint16(extra.size())) + extra + QByteArray("name\0comment\0", 13) + "HC" +
         RawDeflate(data) + Le32(UpdateCrc32(0, data.constData(), data.size())) +
         Le32(quint32(data.size()));
}

QByteArray OurEnc(const QByteArray &data, int mode, bool shortForm) {
  // The fourth byte holds both mode and form: mode 2 in the long form gives 0x42 + 16 + 1 = 0x53,
  // mode 1 in the short form 0x4A. The long form adds 4 + 2 bytes, so the encrypted data starts at
  // offset 10 instead of 4.
  QByteArray head = QByteArray("KDE") + char(0x42 + 8 * mode + (shortForm ? 0 : 1));
  if (!shortForm) head += Le32(77) + Le16(0x20);
  return head + Encrypt(data, mode);
}

// A one-entry zip: local header with ZIP64 and AES fields, data, central
// directory record, ZIP64 end record and locator, end record.
QByteArray Zip() {
  const QByteArray name = "dir/entry.txt";
  const QByteArray data = "stored entry data";
  // Two sub-fields of 20 and 11 bytes. The ZIP64 one holds the real sizes, and the AES one holds
  // strength 3 and the real method 0 (stored).
  const QByteArray extra = Le16(0x0001) + Le16(16) + Le64(quint64(data.size())) +
                           Le64(quint64(data.size())) + Le16(0x9901) + Le16(7) + Le16(2) + "AE" +
                           char(3) + Le16(0);
  // Both 32-bit sizes are 0xFFFFFFFF, which sends the reader to the ZIP64 field for them. Method
  // 99 likewise refers it to the AES field.
  QByteArray zip = Le32(0x04034B50) + Le16(45) + Le16(0x0881) + Le16(99) + Le16(0x6000) +
                   Le16(0x5821) + Le32(UpdateCrc32(0, data.constData(), data.size())) +
                   Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF) + Le16(quint16(name.size())) +
                   Le16(quint16(extra.size())) + name + extra + data;
  // Offsets here feed the end records: the local part takes 30 + 13 + 31 + 17 = 91 bytes and the
  // directory 46 + 13 = 59, so the ZIP64 end record starts at 150.
  const qint64 central = zip.size();
  zip += Le32(0x02014B50) + QByteArray(24, '\1') + Le16(quint16(name.size())) + Le16(0) + Le16(0) +
         QByteArray(12, '\0') + name;
  const qint64 centralSize = zip.size() - central;
  const qint64 zip64End = zip.size();
  // 44 is the length of the record behind its signature and this size field: 56 - 12.
  zip += Le32(0x06064B50) + Le64(44) + Le16(45) + Le16(45) + Le32(0) + Le32(0) + Le64(1) + Le64(1) +
         Le64(quint64(centralSize)) + Le64(quint64(central));
  zip += Le32(0x07064B50) + Le32(0) + Le64(quint64(zip64End)) + Le32(1);
  // The counts, size and offset are all at their maximum, so the real values can only come through
  // the locator from the ZIP64 record.
  zip += Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(0xFFFF) + Le16(0xFFFF) + Le32(0xFFFFFFFF) +
         Le32(0xFFFFFFFF) + Le16(0);
  return zip;
}

// Draws all its choices from one seeded generator, so a failing input comes up again when the same
// test binary is rerun.
class Mutator {
 public:
  explicit Mutator(quint32 seed) : FGen(seed) {}

  // Gives 0 to n - 1. n must be above 0, as the remainder by zero is undefined.
  int Below(int n) { return int(FGen() % quint32(n)); }

  // Changes a few bytes, cuts, lengthens or fills with hostile values.
  QByteArray Mutate(QByteArray b) {
    const int steps = 1 + Below(4);
    for (int s = 0; s < steps; ++s) {
      // Chosen anew in each step because earlier steps change the length. An empty array gets 0,
      // which also avoids Below(0).
      const int at = b.isEmpty() ? 0 : Below(int(b.size()));
      switch (Below(7)) {
        case 0:
        case 1:
          if (!b.isEmpty()) b[at] = char(Below(256));
          break;
        case 2:
          // Flips exactly one bit, so the byte really changes, while the random value above may
          // equal the old one.
          if (!b.isEmpty()) b[at] = char(b[at] ^ (1 << Below(8)));
          break;
        // Keeps the first "at" bytes. With 0 nothing is left, and the following steps have to cope
        // with an empty array.
        case 3: b.truncate(at); break;
        case 4: b.insert(at, QByteArray(1 + Below(16), char(Below(2) ? 0xFF : 0x00))); break;
        case 5:  // a length field that claims everything or nothing
          // Needs two bytes from "at" on: with 10 bytes, 8 is the last offset that is written and
          // 9 is skipped.
          if (at + 2 <= b.size()) qToLittleEndian<quint16>(Below(2) ? 0xFFFF : 0, b.data() + at);
          break;
        default: b += RandomBytes(Below(64), FGen()); break;
      }
    }
    return b;
  }

  QByteArray Noise() { return RandomBytes(Below(200), FGen()); }

 private:
  std::mt19937 FGen;
};

// The order matters: the tests below take 0 to 3 as gzip files, 4 and 5 as encrypted files and 6
// as the zip.
QList<QByteArray> Seeds() {
  const QByteArray text = TextBytes(3000);
  return {OurGz(QStringLiteral("name.txt"), text, -1),
          OurGz(QStringLiteral("名前.txt"), text, 1),
          OurGz(QString(), QByteArray(), 3),
          ForeignGz(text),
          OurEnc(text, 2, false),
          OurEnc(QByteArray("x"), 1, true),
          Zip()};
}

// Runs every reader over one input; fails the test on a broken rule.
void ReadEverything(const QByteArray &input) {
  // A failed ASSERT leaves only this function, so the caller has to ask HasFatalFailure() before
  // it goes on.
  const qint64 size = input.size();
  QBuffer b;
  b.setData(input);
  b.open(QIODevice::ReadOnly);

  QString name;
  quint32 time = 0;
  int mode = 0;
  qint64 csize = 0, usize = 0;
  const int r = ReadGzStreamHeader(&b, name, time, mode, csize, usize);
  ASSERT_TRUE(r == 0 || r == 4 || r == 8) << r;
  if (r == 0) {
    const qint64 data = b.pos();
    ASSERT_GE(data, 10);
    ASSERT_LE(data, size - 8);  // the trailer fits behind the header
    ASSERT_GE(csize, 0);
    ASSERT_GE(usize, 0);
    ASSERT_GE(mode, -1);
    // The data part, bounded by the header's size, inflates or fails, and ends.
    try {
      if (mode < 0) {
        TZDecompressionStream z(&b, csize, -15);
        char buf[4096];
        qint64 total = 0;
        for (qint64 n; (n = z.Read(buf, sizeof buf)) > 0;) {
          total += n;
          // Deflate expands at most about 1032 times, so inputs of a few thousand bytes stay well
          // below 16 MiB. Reaching it means the stream keeps producing output.
          ASSERT_LT(total, 1 << 24) << "inflate does not end";
        }
      } else {
        // A damaged header may name a mode outside 1 to 3. Mode 1 then stands in, so the
        // decryption still runs over the data.
        TEncryption dec("fuzz", mode >= 1 && mode <= 3 ? mode : 1, 4096);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        const TOpResult result = dec.DecryptStreamEx(&b, &sink, csize, false);
        ASSERT_TRUE(result == orOk || result == orError);
        ASSERT_LE(sink.size(), size);
      }
    } catch (const EZLibError &) {
    } catch (const EStreamError &) {
    }
  }

  b.seek(0);
  TEncFileHeader header;
  if (ReadEncStreamHeader(&b, mode, header)) {
    // 4 and 10 are the ends of the short and the long header; at 0 the whole input goes to the
    // decryption.
    ASSERT_TRUE(b.pos() == 0 || b.pos() == 4 || b.pos() == 10) << b.pos();
    ASSERT_TRUE(mode >= 0 && mode <= 3) << mode;
    TEncryption dec("fuzz", mode == 0 ? 1 : mode, 4096);
    const TOpResult result = dec.DecryptStreamEx(&b, nullptr, size - b.pos(), false);
    ASSERT_TRUE(result == orOk || result == orError);
  }

  b.seek(0);
  TZipFileInfo entry;
  if (ReadZipLocalHeader(&b, entry)) {
    ASSERT_LE(b.pos(), size);
    ASSERT_GE(entry.CSize, 0);
    ASSERT_GE(entry.USize, 0);
  }
  // Called without a seek, wherever the local header reader stopped. On success it must leave the
  // buffer at 0, ready for the first local header.
  const qint64 entries = ReadZipEndRecord(&b);
  ASSERT_GE(entries, -1);
  if (entries >= 0) {
    ASSERT_EQ(b.pos(), 0);
  }
}

}  // namespace

TEST(ExtFileToolsFuzz, TheSeedsAreReadWhole) {
  // The fuzzing below starts from files every reader accepts.
  const QList<QByteArray> seeds = Seeds();
  for (int i = 0; i < 4; ++i) {
    QBuffer b;
    b.setData(seeds[i]);
    b.open(QIODevice::ReadOnly);
    TGzFileInfo info;
    EXPECT_TRUE(GetGzStreamInfo(&b, info)) << i;
  }
  for (int i = 4; i < 6; ++i) {
    QBuffer b;
    b.setData(seeds[i]);
    b.open(QIODevice::ReadOnly);
    int mode = 0;
    TEncFileHeader header;
    ASSERT_TRUE(ReadEncStreamHeader(&b, mode, header));
    TEncryption dec("fuzz", mode, 4096);
    EXPECT_EQ(dec.DecryptStreamEx(&b, nullptr, seeds[i].size() - b.pos(), false), orOk) << i;
  }
  QBuffer zip;
  zip.setData(seeds[6]);
  zip.open(QIODevice::ReadOnly);
  // Has to come before the local header is read, which relies on the position 0 this call leaves.
  EXPECT_EQ(ReadZipEndRecord(&zip), 1);
  TZipFileInfo entry;
  ASSERT_TRUE(ReadZipLocalHeader(&zip, entry));
  EXPECT_EQ(entry.Filename, QStringLiteral("dir/entry.txt"));
  // 17 can only come from the ZIP64 field, and the key mode 3 below from the strength byte of the
  // AES field.
  EXPECT_EQ(entry.USize, 17);
  EXPECT_EQ(entry.KeyMode, 3);
}

TEST(ExtFileToolsFuzz, DamagedAndHostileHeadersEndWithAResult) {
  const QList<QByteArray> seeds = Seeds();
  Mutator m(20240601);
  for (int i = 0; i < 6000; ++i) {
    // Every tenth input is pure noise, 600 of the 6000; the others are damaged seeds taken in
    // turn.
    const QByteArray input = i % 10 == 9 ? m.Noise() : m.Mutate(seeds[i % seeds.size()]);
    ReadEverything(input);
    // Stops at the first broken rule and prints the input as hex, so that it can be replayed
    // alone.
    if (HasFatalFailure()) {
      ADD_FAILURE() << "input " << i << ": " << input.toHex().toStdString();
      return;
    }
  }
}

TEST(ExtFileToolsFuzz, DamagedFilesGiveResultsNotFailures) {
  const QString dir = TestEnv::makeTempDir();
  const QList<QByteArray> seeds = Seeds();
  Mutator m(7);
  for (int i = 0; i < 300; ++i) {
    const QByteArray input = m.Mutate(seeds[i % seeds.size()]);
    // Gzip, encrypted and zip seeds all go under this one name, so each reader also meets the
    // formats it isn't meant for.
    const QString file = dir + QStringLiteral("/f.zip");
    TestEnv::writeFile(file, input);
    TGzFileInfo info;
    const int zip = GetZipFileInfo(file, info);
    EXPECT_TRUE(zip >= 0 && zip <= 2) << i;
    EXPECT_GE(GetZipSegmentCount(file), 0) << i;
    int mode = 0;
    // The result is ignored on purpose of the check: mode must stay at -1 or above whether or not
    // the call succeeds.
    GetZipNameEncryption(file, mode);
    EXPECT_GE(mode, -1) << i;
    if (GetEncFileInfo(file, info)) {
      EXPECT_GE(info.USize, -1) << i;
    }
    if (GetGzFileInfo(file, info)) {
      EXPECT_GE(info.CSize, 0) << i;
    }
  }
}
