#include "StreamIo.h"

#include "ExtSysUtils.h"
#include "SysError.h"
#include "Translation.h"

#include <QFileDevice>
#include <cerrno>
#include <unistd.h>

EWriteFileStreamError::EWriteFileStreamError(quint32 Code)
    : Exception(SystemErrorMessage(Code)), FCode(Code) {}

qint64 ReadFull(QIODevice *Stream, void *Buffer, qint64 Count) {
  char *p = static_cast<char *>(Buffer);
  qint64 done = 0;
  while (done < Count) {
    const qint64 n = Stream->read(p + done, Count - done);
    if (n < 0)
      throw EReadError(_("Stream read error") + QStringLiteral(": ") + Stream->errorString());
    if (n == 0) break;
    done += n;
  }
  return done;
}

void ReadBuffer(QIODevice *Stream, void *Buffer, qint64 Count) {
  if (ReadFull(Stream, Buffer, Count) != Count) throw EReadError(_("Stream read error"));
}

namespace {

// A file opened by Qt: its descriptor, or -1 when the bytes must go through
// QIODevice (not a file, not open, or appending).
int FileHandle(QIODevice *Stream) {
  auto *file = qobject_cast<QFileDevice *>(Stream);
  if (!file || !file->isOpen() || (file->openMode() & QIODevice::Append)) return -1;
  return file->handle();
}

}  // namespace

void WriteBuffer(QIODevice *Stream, const void *Buffer, qint64 Count) {
  if (Count <= 0) return;
  const int fd = FileHandle(Stream);
  if (fd < 0) {
    if (Stream->write(static_cast<const char *>(Buffer), Count) != Count)
      throw EWriteError(_("Stream write error") + QStringLiteral(": ") + Stream->errorString());
    return;
  }
  // Straight to the descriptor at the device's position, so that the error
  // number survives; then the device is moved past the bytes written.
  // Bytes the device still buffers go first; losing them would leave a hole.
  if (!Stream->isSequential() && !static_cast<QFileDevice *>(Stream)->flush())
    throw EWriteError(_("Stream write error") + QStringLiteral(": ") + Stream->errorString());
  const qint64 start = Stream->isSequential() ? -1 : Stream->pos();
  const char *p = static_cast<const char *>(Buffer);
  qint64 done = 0;
  while (done < Count) {
    const ssize_t n = start < 0 ? ::write(fd, p + done, size_t(Count - done))
                                : ::pwrite(fd, p + done, size_t(Count - done), off_t(start + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EWriteFileStreamError(LastWinError());
    }
    if (n == 0) throw EWriteFileStreamError(WinError::DiskFull);
    done += n;
  }
  if (start >= 0 && !Stream->seek(start + done))
    throw EWriteError(_("Stream write error") + QStringLiteral(": ") + Stream->errorString());
}

void SeekStream(QIODevice *Stream, qint64 Pos) {
  if (Stream->pos() == Pos && !Stream->isSequential()) return;
  if (!Stream->seek(Pos))
    throw EStreamError(_("Stream seek error") + QStringLiteral(": ") + Stream->errorString());
}
