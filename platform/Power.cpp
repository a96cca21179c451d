/*
 * Sends power, session and inhibitor requests to logind's manager object on the system bus, and
 * reports failures as Windows error numbers with errno set beside them. RunPowerAction finds the
 * session id, lets PowerActionCall choose the method, and then either appends the matching
 * terminal command to a log file or makes the bus call. Inhibitor locks outlive the call that
 * takes them: their file descriptors stay in one map, keyed by holder and guarded by gInhibitLock,
 * until they are replaced or released. The sleep capabilities come from files under the given
 * power folder and need no bus.
 */
#include "Power.h"

#include "ActionRecord.h"
#include "Sessions.h"
#include "SysError.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <cerrno>

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");

uint32_t Fail(uint32_t code, int err) {
  errno = err;
  return code;
}

// The arguments are joined by blanks without quoting, so an argument that holds a blank cannot be
// told from two. Any failure except a full disk is reported as AccessDenied.
uint32_t AppendToPowerLog(const QString &logFile, const QStringList &command) {
  const uint32_t rc = AppendActionRecord(logFile, command.join(QLatin1Char(' ')).toUtf8());
  if (rc == WinError::Success) return rc;
  return rc == WinError::DiskFull ? Fail(WinError::DiskFull, ENOSPC)
                                  : Fail(WinError::AccessDenied, EACCES);
}

}  // namespace

// Force changes the systemctl commands alone: Reboot with force gives "systemctl reboot
// --check-inhibitors=no", while Lock and LogOff ignore it.
QStringList PowerActionCommand(TPowerAction action, bool force, const QString &sessionId) {
  const QString noInhibit = QStringLiteral("--check-inhibitors=no");
  auto systemctl = [&](const char *verb) {
    QStringList cmd{QStringLiteral("systemctl"), QLatin1String(verb)};
    if (force) cmd << noInhibit;
    return cmd;
  };
  switch (action) {
    case TPowerAction::PowerOff: return systemctl("poweroff");
    case TPowerAction::Reboot: return systemctl("reboot");
    case TPowerAction::Suspend: return systemctl("suspend");
    case TPowerAction::Hibernate: return systemctl("hibernate");
    case TPowerAction::Lock: {
      QStringList cmd{QStringLiteral("loginctl"), QStringLiteral("lock-session")};
      // Without an id, loginctl picks the caller's own session.
      if (!sessionId.isEmpty()) cmd << sessionId;
      return cmd;
    }
    case TPowerAction::LogOff:
      if (sessionId.isEmpty()) return {};
      return {QStringLiteral("loginctl"), QStringLiteral("terminate-session"), sessionId};
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above.
  return {};
}

// Lock keeps its method even with an empty id and leaves the verdict to logind. LogOff without an
// id has no method, which RunPowerAction turns into NotFound.
TLogindCall PowerActionCall(TPowerAction action, const QString &sessionId) {
  // With interactive off, polkit may not ask the user for a password, so an action that needs one
  // is refused instead of waiting.
  const QVariantList notInteractive{QVariant(false)};
  switch (action) {
    case TPowerAction::PowerOff: return {QStringLiteral("PowerOff"), notInteractive};
    case TPowerAction::Reboot: return {QStringLiteral("Reboot"), notInteractive};
    case TPowerAction::Suspend: return {QStringLiteral("Suspend"), notInteractive};
    case TPowerAction::Hibernate: return {QStringLiteral("Hibernate"), notInteractive};
    case TPowerAction::Lock: return {QStringLiteral("LockSession"), {sessionId}};
    case TPowerAction::LogOff:
      if (sessionId.isEmpty()) return {};
      return {QStringLiteral("TerminateSession"), {sessionId}};
  }
  return {};
}

uint32_t RunPowerAction(TPowerAction action, bool force) {
  const QString sessionId = OwnSessionId();
  const TLogindCall call = PowerActionCall(action, sessionId);
  // Tested before the log branch, so a dry run fails for a missing session just as a real run
  // does.
  if (call.Method.isEmpty()) return Fail(WinError::NotFound, ENOENT);
  // The log is looked up before the bus is touched, so a logged run also works where there is no
  // system bus.
  const QString logFile = ActionRecordFile("CORVANE_POWER_LOG");
  if (!logFile.isEmpty())
    return AppendToPowerLog(logFile, PowerActionCommand(action, force, sessionId));

  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return Fail(WinError::NotSupported, EOPNOTSUPP);
  QDBusMessage message =
      QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kLogin1Manager, call.Method);
  message.setArguments(call.Arguments);
  // Blocks the calling thread for up to a minute.
  const QDBusMessage reply = bus.call(message, QDBus::Block, 60000);
  // A reply means that logind accepted the request, not that the machine is already down or
  // asleep. Errno is left as it was.
  if (reply.type() == QDBusMessage::ReplyMessage) return WinError::Success;
  const QString error = reply.errorName();
  if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      error == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
      error == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
    return Fail(WinError::NotSupported, EOPNOTSUPP);
  // After a time-out logind may still carry out the action, so this result does not prove that
  // nothing happened.
  if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
      error == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
    return Fail(WinError::Timeout, ETIMEDOUT);
  if (error == QLatin1String("org.freedesktop.login1.NoSuchSession"))
    return Fail(WinError::NotFound, ENOENT);
  // Every error not named above ends here, a polkit refusal among them.
  return Fail(WinError::AccessDenied, EACCES);
}

