#pragma once

// A lock like the one Thunderbird holds on a profile's ".parentlock" while
// it runs (held until the object goes). An open-file-description lock, so
// that the probes of the test's own process, which open and close the
// file, do not drop it.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

struct HeldProfileLock {
  explicit HeldProfileLock(const QString &File) {
    fd = ::open(QFile::encodeName(File).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    locked = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &l) == 0;
  }
  ~HeldProfileLock() {
    if (fd >= 0) ::close(fd);
  }
  HeldProfileLock(const HeldProfileLock &) = delete;
  HeldProfileLock &operator=(const HeldProfileLock &) = delete;
  int fd = -1;
  bool locked = false;
};
