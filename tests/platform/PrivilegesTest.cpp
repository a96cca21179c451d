/*
 * Compares the privilege functions, which take Windows names, with the capability masks the kernel
 * reports for the calling thread. The tests hold with and without root rights, since the expected
 * values come from those masks and not from an assumed user.
 */
#include "Privileges.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <linux/capability.h>

namespace {

// The capability sets as the kernel reports them in /proc/self/status.
quint64 StatusMask(const char *field) {
  // Capabilities belong to a thread, hence thread-self. The masks are hexadecimal without a
  // prefix, so base 16 has to be given.
  const QList<QByteArray> lines =
      TestEnv::readFile(QStringLiteral("/proc/thread-self/status")).split('\n');
  for (const QByteArray &line : lines)
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().toULongLong(nullptr, 16);
  ADD_FAILURE() << field;
  return 0;
}

// cap must be from 0 to 63, or the shift is undefined; the out-of-range numbers below go to
// CapabilityEffective only.
bool InMask(quint64 mask, int cap) { return (mask >> cap) & 1; }

}  // namespace

TEST(Privileges, UnknownNamesAreRefused) {
  EXPECT_FALSE(IsKnownPrivilege(QStringLiteral("SeNoSuchPrivilege")));
  EXPECT_FALSE(SetProcessPrivilege(QStringLiteral("SeNoSuchPrivilege"), true));
  EXPECT_FALSE(IsPrivilegeEffective(QStringLiteral("")));
}

TEST(Privileges, PrivilegesWithoutCapabilityAreAlwaysInEffect) {
  for (const char *name : {"SeCreateSymbolicLinkPrivilege", "SeShutdownPrivilege"}) {
    EXPECT_TRUE(SetProcessPrivilege(QLatin1String(name), true)) << name;
    EXPECT_TRUE(IsPrivilegeEffective(QLatin1String(name))) << name;
  }
}

TEST(Privileges, CapabilityQueriesMatchTheKernel) {
  const quint64 eff = StatusMask("CapEff:");
  const quint64 prm = StatusMask("CapPrm:");
  for (int cap : {CAP_DAC_READ_SEARCH, CAP_DAC_OVERRIDE, CAP_CHOWN, CAP_SYS_ADMIN}) {
    EXPECT_EQ(CapabilityEffective(cap), InMask(eff, cap)) << cap;
    EXPECT_EQ(CapabilityPermitted(cap), InMask(prm, cap)) << cap;
  }
  // Numbers just outside the kernel's range are answered with false.
  EXPECT_FALSE(CapabilityEffective(-1));
  EXPECT_FALSE(CapabilityEffective(CAP_LAST_CAP + 1));
}

TEST(Privileges, EnablingReportsWhetherTheCapabilityIsEffective) {
  const QString backup = QStringLiteral("SeBackupPrivilege");
  // Read before the drop, as the measure for enabling again. Dropping takes the capability out of
  // the effective set only; it can come back because it stays permitted.
  const bool permitted = InMask(StatusMask("CapPrm:"), CAP_DAC_READ_SEARCH);
  // Dropping always works; afterwards the kernel no longer lists it.
  EXPECT_TRUE(SetProcessPrivilege(backup, false));
  EXPECT_FALSE(InMask(StatusMask("CapEff:"), CAP_DAC_READ_SEARCH));
  EXPECT_FALSE(IsPrivilegeEffective(backup));
  // Enabling succeeds exactly when the process may hold the capability.
  EXPECT_EQ(SetProcessPrivilege(backup, true), permitted);
  EXPECT_EQ(InMask(StatusMask("CapEff:"), CAP_DAC_READ_SEARCH), permitted);
  // The name is found in lower case too.
  EXPECT_EQ(IsPrivilegeEffective(QStringLiteral("sebackupprivilege")), permitted);
}
