/*
 * Wraps zlib's deflate and inflate as unbuffered QIODevices on top of another device, with one
 * buffer for the compressed side. Compression collects output there and writes it out when full;
 * decompression refills it from the device and inflates straight into the caller's memory. The
 * device position is saved after a transfer and restored before the next, so other code may move
 * the device in between. Finish must follow the last Write, because it produces the tail of the
 * stream; the destructor calls it too but drops std::exception errors.
 */
#include "ZLibEx.h"

#include "Translation.h"

#include <algorithm>
#include <limits>

namespace {

const char *const InvalidOperation = N_("Invalid ZStream operation!");

int ZLevel(TZCompressionLevel Level) {
  switch (Level) {
    case zcNone: return 0;
    case zcFastest: return 1;
    case zcMax: return 9;
    default: return Z_DEFAULT_COMPRESSION;
  }
}

// Negative zlib results raise; Z_BUF_ERROR (no progress possible at the
// moment) is accepted inside the loops.
int CCheck(int Code) {
  if (Code < 0 && Code != Z_BUF_ERROR) throw EZCompressionError(ZLibErrorText(Code));
  return Code;
}

int DCheck(int Code) {
  // A zlib stream that asks for a preset dictionary cannot be read: it
  // would never make progress.
  if (Code == Z_NEED_DICT) throw EZDecompressionError(ZLibErrorText(Z_DATA_ERROR));
  // Z_BUF_ERROR passes because inflate also returns it when it merely lacks input or output space,
  // which ReadPart sorts out itself.
  if (Code < 0 && Code != Z_BUF_ERROR) throw EZDecompressionError(ZLibErrorText(Code));
  return Code;
}

}  // namespace

QString ZLibErrorText(int Code) {
  switch (Code) {
    case Z_ERRNO: return _("file error");
    case Z_STREAM_ERROR: return _("stream error");
    case Z_DATA_ERROR: return _("data error");
    case Z_MEM_ERROR: return _("insufficient memory");
    case Z_BUF_ERROR: return _("buffer error");
    case Z_VERSION_ERROR: return _("incompatible version");
    default: return QString();
  }
}

// ---------------------------------------------------------------- common

TCustomZStream::TCustomZStream(QIODevice *Stream) : FStream(Stream), FBuffer(new char[BufferSize]) {
  FStreamStartPos = FStream->isSequential() ? 0 : FStream->pos();
  FStreamPos = FStreamStartPos;
}

TCustomZStream::~TCustomZStream() = default;

// The device may have been moved since the last transfer, so the next one must go back to
// FStreamPos first. A sequential device has no position and is left alone.
void TCustomZStream::RestoreStreamPos() {
  if (!FStream->isSequential() && FStream->pos() != FStreamPos) SeekStream(FStream, FStreamPos);
}

// The progress callback runs for sequential devices as well; just the position is skipped for
// them.
void TCustomZStream::StoreStreamPos() {
  if (!FStream->isSequential()) FStreamPos = FStream->pos();
  if (OnProgress) OnProgress(this);
}

// ----------------------------------------------------------- compression

