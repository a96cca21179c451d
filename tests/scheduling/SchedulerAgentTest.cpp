// The scheduler agent with a fake clock, power supply, network and login
// session, starting a real helper program as the task's action.
#include "SchedulerAgent.h"

#include "AgentFakes.h"
#include "AgentProtocol.h"
#include "SchedulingHelpers.h"
#include "TestEnv.h"
#include "Users.h"
#include "WinTaskScheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLocalSocket>
#include <QThread>
#include <csignal>

namespace {

// The task's program: records its pid, process group, nice value, folder,
// display and arguments, sleeps the seconds of its third argument and
// exits with its second. With "ignore-term" as fourth argument it ignores
// SIGTERM. The record is one line, appended with one write: helpers that
// run at the same time never mix their lines, and a line is only there
// complete.
const QByteArray kHelper =
    "#!/bin/sh\n"
    "[ \"$4\" = ignore-term ] && trap '' TERM\n"
    "line=\"$(printf '%s %s %s %s %s ' $$ $(cut -d' ' -f5 /proc/$$/stat) $(nice) \"$PWD\" "
    "\"${DISPLAY:-none}\"; printf '%s|' \"$@\")\"\n"
    "printf '%s\\n' \"$line\" >> \"$1/runs\"\n"
    "[ \"$3\" != 0 ] && sleep \"$3\"\n"
    "exit \"$2\"\n";

// Drives the agent inside the test process. Time moves when a test calls the fake clock, but the
// helper is a real process that needs real time. So the tests move the clock, then wait for the
// helper's record or for TaskEnded. Where nothing may happen, they sleep briefly, handle events
// and check that nothing did.
class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten seconds before 10:00, the start time most tests give their triggers.
    clock.Set(QDateTime(QDate(2024, 1, 10), QTime(9, 59, 50)));
    // The store gets its time from the same clock as the agent, so both agree on what is past and
    // what is due.
    store.store->SetClock([this] { return clock.Now(); });
    session.FEnvironment = QProcessEnvironment::systemEnvironment();
    // A value that can only come from the session's environment; the helper records it.
    session.FEnvironment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":77"));
    marks = TestEnv::makeTempDir(QStringLiteral("marks"));
    scheduler = std::make_unique<TWinTaskScheduler>(store.store, socketPath());
    ASSERT_EQ(scheduler->Init(), 0u);
  }
  // The TaskEnded handler writes to ended, which is declared after agent and would be destroyed
  // before it. The agent has to go first.
  void TearDown() override { agent.reset(); }

  QString socketPath() const {
    return TestEnv::homeDir() + QStringLiteral("/runtime/agent-test.sock");
  }

  void StartAgent() {
    // The assignment builds the new agent while an old one still exists, so tests that restart it
    // call agent.reset() before.
    agent = std::make_unique<TSchedulerAgent>(
        store.store, TAgentServices{&clock, &power, &network, &session, &launcher});
    agent->SetTimeZone(QTimeZone("Europe/Berlin"));
    // Connected before Start, so that tasks which end soon after the start are counted as well.
    QObject::connect(
        agent.get(), &TSchedulerAgent::TaskEnded,
        [this](const QString &path, quint32 result) { ended << qMakePair(path, result); });
    agent->Start();
  }

  // A task of the helper: exit code, seconds of sleep, further arguments.
  std::unique_ptr<TWinTask> helperTask(int exitCode, int sleepSeconds, const QString &more = {}) {
    // The marks folder is quoted to stay one argument; more is passed on as written. helperTask(3,
    // 0, "\"two words\"") gives "<marks>" 3 0 "two words".
    return ProgramTask(
        store.program,
        QStringLiteral("\"%1\" %2 %3 %4").arg(marks).arg(exitCode).arg(sleepSeconds).arg(more));
  }

  void Register(const QString &name, TWinTask &task) {
    // A failed ASSERT leaves this function, not the test that called it. Results from 0 up count
    // as success.
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(name, task, {}, {}), 0)
        << scheduler->TaskFolder()->ErrorMessage().toStdString();
  }

  // The lines the helper wrote, split into fields.
  QList<QStringList> Runs() const {
    QList<QStringList> out;
    QFile f(marks + QStringLiteral("/runs"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    // Fields 0 to 4 are pid, process group, nice value, folder and display. The arguments follow
    // from field 5 on, joined by "|". One that holds a blank is split here as well, so readers
    // join mid(5) again first.
    for (const QByteArray &line : f.readAll().split('\n'))
      if (!line.isEmpty()) out << QString::fromUtf8(line).split(QLatin1Char(' '));
    return out;
  }
  TTaskRunState State(const QString &name) const {
    // Takes the bare name of a task in the root folder and adds the backslash of its path.
    return store.store->ReadState(QStringLiteral("\\") + name);
  }
  QJsonObject Request(const QString &cmd, const QString &task = {}) {
    QJsonObject r;
    r[QStringLiteral("cmd")] = cmd;
    r[QStringLiteral("task")] = task;
    // Calls the handler directly. The socket has a test of its own at the end.
    return agent->Handle(r);
  }
  bool EndedCount(int n) {
    // At least n, counted since the start of the test or the last ended.clear(). Tests that expect
    // no further end check for that separately.
    return WaitFor([&] { return ended.size() >= n; });
  }

  // The times of local() are in the local zone, and the agent is given Europe/Berlin too. If the
  // two differed, a trigger set for 10:00 would be due at another moment of the fake clock.
  LocalZone zone{"Europe/Berlin"};
  TestStore store{kHelper};
  FakeClock clock;
  // The agent gets pointers to these fakes. They are declared before it and therefore outlive it.
  FakePower power;
  FakeNetwork network;
  FakeSession session;
  TProcessLauncher launcher;
  QString marks;
  std::unique_ptr<TWinTaskScheduler> scheduler;
  std::unique_ptr<TSchedulerAgent> agent;
  QList<QPair<QString, quint32>> ended;
};

// Same day as the clock's start in SetUp, so local(10, 0) lies ten seconds ahead.
QDateTime local(int h, int m, int s = 0) { return QDateTime(QDate(2024, 1, 10), QTime(h, m, s)); }

}  // namespace

