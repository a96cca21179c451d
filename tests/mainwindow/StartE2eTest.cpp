// The real program: a parallel batch of real child runs, and a log shown on
// the terminal.

#include "MainProgramE2e.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

TEST(StartE2e, ParallelChildRunsGiveTheWorstExitCode) {
  ASSERT_TRUE(NoDisplay);
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + "/a.buj", "[Global]\r\n");
  TestEnv::writeFile(dir + "/b c.buj", "[Global]\r\n");
  const TestEnv::RunResult r =
      TestEnv::run(Program, {"-force", dir + "/a.buj", dir + "/b c", "-parallel", "-hide"});
  // Neither task names a source: each child ends with "invalid task
  // configuration" (6), and the parent's exit code is the worst of its
  // children's.
  EXPECT_EQ(r.exitCode, 6) << r.err.constData();
}

TEST(StartE2e, ShowLogWritesTheLogToTheTerminal) {
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + "/run.log", "first line\nsecond line\n");
  TestEnv::RunResult r = TestEnv::run(Program, {"-showlog", dir + "/run"});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(r.out, "first line\nsecond line\n");
  r = TestEnv::run(Program, {"-showlog", dir + "/missing"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("Log file not found")) << r.err.constData();
}
