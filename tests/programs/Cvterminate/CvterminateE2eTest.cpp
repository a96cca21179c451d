// Cvterminate against the stand-in main program holding its instance.
#include "CompanionHarness.h"
#include "InstanceChannel.h"

#include <gtest/gtest.h>

namespace {

// A missing key gives an undefined JSON value and so an empty string, which makes the comparison
// in the test fail with a readable message.
QString Field(const QJsonObject &Dialog, const char *Key) {
  return Dialog.value(QLatin1String(Key)).toString();
}

}  // namespace

// No instance is started here, so there is nothing to end: that counts as success (exit code 0),
// and no message box is raised.
TEST(Cvterminate, NothingHappensWithoutAMainProgram) {
  CompanionHarness suite({QStringLiteral("Cvterminate")});
  const TestEnv::RunResult r = suite.Run(QStringLiteral("Cvterminate"), {});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(suite.Dialogs().isEmpty());
}

TEST(Cvterminate, TheMainProgramEndsWithCodeFour) {
  CompanionHarness suite({QStringLiteral("Cvterminate")});
  suite.SetMainProgramExits({QStringLiteral("4")});
  QProcess *main = suite.StartMainProgramInstance();
  ASSERT_NE(main, nullptr);
  const TestEnv::RunResult r = suite.Run(QStringLiteral("Cvterminate"), {QStringLiteral("x")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // QProcess learns of the end of its child while waiting, so exitCode() is meaningful only after
  // this call.
  ASSERT_TRUE(main->waitForFinished(5000));
  EXPECT_EQ(main->exitCode(), 4);
  EXPECT_EQ(InstanceLockHolder(MainInstanceName), 0);
  // An ASSERT, because the next statement reads element 0 of the list.
  ASSERT_EQ(suite.MainProgramRequests().size(), 1);
  EXPECT_EQ(suite.MainProgramRequests()[0].value(QLatin1String("request")).toInt(),
            int(TInstanceRequest::End));
  ASSERT_EQ(suite.Dialogs().size(), 1);
  EXPECT_EQ(Field(suite.Dialogs()[0], "type"), QStringLiteral("information"));
  EXPECT_EQ(Field(suite.Dialogs()[0], "text"), QStringLiteral("Corvane was terminated!"));
}

TEST(Cvterminate, AMainProgramThatRefusesIsReported) {
  CompanionHarness suite({QStringLiteral("Cvterminate")});
  QProcess *main = suite.StartMainProgramInstance(true);
  ASSERT_NE(main, nullptr);
  const TestEnv::RunResult r = suite.Run(QStringLiteral("Cvterminate"), {});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(main->state(), QProcess::Running);
  ASSERT_EQ(suite.Dialogs().size(), 1);
  EXPECT_EQ(Field(suite.Dialogs()[0], "type"), QStringLiteral("error"));
  // Only the start of the text is compared; the whole text is printed if the check fails.
  EXPECT_TRUE(Field(suite.Dialogs()[0], "text")
                  .startsWith(QStringLiteral("Corvane could not be terminated!")))
      << Field(suite.Dialogs()[0], "text").toStdString();
}
