#include "ZLibExWhole.h"

#include <libdeflate.h>

#include <QtEndian>

#include <array>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The room of every thread's whole buffers together: one entry of the
// largest size, or several smaller ones, at a time.
constexpr qint64 DeflateBudget = 2 * WholeDeflateLimit + (1 << 20);

std::mutex BudgetLock;
qint64 BudgetUsed = 0;

int LibDeflateLevel(TZCompressionLevel Level) {
  // zlib's levels for the same names (ZLibEx.cpp).
  switch (Level) {
    case zcNone: return 0;
    case zcFastest: return 1;
    case zcMax: return 9;
    default: return 6;
  }
}

// Compressors kept for reuse: each holds several hundred KiB of tables, and
// the workers that deflate come and go with their files.
class TCompressorCache {
 public:
  ~TCompressorCache() {
    for (auto &level : FFree)
      for (libdeflate_compressor *c : level) libdeflate_free_compressor(c);
  }
  libdeflate_compressor *Take(TZCompressionLevel Level) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      auto &free = FFree[size_t(Level)];
      if (!free.empty()) {
        libdeflate_compressor *c = free.back();
        free.pop_back();
        return c;
      }
    }
    return libdeflate_alloc_compressor(LibDeflateLevel(Level));
  }
  void Give(TZCompressionLevel Level, libdeflate_compressor *C) {
    std::lock_guard<std::mutex> lock(FLock);
    FFree[size_t(Level)].push_back(C);
  }

 private:
  std::mutex FLock;
  std::array<std::vector<libdeflate_compressor *>, 4> FFree;
};

TCompressorCache &Compressors() {
  static TCompressorCache cache;
  return cache;
}

// ---- Walking a deflate stream ----------------------------------------------------
// libdeflate ends what it deflates with a final block and on any bit. A
// piece of a longer stream needs neither: DeflateStreamEnd finds where its
// last block begins (to clear its "final" bit) and where it ends, decoding
// the codes of every block without making its data.

// The bits of a stream, least significant first, as deflate packs them.
class TBitReader {
 public:
  TBitReader(const unsigned char *Data, size_t Size) : FNext(Data), FEnd(Data + Size) {}
  // The next Count (at most 32) bits, without taking them; zeros past the end.
  quint32 Peek(int Count) {
    if (FCount < Count) Refill();
    return quint32(FBits & ((quint64(1) << Count) - 1));
  }
  // Takes Count bits; false when the stream has fewer.
  bool Skip(int Count) {
    if (FCount < Count) Refill();
    if (FCount < Count) return false;
    FBits >>= Count;
    FCount -= Count;
    return true;
  }
  bool Take(int Count, quint32 &Value) {
    Value = Peek(Count);
    return Skip(Count);
  }
  // To the next byte boundary.
  void Align() { Skip(FCount & 7); }
  // Skips whole bytes after Align.
  bool SkipBytes(size_t Count) {
    while (Count > 0 && FCount >= 8) {
      if (!Skip(8)) return false;
      --Count;
    }
    if (Count > size_t(FEnd - FNext)) return false;
    FNext += Count;
    return true;
  }
  // Bits taken from the start.
  size_t Position(const unsigned char *Start) const {
    return size_t(FNext - Start) * 8 - size_t(FCount);
  }

 private:
  void Refill() {
    if (FEnd - FNext >= 8) {
      quint64 v;
      memcpy(&v, FNext, 8);
      v = qFromLittleEndian(v);
      FBits |= v << FCount;
      FNext += (63 - FCount) >> 3;
      FCount |= 56;
      // The bits above FCount come from bytes not yet counted: drop them.
      FBits &= (quint64(1) << FCount) - 1;
    } else {
      while (FCount <= 56 && FNext < FEnd) {
        FBits |= quint64(*FNext++) << FCount;
        FCount += 8;
      }
    }
  }
  const unsigned char *FNext;
  const unsigned char *FEnd;
  quint64 FBits = 0;
  int FCount = 0;
};

