// The run of a group against the stand-in main program, in this process:
// the argument lists of sequential and parallel runs, the exit codes as
// messages, and the accounts that cannot be used.
#include "StarterGroupRun.h"

#include "CompanionHarness.h"
#include "TestEnv.h"
#include "WinApiUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

#include <algorithm>

namespace {

class GroupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    records = TestEnv::makeTempDir(QStringLiteral("records"));
    // Children inherit the environment, so the variables must be set before RunGroup; TearDown
    // removes them again for the tests that follow in the same process.
    qputenv("CORVANE_STANDIN_LOG", QFile::encodeName(records + "/main.jsonl"));
    runner.CvPath = QStringLiteral(CV_BINARY_DIR "/tests/CvStandIn");
    // The runner gets only a pointer. The log is declared before the runner and so outlives it,
    // and tests reset it by assignment, which leaves the pointer valid.
    runner.Log = &log;
    runner.ParallelStartPauseMs = 0;
    runner.ShowError = [this](const QString &Text) { boxes << Text; };
    tasks = TestEnv::makeTempDir(QStringLiteral("tasks"));
  }
  void TearDown() override {
    qunsetenv("CORVANE_STANDIN_LOG");
    qunsetenv("CORVANE_STANDIN_EXITS");
  }
  static void Exits(const char *List) { qputenv("CORVANE_STANDIN_EXITS", List); }
  // One argument list per start, in the order of the record; the runs of a test add up until the
  // file is removed.
  QList<QStringList> Calls() const {
    QList<QStringList> calls;
    for (const QJsonObject &o : CompanionHarness::ReadJsonLines(records + "/main.jsonl")) {
      QStringList args;
      for (const QJsonValue &v : o.value(QLatin1String("args")).toArray()) args << v.toString();
      calls << args;
    }
    return calls;
  }
  QString Task(const char *Name) const { return tasks + QLatin1Char('/') + QLatin1String(Name); }

  QString records, tasks;
  TRunLog log;
  QStringList boxes;
  TGroupRunner runner;
};

// What a fresh group without a settings folder yields. The order counts, because whole lists are
// compared.
const QStringList kDefaultOptions{QStringLiteral("-startapp:cvstarter"),
                                  QStringLiteral("-prompt:delay"),
                                  QStringLiteral("-nosound"),
                                  QStringLiteral("-wait:5"),
                                  QStringLiteral("-force"),
                                  QStringLiteral("-noaction")};

TEST(StarterArguments, OptionsFollowTheGroup) {
  TTaskProperties group(QStringLiteral("G"));
  EXPECT_EQ(StarterArguments(group, QString()), kDefaultOptions);
  // The changed settings add and remove options: wait mode drops -wait:5, PlaySound drops
  // -nosound, NoSplash adds -hide.
  group.Status = swWaitForPrompt;
  group.AltLogDir = QStringLiteral("/var/log/my logs");
  group.NoSplash = true;
  group.PlaySound = true;
  group.RunAs = true;  // never passed on
  EXPECT_EQ(StarterArguments(group, QStringLiteral("/etc/cv/")),
            (QStringList{QStringLiteral("-startapp:cvstarter"), QStringLiteral("-prompt:wait"),
                         QStringLiteral("-ini:/etc/cv/"),
                         QStringLiteral("-logdir:/var/log/my logs"), QStringLiteral("-hide"),
                         QStringLiteral("-force"), QStringLiteral("-noaction")}));
  // Each status sets the prompt and whether -wait:5 is passed. The unknown value 9 falls back to
  // delay like 1, yet without the wait.
  const struct {
    qint32 status;
    const char *prompt;
    bool wait;
  } modes[] = {{0, "quiet", false}, {1, "delay", true},   {2, "wait", false},
               {3, "error", true},  {4, "silent", false}, {9, "delay", false}};
  for (const auto &m : modes) {
    group.Status = m.status;
    const QStringList args = StarterArguments(group, QString());
    EXPECT_EQ(args[1], QStringLiteral("-prompt:") + QLatin1String(m.prompt)) << m.status;
    EXPECT_EQ(args.contains(QStringLiteral("-wait:5")), m.wait) << m.status;
  }
}

