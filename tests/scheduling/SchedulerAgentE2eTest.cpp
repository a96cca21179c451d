// The agent program itself: one per user, a task set a few seconds ahead
// runs on the real clock, Run and Status on its socket, --quit ends it.
#include "SchedulerStore.h"

#include "SchedulingHelpers.h"
#include "TestEnv.h"
#include "WinTaskScheduler.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <sys/stat.h>

namespace {

// The built program in the binary folder, not an installed one. It has to be built before this
// test runs.
const QString kAgent = QStringLiteral(CV_BINARY_DIR "/bin/CvScheduler");

// Test and agent are separate processes that share a store on disk: the two environment variables
// point each started agent at the folders of the fixture's TestStore. What the agent did is read
// from its state there, from the marks file and from command line calls.
class AgentProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    marks = TestEnv::makeTempDir(QStringLiteral("marks"));
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_SCHEDULER_DIR"), store.root);
    env.insert(QStringLiteral("CORVANE_SCHEDULER_PROGRAM_DIR"), store.programDir);
  }
  void TearDown() override {
    // A failed ASSERT leaves the test before "--quit", and the agent would still be running.
    if (agent.state() != QProcess::NotRunning) {
      agent.kill();
      agent.waitForFinished();
    }
  }
  TestEnv::RunResult Cli(const QStringList &args) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kAgent, args);
    TestEnv::RunResult r;
    // On a timeout the result goes back unfilled, and the QProcess destructor kills the process.
    if (!p.waitForFinished(20000)) return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
  }
  int Marks() const {
    QFile f(marks + QStringLiteral("/runs"));
    // Counts finished lines. No file yet means no run yet.
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
  }

  // The script writes into the folder given as its first argument, so a task has to pass marks
  // first. Its exit code 4 is what the agent should store as the last result.
  TestStore store{"#!/bin/sh\necho \"$@\" >> \"$1/runs\"\nexit 4\n"};
  QString marks;
  QProcessEnvironment env;
  QProcess agent;
};

}  // namespace

TEST_F(AgentProgram, RunsATaskOnTimeAndAnswersOnItsSocket) {
  ASSERT_TRUE(QFile::exists(kAgent));
  TWinTaskScheduler scheduler(store.store, {});
  ASSERT_EQ(scheduler.Init(), 0u);
  auto task = ProgramTask(store.program, QStringLiteral("\"%1\" scheduled").arg(marks));
  // Far enough ahead for the agent to be up before the task is due.
  const QDateTime due = QDateTime::currentDateTime().addSecs(4);
  task->NewTrigger(ttTime)->SetStartTime(due);
  ASSERT_EQ(scheduler.TaskFolder()->RegisterTask(QStringLiteral("Soon"), *task, {}, {}), 0);

  agent.setProcessEnvironment(env);
  agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  agent.start(kAgent, {});
  ASSERT_TRUE(agent.waitForStarted());
  // A started process need not be listening yet, so the status is asked for until it answers.
  ASSERT_TRUE(WaitFor([&] { return Cli({QStringLiteral("--status")}).exitCode == 0; }));

  // A second agent of the same user ends at once and names the first.
  const TestEnv::RunResult second = Cli({});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_TRUE(second.err.contains("already running (pid " + QByteArray::number(agent.processId())))
      << second.err.constData();

  // Owner-only socket in an owner-only folder.
  const QString socket = TestEnv::homeDir() + QStringLiteral("/runtime/corvane/scheduler.sock");
  struct stat st;
  // The socket may have no bits for group and others; its folder must be exactly 0700.
  ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(socket).absolutePath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ASSERT_TRUE(WaitFor([&] { return Marks() == 1; }));
  EXPECT_LE(QDateTime::currentDateTime().secsTo(due), 0) << "not before its time";
  // The mark is written before the script exits, so the result can arrive later than the mark and
  // needs a wait of its own.
  ASSERT_TRUE(
      WaitFor([&] { return store.store->ReadState(QStringLiteral("\\Soon")).LastResult == 4; }));
  const TTaskRunState state = store.store->ReadState(QStringLiteral("\\Soon"));
  EXPECT_LE(qAbs(state.LastRunTime.secsTo(due)), 2);

  const TestEnv::RunResult status = Cli({QStringLiteral("--status")});
  EXPECT_TRUE(status.out.contains("\\Soon\tReady\tlast run ")) << status.out.constData();
  EXPECT_TRUE(status.out.contains(" result 4\t")) << status.out.constData();

  // The path is found in lower case too.
  EXPECT_EQ(Cli({QStringLiteral("--run"), QStringLiteral("\\soon")}).exitCode, 0);
  ASSERT_TRUE(WaitFor([&] { return Marks() == 2; }));
  EXPECT_EQ(Cli({QStringLiteral("--run"), QStringLiteral("\\Missing")}).exitCode, 1);

  EXPECT_EQ(Cli({QStringLiteral("--quit")}).exitCode, 0);
  ASSERT_TRUE(agent.waitForFinished(10000));
  EXPECT_EQ(agent.exitCode(), 0);
  EXPECT_FALSE(QFile::exists(socket));
  // Exit code 3 tells "no agent" apart from 1, the answer for an unknown task.
  EXPECT_EQ(Cli({QStringLiteral("--status")}).exitCode, 3);
}
