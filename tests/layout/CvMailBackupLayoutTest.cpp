// CvMailBackup's window as its main() composes it, on a Thunderbird
// profile of the test's home, light and dark, on every page: LayoutCheck.
#include "CompanionLayout.h"

#include "IconButtons.h"

#include "MailToolFrame.h"
#include "MailToolWindow.h"
#include "AgentProtocol.h"
#include "SchedulingHelpers.h"
#include "TaskScheduleDlg.h"
#include "WinTaskScheduler.h"
#include "TestEnv.h"

#include <QDir>

namespace {
class CvMailBackupLayout : public LayoutTest::Looks {};
}  // namespace

// The window on every page, then the dialogs its buttons open.
TEST_P(CvMailBackupLayout, MainWindowAndItsDialogs) {
  // Path=abc.default in profiles.ini is relative (IsRelative=1) to the folder holding that file,
  // so it has to match the directory made here. Renaming one without the other leaves the profile
  // pointing at nothing.
  const QString tb = QDir::homePath() + QStringLiteral("/.thunderbird");
  QDir().mkpath(tb + QStringLiteral("/abc.default/mail/Local Folders"));
  TestEnv::writeFile(tb + QStringLiteral("/abc.default/prefs.js"), "user_pref(\"x\", 1);\n");
  TestEnv::writeFile(tb + QStringLiteral("/profiles.ini"),
                     "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
                     "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\nDefault=1\n");
  // The ini file, the backup directory and the task directory all lie under this one temporary
  // folder.
  const QString dir = TestEnv::makeTempDir(QStringLiteral("maillayout"));
  const QString ini = dir + QStringLiteral("/CvMailBackup.ini");
  // MailProfile=default refers to the profile by the Name= entry of [Profile0] above, not by its
  // folder abc.default.
  TestEnv::writeFile(
      ini, ("[Config]\r\nBackupDirectory=" + dir + "/backup\r\nMailProfile=default\r\n").toUtf8());
  const QStringList args = LayoutTest::CompanionStart(
      Dark(), {QStringLiteral("-ini:") + ini, QStringLiteral("-taskdir:") + dir + "/tasks"});
  // The window is built on the frame, so the frame is created from the arguments first and has to
  // outlive it.
  TMailToolFrame frame;
  frame.Create(args);
  ASSERT_FALSE(frame.CheckForce());
  TMailToolWindow window(frame);
  ASSERT_TRUE(window.StartUp());
  TestStore store;
  TWinTaskScheduler scheduler(store.store, DefaultAgentSocketPath());
  // The wizard is handed a pointer to this local scheduler, so Init() must have given 0 first, and
  // the scheduler must stay alive while the dialogs below are opened.
  ASSERT_EQ(scheduler.Init(), 0u);
  window.Wizard()->InitTaskScheduler(&scheduler);
  window.show();
  // Faults are gathered rather than asserted, so a fault in the window does not keep the dialogs
  // from being looked at; Report() gets them all at the end.
  QStringList faults = LayoutCheck::LayoutFaults(&window, QStringLiteral("CvMailBackup"), Look());
  // The dialogs its buttons open (the scheduled task's on the store).
  faults << LayoutTest::FaultsOfControls(
      &window,
      {{QStringLiteral("CvMailBackup mail settings"), {}, "TMailDialog", window.MailBtn},
       {QStringLiteral("CvMailBackup placeholder"),
        {},
        "TPlaceHolderDialog",
        window.btnPlaceholder},
       {QStringLiteral("CvMailBackup mail profile"), {}, nullptr, window.bbProfile},
       {QStringLiteral("CvMailBackup excluded files"), {}, nullptr, window.bbEditFiles},
       {QStringLiteral("CvMailBackup excluded file types"), {}, nullptr, window.bbEditTypes},
       {QStringLiteral("CvMailBackup scheduled task"), {}, nullptr, window.bbWinTask},
       {QStringLiteral("CvMailBackup desktop shortcut"),
        {},
        "TDesktopIconDialog",
        window.bbBackupShortcut},
       {QStringLiteral("CvMailBackup version info"), {}, nullptr, window.bbInfo}},
      Look());
  Report(faults);
}

CV_LAYOUT_LOOKS(CvMailBackupLayout);
