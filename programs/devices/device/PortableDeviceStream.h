#pragma once

// The stream of a file on a portable device, as the copy threads read it.
//
// libmtp does not let a reader pull a file: it pushes the whole file, chunk
// by chunk, into a handler on the device thread. This stream turns that
// around. Its first Read queues the transfer on the device thread, whose
// handler puts the chunks into a bounded buffer (waiting while it is full);
// Read takes them out on the reader's thread. Commit, or the end of the
// stream, says the reader is done: a transfer that still runs (the file is
// longer than the reader wanted, or the copy was cancelled) drops what
// comes and asks the device to stop at its next chunk.

#include "IStreamApi.h"

#include <QString>
#include <memory>

class DeviceActor;
class DeviceSession;

class DeviceStream : public IStream {
 public:
  // BlockSize: the transfer size the reader uses; the buffer holds a few.
  DeviceStream(std::shared_ptr<DeviceActor> Actor, std::weak_ptr<DeviceSession> Session,
               const QString &ObjectId, quint64 ReportedSize, uint32_t BlockSize);
  ~DeviceStream() override;

  // Waits until cb bytes have come or the file has ended: S_OK with fewer
  // bytes only at its end; the failure of the transfer once every byte
  // before it has been read; E_TRANSFER_CANCELLED after Commit.
  HRESULT Read(void *pv, uint32_t cb, uint32_t *pcbRead) override;
  // Only to the current position (the stream goes forward only).
  HRESULT Seek(int64_t dlibMove, uint32_t dwOrigin, uint64_t *plibNewPosition) override;
  // cbSize: the size the device reported.
  HRESULT Stat(STATSTG *pstatstg, uint32_t grfStatFlag) override;
  // The reader is done: a transfer that still runs is ended.
  HRESULT Commit(uint32_t grfCommitFlags) override;

 private:
  class Pipe;
  std::shared_ptr<DeviceActor> FActor;
  std::weak_ptr<DeviceSession> FSession;
  QString FObjectId;
  quint64 FReportedSize;
  std::shared_ptr<Pipe> FPipe;
  quint64 FPosition = 0;
  bool FStarted = false;
};
