/*
 * Resets the process-wide program state for a test, and builds and lists folder trees. MakeTree
 * and TreeOf share one notation, in which a trailing "/" marks a folder, so a tree read back can
 * be compared with a list written in the same form.
 */
#include "EngineTestHelpers.h"

#include "BackupConsts.h"
#include "InitProg.h"
#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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

QStringList TreeOf(const QString &Dir) {
  QStringList out;
  QDirIterator it(Dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    // isDir() follows links, so without the isSymLink() test a link to a folder would be listed
    // with a slash.
    out << QDir(Dir).relativeFilePath(path) +
               (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString());
  }
  // QDirIterator promises no order; sorting makes two lists comparable.
  std::sort(out.begin(), out.end());
  return out;
}

void MakeTree(const QString &Dir, const QStringList &Names) {
  QDir().mkpath(Dir);
  for (const QString &name : Names) {
    if (name.endsWith(u'/'))
      QDir().mkpath(Dir + u'/' + name);
    else
      TestEnv::writeFile(Dir + u'/' + name, name.toUtf8());
  }
}
