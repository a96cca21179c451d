/*
 * Reads and writes the headers of gzip, .enc and zip files, and handles zip archives split over
 * several files. The header readers take an open stream, check signatures and lengths as they go,
 * and after a success leave the stream at the start of the data. The file-level functions open the
 * file, run such a reader and copy its findings into an info record. For gzip, the header is
 * written first with empty size fields, which the trailer writer fills in once the totals are
 * known. The split-archive functions get the number of segments from the end of the .zip, so they
 * handle that file last.
 */
#include "ExtFileTools.h"

#include "AesKeyMode.h"
#include "CodePages.h"
#include "ExtSysUtils.h"
#include "FileErrors.h"
#include "FileOpen.h"
#include "FileUtils.h"
#include "NativeNames.h"
#include "PathUtils.h"
#include "StreamIo.h"
#include "SysError.h"
#include "Translation.h"
#include "LongPathFileUtils.h"

#include <QDateTime>
#include <QThread>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <libdeflate.h>

namespace {

// Windows-1252 -> code page 437 for bytes 0x80-0xFF; 0x20 where CP437 has
// no such character (and for a few it has, which are kept out of OEM names).
const unsigned char AnsiToOemTable[128] = {
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0xAD, 0x9B, 0x9C, 0x20, 0x9D, 0x20, 0x15, 0x20, 0x20, 0x20, 0xAE, 0xAA, 0x20, 0x20, 0x20,
    0xF8, 0xF1, 0xFD, 0x20, 0x20, 0xE6, 0x14, 0x20, 0x20, 0x20, 0x20, 0xAF, 0xAC, 0xAB, 0x20, 0xA8,
    0x20, 0x20, 0x20, 0x20, 0x8E, 0x8F, 0x92, 0x80, 0x20, 0x90, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0xA5, 0x20, 0x20, 0x20, 0x20, 0x99, 0x20, 0x20, 0x20, 0x20, 0x20, 0x9A, 0x20, 0x20, 0xE1,
    0x85, 0x20, 0x83, 0x20, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0x20, 0xA4, 0x95, 0xA2, 0x93, 0x20, 0x94, 0xF6, 0x20, 0x97, 0xA3, 0x96, 0x81, 0x20, 0x20, 0x98,
};

// Code page 437 -> Windows-1252 for bytes 0x80-0xFF; 0xD7 where 1252 has no
// such character.
const unsigned char OemToAnsiTable[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0xD7, 0xD7,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xD7, 0xD7, 0xBF, 0xD7, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0xD7, 0xD7, 0xD7, 0xA6, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7,
    0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7,
    0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7,
    0xD7, 0xDF, 0xD7, 0xD7, 0xD7, 0xD7, 0xB5, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7,
    0xD7, 0xB1, 0xD7, 0xD7, 0xB6, 0xA7, 0xF7, 0xD7, 0xB0, 0xD7, 0xB7, 0xD7, 0xD7, 0xB2, 0xD7, 0xA0,
};

// Record signatures as Le32 reads them: the bytes 'P', 'K', 3, 4 give 0x04034B50.
constexpr quint32 LocalHeaderSig = 0x04034B50;
constexpr quint32 EndRecordSig = 0x06054B50;
constexpr quint32 Zip64LocatorSig = 0x07064B50;
constexpr quint32 Zip64EndRecordSig = 0x06064B50;
constexpr quint32 SplitMarkerSig = 0x08074B50;
constexpr int MaxNameBytes = 32768;  // longer stored names are cut when read

// Thrown inside the gzip header reader for a header that breaks its own rules.
struct MalformedHeader {};

// These take a byte pointer with no alignment needed, so header fields at odd offsets can be read
// directly.
quint16 Le16(const unsigned char *p) { return qFromLittleEndian<quint16>(p); }
quint32 Le32(const unsigned char *p) { return qFromLittleEndian<quint32>(p); }
quint64 Le64(const unsigned char *p) { return qFromLittleEndian<quint64>(p); }

// The pointer lasts only as long as the array. A temporary passed here may be used within the same
// expression, but its pointer must not be kept.
const unsigned char *Bytes(const QByteArray &b) {
  return reinterpret_cast<const unsigned char *>(b.constData());
}

// Callers index the result without checking its length, so they rely on ReadBuffer not returning
// normally after a short read.
QByteArray ReadExactly(QIODevice *Stream, qint64 Count) {
  QByteArray b(Count, Qt::Uninitialized);
  ReadBuffer(Stream, b.data(), Count);
  return b;
}

// Reads up to and past the next 0 byte (or to the end of the stream);
// returns at most MaxNameBytes of what came before it.
QByteArray ReadZeroTerminated(QIODevice *Stream) {
  QByteArray kept;
  char chunk[512];
  for (;;) {
    const qint64 n = Stream->read(chunk, sizeof chunk);
    if (n < 0) throw EReadError(Stream->errorString());
    if (n == 0) return kept;
    const char *zero = static_cast<const char *>(memchr(chunk, 0, size_t(n)));
    const qint64 used = zero ? zero - chunk : n;
    // Bytes over the limit are dropped, but reading goes on to the 0 byte, so that the stream
    // still ends up right behind the name.
    if (kept.size() < MaxNameBytes)
      kept.append(chunk, qMin<qint64>(used, MaxNameBytes - kept.size()));
    // With 512 bytes read and the 0 byte at index 10, used is 10 and the stream goes back by 501,
    // to the byte after the 0.
    if (zero) {
      // Give back what was read beyond the 0 byte.
      SeekStream(Stream, Stream->pos() - (n - used - 1));
      return kept;
    }
  }
}

// A packed file read for its header and trailer only: the first bytes come
// from one read, anything beyond them (the trailer) from a read at its
// place. Reading a header denies nobody anything: the file is opened
// without the share marks of the suite's streams, and never blocks in the
// open (a FIFO opens at once, and is then no regular file).
class THeadReader : public QIODevice {
 public:
  ~THeadReader() override {
    // Also closes a descriptor that Open got but then refused, for instance that of a directory.
    if (FFd >= 0) ::close(FFd);
  }
  // False when Path does not open as a regular file (a stream then names why).
  bool Open(const QString &Path) {
    FFd = ::open(EncodeFileName(Path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (FFd < 0 || fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FSize = st.st_size;
    FHead.resize(qsizetype(qMin<qint64>(FSize, HeadBytes)));
    qint64 got = 0;
    // A single pread may return less than asked, so it is repeated. An error or an early end only
    // shortens the head: readData then fetches the rest itself.
    while (got < FHead.size()) {
      const ssize_t n = ::pread(FFd, FHead.data() + got, size_t(FHead.size() - got), got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    FHead.resize(qsizetype(got));
    // Without buffering QIODevice does not read ahead, so pos() is the place of the bytes that
    // readData is asked for.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return FSize; }

 protected:
  // May return fewer bytes than asked at the edge of the head: 200 bytes wanted at 4000 with a
  // head of 4096 give 96, and the next call continues with pread. Since pread takes the offset,
  // the descriptor's own position plays no part.
  qint64 readData(char *Data, qint64 MaxSize) override {
    const qint64 at = pos();
    if (at < FHead.size()) {
      const qint64 n = qMin<qint64>(MaxSize, FHead.size() - at);
      memcpy(Data, FHead.constData() + at, size_t(n));
      return n;
    }
    for (;;) {
      const ssize_t n = ::pread(FFd, Data, size_t(MaxSize), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) setErrorString(SystemErrorMessage(LastWinError()));
      return n;
    }
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  // Enough for every header the suite writes, and most others.
  static constexpr qint64 HeadBytes = 4096;
  int FFd = -1;
  qint64 FSize = 0;
  QByteArray FHead;
};

void Skip(QIODevice *Stream, qint64 Count) {
  if (Count <= 0) return;
  const qint64 to = Stream->pos() + Count;
  // Checked here because a seek beyond the end of a file can succeed, and the damage would show
  // only at a later read.
  if (to > Stream->size()) throw EReadError(_("Stream read error"));
  SeekStream(Stream, to);
}

// Maps a write failure to the header writers' codes.
int WriteFailure(const std::exception &e, int Other, QString *SysErrMsg) {
  // Tested first because this type carries a system error code: a full disk gets its own result,
  // every other code gives the caller's Other. SysErrMsg may be null.
  if (auto *w = dynamic_cast<const EWriteFileStreamError *>(&e)) {
    if (SysErrMsg) *SysErrMsg = w->Message();
    return w->ErrorCode() == WinError::DiskFull ? FileError(errDiskFull) : Other;
  }
  if (auto *x = dynamic_cast<const Exception *>(&e)) {
    if (SysErrMsg) *SysErrMsg = x->Message();
    if (dynamic_cast<const EWriteError *>(&e)) return FileError(errDiskFull);  // a short write
  }
  // An exception of another family gives Other too, and leaves SysErrMsg as it was.
  return Other;
}

bool HasExtension(const QString &Name, const char *Ext) {
  return GetExtWithoutDot(Name).compare(QLatin1String(Ext), Qt::CaseInsensitive) == 0;
}

}  // namespace

// ------------------------------------------------ entry-name code pages

bool IsOemName(const QString &Name) {
  for (QChar c : Name) {
    const ushort u = c.unicode();
    if (u >= 0x100) return false;
    // The limit of 33 refuses the filler 0x20 and also 0x14 and 0x15, the control codes to which
    // the table maps the paragraph and section signs. An e with acute accent (0xE9) maps to 0x82
    // and passes.
    if (u >= 0x80 && AnsiToOemTable[u - 0x80] < 33) return false;
  }
  return true;
}

// Works byte for byte, so the length stays the same: 0xE9 becomes 0x82. A character that code page
// 437 lacks becomes a space and cannot be restored; IsOemName tells beforehand whether that would
// happen.
QByteArray AnsiToOemName(const QByteArray &Name) {
  QByteArray r = Name;
  for (char &c : r) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) c = char(AnsiToOemTable[u - 0x80]);
  }
  return r;
}

QByteArray OemToAnsiName(const QByteArray &Name) {
  QByteArray r = Name;
  for (char &c : r) {
    // Besides the upper half, the two control codes that AnsiToOemName can produce are turned
    // back: 0x15 to 0xA7 and 0x14 to 0xB6. Other bytes below 0x80 stay.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80)
      c = char(OemToAnsiTable[u - 0x80]);
    else if (u == 0x15)
      c = char(0xA7);
    else if (u == 0x14)
      c = char(0xB6);
  }
  return r;
}

// Looks only at the range of the characters, which does not prove that they exist in the ANSI code
// page; WriteGzHeader therefore also asks StringToAnsi whether the conversion was lossless.
bool IsAnsiName(const QString &Name) {
  for (QChar c : Name)
    if (c.unicode() >= 0x100) return false;
  return true;
}

// ------------------------------------------------------ system errors

QString SysErrorText(quint32 Code) {
  return SafeFormat(_("System error: %s"), {SystemErrorMessage(Code)});
}

QString LastSysErrorText() { return SysErrorText(LastWinError()); }

// ------------------------------------------------------- .gz and .gze

int ReadGzStreamHeader(QIODevice *Stream, QString &Name, quint32 &UnixTime, int &KeyMode,
                       qint64 &CSize, qint64 &USize, bool *SizeInHeader) {
  // Only Name, UnixTime and SizeInHeader are set on every path. KeyMode, CSize and USize may be
  // untouched or incomplete when the result is not 0.
  Name.clear();
  UnixTime = 0;
  if (SizeInHeader) *SizeInHeader = false;
  try {
    const QByteArray head = ReadExactly(Stream, 10);
    const unsigned char *h = Bytes(head);
    if (h[0] != 0x1F || h[1] != 0x8B) return errFileHeader;
    const unsigned char flags = h[3];
    UnixTime = Le32(h + 4);
    CSize = 0;
    USize = 0;
    int mode = 0;
    if (flags & 0x04) {
      // The whole extra field, then its sub-fields within it.
      const QByteArray extra = ReadExactly(Stream, Le16(Bytes(ReadExactly(Stream, 2))));
      const unsigned char *x = Bytes(extra);
      qsizetype at = 0, left = extra.size();
      // One or two stray bytes at the end of the field are tolerated; three cannot hold a
      // sub-field's id and length and make the header malformed.
      while (left > 2) {
        if (left < 4) throw MalformedHeader();
        const quint16 id = Le16(x + at), k = Le16(x + at + 2);
        if (k > left - 4) throw MalformedHeader();  // claims more than the field holds
        const unsigned char *data = x + at + 4;
        // The compressed size comes first here, as WriteGzHeader lays it out. The zip field with
        // the same id has the uncompressed size first.
        if (id == 0x0001 && k >= 16) {
          CSize = qint64(Le64(data));
          USize = qint64(Le64(data + 8));
          if (CSize < 0 || USize < 0) throw MalformedHeader();
        } else if (id == 0x444B && k >= 2) {  // "KD"
          mode = Le16(data);
        }
        at += 4 + k;
        left -= 4 + k;
      }
    }
    QByteArray name;
    // Name, comment and header checksum follow in this order, each only if its flag is set. All
    // must be consumed, even where the content is not used, because the data starts right after
    // them.
    if (flags & 0x08) name = ReadZeroTerminated(Stream);
    if (flags & 0x10) ReadZeroTerminated(Stream);
    if (flags & 0x02) Skip(Stream, 2);
    // The key mode from the extra field counts only if the encryption flag is set as well.
    KeyMode = (flags & 0x20) ? mode : akPlain;
    // Any other system than Windows writes UTF-8, or on Linux the name's
    // own bytes: kept as they are.
    Name = h[9] != 0 ? DecodeFileName(name) : AnsiToString(name);

    const qint64 pos = Stream->pos(), size = Stream->size();
    if (size - pos < 8) throw MalformedHeader();  // no room for the trailer
    // A size of 0 means that none was stored, so all between header and trailer is taken as data:
    // a file of 1000 bytes with the header ending at 48 gives 944.
    if (CSize == 0) CSize = size - pos - 8;
    if (SizeInHeader) *SizeInHeader = USize != 0;
    // Without a stored size the last four bytes of the file are used, which hold the size modulo
    // 2^32 only; SizeInHeader tells the caller which it got. The stream then returns to the start
    // of the data.
    if (USize == 0) {
      SeekStream(Stream, size - 4);
      USize = Le32(Bytes(ReadExactly(Stream, 4)));
      SeekStream(Stream, pos);
    }
    return 0;
  } catch (const MalformedHeader &) {
    return errFileHeader;
  } catch (const std::exception &) {
    return errReadFile;
  }
}

qint64 GzInflateLimit(qint64 CSize, qint64 USize, bool SizeInHeader) {
  // The size from a trailer is only known modulo 2^32. The limit is the largest size with that
  // remainder which CSize bytes could unpack to, at no more than 1032 to 1 plus a small allowance.
  // For CSize 10,000,000 and USize 5, most is 10,320,001,024, two whole wraps fit, and the limit
  // is 8,589,934,597.
  if (SizeInHeader || USize < 0) return USize;
  constexpr qint64 wrap = qint64(1) << 32;
  constexpr qint64 maxGrowth = 1032;
  const qint64 most = CSize > std::numeric_limits<qint64>::max() / maxGrowth
                          ? std::numeric_limits<qint64>::max() - wrap
                          : CSize * maxGrowth + 1024;
  // Small files end here: 100 packed bytes give at most 104,224, less than one wrap, so USize
  // stands.
  if (most <= USize) return USize;
  return USize + (most - USize) / wrap * wrap;
}

bool GetGzStreamInfo(QIODevice *Stream, TGzFileInfo &Info) {
  Info.Count = 1;
  // 0xFFFF stands for unknown attributes, as a gzip header has none; GetGzFileInfo replaces it
  // with those of the file itself.
  Info.Attr = 0xFFFF;
  if (ReadGzStreamHeader(Stream, Info.Filename, Info.UnixTime, Info.EncMode, Info.CSize,
                         Info.USize) != 0)
    return false;
  Info.Encrypted = GzEnciphered(Info.EncMode);
  return true;
}

bool GetGzFileHeaderInfo(const QString &FileName, TGzFileInfo &Info) {
  THeadReader head;
  if (head.Open(MakeXlPath(FileName))) return GetGzStreamInfo(&head, Info);
  TExtFileStream file(MakeXlPath(FileName), fmOpenRead | fmShareDenyNone);
  return GetGzStreamInfo(&file, Info);
}

bool GetGzFileInfo(const QString &FileName, TGzFileInfo &Info) {
  if (!GetGzFileHeaderInfo(FileName, Info)) return false;
  const int attr = FileGetAttrXL(FileName);
  // A negative value means that the attributes could not be read; Info then keeps 0xFFFF and the
  // call still succeeds.
  if (attr >= 0) Info.Attr = quint16(attr);
  return true;
}

int WriteGzHeader(QIODevice *Dest, const QString &Name, quint32 UnixTime, int KeyMode,
                  QString *SysErrMsg) {
  bool lossless = false;
  QByteArray name = StringToAnsi(Name, &lossless);
  // This byte tells ReadGzStreamHeader how to decode the name: 0 for the ANSI code page, anything
  // else for the file system's encoding. It must change together with the bytes of the name.
  unsigned char os = 0;
  if (!IsAnsiName(Name) || !lossless) {
    name = EncodeFileName(Name);  // the bytes of a name that is no text as they are
    os = 11;
  }
  const bool encrypted = GzEnciphered(KeyMode);
  unsigned char flags = 0x04;
  if (!Name.isEmpty()) flags |= 0x08;
  if (encrypted) flags |= 0x20;
  // The extra length always counts what is written: 20, plus 6 for the
  // key-mode sub-field, so readers find the name right after it.
  const quint16 xlen = encrypted ? 26 : 20;
  // Ten fixed bytes, the extra length at 10, the size sub-field at 12 with its two sizes at 16 to
  // 31, and the key mode at 32 if encrypted. That makes 32 or 38 bytes before the name. The sizes
  // stay 0, which readers take as not stored, until WriteGzTrailer fills them in.
  QByteArray h(12 + xlen, '\0');
  unsigned char *p = reinterpret_cast<unsigned char *>(h.data());
  p[0] = 0x1F;
  p[1] = 0x8B;
  p[2] = 8;
  p[3] = flags;
  qToLittleEndian<quint32>(UnixTime, p + 4);
  p[9] = os;
  qToLittleEndian<quint16>(xlen, p + 10);
  p[12] = 0x01;
  qToLittleEndian<quint16>(16, p + 14);
  if (encrypted) {
    p[32] = 'K';
    p[33] = 'D';
    qToLittleEndian<quint16>(2, p + 34);
    qToLittleEndian<quint16>(quint16(KeyMode), p + 36);
  }
  // An empty name is left out entirely, terminator included, to match the flag not set above.
  if (!Name.isEmpty()) h += name + '\0';
  try {
    WriteBuffer(Dest, h.constData(), h.size());
  } catch (const std::exception &e) {
    return WriteFailure(e, FileError(errWriteFile), SysErrMsg);
  }
  return 0;
}

int WriteGzTrailer(QIODevice *Dest, quint32 Crc, qint64 CTotal, qint64 UTotal, qint64 HeaderPos,
                   QString *SysErrMsg) {
  // Dest must stand at the end of the packed data, since the checksum and length go there before
  // the seek back. HeaderPos is where WriteGzHeader began, and its size fields lie 16 bytes
  // further on. Afterwards the stream stands inside the header, not at its end.
  try {
    unsigned char t[8];
    qToLittleEndian<quint32>(Crc, t);
    // Cut to 32 bits as the format demands: 5,368,709,120 is stored as 1,073,741,824. The full
    // value goes into the header.
    qToLittleEndian<quint32>(quint32(UTotal), t + 4);
    WriteBuffer(Dest, t, 8);
    unsigned char sizes[16];
    qToLittleEndian<qint64>(CTotal, sizes);
    qToLittleEndian<qint64>(UTotal, sizes + 8);
    SeekStream(Dest, HeaderPos + 16);
    WriteBuffer(Dest, sizes, 16);
  } catch (const std::exception &e) {
    return WriteFailure(e, FileError(errWriteFile), SysErrMsg);
  }
  return 0;
}

// Start with 0 and pass each result on to the next block. An empty block must not reach libdeflate
// with a null buffer, which would give the start value 0 and lose the sum so far.
quint32 UpdateCrc32(quint32 Crc, const void *Buffer, qint64 Len) {
  // libdeflate's CRC-32 (the same sums as zlib's) runs several times faster.
  return Len > 0 ? libdeflate_crc32(Crc, Buffer, size_t(Len)) : Crc;
}

// ---------------------------------------------------------------- .enc

namespace {

bool HasEncSignature(const unsigned char *b) {
  // Three bits of the fourth byte are free: bits 3 and 4 hold the key mode and bit 0 says that
  // time and attributes follow. For key mode 3 the writer stores 0x5B, which masks to 0x42.
  return b[0] == 'K' && b[1] == 'D' && b[2] == 'E' && (b[3] & ~0x19) == 0x42;
}

}  // namespace

bool ReadEncStreamHeader(QIODevice *Stream, int &KeyMode, TEncFileHeader &Header) {
  Header.UnixTime = 0;
  Header.Attr = 0xFFFF;
  try {
    const qint64 start = Stream->pos();
    const QByteArray sig = ReadExactly(Stream, 4);
    const unsigned char *b = Bytes(sig);
    memcpy(Header.Signature, b, 4);
    KeyMode = (b[3] >> 3) & akMask;
    // A missing signature is no failure: the stream goes back to where it was and the result is
    // true, with akNone and a zeroed signature. Callers that need a real header must check
    // Signature, as GetEncFileInfo does.
    if (!HasEncSignature(b)) {
      KeyMode = akNone;
      memset(Header.Signature, 0, 4);
      SeekStream(Stream, start);
    } else if (b[3] & 0x01) {
      // Present only if bit 0 is set: four bytes of time and two of attributes. Otherwise the
      // header ends after four bytes and the defaults from above remain.
      const QByteArray rest = ReadExactly(Stream, 6);
      Header.UnixTime = Le32(Bytes(rest));
      Header.Attr = Le16(Bytes(rest) + 4);
    }
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

bool GetEncFileInfo(const QString &FileName, TGzFileInfo &Info) {
  TExtFileStream file(MakeXlPath(FileName), fmOpenRead | fmShareDenyNone);
  int mode = 0;
  TEncFileHeader header;
  if (!ReadEncStreamHeader(&file, mode, header) || header.Signature[0] != 'K') return false;
  const qint64 headerSize = file.pos();
  // The salt's length depends on the key mode; 0 marks a mode for which the data size is not
  // worked out here.
  const int salt = mode == 1 ? 8 : mode == 2 ? 12 : mode == 3 ? 16 : 0;
  // Header, salt, verifier (2) and authentication code (10) around the data.
  const qint64 size = file.size() - headerSize - salt - 12;
  // Negative when the file is too short for its own framing. With key mode 3, a 10-byte header and
  // 1000 bytes in all, 1000 - 10 - 16 - 12 leaves 962.
  if (size < 0) return false;
  Info.UnixTime = header.UnixTime;
  Info.Attr = header.Attr;
  Info.USize = salt ? size : -1;
  return true;
}

int WriteEncStreamHeader(QIODevice *Dest, int KeyMode, quint32 UnixTime, quint16 Attr,
                         QString *SysErrMsg) {
  // Bit 0 of 0x43 announces the time and attributes that are always written here, so this header
  // has ten bytes.
  unsigned char h[10] = {'K', 'D', 'E', static_cast<unsigned char>(0x43 + 8 * (KeyMode & akMask))};
  qToLittleEndian<quint32>(UnixTime, h + 4);
  qToLittleEndian<quint16>(Attr, h + 8);
  try {
    WriteBuffer(Dest, h, 10);
  } catch (const std::exception &e) {
    return WriteFailure(e, FileError(errEncryption), SysErrMsg);
  }
  return 0;
}

// ----------------------------------------------------------------- zip

bool ReadZipLocalHeader(QIODevice *Stream, TZipFileInfo &Info) {
  try {
    const QByteArray head = ReadExactly(Stream, 30);
    const unsigned char *h = Bytes(head);
    if (Le32(h) != LocalHeaderSig) return false;
    Info.Flag = Le16(h + 6);
    Info.Method = Le16(h + 8);
    // Date in the upper half and time in the lower, the packed DOS form that DosTimeToUnixTime is
    // given later.
    Info.TimeStamp = quint32(Le16(h + 12)) << 16 | Le16(h + 10);
    Info.Crc = Le32(h + 14);
    // The raw 32-bit values are kept apart because 0xFFFFFFFF in them decides below which sizes
    // the zip64 field holds.
    const quint32 csize = Le32(h + 18), usize = Le32(h + 22);
    Info.CSize = csize;
    Info.USize = usize;
    Info.KeyMode = akNone;
    Info.AesVersion = 0;
    Info.AesMethod = 0;
    const QByteArray name = ReadExactly(Stream, Le16(h + 26));
    Info.RawName = name;
    Info.Filename =
        (Info.Flag & 0x800) ? QString::fromUtf8(name) : AnsiToString(OemToAnsiName(name));
    const QByteArray extra = ReadExactly(Stream, Le16(h + 28));
    const unsigned char *x = Bytes(extra);
    qsizetype at = 0;
    // Unlike in the gzip reader, a broken extra field does not fail the header: the walk stops and
    // what was found so far stays.
    while (extra.size() - at >= 4) {
      const quint16 tag = Le16(x + at), k = Le16(x + at + 2);
      at += 4;
      if (k > extra.size() - at) break;  // claims more than remains
      const unsigned char *data = x + at;
      if (tag == 0x0001) {
        // The zip64 field holds only the sizes marked 0xFFFFFFFF, the uncompressed one first. With
        // both marked, the compressed size is at offset 8; with that one alone, at 0.
        int used = 0;
        if (usize == 0xFFFFFFFFu && k >= 8) {
          Info.USize = qint64(Le64(data));
          used = 8;
        }
        if (csize == 0xFFFFFFFFu && k >= used + 8) Info.CSize = qint64(Le64(data + used));
      } else if (tag == 0x9901 && k >= 5) {
        // The AES field has the version at 0, a vendor id at 2, the key strength at 4 and the real
        // compression method at 5.
        Info.KeyMode = data[4];
        Info.AesVersion = Le16(data);
        if (k >= 7) Info.AesMethod = Le16(data + 5);
      }
      at += k;
    }
    // Sizes beyond 2^63 - 1 cannot be real and would read as negative.
    return Info.CSize >= 0 && Info.USize >= 0;
  } catch (const std::exception &) {
    return false;
  }
}

qint64 ReadZipEndRecord(QIODevice *Stream) {
  try {
    const qint64 size = Stream->size();
    // The end record is looked for only in the last 22 bytes, so an archive with a comment behind
    // it gives -1.
    if (size < 22) return -1;
    SeekStream(Stream, size - 22);
    const QByteArray end = ReadExactly(Stream, 22);
    const unsigned char *e = Bytes(end);
    if (Le32(e) != EndRecordSig) return -1;
    qint64 count = -1;
    // A field filled with ones means that the real value is in the zip64 end record. Its locator
    // lies in the 20 bytes before this record and gives the offset.
    if (Le32(e + 16) != 0xFFFFFFFFu && Le32(e + 12) != 0xFFFFFFFFu && Le16(e + 10) != 0xFFFF) {
      count = Le16(e + 10);
    } else {
      if (size < 22 + 20) return -1;
      SeekStream(Stream, size - 22 - 20);
      const QByteArray loc = ReadExactly(Stream, 20);
      if (Le32(Bytes(loc)) != Zip64LocatorSig) return -1;
      const quint64 offset = Le64(Bytes(loc) + 8);
      if (offset > quint64(size - 22 - 20 - 56)) return -1;
      SeekStream(Stream, qint64(offset));
      const QByteArray rec = ReadExactly(Stream, 56);
      if (Le32(Bytes(rec)) != Zip64EndRecordSig) return -1;
      count = qint64(Le64(Bytes(rec) + 32));
      if (count < 0) return -1;
    }
    // Back to the first local header, which GetZipFileInfo reads next from the same stream.
    SeekStream(Stream, 0);
    return count;
  } catch (const std::exception &) {
    return -1;
  }
}

int GetZipFileInfo(const QString &FileName, TGzFileInfo &Info) {
  if (!FileExistsXL(FileName)) return 2;
  // The result is 0 for a single entry whose flag has bit 0x80, 1 for any other archive with a
  // readable first entry, and 2 for one that is empty or cannot be read. With 2, Info may already
  // be partly overwritten.
  int result = 2;
  try {
    TExtFileStream file(MakeXlPath(FileName), fmOpenRead | fmShareDenyNone);
    Info.UnixTime = quint32(QDateTime::currentSecsSinceEpoch());
    Info.Count = ReadZipEndRecord(&file);
    TZipFileInfo entry;
    if (Info.Count > 0 && ReadZipLocalHeader(&file, entry)) {
      Info.Filename = entry.Filename;
      Info.UnixTime = quint32(DosTimeToUnixTime(int(entry.TimeStamp)));
      Info.Encrypted = entry.Flag & 1;
      Info.CSize = entry.CSize;
      Info.USize = entry.USize;
      Info.EncMode = entry.KeyMode;
      result = Info.Count == 1 && (entry.Flag & 0x80) ? 0 : 1;
    }
  } catch (const std::exception &) {
    return 2;
  }
  if (result == 2) return 2;
  const int attr = FileGetAttrXL(FileName);
  if (attr >= 0) Info.Attr = quint16(attr);
  return result;
}

bool ZipCopyExists(const QString &Name) {
  TGzFileInfo info;
  // An archive that is readable but gives 1, such as one with several entries, does not count.
  return GetZipFileInfo(Name + QStringLiteral(".zip"), info) == 0;
}

bool GetZipNameEncryption(const QString &FileName, int &KeyMode) {
  KeyMode = akPlain;
  // The first entry of a split archive lies in its first segment, not in the .zip itself, which
  // holds the end.
  const QString first =
      GetZipSegmentCount(FileName) > 0 ? GetZipSegmentName(FileName, 0) : MakeXlPath(FileName);
  try {
    TExtFileStream file(first, fmOpenRead | fmShareDenyNone);
    unsigned char marker[4];
    // A split archive may begin with a four-byte marker before the first local header. If it is
    // not there, the bytes read belong to the header and are given back.
    if (ReadFull(&file, marker, 4) != 4 || Le32(marker) != SplitMarkerSig) SeekStream(&file, 0);
    TZipFileInfo entry;
    if (!ReadZipLocalHeader(&file, entry)) return false;
    KeyMode = entry.KeyMode;
    // False may also mean that nothing could be read; KeyMode is then still akPlain.
    return entry.Flag & 0x100;
  } catch (const std::exception &) {
    return false;
  }
}

// -------------------------------------------------------- split archives

namespace {

// The segment count of the open archive Fd (0 where it has none, or its end
// record cannot be read).
int SegmentCountOf(int Fd) {
  struct stat st {};
  if (::fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const qint64 size = st.st_size;
  if (size < 22) return 0;
  // Room for the end record (22) and the zip64 locator before it (20), fetched in one read. A file
  // of 30 bytes fills only 30 and its end record starts at index 8.
  unsigned char tail[42];
  const qint64 want = qMin<qint64>(size, 42);
  if (::pread(Fd, tail, size_t(want), off_t(size - want)) != want) return 0;
  const unsigned char *e = tail + want - 22;
  if (Le32(e) != EndRecordSig) return 0;
  if (Le32(e + 16) == 0xFFFFFFFFu || Le32(e + 12) == 0xFFFFFFFFu || Le16(e + 10) == 0xFFFF) {
    if (want < 42 || Le32(tail) != Zip64LocatorSig) return 0;
    // The locator counts all parts, the .zip included, hence the 1 taken off. The plain end record
    // instead has the number of its own disk, counted from 0. For .z01, .z02 and .zip that is 3 -
    // 1 here and 2 below.
    const quint32 disks = Le32(tail + 16);
    return disks > 0 && disks < 0x10000 ? int(disks - 1) : 0;
  }
  return Le16(e + 4);
}

int SegmentCountOfOpened(int Fd) {
  // Takes over Fd and closes it. A failed open arrives as a negative value and counts as no
  // segments, so a missing file looks like an archive that is not split.
  if (Fd < 0) return 0;
  const int n = SegmentCountOf(Fd);
  ::close(Fd);
  return n;
}

}  // namespace

int GetZipSegmentCount(const QString &FileName) {
  return SegmentCountOfOpened(
      ::open(EncodeFileName(MakeXlPath(FileName)).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

int GetZipSegmentCountAt(int Dir, const QString &Name) {
  // Name is looked up relative to the open directory Dir, and a symbolic link in its place is not
  // followed but gives 0.
  return SegmentCountOfOpened(::openat(Dir, EncodeFileName(Name).constData(),
                                       O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
}

QString GetZipSegmentName(const QString &FileName, int Index) {
  // Index counts from 0 and the extension from 1, with at least two digits: 0 gives .z01, 9 gives
  // .z10 and 99 gives .z100.
  return MakeXlPath(SetFileExtension(
      FileName,
      QStringLiteral("z") + QStringLiteral("%1").arg(Index + 1, 2, 10, QLatin1Char('0'))));
}

qint64 GetSplitZipSize(const QString &FileName) {
  if (!FileExistsXL(FileName)) return 0;
  qint64 total = GetFileSizeXL(FileName);
  const int n = GetZipSegmentCount(FileName);
  for (int i = 0; i < n; ++i) total += GetFileSizeXL(GetZipSegmentName(FileName, i));
  return total;
}

quint32 DeleteSplitZip(const QString &FileName, int Count) {
  if (!FileExistsXL(FileName)) return 0;
  // A negative Count means that the archive is asked. This has to come before any deletion, as the
  // number is stored in the .zip.
  if (Count < 0) Count = GetZipSegmentCount(FileName);
  for (int i = 0; i < Count; ++i) {
    const QString segment = GetZipSegmentName(FileName, i);
    // Segments already gone are skipped. As the .zip goes last, a call that failed halfway can be
    // repeated and still finds the count.
    if (!FileExistsXL(segment, false)) continue;
    if (const int err = DeleteFileXL(segment, false)) return quint32(err);
  }
  return quint32(DeleteFileXL(MakeXlPath(FileName), false));
}

quint32 CopySplitZip(const QString &SourceName, const QString &DestName) {
  if (!FileExistsXL(SourceName)) return WinError::FileNotFound;
  const int n = GetZipSegmentCount(SourceName);
  try {
    // Segments first, the .zip last. A failure ends the copying but leaves the parts already
    // copied at the destination.
    for (int i = 0; i < n; ++i)
      CopyFileWithTimeXL(GetZipSegmentName(SourceName, i), GetZipSegmentName(DestName, i), -1,
                         262144);
    CopyFileWithTimeXL(MakeXlPath(SourceName), MakeXlPath(DestName), -1, 262144);
  } catch (const ECopyError &e) {
    return e.ErrorCode();
  }
  return 0;
}

quint32 RenameSplitZip(const QString &SourceName, const QString &DestName, int Wait) {
  if (!FileExistsXL(SourceName)) return WinError::FileNotFound;
  const int n = GetZipSegmentCount(SourceName);
  // Wait is in seconds and is spread over 25 pauses: 5 gives 200 ms each.
  const unsigned long pause = Wait > 0 ? unsigned(Wait) * 1000 / 25 : 0;
  int attempts = 0;
  // The last round, with i equal to n, moves the .zip itself. After an error the parts moved
  // before it keep their new names.
  for (int i = 0; i <= n; ++i) {
    const QString from = i < n ? GetZipSegmentName(SourceName, i) : MakeXlPath(SourceName);
    const QString to = i < n ? GetZipSegmentName(DestName, i) : MakeXlPath(DestName);
    for (;;) {
      const int err = MoveFileXL(from, to);
      ++attempts;
      if (err == 0) break;
      // Attempts are counted over all parts together, so there are at most 25 pauses and the whole
      // call sleeps no longer than Wait.
      if (Wait <= 0 || attempts >= 26) return quint32(err);
      QThread::msleep(pause);
    }
  }
  return 0;
}

// ------------------------------------------------------ extension tests

bool IsGzFile(const QString &Name) { return HasExtension(Name, "gz"); }
// The whole extension is compared, without regard to case, so a .gze file is not also a .gz file.
bool IsGzeFile(const QString &Name) { return HasExtension(Name, "gze"); }
bool IsEncFile(const QString &Name) { return HasExtension(Name, "enc"); }
bool IsZipFile(const QString &Name) { return HasExtension(Name, "zip"); }
