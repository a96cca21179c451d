// The start dispatcher in the test process, with recording runs and a
// recording user interface: which branch a command line takes, what the
// runs are asked, and which end action follows.

#include "StartTestHelpers.h"

#include "CvUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QTimer>

namespace {

const QString FakeChild = QStringLiteral(CV_SOURCE_DIR "/tests/mainwindow/fake_child.py");

QList<QStringList> ChildCalls(const QString &Log) {
  QList<QStringList> calls;
  QFile file(Log);
  if (!file.open(QIODevice::ReadOnly)) return calls;
  while (!file.atEnd()) {
    QStringList args;
    for (const QJsonValue &v : QJsonDocument::fromJson(file.readLine()).array())
      args << v.toString();
    calls << args;
  }
  return calls;
}

}  // namespace

// "-restore" with a list of three task files of which one is missing, in a
// quiet run: one event-log line, the other two run, and the exit code says
// that a task was not found.
TEST(StartDispatcher, AToolListSkipsAndLogsAMissingFile) {
  const QString dir = TaskFolder();
  TestEnv::writeFile(dir + "/first task.rsj", "[Restore]\n");
  TestEnv::writeFile(dir + "/third.rsj", "[Restore]\n");
  const QString eventLog = TestEnv::homeDir() + "/event.log";
  QFile::remove(eventLog);
  TStartFixture f;
  f.Fake.ToolFiles = true;
  ASSERT_TRUE(f.Start({"-restore", dir + "/first task", dir + "/second.rsj", dir + "/third",
                       "-prompt:quiet", "-wait:7"}));
  EXPECT_TRUE(f.Ended);
  ASSERT_EQ(f.Fake.ToolCalls.size(), 2);
  EXPECT_EQ(f.Fake.ToolCalls[0].FileName, dir + "/first task.rsj");
  EXPECT_EQ(f.Fake.ToolCalls[1].FileName, dir + "/third.rsj");
  EXPECT_EQ(f.Fake.ToolCalls[1].WaitTime, 7);
  EXPECT_EQ(f.Fake.ToolCalls[1].Interaction, iaQuiet);
  QStringList missing;
  for (const QString &line : QString::fromUtf8(TestEnv::readFile(eventLog)).split('\n'))
    if (line.contains("0xC000000F")) missing << line;
  ASSERT_EQ(missing.size(), 1);
  EXPECT_TRUE(missing[0].endsWith(dir + "/second.rsj")) << qPrintable(missing[0]);
  EXPECT_EQ(MainExitCode, 1);
}

TEST(StartDispatcher, EachRunFlagTakesItsBranch) {
  const QString dir = TaskFolder();
  const QString task = WriteTask(dir, "t.buj");
  {
    TStartFixture f;
    ASSERT_TRUE(f.Start({"-showlog", "x"}));
    EXPECT_TRUE(f.Ended);
    EXPECT_EQ(f.Ui.CallsOf("ShowLog"), QStringList{"ShowLog(" + GetLogDir() + "x.log)"});
    EXPECT_TRUE(f.Fake.Backups.isEmpty());
    EXPECT_TRUE(f.Fake.Tools.isEmpty());
  }
  const struct {
    const char *Option;
    TToolKind Kind;
    const char *Icon;
  } tools[] = {{"-clean", TToolKind::Cleanup, "CIC"},
               {"-verify", TToolKind::Verify, "VIC"},
               {"-restore", TToolKind::Restore, "RIC"}};
  for (const auto &t : tools) {
    TStartFixture f;
    ASSERT_TRUE(f.Start({t.Option, dir + "/a b.xyz", "y"}));
    EXPECT_TRUE(f.Ended) << t.Option;
    ASSERT_EQ(f.Fake.Tools.size(), 1) << t.Option;
    EXPECT_EQ(f.Fake.Tools[0].Kind, t.Kind);
    EXPECT_EQ(f.Fake.Tools[0].TaskList, "\"" + dir + "/a b.xyz\",y");
    EXPECT_EQ(f.Fake.Tools[0].Interaction, iaDelay);  // the default outside a batch logon
    EXPECT_EQ(f.Fake.Tools[0].SelAction, brOK);
    EXPECT_TRUE(f.Fake.Backups.isEmpty());
    EXPECT_TRUE(f.Ui.Calls.join('\n').contains(QStringLiteral("ShowTrayIcon(") + t.Icon));
    EXPECT_EQ(f.Ui.CallsOf("DeleteTrayIcon").size(), 1);  // iaDelay removes the icon
  }
  {
    TStartFixture f;
    ASSERT_TRUE(f.Start({"-force", task, "-prompt:quiet", "-speed:slow", "-zipname:z.zip"}));
    EXPECT_TRUE(f.Ended);
    ASSERT_EQ(f.Fake.Backups.size(), 1);
    const TBackupJobsRequest &r = f.Fake.Backups[0];
    EXPECT_EQ(r.TaskList, task);
    EXPECT_EQ(r.Mode, rjTaskList);
    EXPECT_EQ(r.Interaction, iaQuiet);
    EXPECT_EQ(r.Priority, tpLowest);
    EXPECT_EQ(r.EndAction, brOK);
    EXPECT_EQ(f.Frame.RunValues.CmdZip, "z");
    EXPECT_FALSE(f.End->DownTask);
  }
}

