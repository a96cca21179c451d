#pragma once

// Desktop launchers started as desktops start them, with a stand-in program
// that records the arguments it was given.

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

namespace LauncherHelpers {

// Writes at Program a script that stores its arguments, each ended by a
// zero byte, in the file "argv" beside it.
inline void WriteArgumentRecorder(const QString &Program) {
  TestEnv::writeFile(Program,
                     "#!/bin/sh\n"
                     "out=\"$(dirname \"$0\")/argv\"\n"
                     "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.tmp\"\n"
                     "mv \"$out.tmp\" \"$out\"\n");
  QFile::setPermissions(Program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Starts the launcher through GLib (which parses the Exec key itself) and
// returns the arguments the recorder Program received (empty on failure,
// which fails the test).
inline QStringList LaunchAndReadArguments(const QString &DesktopFile, const QString &Program) {
  static const char *const launch = R"(
import sys, gi
gi.require_version('Gio', '2.0')
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
if info is None:
    sys.exit(3)
sys.exit(0 if info.launch([], None) else 4)
)";
  const QString argvFile = QFileInfo(Program).absolutePath() + QStringLiteral("/argv");
  QFile::remove(argvFile);
  const TestEnv::RunResult l =
      TestEnv::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), launch, DesktopFile});
  EXPECT_EQ(l.exitCode, 0) << l.err.constData();
  QElapsedTimer clock;
  clock.start();
  while (!QFile::exists(argvFile) && clock.elapsed() < 10000) QTest::qWait(20);
  EXPECT_TRUE(QFile::exists(argvFile)) << "the launcher did not start the program";
  QStringList argv;
  if (!QFile::exists(argvFile)) return argv;
  for (const QByteArray &a : TestEnv::readFile(argvFile).split('\0')) argv << QString::fromUtf8(a);
  argv.removeLast();  // after the last zero byte
  return argv;
}

}  // namespace LauncherHelpers
