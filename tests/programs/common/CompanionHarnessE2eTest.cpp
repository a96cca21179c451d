// A whole companion (the test companion CvProbe) run against the stand-in
// main program in a suite folder of its own.
#include "CompanionHarness.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

namespace {

// QList::value() returns an empty object for an index beyond the list, so a box that was not
// raised shows up as an empty text instead of ending the test run.
QString DialogText(const CompanionHarness &Suite, int Index) {
  return Suite.Dialogs().value(Index).value(QLatin1String("text")).toString();
}

}  // namespace

TEST(CompanionHarness, ACompanionRunsTheStandInWithItsArguments) {
  CompanionHarness suite({QStringLiteral("CvProbe")});
  const QString work = TestEnv::makeTempDir(QStringLiteral("work"));
  const TestEnv::RunResult r =
      suite.Run(QStringLiteral("CvProbe"),
                {QStringLiteral("my task.buj"), QStringLiteral("-force")}, 60000, work);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  ASSERT_EQ(suite.MainProgramCalls().size(), 1);
  // The companion puts its own -startapp argument first and passes the others on in their order.
  // "my task.buj" has to arrive as one argument despite the space.
  EXPECT_EQ(suite.MainProgramArgs()[0],
            (QStringList{QStringLiteral("-startapp:cvprobe"), QStringLiteral("my task.buj"),
                         QStringLiteral("-force")}));
  EXPECT_EQ(suite.MainProgramCalls()[0].value(QLatin1String("cwd")).toString(), work);
  // The box was recorded and answered, never shown.
  ASSERT_EQ(suite.Dialogs().size(), 1);
  const QJsonObject box = suite.Dialogs()[0];
  EXPECT_EQ(box.value(QLatin1String("program")).toString(), QStringLiteral("CvProbe"));
  EXPECT_EQ(box.value(QLatin1String("type")).toString(), QStringLiteral("information"));
  EXPECT_EQ(box.value(QLatin1String("caption")).toString(), QStringLiteral("CvProbe"));
  EXPECT_EQ(box.value(QLatin1String("text")).toString(), QStringLiteral("Done."));
  // The box offers one button, so the recorded answer below can be no other than "close".
  EXPECT_EQ(box.value(QLatin1String("buttons")).toArray(), QJsonArray{QStringLiteral("close")});
  EXPECT_EQ(box.value(QLatin1String("answer")).toString(), QStringLiteral("close"));
  EXPECT_TRUE(suite.PowerActions().isEmpty());
  EXPECT_TRUE(suite.EventLog().isEmpty());
}

TEST(CompanionHarness, ScriptedExitsAndACrashReachTheCompanion) {
  CompanionHarness suite({QStringLiteral("CvProbe")});
  suite.SetMainProgramExits(
      {QStringLiteral("4"), QStringLiteral("crash"), QStringLiteral("0@100")});
  EXPECT_EQ(suite.Run(QStringLiteral("CvProbe"), {}).exitCode, 1);  // TRunEnd::ExitCode
  EXPECT_EQ(suite.Run(QStringLiteral("CvProbe"), {}).exitCode, 2);  // TRunEnd::Crashed
  EXPECT_EQ(suite.Run(QStringLiteral("CvProbe"), {}).exitCode, 0);
  // The crashed run is logged as well, so the count is three and not two.
  EXPECT_EQ(suite.MainProgramCalls().size(), 3);
  EXPECT_EQ(DialogText(suite, 0), QStringLiteral("Errors during backup!"));
  // The text goes on with the system's name for the signal, so the comparison stops after the
  // number.
  EXPECT_TRUE(
      DialogText(suite, 1).startsWith(QStringLiteral("The program ended abnormally (signal 11")))
      << DialogText(suite, 1).toStdString();
  EXPECT_EQ(suite.Dialogs().value(1).value(QLatin1String("type")).toString(),
            QStringLiteral("error"));
  EXPECT_EQ(DialogText(suite, 2), QStringLiteral("Done."));
}

TEST(CompanionHarness, WithoutTheMainProgramAPlantedOneIsNotRun) {
  // The second argument leaves the main program out of the suite folder, so a lookup there finds
  // nothing.
  CompanionHarness suite({QStringLiteral("CvProbe")}, false);
  // A "Corvane" in the current folder is no main program.
  const QString planted = TestEnv::makeTempDir(QStringLiteral("planted"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(CV_BINARY_DIR "/tests/CvStandIn"),
                          planted + QStringLiteral("/Corvane")));
  // The planted folder is the current folder of this run. Exit code 5 is CvProbe's answer to an
  // empty path from LocateMainProgram().
  EXPECT_EQ(suite.Run(QStringLiteral("CvProbe"), {}, 60000, planted).exitCode, 5);
  EXPECT_TRUE(suite.MainProgramCalls().isEmpty());
  EXPECT_EQ(DialogText(suite, 0), QStringLiteral("Corvane was not found."));
}

TEST(CompanionHarness, TheInformationTextNamesTheMainProgram) {
  CompanionHarness suite({QStringLiteral("CvProbe")});
  // As the only argument, -info makes CvProbe show the text and return 0 before it would start the
  // main program.
  EXPECT_EQ(suite.Run(QStringLiteral("CvProbe"), {QStringLiteral("-info")}).exitCode, 0);
  const QString text = DialogText(suite, 0);
  EXPECT_TRUE(text.startsWith(QStringLiteral("CvProbe - "))) << text.toStdString();
  // This part is added only if the main program was found and carries a version record, so it also
  // proves that the lookup in the suite folder worked.
  EXPECT_TRUE(text.contains(QStringLiteral("\r\nPart of program package:\r\nCorvane - ")))
      << text.toStdString();
}
