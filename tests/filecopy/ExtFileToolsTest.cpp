/*
 * Checks how gzip and encrypted-file headers are written, read back and measured, along with the
 * file name and checksum helpers. Most gzip tests build their bytes in memory, with WrittenHeader
 * for headers from the writer under test and GzWith for foreign or damaged ones, and hand them to
 * ReadGz, which gathers the reader's outputs in one GzHeader. Tests on whole files first store
 * such bytes in a temporary directory. A complete file is put together in the order header, body,
 * WriteGzTrailer, because the trailer call also goes back and fills in the sizes that the header
 * left at zero.
 */
#include "ExtFileTools.h"

#include "FileUtils.h"
#include "TestDataHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <vector>

namespace {

// The outputs of one ReadGzStreamHeader call and the stream position after it. The result starts
// at -1, a value no case expects, so an object that was never filled cannot pass for success or
// for a refusal.
struct GzHeader {
  int result = -1;
  QString name;
  quint32 time = 0;
  int mode = 0;
  qint64 csize = 0, usize = 0;
  qint64 pos = 0;
};

GzHeader ReadGz(const QByteArray &bytes) {
  QBuffer b;
  b.setData(bytes);
  b.open(QIODevice::ReadOnly);
  GzHeader h;
  h.result = ReadGzStreamHeader(&b, h.name, h.time, h.mode, h.csize, h.usize);
  // After a successful read this is the offset of the first byte of the compressed body, which the
  // tests compare with the header's length.
  h.pos = b.pos();
  return h;
}

QByteArray WrittenHeader(const QString &name, quint32 time, int mode) {
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  // EXPECT and not ASSERT: a fatal assertion of GoogleTest returns without a value and does not
  // compile in a function that returns one.
  EXPECT_EQ(WriteGzHeader(&b, name, time, mode), 0);
  return b.data();
}

// A gzip header with the given flags and extra field, a body and a trailer.
QByteArray GzWith(unsigned char flags, const QByteArray &extra, const QByteArray &rest) {
  // The fixed part is always ten bytes: three for signature and method, one for the flags, four
  // for the time (1234) and two zeros. Offsets in the tests below count on that.
  QByteArray h = QByteArray::fromHex("1f8b08") + char(flags) + Le32(1234) + '\0' + '\0';
  // The two length bytes belong to the extra field and exist only with flag 0x04; without it the
  // extra argument is ignored.
  if (flags & 0x04) h += Le16(quint16(extra.size())) + extra;
  return h + rest;
}

}  // namespace

TEST(ExtFileTools, GzHeaderBytesAreExact) {
  // Flags 0x0c announce an extra field and a name. The extra length 0x14 is 20: four bytes of
  // sub-field header (id 1, length 16) and two 8-byte sizes, still zero here because only the
  // trailer call knows them. Mode -1 means not encrypted and adds no "KD" sub-field.
  const QByteArray plain = WrittenHeader(QStringLiteral("a.txt"), 0x01020304, -1);
  EXPECT_EQ(plain.toHex(),
            QByteArray("1f8b080c04030201000014000100100000000000000000000000000000000000"
                       "612e74787400"));
  // An empty name drops flag 0x08 and the terminating zero. Mode 3 sets flag 0x20 and appends "KD"
  // with length 2 and value 3, six more bytes, so the extra length grows from 20 to 26 (0x1a).
  const QByteArray enc = WrittenHeader(QString(), 7, 3);
  EXPECT_EQ(enc.toHex(),
            QByteArray("1f8b08240700000000001a000100100000000000000000000000000000000000"
                       "4b4402000300"));
}