TEST_F(GroupRun, SequentialRunPassesTheCheckedTasksAndLogsTheExitCode) {
  Exits("4");
  TTaskProperties group(QStringLiteral("G1"));
  group.AddTask(Task("a.buj"), true);
  group.AddTask(Task("skip.buj"), false);
  group.AddTask(Task("b c.buj"), true);
  EXPECT_TRUE(runner.RunGroup(group, false));
  ASSERT_EQ(Calls().size(), 1);
  // Both checked files go into a single call; the unchecked one between them is left out.
  EXPECT_EQ(Calls()[0], (kDefaultOptions + QStringList{Task("a.buj"), Task("b c.buj")}));
  EXPECT_EQ(log.Lines, (QStringList{QStringLiteral("      Backup task: ") + Task("a.buj"),
                                    QStringLiteral("      Backup task: ") + Task("b c.buj"),
                                    QStringLiteral("  *** Error reported by Corvane: Errors "
                                                   "during backup!")}));
  EXPECT_EQ(log.ErrCount, 1);
  EXPECT_TRUE(boxes.isEmpty());

  // All unchecked: the main program still runs once, without task files.
  group.Tasks = {TGroupTask{Task("a.buj"), false}};
  Exits("0");
  EXPECT_TRUE(runner.RunGroup(group, false));
  // Index 1 is the second call, as the record still holds the first.
  EXPECT_EQ(Calls().value(1), kDefaultOptions);
  EXPECT_EQ(log.ErrCount, 1);
}

TEST_F(GroupRun, ParallelRunNumbersTasksAcrossUncheckedEntries) {
  Exits("0,3,crash");
  TTaskProperties group(QStringLiteral("P"));
  group.ParProc = true;
  // The delay is 30 times the place in the full list, counted from 0, and -xinst is the place
  // counted from 1. So three.buj, third after an unchecked entry, gets 2 * 30 = 60 and 3; four.buj
  // gets 90 and 4; one.buj, with a delay of 0, gets no -delay.
  group.StartDelay = 30;
  group.AddTask(Task("one.buj"), true);
  group.AddTask(Task("off.buj"), false);
  group.AddTask(Task("three.buj"), true);
  group.AddTask(Task("four.buj"), true);
  EXPECT_TRUE(runner.RunGroup(group, false));
  QList<QStringList> calls = Calls();
  ASSERT_EQ(calls.size(), 3);
  // The children may start their records in any order.
  std::sort(calls.begin(), calls.end(),
            [](const QStringList &a, const QStringList &b) { return a.last() < b.last(); });
  // Sorted by path the order is four, one, three.
  EXPECT_EQ(calls[0],
            (kDefaultOptions + QStringList{QStringLiteral("-delay:90"), QStringLiteral("-xinst:4"),
                                           Task("four.buj")}));
  EXPECT_EQ(calls[1], (kDefaultOptions + QStringList{QStringLiteral("-xinst:1"), Task("one.buj")}));
  EXPECT_EQ(calls[2],
            (kDefaultOptions + QStringList{QStringLiteral("-delay:60"), QStringLiteral("-xinst:3"),
                                           Task("three.buj")}));
  // The codes 3 and crash count as an error each, 0 does not. The texts are searched in all error
  // lines together, so it does not matter which child got which code.
  EXPECT_EQ(log.ErrCount, 2);
  const QString errors = log.Lines.filter(QStringLiteral("  *** ")).join(QLatin1Char('\n'));
  EXPECT_TRUE(
      errors.contains(QStringLiteral("Error reported by Corvane: Source directory not "
                                     "found! - Backup task: ")))
      << errors.toStdString();
  EXPECT_TRUE(
      errors.contains(QStringLiteral("Error on executing Corvane: The program ended "
                                     "abnormally (signal 11")))
      << errors.toStdString();

  // Without a start delay no child waits.
  group.StartDelay = 0;
  Exits("0");
  // The old calls carry -delay, so the record must be emptied first.
  QFile::remove(records + "/main.jsonl");
  EXPECT_TRUE(runner.RunGroup(group, false));
  for (const QStringList &call : Calls())
    EXPECT_TRUE(call.filter(QStringLiteral("-delay:")).isEmpty()) << call.join(' ').toStdString();
}

