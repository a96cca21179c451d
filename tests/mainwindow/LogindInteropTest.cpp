// End actions, inhibitor locks and logind's announcements against logind as
// python3-dbusmock's template plays it, on a private bus started here: the
// machine's logind is never reached. The power log of the tests is lifted
// only while that private bus answers as logind.

#include "StartTestHelpers.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace {

const QString Login1 = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString Mock = QStringLiteral("org.freedesktop.DBus.Mock");

QProcess *Daemon = nullptr;
QProcess *MockLogind = nullptr;
QString BusAddress;

QDBusMessage Call(const QString &Path, const QString &Interface, const QString &Method,
                  const QVariantList &Args = {}) {
  QDBusMessage m = QDBusMessage::createMethodCall(Login1, Path, Interface, Method);
  m.setArguments(Args);
  return QDBusConnection::systemBus().call(m, QDBus::Block, 60000);
}

// The calls of Method that the mock received since the last ClearCalls:
// their arguments as text, one entry per call.
QStringList CallsOf(const QString &Method) {
  const QDBusMessage reply = Call(Login1Path, Mock, "GetMethodCalls", {Method});
  QStringList calls;
  if (reply.type() != QDBusMessage::ReplyMessage) return {"error: " + reply.errorMessage()};
  const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    quint64 time = 0;
    QVariantList args;
    list.beginStructure();
    list >> time;
    list.beginArray();
    while (!list.atEnd()) {
      QDBusVariant v;
      list >> v;
      args << v.variant();
    }
    list.endArray();
    list.endStructure();
    QStringList texts;
    for (const QVariant &a : args) texts << a.toString();
    calls << texts.join(',');
  }
  list.endArray();
  return calls;
}

// (what, mode) of every inhibitor the mock holds.
QStringList Inhibitors() {
  const QDBusMessage reply = Call(Login1Path, Manager, "ListInhibitors");
  QStringList held;
  if (reply.type() != QDBusMessage::ReplyMessage) return {"error"};
  const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    QString what, who, why, mode;
    quint32 uid = 0, pid = 0;
    list.beginStructure();
    list >> what >> who >> why >> mode >> uid >> pid;
    list.endStructure();
    held << what + "/" + mode;
  }
  list.endArray();
  return held;
}

// Waits, with the event loop running, for Inhibitors() to be Expected (up
// to a minute: the mock may be slow on a loaded machine).
bool InhibitorsBecome(const QStringList &Expected) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 60000) {
    if (Inhibitors() == Expected) return true;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return false;
}

void EmitSignal(const QString &Name, bool Value) {
  Call(Login1Path, Mock, "EmitSignal",
       {Manager, Name, QStringLiteral("b"), QVariant::fromValue(QVariantList{Value})});
}

void AddSession(const QString &Id, uint Uid, const QString &User, const QString &Type) {
  Call(Login1Path, Mock, "AddSession", {Id, QStringLiteral("seat0"), Uid, User, true});
  Call(Login1Path + "/session/" + Id, "org.freedesktop.DBus.Properties", "Set",
       {"org.freedesktop.login1.Session", "Type", QVariant::fromValue(QDBusVariant(Type))});
}

class Logind : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    const QString dir = TestEnv::makeTempDir(QStringLiteral("bus"));
    BusAddress = "unix:path=" + dir + "/system_bus";
    Daemon = new QProcess;
    Daemon->start("dbus-daemon",
                  {"--session", "--nofork", "--address=" + BusAddress, "--print-address=1"});
    if (!Daemon->waitForStarted(60000) || !Daemon->waitForReadyRead(60000)) return;
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", BusAddress.toLocal8Bit());
    MockLogind = new QProcess;
    MockLogind->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    MockLogind->start("/usr/bin/python3", {"-m", "dbusmock", "--system", "--template", "logind"});
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000 &&
           !QDBusConnection::systemBus().interface()->isServiceRegistered(Login1))
      QThread::msleep(50);
    // This process's own session, at a terminal.
    AddSession("c1", 1000, "ann", "tty");
  }
  static void TearDownTestSuite() {
    for (QProcess *p : {MockLogind, Daemon}) {
      if (!p) continue;
      p->kill();
      p->waitForFinished();
      delete p;
    }
    MockLogind = Daemon = nullptr;
  }

 protected:
  void SetUp() override {
    ASSERT_TRUE(QDBusConnection::systemBus().interface()->isServiceRegistered(Login1))
        << "python3-dbusmock's logind did not start";
    // Power actions go to the mock on the private bus: only here is the
    // power log of the tests lifted.
    ASSERT_EQ(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), BusAddress);
    savedPowerLog = qgetenv("CORVANE_POWER_LOG");
    qunsetenv("CORVANE_POWER_LOG");
    qputenv("XDG_SESSION_ID", "c1");
    Call(Login1Path, Mock, "ClearCalls");
  }
  void TearDown() override { qputenv("CORVANE_POWER_LOG", savedPowerLog); }

  QByteArray savedPowerLog;
};

}  // namespace