TEST_F(AgentTest, RunsOnTimeAndTheExitCodeBecomesTheLastResult) {
  auto task = helperTask(3, 0, QStringLiteral("\"two words\""));
  // The folder is stored with quotes, yet the helper must report it without them: they have to be
  // removed before the start.
  task->Actions(0)->SetWorkingDirectory(QStringLiteral("\"") + marks + QStringLiteral("\""));
  task->NewTrigger(ttDaily)->SetStartTime(local(10, 0));
  Register(QStringLiteral("Daily"), *task);
  StartAgent();
  clock.Advance(5000);
  EXPECT_TRUE(Runs().isEmpty());
  clock.Advance(5000);  // 10:00:00
  ASSERT_TRUE(EndedCount(1));
  EXPECT_EQ(ended[0].second, 3u);
  const TTaskRunState state = State(QStringLiteral("Daily"));
  EXPECT_EQ(state.LastResult, 3u);
  EXPECT_EQ(state.LastRunTime, local(10, 0));
  EXPECT_TRUE(state.Running.isEmpty());
  EXPECT_EQ(state.MissedRuns, 0);
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1);
  // Pid and process group are equal, so the helper leads its own group, and a signal to that group
  // also reaches the sleep it started.
  EXPECT_EQ(runs[0][0], runs[0][1]) << "a process group of its own";
  EXPECT_EQ(runs[0][2], QStringLiteral("5")) << "priority 7 runs at nice 5";
  EXPECT_EQ(runs[0][3], marks);
  EXPECT_EQ(runs[0][4], QStringLiteral(":77"));
  // The blank in "two words" was split by Runs(); joining brings it back and shows that it arrived
  // as one argument.
  EXPECT_EQ(runs[0].mid(5).join(QLatin1Char(' ')), marks + QStringLiteral("|3|0|two words|"));

  ASSERT_EQ(scheduler->Refresh(), 0u);
  TWinRegisteredTask *registered = scheduler->TaskFolder()->Tasks(0);
  EXPECT_EQ(registered->Status(), tsReady);
  EXPECT_EQ(registered->LastResult(), 3);
  EXPECT_EQ(registered->NextRunTime(), QDateTime(QDate(2024, 1, 11), QTime(10, 0)));

  // The next day's run, a day later on the clock.
  clock.Advance(24 * 3600 * 1000LL);
  // From 10:00:00 the clock moved on by exactly 24 hours, onto the start time of the next day.
  ASSERT_TRUE(EndedCount(2));
  EXPECT_EQ(Runs().size(), 2);
}

