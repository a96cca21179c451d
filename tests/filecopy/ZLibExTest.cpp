/*
 * Runs data through the compressing and decompressing zlib streams and checks the bytes,
 * positions, progress reports and errors that come out. Compress and Inflate make the round trip
 * in memory, as raw deflate data unless a test passes other window bits. Tests about seeking,
 * limits or failures drive a stream directly, over a QBuffer, a full disk or a device that runs
 * out of room. Read and Seek report errors by exceptions, while the inherited QIODevice calls read
 * and write return -1, and both ways are checked.
 */
#include "ZLibEx.h"

#include "TestDataHelpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

namespace {

// Negative window bits make zlib write bare deflate data; 15 adds the zlib header and checksum.
// Both sides must use the same value.
QByteArray Compress(const QByteArray &data, int windowBits = -15,
                    TZCompressionLevel level = zcDefault) {
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  TZCompressionStream z(&out, level, windowBits);
  z.Write(data.constData(), data.size());
  // Without Finish the tail still held by zlib and the output buffer would be missing from the
  // result.
  z.Finish();
  return out.data();
}

// Reads from the current position of src until Read gives nothing more, so a caller must rewind a
// device it has just written. Exceptions from Read pass through to the test.
QByteArray Inflate(QIODevice *src, qint64 length = 0, int windowBits = -15) {
  TZDecompressionStream z(src, length, windowBits);
  QByteArray result;
  char buf[10000];
  for (qint64 n; (n = z.Read(buf, sizeof buf)) > 0;) result.append(buf, n);
  return result;
}

// A device that accepts a number of bytes, then fails every write.
class FailingDevice : public QIODevice {
 public:
  explicit FailingDevice(qint64 room) : FRoom(room) { open(QIODevice::WriteOnly); }
  qint64 readData(char *, qint64) override { return -1; }
  qint64 writeData(const char *, qint64 len) override {
    if (FRoom <= 0) return -1;
    // The write that crosses the limit is short rather than refused: with room for 3, a write of
    // 10 returns 3 and the next returns -1.
    const qint64 n = qMin(len, FRoom);
    FRoom -= n;
    return n;
  }

 private:
  qint64 FRoom;
};

}  // namespace

TEST(ZLibEx, RoundTripsRawAndZlibFramedData) {
  const QByteArray inputs[] = {QByteArray(), QByteArray("x"), TextBytes(300000),
                               RandomBytes(65536, 1), RandomBytes(200001, 2)};
  for (const QByteArray &data : inputs) {
    for (int bits : {-15, 15}) {
      const QByteArray packed = Compress(data, bits);
      QBuffer in;
      in.setData(packed);
      in.open(QIODevice::ReadOnly);
      EXPECT_EQ(Inflate(&in, 0, bits), data) << data.size() << " " << bits;
      if (bits == 15) {
        // zlib's own one-shot decoder agrees with the framed form.
        QByteArray out(data.size() + 1, '\0');
        // uncompress takes the available room in outLen and leaves the decoded length there. The
        // spare byte lets a result one byte too long show up in the comparison.
        uLongf outLen = uLongf(out.size());
        ASSERT_EQ(
            uncompress(reinterpret_cast<Bytef *>(out.data()), &outLen,
                       reinterpret_cast<const Bytef *>(packed.constData()), uLong(packed.size())),
            Z_OK);
        EXPECT_EQ(out.left(qsizetype(outLen)), data);
      }
    }
  }
}

TEST(ZLibEx, EmptyInputGivesAValidEmptyStream) {
  const QByteArray packed = Compress(QByteArray());
  // One final bit, two type bits and the 7-bit end-of-block code make 10 bits, padded to two
  // bytes.
  EXPECT_EQ(packed, QByteArray::fromHex("0300"));  // one final empty fixed block
}

