/*
 * Maps Windows privilege names to Linux capabilities and reads or changes the effective set with
 * the raw capget and capset calls. Name lookups go through one static table; the queries and
 * SetProcessPrivilege then work on a fresh CapSets read from the kernel, so no state is cached
 * between calls.
 */
#include "Privileges.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

struct PrivilegeCaps {
  const char *name;
  std::vector<int> caps;  // empty: needs no capability
};

// A privilege is in effect only when all its capabilities are; SeRestorePrivilege needs three at
// once.
const std::vector<PrivilegeCaps> &PrivilegeTable() {
  static const std::vector<PrivilegeCaps> table = {
      {"SeBackupPrivilege", {CAP_DAC_READ_SEARCH}},
      {"SeRestorePrivilege", {CAP_DAC_OVERRIDE, CAP_FOWNER, CAP_CHOWN}},
      {"SeTakeOwnershipPrivilege", {CAP_CHOWN}},
      {"SeSecurityPrivilege", {CAP_FOWNER}},
      {"SeManageVolumePrivilege", {CAP_SYS_ADMIN}},
      {"SeAssignPrimaryTokenPrivilege", {CAP_SETUID, CAP_SETGID}},
      {"SeIncreaseQuotaPrivilege", {CAP_SYS_RESOURCE}},
      {"SeSystemtimePrivilege", {CAP_SYS_TIME}},
      {"SeCreateSymbolicLinkPrivilege", {}},
      {"SeShutdownPrivilege", {}},
      {"SeChangeNotifyPrivilege", {}},
  };
  return table;
}

const PrivilegeCaps *FindPrivilege(const QString &name) {
  for (const auto &p : PrivilegeTable())
    if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) return &p;
  return nullptr;
}

// Version 3 spreads the capability bits over two 32-bit words: number 21 is bit 21 of word 0,
// number 33 is bit 1 of word 1. Pid 0 means the calling thread.
struct CapSets {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool ReadCaps(CapSets &sets) { return syscall(SYS_capget, &sets.header, sets.data) == 0; }

bool WriteCaps(CapSets &sets) {
  sets.header.version = _LINUX_CAPABILITY_VERSION_3;
  sets.header.pid = 0;
  return syscall(SYS_capset, &sets.header, sets.data) == 0;
}

bool Has(const CapSets &sets, int cap, bool effective) {
  const auto &d = sets.data[CAP_TO_INDEX(cap)];
  return ((effective ? d.effective : d.permitted) & CAP_TO_MASK(cap)) != 0;
}

}  // namespace

bool IsKnownPrivilege(const QString &name) { return FindPrivilege(name) != nullptr; }

bool CapabilityEffective(int cap) {
  CapSets sets;
  // The range test must come first, since Has uses the number to index the two words.
  return cap >= 0 && cap <= CAP_LAST_CAP && ReadCaps(sets) && Has(sets, cap, true);
}

bool CapabilityPermitted(int cap) {
  CapSets sets;
  return cap >= 0 && cap <= CAP_LAST_CAP && ReadCaps(sets) && Has(sets, cap, false);
}

bool IsPrivilegeEffective(const QString &name) {
  const PrivilegeCaps *p = FindPrivilege(name);
  if (!p) return false;
  for (int cap : p->caps)
    if (!CapabilityEffective(cap)) return false;
  return true;
}

bool SetProcessPrivilege(const QString &name, bool enable) {
  const PrivilegeCaps *p = FindPrivilege(name);
  if (!p) return false;
  if (p->caps.empty()) return true;
  CapSets sets;
  if (!ReadCaps(sets)) return false;
  bool change = false;
  for (int cap : p->caps) {
    auto &d = sets.data[CAP_TO_INDEX(cap)];
    // Only permitted capabilities are raised; the kernel would refuse the whole capset call
    // otherwise. One that is not permitted is passed over and makes the final check false.
    if (enable && !Has(sets, cap, true) && Has(sets, cap, false)) {
      d.effective |= CAP_TO_MASK(cap);
      change = true;
    } else if (!enable && Has(sets, cap, true)) {
      // The permitted set is untouched, so the privilege can be enabled again. Names may share a
      // capability: dropping CAP_CHOWN for SeTakeOwnershipPrivilege also ends SeRestorePrivilege.
      d.effective &= ~CAP_TO_MASK(cap);
      change = true;
    }
  }
  if (change && !WriteCaps(sets)) return false;
  if (!enable) return true;
  return IsPrivilegeEffective(name);
}
