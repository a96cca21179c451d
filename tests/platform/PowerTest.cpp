/*
 * Checks the commands built for power actions, the log that takes them in place of running them,
 * and the sleep states read from a folder laid out like /sys/power. RunPowerAction looks at the
 * log variable when it is called, so the variable has to be set throughout; the one test that
 * changes it puts it back before checking anything.
 */
#include "Power.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cerrno>

namespace {

QString PowerLog() { return qEnvironmentVariable("CORVANE_POWER_LOG"); }

// Every test here must find the power log set: a power action without it
// would reach the machine.
class Power : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no action is started without
    // the log.
    ASSERT_FALSE(PowerLog().isEmpty());
    // Actions are appended to the log and its whole content is compared, so lines of an earlier
    // test must not remain.
    QFile::remove(PowerLog());
  }
};

}  // namespace

// Forcing adds --check-inhibitors=no to the systemctl commands. Without a session, Lock leaves the
// id out, but LogOff gives an empty command: there is no session to end.
TEST_F(Power, CommandsAreArgumentVectors) {
  const QString s = QStringLiteral("c2");
  const struct {
    TPowerAction action;
    bool force;
    QString session;
    QStringList cmd;
  } cases[] = {
      {TPowerAction::PowerOff, false, s, {"systemctl", "poweroff"}},
      {TPowerAction::PowerOff, true, s, {"systemctl", "poweroff", "--check-inhibitors=no"}},
      {TPowerAction::Reboot, false, s, {"systemctl", "reboot"}},
      {TPowerAction::Suspend, false, s, {"systemctl", "suspend"}},
      {TPowerAction::Hibernate, true, s, {"systemctl", "hibernate", "--check-inhibitors=no"}},
      {TPowerAction::Lock, false, s, {"loginctl", "lock-session", "c2"}},
      {TPowerAction::Lock, false, {}, {"loginctl", "lock-session"}},
      {TPowerAction::LogOff, false, s, {"loginctl", "terminate-session", "c2"}},
      {TPowerAction::LogOff, false, {}, {}},
      // A session id is one argument whatever it holds.
      {TPowerAction::LogOff,
       false,
       QStringLiteral("7; reboot"),
       {"loginctl", "terminate-session", "7; reboot"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PowerActionCommand(c.action, c.force, c.session), c.cmd) << int(c.action);
}

TEST_F(Power, ActionsGoToThePowerLogWhenItIsSet) {
  // RunPowerAction takes no session, so LogOff gets its id from this variable; 42 ends up as the
  // last argument in the log.
  qputenv("XDG_SESSION_ID", "42");
  EXPECT_EQ(RunPowerAction(TPowerAction::Suspend), 0u);
  EXPECT_EQ(RunPowerAction(TPowerAction::PowerOff, true), 0u);
  EXPECT_EQ(RunPowerAction(TPowerAction::LogOff), 0u);
  qunsetenv("XDG_SESSION_ID");
  EXPECT_EQ(TestEnv::readFile(PowerLog()), QByteArray("systemctl suspend\n"
                                                      "systemctl poweroff --check-inhibitors=no\n"
                                                      "loginctl terminate-session 42\n"));
}

TEST_F(Power, AnUnwritablePowerLogFailsAndRunsNothing) {
  const QString saved = PowerLog();
  const QString dir = TestEnv::makeTempDir(QStringLiteral("powerlog"));
  qputenv("CORVANE_POWER_LOG", dir.toLocal8Bit());  // a folder cannot be appended to
  // Cleared first, so that the EACCES found below was set by the call and is not left over from
  // earlier.
  errno = 0;
  const uint32_t rc = RunPowerAction(TPowerAction::Reboot);
  // Restored before the checks, because the tests that follow need the log.
  qputenv("CORVANE_POWER_LOG", saved.toLocal8Bit());
  EXPECT_EQ(rc, 5u);
  EXPECT_EQ(errno, EACCES);
}

TEST_F(Power, CapabilitiesComeFromSysPower) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("syspower"));
  // "mem" stands for S3 and "disk" for S4, while "freeze" does not count as S1. A resume device
  // other than 0:0 means there is a place for the hibernation image.
  TestEnv::writeFile(dir + QStringLiteral("/state"), "freeze mem disk\n");
  TestEnv::writeFile(dir + QStringLiteral("/resume"), "8:3\n");
  PowerCapabilities caps;
  ASSERT_TRUE(ReadPowerCapabilities(caps, dir));
  EXPECT_FALSE(caps.SystemS1);
  EXPECT_TRUE(caps.SystemS3);
  EXPECT_TRUE(caps.SystemS4);
  EXPECT_TRUE(caps.HiberFilePresent);

  TestEnv::writeFile(dir + QStringLiteral("/state"), "freeze\n");
  TestEnv::writeFile(dir + QStringLiteral("/resume"), "0:0\n");
  // Reads into the same caps as before, so values that were true must be set back and not just
  // left alone.
  ASSERT_TRUE(ReadPowerCapabilities(caps, dir));
  EXPECT_FALSE(caps.SystemS3);
  EXPECT_FALSE(caps.SystemS4);
  EXPECT_FALSE(caps.HiberFilePresent);

  EXPECT_FALSE(ReadPowerCapabilities(caps, dir + QStringLiteral("/missing")));
}