TEST(ZLibEx, FullBuffersGoOutDuringWriteAndTheRestOnFinish) {
  // Random bytes do not shrink, so the output is sure to overfill the stream's buffer before
  // Finish.
  const QByteArray data = RandomBytes(3 * 65536, 3);
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  TZCompressionStream z(&out, zcDefault, -15);
  int reports = 0;
  z.OnProgress = [&](QObject *sender) {
    EXPECT_EQ(sender, &z);
    ++reports;
  };
  z.Write(data.constData(), data.size());
  // Only whole buffers went out so far; zlib still holds the rest.
  EXPECT_GE(reports, 1);
  // One report goes with each full buffer, so the count times the buffer size is exactly what the
  // device holds.
  EXPECT_EQ(out.size(), reports * qint64(TCustomZStream::BufferSize));
  // The position counts uncompressed bytes taken in, not bytes written to the device.
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soCurrent), data.size());
  const int before = reports;
  z.Finish();
  EXPECT_GT(reports, before);
  EXPECT_GT(out.size(), data.size());  // incompressible: stored blocks plus framing
  // The rate is the percentage saved, so it turns negative when the output outgrows the input.
  EXPECT_LT(z.CompressionRate(), 0.0f);
  out.seek(0);
  EXPECT_EQ(Inflate(&out), data);
}

TEST(ZLibEx, CompressionRateAndLevels) {
  const QByteArray text = TextBytes(100000);
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  TZCompressionStream z(&out, zcMax, -15);
  // With no input yet the rate is 0 instead of a division by zero.
  EXPECT_EQ(z.CompressionRate(), 0.0f);
  z.Write(text.constData(), text.size());
  z.Finish();
  EXPECT_GT(z.CompressionRate(), 80.0f);
  EXPECT_GT(Compress(text, -15, zcNone).size(), text.size());  // stored, not deflated
  EXPECT_LT(Compress(text, -15, zcMax).size(), Compress(text, -15, zcFastest).size());
}

TEST(ZLibEx, OnlySeekingByZeroFromCurrentIsAllowedWhileCompressing) {
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  TZCompressionStream z(&out, zcDefault, -15);
  z.Write("abcdef", 6);
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soCurrent), 6);
  EXPECT_THROW(z.Seek(1, TSeekOrigin::soCurrent), EZCompressionError);
  // Six bytes are in, so offset 0 from the beginning would be a real move back; only asking for
  // the position is allowed.
  EXPECT_THROW(z.Seek(0, TSeekOrigin::soBeginning), EZCompressionError);
  char c;
  EXPECT_EQ(z.read(&c, 1), -1);
  try {
    z.Seek(1, TSeekOrigin::soCurrent);
  } catch (const EZCompressionError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Invalid ZStream operation!"));
  }
}

TEST(ZLibEx, BoundedInflateLeavesTheSourceRightAfterTheCompressedData) {
  const QByteArray data = TextBytes(150000);
  const QByteArray packed = Compress(data);
  QBuffer in;
  in.setData(QByteArray("HEAD") + packed + QByteArray("TRAILER-AND-MORE"));
  in.open(QIODevice::ReadOnly);
  in.seek(4);
  // The allowance reaches 8 bytes into the trailer, so the stream may fetch "TRAILER-" together
  // with the last compressed bytes.
  const qint64 limit = packed.size() + 8;  // more than the deflate data
  TZDecompressionStream z(&in, limit, -15);
  QByteArray got;
  char buf[4096];
  for (qint64 n; (n = z.Read(buf, sizeof buf)) > 0;) {
    got.append(buf, n);
    EXPECT_LE(in.pos(), 4 + limit);  // never reads beyond the allowed bytes
  }
  EXPECT_EQ(got, data);
  EXPECT_TRUE(z.StreamEnded());
  // Input fetched past the end of the deflate data is given back, so whoever reads the source next
  // starts exactly at the trailer.
  EXPECT_EQ(in.pos(), 4 + packed.size());
  EXPECT_EQ(in.read(7), QByteArray("TRAILER"));
}

TEST(ZLibEx, InputEndingEarlyGivesFewerBytesWithoutFailing) {
  const QByteArray data = RandomBytes(300000, 4);
  const QByteArray packed = Compress(data);
  QBuffer in;
  in.setData(packed.left(packed.size() / 2));
  in.open(QIODevice::ReadOnly);
  // The limit is larger than what the source holds, so it is the source that runs out, not the
  // allowance.
  TZDecompressionStream z(&in, packed.size() * 2, -15);
  const QByteArray got = [&] {
    QByteArray r;
    char buf[65536];
    for (qint64 n; (n = z.Read(buf, sizeof buf)) > 0;) r.append(buf, n);
    return r;
  }();
  EXPECT_LT(got.size(), data.size());
  EXPECT_EQ(got, data.left(got.size()));
  // A cut stream and a complete one both end with a read of nothing; StreamEnded is what tells
  // them apart.
  EXPECT_FALSE(z.StreamEnded());
}

