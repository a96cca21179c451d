// A later start with a display, given a backup task while an instance
// runs, asks in the start dialog what to do: the single-instance step of
// the start-up with the dialog the program shows there, against a real
// first instance (CORVANE_TEST_INSTANCE=1 prints each request it receives
// as a JSON line).

#include "CommandLine.h"
#include "DialogDriverHelpers.h"
#include "../MainProgramE2e.h"
#include "SingleInstance.h"
#include "ProgramMain.h"
#include "SelectDlg.h"
#include "StartDialog.h"
#include "StartUi.h"
#include "StyleUtils.h"
#include "TestEnv.h"
#include "WindowTestFrame.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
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

namespace {

// Whether a window is drawn dark: its background is darker than its text.
bool DrawnDark(const QWidget *W) {
  const QPalette p = W->palette();
  return p.color(QPalette::Window).lightnessF() < 0.3 &&
         p.color(QPalette::WindowText).lightnessF() > 0.7;
}

}  // namespace

// The questions that come before the program's windows take the look the
// windows have: on a dark desktop (GTK_THEME names a dark theme) the start
// dialog of a later start and the first start's question are dark, unless
// the preferences forbid dark mode; "-dark" makes them dark on any desktop.
TEST(LaterStart, TheQuestionsBeforeTheWindowTakeItsLook) {
  const QByteArray theme = qgetenv("GTK_THEME");
  const auto restore = qScopeGuard([&] {
    qputenv("GTK_THEME", theme);
    SelectDarkStyle(false);
  });
  const QString dir = TestEnv::makeTempDir("look");
  const QString task = dir + "/Daily.buj";
  TestEnv::writeFile(task, "[Global]\nDestination=/media/backup\n");
  const QString cfg = QFileInfo(LaterStartSettingsFile()).dir().filePath("Corvane.cfg");
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "dark mode allowed" : "dark mode forbidden");
    SelectDarkStyle(false);
    TestEnv::writeFile(cfg, allowed ? "[Config]\n" : "[Config]\nDarkMode=0\n");
    qputenv("GTK_THEME", "Adwaita:dark");
    bool dark = !allowed;
    OnNext<TStartDialog>([&](TStartDialog *d) {
      dark = DrawnDark(d);
      Click(d, "CancelBtn");
    });
    EXPECT_EQ(LaterStartDialog(task), sdCancel);
    EXPECT_EQ(dark, allowed);
  }
  QFile::remove(cfg);

  // The first start's question, asked by the window the program makes,
  // with "-dark" on a light desktop.
  qputenv("GTK_THEME", "Adwaita");
  SelectDarkStyle(false);
  TestEnv::writeFile(dir + "/Corvane.ini", "");
  TProgramFrame frame = WindowTestFrame(dir, dir + "/Corvane.ini");
  frame.Options.UseDarkMode = true;
  std::unique_ptr<TProgramWindows> windows(CorvaneProgramWindows());
  windows->MakeWindow(frame);
  bool dark = false;
  OnNext<TSelectDialog>([&](TSelectDialog *d) {
    dark = DrawnDark(d);
    static_cast<QDialog *>(d)->reject();
  });
  windows->Ui().AskFirstStart();
  EXPECT_TRUE(dark);
}