TEST(ExtFileTools, GzHeaderRoundTripsNamesAndModes) {
  const struct {
    QString name;
    int mode;
    unsigned char os;
  } cases[] = {
      {QStringLiteral("Ä-ñ.txt"), -1, 0},      // Windows-1252
      {QStringLiteral("日本語.txt"), 1, 11},   // beyond U+00FF: UTF-8
      {QStringLiteral("price €.txt"), 2, 11},  // € is above U+00FF
      {QString(), 3, 0},
  };
  for (const auto &c : cases) {
    QByteArray file = WrittenHeader(c.name, 99, c.mode);
    // Byte 9 records how the name is encoded: 0 when each character fits into one byte, 11 when
    // the name had to be written as UTF-8. The reader needs it to turn the bytes back into the
    // same name.
    EXPECT_EQ(static_cast<unsigned char>(file[9]), c.os) << c.name.toStdString();
    const qint64 headerSize = file.size();
    file += QByteArray(100, 'd');
    // The buffer works directly on the byte array, so the appended trailer and the patched sizes
    // show up in file, which is read again below.
    QBuffer b(&file);
    b.open(QIODevice::ReadWrite);
    // The trailer is written at the current position, so the stream has to stand behind the body
    // first.
    b.seek(file.size());
    ASSERT_EQ(WriteGzTrailer(&b, 0xCAFEBABE, 100, 5000000000LL), 0);
    // 32 is 10 fixed bytes, 2 for the extra length, 4 of sub-field header and 16 for the two
    // sizes. A caller that wants to append more must seek to the end itself.
    EXPECT_EQ(b.pos(), 32);  // left after the patched sizes
    const GzHeader h = ReadGz(file);
    EXPECT_EQ(h.result, 0);
    EXPECT_EQ(h.name, c.name);
    EXPECT_EQ(h.time, 99u);
    EXPECT_EQ(h.mode, c.mode);
    EXPECT_EQ(h.csize, 100);
    // 5000000000 does not fit into the 32-bit size of a gzip trailer, so getting it back whole
    // shows that it came from the 8-byte field in the header.
    EXPECT_EQ(h.usize, 5000000000LL);
    EXPECT_EQ(h.pos, headerSize);
    // The trailer holds the CRC and then only the low 32 bits of the size, both little-endian:
    // 5000000000 - 4294967296 = 705032704.
    EXPECT_EQ(file.right(8).toHex(), QByteArray("bebafeca") + Le32(quint32(5000000000LL)).toHex());
  }
}

TEST(ExtFileTools, ForeignGzHeadersAreMeasuredFromTheFile) {
  // No extra field, a name, a comment and a header CRC: sizes from the file.
  const QByteArray body = "deflatedata";
  // The explicit length 13 keeps the zeros inside the literal: five bytes of name and eight of
  // comment. "CC" takes the place of the two-byte header CRC, so the body begins at 10 + 13 + 2 =
  // 25. The compressed size is then what lies between there and the 8-byte trailer, 11 bytes, and
  // the size 77 is the trailer's last field.
  const QByteArray file =
      GzWith(0x08 | 0x10 | 0x02, {},
             QByteArray("n\xe4me\0comment\0", 13) + "CC" + body + Le32(1) + Le32(77));
  GzHeader h = ReadGz(file);
  EXPECT_EQ(h.result, 0);
  EXPECT_EQ(h.name, QStringLiteral("näme"));
  EXPECT_EQ(h.mode, -1);
  EXPECT_EQ(h.csize, body.size());
  EXPECT_EQ(h.usize, 77);
  EXPECT_EQ(h.pos, file.size() - body.size() - 8);

  // An unknown sub-field before 0x0001 is skipped.
  const QByteArray extra = QByteArray("XY") + Le16(3) + "abc" + QByteArray("\x01\x00", 2) +
                           Le16(16) + Le64(5) + Le64(9) + "KD" + Le16(2) + Le16(2);
  // The 13 bytes of rest are the 5 declared as compressed size plus 8 for a trailer. Flag 0x20 is
  // what makes the "KD" value count as the mode.
  h = ReadGz(GzWith(0x04 | 0x20, extra, QByteArray(13, 'x')));
  EXPECT_EQ(h.result, 0);
  EXPECT_EQ(h.csize, 5);
  EXPECT_EQ(h.usize, 9);
  EXPECT_EQ(h.mode, 2);
  // "KD" without the encryption flag: not encrypted.
  EXPECT_EQ(ReadGz(GzWith(0x04, extra, QByteArray(13, 'x'))).mode, -1);
}

