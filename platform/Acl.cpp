#include "Acl.h"

#include "FileStat.h"
#include "NativeNames.h"
#include "SysError.h"

#include <QFile>
#include <QLoggingCategory>
#include <acl/libacl.h>
#include <cerrno>
#include <sys/acl.h>
#include <sys/xattr.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcAcl, "corvane.permissions")

namespace {

constexpr char AccessAclXattr[] = "system.posix_acl_access";
constexpr char DefaultAclXattr[] = "system.posix_acl_default";

bool Unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

struct AclHolder {
  acl_t acl = nullptr;
  ~AclHolder() {
    if (acl) acl_free(acl);
  }
};

// An access ACL with only the three base entries says no more than the mode.
bool IsExtended(acl_t acl) { return acl && acl_equiv_mode(acl, nullptr) != 0; }

bool HasEntries(acl_t acl) {
  acl_entry_t e;
  return acl && acl_get_entry(acl, ACL_FIRST_ENTRY, &e) == 1;
}

}  // namespace

bool HasExtendedAcl(const QString &path) {
  const QByteArray p = EncodeFileName(path);
  AclHolder access{acl_get_file(p.constData(), ACL_TYPE_ACCESS)};
  if (IsExtended(access.acl)) return true;
  FileStat st;
  if (StatPath(path, true, st) != 0 || !st.IsDir()) return false;
  AclHolder def{acl_get_file(p.constData(), ACL_TYPE_DEFAULT)};
  return HasEntries(def.acl);
}

bool HasNoAclXattrs(const QString &path) {
  const QByteArray p = EncodeFileName(path);
  for (const char *name : {AccessAclXattr, DefaultAclXattr})
    if (getxattr(p.constData(), name, nullptr, 0) >= 0 || (errno != ENODATA && !Unsupported(errno)))
      return false;
  return true;
}

bool HasNoAclXattrsFd(int fd) {
  for (const char *name : {AccessAclXattr, DefaultAclXattr})
    if (fgetxattr(fd, name, nullptr, 0) >= 0 || (errno != ENODATA && !Unsupported(errno)))
      return false;
  return true;
}

bool HasNoDefaultAcl(int dirFd) {
  return fgetxattr(dirFd, DefaultAclXattr, nullptr, 0) < 0 &&
         (errno == ENODATA || Unsupported(errno));
}

uint32_t CopyPermissions(const QString &source, const QString &dest) {
  FileStat src;
  if (uint32_t err = StatPath(source, true, src)) return err;
  return CopyPermissions(source, src, dest);
}

