// The real program: a parallel batch of real child runs, and a log shown on
// the terminal.

#include "MainProgramE2e.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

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

// A quiet list of three restore task files of which the second is missing:
// one event-log line names it, the first and the third restore their
// backups, and the exit code tells that a task was not found.
TEST(StartE2e, ARestoreListSkipsAndLogsAMissingFile) {
  ASSERT_TRUE(NoDisplay);
  const QString dir = TestEnv::makeTempDir("restorelist");
  TestEnv::writeFile(dir + "/backup/a.txt", "first\n");
  TestEnv::writeFile(dir + "/backup/sub/b.txt", "second\n");
  for (const char *task : {"one", "three"})
    TestEnv::writeFile(
        dir + "/" + task + ".rsj",
        ("[Restore]\nSource=" + dir + "/backup\nDestDir=" + dir + "/out-" + task + "\nMode=0\n")
            .toUtf8());
  const QString eventLog = qEnvironmentVariable("CORVANE_EVENT_LOG");
  QFile::remove(eventLog);
  const TestEnv::RunResult r = TestEnv::run(
      Program, {"-restore", dir + "/one", dir + "/two.rsj", dir + "/three", "-prompt:quiet"});
  EXPECT_EQ(r.exitCode, 1) << r.err.constData();
  QStringList missing;
  for (const QString &line : QString::fromUtf8(TestEnv::readFile(eventLog)).split('\n'))
    if (line.contains("0xC000000F")) missing << line;
  ASSERT_EQ(missing.size(), 1);
  EXPECT_TRUE(missing[0].endsWith(": " + dir + "/two.rsj")) << qPrintable(missing[0]);
  for (const char *task : {"one", "three"}) {
    const QString out = dir + "/out-" + task;
    EXPECT_EQ(TestEnv::readFile(out + "/a.txt"), "first\n") << task;
    EXPECT_EQ(TestEnv::readFile(out + "/sub/b.txt"), "second\n") << task;
  }
}
