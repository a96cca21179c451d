#include "ExtendedAttributes.h"

#include "SysError.h"

#include <QFile>
#include <cerrno>
#include <sys/xattr.h>

namespace {

// A file system that keeps no user xattrs answers ENOTSUP; a file type that
// cannot carry them (symbolic links, devices) answers EPERM.
uint32_t XattrError(int err) {
  if (err == ENOTSUP || err == EOPNOTSUPP) return WinError::NotSupported;
  return WinErrorFromErrno(err);
}

bool IsUserName(const QByteArray &name) { return name.startsWith(XattrUserPrefix); }

}  // namespace

bool IsSuiteXattr(const QByteArray &name) { return name.startsWith(XattrSuitePrefix); }

uint32_t ListUserXattrs(const QString &path, bool followLink, QList<QByteArray> &names) {
  names.clear();
  const QByteArray p = QFile::encodeName(path);
  QByteArray buf;
  for (;;) {
    const ssize_t need =
        followLink ? listxattr(p.constData(), nullptr, 0) : llistxattr(p.constData(), nullptr, 0);
    if (need < 0) return XattrError(errno);
    if (need == 0) return 0;
    buf.resize(need);
    const ssize_t got = followLink ? listxattr(p.constData(), buf.data(), buf.size())
                                   : llistxattr(p.constData(), buf.data(), buf.size());
    if (got < 0 && errno == ERANGE) continue;  // grew in between
    if (got < 0) return XattrError(errno);
    buf.truncate(got);
    break;
  }
  for (const QByteArray &n : buf.split('\0'))
    if (IsUserName(n)) names.append(n);
  return 0;
}

uint32_t GetXattr(const QString &path, const QByteArray &name, bool followLink, QByteArray &value) {
  value.clear();
  const QByteArray p = QFile::encodeName(path);
  for (;;) {
    const ssize_t need = followLink ? getxattr(p.constData(), name.constData(), nullptr, 0)
                                    : lgetxattr(p.constData(), name.constData(), nullptr, 0);
    if (need < 0) return XattrError(errno);
    value.resize(need);
    if (need == 0) return 0;
    const ssize_t got =
        followLink ? getxattr(p.constData(), name.constData(), value.data(), value.size())
                   : lgetxattr(p.constData(), name.constData(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) {
      value.clear();
      return XattrError(errno);
    }
    value.truncate(got);
    return 0;
  }
}

uint32_t SetXattr(const QString &path, const QByteArray &name, const QByteArray &value,
                  bool followLink) {
  const QByteArray p = QFile::encodeName(path);
  const int rc =
      followLink ? setxattr(p.constData(), name.constData(), value.constData(), value.size(), 0)
                 : lsetxattr(p.constData(), name.constData(), value.constData(), value.size(), 0);
  return rc == 0 ? 0 : XattrError(errno);
}

uint32_t RemoveXattr(const QString &path, const QByteArray &name, bool followLink) {
  const QByteArray p = QFile::encodeName(path);
  const int rc = followLink ? removexattr(p.constData(), name.constData())
                            : lremovexattr(p.constData(), name.constData());
  if (rc == 0 || errno == ENODATA) return 0;
  return XattrError(errno);
}

uint32_t CopyUserXattrs(const QString &source, const QString &dest,
                        const std::function<bool(const QByteArray &)> &select, bool destIsNew) {
  const auto wanted = [&](const QByteArray &n) {
    return !IsSuiteXattr(n) && (!select || select(n));
  };
  QList<QByteArray> names;
  uint32_t err = ListUserXattrs(source, true, names);
  if (err == WinError::NotSupported)
    names.clear();  // nothing can be there
  else if (err)
    return err;

  QList<QByteArray> destNames;
  if (!destIsNew) {
    const uint32_t destErr = ListUserXattrs(dest, true, destNames);
    if (destErr && destErr != WinError::NotSupported) return destErr;
  }

  uint32_t first = 0;
  for (const QByteArray &n : std::as_const(names)) {
    if (!wanted(n)) continue;
    QByteArray value;
    err = GetXattr(source, n, true, value);
    if (err == WinError::NotFound) continue;  // removed meanwhile
    if (!err) err = SetXattr(dest, n, value, true);
    if (err && !first) first = err;
  }
  for (const QByteArray &n : std::as_const(destNames)) {
    if (!wanted(n) || names.contains(n)) continue;
    err = RemoveXattr(dest, n, true);
    if (err && !first) first = err;
  }
  return first;
}
