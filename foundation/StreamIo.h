#pragma once

#include "StreamErrors.h"

#include "Exception.h"

#include <QIODevice>
#include <functional>

// Streams of the copy engine.
//
// Every stream the engine reads or writes is a QIODevice: files are QFile
// (or a subclass of it), memory is QBuffer, network transfers are sockets.
// The format readers and writers take a QIODevice, so tests feed them a
// QBuffer. The engine's own stream layers (TZCompressionStream,
// TZDecompressionStream) are QIODevices as well and stack on any other.
//
// Conventions every unit of the engine keeps:
// - Positions and sizes are QIODevice::pos(), size() and seek(). Devices the
//   engine opens itself are opened with QIODevice::Unbuffered, so pos() is
//   the position in the file. A sequential device (socket, pipe) has no
//   position: code that repositions checks isSequential() first.
// - QIODevice::read()/write() never throw. Where a stream operation of the
//   engine must fail loudly it raises one of the exceptions below; our own
//   QIODevice subclasses give their capitalised methods (Read, Write, Seek)
//   for callers that want the exception, and turn it into -1 plus
//   errorString() behind QIODevice::read()/write().
// - Bytes written to a file (a QFileDevice with an open handle) go straight
//   to its descriptor, so that a failure carries its Windows error number:
//   112 means the disk is full.

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// The event that tells the owner of a stream that another buffer went
// through (the sender is the stream).
using TNotifyEvent = std::function<void(QObject *Sender)>;

// EStreamError, EReadError and EWriteError come from platform/StreamErrors.h.

// A failed write to a file, with its Windows error number (112 = disk full).
// The compression streams and the file streams of the copy threads raise it
// alike. Message: the system's text for the code and " (0x%.8x)".
class EWriteFileStreamError : public Exception {
 public:
  explicit EWriteFileStreamError(quint32 Code);
  EWriteFileStreamError(quint32 Code, QString Message)
      : Exception(std::move(Message)), FCode(Code) {}
  quint32 ErrorCode() const { return FCode; }

 private:
  quint32 FCode;
};

// Reads up to Count bytes, calling read() again after short reads until
// Count bytes arrived or the device has no more; the number read. A device
// error raises EReadError.
qint64 ReadFull(QIODevice *Stream, void *Buffer, qint64 Count);

// Reads exactly Count bytes; fewer raise EReadError.
void ReadBuffer(QIODevice *Stream, void *Buffer, qint64 Count);

// Writes all Count bytes or raises: EWriteFileStreamError for a file,
// EWriteError for any other device.
void WriteBuffer(QIODevice *Stream, const void *Buffer, qint64 Count);

// Moves Stream to Pos; raises EStreamError when the device refuses.
void SeekStream(QIODevice *Stream, qint64 Pos);
