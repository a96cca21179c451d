#include "Acl.h"

#include "FileStat.h"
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
  const QByteArray p = QFile::encodeName(path);
  AclHolder access{acl_get_file(p.constData(), ACL_TYPE_ACCESS)};
  if (IsExtended(access.acl)) return true;
  TFileStat st;
  if (StatPath(path, true, st) != 0 || !st.IsDir()) return false;
  AclHolder def{acl_get_file(p.constData(), ACL_TYPE_DEFAULT)};
  return HasEntries(def.acl);
}

uint32_t CopyPermissions(const QString &source, const QString &dest) {
  TFileStat src;
  if (uint32_t err = StatPath(source, true, src)) return err;
  return CopyPermissions(source, src, dest);
}

uint32_t CopyPermissions(const QString &source, const TFileStat &src, const QString &dest) {
  TFileStat dst;
  if (uint32_t err = StatPath(dest, true, dst)) return err;
  const QByteArray s = QFile::encodeName(source);
  const QByteArray d = QFile::encodeName(dest);

  // Owner and group first: changing them clears set-user-ID bits, which the
  // mode below restores.
  bool chowned = false;
  if (src.Uid != dst.Uid || src.Gid != dst.Gid) {
    chowned = true;
    if (chown(d.constData(), src.Uid, src.Gid) != 0) {
      if (errno != EPERM) return LastWinError();
      // Without root the owner stays ours; the group may still be one of ours.
      if (src.Gid != dst.Gid && chown(d.constData(), uid_t(-1), src.Gid) != 0)
        qCWarning(lcAcl, "Group of \"%s\" not copied: not permitted", d.constData());
      if (src.Uid != dst.Uid)
        qCWarning(lcAcl, "Owner of \"%s\" not copied: only root may change it", d.constData());
    }
  }
  if ((chowned || (dst.Mode & 07777) != (src.Mode & 07777)) &&
      chmod(d.constData(), src.Mode & 07777) != 0)
    return LastWinError();

  // The file systems keep an access ACL only while it says more than the
  // mode: where Source has none, the mode already copied says it all.
  bool lostAcl = false;
  if (getxattr(s.constData(), AccessAclXattr, nullptr, 0) >= 0) {
    AclHolder access{acl_get_file(s.constData(), ACL_TYPE_ACCESS)};
    if (!access.acl && !Unsupported(errno)) return LastWinError();
    if (IsExtended(access.acl)) {
      if (acl_set_file(d.constData(), ACL_TYPE_ACCESS, access.acl) != 0) {
        if (!Unsupported(errno)) return LastWinError();
        lostAcl = true;
      }
    } else if (access.acl && acl_set_file(d.constData(), ACL_TYPE_ACCESS, access.acl) != 0 &&
               !Unsupported(errno)) {
      return LastWinError();
    }
  } else if (errno != ENODATA && !Unsupported(errno)) {
    return LastWinError();
  } else if (getxattr(d.constData(), AccessAclXattr, nullptr, 0) >= 0) {
    // An extended ACL on Dest (inherited from its folder, or left by an
    // earlier copy) must go: the minimal ACL of the source's mode does that
    // and keeps the mode.
    AclHolder minimal{acl_from_mode(mode_t(src.Mode & 07777))};
    if (!minimal.acl) return LastWinError();
    if (acl_set_file(d.constData(), ACL_TYPE_ACCESS, minimal.acl) != 0 && !Unsupported(errno))
      return LastWinError();
  }

  if (src.IsDir() && dst.IsDir()) {
    AclHolder def{acl_get_file(s.constData(), ACL_TYPE_DEFAULT)};
    if (!def.acl && !Unsupported(errno)) return LastWinError();
    if (HasEntries(def.acl)) {
      if (acl_set_file(d.constData(), ACL_TYPE_DEFAULT, def.acl) != 0) {
        if (!Unsupported(errno)) return LastWinError();
        lostAcl = true;
      }
    } else if (acl_delete_def_file(d.constData()) != 0 && !Unsupported(errno)) {
      return LastWinError();
    }
  }
  return lostAcl ? uint32_t(WinError::NotSupported) : 0;
}
