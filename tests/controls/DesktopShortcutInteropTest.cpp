/*
 * Follows one shortcut from the dialog to the started program. The dialog produces the options,
 * CreateTaskShortcut writes the launcher, desktop-file-validate checks its format, and the
 * recorder placed at the program's path tells which arguments arrived. Each step uses the result
 * of the one before, and the test is skipped where the validator is not installed.
 */
#include "DesktopIconDlg.h"
#include "DialogDriverHelpers.h"
#include "LauncherHelpers.h"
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

TEST(DesktopShortcut, LauncherIsValidAndStartsTheTasksWithTheOptions) {
  if (!haveProgram(QStringLiteral("desktop-file-validate")))
    GTEST_SKIP() << "desktop-file-validate missing";
  const QString dir = makeTempDir();
  // The program lies in a folder with a blank; the task names hold blanks,
  // quotes, "%", "$", "`" and "\".
  const QString program = dir + QStringLiteral("/Corvane 6/Corvane");
  // The recorder has to exist before the launch below, which starts it in place of the real
  // program.
  LauncherHelpers::WriteArgumentRecorder(program);
  const QStringList tasks = {
      dir + QStringLiteral("/My \"best\" task.buj"), dir + QStringLiteral("/100% sure %f.buj"),
      dir + QStringLiteral("/cost $HOME `id` back\\slash.buj"), dir + QStringLiteral("/plain.buj")};

  // The options as the dialog gives them, one kept with a blank and "%".
  QString shortcut = QStringLiteral("Cv-Bu-My task"), description = QStringLiteral("Nightly 50%");
  // Neither option is one the dialog edits, so both must pass through it and end up behind its own
  // switches.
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
  // The link is named ".lnk", but the file written carries ".desktop" instead. A result of 0 means
  // success.
  ASSERT_EQ(CreateTaskShortcut(link, program, TaskListText(tasks), options, description, false), 0);
  const QString file = dir + QStringLiteral("/Desktop/Cv-Bu-My task.desktop");
  ASSERT_TRUE(QFile::exists(file));

  RunResult v = run(QStringLiteral("desktop-file-validate"), {file});
  EXPECT_EQ(v.exitCode, 0) << v.out.constData() << v.err.constData();
  EXPECT_TRUE(v.out.trimmed().isEmpty()) << v.out.constData();

  const QStringList argv = LauncherHelpers::LaunchAndReadArguments(file, program);

  const QStringList expected =
      tasks + QStringList{"-force",        "-prompt:error", "-hide",
                          "-end:shutdown", "-log:1",        "-mail:/tmp/a b%.txt"};
  // Comparing whole lists also catches an argument that was split, joined, reordered or left with
  // its quotes.
  EXPECT_EQ(argv, expected) << argv.join(QLatin1Char('\n')).toStdString();
}