TEST_F(Logind, EachEndModeCallsItsMethod) {
  const QString task = WriteTask(TaskFolder(), "t.buj");
  const struct {
    const char *End;
    QStringList PowerOff, Reboot, Suspend, Hibernate, Terminate, Lock;
  } cases[] = {
      {"-end:shutdown", {"false"}, {}, {}, {}, {}, {}},
      {"-end:poweroff", {"false"}, {}, {}, {}, {}, {}},
      {"-end:hybrid", {"false"}, {}, {}, {}, {}, {}},
      {"-end:idleoff", {"false"}, {}, {}, {}, {}, {}},
      {"-end:restart", {}, {"false"}, {}, {}, {}, {}},
      {"-end:logoff", {}, {}, {}, {}, {"c1"}, {}},
      {"-end:standby", {}, {}, {"false"}, {}, {}, {}},
      {"-end:hibernate", {}, {}, {}, {"false"}, {}, {}},
      {"-end:lockdown", {"false"}, {}, {}, {}, {}, {"c1"}},
  };
  for (const auto &c : cases) {
    Call(Login1Path, Mock, "ClearCalls");
    TStartFixture f;
    ASSERT_TRUE(f.Start({"-force", task, c.End, "-prompt:quiet"}));
    f.End->Finish();
    EXPECT_EQ(CallsOf("PowerOff"), c.PowerOff) << c.End;
    EXPECT_EQ(CallsOf("Reboot"), c.Reboot) << c.End;
    EXPECT_EQ(CallsOf("Suspend"), c.Suspend) << c.End;
    EXPECT_EQ(CallsOf("Hibernate"), c.Hibernate) << c.End;
    EXPECT_EQ(CallsOf("TerminateSession"), c.Terminate) << c.End;
    EXPECT_EQ(CallsOf("LockSession"), c.Lock) << c.End;
  }
}

TEST_F(Logind, IdleShutdownWaitsForOtherSessions) {
  const QString task = WriteTask(TaskFolder(), "t.buj");
  AddSession("c2", 1001, "bob", "x11");
  TStartFixture f;
  ASSERT_TRUE(f.Start({"-force", task, "-end:idleoff", "-prompt:quiet"}));
  EXPECT_EQ(f.End->LogOffMode, dmIdleOff);
  f.End->Finish();
  EXPECT_TRUE(CallsOf("PowerOff").isEmpty());
  Call(Login1Path, Mock, "RemoveObject", {QString(Login1Path + "/session/c2")});
  // Bob has gone: the same start now shuts down.
  TStartFixture g;
  ASSERT_TRUE(g.Start({"-force", task, "-end:idleoff", "-prompt:quiet"}));
  g.End->Finish();
  EXPECT_EQ(CallsOf("PowerOff"), QStringList{"false"});
}

TEST_F(Logind, AnInhibitorIsHeldAroundARun) {
  const QString task = WriteTask(TaskFolder(), "t.buj");
  ASSERT_TRUE(InhibitorsBecome({}));
  TStartFixture f;
  QStringList during;
  f.Fake.OnBackup = [&](const TBackupJobsRequest &) {
    during = Inhibitors();
    return TRunOutcome{brOK, 0};
  };
  ASSERT_TRUE(f.Start({"-force", task}));
  EXPECT_EQ(during, QStringList{"shutdown:sleep/block"});
  EXPECT_TRUE(InhibitorsBecome({}));
}

TEST_F(Logind, SleepAndWakeUp) {
  TStartFixture f;
  f.Prepare({"-auto"});
  ASSERT_TRUE(f.End->WatchSession());
  ProgramSettings.StartSettings.StartupDelay = 30;
  f.End->MillisecondsPerSecond = 2;  // 60 ms
  int sleeping = 0;
  QElapsedTimer sinceWake;
  qint64 resumedAfter = -1;
  QEventLoop loop;
  QObject::connect(f.End.get(), &TProgramEnd::SleepStarting, [&] { ++sleeping; });
  QObject::connect(f.End.get(), &TProgramEnd::ResumeDelayElapsed, [&] {
    resumedAfter = sinceWake.elapsed();
    loop.quit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  EmitSignal("PrepareForSleep", true);
  sinceWake.start();
  EmitSignal("PrepareForSleep", false);
  loop.exec();
  EXPECT_EQ(sleeping, 1);
  EXPECT_GE(resumedAfter, 55);  // not at once: StartupDelay later
}

TEST_F(Logind, AShutdownWaitsForTheLogoffBackups) {
  TStartFixture f;
  f.Prepare({"-auto", "-prompt:quiet"});
  f.Frame.Settings.LogOffActive = true;
  ASSERT_TRUE(f.End->WatchSession());
  ASSERT_TRUE(InhibitorsBecome({"shutdown/delay"}));
  QStringList during;
  f.Fake.OnBackup = [&](const TBackupJobsRequest &Request) {
    EXPECT_EQ(Request.Mode, rjLogoffSlots);
    during = Inhibitors();
    return TRunOutcome{brOK, 0};
  };
  QEventLoop loop;
  QObject::connect(f.End.get(), &TProgramEnd::EndRequested, &loop, &QEventLoop::quit);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  EmitSignal("PrepareForShutdown", true);
  loop.exec();
  ASSERT_EQ(f.Fake.Backups.size(), 1);
  // The run held its own lock besides the delay of the shutdown. (The
  // delay lock was taken anew with the reason of the session end; the mock
  // may list the one it replaced a little longer: it lets go of its own
  // end of a lock's pipe only when it is idle.)
  EXPECT_EQ(during.count("shutdown:sleep/block"), 1) << during.join(u' ').toStdString();
  EXPECT_TRUE(during.contains("shutdown/delay")) << during.join(u' ').toStdString();
  EXPECT_TRUE(f.End->CanEndSession);
  EXPECT_TRUE(InhibitorsBecome({}));
  // logind goes on by itself: the program asks for no second shutdown.
  f.End->Finish();
  EXPECT_TRUE(CallsOf("PowerOff").isEmpty());
}