TEST(StartDispatcher, ForceWithoutTasksRunsTheAutomaticSlots) {
  TStartFixture f;
  ASSERT_TRUE(f.Start({"-force"}));
  ASSERT_EQ(f.Fake.Backups.size(), 1);
  EXPECT_EQ(f.Fake.Backups[0].TaskList, "#");
  // The end action of automatic slots is left to the command line.
  EXPECT_FALSE(f.Dispatcher->AllowAction);
}

// The end action after a run: the result the run answers, its exit code,
// "noaction", "erractions:" and the kind of end action decide.
TEST(StartDispatcher, EndActionFollowsResultExitCodeAndMask) {
  const QString task = WriteTask(TaskFolder(), "t.buj");
  const struct {
    QStringList Args;
    TBuResult Result;
    int ExitCode;
    bool DownTask;
    TDownMode Mode;
  } cases[] = {
      {{"-force", task, "-end:shutdown"}, brShutdown, 0, true, dmShutdown},
      // A failed run cancels the shutdown ...
      {{"-force", task, "-end:shutdown"}, brError, 5, false, dmNone},
      // ... but not a restart, and not with "noaction".
      {{"-force", task, "-end:restart"}, brError, 5, true, dmRestart},
      {{"-force", task, "-end:shutdown", "-noaction"}, brError, 5, true, dmShutdown},
      // The mask: bit 4 for "Errors during backup"; never for an abort.
      {{"-force", task, "-end:shutdown", "-erractions:16"}, brShutdown, 4, false, dmNone},
      {{"-force", task, "-end:shutdown", "-erractions:16"}, brShutdown, 5, true, dmShutdown},
      {{"-force", task, "-end:shutdown", "-erractions:15"}, brShutdown, 4, true, dmShutdown},
      {{"-force", task, "-end:logoff"}, brLogOff, 0, true, dmLogOff},
      // An idle shutdown stays one; a power-off comes back as a shutdown.
      {{"-force", task, "-end:idleoff"}, brShutdown, 0, true, dmIdleOff},
      {{"-force", task, "-end:poweroff"}, brShutdown, 0, true, dmShutdown},
      {{"-restore", "x", "-end:poweroff"}, brShutdown, 0, true, dmShutdown},
      {{"-restore", "x", "-end:idleoff"}, brShutdown, 0, true, dmIdleOff},
      // "noaction" after restore, verify or clean-up: no end action at all.
      {{"-restore", "x", "-end:shutdown", "-noaction"}, brOK, 0, false, dmNone},
  };
  for (const auto &c : cases) {
    TStartFixture f;
    f.Fake.OnBackup = [&](const TBackupJobsRequest &) { return TRunOutcome{c.Result, c.ExitCode}; };
    f.Fake.OnTools = [&](const TToolTasksRequest &) { return TRunOutcome{c.Result, c.ExitCode}; };
    ASSERT_TRUE(f.Start(c.Args));
    const QString what = c.Args.join(' ') + " -> " + QString::number(c.ExitCode);
    EXPECT_EQ(f.End->DownTask, c.DownTask) << qPrintable(what);
    if (c.DownTask) {
      EXPECT_EQ(f.End->LogOffMode, c.Mode) << qPrintable(what);
    }
    EXPECT_EQ(MainExitCode, c.ExitCode) << qPrintable(what);
  }
}

