#pragma once

// Scratch file systems for tests of the degraded paths: a ramfs keeps no
// xattrs and no ACLs, a tiny tmpfs runs full. The mount is made in a private
// mount namespace of the calling thread, so nothing outside this test
// process ever sees it, and it vanishes with the process. Needs
// CAP_SYS_ADMIN; without it the caller skips and says why.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/xattr.h>

namespace TestEnv {

inline bool MountScratch(const QString &dir, const char *fsType, const char *options,
                         QString &why) {
  static bool privateNamespace = false;
  if (!privateNamespace) {
    if (unshare(CLONE_NEWNS) != 0) {
      why = QStringLiteral("no private mount namespace: %1")
                .arg(QString::fromLocal8Bit(strerror(errno)));
      return false;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why = QStringLiteral("mounts not private: %1").arg(QString::fromLocal8Bit(strerror(errno)));
      return false;
    }
    privateNamespace = true;
  }
  const QByteArray d = QFile::encodeName(dir);
  if (mount("cvscratch", d.constData(), fsType, 0, options) != 0) {
    why = QStringLiteral("cannot mount %1: %2")
              .arg(QLatin1String(fsType), QString::fromLocal8Bit(strerror(errno)));
    return false;
  }
  return true;
}

// A fresh ramfs (no xattrs, no ACLs) at Dir/Name; empty with Why when the
// test process may not mount.
inline QString MountRamfsIn(const QString &dir, QString &why,
                            const QString &name = QStringLiteral("ramfs")) {
  const QString mnt = dir + QLatin1Char('/') + name;
  if (!QDir().mkpath(mnt) || !MountScratch(mnt, "ramfs", "mode=0755", why)) return {};
  return mnt;
}

// A tmpfs of 64 KiB at Dir/small, to run full; empty with Why when the test
// process may not mount.
inline QString MountSmallTmpfsIn(const QString &dir, QString &why) {
  const QString mnt = dir + QStringLiteral("/small");
  if (!QDir().mkpath(mnt) || !MountScratch(mnt, "tmpfs", "size=64k", why)) return {};
  return mnt;
}

// Whether files in Dir take user xattrs (the tests of the full path skip
// where they do not; the degraded path has its own tests).
inline bool XattrsWorkIn(const QString &dir) {
  const QString probe = dir + QStringLiteral("/.xattr-probe");
  QFile f(probe);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.close();
  const bool ok = setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0;
  QFile::remove(probe);
  return ok;
}

}  // namespace TestEnv
