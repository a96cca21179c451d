#include "Power.h"

#include "Sessions.h"
#include "SysError.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <cerrno>

namespace {

uint32_t Fail(uint32_t code, int err) {
  errno = err;
  return code;
}

uint32_t AppendToPowerLog(const QString &logFile, const QStringList &command) {
  QFile file(logFile);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    return Fail(WinError::AccessDenied, EACCES);
  const QByteArray line = command.join(QLatin1Char(' ')).toUtf8() + '\n';
  if (file.write(line) != line.size()) return Fail(WinError::DiskFull, ENOSPC);
  return WinError::Success;
}

}  // namespace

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
      if (!sessionId.isEmpty()) cmd << sessionId;
      return cmd;
    }
    case TPowerAction::LogOff:
      if (sessionId.isEmpty()) return {};
      return {QStringLiteral("loginctl"), QStringLiteral("terminate-session"), sessionId};
  }
  return {};
}

uint32_t RunPowerAction(TPowerAction action, bool force) {
  const QStringList command = PowerActionCommand(action, force, OwnSessionId());
  if (command.isEmpty()) return Fail(WinError::NotFound, ENOENT);
  const QString logFile = qEnvironmentVariable("CORVANE_POWER_LOG");
  if (!logFile.isEmpty()) return AppendToPowerLog(logFile, command);
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(command.first(), command.mid(1));
  if (!process.waitForStarted(10000)) return Fail(WinError::FileNotFound, ENOENT);
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished(1000);
    return Fail(WinError::Timeout, ETIMEDOUT);
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return Fail(WinError::AccessDenied, EACCES);
  return WinError::Success;
}

bool ReadPowerCapabilities(PowerCapabilities &caps, const QString &sysPowerDir) {
  caps = PowerCapabilities{};
  QFile state(sysPowerDir + QStringLiteral("/state"));
  if (!state.open(QIODevice::ReadOnly)) return false;
  const QList<QByteArray> states = state.readAll().simplified().split(' ');
  caps.SystemS1 = states.contains("standby");
  caps.SystemS3 = states.contains("mem");
  caps.SystemS4 = states.contains("disk");
  QFile resume(sysPowerDir + QStringLiteral("/resume"));
  if (resume.open(QIODevice::ReadOnly)) {
    const QByteArray dev = resume.readAll().trimmed();
    caps.HiberFilePresent = !dev.isEmpty() && dev != "0:0";
  }
  return true;
}

namespace {

QMutex gInhibitLock;
QMap<uintptr_t, QDBusUnixFileDescriptor> &Inhibitors() {
  static QMap<uintptr_t, QDBusUnixFileDescriptor> map;
  return map;
}

}  // namespace

bool BlockShutdown(uintptr_t key, const QString &who, const QString &reason) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
  call << QStringLiteral("shutdown:sleep") << who << reason << QStringLiteral("block");
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  const auto fd = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
  if (!fd.isValid()) return false;
  QMutexLocker guard(&gInhibitLock);
  // The new lock is taken before the old one goes, so there is no gap.
  Inhibitors().insert(key, fd);
  return true;
}

bool UnblockShutdown(uintptr_t key) {
  QMutexLocker guard(&gInhibitLock);
  // QDBusUnixFileDescriptor closes its duplicate when the last copy goes.
  return Inhibitors().remove(key) > 0;
}
