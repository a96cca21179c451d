#pragma once

// Raw deflate of data held whole in memory, through libdeflate: at a level
// it runs about twice as fast as zlib's deflate and makes sizes within a
// fraction of a per cent of zlib's. The output is standard raw deflate,
// read by every inflater.
//
// Data larger than WholeDeflateLimit, data of unknown size, and data that
// finds the memory taken by other threads go through zlib's streaming
// deflate (TZCompressionStream) instead: the room for whole buffers is one
// budget shared by every thread of the process (TDeflateRoom), so that the
// memory of a job stays bounded however many workers deflate at once and
// however large their files are.

#include "ZLibEx.h"

#include <QByteArray>
#include <QtGlobal>

// The largest data deflated whole.
inline constexpr qint64 WholeDeflateLimit = 12 << 20;

// Room in the shared budget for deflating Size bytes whole: the data and
// the largest deflated form it can have. Given back when the object goes.
class TDeflateRoom {
 public:
  TDeflateRoom() = default;
  // Room for Size bytes (1 to WholeDeflateLimit) when the budget has it;
  // an empty room (Held() false) otherwise.
  static TDeflateRoom Take(qint64 Size);
  ~TDeflateRoom();
  TDeflateRoom(TDeflateRoom &&Other) noexcept : FBytes(Other.FBytes) { Other.FBytes = 0; }
  TDeflateRoom &operator=(TDeflateRoom &&Other) noexcept;
  TDeflateRoom(const TDeflateRoom &) = delete;
  TDeflateRoom &operator=(const TDeflateRoom &) = delete;

  bool Held() const { return FBytes > 0; }

 private:
  explicit TDeflateRoom(qint64 Bytes) : FBytes(Bytes) {}
  qint64 FBytes = 0;
};

// Buffers from 256 KiB on get pages of their own, which go back to the
// system when they are freed, once for the process. Large buffers of
// deflate work come and go in a varied mix of sizes; the C library's heap
// would keep the pages of every size it has seen (it raises its threshold
// for mapping a buffer of its own with every large one freed), and the
// memory of a job would grow with its largest files.
void KeepLargeBuffersApart();

// The largest raw deflate form of Size bytes.
qint64 WholeDeflateBound(qint64 Size);

// Deflates Size bytes at In into Out (raw deflate, resized to its length)
// at the level that zlib's deflate has for Level. False when libdeflate
// cannot have the memory of a compressor.
bool DeflateWhole(const char *In, qint64 Size, TZCompressionLevel Level, QByteArray &Out);

// Deflates Size bytes at In into Out as one piece of a raw deflate stream
// made of pieces deflated on their own (each on any thread, none looking
// back into the one before): a piece that is not Last has no final block
// and ends on a byte boundary with an empty stored block, as zlib's sync
// flush ends its output, so that the pieces written one after the other
// form one stream that every inflater reads. False when libdeflate cannot
// have the memory of a compressor or its output cannot be walked (the
// caller deflates the piece another way).
bool DeflatePiece(const char *In, qint64 Size, TZCompressionLevel Level, bool Last,
                  QByteArray &Out);
