#pragma once

#include <QString>

// Windows privileges as Linux capabilities. A privilege name such as
// "SeBackupPrivilege" stands for the capabilities that give the same power
// (reading every file: CAP_DAC_READ_SEARCH). Enabling raises them into the
// effective set when the process is permitted to hold them; the answer tells
// whether the privilege is in effect afterwards, so a caller never believes
// in a power it does not have. Privileges that need no capability on Linux
// (creating symbolic links; shutting down, which logind authorises per
// request) are always in effect.

// True when Name is a privilege this layer knows.
bool IsKnownPrivilege(const QString &name);

// Enables or disables the privilege. Enabling answers whether every
// capability behind it is effective now; disabling answers whether they
// could be dropped. Unknown names give false.
bool SetProcessPrivilege(const QString &name, bool enable);

// Whether the privilege is in effect right now (no change made).
bool IsPrivilegeEffective(const QString &name);

// Whether one capability (CAP_* number) is in the effective or permitted set.
bool CapabilityEffective(int cap);
bool CapabilityPermitted(int cap);
