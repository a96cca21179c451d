/*
 * Finds login sessions and process ids from logind and /proc. ListLoginSessions asks the manager
 * for the basic list and then calls SessionProperties once per session for the details. The
 * session of a process is found without the bus, from the text of its control-group file, and
 * OwnSessionId does that only when the environment names no session.
 */
#include "Sessions.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QVariantMap>
#include <unistd.h>

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
// Limit for one call, not for a whole listing: ten sessions take eleven calls, so a stalled logind
// could block for up to 55 seconds.
constexpr int kTimeoutMs = 5000;

QVariantMap SessionProperties(QDBusConnection &bus, const QString &path) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kLogin1, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
  call << QStringLiteral("org.freedesktop.login1.Session");
  const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
  // A session may end between the listing and this query. The empty map then leaves its details at
  // their defaults, and the session stays in the list.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const QVariant arg = reply.arguments().constFirst();
  // QtDBus can hand over a map inside a variant still undecoded, and it must then be streamed out
  // by hand.
  if (arg.canConvert<QDBusArgument>()) {
    QVariantMap map;
    arg.value<QDBusArgument>() >> map;
    return map;
  }
  return arg.toMap();
}

}  // namespace

bool ListLoginSessions(QList<LoginSession> &sessions) {
  // Cleared before the first test, so a failure leaves an empty list.
  sessions.clear();
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return false;
  const QDBusMessage call = QDBusMessage::createMethodCall(
      kLogin1, QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListSessions"));
  const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // a(susso): id, uid, user name, seat, object path
  const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    LoginSession s;
    QDBusObjectPath path;
    list.beginStructure();
    // The order of these reads must follow the signature above, field by field.
    list >> s.Id >> s.Uid >> s.UserName >> s.Seat >> path;
    list.endStructure();
    const QVariantMap p = SessionProperties(bus, path.path());
    s.Type = p.value(QStringLiteral("Type")).toString();
    s.Class = p.value(QStringLiteral("Class")).toString();
    s.Service = p.value(QStringLiteral("Service")).toString();
    s.State = p.value(QStringLiteral("State")).toString();
    s.RemoteHost = p.value(QStringLiteral("RemoteHost")).toString();
    s.Remote = p.value(QStringLiteral("Remote")).toBool();
    s.Active = p.value(QStringLiteral("Active")).toBool();
    const qulonglong usec = p.value(QStringLiteral("Timestamp")).toULongLong();
    // The timestamp is in microseconds since the epoch: 1700000000000000 becomes 1700000000000 ms.
    // Zero leaves LogonTime invalid.
    if (usec > 0) s.LogonTime = QDateTime::fromMSecsSinceEpoch(qint64(usec / 1000)).toLocalTime();
    sessions << s;
  }
  list.endArray();
  return true;
}

QString SessionIdFromCgroup(const QByteArray &cgroupText) {
  // Lines "hierarchy:controllers:path"; the unified line is "0::/...".
  // logind puts a session's processes into ".../session-<id>.scope".
  for (const QByteArray &line : cgroupText.split('\n')) {
    // Finds the second colon: in "0::/user.slice/session-2.scope" it is at index 2 and the path
    // starts at 3. A line with fewer than two colons gives -1 and is skipped.
    const int colon = line.indexOf(':', line.indexOf(':') + 1);
    if (colon < 0) continue;
    for (const QByteArray &part : line.mid(colon + 1).split('/')) {
      if (part.startsWith("session-") && part.endsWith(".scope")) {
        // Cuts off the 8 characters of "session-" and the 6 of ".scope": "session-c1.scope" has
        // 16, which leaves the 2 of "c1". The first match that is not empty wins.
        const QByteArray id = part.mid(8, part.size() - 8 - 6);
        if (!id.isEmpty()) return QString::fromLatin1(id);
      }
    }
  }
  return {};
}

QString SessionIdOfProcess(pid_t pid) {
  QFile file(QStringLiteral("/proc/%1/cgroup").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return SessionIdFromCgroup(file.readAll());
}

QString OwnSessionId() {
  const QString id = qEnvironmentVariable("XDG_SESSION_ID");
  if (!id.isEmpty()) return id;
  return SessionIdOfProcess(getpid());
}

bool ListProcessIds(QList<pid_t> &pids) {
  pids.clear();
  QDir proc(QStringLiteral("/proc"));
  if (!proc.exists()) return false;
  const QStringList names = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &name : names) {
    bool ok = false;
    // Entries such as "self" or "sys" do not convert and are dropped. The ids are a momentary
    // view; a process may be gone before the caller uses its id.
    const int pid = name.toInt(&ok);
    if (ok && pid > 0) pids << pid_t(pid);
  }
  return !pids.isEmpty();
}
