// CvStarter's window as its main() composes it, light and dark:
// LayoutCheck.
#include "CompanionLayout.h"

#include "StarterFrame.h"
#include "StarterWindow.h"

namespace {
class CvStarterLayout : public LayoutTest::Looks {};
}  // namespace

TEST_P(CvStarterLayout, MainWindow) {
  LayoutTest::UseBuildProgramDir();
  QStringList args;
  if (Dark()) args << QStringLiteral("-dark");
  InitStarterProgram(args);
  TStarterFrame frame;
  frame.Create(args);
  TStarterWindow window(frame);
  window.show();
  Report(LayoutCheck::LayoutFaults(&window, QStringLiteral("CvStarter"), Look()));
}

CV_LAYOUT_LOOKS(CvStarterLayout);
