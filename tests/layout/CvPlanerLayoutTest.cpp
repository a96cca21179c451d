// CvPlaner's window as its main() composes it, light and dark: LayoutCheck.
// The scheduled tasks come from a store of the test (as main()'s
// ConnectScheduler would give them, without starting the agent).
#include "CompanionLayout.h"

#include <QPushButton>

#include "AgentProtocol.h"
#include "PlanerWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include "SchedulingHelpers.h"
#include "WinTaskScheduler.h"

namespace {
class CvPlanerLayout : public LayoutTest::Looks {};
}  // namespace

// The window, then the dialogs its buttons open (on the store of the test).
TEST_P(CvPlanerLayout, MainWindowAndItsDialogs) {
  const QStringList args = LayoutTest::CompanionStart(Dark());
  TestStore store;
  auto scheduler = std::make_unique<TWinTaskScheduler>(store.store, DefaultAgentSocketPath());
  const uint32_t status = scheduler->Init();
  ASSERT_EQ(status, 0u);
  PlanerWindow window;
  window.Create(args);
  window.UseScheduler(std::move(scheduler), status);
  ASSERT_TRUE(window.ShowWindow());
  QStringList faults = LayoutCheck::LayoutFaults(&window, QStringLiteral("CvPlaner"), Look());
  // The shortcut is made for the schedule named.
  window.leName->setText(QStringLiteral("Alternating"));
  faults << LayoutTest::FaultsOfControls(
      &window,
      {{QStringLiteral("CvPlaner backup task"), {}, nullptr, window.btnSelTask},
       {QStringLiteral("CvPlaner new scheduled task"), {}, nullptr, window.btnCreateTask},
       {QStringLiteral("CvPlaner scheduled tasks"), {}, nullptr, window.btnShowTasks},
       {QStringLiteral("CvPlaner desktop shortcut"), {}, nullptr, window.btnShortcut},
       {QStringLiteral("CvPlaner version info"), {}, nullptr, window.btInfo}},
      Look());
  // The wizard's list of tasks.
  faults << LayoutTest::FaultsInside(
      QStringLiteral("CvPlaner new scheduled task"), Look(), [&] { window.btnCreateTask->click(); },
      {{QStringLiteral("CvPlaner task list"), QStringLiteral("btnEditTasks")},
       {QStringLiteral("CvPlaner error handling"), QStringLiteral("btnErrorActions")}},
      [](QWidget *Wizard) {
        // What comes after the task: what to do when it failed.
        auto *after = Wizard->findChild<QComboBox *>(QStringLiteral("cbxSubAction"));
        ASSERT_NE(after, nullptr);
        after->setCurrentIndex(1);
      });
  // The wizard's next page: its schedule and the advanced settings of it.
  faults << LayoutTest::FaultsInside(
      QStringLiteral("CvPlaner new scheduled task"), Look(), [&] { window.btnCreateTask->click(); },
      {{QStringLiteral("CvPlaner advanced schedule"), QStringLiteral("btnAdvanced")}},
      [](QWidget *Wizard) {
        auto *next = Wizard->findChild<QAbstractButton *>(QStringLiteral("btnNext"));
        ASSERT_NE(next, nullptr);
        next->click();
      });
  Report(faults);
}

CV_LAYOUT_LOOKS(CvPlanerLayout);
