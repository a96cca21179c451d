// The session and shutdown-block functions against a stand-in logind on a
// private bus (dbus-daemon and a python3-dbus service): never the machine's.
#include "WinApiUtils.h"

#include "Sessions.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace {

// Each test gets a bus daemon and a service process of its own. SetUp starts them in a fixed
// order: the bus first, then the service that connects to it. LogShows lets a test see which calls
// reached the service.
class FakeLogind : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestEnv::makeTempDir(QStringLiteral("logind"));
    logFile = dir + QStringLiteral("/logind.log");
    const QString address = QStringLiteral("unix:path=") + dir + QStringLiteral("/bus");
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--address=") + address, QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted());
    // The daemon prints its address once it listens, so this output is the sign that the service
    // can connect.
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toLocal8Bit());
    service.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(CV_SOURCE_DIR "/tests/foundation/fake_logind.py"), address, logFile});
    ASSERT_TRUE(service.waitForStarted());
    // A script that dies early, for example because python3-dbus is not installed, gives no
    // output; its error text then goes into the failure message.
    ASSERT_TRUE(service.waitForReadyRead(20000)) << service.readAllStandardError().constData();
    ASSERT_TRUE(service.readAllStandardOutput().startsWith("ready"));
  }
  void TearDown() override {
    // The service ends before the bus it is connected to. Waiting after each kill reaps the
    // process, so that no QProcess is destroyed while its program still runs.
    service.kill();
    service.waitForFinished();
    daemon.kill();
    daemon.waitForFinished();
  }
  // Waits up to five seconds for Text to show in the stand-in's log.
  bool LogShows(const QByteArray &text) {
    // Another process writes the log, so an entry can appear after the call that caused it has
    // returned. A single look would fail at random.
    for (int i = 0; i < 100; ++i) {
      if (QFile::exists(logFile) && TestEnv::readFile(logFile).contains(text)) return true;
      QThread::msleep(50);
    }
    return false;
  }
  QString dir, logFile;
  QProcess daemon, service;
};

}  // namespace

TEST_F(FakeLogind, SessionsAndTheirProperties) {
  QList<LoginSession> sessions;
  ASSERT_TRUE(ListLoginSessions(sessions));
  ASSERT_EQ(sessions.size(), 4);
  const LoginSession &s = sessions[1];
  EXPECT_EQ(s.Id, QStringLiteral("cvfake2"));
  EXPECT_EQ(s.Uid, 1000u);
  EXPECT_EQ(s.UserName, QStringLiteral("ann"));
  EXPECT_EQ(s.Seat, QStringLiteral("seat0"));
  EXPECT_EQ(s.Type, QStringLiteral("wayland"));
  EXPECT_EQ(s.Class, QStringLiteral("user"));
  EXPECT_TRUE(s.Active);
  // The 123 milliseconds must survive the conversion; a time cut to whole seconds would fail here.
  EXPECT_EQ(s.LogonTime, QDateTime::fromMSecsSinceEpoch(1700000000123LL));
  EXPECT_TRUE(sessions[2].Remote);
  EXPECT_EQ(sessions[2].RemoteHost, QStringLiteral("10.0.0.9"));
}

TEST_F(FakeLogind, InteractiveSessionOfThisProcess) {
  qputenv("XDG_SESSION_ID", "cvfake2");
  TSessionData data;
  // Results are only collected here and checked after qunsetenv: a failing ASSERT leaves the
  // function at once and would leave XDG_SESSION_ID set for later tests.
  const bool found = GetInteractiveSession(data);
  const QDateTime logon = GetSessionLogonTime();
  qputenv("XDG_SESSION_ID", "cvfake1");  // the batch session is no interactive one
  TSessionData batch;
  const bool foundBatch = GetInteractiveSession(batch);
  qunsetenv("XDG_SESSION_ID");
  ASSERT_TRUE(found);
  EXPECT_EQ(data.UserLuid, QStringLiteral("cvfake2"));
  EXPECT_EQ(data.LogonType, Interactive);
  EXPECT_EQ(logon, QDateTime::fromMSecsSinceEpoch(1700000000123LL));
  EXPECT_FALSE(foundBatch);
}

TEST_F(FakeLogind, LogonTypesOfUsers) {
  EXPECT_EQ(GetLogonTypeOfUser(QStringLiteral("ann")), Batch);  // her first session
  EXPECT_TRUE(IsBatchLogon(QStringLiteral("ANN")));
  EXPECT_EQ(GetLogonTypeOfUser(QStringLiteral("bob")), RemoteInteractive);
  EXPECT_FALSE(IsBatchLogon(QStringLiteral("bob")));
  EXPECT_EQ(GetLogonTypeOfUser(QStringLiteral("eve")), 0);
}

TEST_F(FakeLogind, SessionsWithoutProcessesCountZero) {
  // No running process lives in a stand-in session.
  EXPECT_EQ(CountLogonSessions(), 0);
  TSessionList list;
  EXPECT_FALSE(GetLogonSessions(list));
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(FakeLogind, ShutdownBlockReasonIsAnInhibitorLock) {
  ASSERT_TRUE(SetShutdownBlockReason(7, QStringLiteral("is interrupting shutdown to back up")));
  EXPECT_TRUE(LogShows("inhibit shutdown:sleep|Corvane|is interrupting shutdown to back up|block"));
  // The lock must still be held after SetShutdownBlockReason has returned; only the clear call
  // with the same number, 7, may release it.
  EXPECT_FALSE(TestEnv::readFile(logFile).contains("released"));
  EXPECT_TRUE(ClearShutdownBlockReason(7));
  EXPECT_TRUE(LogShows("released is interrupting shutdown to back up"));
  // The first clear used up the entry for 7, so a second one finds nothing to release.
  EXPECT_FALSE(ClearShutdownBlockReason(7));
}
