// Ending and awaiting processes: only this user's process of the expected
// program is signalled; waits end with the process.
#include "ProcessEnd.h"

#include "CompanionHarness.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace {

// A program file of its own name, so that no other process runs it.
QString OwnSleep(const QString &Dir) {
  const QString path = Dir + QStringLiteral("/napper");
  QFile::copy(QStringLiteral("/bin/sleep"), path);
  // The copy must be executable for its owner, or p.start() below would fail.
  QFile(path).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  return path;
}

}  // namespace

TEST(ProcessEnd, OnlyTheExpectedProgramIsTerminated) {
  const QString program = OwnSleep(TestEnv::makeTempDir());
  QProcess p;
  // Sixty seconds outlast every wait in the test, so an end seen here was caused by the test.
  p.start(program, {QStringLiteral("60")});
  ASSERT_TRUE(p.waitForStarted());

  QString error;
  // The process number is right but the expected name is wrong, so no signal may be sent. The
  // checks after it prove that the process lives on.
  EXPECT_FALSE(TerminateVerifiedProcess(p.processId(), QStringLiteral("Corvane"), 5000, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(p.state(), QProcess::Running);
  // A time of 0 only asks for the present state and does not wait.
  EXPECT_FALSE(WaitForProcessEnd(p.processId(), 0));
  EXPECT_EQ(UserProcessesOf(program), QList<qint64>{p.processId()});

  EXPECT_TRUE(TerminateVerifiedProcess(p.processId(), QStringLiteral("napper"), 5000, &error))
      << error.toStdString();
  // Collects the ended child; until then QProcess does not know its exit status.
  ASSERT_TRUE(p.waitForFinished(5000));
  EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);  // ended by SIGTERM
  EXPECT_TRUE(UserProcessesOf(program).isEmpty());
}

TEST(ProcessEnd, TheWaitForAProgramEndsWithItsLastProcess) {
  const QString program = OwnSleep(TestEnv::makeTempDir());
  // With no process of this program there is nothing to wait for, so even a time of 0 succeeds.
  EXPECT_TRUE(WaitForProgramEnd(program, 0));
  QProcess p;
  p.start(program, {QStringLiteral("60")});
  ASSERT_TRUE(p.waitForStarted());
  // Still running when the wait runs out: the caller reports it.
  EXPECT_FALSE(WaitForProgramEnd(program, 100));
  p.kill();
  // The killed child stays in the process table until its parent collects it, which happens here,
  // before the next wait looks for it.
  ASSERT_TRUE(p.waitForFinished(5000));
  EXPECT_TRUE(WaitForProgramEnd(program, 1000));
}

TEST(ProcessEnd, TheMainProgramEndsWhenAskedAndARefusalIsTold) {
  CompanionHarness suite{QStringList()};
  QString error;
  EXPECT_EQ(EndMainProgram(1000, &error), TMainProgramEnd::NotRunning);

  suite.SetMainProgramExits({QStringLiteral("4")});
  QProcess *main = suite.StartMainProgramInstance();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(EndMainProgram(10000, &error), TMainProgramEnd::Ended) << error.toStdString();
  ASSERT_TRUE(main->waitForFinished(5000));
  // The scripted code proves that the program ended by itself on request; after a signal there
  // would be no such exit code.
  EXPECT_EQ(main->exitCode(), 4);

  // A second instance can take the name only because the first has ended and given up its lock.
  QProcess *refusing = suite.StartMainProgramInstance(true);
  ASSERT_NE(refusing, nullptr);
  EXPECT_EQ(EndMainProgram(10000, &error), TMainProgramEnd::Refused);
  EXPECT_FALSE(error.isEmpty());
  // A refusal is final: unlike a program that hangs, one that refuses gets no signal.
  EXPECT_EQ(refusing->state(), QProcess::Running);
}

TEST(ProcessEnd, AMainProgramThatHangsGetsSigterm) {
  CompanionHarness suite{QStringList()};
  // A child receives its environment when it starts, so this has to come before Start().
  suite.SetEnvironment(QStringLiteral("CORVANE_STANDIN_INSTANCE"), QStringLiteral("hang"));
  QProcess *main = suite.Start(QStringLiteral("Corvane"), {});
  ASSERT_NE(main, nullptr);
  // Without this wait EndMainProgram() could run before the instance is held and would report
  // NotRunning.
  ASSERT_TRUE(main->waitForReadyRead(10000));  // "ready": it holds the instance
  QString error;
  EXPECT_EQ(EndMainProgram(300, &error), TMainProgramEnd::Ended) << error.toStdString();
  ASSERT_TRUE(main->waitForFinished(5000));
  EXPECT_EQ(main->exitStatus(), QProcess::CrashExit);  // ended by the signal
  // The one request logged shows that the program was asked before it was signalled.
  EXPECT_EQ(suite.MainProgramRequests().size(), 1);
}
