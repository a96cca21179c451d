/*
 * Finds out whether user attributes and POSIX ACLs can be kept on the file system behind a path,
 * by climbing to the nearest folder that exists and reading one attribute of each kind there. The
 * outcome of each read is the answer, and an unclear one leaves Known false.
 */
#include "FileSystemCapabilities.h"

#include "NativeNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/xattr.h>

namespace {

enum class TAnswer { Yes, No, Unknown };

// Reading an attribute the folder does not carry answers ENODATA where the
// file system keeps such attributes, and ENOTSUP where it does not.
TAnswer Keeps(const QByteArray &dir, const char *name) {
  // A size of 0 asks only for the attribute's length, so nothing is written to value.
  char value[1];
  if (getxattr(dir.constData(), name, value, 0) >= 0) return TAnswer::Yes;
  switch (errno) {
    case ENODATA:
    case ERANGE: return TAnswer::Yes;
    case ENOTSUP: return TAnswer::No;
    default: return TAnswer::Unknown;
  }
}

QString NearestExistingFolder(const QString &path) {
  if (path.isEmpty()) return {};
  QString dir = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  for (;;) {
    if (QFileInfo(dir).isDir()) return dir;
    const QString parent = QFileInfo(dir).path();
    // The root is its own parent, which ends the climb.
    if (parent == dir) return {};
    dir = parent;
  }
}

}  // namespace

FileSystemCapabilities ProbeFileSystemCapabilities(const QString &path) {
  FileSystemCapabilities caps;
  const QString dir = NearestExistingFolder(path);
  if (dir.isEmpty()) return caps;
  const QByteArray name = EncodeFileName(dir);
  const TAnswer xattrs = Keeps(name, "user.cv.probe");
  const TAnswer acls = Keeps(name, "system.posix_acl_access");
  if (xattrs == TAnswer::Unknown || acls == TAnswer::Unknown) return caps;
  caps.Known = true;
  caps.UserXattrs = xattrs == TAnswer::Yes;
  caps.PosixAcls = acls == TAnswer::Yes;
  return caps;
}
