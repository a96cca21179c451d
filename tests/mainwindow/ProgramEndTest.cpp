// End actions, the end of a session and the last error, with the power log
// of the tests in place of the machine.

#include "StartTestHelpers.h"

#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace {

QString PowerLog() { return qEnvironmentVariable("CORVANE_POWER_LOG"); }

class ProgramEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(PowerLog().isEmpty());  // nothing may reach the machine
    QFile::remove(PowerLog());
    qputenv("XDG_SESSION_ID", "c7");
    f.Prepare({"-prompt:quiet"});
  }
  QByteArray Recorded() { return QFile::exists(PowerLog()) ? TestEnv::readFile(PowerLog()) : ""; }
  TStartFixture f;
};

}  // namespace

TEST_F(ProgramEnd, EachEndModeGoesToItsPowerAction) {
  const struct {
    TDownMode Mode;
    const char *Recorded;
  } cases[] = {
      {dmShutdown, "systemctl poweroff --check-inhibitors=no\n"},
      {dmPowerOff, "systemctl poweroff --check-inhibitors=no\n"},
      {dmHybrid, "systemctl poweroff --check-inhibitors=no\n"},
      {dmRestart, "systemctl reboot --check-inhibitors=no\n"},
      {dmLogOff, "loginctl terminate-session c7\n"},
  };
  for (const auto &c : cases) {
    QFile::remove(PowerLog());
    f.End->LogOffMode = c.Mode;
    f.End->DownTask = true;
    EXPECT_EQ(f.End->Finish(), MainExitCode);
    EXPECT_EQ(Recorded(), c.Recorded) << c.Mode;
  }
  // Without anyone to ask about other sessions, an idle shutdown does not
  // happen; nothing pending, nothing happens.
  QFile::remove(PowerLog());
  f.End->LogOffMode = dmIdleOff;
  f.End->Finish();
  f.End->DownTask = false;
  f.End->LogOffMode = dmShutdown;
  f.End->Finish();
  EXPECT_EQ(Recorded(), "");
}

TEST_F(ProgramEnd, AFailedEndActionIsReported) {
  const QString saved = PowerLog();
  qputenv("CORVANE_POWER_LOG", TestEnv::makeTempDir().toLocal8Bit());  // cannot be appended to
  f.End->LogOffMode = dmShutdown;
  f.End->SuspendMode = smStandby;
  const bool shutdown = f.End->PerformShutdown();
  const bool suspend = f.End->DoSuspend();
  qputenv("CORVANE_POWER_LOG", saved.toLocal8Bit());
  EXPECT_FALSE(shutdown);
  EXPECT_FALSE(suspend);
}

TEST_F(ProgramEnd, PerformActionOfARun) {
  f.End->PerformAction(brStandby);
  f.End->PerformAction(brOK);
  f.End->PerformAction(brError);
  EXPECT_EQ(Recorded(), "systemctl suspend\n");
  bool ended = false;
  QObject::connect(f.End.get(), &TProgramEnd::EndRequested, [&] { ended = true; });
  f.End->PerformAction(brLogOff);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(f.End->DownTask);
  EXPECT_EQ(f.End->LogOffMode, dmLogOff);
  // The log-off backups ran first.
  ASSERT_EQ(f.Fake.Backups.size(), 1);
  EXPECT_EQ(f.Fake.Backups[0].Mode, rjLogoffSlots);
}

TEST_F(ProgramEnd, SessionEndWaitsForTheLogoffBackups) {
  // Without log-off slots the session may end at once.
  EXPECT_TRUE(f.End->QueryEndSession(true));
  EXPECT_TRUE(f.Fake.Backups.isEmpty());

  f.Frame.Settings.LogOffActive = true;
  ProgramSettings.ShutdownSettings.DownMode = dmHybrid;
  ProgramSettings.ShutdownSettings.LockComputer = true;
  ProgramSettings.ShutdownSettings.ShutdownDelay = 2;
  f.Fake.OnBackup = [](const TBackupJobsRequest &) { return TRunOutcome{brError, 4, 304, {}}; };
  EXPECT_FALSE(f.End->QueryEndSession(false));
  EXPECT_TRUE(f.End->IdleBackup);
  EXPECT_TRUE(f.End->DownTask);
  EXPECT_EQ(f.End->LogOffMode, dmShutdown);  // hybrid with locking: a plain shutdown
  EXPECT_TRUE(f.Fake.Backups.isEmpty());     // not while the request is answered

  QEventLoop loop;
  QObject::connect(f.End.get(), &TProgramEnd::EndRequested, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  ASSERT_EQ(f.Fake.Backups.size(), 1);
  EXPECT_EQ(f.Fake.Backups[0].Mode, rjLogoffSlots);
  EXPECT_EQ(Recorded(), "loginctl lock-session c7\n");
  EXPECT_TRUE(f.End->CanEndSession);
  EXPECT_TRUE(f.End->EndRequestedOnce());
  // The failure is kept for the next automatic start.
  EXPECT_EQ(ReadIniInteger(f.Frame.Location.IniName, "Config", "LastError", 0), 304);
  // The next request may end the session; the program carries it out.
  EXPECT_TRUE(f.End->QueryEndSession(false));
  f.End->Finish();
  EXPECT_EQ(Recorded(), "loginctl lock-session c7\nsystemctl poweroff --check-inhibitors=no\n");
}