bool ReadPowerCapabilities(PowerCapabilities &caps, const QString &sysPowerDir) {
  // Reset first, so a false result leaves the defaults and no values from an earlier read.
  caps = PowerCapabilities{};
  QFile state(sysPowerDir + QStringLiteral("/state"));
  if (!state.open(QIODevice::ReadOnly)) return false;
  // "freeze mem disk" and a line end become three words, which set SystemS3 and SystemS4 and leave
  // SystemS1 false. Whole words are compared, not parts of the text.
  const QList<QByteArray> states = state.readAll().simplified().split(' ');
  caps.SystemS1 = states.contains("standby");
  caps.SystemS3 = states.contains("mem");
  caps.SystemS4 = states.contains("disk");
  QFile resume(sysPowerDir + QStringLiteral("/resume"));
  if (resume.open(QIODevice::ReadOnly)) {
    const QByteArray dev = resume.readAll().trimmed();
    // The kernel shows the device as major:minor, with "0:0" for none; "8:2" therefore counts as
    // present. A missing resume file leaves the flag false but does not fail the call.
    caps.HiberFilePresent = !dev.isEmpty() && dev != "0:0";
  }
  return true;
}

namespace {

// Guards the map of Inhibitors(). It is not held during the bus call, so a slow logind does not
// hold up a release under another key.
QMutex gInhibitLock;
// Built on first use; callers must hold gInhibitLock for as long as they use the reference.
QMap<uintptr_t, QDBusUnixFileDescriptor> &Inhibitors() {
  static QMap<uintptr_t, QDBusUnixFileDescriptor> map;
  return map;
}

}  // namespace

// When this fails, a lock already held under the key stays in force, because the map is changed
// only after a valid descriptor has arrived.
bool TakeInhibitor(uintptr_t key, const QString &what, const QString &who, const QString &reason,
                   TInhibitMode mode) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kLogin1Manager,
                                                     QStringLiteral("Inhibit"));
  call << what << who << reason
       << (mode == TInhibitMode::Block ? QStringLiteral("block") : QStringLiteral("delay"));
  // D-Bus's own time-out (25 s): on a busy machine logind may take more
  // than a few seconds to answer, and a lock given up on is no lock.
  const QDBusMessage reply = bus.call(call, QDBus::Block);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // Logind keeps the lock while a copy of this descriptor is open, so the copy in the map is what
  // holds it.
  const auto fd = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
  if (!fd.isValid()) return false;
  QMutexLocker guard(&gInhibitLock);
  // The new lock is taken before the old one goes, so there is no gap.
  Inhibitors().insert(key, fd);
  return true;
}

bool ReleaseInhibitor(uintptr_t key) {
  QMutexLocker guard(&gInhibitLock);
  // QDBusUnixFileDescriptor closes its duplicate when the last copy goes.
  return Inhibitors().remove(key) > 0;
}

// Uses the same keys as TakeInhibitor: a call with a key already in use replaces that key's lock,
// whatever it covered.
bool BlockShutdown(uintptr_t key, const QString &who, const QString &reason) {
  return TakeInhibitor(key, QStringLiteral("shutdown:sleep"), who, reason, TInhibitMode::Block);
}

bool UnblockShutdown(uintptr_t key) { return ReleaseInhibitor(key); }