// Two codes are told apart: 4 when the bytes run out while the header is being read, 8 when the
// bytes are there but make no valid header. In the case "extra beyond the file", left(10) cuts off
// the zero length that GzWith wrote, so that 60000 can take its place with only three bytes behind
// it.
TEST(ExtFileTools, MalformedGzHeadersAreRefused) {
  const struct {
    const char *what;
    QByteArray file;
    int result;
  } cases[] = {
      {"not gzip", QByteArray("PK\x03\x04 and more bytes here"), 8},
      {"empty", QByteArray(), 4},
      {"short", QByteArray::fromHex("1f8b08"), 4},
      {"sub-field longer than the field",
       GzWith(0x04, QByteArray("AB") + Le16(400) + "xx", QByteArray(20, 'x')), 8},
      // Claims two bytes more than follow it in the field: a reader that
      // forgot the four bytes of the sub-field's own header reads past.
      {"sub-field a little longer than the field",
       GzWith(0x04, QByteArray("AB") + Le16(4) + "xx", QByteArray(20, 'x')), 8},
      {"sub-field cut", GzWith(0x04, QByteArray("ABC"), QByteArray(20, 'x')), 8},
      {"extra beyond the file", GzWith(0x04, {}, {}).left(10) + Le16(60000) + "abc", 4},
      {"negative size",
       GzWith(0x04, QByteArray("\x01\x00", 2) + Le16(16) + Le64(~0ull) + Le64(1),
              QByteArray(20, 'x')),
       8},
      {"no room for the trailer", GzWith(0x08, {}, QByteArray("name\0abc", 8)), 8},
      {"name to the end", GzWith(0x08, {}, QByteArray(50, 'n')), 8},
  };
  for (const auto &c : cases) EXPECT_EQ(ReadGz(c.file).result, c.result) << c.what;
}

// A file's header is read from its first bytes at once and its trailer
// where it lies: whatever its header's length (around the bytes read at
// once) and whether it is whole, a file gives what its bytes give as a
// stream.
TEST(ExtFileTools, GzFileHeadersReadAsTheirBytes) {
  const QString dir = TestEnv::makeTempDir();
  std::vector<QByteArray> files;
  // The header takes 10 bytes, the name and its zero, so a name of 4085 makes exactly 4096 and its
  // neighbours end one byte before or after that.
  for (const int name : {1, 4084, 4085, 4086, 4087, 4095, 4100, 9000})
    files.push_back(
        GzWith(0x08, {}, QByteArray(name, 'n') + '\0' + "deflated" + Le32(1) + Le32(77)));
  // The sizes field says 5 although 4200 bytes follow. Which values come out is not fixed here,
  // only that both ways of reading agree.
  files.push_back(GzWith(0x04, QByteArray("\x01\x00", 2) + Le16(16) + Le64(5) + Le64(9),
                         QByteArray(4200, 'x')));
  files.push_back("not a gzip file");
  files.push_back(QByteArray());
  files.push_back(GzWith(0x08, {}, QByteArray(5000, 'n')));  // the name runs to the end
  files.push_back(GzWith(0x04, {}, {}).left(10) + Le16(60000) + "abc");
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const QString path = dir + QStringLiteral("/f%1.gz").arg(i);
    TestEnv::writeFile(path, files[i]);
    QByteArray bytes = files[i];
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    // Both are new in each round and are compared even when reading failed, so a refused file must
    // also leave the same values behind on both paths.
    TGzFileInfo fromStream, fromFile;
    const bool read = GetGzStreamInfo(&stream, fromStream);
    EXPECT_EQ(GetGzFileHeaderInfo(path, fromFile), read);
    EXPECT_EQ(fromFile.Filename, fromStream.Filename);
    EXPECT_EQ(fromFile.CSize, fromStream.CSize);
    EXPECT_EQ(fromFile.USize, fromStream.USize);
    EXPECT_EQ(fromFile.UnixTime, fromStream.UnixTime);
  }
}