// A canonical Huffman code: a table for the codes of up to FastBits bits,
// the code counts and sorted symbols for the longer ones.
class THuffman {
 public:
  static constexpr int MaxBits = 15;
  static constexpr int FastBits = 10;
  // False for an over-subscribed code (incomplete ones are valid).
  bool Build(const unsigned char *Lengths, int Count) {
    std::memset(FCount, 0, sizeof FCount);
    for (int i = 0; i < Count; ++i) ++FCount[Lengths[i]];
    FCount[0] = 0;
    int left = 1;
    for (int b = 1; b <= MaxBits; ++b) {
      left = 2 * left - FCount[b];
      if (left < 0) return false;
    }
    int offset[MaxBits + 2] = {};
    for (int b = 1; b <= MaxBits; ++b) offset[b + 1] = offset[b] + FCount[b];
    for (int i = 0; i < Count; ++i)
      if (Lengths[i]) FSymbol[offset[Lengths[i]]++] = quint16(i);
    std::memset(FFast, 0, sizeof FFast);
    int code = 0, index = 0;
    for (int b = 1; b <= FastBits; ++b) {
      for (int n = 0; n < FCount[b]; ++n, ++code, ++index) {
        int reversed = 0;
        for (int i = 0; i < b; ++i) reversed |= ((code >> i) & 1) << (b - 1 - i);
        for (int f = reversed; f < (1 << FastBits); f += 1 << b)
          FFast[f] = quint16(FSymbol[index] << 4 | b);
      }
      code <<= 1;
    }
    return true;
  }
  // The next symbol; false at a code the stream does not have.
  bool Decode(TBitReader &Bits, int &Symbol) const {
    const quint32 peek = Bits.Peek(MaxBits);
    if (const quint16 e = FFast[peek & ((1 << FastBits) - 1)]) {
      Symbol = e >> 4;
      return Bits.Skip(e & 15);
    }
    // A longer code, bit by bit (its first bit is the code's highest).
    int code = 0, first = 0, index = 0;
    for (int b = 1; b <= MaxBits; ++b) {
      code |= int((peek >> (b - 1)) & 1);
      const int count = FCount[b];
      if (code - first < count) {
        Symbol = FSymbol[index + code - first];
        return Bits.Skip(b);
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return false;
  }

 private:
  quint16 FFast[1 << FastBits];
  int FCount[MaxBits + 1];
  quint16 FSymbol[288];
};

// Where the last block of a raw deflate stream begins and where the stream
// ends, in bits from Data; false when Data is no complete stream.
bool DeflateStreamEnd(const unsigned char *Data, size_t Size, size_t &LastBlock, size_t &End) {
  static constexpr unsigned char Order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
  TBitReader bits(Data, Size);
  auto codes = std::make_unique<THuffman[]>(3);  // literal/length, distance, code length
  THuffman &lit = codes[0], &dist = codes[1], &lengths = codes[2];
  for (;;) {
    const size_t head = bits.Position(Data);
    quint32 final = 0, type = 0;
    if (!bits.Take(1, final) || !bits.Take(2, type) || type == 3) return false;
    if (type == 0) {
      bits.Align();
      quint32 len = 0, nlen = 0;
      if (!bits.Take(16, len) || !bits.Take(16, nlen) || (len ^ 0xFFFF) != nlen) return false;
      if (!bits.SkipBytes(len)) return false;
    } else {
      unsigned char l[288 + 32] = {};
      int nlit = 288, ndist = 32;
      if (type == 1) {
        std::memset(l, 8, 144);
        std::memset(l + 144, 9, 112);
        std::memset(l + 256, 7, 24);
        std::memset(l + 280, 8, 8);
        std::memset(l + 288, 5, 32);
      } else {
        quint32 hlit = 0, hdist = 0, hclen = 0;
        if (!bits.Take(5, hlit) || !bits.Take(5, hdist) || !bits.Take(4, hclen)) return false;
        nlit = int(hlit) + 257;
        ndist = int(hdist) + 1;
        if (nlit > 286 || ndist > 30) return false;
        unsigned char cl[19] = {};
        for (quint32 i = 0; i < hclen + 4; ++i) {
          quint32 v = 0;
          if (!bits.Take(3, v)) return false;
          cl[Order[i]] = (unsigned char)v;
        }
        if (!lengths.Build(cl, 19)) return false;
        unsigned char all[286 + 30];
        for (int i = 0; i < nlit + ndist;) {
          int s = 0;
          if (!lengths.Decode(bits, s)) return false;
          if (s < 16) {
            all[i++] = (unsigned char)s;
            continue;
          }
          quint32 extra = 0;
          int repeat = 0;
          unsigned char value = 0;
          if (s == 16) {
            if (i == 0 || !bits.Take(2, extra)) return false;
            value = all[i - 1];
            repeat = 3 + int(extra);
          } else if (s == 17) {
            if (!bits.Take(3, extra)) return false;
            repeat = 3 + int(extra);
          } else {
            if (!bits.Take(7, extra)) return false;
            repeat = 11 + int(extra);
          }
          if (i + repeat > nlit + ndist) return false;
          while (repeat-- > 0) all[i++] = value;
        }
        if (all[256] == 0) return false;  // no end of block
        memcpy(l, all, size_t(nlit));
        memcpy(l + 288, all + nlit, size_t(ndist));
      }
      if (!lit.Build(l, 288) || !dist.Build(l + 288, 32)) return false;
      for (;;) {
        int s = 0;
        if (!lit.Decode(bits, s)) return false;
        if (s < 256) continue;
        if (s == 256) break;
        if (s > 285) return false;
        // Lengths 265 to 284 carry 1 to 5 extra bits; distances from 4 on, 1 to 13.
        if (s >= 265 && s < 285 && !bits.Skip((s - 261) / 4)) return false;
        int d = 0;
        if (!dist.Decode(bits, d) || d > 29) return false;
        if (d >= 4 && !bits.Skip(d / 2 - 1)) return false;
      }
    }
    if (final) {
      LastBlock = head;
      End = bits.Position(Data);
      return true;
    }
  }
}

}  // namespace

void KeepLargeBuffersApart() {
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 256 << 10); });
}

