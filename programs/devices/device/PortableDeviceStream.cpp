/*
 * Turns a transfer that pushes its data into a stream that can be read. The first Read posts a
 * task to the device actor, which runs ReadObject with the Pipe as its sink; Put fills a ring
 * buffer and Take empties it on the reader's thread, both under one mutex. Each side waits on its
 * own condition variable, and Finish hands over the result of the transfer. The task shares
 * ownership of the pipe, so it may outlive the stream.
 */
#include "PortableDeviceStream.h"

#include "PortableDeviceActor.h"
#include "PortableDeviceBackend.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr size_t MinBuffer = 1 << 20;

}  // namespace

// The bounded buffer between the transfer (writer, on the device thread)
// and the reader.
class DeviceStream::Pipe : public DeviceDataSink {
 public:
  explicit Pipe(size_t Capacity) : FRing(Capacity) {}

  // A chunk larger than the free space goes in by pieces. False tells the sender that the reader
  // is gone and the rest was dropped.
  bool Put(const char *Data, size_t Count) override {
    std::unique_lock<std::mutex> lock(FLock);
    while (Count > 0) {
      FSpace.wait(lock, [this] { return FReaderGone || FCount < FRing.size(); });
      if (FReaderGone) return false;
      const size_t tail = (FHead + FCount) % FRing.size();
      // A piece stops at the end of the storage: with a ring of 8, FHead 5 and FCount 2 the tail
      // is 7, so one byte goes there and the next round starts at 0.
      const size_t n = std::min({Count, FRing.size() - FCount, FRing.size() - tail});
      memcpy(FRing.data() + tail, Data, n);
      FCount += n;
      Data += n;
      Count -= n;
      // Wake the reader for each piece, as the next round may wait for space that only it can
      // free.
      FData.notify_one();
    }
    return true;
  }

  bool ReaderGone() const override { return FGone.load(std::memory_order_relaxed); }

  // The transfer has ended with Result.
  void Finish(HRESULT Result) {
    std::lock_guard<std::mutex> lock(FLock);
    FWriterDone = true;
    FResult = Result;
    FData.notify_all();
  }

  // Up to Count bytes, waiting for at least one or the end; Ended tells
  // that nothing more will come.
  size_t Take(char *Buffer, size_t Count, bool &Ended, HRESULT &Result) {
    std::unique_lock<std::mutex> lock(FLock);
    FData.wait(lock, [this] { return FCount > 0 || FWriterDone; });
    size_t done = 0;
    while (done < Count && FCount > 0) {
      const size_t n = std::min({Count - done, FCount, FRing.size() - FHead});
      memcpy(Buffer + done, FRing.data() + FHead, n);
      FHead = (FHead + n) % FRing.size();
      FCount -= n;
      done += n;
    }
    if (done > 0) FSpace.notify_one();
    // Bytes may still lie in the ring after the transfer has finished, so the end needs both
    // conditions.
    Ended = FCount == 0 && FWriterDone;
    Result = FResult;
    return done;
  }

  void CloseReader() {
    std::lock_guard<std::mutex> lock(FLock);
    FReaderGone = true;
    FGone.store(true, std::memory_order_relaxed);
    FCount = 0;
    FSpace.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FSpace, FData;
  std::vector<char> FRing;
  size_t FHead = 0, FCount = 0;
  bool FReaderGone = false, FWriterDone = false;
  std::atomic<bool> FGone{false};  // FReaderGone, for the device's progress calls
  HRESULT FResult = S_OK;
};

// Small blocks get the minimum: 65536 * 4 is 262144, so the ring has 1048576 bytes, while a block
// of 1048576 gets 4194304.
DeviceStream::DeviceStream(std::shared_ptr<DeviceActor> Actor, std::weak_ptr<DeviceSession> Session,
                           const QString &ObjectId, quint64 ReportedSize, uint32_t BlockSize)
    : FActor(std::move(Actor)),
      FSession(std::move(Session)),
      FObjectId(ObjectId),
      FReportedSize(ReportedSize),
      FPipe(std::make_shared<Pipe>(std::max<size_t>(MinBuffer, size_t(BlockSize) * 4))) {}

DeviceStream::~DeviceStream() { FPipe->CloseReader(); }

HRESULT DeviceStream::Read(void *pv, uint32_t cb, uint32_t *pcbRead) {
  if (pcbRead) *pcbRead = 0;
  if (FPipe->ReaderGone()) return E_TRANSFER_CANCELLED;
  if (!FStarted) {
    FStarted = true;
    // The task holds the session only weakly, so a read still in the queue does not keep a closed
    // device open.
    FActor->Post([pipe = FPipe, session = FSession, id = FObjectId] {
      HRESULT hr = E_TRANSFER_CANCELLED;
      if (!pipe->ReaderGone()) {
        hr = E_DEVICE_NOT_CONNECTED;  // the device was closed before
        if (const std::shared_ptr<DeviceSession> s = session.lock()) {
          try {
            hr = s->ReadObject(id, *pipe);
          } catch (...) {
            // Finish must run even after an exception, or the reader would wait in Take for ever.
            hr = E_DEVICE_FAILURE;
          }
        }
      }
      pipe->Finish(hr);
    });
  }
  char *out = static_cast<char *>(pv);
  uint32_t done = 0;
  HRESULT result = S_OK;
  bool ended = false;
  while (done < cb && !ended) done += uint32_t(FPipe->Take(out + done, cb - done, ended, result));
  FPosition += done;
  if (pcbRead) *pcbRead = done;
  // The failure is told once every byte before it has been read.
  return done == 0 && ended && FAILED(result) ? result : S_OK;
}

// Nothing is moved: after 4096 bytes, a move of 0 from STREAM_SEEK_CUR reports 4096, and a target
// other than 4096 fails.
HRESULT DeviceStream::Seek(int64_t dlibMove, uint32_t dwOrigin, uint64_t *plibNewPosition) {
  int64_t target = dlibMove;
  if (dwOrigin == STREAM_SEEK_CUR) target += int64_t(FPosition);
  if (dwOrigin == STREAM_SEEK_END) target += int64_t(FReportedSize);
  if (target != int64_t(FPosition)) return STG_E_INVALIDFUNCTION;
  if (plibNewPosition) *plibNewPosition = FPosition;
  return S_OK;
}

HRESULT DeviceStream::Stat(STATSTG *pstatstg, uint32_t) {
  if (!pstatstg) return E_FAIL;
  *pstatstg = STATSTG{};
  pstatstg->pwcsName = FObjectId;
  pstatstg->cbSize = FReportedSize;
  return S_OK;
}

HRESULT DeviceStream::Commit(uint32_t) {
  FPipe->CloseReader();
  return S_OK;
}
