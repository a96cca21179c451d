#include "ZLibExWhole.h"

#include <libdeflate.h>

#include <array>
#include <malloc.h>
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