TZCompressionStream::TZCompressionStream(QIODevice *Dest, TZCompressionLevel CompressionLevel,
                                         int WindowBits)
    : TCustomZStream(Dest) {
  FZStream.next_out = reinterpret_cast<Bytef *>(FBuffer.get());
  FZStream.avail_out = BufferSize;
  CCheck(deflateInit2(&FZStream, ZLevel(CompressionLevel), Z_DEFLATED, WindowBits, 8,
                      Z_DEFAULT_STRATEGY));
  FInitialized = true;
  open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TZCompressionStream::~TZCompressionStream() {
  try {
    Finish();
  } catch (const std::exception &) {
    // Nothing can be reported from a destructor; owners call Finish().
  }
  if (FInitialized) deflateEnd(&FZStream);
}

// The output window is reset after the write, so deflate goes on at the start of an emptied
// buffer.
void TZCompressionStream::FlushBuffer(qint64 Count) {
  RestoreStreamPos();
  WriteBuffer(FStream, FBuffer.get(), Count);
  FZStream.next_out = reinterpret_cast<Bytef *>(FBuffer.get());
  FZStream.avail_out = BufferSize;
  StoreStreamPos();
}

qint64 TZCompressionStream::Write(const void *Buffer, qint64 Count) {
  if (FFinished) throw EZCompressionError(_(InvalidOperation));
  const Bytef *p = static_cast<const Bytef *>(Buffer);
  qint64 left = Count;
  // zlib counts input in 32 bits per call: hand over large buffers in parts.
  while (left > 0) {
    // 2.5 GiB, for example, goes in as parts of 1, 1 and 0.5 GiB.
    const uInt part = uInt(std::min<qint64>(left, 1 << 30));
    FZStream.next_in = const_cast<Bytef *>(p);
    FZStream.avail_in = part;
    while (FZStream.avail_in > 0) {
      CCheck(deflate(&FZStream, Z_NO_FLUSH));
      // A full buffer must be emptied before the next deflate call: without output space deflate
      // takes no input, CCheck accepts the resulting Z_BUF_ERROR, and this loop would not end.
      // Output short of a full buffer stays in memory until later.
      if (FZStream.avail_out == 0) FlushBuffer(BufferSize);
    }
    p += part;
    left -= part;
  }
  return Count;
}

void TZCompressionStream::Finish() {
  if (FFinished) return;
  // Set before the work, so that after an exception here the destructor does not try to finish the
  // stream again.
  FFinished = true;
  FZStream.next_in = nullptr;
  FZStream.avail_in = 0;
  for (;;) {
    const int r = CCheck(deflate(&FZStream, Z_FINISH));
    if (r == Z_STREAM_END) break;
    if (FZStream.avail_out == 0) {
      FlushBuffer(BufferSize);
    } else if (r == Z_BUF_ERROR) {
      break;  // nothing more to produce
    }
  }
  // The last block is usually partly filled: with 40 bytes used, avail_out is BufferSize - 40 and
  // 40 bytes are written.
  const qint64 filled = BufferSize - qint64(FZStream.avail_out);
  if (filled > 0) FlushBuffer(filled);
}

qint64 TZCompressionStream::Seek(qint64 Offset, TSeekOrigin Origin) {
  // The one request accepted is the query for the current position, counted in uncompressed bytes.
  if (Offset == 0 && Origin == TSeekOrigin::soCurrent) return qint64(FZStream.total_in);
  throw EZCompressionError(_(InvalidOperation));
}

// The saving in percent: 1000 bytes in and 250 out give 75, while 1010 out give -1. Output still
// waiting in FBuffer is counted too.
float TZCompressionStream::CompressionRate() const {
  if (FZStream.total_in == 0) return 0;
  return float((1.0 - double(FZStream.total_out) / double(FZStream.total_in)) * 100.0);
}

qint64 TZCompressionStream::readData(char *, qint64) {
  setErrorString(_(InvalidOperation));
  return -1;
}

qint64 TZCompressionStream::writeData(const char *data, qint64 len) {
  try {
    return Write(data, len);
  } catch (const Exception &e) {
    setErrorString(e.Message());
    return -1;
  }
}

// --------------------------------------------------------- decompression

TZDecompressionStream::TZDecompressionStream(QIODevice *Source, qint64 ALength, int WindowBits)
    : TCustomZStream(Source) {
  if (ALength > 0)
    FLength = ALength;
  else
    FLength = Source->isSequential() ? std::numeric_limits<qint64>::max() : Source->size();
  FSLength = FLength;
  FZStream.next_in = reinterpret_cast<Bytef *>(FBuffer.get());
  // With no input at hand, the first ReadPart call loads the buffer; the constructor itself reads
  // nothing from the source.
  FZStream.avail_in = 0;
  DCheck(inflateInit2(&FZStream, WindowBits));
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&FZStream); }

qint64 TZDecompressionStream::Read(void *Buffer, qint64 Count) {
  // zlib counts output in 32 bits per call: fill large buffers in parts, so
  // that a short result still means the end of the data.
  char *out = static_cast<char *>(Buffer);
  qint64 done = 0;
  while (done < Count) {
    const qint64 want = std::min<qint64>(Count - done, 1 << 30);
    const qint64 n = ReadPart(out + done, want);
    done += n;
    if (n < want) break;
  }
  return done;
}

