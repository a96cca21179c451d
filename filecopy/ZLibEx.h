#pragma once

#include "Exception.h"
#include "StreamIo.h"

#include <QIODevice>
#include <memory>
#include <zlib.h>

// Deflate and inflate between a caller and an underlying stream (zlib).
//
// TZCompressionStream compresses what is written to it into the underlying
// stream; TZDecompressionStream delivers the decompressed form of what it
// reads from its underlying stream. The copy engine uses raw deflate (window
// bits -15) for every compressed form it writes or reads.
//
// Both are QIODevices (see StreamIo.h): Read/Write/Seek raise the exceptions
// below; the QIODevice interface turns them into -1 and errorString(). Each
// object keeps one 64 KiB transfer buffer and remembers where it left the
// underlying stream, so another user may move that stream between two calls.

enum TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };

class EZLibError : public Exception {
 public:
  using Exception::Exception;
};
class EZCompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};
class EZDecompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};

// zlib's text for a failing return code ("data error", ...).
QString ZLibErrorText(int Code);

class TCustomZStream : public QIODevice {
 public:
  static constexpr int BufferSize = 65536;

  ~TCustomZStream() override;
  bool isSequential() const override { return true; }

  // Called after each buffer exchanged with the underlying stream.
  TNotifyEvent OnProgress;

 protected:
  explicit TCustomZStream(QIODevice *Stream);

  // Moves the underlying stream back to where this object left it, when
  // someone else moved it in between.
  void RestoreStreamPos();
  // Records where this object leaves the underlying stream and reports progress.
  void StoreStreamPos();

  QIODevice *FStream;  // not owned
  qint64 FStreamStartPos = 0;
  qint64 FStreamPos = 0;
  z_stream FZStream{};
  std::unique_ptr<char[]> FBuffer;
};

class TZCompressionStream : public TCustomZStream {
 public:
  // WindowBits 15: zlib stream with header and Adler-32; -15: raw deflate.
  TZCompressionStream(QIODevice *Dest, TZCompressionLevel CompressionLevel = zcDefault,
                      int WindowBits = 15);
  TZCompressionStream(TZCompressionLevel CompressionLevel, QIODevice *Dest)
      : TZCompressionStream(Dest, CompressionLevel, 15) {}
  // Finishes the compressed stream when Finish() was not called; a write
  // error is then lost, so owners call Finish() themselves.
  ~TZCompressionStream() override;

  // Compresses Count bytes; the result is Count.
  qint64 Write(const void *Buffer, qint64 Count);
  // Only Seek(0, soCurrent): the number of bytes taken in so far.
  qint64 Seek(qint64 Offset, TSeekOrigin Origin);
  // Writes the rest of the compressed data to the underlying stream. Raises
  // on a write or zlib error; a second call does nothing.
  void Finish();
  bool Finished() const { return FFinished; }

  // (1 - compressed / uncompressed) x 100; 0 while nothing was written.
  float CompressionRate() const;
  // Bytes taken in and bytes produced so far.
  qint64 TotalIn() const { return qint64(FZStream.total_in); }
  qint64 TotalOut() const { return qint64(FZStream.total_out); }

 protected:
  qint64 readData(char *data, qint64 maxlen) override;
  qint64 writeData(const char *data, qint64 len) override;

 private:
  void FlushBuffer(qint64 Count);
  bool FFinished = false;
  bool FInitialized = false;
};

class TZDecompressionStream : public TCustomZStream {
 public:
  // ALength > 0 limits the compressed bytes read from Source to ALength;
  // ALength <= 0 allows the whole size of Source.
  TZDecompressionStream(QIODevice *Source, qint64 ALength = 0, int WindowBits = 15);
  ~TZDecompressionStream() override;

  // Delivers up to Count decompressed bytes; fewer means the end of the
  // compressed data or of the allowed input. After the end of the compressed
  // data the underlying stream stands on the first byte after it.
  qint64 Read(void *Buffer, qint64 Count);
  // Offset 0 from the beginning starts over; a forward offset skips; offset 0
  // from the end reads to the end; anything else raises. The result is the
  // number of decompressed bytes delivered so far.
  qint64 Seek(qint64 Offset, TSeekOrigin Origin);

  // Compressed bytes that may still be read from the underlying stream.
  qint64 SLength() const { return FSLength; }
  // True once the end of the compressed data was reached.
  bool StreamEnded() const { return FEnded; }
  qint64 TotalOut() const { return qint64(FZStream.total_out); }

 protected:
  qint64 readData(char *data, qint64 maxlen) override;
  qint64 writeData(const char *data, qint64 len) override;

 private:
  void Skip(qint64 Distance);
  qint64 ReadPart(char *Buffer, qint64 Count);  // at most 1 GiB
  qint64 FSLength = 0;
  qint64 FLength = 0;  // the limit given at creation, for starting over
  bool FEnded = false;
};
