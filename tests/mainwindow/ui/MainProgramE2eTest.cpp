// The real program with a display (the offscreen one): Corvane without
// batch options opens its main window, stays until a later start asks it
// to end, saves its settings on the way out and ends with exit code 0.

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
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

// A user who has used the program before (no first-start questions).
void WriteSettings(const QString &Config) {
  TestEnv::writeFile(Config + "/Corvane6/Corvane.cfg", "[Config]\nIconStyle=0\n");
  TestEnv::writeFile(Config + "/Corvane6/Corvane.ini", "[Config]\nSysTray=0\n");
}

// Starts the program with Args; it stays (nothing ends it by itself) until
// a later start with "end:" asks the running instance to end (the later
// start then carries out its own end action, into a power log of its own).
// With WaitForWindow the request waits until the main window has been
// shown (however long the start takes on a loaded machine). A program that
// does not end within the limit is killed; the result says whether it
// ended.
testing::AssertionResult StartAndEnd(QProcess &Main, const QString &Home, const QStringList &Args,
                                     bool WaitForWindow = false) {
  QProcessEnvironment env = WindowEnvironment(Home + "/power.log");
  if (WaitForWindow) env.insert("CORVANE_TEST_INSTANCE", "shown");
  Main.setProcessEnvironment(env);
  Main.start(Program, Args);
  if (!Main.waitForStarted(60000)) return testing::AssertionFailure() << "no start";
  if (WaitForWindow) {
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (!out.contains("\"shown\"")) {
      if (clock.elapsed() > 60000 || Main.state() != QProcess::Running)
        return testing::AssertionFailure()
               << "no window shown: " << Main.readAllStandardError().constData();
      Main.waitForReadyRead(100);
      out += Main.readAllStandardOutput();
    }
  } else if (Main.waitForFinished(3000)) {
    return testing::AssertionFailure()
           << "ended by itself: " << Main.readAllStandardError().constData();
  }
  QProcess later;
  later.setProcessEnvironment(WindowEnvironment(Home + "/later-power.log"));
  later.start(Program, {"-end:shutdown", "-noaction"});
  if (!later.waitForFinished(60000)) return testing::AssertionFailure() << "the later start hung";
  if (Main.waitForFinished(60000)) return testing::AssertionSuccess();
  Main.kill();
  Main.waitForFinished(5000);
  return testing::AssertionFailure() << "the main program did not end";
}

}  // namespace

TEST(MainProgram, OpensItsWindowAndEndsWithExitCodeZero) {
  const QString home = TestEnv::homeDir();
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", home + "/.config");
  WriteSettings(config);
  QProcess main;
  ASSERT_TRUE(StartAndEnd(main, home, {"-nosplash"}, true));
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

// A restore, verify or clean-up task opened at the start shows its window
// modally. A later start with "end:" closes that window and ends the
// program; a task only opened, never edited, is unsaved in nothing: no
// question holds the end and the file stays as it was.
TEST(MainProgram, EndsWhileAToolTaskWindowIsOpen) {
  const QString home = TestEnv::homeDir();
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", home + "/.config");
  WriteSettings(config);
  struct Case {
    const char *File;
    QByteArray Text;
  };
  const Case cases[] = {
      {"Documents.rsj",
       "[Restore]\nSource=/media/backup/Documents.zip\nRestoreMode=2\nDestDir=" + home.toUtf8() +
           "/Restored\nMode=3\nTimeCount=2\nFilterMode=1\nFilter=*.odt\n"},
      {"Documents.vfj", "[Verify]\nSource=/media/backup/Documents\nMode=1\n"},
      {"Documents.cuj", "[Cleanup]\nSubject=/media/backup/Documents\nMode=1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.File);
    const QString task = home + "/" + c.File;
    TestEnv::writeFile(task, c.Text);
    QProcess main;
    ASSERT_TRUE(StartAndEnd(main, home, {"-nosplash", task}));
    EXPECT_EQ(main.exitCode(), 0) << main.readAllStandardError().constData();
    EXPECT_EQ(TestEnv::readFile(task), c.Text);
    EXPECT_FALSE(QFile::exists(home + "/power.log"));
  }
  // The windows kept their state in the settings file, not in a file
  // beside the program (which every later start would read as settings).
  const QString ini = QString::fromUtf16(reinterpret_cast<const char16_t *>(
      TestEnv::readFile(config + "/Corvane6/Corvane.ini").mid(2).constData()));
  EXPECT_TRUE(ini.contains("[Verify]")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("[Cleanup]")) << ini.toStdString();
  EXPECT_FALSE(QFile::exists(CV_BINARY_DIR "/bin/Corvane.ini"));
}

// "-end:lockdown" on a first start with a display: no start-up question
// waits for an answer; the screen is locked, the due backups run (none)
// and the computer shuts down.
TEST(MainProgram, AnEndRequestAsksNothingAndLocksBeforeTheShutdown) {
  const QString home = TestEnv::homeDir();
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", home + "/.config");
  QDir(config + "/Corvane6").removeRecursively();
  QProcess main;
  QProcessEnvironment env = WindowEnvironment(home + "/end-power.log");
  env.insert("XDG_SESSION_ID", "c5");
  main.setProcessEnvironment(env);
  main.start(Program, {"-end:lockdown"});
  ASSERT_TRUE(main.waitForStarted(60000));
  const bool ended = main.waitForFinished(60000);
  if (!ended) main.kill();
  ASSERT_TRUE(ended) << "a question kept the program waiting";
  EXPECT_EQ(main.exitCode(), 0) << main.readAllStandardError().constData();
  EXPECT_EQ(TestEnv::readFile(home + "/end-power.log"),
            "loginctl lock-session c5\nsystemctl poweroff --check-inhibitors=no\n");
}