// Count must fit in 32 bits, which Read ensures with its parts. After the end of the compressed
// stream each call returns 0 until Seek goes back to the beginning.
qint64 TZDecompressionStream::ReadPart(char *Buffer, qint64 Count) {
  if (Count <= 0 || FEnded) return 0;
  FZStream.next_out = reinterpret_cast<Bytef *>(Buffer);
  const uInt want = uInt(Count);
  FZStream.avail_out = want;
  RestoreStreamPos();
  int r = Z_OK;
  while (FZStream.avail_out > 0 && r != Z_STREAM_END) {
    bool inputEnded = false;
    if (FZStream.avail_in == 0) {
      // FSLength is the compressed input still allowed: with 100 bytes left, at most 100 are read,
      // so data behind a given ALength is not touched.
      const qint64 n = std::min<qint64>(BufferSize, FSLength);
      const qint64 got = n > 0 ? FStream->read(FBuffer.get(), n) : 0;
      if (got < 0)
        throw EReadError(_("Stream read error") + QStringLiteral(": ") + FStream->errorString());
      inputEnded = got == 0;
      FSLength -= got;
      FZStream.next_in = reinterpret_cast<Bytef *>(FBuffer.get());
      FZStream.avail_in = uInt(got);
      StoreStreamPos();
    }
    // Inflate may hold output (and the end of the stream) from input it has
    // taken already: it is asked once more when no input is left.
    const uInt before = FZStream.avail_out;
    r = DCheck(inflate(&FZStream, Z_NO_FLUSH));
    // No input, no new output and no end mark means that the source stopped early; leaving here
    // returns what was produced instead of looping forever.
    if (inputEnded && r != Z_STREAM_END && FZStream.avail_out == before) break;
  }
  if (r == Z_STREAM_END) {
    FEnded = true;
    if (FZStream.avail_in > 0) {
      // Give the bytes after the compressed data back to the underlying stream.
      if (!FStream->isSequential()) SeekStream(FStream, FStream->pos() - FZStream.avail_in);
      FSLength += FZStream.avail_in;
      FZStream.avail_in = 0;
      StoreStreamPos();
    }
  }
  return want - FZStream.avail_out;
}

// Compressed data cannot be jumped over, so it is inflated and thrown away: 20000 bytes take reads
// of 8192, 8192 and 3616. The end of the data stops it early without an error.
void TZDecompressionStream::Skip(qint64 Distance) {
  char buf[8192];
  while (Distance > 0) {
    const qint64 n = Read(buf, std::min<qint64>(Distance, sizeof buf));
    if (n <= 0) break;
    Distance -= n;
  }
}

qint64 TZDecompressionStream::Seek(qint64 Offset, TSeekOrigin Origin) {
  if (Offset == 0 && Origin == TSeekOrigin::soBeginning) {
    DCheck(inflateReset(&FZStream));
    // Buffered input belongs to the old position and must be dropped, and the input allowance
    // starts afresh, or the second pass would end too soon. inflateReset also sets total_out back
    // to 0.
    FZStream.avail_in = 0;
    FEnded = false;
    FSLength = FLength;
    SeekStream(FStream, FStreamStartPos);
    FStreamPos = FStreamStartPos;
  } else if (Offset >= 0 && Origin == TSeekOrigin::soCurrent) {
    Skip(Offset);
  } else if (Offset > 0 && Origin == TSeekOrigin::soBeginning) {
    // The target is absolute, so what was already produced is subtracted: at 100, a seek to 150
    // skips 50 bytes.
    Skip(Offset - qint64(FZStream.total_out));
  } else if (Offset == 0 && Origin == TSeekOrigin::soEnd) {
    char buf[8192];
    // Reading everything is how the uncompressed size is found; total_out then holds it.
    while (Read(buf, sizeof buf) > 0) {
    }
  } else {
    throw EZDecompressionError(_(InvalidOperation));
  }
  return qint64(FZStream.total_out);
}

// The end of the data is returned as 0 and an Exception as -1, so QIODevice callers can tell the
// two apart.
qint64 TZDecompressionStream::readData(char *data, qint64 maxlen) {
  try {
    return Read(data, maxlen);
  } catch (const Exception &e) {
    setErrorString(e.Message());
    return -1;
  }
}

qint64 TZDecompressionStream::writeData(const char *, qint64) {
  setErrorString(_(InvalidOperation));
  return -1;
}