TEST(ZLibEx, AnotherUserMovingTheSourceDoesNotDisturbReading) {
  const QByteArray data = TextBytes(400000);
  QBuffer in;
  in.setData(Compress(data));
  in.open(QIODevice::ReadOnly);
  TZDecompressionStream z(&in, 0, -15);
  QByteArray got;
  char buf[1000];
  for (qint64 n; (n = z.Read(buf, sizeof buf)) > 0;) {
    // The bytes are appended first because the foreign read below reuses buf. The stream has to
    // keep its own source position, or its next refill would start at byte 10.
    got.append(buf, n);
    in.seek(0);  // someone else reads the same stream
    in.read(buf, 10);
  }
  EXPECT_EQ(got, data);
}

TEST(ZLibEx, DecompressionSeeks) {
  const QByteArray data = TextBytes(100000);
  QBuffer in;
  in.setData(Compress(data));
  in.open(QIODevice::ReadOnly);
  TZDecompressionStream z(&in, 0, -15);
  char buf[100];
  ASSERT_EQ(z.Read(buf, 100), 100);
  // 100 bytes already read plus 500 skipped gives 600, counted in uncompressed bytes.
  EXPECT_EQ(z.Seek(500, TSeekOrigin::soCurrent), 600);
  ASSERT_EQ(z.Read(buf, 10), 10);
  EXPECT_EQ(QByteArray(buf, 10), data.mid(600, 10));
  EXPECT_EQ(z.Seek(20000, TSeekOrigin::soBeginning), 20000);
  ASSERT_EQ(z.Read(buf, 10), 10);
  EXPECT_EQ(QByteArray(buf, 10), data.mid(20000, 10));
  // Deflate data does not state its uncompressed size, so the stream must inflate to the end to
  // answer.
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soEnd), data.size());
  // Starting over gives the whole data again.
  EXPECT_EQ(z.Seek(0, TSeekOrigin::soBeginning), 0);
  QByteArray again;
  char big[8192];
  for (qint64 n; (n = z.Read(big, sizeof big)) > 0;) again.append(big, n);
  EXPECT_EQ(again, data);
  // The position is now at the end; going back is refused here, although a return to the very
  // beginning worked above.
  EXPECT_THROW(z.Seek(-1, TSeekOrigin::soCurrent), EZDecompressionError);
  EXPECT_THROW(z.Seek(5, TSeekOrigin::soEnd), EZDecompressionError);
  EXPECT_EQ(z.write("x", 1), -1);
}

TEST(ZLibEx, DamagedDataRaisesDataError) {
  QByteArray packed = Compress(TextBytes(50000));
  packed[10] = char(packed[10] ^ 0xFF);
  packed[11] = char(packed[11] ^ 0x55);
  QBuffer in;
  // 0x07 is binary 111: the final-block bit and then type 3. Inflate refuses it at the first byte,
  // whatever the changed bytes further on would do.
  in.setData(QByteArray(1, '\x07') + packed);  // 0x07: reserved block type
  in.open(QIODevice::ReadOnly);
  TZDecompressionStream z(&in, 0, -15);
  char buf[1000];
  try {
    while (z.Read(buf, sizeof buf) > 0) {
    }
    FAIL() << "no error";
  } catch (const EZDecompressionError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("data error"));
  }
  // Through the QIODevice interface the error is -1 with its text.
  in.seek(0);
  // A new stream is made because the first has already failed; it starts at the rewound source
  // position.
  TZDecompressionStream z2(&in, 0, -15);
  EXPECT_EQ(z2.read(buf, sizeof buf), -1);
  EXPECT_EQ(z2.errorString(), QStringLiteral("data error"));
}