TEST(StartDispatcher, TheRunIsOfferedTheEndActionOfTheCommandLine) {
  const QString task = WriteTask(TaskFolder(), "t.buj");
  const struct {
    const char *End;
    TBuResult Offered;
  } cases[] = {{"-end:shutdown", brShutdown},   {"-end:logoff", brLogOff},
               {"-end:poweroff", brShutdown},   {"-end:standby", brStandby},
               {"-end:hibernate", brHibernate}, {"-end:restart", brOK}};
  for (const auto &c : cases) {
    TStartFixture f;
    ASSERT_TRUE(f.Start({"-force", task, c.End}));
    ASSERT_EQ(f.Fake.Backups.size(), 1);
    EXPECT_EQ(f.Fake.Backups[0].EndAction, c.Offered) << c.End;
  }
  // Suspending follows at once, through the power log of the tests.
  QFile::remove(qEnvironmentVariable("CORVANE_POWER_LOG"));
  TStartFixture f;
  ASSERT_TRUE(f.Start({"-force", task, "-end:hibernate"}));
  EXPECT_EQ(TestEnv::readFile(qEnvironmentVariable("CORVANE_POWER_LOG")), "systemctl hibernate\n");
}

TEST(StartDispatcher, BatchNotificationTexts) {
  const QString head = ProgramTitleText(3) + "\r\nBackup task: ";
  EXPECT_EQ(TStartDispatcher::BatchNotificationText("Backup task", ""), head);
  EXPECT_EQ(TStartDispatcher::BatchNotificationText("Backup task", "#"),
            head + "\r\n- all Automatic backups");
  EXPECT_EQ(TStartDispatcher::BatchNotificationText("Backup task", "#0"),
            head + "\r\n- all Automatic backups");
  EXPECT_EQ(TStartDispatcher::BatchNotificationText("Backup task", "#3"),
            head + "\r\n- Automatic backup 3: ");
  EXPECT_EQ(TStartDispatcher::BatchNotificationText("Backup task", "a,\"b, c\""),
            head + "\r\n- a\r\n- b, c");
  QStringList many;
  for (int i = 0; i < 40; ++i) many << QStringLiteral("/home/user/tasks/weekly-%1.buj").arg(i);
  const QString text = TStartDispatcher::BatchNotificationText("Backup task", many.join(','));
  EXPECT_TRUE(text.endsWith(" ff."));
  EXPECT_EQ(text.count(" ff."), 1);
  EXPECT_LT(text.size(), 250);
}

TEST(StartDispatcher, ParallelChildrenAndTheWorstExitCode) {
  const QString dir = TaskFolder();
  const QString a = WriteTask(dir, "a.buj", 0);
  const QString b = WriteTask(dir, "b with blank.buj", 4);
  const QString log = dir + "/children.log";
  qputenv("CORVANE_FAKE_CHILD_LOG", log.toLocal8Bit());

  TStartFixture f;
  f.Prepare({"-force", a, b, b, "-parallel", "-hide", "-end:shutdown", "-erractions:16",
             "-startapp:cvstarter"});
  f.Frame.ProgramFile = FakeChild;
  ASSERT_TRUE(f.Run());
  EXPECT_TRUE(f.Ended);
  EXPECT_TRUE(f.Fake.Backups.isEmpty());  // nothing ran in this process

  QList<QStringList> calls = ChildCalls(log);
  ASSERT_EQ(calls.size(), 2);  // b once
  std::sort(calls.begin(), calls.end(),
            [](const QStringList &x, const QStringList &y) { return x.last() < y.last(); });
  const QStringList common{"-force", "-noaction",     "-ini:" + f.Frame.Location.IniName,
                           "-hide",  "-prompt:delay", "-startapp:cvstarter"};
  EXPECT_EQ(calls[0], (common + QStringList{"-xinst:1", a}));
  EXPECT_EQ(calls[1], (common + QStringList{"-xinst:2", b}));

  // The worst child (4) is the batch's exit code, and the mask keeps the
  // shutdown from following it.
  EXPECT_EQ(MainExitCode, 4);
  EXPECT_FALSE(f.End->DownTask);
}

