/*
 * Gives the stream interfaces their default answers and wraps an IStream as a read-only,
 * unbuffered QIODevice. Opening rewinds the stream, and seeking moves the stream before the
 * device, so both positions agree. FLastResult keeps the result of the latest seek or read on the
 * stream.
 */
#include "IStreamApi.h"

#include <algorithm>

HRESULT ISequentialStream::Write(const void *, uint32_t, uint32_t *pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  return STG_E_ACCESSDENIED;
}

HRESULT IStream::SetSize(uint64_t) { return E_NOTIMPL; }
HRESULT IStream::Commit(uint32_t) { return S_OK; }
HRESULT IStream::Revert() { return E_NOTIMPL; }

TIStreamDevice::TIStreamDevice(std::shared_ptr<IStream> stream, QObject *parent)
    : QIODevice(parent), FStream(std::move(stream)) {}

bool TIStreamDevice::open(OpenMode mode) {
  // ReadWrite contains the WriteOnly bit, so it is refused too.
  if (!FStream || (mode & WriteOnly)) return false;
  uint64_t pos = 0;
  if (FAILED(FLastResult = FStream->Seek(0, STREAM_SEEK_SET, &pos))) return false;
  return QIODevice::open(mode | Unbuffered);
}

qint64 TIStreamDevice::size() const {
  STATSTG st;
  // A failed Stat looks the same to the caller as an empty stream.
  if (!FStream || FAILED(FStream->Stat(&st, 1))) return 0;
  return qint64(st.cbSize);
}

bool TIStreamDevice::seek(qint64 pos) {
  if (!FStream || pos < 0) return false;
  uint64_t now = 0;
  if (FAILED(FLastResult = FStream->Seek(pos, STREAM_SEEK_SET, &now))) return false;
  return QIODevice::seek(pos);
}

qint64 TIStreamDevice::readData(char *data, qint64 maxlen) {
  qint64 done = 0;
  while (done < maxlen) {
    // Read takes a 32-bit count, so a 3 GiB request goes out as three chunks. A chunk that comes
    // back short ends the loop.
    const uint32_t chunk = uint32_t(std::min<qint64>(maxlen - done, 1 << 30));
    uint32_t got = 0;
    FLastResult = FStream->Read(data + done, chunk, &got);
    if (FAILED(FLastResult)) {
      setErrorString(QStringLiteral("Stream read error (0x%1)")
                         .arg(uint32_t(FLastResult), 8, 16, QLatin1Char('0')));
      return done > 0 ? done : -1;
    }
    done += got;
    if (got < chunk) break;
  }
  return done;
}

qint64 TIStreamDevice::writeData(const char *, qint64) { return -1; }
