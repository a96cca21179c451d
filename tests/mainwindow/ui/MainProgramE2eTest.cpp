// The real program with a display (the offscreen one): Corvane without
// batch options opens its main window, stays until a later start asks it
// to end, saves its settings on the way out and ends with exit code 0.

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QThread>

namespace {

const QString Program = QStringLiteral(CV_BINARY_DIR "/bin/Corvane");

QProcessEnvironment WindowEnvironment(const QString &PowerLog) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Any display makes the program use its windows; the offscreen platform
  // draws them without one.
  env.insert("DISPLAY", ":cv-test");
  env.remove("WAYLAND_DISPLAY");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("CORVANE_POWER_LOG", PowerLog);
  return env;
}

}  // namespace

TEST(MainProgram, OpensItsWindowAndEndsWithExitCodeZero) {
  const QString home = TestEnv::homeDir();
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", home + "/.config");
  // A user who has used the program before (no first-start questions).
  TestEnv::writeFile(config + "/Corvane6/Corvane.cfg", "[Config]\nIconStyle=0\n");
  TestEnv::writeFile(config + "/Corvane6/Corvane.ini", "[Config]\nSysTray=0\n");

  QProcess main;
  main.setProcessEnvironment(WindowEnvironment(home + "/power.log"));
  main.start(Program, {"-nosplash"});
  ASSERT_TRUE(main.waitForStarted(10000));
  // The window stays: nothing ends the program by itself.
  EXPECT_FALSE(main.waitForFinished(3000));
  ASSERT_EQ(main.state(), QProcess::Running) << main.readAllStandardError().constData();

  // "end:" asks the running instance to end (the later start then carries
  // out its own end action, into a power log of its own).
  QProcess later;
  later.setProcessEnvironment(WindowEnvironment(home + "/later-power.log"));
  later.start(Program, {"-end:shutdown", "-noaction"});
  ASSERT_TRUE(later.waitForFinished(30000));
  ASSERT_TRUE(main.waitForFinished(30000)) << "the main program did not end";
  EXPECT_EQ(main.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(main.exitCode(), 0) << main.readAllStandardError().constData();
  // Closing the window saved the settings (a full file now, with its
  // "[Unicode]" section).
  const QString ini = QString::fromUtf16(reinterpret_cast<const char16_t *>(
      TestEnv::readFile(config + "/Corvane6/Corvane.ini").mid(2).constData()));
  EXPECT_TRUE(ini.contains("[Unicode]")) << ini.toStdString();
  // The main program itself had no end action to carry out.
  EXPECT_FALSE(QFile::exists(home + "/power.log"));
}
