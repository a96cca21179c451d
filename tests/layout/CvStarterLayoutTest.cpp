// CvStarter's window as its main() composes it, light and dark:
// LayoutCheck.
#include "CompanionLayout.h"

#include "IconButtons.h"

#include "StarterFrame.h"
#include "StarterWindow.h"
#include "AgentProtocol.h"
#include "SchedulingHelpers.h"
#include "TaskScheduleDlg.h"
#include "TestEnv.h"
#include "WinTaskScheduler.h"

#include <QDateTime>

namespace {
class CvStarterLayout : public LayoutTest::Looks {};
}  // namespace

// The window, then the dialogs its buttons open (the scheduled task's on a
// store of the test).
TEST_P(CvStarterLayout, MainWindowAndItsDialogs) {
  LayoutTest::UseBuildProgramDir();
  QStringList args;
  if (Dark()) args << QStringLiteral("-dark");
  InitStarterProgram(args);
  TStarterFrame frame;
  frame.Create(args);
  TStarterWindow window(frame);
  TestStore store;
  TWinTaskScheduler scheduler(store.store, DefaultAgentSocketPath());
  ASSERT_EQ(scheduler.Init(), 0u);
  window.Wizard()->InitTaskScheduler(&scheduler);
  // The program is where the store's suite programs are, and one
  // scheduled task starts it: "Edit task" offers it from a list.
  const QString program = store.programDir + QStringLiteral("/CvStarter");
  TestEnv::writeFile(program, "#!/bin/sh\nexit 0\n");
  window.Wizard()->SetProgramPath(program);
  auto task = ProgramTask(program, QStringLiteral("Daily"));
  task->NewTrigger(ttDaily)->SetStartTime(QDateTime::currentDateTime().addDays(1));
  ASSERT_GE(scheduler.TaskFolder()->RegisterTask(QStringLiteral("Starter-Daily"), *task, {}, {}),
            0);
  // A log of earlier runs, for its viewer.
  TestEnv::writeFile(frame.LogName, "2026-12-20 08:00:00 Daily: started\n");
  window.show();
  QStringList faults = LayoutCheck::LayoutFaults(&window, QStringLiteral("CvStarter"), Look());
  faults << LayoutTest::FaultsOfControls(
      &window,
      {{QStringLiteral("CvStarter mail on errors"), {}, "TStarterMailDialog", window.MailBtn},
       {QStringLiteral("CvStarter new group"), {}, nullptr, window.bbNewGroup},
       {QStringLiteral("CvStarter program start"), {}, "TAppDialog", window.bbStartApp},
       {QStringLiteral("CvStarter desktop shortcut"), {}, "TShortcutDialog", window.bbDesktop},
       {QStringLiteral("CvStarter new scheduled task"), {}, "TShortcutDialog", window.bbNewWinTask},
       {QStringLiteral("CvStarter version info"), {}, nullptr, window.bbInfo},
       {QStringLiteral("CvStarter edit scheduled task"),
        {},
        "TSelectSchedTaskDialog",
        window.bbEditWinTask}},
      Look());
  // The log viewer stays open beside the window.
  faults << LayoutTest::FaultsOfShown(QStringLiteral("CvStarter log"), Look(), "TShowTextDialog",
                                      [&] { window.bbShowLog->click(); });
  Report(faults);
}

CV_LAYOUT_LOOKS(CvStarterLayout);
