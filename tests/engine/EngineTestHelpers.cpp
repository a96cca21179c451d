#include "EngineTestHelpers.h"

#include "BackupConsts.h"
#include "InitProg.h"
#include "TestEnv.h"

#include <QFile>

void UseJobTestSettings(const QString &Dir) {
  ProgramSettings = TCvSettings();
  ProgramSettings.Directories.LogDir = Dir + QStringLiteral("/logs");
  ProgramSettings.LogSettings.MailLogPrefix = QStringLiteral("CvMail");
  ProgramVersionInfo.InternalName = QStringLiteral("Corvane");
  ProgramVersionInfo.Version = QStringLiteral("6.4.0.0");
  LogFileName = Dir + QStringLiteral("/logs/Corvane.log");
  MainExitCode = 0;
  ErrorRunCount = 0;
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(TestEnv::makeTempDir(QStringLiteral("runtime"))));
}