TEST(StartDispatcher, ParallelBatchEndActionAndMissingTasks) {
  const QString dir = TaskFolder();
  const QString a = WriteTask(dir, "a.buj", 0);
  const QString b = WriteTask(dir, "b.buj", 0);
  qputenv("CORVANE_FAKE_CHILD_LOG", (dir + "/children.log").toLocal8Bit());
  {
    TStartFixture f;
    f.Prepare({"-force", a, b, "-parallel", "-end:shutdown", "-erractions:16"});
    f.Frame.ProgramFile = FakeChild;
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(MainExitCode, 0);
    EXPECT_TRUE(f.End->DownTask);
    EXPECT_EQ(f.End->LogOffMode, dmShutdown);
  }
  {
    // Nothing to start: the batch ends at once, and not as a success.
    TStartFixture f;
    f.Prepare({"-force", dir + "/x.buj", dir + "/y", "-parallel"});
    f.Frame.ProgramFile = FakeChild;
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(MainExitCode, 1);
  }
  {
    // A single task runs in this process.
    TStartFixture f;
    ASSERT_TRUE(f.Start({"-force", a, "-parallel"}));
    EXPECT_EQ(f.Fake.Backups.size(), 1);
  }
  {
    // A child that cannot be started counts as an aborted backup.
    TStartFixture f;
    f.Prepare({"-force", a, b, "-parallel"});
    f.Frame.ProgramFile = dir + "/no-such-program";
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(MainExitCode, 5);
  }
}

TEST(StartDispatcher, WorseExitCodeRanksBySeverity) {
  EXPECT_EQ(WorseExitCode(0, 4), 4);
  EXPECT_EQ(WorseExitCode(4, 1), 1);
  EXPECT_EQ(WorseExitCode(3, 6), 6);
  EXPECT_EQ(WorseExitCode(6, 5), 5);
  EXPECT_EQ(WorseExitCode(5, 70), 70);
  EXPECT_EQ(WorseExitCode(2, 0), 2);
}

TEST(StartDispatcher, TheStartDelayKeepsTheEventLoopRunning) {
  const QString task = WriteTask(TaskFolder(), "t.buj");
  TStartFixture f;
  f.Prepare({"-force", task, "-delay:300"});
  f.Dispatcher->Timings.Second = 1;  // 300 ms
  int ticks = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
  probe.start(10);
  ASSERT_TRUE(f.Run());
  EXPECT_EQ(f.Fake.Backups.size(), 1);
  EXPECT_GE(ticks, 10);  // timers ran while the run waited
}

TEST(StartDispatcher, AutomaticModeEndsOrStays) {
  const struct {
    QStringList Args;
    TBuResult Result;
    bool Stays;
  } cases[] = {
      {{"-auto"}, brOK, false}, {{"-auto", "-stay"}, brOK, true}, {{"-auto"}, brWait, true}};
  for (const auto &c : cases) {
    TStartFixture f;
    f.Fake.OnBackup = [&](const TBackupJobsRequest &) { return TRunOutcome{c.Result, 0}; };
    f.Prepare(c.Args);
    // A start-up delay the preferences never allow: still two ticks.
    ProgramSettings.StartSettings.StartupDelay = 3;
    ASSERT_TRUE(f.Run());
    ASSERT_EQ(f.Fake.Backups.size(), 1);
    EXPECT_EQ(f.Fake.Backups[0].Mode, rjDueSlots);
    EXPECT_EQ(f.Stayed, c.Stays) << c.Args.join(' ').toStdString() << " " << c.Result;
    EXPECT_EQ(f.Ended, !c.Stays);
    const QString balloon = c.Stays
                                ? "will remain active to perform scheduled backups!"
                                : "is closed because there are no more pending backups this day!";
    EXPECT_EQ(f.Ui.CallsOf("ShowTrayNotification"),
              QStringList{"ShowTrayNotification(" + balloon + ")"});
  }
}

TEST(StartDispatcher, TheFirstAutomaticTickOnlyArmsTheSecond) {
  for (int delay : {0, 3, 7}) {
    TStartFixture f;
    f.Prepare({"-auto"});
    ProgramSettings.StartSettings.StartupDelay = delay;
    f.Dispatcher->Timings.Second = 2;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.Fake.Backups.size(), 1) << delay;
    // At least 5 s (here 2 ms a second).
    EXPECT_GE(clock.elapsed(), 10) << delay;
    EXPECT_EQ(f.Ui.CallsOf("CloseStartScreen").size(), 1);
  }
}

TEST(StartDispatcher, FailedLogoffBackupIsReportedAtTheNextAutomaticStart) {
  TStartFixture f;
  f.Prepare({"-auto"});
  f.Frame.Settings.LastError = 304;
  ASSERT_TRUE(f.Run());
  const QStringList info = f.Ui.CallsOf("ShowInformation");
  ASSERT_EQ(info.size(), 1);
  EXPECT_TRUE(info[0].contains("Automatic backup 3: " + ExitCodeText(4))) << qPrintable(info[0]);
  EXPECT_EQ(f.Frame.Settings.LastError, 0);
}

