#pragma once

// The COM stream interfaces through which a file's contents can be handed to
// the copy threads instead of a path (files on portable devices), and a
// QIODevice that reads such a stream, so the engine's stream code takes it
// like any file.

#include "FileTimes.h"
#include "HResult.h"

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <memory>

inline constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = HRESULT(0x80030002);
inline constexpr HRESULT STG_E_ACCESSDENIED = HRESULT(0x80030005);
inline constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070);

// Seek origins of IStream::Seek.
enum : uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

// What IStream::Stat tells.
struct STATSTG {
  QString pwcsName;
  uint64_t cbSize = 0;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
};

class ISequentialStream {
 public:
  virtual ~ISequentialStream() = default;
  // Reads up to cb bytes; S_OK (fewer only at the end) or a failure.
  virtual HRESULT Read(void *pv, uint32_t cb, uint32_t *pcbRead) = 0;
  // Streams from devices are read-only unless they say otherwise.
  virtual HRESULT Write(const void *pv, uint32_t cb, uint32_t *pcbWritten);
};

class IStream : public ISequentialStream {
 public:
  virtual HRESULT Seek(int64_t dlibMove, uint32_t dwOrigin, uint64_t *plibNewPosition) = 0;
  virtual HRESULT Stat(STATSTG *pstatstg, uint32_t grfStatFlag) = 0;
  virtual HRESULT SetSize(uint64_t libNewSize);
  virtual HRESULT Commit(uint32_t grfCommitFlags);
  virtual HRESULT Revert();
};

// Reads an IStream as a QIODevice (read-only; seekable through Seek).
class TIStreamDevice : public QIODevice {
 public:
  explicit TIStreamDevice(std::shared_ptr<IStream> stream, QObject *parent = nullptr);
  bool open(OpenMode mode) override;
  qint64 size() const override;
  bool seek(qint64 pos) override;
  bool isSequential() const override { return false; }
  // The HRESULT of the last failed call of the stream.
  HRESULT LastResult() const { return FLastResult; }

 protected:
  qint64 readData(char *data, qint64 maxlen) override;
  qint64 writeData(const char *data, qint64 len) override;

 private:
  std::shared_ptr<IStream> FStream;
  HRESULT FLastResult = S_OK;
};
