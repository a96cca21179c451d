// The screen-reader state against the real AT-SPI bus launcher on a private
// session bus.
#include "SystemInfo.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace {

const char *const kLauncher = "/usr/libexec/at-spi-bus-launcher";

// Runs a message bus of its own for the test, with the launcher as a second process on it. An
// empty address after construction means that the daemon did not start, and the test has to check
// for that before it connects.
class PrivateBus {
 public:
  PrivateBus() {
    // Without forking, the daemon stays the direct child of QProcess and can be stopped by it. It
    // prints its address on standard output, which is read as one line below.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) return;
    address = QString::fromLocal8Bit(daemon.readLine()).trimmed();
  }
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus("a11ytest");
    // The launcher goes first, while its bus is still there. A process that does not end within 5
    // seconds is killed, so none is left behind.
    for (QProcess *p : {&launcher, &daemon}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(5000)) p->kill(), p->waitForFinished(5000);
    }
  }
  bool startLauncher() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The launcher must join the private bus and not the user's. The memory backend keeps the
    // desktop's stored settings out of the test, and without the display variables the launcher
    // cannot attach to a running desktop.
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    env.insert("GSETTINGS_BACKEND", "memory");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    launcher.setProcessEnvironment(env);
    launcher.start(kLauncher, {});
    if (!launcher.waitForStarted(5000)) return false;
    QDBusConnection bus = connection();
    QElapsedTimer t;
    t.start();
    // A started process has not yet registered its name, so the bus is asked every 20 ms for up to
    // 10 seconds.
    while (t.elapsed() < 10000) {
      if (bus.interface()->isServiceRegistered("org.a11y.Bus")) return true;
      QThread::msleep(20);
    }
    return false;
  }
  // Qt returns the existing connection when the name is already in use, so the test and
  // startLauncher share one.
  QDBusConnection connection() { return QDBusConnection::connectToBus(address, "a11ytest"); }

  QProcess daemon, launcher;
  QString address;
};

}  // namespace

TEST(ScreenReaderInterop, FollowsTheAccessibilityBus) {
  ASSERT_TRUE(QFile::exists(kLauncher)) << "at-spi2-core is not installed";
  PrivateBus bus;
  ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
  QDBusConnection conn = bus.connection();
  ASSERT_TRUE(conn.isConnected());
  // No launcher on the bus: no screen reader, and none is started for the question.
  EXPECT_FALSE(IsScreenReaderActive(conn));
  EXPECT_FALSE(conn.interface()->isServiceRegistered("org.a11y.Bus"));

  ASSERT_TRUE(bus.startLauncher());
  // A running launcher alone does not count as a screen reader; the property set below makes the
  // difference.
  EXPECT_FALSE(IsScreenReaderActive(conn));
  QDBusMessage set = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                    "org.freedesktop.DBus.Properties", "Set");
  set << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
      << QVariant::fromValue(QDBusVariant(true));
  // The call waits for the reply, so the property is set before the state is asked again.
  const QDBusMessage reply = conn.call(set);
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_TRUE(IsScreenReaderActive(conn));

  // The program's own question goes to its session bus.
  const QByteArray old = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toLocal8Bit());
  EXPECT_TRUE(IsScreenReaderActive());
  qputenv("DBUS_SESSION_BUS_ADDRESS", old);
}

TEST(ScreenReaderInterop, FalseWithoutBus) {
  // No bus listens at this path, so the connection is not usable, and the answer must be false
  // instead of an error.
  QDBusConnection none = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nobus");
  EXPECT_FALSE(IsScreenReaderActive(none));
  QDBusConnection::disconnectFromBus("nobus");
}