namespace {

// The source or destination of a permission copy: a path, or a file held open.
struct TPermTarget {
  const char *Path;
  int Fd;  // >= 0: the calls go through the descriptor
  // The name for messages where Path is not given (the calls go through Fd).
  const QString *Name = nullptr;
  QByteArray Shown() const {
    return Path ? QByteArray(Path) : Name ? EncodeFileName(*Name) : QByteArray();
  }
  int Chown(uid_t uid, gid_t gid) const {
    return Fd >= 0 ? fchown(Fd, uid, gid) : chown(Path, uid, gid);
  }
  int Chmod(mode_t mode) const { return Fd >= 0 ? fchmod(Fd, mode) : chmod(Path, mode); }
  ssize_t HasAccessAcl() const {
    return Fd >= 0 ? fgetxattr(Fd, AccessAclXattr, nullptr, 0)
                   : getxattr(Path, AccessAclXattr, nullptr, 0);
  }
  acl_t GetAccessAcl() const {
    return Fd >= 0 ? acl_get_fd(Fd) : acl_get_file(Path, ACL_TYPE_ACCESS);
  }
  int SetAccessAcl(acl_t acl) const {
    return Fd >= 0 ? acl_set_fd(Fd, acl) : acl_set_file(Path, ACL_TYPE_ACCESS, acl);
  }
};

// Copies owner, group, mode and access ACL of Source (whose stat is Src) to
// the target whose stat is Dst; Dst.Mode follows a change of the mode. Sets
// LostAcl where the destination cannot keep an extended ACL.
uint32_t CopyOwnerModeAcl(const TPermTarget &s, const FileStat &src, const TPermTarget &d,
                          FileStat &dst, bool &lostAcl, uint32_t known = aclUnknown) {
  // Owner and group first: changing them clears set-user-ID bits, which the
  // mode below restores.
  bool chowned = false;
  if (src.Uid != dst.Uid || src.Gid != dst.Gid) {
    chowned = true;
    if (d.Chown(src.Uid, src.Gid) != 0) {
      if (errno != EPERM) return LastWinError();
      // Without root the owner stays ours; the group may still be one of ours.
      if (src.Gid != dst.Gid && d.Chown(uid_t(-1), src.Gid) != 0)
        qCWarning(lcAcl, "Group of \"%s\" not copied: not permitted", d.Shown().constData());
      if (src.Uid != dst.Uid)
        qCWarning(lcAcl, "Owner of \"%s\" not copied: only root may change it",
                  d.Shown().constData());
    }
  }
  if (chowned || (dst.Mode & 07777) != (src.Mode & 07777)) {
    if (d.Chmod(src.Mode & 07777) != 0) return LastWinError();
    dst.Mode = (dst.Mode & ~07777u) | (src.Mode & 07777);
  }

  // The file systems keep an access ACL only while it says more than the
  // mode: where Source has none, the mode already copied says it all.
  const auto noneKnown = [](bool None) {
    if (None) errno = ENODATA;
    return None;
  };
  if (!noneKnown(known & aclSourceHasNone) && s.HasAccessAcl() >= 0) {
    AclHolder access{s.GetAccessAcl()};
    if (!access.acl && !Unsupported(errno)) return LastWinError();
    // An ACL that Dest has already is not written again: a run with
    // nothing to do writes nothing.
    const auto same = [&] {
      AclHolder current{d.GetAccessAcl()};
      return current.acl && acl_cmp(current.acl, access.acl) == 0;
    };
    if (IsExtended(access.acl)) {
      if (!same() && d.SetAccessAcl(access.acl) != 0) {
        if (!Unsupported(errno)) return LastWinError();
        lostAcl = true;
      }
    } else if (access.acl && !same() && d.SetAccessAcl(access.acl) != 0 && !Unsupported(errno)) {
      return LastWinError();
    }
  } else if (errno != ENODATA && !Unsupported(errno)) {
    return LastWinError();
  } else if (!(known & aclDestHasNone) && d.HasAccessAcl() >= 0) {
    // An extended ACL on Dest (inherited from its folder, or left by an
    // earlier copy) must go: the minimal ACL of the source's mode does that
    // and keeps the mode.
    AclHolder minimal{acl_from_mode(mode_t(src.Mode & 07777))};
    if (!minimal.acl) return LastWinError();
    if (d.SetAccessAcl(minimal.acl) != 0 && !Unsupported(errno)) return LastWinError();
  }
  return 0;
}

}  // namespace

uint32_t CopyPermissions(const QString &source, const FileStat &src, const QString &dest) {
  FileStat dst;
  if (uint32_t err = StatPath(dest, true, dst)) return err;
  const QByteArray s = EncodeFileName(source);
  const QByteArray d = EncodeFileName(dest);
  bool lostAcl = false;
  if (uint32_t err = CopyOwnerModeAcl(TPermTarget{s.constData(), -1}, src,
                                      TPermTarget{d.constData(), -1}, dst, lostAcl))
    return err;

  if (src.IsDir() && dst.IsDir()) {
    // As for the access ACL, only a default ACL that differs is written.
    AclHolder def{acl_get_file(s.constData(), ACL_TYPE_DEFAULT)};
    if (!def.acl && !Unsupported(errno)) return LastWinError();
    if (HasEntries(def.acl)) {
      AclHolder current{acl_get_file(d.constData(), ACL_TYPE_DEFAULT)};
      if ((!current.acl || acl_cmp(current.acl, def.acl) != 0) &&
          acl_set_file(d.constData(), ACL_TYPE_DEFAULT, def.acl) != 0) {
        if (!Unsupported(errno)) return LastWinError();
        lostAcl = true;
      }
    } else if (getxattr(d.constData(), DefaultAclXattr, nullptr, 0) >= 0 &&
               acl_delete_def_file(d.constData()) != 0 && !Unsupported(errno)) {
      return LastWinError();
    }
  }
  return lostAcl ? uint32_t(WinError::NotSupported) : 0;
}

uint32_t CopyPermissionsToFile(const QString &source, int sourceFd, const FileStat &src, int destFd,
                               const QString &destName, FileStat &destStat, uint32_t known) {
  // Names are encoded only for the calls that take them (one per copy adds
  // up over a backup of many files).
  const QByteArray s = sourceFd >= 0 ? QByteArray() : EncodeFileName(source);
  const QByteArray d = destFd >= 0 ? QByteArray() : EncodeFileName(destName);
  bool lostAcl = false;
  if (uint32_t err =
          CopyOwnerModeAcl(TPermTarget{sourceFd >= 0 ? nullptr : s.constData(), sourceFd}, src,
                           TPermTarget{destFd >= 0 ? nullptr : d.constData(), destFd, &destName},
                           destStat, lostAcl, known))
    return err;
  return lostAcl ? uint32_t(WinError::NotSupported) : 0;
}