TEST_F(AgentTest, StopEndsARunningTask) {
  auto task = helperTask(0, 30);
  Register(QStringLiteral("Long"), *task);
  StartAgent();
  // The task has no trigger, so this request is what starts it. The lower case path must still
  // find "Long".
  EXPECT_TRUE(Request(QStringLiteral("run"), QStringLiteral("\\long"))
                  .value(QStringLiteral("ok"))
                  .toBool());
  // The pid is read from the record below, so the record has to be there first.
  ASSERT_TRUE(WaitFor([&] { return Runs().size() == 1; }));
  ASSERT_EQ(scheduler->Refresh(), 0u);
  TWinRegisteredTask *registered = scheduler->TaskFolder()->Tasks(0);
  EXPECT_EQ(registered->Status(), tsRunning);
  EXPECT_EQ(uint32_t(registered->LastResult()), SchedResult::TaskRunning);
  const qint64 pid = Runs()[0][0].toLongLong();
  EXPECT_TRUE(Request(QStringLiteral("stop"), QStringLiteral("\\Long"))
                  .value(QStringLiteral("ok"))
                  .toBool());
  ASSERT_TRUE(EndedCount(1));
  EXPECT_EQ(ended[0].second, SchedResult::TaskTerminated);
  // Read from the same object without another Refresh, so it has to show the new state by itself.
  EXPECT_EQ(registered->Status(), tsReady);
  EXPECT_EQ(uint32_t(registered->LastResult()), SchedResult::TaskTerminated);
  // Signal 0 tests whether the process exists without touching it. A process that ended but wasn't
  // waited for would still count as existing, so this also shows that the agent collected it.
  EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

TEST_F(AgentTest, TheTimeLimitEndsASleepingHelper) {
  for (const bool ignoresTerm : {false, true}) {
    SCOPED_TRACE(ignoresTerm ? "ignores SIGTERM" : "ends on SIGTERM");
    ended.clear();
    auto task = helperTask(0, 60, ignoresTerm ? QStringLiteral("ignore-term") : QString());
    // The limit is in hours: the task survives 3599 seconds on the clock and is ended by the one
    // that completes 3600.
    task->Settings().SetExecutionTimeLimit(1);
    Register(QStringLiteral("Limited"), *task);
    if (!agent) StartAgent();
    // Milliseconds between SIGTERM and SIGKILL, counted on the fake clock. The Advance(5000) below
    // has to cover them.
    agent->SetKillGrace(5000);
    // The agent stays in place for the second pass, while "Limited" is registered anew with other
    // arguments. Reload makes it take over that definition before the run.
    agent->Reload();
    ASSERT_TRUE(Request(QStringLiteral("run"), QStringLiteral("\\Limited"))
                    .value(QStringLiteral("ok"))
                    .toBool());
    clock.Advance(3599 * 1000);
    // Real time for the helper to set its trap, and for a wrong early end to show.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended.isEmpty());
    clock.Advance(1000);  // SIGTERM
    if (ignoresTerm) {
      QThread::msleep(300);
      QCoreApplication::processEvents();
      EXPECT_TRUE(ended.isEmpty()) << "still running after SIGTERM";
      clock.Advance(5000);  // SIGKILL
    }
    ASSERT_TRUE(EndedCount(1));
    // The result is the same whether SIGTERM was enough or SIGKILL had to follow.
    EXPECT_EQ(ended[0].second, SchedResult::TaskTerminated);
  }
}

TEST_F(AgentTest, AGapInTheClockRunsAMissedTaskOnceOnlyWithRunIfMissed) {
  // Hourly from 00:00; the clock jumps from 09:30 to 13:30 (a suspend), or
  // the agent is not running over that time.
  for (const bool agentWasDown : {false, true}) {
    SCOPED_TRACE(agentWasDown ? "agent not running" : "clock jump");
    // An agent left from the first pass must not see the clock being set back.
    agent.reset();
    clock.Set(local(9, 30));
    QFile::remove(marks + QStringLiteral("/runs"));
    // Removes the tasks of the first pass, so that both passes start from newly registered ones.
    for (const char *name : {"Catch", "Skip"})
      store.store->DeleteTask(QStringLiteral("\\"), QString::fromUtf8(name));
    for (const bool runIfMissed : {true, false}) {
      auto task = helperTask(0, 0);
      TWinTaskTrigger *t = task->NewTrigger(ttDaily);
      t->SetStartTime(local(0, 0));
      // Seconds: together with the start at 00:00 the daily trigger fires every full hour.
      t->SetInterval(3600);
      task->Settings().SetRunIfMissed(runIfMissed);
      Register(runIfMissed ? QStringLiteral("Catch") : QStringLiteral("Skip"), *task);
    }
    if (agentWasDown) {
      clock.Set(local(13, 30));
      StartAgent();
    } else {
      StartAgent();
      // The clock leaps over the hours at once, while the other branch starts the agent after they
      // have passed. Both have to lead to the same result.
      clock.Jump(local(13, 30));
    }
    ASSERT_TRUE(WaitFor([&] { return Runs().size() == 1; }));
    QThread::msleep(200);
    QCoreApplication::processEvents();
    // Four starts were missed, but "Catch" makes up for them with a single run and "Skip" with
    // none.
    EXPECT_EQ(Runs().size(), 1);
    // The missed starts are 10:00, 11:00, 12:00 and 13:00. They are counted for "Skip" too,
    // although it doesn't run.
    EXPECT_EQ(State(QStringLiteral("Catch")).MissedRuns, 4);
    EXPECT_EQ(State(QStringLiteral("Skip")).MissedRuns, 4);
    // The late run is recorded with the time it really started, not with that of a missed start.
    EXPECT_EQ(State(QStringLiteral("Catch")).LastRunTime, local(13, 30));
    EXPECT_FALSE(State(QStringLiteral("Skip")).LastRunTime.isValid());
    // The next hour is on time again, for both.
    clock.Advance(30 * 60 * 1000);
    // At 14:00 both tasks run: two more records after the single one from catching up.
    ASSERT_TRUE(WaitFor([&] { return Runs().size() == 3; }));
  }
}

TEST_F(AgentTest, LogonBootAndWakeUpTriggers) {
  const QString wakeQuery = QStringLiteral(
      "<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System[Provider[@Name="
      "'Microsoft-Windows-Kernel-Power'] and (EventID=107 or EventID=507)]]</Select></Query>"
      "</QueryList>");
  // "OtherUser" and "OtherEvent" are there to stay silent: their triggers have the right type, but
  // a different user or a subscription that doesn't select a wake-up.
  struct Row {
    const char *name;
    TWinTaskTriggerType type;
    QString user, subscription;
  } rows[] = {{"Logon", ttLogon, CurrentUserName(), {}},
              {"OtherUser", ttLogon, QStringLiteral("someoneelse"), {}},
              {"Boot", ttBoot, {}, {}},
              {"Wake", ttEvent, {}, wakeQuery},
              {"OtherEvent", ttEvent, {}, QStringLiteral("<QueryList/>")}};
  for (const Row &r : rows) {
    auto task = helperTask(0, 0, QString::fromUtf8(r.name));
    TWinTaskTrigger *t = task->NewTrigger(r.type);
    t->SetStartTime(QDateTime());  // "Activate" unchecked
    t->SetLogonUserId(r.user);
    t->SetSubscription(r.subscription);
    Register(QString::fromUtf8(r.name), *task);
  }
  const auto names = [&] {
    // The task's name is the helper's fourth argument, so it is section 3 after folder, exit code
    // and seconds. Sorted, because helpers started together may write in either order.
    QStringList out;
    for (const QStringList &run : Runs())
      out << run.mid(5).join(QLatin1Char(' ')).section(QLatin1Char('|'), 3, 3);
    out.sort();
    return out;
  };
  StartAgent();  // first start: a new session and a new boot
  ASSERT_TRUE(WaitFor([&] { return Runs().size() == 2; }));
  EXPECT_EQ(names(), (QStringList{QStringLiteral("Boot"), QStringLiteral("Logon")}));

  agent.reset();
  StartAgent();  // same session, same boot: nothing
  session.Resume();
  ASSERT_TRUE(WaitFor([&] { return Runs().size() == 3; }));
  EXPECT_TRUE(names().contains(QStringLiteral("Wake")));

  agent.reset();
  // The session changes while no agent is running. The next one has to notice this on its start
  // and run the logon task, but not the boot task.
  session.FSession = QStringLiteral("c2");
  StartAgent();
  ASSERT_TRUE(WaitFor([&] { return Runs().size() == 4; }));
  // The record is written before the helper exits. This waits for the result of the logon run
  // before the next logon starts the same task.
  ASSERT_TRUE(WaitFor([&] { return State(QStringLiteral("Logon")).LastResult == 0; }));
  // Now the session changes under a running agent, which has to learn of it from the session
  // service.
  session.NewSession(QStringLiteral("c3"));
  ASSERT_TRUE(WaitFor([&] { return Runs().size() == 5; }));
  QThread::msleep(200);
  QCoreApplication::processEvents();
  EXPECT_EQ(names(),
            (QStringList{QStringLiteral("Boot"), QStringLiteral("Logon"), QStringLiteral("Logon"),
                         QStringLiteral("Logon"), QStringLiteral("Wake")}));
}

TEST_F(AgentTest, BatteryAndNetworkConditions) {
  // Keeps the default power settings, which neither start it on battery nor let it go on there.
  auto onAc = helperTask(0, 30, QStringLiteral("ac"));
  onAc->NewTrigger(ttTime)->SetStartTime(local(10, 0));
  Register(QStringLiteral("AcOnly"), *onAc);
  auto net = helperTask(0, 0, QStringLiteral("net"));
  net->NewTrigger(ttTime)->SetStartTime(local(10, 0));
  net->Settings().SetRunOnlyIfNetwork(true);
  // Batteries are allowed here, so the missing network is the one reason left for not starting.
  net->Settings().SetDisallowOnBatteries(false);
  Register(QStringLiteral("NetOnly"), *net);
  auto anyPower = helperTask(0, 30, QStringLiteral("any"));
  anyPower->NewTrigger(ttTime)->SetStartTime(local(10, 1));
  anyPower->Settings().SetDisallowOnBatteries(false);
  anyPower->Settings().SetStopOnBatteries(false);
  Register(QStringLiteral("AnyPower"), *anyPower);

  // true means on battery.
  power.Set(true);
  network.FOnline = false;
  StartAgent();
  clock.Advance(15000);  // 10:00:05: neither condition holds
  QThread::msleep(200);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Runs().isEmpty());
  // A start held back by a condition doesn't count as a run and leaves no time behind.
  EXPECT_FALSE(State(QStringLiteral("AcOnly")).LastRunTime.isValid());

  power.Set(false);
  // Returning to mains power doesn't start the task by itself here, so it is started by hand.
  ASSERT_EQ(Request(QStringLiteral("run"), QStringLiteral("\\AcOnly"))
                .value(QStringLiteral("ok"))
                .toBool(),
            true);
  clock.Advance(60000);  // AnyPower at 10:01
  // AcOnly and AnyPower. NetOnly stays out because the network is still off.
  ASSERT_TRUE(WaitFor([&] { return Runs().size() == 2; }));
  // On battery: the task that asks for it stops, the other goes on.
  power.Set(true);
  ASSERT_TRUE(EndedCount(1));
  EXPECT_TRUE(ended[0].first.endsWith(QStringLiteral("AcOnly")));
  EXPECT_EQ(ended[0].second, SchedResult::TaskTerminated);
  QThread::msleep(200);
  QCoreApplication::processEvents();
  // AnyPower sleeps for 30 real seconds, so an end within this short wait could only come from the
  // agent.
  EXPECT_EQ(ended.size(), 1);
}

