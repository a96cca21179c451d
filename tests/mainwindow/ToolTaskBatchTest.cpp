// Lists of restore, verify and clean-up task files run against recording
// runs: which files run, with what, where a missing file is reported and
// when the batch stops.

#include "ToolTaskBatch.h"

#include "BackupConsts.h"
#include "FakeInteraction.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace {

struct BatchFixture {
  BatchFixture() {
    dir = TestEnv::makeTempDir("batch") + "/";
    savedTaskDir = CurrentTaskDir;
    CurrentTaskDir = dir;
    EventLogAvailable = true;
    CallerId = 0;
    eventLog = TestEnv::homeDir() + "/event.log";
    QFile::remove(eventLog);
    const auto record = [this](const TToolTaskCall &Call, const TRunCommandValues &) {
      calls << Call;
      const auto r = results.find(QFileInfo(Call.FileName).fileName());
      return r == results.end() ? TRunOutcome{brOK, 0, 0, {}} : *r;
    };
    runs.Restore = runs.Verify = runs.Cleanup = record;
  }
  ~BatchFixture() { CurrentTaskDir = savedTaskDir; }

  QString Task(const QString &Name) {
    TestEnv::writeFile(dir + Name, "[Restore]\n");
    return dir + Name;
  }
  TRunOutcome Run(const QString &List, TInteraction Mode = iaQuiet,
                  TToolKind Kind = TToolKind::Restore) {
    TToolTasksRequest request;
    request.Kind = Kind;
    request.TaskList = List;
    request.Interaction = Mode;
    request.SelAction = brStandby;
    request.Dialogs = &dialogs;
    return RunToolTaskFiles(runs, request, values);
  }
  QStringList Ran() const {
    QStringList names;
    for (const TToolTaskCall &c : calls) names << QFileInfo(c.FileName).fileName();
    return names;
  }
  QStringList EventLines() const {
    if (!QFile::exists(eventLog)) return {};
    return QString::fromUtf8(TestEnv::readFile(eventLog)).split('\n', Qt::SkipEmptyParts);
  }

  QString dir, savedTaskDir, eventLog;
  TToolTaskRuns runs;
  TRunCommandValues values;
  QList<TToolTaskCall> calls;
  QMap<QString, TRunOutcome> results;
  FakeInteraction dialogs;
};

}  // namespace

TEST(ToolTaskBatch, AMissingFileIsLoggedOnceAndTheOthersRun) {
  BatchFixture f;
  f.Task("one.rsj");
  f.Task("three.rsj");
  f.results["three.rsj"] = TRunOutcome{brShutdown, 0, 0, {}};
  const TRunOutcome outcome = f.Run("one,two,three");
  EXPECT_EQ(f.Ran(), (QStringList{"one.rsj", "three.rsj"}));
  EXPECT_EQ(outcome.Result, brShutdown);  // the last run's result
  // Skipping a task is no success.
  EXPECT_EQ(outcome.ExitCode, 1);
  const QStringList lines = f.EventLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith("Corvane 3 event 0xC000000F, category 1: " + f.dir + "two.rsj"))
      << qPrintable(lines[0]);
  // Each run gets the end action to offer and the interaction of the batch.
  EXPECT_EQ(f.calls[0].SelAction, brStandby);
  EXPECT_EQ(f.calls[0].Interaction, iaQuiet);
  EXPECT_EQ(f.calls[0].Kind, TToolKind::Restore);
}