TEST(StartDispatcher, InteractiveStart) {
  const QString dir = TaskFolder();
  const QString task = WriteTask(dir, "t.buj");
  {
    // No windows: the start says so and fails.
    TStartFixture f;
    ASSERT_TRUE(f.Start({}));
    EXPECT_TRUE(f.Ended);
    EXPECT_EQ(MainExitCode, ExitCodeNotBuilt);
  }
  const struct {
    QStringList Args;
    int Answer;
    const char *Expected;  // the call that decides
    int Runs;
  } cases[] = {
      {{}, scCancel, "ShowMainWindow(0,)", 0},
      {{dir + "/t"}, scStartBackup, "ShowStartDialog", 1},
      {{dir + "/t.buj"}, scEdit, "EditBackupTask", 0},
      {{dir + "/t.buj"}, scControlPanel, "ShowMainWindow(0,", 0},
      {{dir + "/t.buj", "-edit"}, scCancel, "EditBackupTask", 0},
      {{"#2"}, scCancel, "ShowTrayIcon(status,Corvane", 1},
  };
  for (const auto &c : cases) {
    TStartFixture f;
    f.Ui.Windows = true;
    f.Ui.StartDialogAnswer = c.Answer;
    ASSERT_TRUE(f.Start(c.Args));
    EXPECT_TRUE(f.Ui.Calls.join('\n').contains(c.Expected))
        << c.Args.join(' ').toStdString() << "\n"
        << f.Ui.Calls.join('\n').toStdString();
    EXPECT_EQ(f.Fake.Backups.size(), c.Runs) << c.Args.join(' ').toStdString();
    if (c.Runs) {
      EXPECT_EQ(f.Fake.Backups[0].Interaction, iaPrompt);
    }
  }
  {
    // A later start whose user chose "Start backup" in its start dialog
    // runs the task itself at once, beside the instance: no second dialog.
    TStartFixture f;
    f.Ui.Windows = true;
    f.Prepare({task});
    f.Frame.StartFlags = sfIndependent;
    ASSERT_TRUE(f.Run());
    EXPECT_TRUE(f.Ui.CallsOf("ShowStartDialog").isEmpty()) << f.Ui.Calls.join('\n').toStdString();
    ASSERT_EQ(f.Fake.Backups.size(), 1);
    EXPECT_TRUE(f.Fake.Backups[0].TaskList.contains("t.buj"))
        << f.Fake.Backups[0].TaskList.toStdString();
    EXPECT_EQ(f.Fake.Backups[0].Interaction, iaPrompt);
    EXPECT_TRUE(f.Ended);
  }
  {
    // A restore task opens its editor; closed without one, the program ends.
    TStartFixture f;
    f.Ui.Windows = true;
    ASSERT_TRUE(f.Start({dir + "/r.rsj"}));
    EXPECT_EQ(f.Ui.CallsOf("OpenToolTask"), QStringList{"OpenToolTask(rsj," + dir + "/r.rsj)"});
    EXPECT_TRUE(f.Ended);
    TStartFixture g;
    g.Ui.Windows = true;
    g.Ui.ToolPage = 2;
    ASSERT_TRUE(g.Start({dir + "/v.vfj"}));
    EXPECT_EQ(g.Ui.CallsOf("ShowMainWindow"), QStringList{"ShowMainWindow(2,)"});
    EXPECT_FALSE(g.Ended);
  }
}

TEST(StartDispatcher, ATaskHandedOverDuringARunOpensAfterIt) {
  const QString task = WriteTask(TaskFolder(), "t.buj");
  TStartFixture f;
  f.Ui.Windows = true;
  f.Fake.OnBackup = [&](const TBackupJobsRequest &) {
    f.Dispatcher->HandleForwardedTask(false, "/x/other.buj");
    EXPECT_TRUE(f.Ui.CallsOf("OpenTaskByExtension").isEmpty());
    return TRunOutcome{brOK, 0};
  };
  ASSERT_TRUE(f.Start({"-force", task}));
  EXPECT_EQ(f.Ui.CallsOf("OpenTaskByExtension"), QStringList{"OpenTaskByExtension(/x/other.buj)"});
  EXPECT_FALSE(f.Ended);  // the program stays with the editor
}

