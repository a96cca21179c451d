// CvStarter's window as its main() composes it, light and dark:
// LayoutCheck.
#include "CompanionLayout.h"

#include "IconButtons.h"

#include "StarterFrame.h"
#include "StarterWindow.h"
#include "AgentProtocol.h"
#include "SchedulingHelpers.h"
#include "TaskScheduleDlg.h"
#include "WinTaskScheduler.h"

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
  window.show();
  QStringList faults = LayoutCheck::LayoutFaults(&window, QStringLiteral("CvStarter"), Look());
  faults << LayoutTest::FaultsOfControls(
      &window,
      {{QStringLiteral("CvStarter mail on errors"), {}, "TStarterMailDialog", window.MailBtn},
       {QStringLiteral("CvStarter new group"), {}, nullptr, window.bbNewGroup},
       {QStringLiteral("CvStarter program start"), {}, "TAppDialog", window.bbStartApp},
       {QStringLiteral("CvStarter desktop shortcut"), {}, "TShortcutDialog", window.bbDesktop},
       {QStringLiteral("CvStarter new scheduled task"), {}, "TShortcutDialog", window.bbNewWinTask},
       {QStringLiteral("CvStarter version info"), {}, nullptr, window.bbInfo}},
      Look());
  Report(faults);
}

CV_LAYOUT_LOOKS(CvStarterLayout);
