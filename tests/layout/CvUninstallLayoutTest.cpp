// CvUninstall's window as its main() composes it, light and dark:
// LayoutCheck. It has no "-dark": its dark look is the desktop's (a dark
// GTK theme here) where the suite's configuration says so.
#include "CompanionLayout.h"

#include "InitProg.h"
#include "TestEnv.h"
#include "Uninstall.h"

namespace {
class CvUninstallLayout : public LayoutTest::Looks {
 protected:
  void TearDown() override {
    qunsetenv("GTK_THEME");
    LayoutTest::Looks::TearDown();
  }
};
}  // namespace

TEST_P(CvUninstallLayout, Window) {
  qputenv("GTK_THEME", "Adwaita:dark");
  LayoutTest::CompanionStart(false);
  TestEnv::writeFile(ConfigFileName, Dark() ? "[Config]\nDarkMode=1\n" : "[Config]\nDarkMode=0\n");
  UninstallWindow window;
  Report(LayoutTest::FaultsOfModal<UninstallWindow>(QStringLiteral("CvUninstall"), Look(),
                                                    [&] { window.exec(); }));
}

CV_LAYOUT_LOOKS(CvUninstallLayout);
