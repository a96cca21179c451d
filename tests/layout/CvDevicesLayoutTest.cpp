// CvDevices' window as its main() composes it, light and dark, on every
// page: LayoutCheck.
#include "CompanionLayout.h"

#include "DeviceMain.h"

namespace {
class CvDevicesLayout : public LayoutTest::Looks {};
}  // namespace

TEST_P(CvDevicesLayout, MainWindowOnEveryPage) {
  const QStringList args = LayoutTest::CompanionStart(
      Dark(), {}, {QStringLiteral("content"), QStringLiteral("dialogs")});
  TMainForm form(args);
  form.show();
  Report(LayoutCheck::LayoutFaults(&form, QStringLiteral("CvDevices"), Look()));
}

CV_LAYOUT_LOOKS(CvDevicesLayout);