TEST_F(AgentTest, MultipleInstancePolicies) {
  struct Row {
    TMultipleInstances policy;
    // Instances that run once the second request is handled. secondStartOk is the answer to that
    // request: a queued start counts as accepted, an ignored one is refused.
    int runningAfterSecondStart;
    bool secondStartOk;
  } rows[] = {{miParallel, 2, true},
              {miQueue, 1, true},
              {miIgnoreNew, 1, false},
              {miStopExisting, 1, true}};
  StartAgent();
  for (const Row &r : rows) {
    SCOPED_TRACE(int(r.policy));
    ended.clear();
    QFile::remove(marks + QStringLiteral("/runs"));
    auto task = helperTask(0, 30);
    task->Settings().SetMultipleInstances(r.policy);
    Register(QStringLiteral("Policy"), *task);
    // Each row registers "Policy" again under a running agent, which needs the reload to use the
    // new policy.
    agent->Reload();
    ASSERT_TRUE(Request(QStringLiteral("run"), QStringLiteral("\\Policy"))
                    .value(QStringLiteral("ok"))
                    .toBool());
    // The second request must meet an instance that is really running, or the policy wouldn't come
    // into play.
    ASSERT_TRUE(WaitFor([&] { return Runs().size() == 1; }));
    EXPECT_EQ(Request(QStringLiteral("run"), QStringLiteral("\\Policy"))
                  .value(QStringLiteral("ok"))
                  .toBool(),
              r.secondStartOk);
    if (r.policy == miStopExisting) {
      // The first instance ends as terminated before its successor is looked for.
      ASSERT_TRUE(EndedCount(1));
      EXPECT_EQ(ended[0].second, SchedResult::TaskTerminated);
      ASSERT_TRUE(WaitFor([&] { return Runs().size() == 2; }));
    }
    if (r.policy == miParallel) {
      ASSERT_TRUE(WaitFor([&] { return Runs().size() == 2; }));
    }
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(State(QStringLiteral("Policy")).Running.size(), r.runningAfterSecondStart);
    if (r.policy == miQueue) {
      EXPECT_EQ(State(QStringLiteral("Policy")).Queued, 1);
      // The first ends: the queued start follows.
      ::kill(-pid_t(Runs()[0][0].toLongLong()), SIGKILL);  // its group: sleep too
      ASSERT_TRUE(WaitFor([&] { return Runs().size() == 2; }));
      EXPECT_EQ(State(QStringLiteral("Policy")).Queued, 0);
    }
    // Clears the way for the next row. With miParallel two instances have to end.
    Request(QStringLiteral("stop"), QStringLiteral("\\Policy"));
    ASSERT_TRUE(WaitFor([&] { return State(QStringLiteral("Policy")).Running.isEmpty(); }));
  }
}