TEST(ExtFileTools, GzInfoOfFiles) {
  const QString dir = TestEnv::makeTempDir();
  QByteArray file = WrittenHeader(QStringLiteral("doc.txt"), 1700000000, 1);
  file += QByteArray(40, 'e');
  QBuffer b(&file);
  b.open(QIODevice::ReadWrite);
  b.seek(file.size());
  // The arguments after the CRC are the compressed and the original size; the file info below must
  // give back 40 and 123.
  ASSERT_EQ(WriteGzTrailer(&b, 0, 40, 123), 0);
  TestEnv::writeFile(dir + "/doc.txt.gze", file);
  TGzFileInfo info;
  ASSERT_TRUE(GetGzFileInfo(dir + "/doc.txt.gze", info));
  EXPECT_EQ(info.Filename, QStringLiteral("doc.txt"));
  EXPECT_EQ(info.UnixTime, 1700000000u);
  EXPECT_EQ(info.Count, 1);
  EXPECT_EQ(info.CSize, 40);
  EXPECT_EQ(info.USize, 123);
  EXPECT_TRUE(info.Encrypted);
  EXPECT_EQ(info.EncMode, 1);
  EXPECT_NE(info.Attr, 0xFFFF);  // the file's attributes
  TestEnv::writeFile(dir + "/bad.gz", "not a gzip file at all");
  // Content that is no gzip gives false, while a file that cannot be opened throws. Callers have
  // to handle both.
  EXPECT_FALSE(GetGzFileInfo(dir + "/bad.gz", info));
  EXPECT_THROW(GetGzFileInfo(dir + "/missing.gz", info), EExtFileStreamError);
}

TEST(ExtFileTools, GzWriteErrorsGiveCodes) {
  // On Linux every write to this device fails for lack of space. Unbuffered makes the failure
  // appear in the write itself and not at a later flush; where the device cannot be opened, this
  // part is skipped.
  QFile full(QStringLiteral("/dev/full"));
  if (full.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    QString msg;
    EXPECT_EQ(WriteGzHeader(&full, QStringLiteral("x"), 0, -1, &msg), 0x107);
    EXPECT_FALSE(msg.isEmpty());
    EXPECT_EQ(WriteEncStreamHeader(&full, 1, 0, 0, &msg), 0x107);
  }
  QBuffer closed;
  // A device that is not open fails in the same way as a full one, and the message pointer may be
  // left out.
  EXPECT_EQ(WriteGzHeader(&closed, QStringLiteral("x"), 0, -1), 0x107);
}

TEST(ExtFileTools, EncHeaders) {
  // In these rows the fourth byte carries the mode in bits 3 and 4: 0x53 gives 2, 0x4a gives 1.
  // Ending in 3 it is followed by time and attributes (10 bytes in all), ending in 2 it stands
  // alone. Without time and attributes the header reports 0 and 0xFFFF.
  const struct {
    const char *what;
    QByteArray bytes;
    int mode;
    qint64 pos;
    quint32 time;
    quint16 attr;
  } cases[] = {
      {"10-byte form", QByteArray("KDE\x53", 4) + Le32(1700000000) + Le16(0x21) + "stream", 2, 10,
       1700000000, 0x21},
      {"4-byte form", QByteArray("KDE\x4a", 4) + "stream", 1, 4, 0, 0xFFFF},
      {"no signature", QByteArray("salt and data"), 0, 0, 0, 0xFFFF},
      {"wrong flag bits", QByteArray("KDE\x63", 4) + "xxxxxxxxxx", 0, 0, 0, 0xFFFF},
  };
  for (const auto &c : cases) {
    QBuffer b;
    b.setData(c.bytes);
    b.open(QIODevice::ReadOnly);
    // A value that no row expects, so the 0 for data without a signature must have been set by the
    // call.
    int mode = -5;
    TEncFileHeader h;
    ASSERT_TRUE(ReadEncStreamHeader(&b, mode, h)) << c.what;
    EXPECT_EQ(mode, c.mode) << c.what;
    // Data without a signature is no failure: the call returns true with mode 0 and the stream is
    // back at 0, so the bytes tested can still be read as data.
    EXPECT_EQ(b.pos(), c.pos) << c.what;
    EXPECT_EQ(h.UnixTime, c.time) << c.what;
    EXPECT_EQ(h.Attr, c.attr) << c.what;
  }
  QBuffer tiny;
  tiny.setData("KD");
  tiny.open(QIODevice::ReadOnly);
  int mode;
  TEncFileHeader h;
  // Only a stream too short for the four signature bytes makes the call fail.
  EXPECT_FALSE(ReadEncStreamHeader(&tiny, mode, h));

  QBuffer out;
  out.open(QIODevice::ReadWrite);
  ASSERT_EQ(WriteEncStreamHeader(&out, 3, 0x01020304, 0x0820), 0);
  EXPECT_EQ(out.data().toHex(), QByteArray("4b44455b040302012008"));
}

