// CvRestore's window as its main() composes it (the directory, schedule and
// zip pages hosted), light and dark, on every page: LayoutCheck.
#include "CompanionLayout.h"

#include <QPushButton>

#include "DirectoryPageHost.h"
#include "RestoreMainWindow.h"
#include "ZipPageHost.h"

namespace {
class CvRestoreLayout : public LayoutTest::Looks {};
}  // namespace

// The window on every page, then the dialogs its buttons open.
TEST_P(CvRestoreLayout, MainWindowAndItsDialogs) {
  const QStringList args =
      LayoutTest::CompanionStart(Dark(), {}, {QStringLiteral("status"), QStringLiteral("dialogs")});
  TMainForm form(args);
  HostDirectoryPages(form);
  HostZipPage(form);
  form.show();
  QStringList faults = LayoutCheck::LayoutFaults(&form, QStringLiteral("CvRestore"), Look());
  faults << LayoutTest::FaultsOfControls(
      &form,
      {{QStringLiteral("CvRestore time comparison"),
        {},
        "TTimeCompareDialog",
        form.btnTimeSettings},
       {QStringLiteral("CvRestore destination folder"), {}, nullptr, form.btDest},
       {QStringLiteral("CvRestore version info"), {}, nullptr, form.bbInfo}},
      Look());
  Report(faults);
}

CV_LAYOUT_LOOKS(CvRestoreLayout);