TEST_F(AgentTest, RestartsAFailedRun) {
  auto task = helperTask(1, 0);
  // Two restarts after the first failure, so three runs in all, with five minutes between them.
  task->Settings().SetRestartCount(2);
  task->Settings().SetRestartInterval(5);
  task->NewTrigger(ttTime)->SetStartTime(local(10, 0));
  Register(QStringLiteral("Failing"), *task);
  StartAgent();
  clock.Advance(10000);
  // The agent learns of the failure when the real process exits. The clock may move on only after
  // that, since the restart follows from the failure.
  ASSERT_TRUE(EndedCount(1));
  clock.Advance(5 * 60 * 1000);
  ASSERT_TRUE(EndedCount(2));
  clock.Advance(5 * 60 * 1000);
  ASSERT_TRUE(EndedCount(3));
  clock.Advance(60 * 60 * 1000);
  QThread::msleep(200);
  QCoreApplication::processEvents();
  // A whole further hour brings no fourth run.
  EXPECT_EQ(Runs().size(), 3);
  EXPECT_EQ(State(QStringLiteral("Failing")).LastResult, 1u);
}

TEST_F(AgentTest, RefusesADefinitionChangedBehindTheStoresBack) {
  auto task = helperTask(0, 0);
  task->NewTrigger(ttTime)->SetStartTime(local(10, 0));
  Register(QStringLiteral("Tampered"), *task);
  // Written straight into the file: another program.
  const QString file = store.root + QStringLiteral("/Tampered.xml");
  QByteArray xml = TestEnv::readFile(file);
  // Changes the program in the stored definition without going through RegisterTask. The agent
  // starts afterwards, so the changed file is what it finds.
  xml.replace(store.program.toUtf8(), "/bin/touch");
  TestEnv::writeFile(file, xml);
  StartAgent();
  clock.Advance(10000);
  ASSERT_TRUE(EndedCount(1));
  // The refusal is reported like the end of a run, through TaskEnded and as the last result, so
  // waiting for it works the same way.
  EXPECT_EQ(ended[0].second, SchedResult::AccessDenied);
  EXPECT_EQ(State(QStringLiteral("Tampered")).LastResult, SchedResult::AccessDenied);
}

