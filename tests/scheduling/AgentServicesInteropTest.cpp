// The agent's power and session monitors against stand-ins for UPower and
// logind on a private bus (dbus-daemon and a python3-dbus service).
#include "AgentServices.h"

#include "SchedulingHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <unistd.h>

namespace {

// Gives each test a bus daemon and a service process of its own, and a way to make that service
// act.
class FakeSystemBus : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString dir = TestEnv::makeTempDir(QStringLiteral("bus"));
    address = QStringLiteral("unix:path=") + dir + QStringLiteral("/bus");
    // With --nofork the daemon stays our child, so that TearDown can kill it. It prints its
    // address once it listens, which is the output awaited below; the service could not connect
    // earlier.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--address=") + address, QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    service.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(CV_SOURCE_DIR "/tests/scheduling/fake_power_login.py"), address,
                   QString::number(::geteuid())});
    ASSERT_TRUE(service.waitForStarted());
    ASSERT_TRUE(service.waitForReadyRead(20000)) << service.readAllStandardError().constData();
    // The monitors use the system bus; this test's is the private one.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toLocal8Bit());
  }
  // Runs even when an assertion in SetUp failed; killing a process that never started does
  // nothing. The service goes first, as it is a client of the bus.
  void TearDown() override {
    service.kill();
    service.waitForFinished();
    daemon.kill();
    daemon.waitForFinished();
  }
  // A failed ASSERT leaves only this function, not the test that called it.
  void Control(const QString &method, const QVariant &argument) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.corvane.Test"),
                                                       QStringLiteral("/control"),
                                                       QStringLiteral("org.corvane.Test"), method);
    call << argument;
    // Qt opens this shared connection at its first use and keeps it, so the address set in SetUp
    // counts only if the process has not used the system bus before.
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
  QString address;
  QProcess daemon, service;
};

}  // namespace

TEST_F(FakeSystemBus, PowerSleepAndSessions) {
  TUPowerMonitor power;
  TLogindSessionMonitor session;
  EXPECT_FALSE(power.OnBattery());
  QList<bool> changes;
  int resumed = 0;
  QStringList started;
  QObject::connect(&power, &IPowerMonitor::OnBatteryChanged, [&](bool b) { changes << b; });
  QObject::connect(&session, &ISessionMonitor::Resumed, [&] { ++resumed; });
  QObject::connect(&session, &ISessionMonitor::SessionStarted,
                   [&](const QString &id) { started << id; });

  Control(QStringLiteral("SetOnBattery"), true);
  // The change signal is delivered by the event loop, so the reply to Control does not mean that
  // the monitor has seen it.
  ASSERT_TRUE(WaitFor([&] { return changes.size() == 1; }));
  EXPECT_TRUE(changes[0]);
  EXPECT_TRUE(power.OnBattery());
  TUPowerMonitor later;  // reads the state as it is
  EXPECT_TRUE(later.OnBattery());

  Control(QStringLiteral("Sleep"), true);  // going to sleep: nothing yet
  Control(QStringLiteral("Sleep"), false);
  ASSERT_TRUE(WaitFor([&] { return resumed == 1; }));
  // Leaves time for a second, wrong signal to arrive, such as one for going to sleep.
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_EQ(resumed, 1);

  // Sent before s7, so that a wrongly accepted s8 would show up in the list compared below.
  Control(QStringLiteral("NewSession"), QStringLiteral("s8"));  // another user's
  Control(QStringLiteral("NewSession"), QStringLiteral("s7"));
  ASSERT_TRUE(WaitFor([&] { return !started.isEmpty(); }));
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_EQ(started, QStringList{QStringLiteral("s7")});
}

TEST(AgentServices, WithoutUPowerTheMachineIsOnAcPower) {
  // The test main points the system bus at nothing.
  TUPowerMonitor power;
  EXPECT_FALSE(power.OnBattery());
  TQtNetworkMonitor network;
  EXPECT_TRUE(network.Online());
  EXPECT_EQ(NiceOfPriority(7), 5);
  // 19 is the weakest nice value Linux has; 42 lies beyond the highest task priority, 10, and gets
  // the neutral 0.
  EXPECT_EQ(NiceOfPriority(10), 19);
  EXPECT_EQ(NiceOfPriority(4), 0);
  EXPECT_EQ(NiceOfPriority(42), 0);
}
