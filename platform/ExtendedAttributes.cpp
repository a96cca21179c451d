/*
 * Lists, reads, writes, removes and copies extended attributes by path, by descriptor or relative
 * to an open folder. The reading functions wrap their target in TXattrFile or TXattrAt, and
 * ListNames and GetValue run the same loop over it: ask for the size, then fetch, and start again
 * if the data grew. The two copy functions combine ListSource and CopyValues and leave the suite's
 * own names out. The one state kept between calls is the flag in TXattrAt::Get that remembers
 * whether the kernel knows getxattrat.
 */
#include "ExtendedAttributes.h"

#include "NativeNames.h"
#include "SysError.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

// getxattrat (Linux 6.13): the C library may not know it yet.
#if !defined(__NR_getxattrat) && (defined(__x86_64__) || defined(__aarch64__))
#define __NR_getxattrat 464
#endif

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

namespace {

// A file whose xattrs are read: by path (links followed or not) or through
// an open descriptor.
struct TXattrFile {
  // Borrowed from the caller's encoded byte array, which must outlive this object. When Fd is 0 or
  // higher it takes precedence: Path may then be null and Follow has no effect.
  const char *Path;
  bool Follow;
  int Fd = -1;
  ssize_t List(char *buf, size_t size) const {
    if (Fd >= 0) return flistxattr(Fd, buf, size);
    return Follow ? listxattr(Path, buf, size) : llistxattr(Path, buf, size);
  }
  ssize_t Get(const char *name, void *value, size_t size) const {
    if (Fd >= 0) return fgetxattr(Fd, name, value, size);
    return Follow ? getxattr(Path, name, value, size) : lgetxattr(Path, name, value, size);
  }
};

// An entry of an open folder, looked up relative to it where the kernel
// can (getxattrat), else by its full path.
struct TXattrAt {
  int DirFd;
  const char *Entry;
  // A reference, so the object must not outlive the caller's string. It is encoded only when the
  // lookup falls back to the full path.
  const QString &Path;
  bool Follow;
  ssize_t Get(const char *name, void *value, size_t size) const {
#ifdef __NR_getxattrat
    // Shared by all threads. Relaxed order is enough because no other data depends on the flag: a
    // thread that still sees true merely makes one more call that fails with ENOSYS, then uses the
    // path.
    static std::atomic<bool> relative{true};
    if (relative.load(std::memory_order_relaxed)) {
      // The argument block that getxattrat expects: the buffer address as a 64-bit integer, its
      // size, and flags. Its own size is passed along as the last argument, so the fields must
      // keep this order and these widths.
      struct {
        uint64_t value;
        uint32_t size;
        uint32_t flags;
      } args{uint64_t(uintptr_t(value)), uint32_t(size), 0};
      const long got = ::syscall(__NR_getxattrat, DirFd, Entry, Follow ? 0 : AT_SYMLINK_NOFOLLOW,
                                 name, &args, sizeof args);
      // A kernel without it, or a filter of system calls that refuses the
      // call it does not know: the path is asked (for good, or this once).
      if (got >= 0 || (errno != ENOSYS && errno != EPERM)) return ssize_t(got);
      // Only ENOSYS switches the call off for the process. EPERM may concern just this one file,
      // so the next lookup tries the relative call again.
      if (errno == ENOSYS) relative.store(false, std::memory_order_relaxed);
    }
#endif
    const QByteArray p = EncodeFileName(Path);
    return Follow ? getxattr(p.constData(), name, value, size)
                  : lgetxattr(p.constData(), name, value, size);
  }
};

// Keeps the names of the user namespace and drops the others, apart from noting the access ACL
// when asked. The size query and the fetch are separate calls, so the list can change between
// them: ERANGE starts over with a new size, and a shorter result is cut to what arrived.
uint32_t ListNames(const TXattrFile &file, QList<QByteArray> &names, bool *accessAcl = nullptr) {
  names.clear();
  if (accessAcl) *accessAcl = false;
  QByteArray buf;
  for (;;) {
    const ssize_t need = file.List(nullptr, 0);
    if (need < 0) return XattrError(errno);
    if (need == 0) return 0;
    buf.resize(need);
    const ssize_t got = file.List(buf.data(), size_t(buf.size()));
    if (got < 0 && errno == ERANGE) continue;  // grew in between
    if (got < 0) return XattrError(errno);
    buf.truncate(got);
    break;
  }
  // Each name in the list ends with a NUL, so the split yields an empty last piece:
  // "user.a\0user.b\0" gives "user.a", "user.b" and "". The empty piece matches neither test below
  // and drops out.
  for (const QByteArray &n : buf.split('\0')) {
    if (IsUserName(n))
      names.append(n);
    else if (accessAcl && n == "system.posix_acl_access")
      *accessAcl = true;
  }
  return 0;
}

// Works on anything with a Get like that of TXattrFile or TXattrAt, which returns the length or -1
// with errno. Names are not filtered here, so a caller can ask for attributes outside the user
// namespace too.
template <typename File>
uint32_t GetValue(const File &file, const QByteArray &name, QByteArray &value) {
  value.clear();
  for (;;) {
    const ssize_t need = file.Get(name.constData(), nullptr, 0);
    if (need < 0) return XattrError(errno);
    value.resize(need);
    // An empty value is a valid result. It must return here, because a second call with size 0
    // would be another size query and not a read.
    if (need == 0) return 0;
    const ssize_t got = file.Get(name.constData(), value.data(), size_t(value.size()));
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) {
      value.clear();
      return XattrError(errno);
    }
    // The value may have shrunk since its size was asked, and the unused tail must not be handed
    // out.
    value.truncate(got);
    return 0;
  }
}

}  // namespace