TEST(ToolTaskBatch, WhereAMissingFileIsReported) {
  {
    // Interactive: an error box, no event-log entry; the batch goes on.
    BatchFixture f;
    f.Task("b.cuj");
    QStringList errors;
    f.dialogs.OnShowError = [&](const QString &, const QString &Text) { errors << Text; };
    f.Run("a,b", iaPrompt, TToolKind::Cleanup);
    EXPECT_EQ(errors, QStringList{"File\r\n\"" + f.dir + "a.cuj\"\r\nnot found!"});
    EXPECT_TRUE(f.EventLines().isEmpty());
    EXPECT_EQ(f.Ran(), QStringList{"b.cuj"});
  }
  {
    // Started by another program: the event log, with the kind's event.
    BatchFixture f;
    CallerId = 3;
    bool shown = false;
    f.dialogs.OnShowError = [&](const QString &, const QString &) { shown = true; };
    f.Run("gone", iaPrompt, TToolKind::Verify);
    CallerId = 0;
    EXPECT_FALSE(shown);
    ASSERT_EQ(f.EventLines().size(), 1);
    EXPECT_TRUE(f.EventLines()[0].contains("event 0xC0000014, category 1: " + f.dir + "gone.vfj"));
  }
  {
    // "-restore" without a name: one empty name, not found; without an
    // event log nothing is written.
    BatchFixture f;
    EventLogAvailable = false;
    const TRunOutcome outcome = f.Run("");
    EXPECT_TRUE(f.calls.isEmpty());
    EXPECT_TRUE(f.EventLines().isEmpty());
    EXPECT_EQ(outcome.Result, brOK);
    EXPECT_EQ(outcome.ExitCode, 1);
  }
}

TEST(ToolTaskBatch, TheFirstErrorStopsTheBatch) {
  BatchFixture f;
  for (const char *t : {"a.rsj", "b.rsj", "c.rsj"}) f.Task(t);
  f.results["a.rsj"] = TRunOutcome{brError, 4, 0, {}};
  const TRunOutcome outcome = f.Run("a,b,c");
  EXPECT_EQ(f.Ran(), QStringList{"a.rsj"});
  EXPECT_EQ(outcome.Result, brError);
  EXPECT_EQ(outcome.ExitCode, 4);

  // An earlier run's exit code is not hidden by a later success.
  f.calls.clear();
  f.results["a.rsj"] = TRunOutcome{brOK, 3, 0, {}};
  EXPECT_EQ(f.Run("a,b").ExitCode, 3);
}

TEST(ToolTaskBatch, NamesOfTheList) {
  BatchFixture f;
  f.Task("x, y.rsj");
  f.Task("plain.rsj");
  f.Task("other.txt.rsj");
  f.Task("sub/deep.rsj");
  // A quoted name holds its comma; a trailing comma adds no empty name; a
  // name with another extension gets the kind's added behind it.
  f.Run("\"x, y\", plain.rsj ,other.txt,sub/deep,");
  EXPECT_EQ(f.Ran(), (QStringList{"x, y.rsj", "other.txt.rsj", "deep.rsj"}));
  // " plain.rsj " keeps its blank before the comma and is not found.
  EXPECT_EQ(f.EventLines().size(), 1);
}

TEST(ToolTaskBatch, WaitTimeLogModeAndMissingRuns) {
  BatchFixture f;
  f.Task("t.vfj");
  f.values.MsgWaitTime = 10;
  const struct {
    TInteraction Mode;
    bool WaitCmd;
    int Expected;
  } waits[] = {
      {iaPrompt, false, 0}, {iaPrompt, true, 10}, {iaDelay, false, 10}, {iaQuiet, false, 10}};
  for (const auto &w : waits) {
    f.calls.clear();
    f.values.WaitCmd = w.WaitCmd;
    f.Run("t", w.Mode, TToolKind::Verify);
    ASSERT_EQ(f.calls.size(), 1);
    EXPECT_EQ(f.calls[0].WaitTime, w.Expected) << w.Mode << w.WaitCmd;
  }
  // Verify runs get the program's log mode when it logs verify runs.
  const qint32 saved = ProgramSettings.LogSettings.LogMode;
  ProgramSettings.LogSettings.LogMode = 0x8 | 0x41 | 0x100;
  f.calls.clear();
  f.Run("t", iaQuiet, TToolKind::Verify);
  EXPECT_EQ(f.calls[0].LogMode, 0x41);
  ProgramSettings.LogSettings.LogMode = 0x41;
  f.calls.clear();
  f.Run("t", iaQuiet, TToolKind::Verify);
  EXPECT_EQ(f.calls[0].LogMode, 0);
  ProgramSettings.LogSettings.LogMode = saved;

  // A kind whose run is not there says so and fails the batch.
  f.runs.Verify = nullptr;
  f.Task("u.vfj");
  const TRunOutcome outcome = f.Run("t,u", iaQuiet, TToolKind::Verify);
  EXPECT_EQ(outcome.Result, brError);
  EXPECT_EQ(outcome.ExitCode, ExitCodeNotBuilt);
}
