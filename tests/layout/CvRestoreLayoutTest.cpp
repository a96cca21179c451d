// CvRestore's window as its main() composes it (the directory, schedule and
// zip pages hosted), light and dark, on every page: LayoutCheck.
#include "CompanionLayout.h"

#include "DirectoryPageHost.h"
#include "RestoreMainWindow.h"
#include "ZipPageHost.h"

namespace {
class CvRestoreLayout : public LayoutTest::Looks {};
}  // namespace

TEST_P(CvRestoreLayout, MainWindowOnEveryPage) {
  const QStringList args =
      LayoutTest::CompanionStart(Dark(), {}, {QStringLiteral("status"), QStringLiteral("dialogs")});
  TMainForm form(args);
  HostDirectoryPages(form);
  HostZipPage(form);
  form.show();
  Report(LayoutCheck::LayoutFaults(&form, QStringLiteral("CvRestore"), Look()));
}

CV_LAYOUT_LOOKS(CvRestoreLayout);
