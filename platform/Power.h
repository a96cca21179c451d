#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>

// Ending the session and powering the machine down or to sleep, through
// systemd-logind on the system bus (logind decides through polkit who may).
// When the environment variable CORVANE_POWER_LOG names a file, the command
// line that does the same from a terminal (systemctl, loginctl) is appended
// to that file instead: tests and dry runs never power a machine off.
//
// There is deliberately no fallback that runs systemctl when logind cannot be
// reached: a power action either goes to logind or fails.

enum class TPowerAction { PowerOff, Reboot, LogOff, Lock, Suspend, Hibernate };

// The terminal command that does the same as the action (what the power log
// records). Force runs it even when other programs hold inhibitor locks.
// LogOff and Lock name the session SessionId; LogOff has no command without
// one (empty result).
QStringList PowerActionCommand(TPowerAction action, bool force, const QString &sessionId);

// The call of logind's manager (org.freedesktop.login1.Manager) that carries
// out the action: PowerOff, Reboot, Suspend, Hibernate (each with
// interactive = false), TerminateSession or LockSession (with SessionId).
// Empty method for LogOff without a session.
struct TLogindCall {
  QString Method;
  QVariantList Arguments;
};
TLogindCall PowerActionCall(TPowerAction action, const QString &sessionId);

// Carries out the action for this process's session. 0 on success, else a
// Windows error number (ERROR_NOT_FOUND when there is no session to log off,
// ERROR_NOT_SUPPORTED when logind cannot be reached, ERROR_ACCESS_DENIED when
// it refuses); errno is set to match, so that callers that ask for the last
// error get it. Force is recorded in the power log; logind itself lets the
// caller's own inhibitors pass and asks polkit about those of others.
uint32_t RunPowerAction(TPowerAction action, bool force = false);

// What the machine can do, read from the kernel's /sys/power (the folder is
// a parameter for tests).
struct PowerCapabilities {
  bool SystemS1 = false;          // "standby" (power-on suspend)
  bool SystemS3 = false;          // "mem": suspend to RAM
  bool SystemS4 = false;          // "disk": hibernation
  bool SystemS5 = true;           // soft off: always
  bool HiberFilePresent = false;  // a resume device is configured
};
// The name it was known by.
using TPowerCapabilities = PowerCapabilities;

// False when the folder cannot be read.
bool ReadPowerCapabilities(PowerCapabilities &caps,
                           const QString &sysPowerDir = QStringLiteral("/sys/power"));

// A logind inhibitor lock on What ("shutdown", "sleep", "shutdown:sleep",
// ...) while it is held, with a reason that the desktop shows to the user.
// Block refuses the inhibited actions; Delay makes logind wait for the holder
// (at most its InhibitDelayMaxSec) after it has announced them. Key
// identifies the holder (one lock per key; taking it again replaces the lock
// without a gap). False when logind cannot be reached or refuses.
enum class TInhibitMode { Block, Delay };
bool TakeInhibitor(uintptr_t key, const QString &what, const QString &who, const QString &reason,
                   TInhibitMode mode);
// Releases the lock of Key; false when Key holds none.
bool ReleaseInhibitor(uintptr_t key);
// A block lock on shutdown and sleep.
bool BlockShutdown(uintptr_t key, const QString &who, const QString &reason);
bool UnblockShutdown(uintptr_t key);
