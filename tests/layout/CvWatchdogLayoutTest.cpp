// CvWatchdog's window as its main() composes it, light and dark, on every
// page, and the boxes CvForceWatchdog shows: LayoutCheck.
#include "CompanionLayout.h"

#include <QPushButton>
#include <QToolButton>

#include "ShowMessageDlg.h"
#include "WatchdogWindow.h"
#include "WatchdogWindows.h"

#include "CvUtils.h"
#include "Translation.h"

namespace {
class CvWatchdogLayout : public LayoutTest::Looks {};
}  // namespace

// The window on every page, then the dialogs its buttons open.
TEST_P(CvWatchdogLayout, MainWindowAndItsDialogs) {
  const QStringList args = LayoutTest::CompanionStart(Dark());
  WatchdogWindow window;
  window.Create(args);
  window.show();
  QStringList faults = LayoutCheck::LayoutFaults(&window, QStringLiteral("CvWatchdog"), Look());
  faults << LayoutTest::FaultsOfControls(
      &window, {{QStringLiteral("CvWatchdog add folder"), {}, nullptr, window.btnAdd}}, Look());
  // The list of changed files stays open beside the window.
  faults << LayoutTest::FaultsOfShown(QStringLiteral("CvWatchdog changed files"), Look(),
                                      "TListSelectDialog", [&] { window.sbViewFiles->click(); });
  // The filter of a watched folder, as its button shows it.
  const TMonFilter filter;
  faults << LayoutTest::FaultsOfModal(QStringLiteral("CvWatchdog filter settings"), Look(), [&] {
    FilterSettingsDialog dialog(&window);
    dialog.Execute(filter);
  });
  Report(faults);
}

// CvForceWatchdog's answers, as its main() shows them.
TEST_P(CvWatchdogLayout, ForceWatchdogBoxes) {
  // As its main(): "-dark" read, the look applied, the box shown.
  LayoutTest::CompanionStart(false);
  ApplyCompanionLook(Dark());
  const QString caption = _("Start Watchdog backup") + QLatin1Char('|');
  QStringList faults;
  faults << LayoutTest::FaultsOfModal<QDialog>(QStringLiteral("CvForceWatchdog sent"), Look(), [&] {
    ShowInfoMsg(caption + _("Start CvWatchdog backup!"), 2);
  });
  faults << LayoutTest::FaultsOfModal<QDialog>(
      QStringLiteral("CvForceWatchdog not running"), Look(),
      [&] { ShowErrorMsg(caption + _("CvWatchdog is not running!"), 2); });
  Report(faults);
}

CV_LAYOUT_LOOKS(CvWatchdogLayout);
