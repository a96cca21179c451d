#include "ZipThreads.h"

#include "ExtFileToolsStaging.h"
#include "LongPathFileUtils.h"
#include "NativeNames.h"
#include "StreamIo.h"
#include "SysError.h"
#include "ZLibExWhole.h"
#include "ZipRecords.h"

#include <QBuffer>
#include <QFile>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Staging of decrypted data while extracting, and of extracted data while
// comparing: memory up to this size, a private file above.
constexpr qint64 ZipStagingLimit = 1048576;

// Deflating on several threads pays from two chunks on.
constexpr qint64 DeflateChunk = 1 << 20;
constexpr qint64 ParallelDeflateMin = 2 * DeflateChunk;
constexpr int DeflateWindow = 32768;
constexpr int MaxChunksAhead = 12;

// The threads that deflate the chunks of large entries and the small files
// announced to a zip writer.
QThreadPool &DeflatePool() {
  static QThreadPool *pool = [] {
    // Their buffers of a few hundred KiB to several MiB come and go.
    KeepLargeBuffersApart();
    auto *p = new QThreadPool;
    p->setMaxThreadCount(qBound(1, QThread::idealThreadCount(), 16));
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *pool;
}

// One chunk of a large entry on its way through a deflate thread.
struct TDeflateChunk {
  QByteArray In;
  QByteArray Dictionary;  // the 32 KiB before the chunk
  QByteArray Out;
  bool Last = false;
  int Error = 0;  // zlib's failure, if any
  bool Done = false;
};

// The chunks under way and the signal that one is done.
struct TDeflateQueue {
  std::mutex Lock;
  std::condition_variable Changed;
};

// Each chunk on its own through libdeflate (DeflatePiece), or, where that
// fails, through zlib primed with the 32 KiB before it.
void DeflateChunkNow(TDeflateChunk &P, TZCompressionLevel Whole, int Level) {
  if (DeflatePiece(P.In.constData(), P.In.size(), Whole, P.Last, P.Out)) {
    P.Error = Z_OK;
    return;
  }
  z_stream z{};
  int r = deflateInit2(&z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  if (r == Z_OK && !P.Dictionary.isEmpty())
    r = deflateSetDictionary(&z, reinterpret_cast<const Bytef *>(P.Dictionary.constData()),
                             uInt(P.Dictionary.size()));
  if (r == Z_OK) {
    // A sync flush ends every chunk but the last on a byte boundary. (The
    // writer sized the output: its memory comes from one place.)
    const qsizetype bound = qsizetype(deflateBound(&z, uLong(P.In.size()))) + 64;
    if (P.Out.size() < bound) P.Out.resize(bound);
    z.next_in = reinterpret_cast<Bytef *>(P.In.data());
    z.avail_in = uInt(P.In.size());
    z.next_out = reinterpret_cast<Bytef *>(P.Out.data());
    z.avail_out = uInt(P.Out.size());
    r = deflate(&z, P.Last ? Z_FINISH : Z_SYNC_FLUSH);
    if (r == Z_STREAM_END || (r == Z_OK && z.avail_in == 0 && !P.Last))
      r = Z_OK;
    else if (r == Z_OK)
      r = Z_BUF_ERROR;
    P.Out.resize(qsizetype(z.total_out));
  }
  deflateEnd(&z);
  P.Error = r;
}

int ZLevel(TZCompressionLevel Level) {
  switch (Level) {
    case zcNone: return 0;
    case zcFastest: return 1;
    case zcMax: return 9;
    default: return Z_DEFAULT_COMPRESSION;
  }
}

// Lends a stream of the caller to the frame, which owns what it holds in
// sSource and sDest: the stream is taken back before the frame finishes,
// on every way out.
class TLentStream {
 public:
  TLentStream(std::unique_ptr<QIODevice> &Slot, QIODevice *Stream) : FSlot(Slot) {
    FSlot.reset(Stream);
  }
  ~TLentStream() { (void)FSlot.release(); }
  TLentStream(const TLentStream &) = delete;
  TLentStream &operator=(const TLentStream &) = delete;

 private:
  std::unique_ptr<QIODevice> &FSlot;
};

// Reads and deflates one announced file (TZipPrepareQueue).
void PrepareEntryNow(TPreparedEntry &E) {
  const int fd = ::open(EncodeFileName(MakeXlPath(E.Source)).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  FileStat before, after;
  QByteArray &in = E.In;
  qint64 got = 0;
  if (StatFd(fd, before) == 0 && before.IsRegular() && qint64(before.Size) == E.Size) {
    // One byte more than the size tells a file that grew.
    for (ssize_t n = 1; n > 0 && got < in.size(); got += n) {
      n = ::read(fd, in.data() + got, size_t(in.size() - got));
      if (n < 0 && errno == EINTR) n = 0;
      if (n < 0) got = -1;
      if (n <= 0) break;
    }
  }
  if (got == E.Size) {
    // As the entry's worker deflates data of its size (CompressStream).
    E.Ok = DeflateWhole(in.constData(), E.Size, zcDefault, E.Data);
    E.Crc = UpdateCrc32(0, in.constData(), E.Size);
    E.Ok = E.Ok && StatFd(fd, after) == 0 && after.Size == before.Size &&
           after.WriteTimeNs() == before.WriteTimeNs() &&
           after.ChangeTime.tv_sec == before.ChangeTime.tv_sec &&
           after.ChangeTime.tv_nsec == before.ChangeTime.tv_nsec;
    E.Stat = before;
  }
  ::close(fd);
  E.In = QByteArray();
  if (!E.Ok) E.Data = QByteArray();
}

// The same file as when it was prepared: nothing has written to it since.
bool Unchanged(const FileStat &A, const FileStat &B) {
  return A.Device == B.Device && A.Inode == B.Inode && A.Size == B.Size &&
         A.WriteTimeNs() == B.WriteTimeNs() && A.ChangeTime.tv_sec == B.ChangeTime.tv_sec &&
         A.ChangeTime.tv_nsec == B.ChangeTime.tv_nsec;
}

// How far ahead the announced files are prepared: enough to keep the deflate
// threads busy, little enough to keep the writer's memory small.
constexpr qint64 PrepareAheadBytes = 6 << 20;
int PrepareAheadEntries() { return qBound(16, 4 * DeflatePool().maxThreadCount(), 64); }
// Entries taken before the queue is filled again (each filling may wake
// threads).
constexpr int PrepareRefill = 8;

}  // namespace

// ================================================================ TZipPrepareQueue

struct TZipPrepareQueue::TSync {
  std::mutex Lock;
  std::condition_variable Done;
  // The entries ordered that no thread has begun, in their order, and the
  // pool tasks that take them one after the other, the first first: the
  // entries the writer wants next are made first, on as many threads as
  // there are, and a thread goes from one entry to the next without a
  // handing-over.
  std::deque<std::shared_ptr<TPreparedEntry>> Waiting;
  int Runners = 0;
};

TZipPrepareQueue::TZipPrepareQueue() : FSync(std::make_shared<TSync>()) {}

// Preparations under way end on their own; their entries go with them.
// Those no thread has begun are left.
TZipPrepareQueue::~TZipPrepareQueue() { Clear(); }

void TZipPrepareQueue::Announce(const QStringList &Sources) {
  for (const QString &s : Sources) FAnnounced.push_back(s);
  Fill();
}

void TZipPrepareQueue::Clear() {
  FAnnounced.clear();
  Drop(FOrdered.size());
  FOrderedBytes = 0;
}

void TZipPrepareQueue::Run(const std::shared_ptr<TSync> &Sync) {
  for (;;) {
    std::shared_ptr<TPreparedEntry> entry;
    {
      std::lock_guard<std::mutex> lock(Sync->Lock);
      if (Sync->Waiting.empty()) {
        --Sync->Runners;
        return;
      }
      entry = std::move(Sync->Waiting.front());
      Sync->Waiting.pop_front();
    }
    if (entry->Claimed.exchange(true)) continue;  // the writer took it over, or dropped it
    PrepareEntryNow(*entry);
    std::lock_guard<std::mutex> lock(Sync->Lock);
    entry->Done = true;
    Sync->Done.notify_all();
  }
}

void TZipPrepareQueue::Fill() {
  // Once the queue is full, it is filled again only when a few entries
  // have been taken.
  if (int(FOrdered.size()) > PrepareAheadEntries() - PrepareRefill) return;
  std::vector<std::shared_ptr<TPreparedEntry>> added;
  while (!FAnnounced.empty() && int(FOrdered.size()) < PrepareAheadEntries() &&
         FOrderedBytes < PrepareAheadBytes) {
    const QString source = FAnnounced.front();
    FAnnounced.pop_front();
    FileStat st;
    if (StatPath(MakeXlPath(source), true, st) != 0 || !st.IsRegular() || st.Size == 0) continue;
    // Large files only with room of their own in the budget of whole
    // buffers (else their worker deflates them, in chunks when need be).
    TDeflateRoom room;
    if (qint64(st.Size) >= ParallelDeflateMin) {
      room = TDeflateRoom::Take(qint64(st.Size));
      if (!room.Held()) continue;
    }
    auto entry = std::make_shared<TPreparedEntry>();
    entry->Source = source;
    entry->Size = qint64(st.Size);
    entry->Room = std::move(room);
    entry->In.resize(entry->Size + 1);
    entry->Data.reserve(WholeDeflateBound(entry->Size));
    FOrdered.push_back(entry);
    FOrderedBytes += entry->AheadBytes();
    added.push_back(std::move(entry));
  }
  if (added.empty()) return;
  int start = 0;
  {
    std::lock_guard<std::mutex> lock(FSync->Lock);
    for (auto &entry : added) FSync->Waiting.push_back(std::move(entry));
    const int want = std::min(DeflatePool().maxThreadCount(), int(FSync->Waiting.size()));
    start = std::max(0, want - FSync->Runners);
    FSync->Runners += start;
  }
  for (int i = 0; i < start; ++i) DeflatePool().start([sync = FSync] { Run(sync); });
}

void TZipPrepareQueue::Drop(size_t Count) {
  // Entries no thread has come to are left unprepared, and their buffers
  // go now (they wait at the front, in the order they were ordered).
  for (size_t i = 0; i < Count; ++i) FOrdered[i]->Claimed = true;
  FOrdered.erase(FOrdered.begin(), FOrdered.begin() + qsizetype(Count));
  std::lock_guard<std::mutex> lock(FSync->Lock);
  while (!FSync->Waiting.empty() && FSync->Waiting.front()->Claimed) FSync->Waiting.pop_front();
}

std::shared_ptr<const TPreparedEntry> TZipPrepareQueue::Take(const QString &Source) {
  const auto ordered = std::find_if(FOrdered.begin(), FOrdered.end(),
                                    [&](const auto &e) { return e->Source == Source; });
  if (ordered == FOrdered.end()) {
    // Announced, but not ordered yet: everything before it was skipped.
    const auto announced = std::find(FAnnounced.begin(), FAnnounced.end(), Source);
    if (announced != FAnnounced.end()) {
      FAnnounced.erase(FAnnounced.begin(), announced + 1);
      Drop(FOrdered.size());
      FOrderedBytes = 0;
      Fill();
    }
    return nullptr;
  }
  const std::shared_ptr<TPreparedEntry> entry = *ordered;
  for (auto it = FOrdered.begin(); it != ordered + 1; ++it) FOrderedBytes -= (*it)->AheadBytes();
  Drop(size_t(ordered - FOrdered.begin()));
  FOrdered.pop_front();
  Fill();
  if (!entry->Claimed.exchange(true)) {
    // No thread has come to it yet: waiting for one would take longer.
    PrepareEntryNow(*entry);
  } else {
    std::unique_lock<std::mutex> lock(FSync->Lock);
    FSync->Done.wait(lock, [&] { return entry->Done; });
  }
  FileStat now;
  if (!entry->Ok || StatPath(MakeXlPath(Source), true, now) != 0 || !Unchanged(now, entry->Stat))
    return nullptr;
  return entry;
}

// ================================================================ TZipThread

TZipThread::TZipThread(const QString &ASourceName, TEncryption *AEncryption, int ABufSize,
                       QThread::Priority APriority, const TFileProgressEvent &AOnProgress)
    : TGZipThread(ASourceName, QString(), AEncryption, ABufSize, APriority) {
  SetErrorType(feZip);
  SetOnProgress(AOnProgress);
}

// ================================================================ TZipWriteThread

TZipWriteThread::TZipWriteThread(const QString &AFileName, TEncryption *AEncryption,
                                 QIODevice *ZStream, bool ACompress, int ABufSize,
                                 QThread::Priority APriority, const TFileProgressEvent &AOnProgress)
    : TZipThread(AFileName, AEncryption, ABufSize, APriority, AOnProgress), FZStream(ZStream) {
  FCompress = ACompress;
}

TZipWriteThread::TZipWriteThread(std::unique_ptr<QIODevice> ASource, TEncryption *AEncryption,
                                 QIODevice *ZStream, bool ACompress, int ABufSize,
                                 QThread::Priority APriority, const TFileProgressEvent &AOnProgress)
    : TZipThread(QString(), AEncryption, ABufSize, APriority, AOnProgress), FZStream(ZStream) {
  FCompress = ACompress;
  sSource = std::move(ASource);
}

void TZipWriteThread::Execute() {
  int result = 0;
  if (FPrepared && FZStream) {
    {
      TLentStream lent(sDest, FZStream);
      result = WritePrepared();
    }
    FinishThread(result);
    return;
  }
  if (!FSourceName.isEmpty()) {
    try {
      sSource = std::make_unique<TExtFileStream>(SourceNameXL, fmOpenRead | fmShareDenyNone);
    } catch (const std::exception &e) {
      result = ExceptionError(e, FileError(errOpenFile));
    }
  } else if (!sSource) {
    result = FileError(errUndefinedStream);
  }
  if (result == 0) {
    if (FZStream) {
      TLentStream lent(sDest, FZStream);
      result = WriteData(sSource.get());
    } else {
      // Only the CRC: the data is copied by the caller.
      const qint64 size = sSource->size() - sSource->pos();
      DoProgress(acPrepare, -size, true);
      result = CopyStream(sSource.get(), nullptr, size, true);
      if (result == 0 && UTotal != size) result = FileError(errReadFile);
    }
  }
  sSource.reset();
  FinishThread(result);
}

int TZipWriteThread::WriteData(QIODevice *Source) {
  const qint64 size = Source->size() - Source->pos();
  // Large data that fits the room of whole buffers is deflated whole too
  // (CompressStream): on one thread, with half the work of zlib's.
  if (FCompress && size >= ParallelDeflateMin && !Source->isSequential())
    FDeflateRoom = TDeflateRoom::Take(size);
  // Larger data goes in chunks through libdeflate, on one deflate thread
  // too (zlib's streaming deflate does twice the work).
  if (!FCompress || size < ParallelDeflateMin || FDeflateRoom.Held() || Source->isSequential())
    return WriteEntryData(Source, FCompress);
  // Encrypted data is encrypted chunk by chunk as the chunks come back, in
  // their order, and written as it goes: salt and verifier first, the
  // authentication code last.
  const qint64 start = sDest->pos();
  DoProgress(acCompress, -size, true);
  if (FCrypting && !FCrypting->WriteHeader(sDest.get()))
    return CryptResult(orError, FileError(errEncryption));
  int result = ParallelDeflate(Source, sDest.get(), size, true);
  if (result == 0 && FCrypting && !FCrypting->WriteTrailer(sDest.get()))
    result = CryptResult(orError, FileError(errEncryption));
  CTotal = sDest->pos() - start;
  return result;
}

int TZipWriteThread::EntryWriteError(const std::exception &E) {
  const int result = WriteError(E);
  // As a failed write of an encryption reports it (TEncryption).
  const auto *w = dynamic_cast<const EWriteFileStreamError *>(&E);
  if (FCrypting && !(w && w->ErrorCode() == WinError::DiskFull)) return FileError(errEncryption);
  return result;
}

int TZipWriteThread::WritePrepared() {
  const TPreparedEntry &p = *FPrepared;
  const qint64 start = sDest->pos();
  // The steps and reports of WriteEntryData for a deflated entry, with the
  // lead, the data and (encrypted) its header and trailer in one write.
  DoProgress(acCompress, -p.Size, true);
  UTotal = p.Size;
  FCrc = p.Crc;
  int result = 0;
  QByteArray out;
  out.reserve(FLead.size() + p.Data.size() + 64);
  out += FLead;
  if (FCrypting) {
    DoProgress(acCompress, UTotal, false);
    DoProgress(acEncrypt, -p.Data.size(), true);
    result = CryptResult(
        FCrypting->EncryptBufferEx(p.Data.constData(), p.Data.size(), out, true, UserBreakEvent()),
        FileError(errEncryption));
  } else {
    DoProgress(acCompress, UTotal, true);
    out += p.Data;
  }
  if (result == 0) {
    try {
      WriteBuffer(sDest.get(), out.constData(), out.size());
    } catch (const std::exception &e) {
      result = EntryWriteError(e);
    }
  }
  if (result == 0 && !FCrypting && GetUserBreak()) result = feUserBreak;
  CTotal = sDest->pos() - start - FLead.size();
  return result;
}

int TZipWriteThread::ParallelDeflate(QIODevice *Source, QIODevice *Dest, qint64 Size,
                                     bool SpeedLimit) {
  auto queue = std::make_shared<TDeflateQueue>();
  std::deque<std::shared_ptr<TDeflateChunk>> chunks;
  const int level = ZLevel(FCompLevel);
  // Chunks in flight: enough to keep the threads busy, few enough to keep
  // the memory of a large entry small (each holds its data twice).
  const size_t ahead = size_t(qMin(DeflatePool().maxThreadCount() + 2, MaxChunksAhead));
  QByteArray dictionary;
  qint64 read = 0;
  bool last = false;
  int result = 0;
  // Every chunk handed to the pool must end before the chunks are dropped.
  const auto drain = [&] {
    std::unique_lock<std::mutex> lock(queue->Lock);
    for (const auto &p : chunks) queue->Changed.wait(lock, [&] { return p->Done; });
  };
  while (result == 0 && (!last || !chunks.empty())) {
    // Keep the pool busy with the chunks that follow.
    while (result == 0 && !last && chunks.size() < ahead) {
      WaitIfPaused();
      auto chunk = std::make_shared<TDeflateChunk>();
      chunk->In.resize(qMin(DeflateChunk, Size - read));
      qint64 got = 0;
      try {
        got = ReadFull(Source, chunk->In.data(), chunk->In.size());
      } catch (const std::exception &e) {
        result = ExceptionError(e, FileError(errReadFile));
        break;
      }
      chunk->In.resize(got);
      read += got;
      UTotal += got;
      FCrc = UpdateCrc32(FCrc, chunk->In.constData(), got);
      DoProgress(acCompress, UTotal, SpeedLimit);
      last = got < DeflateChunk || read >= Size;
      chunk->Last = last;
      chunk->Dictionary = dictionary;
      chunk->Out.resize(WholeDeflateBound(chunk->In.size()) + 8);
      dictionary = chunk->In.right(DeflateWindow);
      chunks.push_back(chunk);
      DeflatePool().start([chunk, queue, whole = FCompLevel, level] {
        DeflateChunkNow(*chunk, whole, level);
        std::lock_guard<std::mutex> lock(queue->Lock);
        chunk->Done = true;
        queue->Changed.notify_all();
      });
      if (GetUserBreak()) result = feUserBreak;
    }
    if (result != 0 || chunks.empty()) break;
    // The chunks go out in their order.
    std::shared_ptr<TDeflateChunk> next = chunks.front();
    {
      std::unique_lock<std::mutex> lock(queue->Lock);
      queue->Changed.wait(lock, [&] { return next->Done; });
    }
    chunks.pop_front();
    if (next->Error != Z_OK) {
      FSysErrMsg = ZLibErrorText(next->Error);
      result = FileError(errWriteFile);
      break;
    }
    if (FCrypting) FCrypting->EncryptBlock(next->Out.data(), quint32(next->Out.size()));
    try {
      WriteBuffer(Dest, next->Out.constData(), next->Out.size());
    } catch (const std::exception &e) {
      result = EntryWriteError(e);
    }
    if (result == 0 && GetUserBreak()) result = feUserBreak;
  }
  drain();
  // The file changed while it was read: shorter, or longer than it was.
  char more = 0;
  if (result == 0 && (read != Size || Source->read(&more, 1) > 0)) result = FileError(errReadFile);
  return result;
}

// ================================================================ TZipVerifyThread

TZipVerifyThread::TZipVerifyThread(TEncryption *AEncryption, quint32 ACrc, QIODevice *ZStream,
                                   qint64 ALength, qint64 USize, bool ACompress, int ABufSize,
                                   QThread::Priority APriority,
                                   const TFileProgressEvent &AOnProgress)
    : TZipThread(QString(), AEncryption, ABufSize, APriority, AOnProgress),
      FZStream(ZStream),
      FExpectedCrc(ACrc),
      FLength(ALength),
      FSize(USize) {
  FCompress = ACompress;
}

void TZipVerifyThread::Execute() {
  int result = 0;
  FCrc = 0;
  UTotal = 0;
  if (!FZStream) {
    result = FileError(errUndefinedStream);
  } else if (FCrypting) {
    // The authentication code covers every byte of the entry's data.
    DoProgress(acVerify, -FLength, true);
    result =
        CryptResult(FCrypting->DecryptStreamEx(FZStream, nullptr, FLength, true, UserBreakEvent()),
                    FileError(errVerification));
  } else {
    DoProgress(acVerify, -FSize, true);
    result = FCompress ? DecompressStream(FZStream, nullptr, FLength, true)
                       : CopyStream(FZStream, nullptr, FLength, true);
    if (result == FileError(errReadFile)) result = FileError(errVerification);  // damaged data
    if (result == 0 && (FCrc != FExpectedCrc || UTotal != FSize))
      result = FileError(errVerification);
  }
  FinishThread(result);
}

// ================================================================ TZipReadThread

TZipReadThread::TZipReadThread(QIODevice *ZStream, const QString &AFileName,
                               TEncryption *AEncryption, const TZipEntryInfo &AZipInfo,
                               int ABufSize, QThread::Priority APriority,
                               const TFileProgressEvent &AOnProgress)
    : TUnZipThread(QString(), AFileName, AEncryption, ABufSize, APriority),
      FZStream(ZStream),
      FZipInfo(AZipInfo) {
  SetErrorType(feZip);
  SetOnProgress(AOnProgress);
  FOverwrite = true;
}

TZipReadThread::TZipReadThread(QIODevice *ZStream, QIODevice *ADest, TEncryption *AEncryption,
                               const TZipEntryInfo &AZipInfo, int ABufSize,
                               QThread::Priority APriority, const TFileProgressEvent &AOnProgress)
    : TUnZipThread(QString(), QString(), AEncryption, ABufSize, APriority),
      FZStream(ZStream),
      FDestStream(ADest),
      FZipInfo(AZipInfo) {
  SetErrorType(feZip);
  SetOnProgress(AOnProgress);
}

TZipReadThread::TZipReadThread(QIODevice *ZStream, QIODevice *ADest, int ABufSize,
                               QThread::Priority APriority, const TFileProgressEvent &AOnProgress)
    : TUnZipThread(QString(), QString(), nullptr, ABufSize, APriority),
      FZStream(ZStream),
      FDestStream(ADest),
      RdLocalHeader(true) {
  SetErrorType(feZip);
  SetOnProgress(AOnProgress);
}

int TZipReadThread::PrepareEntry() {
  if (!FZStream) return FileError(errUndefinedStream);
  if (!RdLocalHeader) return 0;
  TZipFileInfo info;
  if (!ReadZipLocalHeader(FZStream, info)) return FileError(errReadFile);
  static_cast<TZipFileInfo &>(FZipInfo) = info;
  // Without the central directory sizes written after the data are unknown.
  if (info.Flag & zfDataDescriptor) return FileError(errUnsupportedFormat);
  return 0;
}

int TZipReadThread::ExtractEntry(QIODevice *Dest) {
  return ExtractZipData(FZStream, Dest, FZipInfo);
}

void TZipReadThread::Execute() {
  int result = 0;
  QIODevice *dest = FDestStream;
  if (!FDestName.isEmpty()) {
    result = CreateDestStream();
    dest = sDest.get();
  } else if (!FDestStream) {
    result = FileError(errUndefinedStream);
  }
  if (result == 0) result = PrepareEntry();
  if (result == 0) result = ExtractEntry(dest);
  // A destination of our own takes its name in FinishThread, or is removed.
  if (result != 0) ReleaseStreams();
  FinishThread(result);
}

// ================================================================ TZipCompareThread

TZipCompareThread::TZipCompareThread(QIODevice *ZStream, std::unique_ptr<QIODevice> ARef,
                                     TEncryption *AEncryption, const TZipEntryInfo &AZipInfo,
                                     int ABufSize, QThread::Priority APriority,
                                     const TFileProgressEvent &AOnProgress)
    : TZipReadThread(ZStream, nullptr, AEncryption, AZipInfo, ABufSize, APriority, AOnProgress),
      FRef(std::move(ARef)) {}

void TZipCompareThread::Execute() {
  int result = FRef ? PrepareEntry() : FileError(errUndefinedStream);
  if (result == 0) {
    // By the larger size: well compressed data grows when extracted.
    const bool inFile = qMax(FZipInfo.CSize, FZipInfo.USize) > ZipStagingLimit;
    uint32_t err = 0;
    std::unique_ptr<QIODevice> staging =
        CreateStaging(inFile, TempDir(), QStringLiteral("gzip.tmp"), err);
    if (!staging) {
      SetSysError(err);
      result = FileError(errCreateFile);
    } else {
      result = ExtractEntry(staging.get());
      if (result == 0) result = CompareStreams(FRef.get(), staging.get(), false);
    }
  }
  FRef.reset();
  FinishThread(result);
}
