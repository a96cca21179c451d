// A later start with a display, given a backup task while an instance
// runs, asks in the start dialog what to do: the single-instance step of
// the start-up with the dialog the program shows there, against a real
// first instance (CORVANE_TEST_INSTANCE=1 prints each request it receives
// as a JSON line).

#include "CommandLine.h"
#include "DialogDriverHelpers.h"
#include "../MainProgramE2e.h"
#include "SingleInstance.h"
#include "StartDialog.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>

using namespace DialogDriver;

TEST(LaterStart, TheStartDialogDecidesWhatHappensToTheTask) {
  QProcess instance;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CORVANE_TEST_INSTANCE", "1");
  instance.setProcessEnvironment(env);
  instance.start(Program, {});
  ASSERT_TRUE(instance.waitForStarted(10000));
  ASSERT_EQ(NextRequest(instance, 30000).value("request").toString(), "ready");

  const QString dir = TestEnv::makeTempDir("laterstart");
  const QString task = dir + "/Daily.buj";
  TestEnv::writeFile(task, "[Global]\nDestination=/media/backup\nNote=Photos and mail\n");
  // The slots of the user's settings file are looked up for the summary.
  const QString ini = LaterStartSettingsFile();
  TestEnv::writeFile(ini, ("[Config]\nTaskCount=1\n[AutoTask0]\nName=" + task + "\n").toUtf8());

  struct Case {
    const char *Button;
    TInstanceAction Action;
    const char *Request;  // what the instance receives ("" nothing)
    bool ControlPanel;
  };
  const Case cases[] = {
      {"EditBtn", TInstanceAction::End, "task", false},
      {"PanelBtn", TInstanceAction::End, "task", true},
      {"CancelBtn", TInstanceAction::End, "", false},
      {"StartBtn", TInstanceAction::Continue, "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Button);
    QString title, shown;
    bool slotShown = false;
    OnNext<TStartDialog>([&](TStartDialog *d) {
      title = d->windowTitle();
      shown = d->lblTaskName->toolTip();
      slotShown = !d->imgAuto->isHidden();
      Click(d, c.Button);
    });
    const TInstanceStart start = StartSingleInstance(0, {task}, LaterStartDialog);
    EXPECT_EQ(title, ProgramVersionTitle());
    EXPECT_EQ(shown, task);
    EXPECT_TRUE(slotShown);
    EXPECT_EQ(start.Action, c.Action);
    EXPECT_TRUE(start.Error.isEmpty()) << start.Error.toStdString();
    EXPECT_FALSE(start.Server);
    if (c.Action == TInstanceAction::Continue) {
      // "Start backup": this start runs the task itself, beside the
      // instance, as an independent run.
      EXPECT_EQ(start.Flags, sfIndependent);
    }
    if (*c.Request) {
      const QJsonObject r = NextRequest(instance, 10000);
      EXPECT_EQ(r.value("request").toString(), c.Request);
      EXPECT_EQ(r.value("file").toString(), task);
      EXPECT_EQ(r.value("controlPanel").toBool(), c.ControlPanel);
      // A start without options then asks the instance to show itself.
      EXPECT_EQ(NextRequest(instance, 10000).value("request").toString(), "show");
    }
  }
  // Cancel and "Start backup" handed nothing over: the next request the
  // instance sees is the end (a start that finds no slots of its own).
  QFile::remove(ini);
  TestEnv::RunResult end = TestEnv::run(Program, {"-end:shutdown", "-noaction"});
  (void)end;
  EXPECT_EQ(NextRequest(instance, 10000).value("request").toString(), "end");
  EXPECT_TRUE(instance.waitForFinished(10000));
}