TEST_F(AgentTest, TheSocketAnswersForTheObjectLayer) {
  auto task = helperTask(7, 0);
  Register(QStringLiteral("Manual"), *task);
  auto disabled = helperTask(0, 0);
  disabled->Settings().SetEnabled(false);
  Register(QStringLiteral("Off"), *disabled);
  StartAgent();
  QString error;
  // Start alone doesn't open the socket; Listen does.
  ASSERT_TRUE(agent->Listen(socketPath(), &error)) << error.toStdString();

  // The registered task's Run goes through the socket (a blocking client,
  // so the agent answers from another thread's event loop meanwhile).
  QThread *client = QThread::create([&] {
    // Has its own scheduler object in this thread and reaches the agent through the socket path.
    TWinTaskScheduler other(store.store, socketPath());
    other.Init();
    other.TaskFolder()->Tasks(other.TaskFolder()->IndexOfTask(QStringLiteral("Manual")))->Run();
    try {
      // Run reports a refusal by throwing, with the agent's code in the exception. Reaching the
      // next line means that the disabled task was accepted.
      other.TaskFolder()->Tasks(other.TaskFolder()->IndexOfTask(QStringLiteral("Off")))->Run();
      ADD_FAILURE() << "a disabled task ran";
    } catch (const EOleSysError &e) {
      EXPECT_EQ(uint32_t(e.ErrorCode()), SchedResult::TaskDisabled);
    }
    QJsonObject status;
    status[QStringLiteral("cmd")] = QStringLiteral("status");
    const QJsonObject answer = AgentRequest(status, socketPath());
    EXPECT_TRUE(answer.value(QStringLiteral("ok")).toBool());
    // The disabled task is listed too.
    EXPECT_EQ(answer.value(QStringLiteral("tasks")).toArray().size(), 2);
    QJsonObject missing;
    missing[QStringLiteral("cmd")] = QStringLiteral("run");
    missing[QStringLiteral("task")] = QStringLiteral("\\Nothing");
    // Codes are unsigned 32-bit values and may not fit into an int, so the number is read and
    // compared as qint64.
    EXPECT_EQ(AgentRequest(missing, socketPath()).value(QStringLiteral("code")).toInteger(),
              qint64(SchedResult::FileNotFound));
  });
  client->start();
  // A plain client->wait() would block this thread, where the agent lives. The client would then
  // wait for an answer that can't be given.
  ASSERT_TRUE(WaitFor([&] { return client->isFinished(); }));
  delete client;
  // Just "Manual" ran; the disabled and the missing task left no end behind.
  ASSERT_TRUE(EndedCount(1));
  EXPECT_EQ(State(QStringLiteral("Manual")).LastResult, 7u);

  QLocalSocket raw;
  raw.connectToServer(socketPath());
  ASSERT_TRUE(raw.waitForConnected(2000));
  raw.write("not json\n");
  // Client and agent share this thread, so the reply needs the event loop. Even a line that isn't
  // JSON gets an answer in the usual form.
  ASSERT_TRUE(WaitFor([&] { return raw.canReadLine(); }));
  EXPECT_TRUE(raw.readLine().contains("\"ok\":false"));
}