uint32_t ListUserXattrs(const QString &path, bool followLink, QList<QByteArray> &names) {
  const QByteArray p = EncodeFileName(path);
  return ListNames(TXattrFile{p.constData(), followLink}, names);
}

uint32_t ListUserXattrsFd(int fd, QList<QByteArray> &names, bool *accessAcl) {
  return ListNames(TXattrFile{nullptr, true, fd}, names, accessAcl);
}

uint32_t GetXattr(const QString &path, const QByteArray &name, bool followLink, QByteArray &value) {
  const QByteArray p = EncodeFileName(path);
  return GetValue(TXattrFile{p.constData(), followLink}, name, value);
}

uint32_t GetXattrFd(int fd, const QByteArray &name, QByteArray &value) {
  return GetValue(TXattrFile{nullptr, true, fd}, name, value);
}

uint32_t GetXattrAt(int dirFd, const char *entry, const QString &path, const QByteArray &name,
                    bool followLink, QByteArray &value) {
  return GetValue(TXattrAt{dirFd, entry, path, followLink}, name, value);
}

uint32_t SetXattr(const QString &path, const QByteArray &name, const QByteArray &value,
                  bool followLink) {
  const QByteArray p = EncodeFileName(path);
  const int rc =
      followLink ? setxattr(p.constData(), name.constData(), value.constData(), value.size(), 0)
                 : lsetxattr(p.constData(), name.constData(), value.constData(), value.size(), 0);
  return rc == 0 ? 0 : XattrError(errno);
}

uint32_t SetXattrFd(int fd, const QByteArray &name, const QByteArray &value) {
  const int rc = fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0);
  return rc == 0 ? 0 : XattrError(errno);
}

uint32_t RemoveXattr(const QString &path, const QByteArray &name, bool followLink) {
  const QByteArray p = EncodeFileName(path);
  const int rc = followLink ? removexattr(p.constData(), name.constData())
                            : lremovexattr(p.constData(), name.constData());
  if (rc == 0 || errno == ENODATA) return 0;
  return XattrError(errno);
}

namespace {

// Lists the user xattrs of Source into Names; a file system without them has none.
uint32_t ListSource(const TXattrFile &source, QList<QByteArray> &names) {
  const uint32_t err = ListNames(source, names);
  if (err == WinError::NotSupported) {
    names.clear();  // nothing can be there
    return 0;
  }
  return err;
}

// Hands each of Names that Wanted accepts, with its value in Source, to Set.
// The first failure after all names were tried.
template <typename Wanted, typename Set>
uint32_t CopyValues(const TXattrFile &source, const QList<QByteArray> &names, const Wanted &wanted,
                    const Set &set) {
  uint32_t first = 0;
  for (const QByteArray &n : names) {
    if (!wanted(n)) continue;
    QByteArray value;
    uint32_t err = GetValue(source, n, value);
    if (err == WinError::NotFound) continue;  // removed meanwhile
    if (!err) err = set(n, value);
    // Only the first error is kept and the loop goes on, so one refused attribute does not cost
    // the file the remaining ones.
    if (err && !first) first = err;
  }
  return first;
}

}  // namespace

uint32_t CopyUserXattrs(const QString &source, const QString &dest,
                        const std::function<bool(const QByteArray &)> &select, bool destIsNew) {
  const auto wanted = [&](const QByteArray &n) {
    // The suite test comes first, so select is never called with a suite name. The same filter
    // guards the removal below, which leaves the destination's own bookkeeping and unselected
    // names in place.
    return !IsSuiteXattr(n) && (!select || select(n));
  };
  const QByteArray s = EncodeFileName(source);
  const TXattrFile from{s.constData(), true};
  QList<QByteArray> names;
  if (uint32_t err = ListSource(from, names)) return err;

  QList<QByteArray> destNames;
  if (!destIsNew) {
    const uint32_t destErr = ListUserXattrs(dest, true, destNames);
    // A destination without xattr support has nothing to remove. That matters only if there is
    // something to copy, and then SetXattr reports the error.
    if (destErr && destErr != WinError::NotSupported) return destErr;
  }

  uint32_t first = CopyValues(from, names, wanted, [&](const QByteArray &n, const QByteArray &v) {
    return SetXattr(dest, n, v, true);
  });
  for (const QByteArray &n : std::as_const(destNames)) {
    if (!wanted(n) || names.contains(n)) continue;
    const uint32_t err = RemoveXattr(dest, n, true);
    if (err && !first) first = err;
  }
  return first;
}

// Unlike CopyUserXattrs it never removes anything, because the destination is new. Values are
// written through destFd, so the destination's path plays no part.
uint32_t CopyUserXattrsToNewFile(const QString &source, int sourceFd, int destFd,
                                 const QList<QByteArray> *sourceNames) {
  // The path is encoded only when it will be used; with a descriptor, TXattrFile does not look at
  // it. The array is a named variable because the pointer taken from it must stay valid until the
  // copy ends.
  const QByteArray s = sourceFd >= 0 ? QByteArray() : EncodeFileName(source);
  const TXattrFile from{s.constData(), true, sourceFd};
  QList<QByteArray> names;
  // A list from the caller replaces only the listing. Suite names in it are still filtered out
  // below, and the values are read fresh from the source.
  if (sourceNames)
    names = *sourceNames;
  else if (uint32_t err = ListSource(from, names))
    return err;
  return CopyValues(
      from, names, [](const QByteArray &n) { return !IsSuiteXattr(n); },
      [&](const QByteArray &n, const QByteArray &v) -> uint32_t {
        return fsetxattr(destFd, n.constData(), v.constData(), size_t(v.size()), 0) == 0
                   ? 0
                   : XattrError(errno);
      });
}
