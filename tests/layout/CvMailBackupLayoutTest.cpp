// CvMailBackup's window as its main() composes it, on a Thunderbird
// profile of the test's home, light and dark, on every page: LayoutCheck.
#include "CompanionLayout.h"

#include "MailToolFrame.h"
#include "MailToolWindow.h"
#include "TestEnv.h"

#include <QDir>

namespace {
class CvMailBackupLayout : public LayoutTest::Looks {};
}  // namespace

TEST_P(CvMailBackupLayout, MainWindowOnEveryPage) {
  const QString tb = QDir::homePath() + QStringLiteral("/.thunderbird");
  QDir().mkpath(tb + QStringLiteral("/abc.default/mail/Local Folders"));
  TestEnv::writeFile(tb + QStringLiteral("/abc.default/prefs.js"), "user_pref(\"x\", 1);\n");
  TestEnv::writeFile(tb + QStringLiteral("/profiles.ini"),
                     "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
                     "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\nDefault=1\n");
  const QString dir = TestEnv::makeTempDir(QStringLiteral("maillayout"));
  const QString ini = dir + QStringLiteral("/CvMailBackup.ini");
  TestEnv::writeFile(
      ini, ("[Config]\r\nBackupDirectory=" + dir + "/backup\r\nMailProfile=default\r\n").toUtf8());
  const QStringList args = LayoutTest::CompanionStart(
      Dark(), {QStringLiteral("-ini:") + ini, QStringLiteral("-taskdir:") + dir + "/tasks"});
  TMailToolFrame frame;
  frame.Create(args);
  ASSERT_FALSE(frame.CheckForce());
  TMailToolWindow window(frame);
  ASSERT_TRUE(window.StartUp());
  window.show();
  Report(LayoutCheck::LayoutFaults(&window, QStringLiteral("CvMailBackup"), Look()));
}

CV_LAYOUT_LOOKS(CvMailBackupLayout);
