// CvDevices' window as its main() composes it, light and dark, on every
// page: LayoutCheck.
#include "CompanionLayout.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

#include "IconButtons.h"

#include "DeviceMain.h"
#include "TestEnv.h"

namespace {
class CvDevicesLayout : public LayoutTest::Looks {};
}  // namespace

// The window on every page, then the dialogs its buttons and menu open.
TEST_P(CvDevicesLayout, MainWindowAndItsDialogs) {
  const QStringList args = LayoutTest::CompanionStart(
      Dark(), {}, {QStringLiteral("content"), QStringLiteral("dialogs")});
  TMainForm form(args);
  form.show();
  QStringList faults = LayoutCheck::LayoutFaults(&form, QStringLiteral("CvDevices"), Look());
  faults << LayoutTest::FaultsOfControls(
      &form,
      {{QStringLiteral("CvDevices file filter"), {}, "TFilterDialog", form.FilterBtn},
       {QStringLiteral("CvDevices placeholder"), {}, "TPlaceHolderDialog", form.bbPhDir},
       {QStringLiteral("CvDevices file types not to compress"), {}, nullptr, form.bbNoComp},
       {QStringLiteral("CvDevices destination folder"), {}, nullptr, form.bbDestDir}},
      Look());
  faults << LayoutTest::FaultsOfModal(QStringLiteral("CvDevices version info"), Look(),
                                      [&] { form.pmiInfo->trigger(); });
  // A task saved ("Save as") can have a desktop shortcut: its question.
  const QString task =
      TestEnv::makeTempDir(QStringLiteral("devices")) + QStringLiteral("/Phone.dvj");
  DialogDriver::OnNext<QFileDialog>([&](QFileDialog *Save) {
    Save->selectFile(task);
    static_cast<QDialog *>(Save)->accept();
  });
  form.bbSaveAs->click();
  ASSERT_TRUE(QFileInfo::exists(task));
  faults << LayoutTest::FaultsOfControls(
      &form, {{QStringLiteral("CvDevices desktop shortcut"), {}, nullptr, form.bbShortcut}},
      Look());
  Report(faults);
}

CV_LAYOUT_LOOKS(CvDevicesLayout);
