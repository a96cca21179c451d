// FileUtils: the file stream and its exceptions.

#include "FileUtils.h"

#include "SysError.h"
#include "Translation.h"

#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

// Only the message is formatted here. FError travels beside it, so a catcher such as
// CreateUtf8File can return the code without reading the text.
EExtFileStreamError EExtFileStreamError::CreateResFmt(const QString &ResString,
                                                      std::initializer_list<FormatArg> Args,
                                                      uint32_t FError) {
  return EExtFileStreamError(SafeFormat(ResString, Args), FError);
}

TExtFileStream::TExtFileStream(const QString &AFileName, uint16_t Mode)
    : TExtFileStream(AFileName, Mode, 0) {}

// Ends with an open device that owns the descriptor, or throws. The destructor does not run for a
// constructor that throws, so a failure path has to close the descriptor itself.
TExtFileStream::TExtFileStream(const QString &AFileName, uint16_t Mode, uint32_t Rights)
    : FFileName(AFileName) {
  uint32_t err = 0;
  const int fd = OpenFileShared(AFileName, Mode, Rights, err);
  if (fd < 0) {
    const QString fmt =
        Mode >= fmCreate ? _("Cannot create file \"%s\". %s") : _("Cannot open file \"%s\". %s");
    throw EExtFileStreamError::CreateResFmt(
        fmt, {QFileInfo(AFileName).absoluteFilePath(), SystemErrorMessage(err)}, err);
  }
  // A create mode gives read and write access; below fmCreate the low two bits of Mode choose it.
  // Unbuffered keeps Qt from holding written bytes back.
  const int access = Mode >= fmCreate ? fmOpenReadWrite : (Mode & 3);
  const OpenMode qtMode = (access == fmOpenRead    ? ReadOnly
                           : access == fmOpenWrite ? WriteOnly
                                                   : ReadWrite) |
                          Unbuffered;
  // Set before open, because a QFile must not be renamed while it is open.
  setFileName(AFileName);
  if (!open(fd, qtMode, AutoCloseHandle)) {
    ::close(fd);
    throw EExtFileStreamError::CreateResFmt(
        _("Cannot open file \"%s\". %s"), {QFileInfo(AFileName).absoluteFilePath(), errorString()},
        WinError::InvalidHandle);
  }
}

TExtFileStream::~TExtFileStream() {
  if (isOpen()) close();
}

qint64 TExtFileStream::readData(char *data, qint64 maxlen) {
  // Reads until maxlen bytes or the end, as a Windows read of a file does.
  qint64 done = 0;
  while (done < maxlen) {
    const ssize_t n = ::read(handle(), data + done, size_t(maxlen - done));
    // An error after some bytes still returns those bytes: with 4 of 10 read, the result is 4 and
    // Read reports success. Only a failure with nothing read gives -1.
    if (n < 0) {
      if (errno == EINTR) continue;
      FLastError = LastWinError();
      setErrorString(WindowsErrorText(FLastError));
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

qint64 TExtFileStream::writeData(const char *data, qint64 len) {
  qint64 done = 0;
  while (done < len) {
    const ssize_t n = ::write(handle(), data + done, size_t(len - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      FLastError = LastWinError();
      setErrorString(WindowsErrorText(FLastError));
      return done > 0 ? done : -1;  // a short write tells the caller the disk is full
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int TExtFileStream::Read(void *Buffer, qint64 Count, qint64 &ReadCount) {
  ReadCount = -1;
  if (!isReadable()) return WinError::AccessDenied;  // opened for writing only
  // Cleared so that an old error is not reported again. If it is still 0 after a failure, readData
  // recorded no cause and InvalidHandle stands in.
  FLastError = 0;
  ReadCount = read(static_cast<char *>(Buffer), Count);
  if (ReadCount < 0) return int(FLastError ? FLastError : uint32_t(WinError::InvalidHandle));
  return 0;
}

// A return of 0 does not mean that all of Count was written: the caller must compare WriteCount
// with Count.
int TExtFileStream::Write(const void *Buffer, qint64 Count, qint64 &WriteCount) {
  WriteCount = -1;
  if (!isWritable()) return WinError::AccessDenied;
  FLastError = 0;
  WriteCount = write(static_cast<const char *>(Buffer), Count);
  if (WriteCount < 0) return int(FLastError ? FLastError : uint32_t(WinError::InvalidHandle));
  return 0;
}

// No bytes wait in Qt's buffer, so fsync on the descriptor is enough.
int TExtFileStream::FlushFileBuffers() {
  if (!isOpen()) return WinError::InvalidHandle;
  return fsync(handle()) == 0 ? 0 : int(LastWinError());
}

// Leaves a file holding just the UTF-8 byte order mark. A short write, say 2 of 3 bytes, becomes
// DiskFull, and a failed open comes back as a code, not an exception.
int CreateUtf8File(const QString &FileName) {
  try {
    TExtFileStream f(FileName, fmCreate);
    qint64 written = 0;
    const int err = f.Write("\xEF\xBB\xBF", 3, written);
    if (err) return err;
    return written == 3 ? 0 : int(WinError::DiskFull);
  } catch (const EExtFileStreamError &e) {
    return int(e.ErrorCode());
  }
}
