#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// Ending the session and powering the machine down or to sleep, through
// systemctl and loginctl (logind decides through polkit who may). When the
// environment variable CORVANE_POWER_LOG names a file, the command line is
// appended to that file instead of being run: tests and dry runs never power
// a machine off.

enum class TPowerAction { PowerOff, Reboot, LogOff, Lock, Suspend, Hibernate };

// The argument vector that carries out the action. Force runs it even when
// other programs hold inhibitor locks. LogOff and Lock name the session
// SessionId; LogOff has no command without one (empty result).
QStringList PowerActionCommand(TPowerAction action, bool force, const QString &sessionId);

// Carries out the action for this process's session. 0 on success, else a
// Windows error number (ERROR_NOT_FOUND when there is no session to log off,
// ERROR_FILE_NOT_FOUND when the command cannot be started, ERROR_ACCESS_DENIED
// when it refuses); errno is set to match, so that callers that ask for the
// last error get it.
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

// A logind inhibitor lock that blocks shutdown and sleep while it is held,
// with a reason that the desktop shows to the user. Key identifies the holder
// (one lock per key; taking it again replaces the reason). False when logind
// cannot be reached or refuses.
bool BlockShutdown(uintptr_t key, const QString &who, const QString &reason);
// Releases the lock of Key; false when Key holds none.
bool UnblockShutdown(uintptr_t key);