TEST(StartDispatcher, TheNotificationIconAnimatesWhileARunIsBusy) {
  const QString task = WriteTask(TaskFolder(), "t.buj");
  TStartFixture f;
  f.Fake.OnBackup = [&](const TBackupJobsRequest &Request) {
    WaitWithEvents(100);  // a run that keeps the event loop going
    return TRunOutcome{Request.EndAction, 0};
  };
  ASSERT_TRUE(f.Start({"-force", task}));
  const QStringList frames = f.Ui.CallsOf("SetTrayFrame");
  ASSERT_GE(frames.size(), 3);
  EXPECT_EQ(frames[0], "SetTrayFrame(BM2)");
  EXPECT_EQ(f.Fake.Backups.size(), 1);  // the ticks never dispatched again
}

TEST(ProgramInit, FirstStartQuestionsAndStartInterval) {
  TSettingsLocation location = DefaultSettingsLocation();
  CompleteSettingsFile(location, QString());
  QFile::remove(location.IniName);
  {
    TStartFixture f;
    f.Ui.FirstStart = {TFirstStartAnswer::Import, true};
    f.Prepare({});
    EXPECT_FALSE(f.Frame.SettingsLoaded);
    EXPECT_EQ(f.Ui.Calls.mid(0, 4), (QStringList{"AskFirstStart()", "ImportSettings()",
                                                 "EditSettings(3)", "AskIconStyle()"}));
    EXPECT_EQ(f.Ui.CallsOf("ShowStartScreen"), QStringList{"ShowStartScreen(Starting Corvane)"});
  }
  {
    // A new user (no import) is asked no icon style now, and keeps the
    // default one, so that the next start does not ask either.
    QFile::remove(location.IniName);
    const QString config = ConfigFileName;
    ConfigFileName =
        TestEnv::makeTempDir(QStringLiteral("config")) + QStringLiteral("/Corvane.cfg");
    TStartFixture f;
    f.Ui.FirstStart = {TFirstStartAnswer::Default, false};
    f.Prepare({});
    EXPECT_EQ(f.Ui.CallsOf("AskFirstStart"), QStringList{"AskFirstStart()"});
    EXPECT_TRUE(f.Ui.CallsOf("AskIconStyle").isEmpty());
    EXPECT_EQ(ReadIniInteger(ConfigFileName, "Config", "IconStyle", -1),
              ProgramSettings.ViewSettings.ViewStyle);
    ConfigFileName = config;
  }
  {
    // A settings file of the command line never asks; a run asks no icon style.
    TStartFixture f;
    f.Prepare({"-ini:" + TaskFolder() + "/own.ini", "-force", "x"});
    EXPECT_TRUE(f.Ui.CallsOf("AskFirstStart").isEmpty());
    EXPECT_TRUE(f.Ui.CallsOf("AskIconStyle").isEmpty());
    EXPECT_TRUE(f.Ui.CallsOf("ShowStartScreen").isEmpty());  // runs show none
  }
  {
    // An end request asks nothing: the computer is to shut down (or the
    // session to end) without anyone there to answer.
    QFile::remove(location.IniName);
    for (const char *end : {"-end:shutdown", "-end:lockdown", "-end:logoff"}) {
      TStartFixture f;
      f.Prepare({end});
      EXPECT_FALSE(f.Frame.SettingsLoaded) << end;
      EXPECT_TRUE(f.Ui.CallsOf("AskFirstStart").isEmpty()) << end;
      EXPECT_TRUE(f.Ui.CallsOf("AskIconStyle").isEmpty()) << end;
    }
  }
  {
    TStartFixture f;
    f.Prepare({"-force", "x", "-edit"});
    EXPECT_EQ(f.Ui.CallsOf("ShowStartScreen"),
              QStringList{"ShowStartScreen(Starting batch processing)"});
  }
  EXPECT_EQ(FirstStartInterval(true, true), 3000);
  EXPECT_EQ(FirstStartInterval(false, true), 500);
  EXPECT_EQ(FirstStartInterval(false, false), 1500);
  EXPECT_TRUE(StatusWindowOnTop(ssDefault, true, 1));
  EXPECT_FALSE(StatusWindowOnTop(ssDefault, true, 2));
  EXPECT_TRUE(StatusWindowOnTop(ssOnTop, false, 2));
  EXPECT_FALSE(StatusWindowOnTop(ssBehind, true, 0));
}