TDeflateRoom TDeflateRoom::Take(qint64 Size) {
  if (Size <= 0 || Size > WholeDeflateLimit) return TDeflateRoom();
  KeepLargeBuffersApart();
  // The data (with the byte that tells a file that grew) and its deflated form.
  const qint64 bytes = Size + 1 + WholeDeflateBound(Size);
  std::lock_guard<std::mutex> lock(BudgetLock);
  if (BudgetUsed + bytes > DeflateBudget) return TDeflateRoom();
  BudgetUsed += bytes;
  return TDeflateRoom(bytes);
}

TDeflateRoom::~TDeflateRoom() {
  if (FBytes == 0) return;
  std::lock_guard<std::mutex> lock(BudgetLock);
  BudgetUsed -= FBytes;
}

TDeflateRoom &TDeflateRoom::operator=(TDeflateRoom &&Other) noexcept {
  if (this != &Other) {
    TDeflateRoom old(std::move(*this));
    FBytes = Other.FBytes;
    Other.FBytes = 0;
  }
  return *this;
}

qint64 WholeDeflateBound(qint64 Size) {
  return qint64(libdeflate_deflate_compress_bound(nullptr, size_t(Size)));
}

bool DeflateWhole(const char *In, qint64 Size, TZCompressionLevel Level, QByteArray &Out) {
  libdeflate_compressor *c = Compressors().Take(Level);
  if (!c) return false;
  Out.resize(WholeDeflateBound(Size));
  // With room for the bound, libdeflate always succeeds.
  const size_t n = libdeflate_deflate_compress(c, In, size_t(Size), Out.data(), size_t(Out.size()));
  Compressors().Give(Level, c);
  Out.resize(qsizetype(n));
  return n > 0 || Size == 0;
}

bool DeflatePiece(const char *In, qint64 Size, TZCompressionLevel Level, bool Last,
                  QByteArray &Out) {
  // An empty piece: an empty stored block, final or not.
  if (!DeflateWhole(In, Size, Level, Out)) return false;
  if (Last) return true;
  auto *data = reinterpret_cast<unsigned char *>(Out.data());
  size_t lastBlock = 0, end = 0;
  if (!DeflateStreamEnd(data, size_t(Out.size()), lastBlock, end) ||
      (end + 7) / 8 != size_t(Out.size()))
    return false;
  data[lastBlock / 8] &= (unsigned char)~(1u << (lastBlock % 8));
  // The bits after the end are zero, and so are the three of the empty
  // stored block's header that follow them; then its length and the
  // length's complement on the next byte boundary.
  if (end % 8) data[end / 8] &= (unsigned char)((1u << (end % 8)) - 1);
  const qsizetype bytes = qsizetype((end + 3 + 7) / 8);
  Out.resize(bytes + 4);
  data = reinterpret_cast<unsigned char *>(Out.data());
  if (bytes > qsizetype((end + 7) / 8)) data[bytes - 1] = 0;
  data[bytes] = data[bytes + 1] = 0;
  data[bytes + 2] = data[bytes + 3] = 0xFF;
  return true;
}
