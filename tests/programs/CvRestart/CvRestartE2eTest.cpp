// CvRestart against the stand-in main program: the arguments pass as they
// are, the program is started only after it has ended, and nothing but a
// program of the suite from its own folder is ever started.
#include "CompanionHarness.h"
#include "CompanionRequests.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace {

// The starts of the stand-in once there are Count of them (a restarted
// program runs detached from the tool).
QList<QStringList> AwaitStarts(const CompanionHarness &Suite, int Count) {
  QDeadlineTimer deadline(10000);
  while (Suite.MainProgramArgs().size() < Count && !deadline.hasExpired()) QThread::msleep(10);
  return Suite.MainProgramArgs();
}

}  // namespace

TEST(CvRestart, TheProgramStartsAgainWithItsArguments) {
  CompanionHarness suite({QStringLiteral("CvRestart")});
  const TestEnv::RunResult r = suite.Run(
      QStringLiteral("CvRestart"), {QStringLiteral("Corvane"), QStringLiteral("a"),
                                    QStringLiteral("b c"), QStringLiteral("-ini:/x y/C.ini")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QList<QStringList> starts = AwaitStarts(suite, 1);
  ASSERT_EQ(starts.size(), 1);
  EXPECT_EQ(starts[0], (QStringList{QStringLiteral("a"), QStringLiteral("b c"),
                                    QStringLiteral("-ini:/x y/C.ini")}));
  EXPECT_TRUE(suite.Dialogs().isEmpty());
  // Without arguments it ends at once.
  EXPECT_EQ(suite.Run(QStringLiteral("CvRestart"), {}).exitCode, 0);
}

TEST(CvRestart, TheRunningProgramIsWaitedFor) {
  CompanionHarness suite({QStringLiteral("CvRestart")});
  QProcess *main = suite.StartMainProgramInstance();
  ASSERT_NE(main, nullptr);
  QProcess *restart = suite.Start(QStringLiteral("CvRestart"),
                                  {QStringLiteral("Corvane"), QStringLiteral("again")});
  ASSERT_TRUE(restart->waitForStarted());
  EXPECT_FALSE(restart->waitForFinished(300));  // still waiting for the program
  EXPECT_EQ(suite.MainProgramArgs().size(), 1);
  ASSERT_TRUE(RequestMainProgramEnd());
  ASSERT_TRUE(main->waitForFinished(5000));
  ASSERT_TRUE(restart->waitForFinished(10000));
  EXPECT_EQ(restart->exitCode(), 0);
  const QList<QStringList> starts = AwaitStarts(suite, 2);
  ASSERT_EQ(starts.size(), 2);
  EXPECT_EQ(starts[1], QStringList{QStringLiteral("again")});
}

TEST(CvRestart, OnlyProgramsOfTheSuiteAreStarted) {
  CompanionHarness suite({QStringLiteral("CvRestart")});
  const QString planted = suite.SuiteDir() + QStringLiteral("/evil");
  QFile::link(QStringLiteral("/bin/true"), planted);
  for (const QString &name : {QStringLiteral("/bin/sh"), QStringLiteral("../Corvane"),
                              QStringLiteral("evil"), QStringLiteral("CvPlaner")}) {
    const TestEnv::RunResult r =
        suite.Run(QStringLiteral("CvRestart"), {name, QStringLiteral("-c"), QStringLiteral("x")});
    EXPECT_EQ(r.exitCode, 1) << name.toStdString();
  }
  EXPECT_TRUE(suite.MainProgramArgs().isEmpty());
  ASSERT_EQ(suite.Dialogs().size(), 4);
  EXPECT_TRUE(suite.Dialogs()[0]
                  .value(QLatin1String("text"))
                  .toString()
                  .startsWith(QStringLiteral("Automatic restart failed!\r\nTry manually!")));
}