TEST(ExtFileTools, EncInfoOfFiles) {
  const QString dir = TestEnv::makeTempDir();
  // The original size is the file size less the header and a fixed overhead, 8 + 12 bytes for mode
  // 1 and 16 + 12 for mode 3. For the third row that is 31 - 4 - 20 = 7. With 19 bytes after the
  // header the overhead does not fit and the file is refused; with no mode in the signature the
  // size is unknown, -1.
  const struct {
    QByteArray bytes;
    bool ok;
    qint64 usize;
  } cases[] = {
      {QByteArray("KDE\x4b", 4) + Le32(5) + Le16(0x20) + QByteArray(8 + 12, 's'), true, 0},
      {QByteArray("KDE\x5b", 4) + Le32(5) + Le16(0x20) + QByteArray(16 + 12 + 1000, 's'), true,
       1000},
      {QByteArray("KDE\x4a", 4) + QByteArray(8 + 12 + 7, 's'), true, 7},  // 4-byte form
      {QByteArray("KDE\x43", 4) + Le32(5) + Le16(0x20) + QByteArray(30, 's'), true, -1},  // no mode
      {QByteArray("KDE\x4b", 4) + Le32(5) + Le16(0x20) + QByteArray(19, 's'), false,
       0},  // too short
      {QByteArray(40, 'x'), false, 0},
  };
  int i = 0;
  for (const auto &c : cases) {
    // The index is raised here, so a failure reported for f0.enc shows 1.
    const QString name = dir + QStringLiteral("/f%1.enc").arg(i++);
    TestEnv::writeFile(name, c.bytes);
    TGzFileInfo info;
    EXPECT_EQ(GetEncFileInfo(name, info), c.ok) << i;
    if (c.ok) {
      EXPECT_EQ(info.USize, c.usize) << i;
    }
  }
}

TEST(ExtFileTools, OemNames) {
  EXPECT_TRUE(IsOemName(QStringLiteral("Ärger.txt")));
  EXPECT_FALSE(IsOemName(QStringLiteral("price €")));
  // The OEM test accepts fewer characters than the ANSI test: this letter passes IsAnsiName but
  // not IsOemName, and AnsiToOemName turns its byte 0xe1 into a space.
  EXPECT_FALSE(IsOemName(QStringLiteral("á.txt")));
  EXPECT_TRUE(IsOemName(QStringLiteral("plain")));
  EXPECT_TRUE(IsAnsiName(QStringLiteral("á")));
  EXPECT_FALSE(IsAnsiName(QStringLiteral("€")));
  EXPECT_EQ(AnsiToOemName("\xc4\xdf\xa7\xb6\xe1\x80").toHex(), QByteArray("8ee11514"
                                                                          "2020"));
  // Several OEM bytes share one ANSI character: 0x14 and 0xf4 both give 0xb6, so the conversion
  // cannot be undone. The literal is split before "abc" because those letters are hex digits and
  // would be taken into the escape \xa6.
  EXPECT_EQ(OemToAnsiName("\x8e\xe1\x15\x14\xb3\xf4\xf5\x9f\xa6"
                          "abc")
                .toHex(),
            QByteArray("c4dfa7b6a6b6a7d7d7616263"));
}

TEST(ExtFileTools, SmallHelpers) {
  // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits. The next line gets
  // it in two steps, passing the first result on as the start value, as code that reads in blocks
  // does.
  EXPECT_EQ(UpdateCrc32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(UpdateCrc32(UpdateCrc32(0, "12345", 5), "6789", 4), 0xCBF43926u);
  const QString text = SysErrorText(2);
  EXPECT_TRUE(text.startsWith(QStringLiteral("System error: "))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("(0x00000002)"))) << text.toStdString();
  EXPECT_TRUE(IsGzFile(QStringLiteral("a/b.GZ")));
  EXPECT_FALSE(IsGzFile(QStringLiteral("a.gze")));
  EXPECT_TRUE(IsGzeFile(QStringLiteral("a.txt.gze")));
  EXPECT_TRUE(IsEncFile(QStringLiteral("x.Enc")));
  EXPECT_TRUE(IsZipFile(QStringLiteral("x.zip")));
  // The dot is part of the suffix that is tested, and case does not matter.
  EXPECT_FALSE(IsZipFile(QStringLiteral("zip")));
}