TEST(ZLibEx, AStreamThatNeedsADictionaryFailsInsteadOfLooping) {
  z_stream s{};
  ASSERT_EQ(deflateInit(&s, 6), Z_OK);
  const char dict[] = "some dictionary";
  // The dictionary must be set before the first deflate call; the zlib header then announces that
  // the reader needs it.
  deflateSetDictionary(&s, reinterpret_cast<const Bytef *>(dict), sizeof dict);
  unsigned char in[] = "dictionary dictionary", out[200];
  s.next_in = in;
  s.avail_in = sizeof in;
  s.next_out = out;
  s.avail_out = sizeof out;
  ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  QBuffer src;
  src.setData(reinterpret_cast<const char *>(out), qsizetype(s.total_out));
  deflateEnd(&s);
  src.open(QIODevice::ReadOnly);
  // Window bits 15 are needed here, since raw deflate data has no header that could ask for a
  // dictionary.
  TZDecompressionStream z(&src, 0, 15);
  char buf[100];
  EXPECT_THROW(z.Read(buf, sizeof buf), EZDecompressionError);
}

TEST(ZLibEx, WriteErrorWhileFinishingIsReported) {
  // A file on a full disk: the error carries Windows error 112.
  QFile full(QStringLiteral("/dev/full"));
  // Unbuffered, so the device's error appears at the write itself and not later in QFile's own
  // buffer. Where /dev/full cannot be opened this part is skipped.
  if (full.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    TZCompressionStream z(&full, zcDefault, -15);
    z.Write("small", 5);  // stays in the buffer
    try {
      z.Finish();
      ADD_FAILURE() << "finishing on a full disk succeeded";
    } catch (const EWriteFileStreamError &e) {
      EXPECT_EQ(e.ErrorCode(), 112u);
      EXPECT_TRUE(e.Message().contains(QStringLiteral("(0x00000070)"))) << e.what();
    }
  }
  // Any other device: the short write raises.
  FailingDevice dev(3);
  TZCompressionStream z(&dev, zcDefault, -15);
  const QByteArray data = RandomBytes(1000, 5);
  // 1000 bytes do not fill the buffer, so the device is first written to in Finish, where it takes
  // 3 bytes and comes up short.
  z.Write(data.constData(), data.size());
  EXPECT_THROW(z.Finish(), EWriteError);
  // The QIODevice interface gives -1 when a full buffer cannot be written.
  FailingDevice dev2(0);
  // zcNone stores the data unshrunk, so 200000 bytes must overflow the buffer during the write,
  // without any Finish.
  TZCompressionStream z2(&dev2, zcNone, -15);
  const QByteArray big = RandomBytes(200000, 6);
  EXPECT_EQ(z2.write(big), -1);
}

// Inflate may have consumed the last compressed byte while output is still
// pending: a full buffer, then one byte and the end of the stream, with no
// input left. The read that follows must still give them.
TEST(ZLibEx, OutputPendingAfterTheLastInputIsNotLost) {
  // The block repeats within deflate's 32 KiB window, so after the first copy a few input bytes
  // expand to a great deal of output.
  const QByteArray block = RandomBytes(4096, 9);
  for (qint64 size : {qint64(262144) * 15 + 100, qint64(262144) * 17 + 1, qint64(262144) * 18 + 2,
                      qint64(262144) * 19 + 1}) {
    QByteArray data;
    while (data.size() < size)
      data += block.left(std::min<qint64>(block.size(), size - data.size()));
    const QByteArray packed = Compress(data);
    QBuffer in;
    in.setData(packed);
    in.open(QIODevice::ReadOnly);
    TZDecompressionStream z(&in, packed.size(), -15);
    QByteArray got;
    QByteArray buf(262144, Qt::Uninitialized);
    qint64 n = 0;
    // The loop stops at the first short read, so output held back there would be lost. For 262144
    // * 17 + 1 bytes, 17 reads are full and the 18th must return the single last byte.
    do {
      n = z.Read(buf.data(), buf.size());
      got.append(buf.constData(), n);
    } while (n == buf.size());
    EXPECT_EQ(got.size(), data.size()) << size;
    // Compared as a bool so that a failure does not print megabytes of data.
    EXPECT_TRUE(got == data) << size;
    EXPECT_TRUE(z.StreamEnded()) << size;
  }
}
