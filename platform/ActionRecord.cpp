/*
 * Reads a record file's name from the environment and appends lines to such a file, opening it
 * afresh for each.
 */
#include "ActionRecord.h"

#include "NativeNames.h"
#include "SysError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

QString ActionRecordFile(const char *Variable) { return qEnvironmentVariable(Variable); }

uint32_t AppendActionRecord(const QString &File, const QByteArray &Line) {
  const int fd = open(EncodeFileName(File).constData(),
                      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return WinErrorFromErrno(errno);
  const QByteArray record = Line + '\n';
  ssize_t written;
  do {
    written = write(fd, record.constData(), size_t(record.size()));
  } while (written < 0 && errno == EINTR);
  // A short write, say 10 of 12 bytes, sets no errno, so it counts as a full disk.
  const int error = written < 0 ? errno : (written != record.size() ? ENOSPC : 0);
  close(fd);
  if (error == 0) return 0;
  // close may have changed errno since the write.
  errno = error;
  return WinErrorFromErrno(error);
}
