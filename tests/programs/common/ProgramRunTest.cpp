#include "ProgramRun.h"

#include "CompanionHarness.h"
#include "TestEnv.h"
#include "WinExecute.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <csignal>

namespace {

const QString StandIn = QStringLiteral(CV_BINARY_DIR "/tests/CvStandIn");

// Exit is a code such as "4", the word "crash", or a code with a delay: "0@3000" ends with 0 after
// 3000 ms.
TRunOptions Scripted(const QString &Exit, const QString &Log = {}) {
  TRunOptions options;
  options.Environment = {QStringLiteral("CORVANE_STANDIN_EXITS=") + Exit,
                         QStringLiteral("CORVANE_STANDIN_LOG=") + Log};
  return options;
}

}  // namespace

TEST(RunProgramAndWait, TellsTheFourEndsApart) {
  // Result joins a flag with a code in the manner of a shell: 4 becomes ChildErrorFlag | 4, and a
  // crash by signal 11 becomes ChildErrorFlag | 139. An exit code of 139 thus has the same Result
  // as the crash, and only End, ExitCode and Signal tell the two apart.
  const struct {
    const char *exit;
    TRunEnd end;
    quint32 result;
    int exitCode;
    int signal;
    const char *text;
  } cases[] = {
      {"0", TRunEnd::Success, 0, 0, 0, ""},
      {"4", TRunEnd::ExitCode, ChildErrorFlag | 4, 4, 0, "Errors during backup!"},
      {"1", TRunEnd::ExitCode, ChildErrorFlag | 1, 1, 0, "Task not found!"},
      {"77", TRunEnd::ExitCode, ChildErrorFlag | 77, 77, 0, "Unexpected error!"},
      // An exit code of 139 is no crash, though a shell would show a crash
      // so.
      {"139", TRunEnd::ExitCode, ChildErrorFlag | 139, 139, 0, "Unexpected error!"},
      {"crash", TRunEnd::Crashed, ChildErrorFlag | (128 + SIGSEGV), 0, SIGSEGV,
       "The program ended abnormally (signal 11: Segmentation fault)!"},
  };
  for (const auto &c : cases) {
    const TProgramRun run = RunProgramAndWait({StandIn}, Scripted(QLatin1String(c.exit)));
    EXPECT_EQ(run.End, c.end) << c.exit;
    EXPECT_EQ(run.Result, c.result) << c.exit;
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.exit;
    EXPECT_EQ(run.Signal, c.signal) << c.exit;
    // Codes 1 and 4 have texts of their own, 77 and 139 share the general one, and success gives
    // an empty text.
    EXPECT_EQ(MainProgramRunText(run), QLatin1String(c.text)) << c.exit;
  }
}

TEST(RunProgramAndWait, AMissingProgramIsNotStarted) {
  const QString missing = TestEnv::makeTempDir(QStringLiteral("run")) + QStringLiteral("/Corvane");
  const TProgramRun run = RunProgramAndWait({missing});
  EXPECT_EQ(run.End, TRunEnd::NotStarted);
  EXPECT_EQ(run.Result, 2u);
  EXPECT_FALSE(run.Error.isEmpty());
  // The reason comes from the run itself, so the test does not depend on the system's wording.
  EXPECT_EQ(MainProgramRunText(run),
            QStringLiteral("The program could not be started: ") + run.Error);
  // A file that is no program is not started either.
  TestEnv::writeFile(missing, "text");
  EXPECT_EQ(RunProgramAndWait({missing}).End, TRunEnd::NotStarted);
}

TEST(RunProgramAndWait, ArgumentsReachTheProgramAsTheyAre) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("args"));
  const QString log = dir + QStringLiteral("/calls.jsonl");
  // Each of these would suffer in a shell: the space would split, $(touch x) would be carried out,
  // the quotes would vanish and the empty argument would be lost.
  const QStringList args{QStringLiteral("a b.buj"), QStringLiteral("$(touch x)"),
                         QStringLiteral("\"quoted\""), QStringLiteral(""),
                         QStringLiteral("-force")};
  TRunOptions options = Scripted(QStringLiteral("0"), log);
  options.WorkDir = dir;
  EXPECT_EQ(RunProgramAndWait(QStringList{StandIn} + args, options).End, TRunEnd::Success);
  const QList<QJsonObject> calls = CompanionHarness::ReadJsonLines(log);
  ASSERT_EQ(calls.size(), 1);
  // Comparing whole lists also checks number and order, so the empty argument must be there in its
  // place.
  EXPECT_EQ(calls[0].value(QLatin1String("args")).toVariant().toStringList(), args);
  EXPECT_EQ(calls[0].value(QLatin1String("cwd")).toString(), dir);
  // Had a shell carried out the touch command, the file would lie in the work folder.
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/x")));
}

TEST(RunProgramAndWait, ATimeOutOrACancelStopsTheWaitNotTheProgram) {
  QElapsedTimer clock;
  clock.start();
  // Three seconds, longer than both waits below, so neither run can end by itself before its wait
  // is stopped.
  TRunOptions options = Scripted(QStringLiteral("0@3000"));
  options.TimeoutMs = 200;
  TProgramRun run = RunProgramAndWait({StandIn}, options);
  EXPECT_EQ(run.End, TRunEnd::Stopped);
  EXPECT_EQ(run.Result, WaitTimeoutResult);
  EXPECT_EQ(MainProgramRunText(run), QStringLiteral("The program did not end in time!"));
  options.TimeoutMs = 0;
  // The clock has been running since before the first run. About 200 ms are gone by now, so this
  // wait is cancelled after roughly another 200 ms.
  options.Cancelled = [&clock] { return clock.elapsed() > 400; };
  run = RunProgramAndWait({StandIn}, options);
  EXPECT_EQ(run.End, TRunEnd::Stopped);
  // Had either wait lasted until its program ended, at least 3000 ms would have passed. The limit
  // lies below that but leaves slow machines some room.
  EXPECT_LT(clock.elapsed(), 2500);
}
