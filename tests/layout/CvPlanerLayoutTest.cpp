// CvPlaner's window as its main() composes it, light and dark: LayoutCheck.
// The scheduled tasks come from a store of the test (as main()'s
// ConnectScheduler would give them, without starting the agent).
#include "CompanionLayout.h"

#include "AgentProtocol.h"
#include "PlanerWindow.h"
#include "SchedulingHelpers.h"
#include "WinTaskScheduler.h"

namespace {
class CvPlanerLayout : public LayoutTest::Looks {};
}  // namespace

TEST_P(CvPlanerLayout, MainWindow) {
  const QStringList args = LayoutTest::CompanionStart(Dark());
  TestStore store;
  auto scheduler = std::make_unique<TWinTaskScheduler>(store.store, DefaultAgentSocketPath());
  const uint32_t status = scheduler->Init();
  ASSERT_EQ(status, 0u);
  PlanerWindow window;
  window.Create(args);
  window.UseScheduler(std::move(scheduler), status);
  ASSERT_TRUE(window.ShowWindow());
  Report(LayoutCheck::LayoutFaults(&window, QStringLiteral("CvPlaner"), Look()));
}

CV_LAYOUT_LOOKS(CvPlanerLayout);
