#include "DesktopIconDlg.h"
#include "DialogDriverHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace DialogDriver;
using namespace TestEnv;

namespace {

// Starts a launcher the way desktops do (GLib's desktop-entry launcher,
// which parses the Exec key itself).
const char *const kLaunch = R"(
import sys, gi
gi.require_version('Gio', '2.0')
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
if info is None:
    sys.exit(3)
sys.exit(0 if info.launch([], None) else 4)
)";

// A program that writes its arguments, each ended by a zero byte.
const char *const kRecorder =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/argv\"\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.tmp\"\n"
    "mv \"$out.tmp\" \"$out\"\n";

}  // namespace

TEST(DesktopShortcut, LauncherIsValidAndStartsTheTasksWithTheOptions) {
  if (!haveProgram(QStringLiteral("desktop-file-validate")))
    GTEST_SKIP() << "desktop-file-validate missing";
  const QString dir = makeTempDir();
  // The program lies in a folder with a blank; the task names hold blanks,
  // quotes, "%", "$", "`" and "\".
  const QString program = dir + QStringLiteral("/Corvane 6/Corvane");
  writeFile(program, kRecorder);
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QStringList tasks = {
      dir + QStringLiteral("/My \"best\" task.buj"), dir + QStringLiteral("/100% sure %f.buj"),
      dir + QStringLiteral("/cost $HOME `id` back\\slash.buj"), dir + QStringLiteral("/plain.buj")};

  // The options as the dialog gives them, one kept with a blank and "%".
  QString shortcut = QStringLiteral("Cv-Bu-My task"), description = QStringLiteral("Nightly 50%");
  QString options = QStringLiteral("-log:1 \"-mail:/tmp/a b%.txt\"");
  qint32 runAs = 0, autoTask = -1;
  OnNext<TDesktopIconDialog>([](TDesktopIconDialog *d) {
    d->SetStatusIndex(3);
    Click(d, "rbShutdown");
    Click(d, "OKBtn");
  });
  ASSERT_TRUE(ExecuteDesktopIconDialog(QStringLiteral("Shortcut"), TaskListText(tasks), QString(),
                                       shortcut, description, options, runAs, autoTask));

  const QString link = dir + QStringLiteral("/Desktop/") + shortcut + QStringLiteral(".lnk");
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/Desktop")));
  ASSERT_EQ(CreateTaskShortcut(link, program, TaskListText(tasks), options, description, false), 0);
  const QString file = dir + QStringLiteral("/Desktop/Cv-Bu-My task.desktop");
  ASSERT_TRUE(QFile::exists(file));

  RunResult v = run(QStringLiteral("desktop-file-validate"), {file});
  EXPECT_EQ(v.exitCode, 0) << v.out.constData() << v.err.constData();
  EXPECT_TRUE(v.out.trimmed().isEmpty()) << v.out.constData();

  RunResult l = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), kLaunch, file});
  ASSERT_EQ(l.exitCode, 0) << l.err.constData();
  const QString argvFile = dir + QStringLiteral("/Corvane 6/argv");
  QElapsedTimer clock;
  clock.start();
  while (!QFile::exists(argvFile) && clock.elapsed() < 10000) QTest::qWait(20);
  ASSERT_TRUE(QFile::exists(argvFile)) << "the launcher did not start the program";
  QStringList argv;
  for (const QByteArray &a : readFile(argvFile).split('\0')) argv << QString::fromUtf8(a);
  argv.removeLast();  // after the last zero byte

  const QStringList expected =
      tasks + QStringList{"-force",        "-prompt:error", "-hide",
                          "-end:shutdown", "-log:1",        "-mail:/tmp/a b%.txt"};
  EXPECT_EQ(argv, expected) << argv.join(QLatin1Char('\n')).toStdString();
}