TEST_F(GroupRun, InteractiveRunsShowErrorsUnlessTheStatusWindowDid) {
  Exits("4");
  TTaskProperties group(QStringLiteral("G"));
  group.AddTask(Task("a.buj"), true);
  // Exit code 4 brings up a box for status 0 and 1 and none from 2 on.
  for (qint32 status : {0, 1, 2, 3, 4}) {
    boxes.clear();
    group.Status = status;
    EXPECT_TRUE(runner.RunGroup(group, true));
    EXPECT_EQ(boxes.size(), status >= 2 ? 0 : 1) << status;
  }
  // The status is still 4 from the loop, but code 5 is shown all the same.
  Exits("5");
  boxes.clear();
  EXPECT_TRUE(runner.RunGroup(group, true));
  EXPECT_EQ(boxes, (QStringList{QStringLiteral(
                       "Error reported by Corvane: The backup was aborted by the user or due to "
                       "an error!")}));
  EXPECT_EQ(log.ErrCount, 0);  // interactive errors are not counted

  // A group without tasks says so and counts as run.
  boxes.clear();
  EXPECT_TRUE(runner.RunGroup(TTaskProperties(QStringLiteral("Empty")), true));
  EXPECT_EQ(boxes, (QStringList{QStringLiteral("No backup tasks specified!")}));
}

TEST_F(GroupRun, AnAccountThatCannotBeUsedFailsTheGroupBeforeAnyStart) {
  TTaskProperties group(QStringLiteral("G"));
  group.AddTask(Task("a.buj"), true);
  group.AddTask(Task("b.buj"), true);
  // With two tasks, a failure per start would give two errors; exactly one shows that the group
  // fails as a whole, also when parallel.
  for (const bool parallel : {false, true}) {
    log = TRunLog();
    group.ParProc = parallel;
    group.User = QStringLiteral("cv-no-such-user");
    EXPECT_TRUE(runner.RunGroup(group, false));
    EXPECT_EQ(log.ErrCount, 1);
    EXPECT_EQ(log.Lines, (QStringList{QStringLiteral(
                             "  *** Error on starting Corvane: The user account "
                             "\"cv-no-such-user\" does not exist on this computer (0x00000525)")}));
  }
  // A domain in front of the name is refused as well, with a message that names it.
  group.User = QStringLiteral("OTHERDOMAIN\\backup");
  log = TRunLog();
  EXPECT_TRUE(runner.RunGroup(group, false));
  EXPECT_TRUE(log.Lines.value(0).contains(QStringLiteral("OTHERDOMAIN")))
      << log.Lines.value(0).toStdString();
  // Covers all three runs, as the record was never removed.
  EXPECT_TRUE(Calls().isEmpty());
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(GroupRun, TheOwnAccountStartsDirectlyAndElevationIsRefused) {
  TTaskProperties group(QStringLiteral("G"));
  group.AddTask(Task("a.buj"), true);
  group.User = GetCurrentUserName();
  group.RunAs = true;
  EXPECT_TRUE(runner.RunGroup(group, false));
  ASSERT_EQ(Calls().size(), 1);
  EXPECT_FALSE(Calls()[0].contains(QStringLiteral("-elevate")));
  EXPECT_EQ(log.ErrCount, 0);
  // RunAs leads only to a notice in the log: it is not counted as an error, the task still runs,
  // and -elevate does not reach the program.
  EXPECT_TRUE(log.Lines.value(0).contains(QStringLiteral("\"-elevate\") is not supported")))
      << log.Lines.value(0).toStdString();
}

}  // namespace
