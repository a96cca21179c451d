/*
 * Gives tests their folders, file access and child processes. Temporary folders lie below HOME, so
 * HOME must be set before the first one is made. run() is runWith() with this process's
 * environment, and fakeLp() and ranAsNobody() build on these helpers. Errors are reported through
 * googletest without stopping the calling test, which goes on with whatever came back.
 */
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestEnv {

QString homeDir() { return QString::fromLocal8Bit(qgetenv("HOME")); }

QString makeTempDir(const QString &hint) {
  const QString dir = homeDir() + QStringLiteral("/tmp/") + hint + QLatin1Char('-') +
                      QUuid::createUuid().toString(QUuid::Id128).left(12);
  EXPECT_TRUE(QDir().mkpath(dir)) << dir.toStdString();
  return dir;
}

// ASSERT_ leaves only this function: the test is marked failed, but the caller runs on.
void writeFile(const QString &path, const QByteArray &data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(data), data.size());
}

QByteArray readFile(const QString &path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

QMap<QString, QByteArray> filesBelow(const QString &root, const QStringList &skip) {
  QMap<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // The bare file name is compared, so "a.txt" in skip leaves out both "a.txt" and "sub/a.txt".
    if (skip.contains(it.fileName())) continue;
    files.insert(QDir(root).relativeFilePath(path), readFile(path));
  }
  return files;
}

RunResult run(const QString &program, const QStringList &args, const QByteArray &input,
              int timeoutMs, const QString &workDir) {
  return runWith(QProcessEnvironment::systemEnvironment(), program, args, input, timeoutMs,
                 workDir);
}

RunResult runWith(const QProcessEnvironment &environment, const QString &program,
                  const QStringList &args, const QByteArray &input, int timeoutMs,
                  const QString &workDir) {
  RunResult r;
  QProcess p;
  p.setProcessEnvironment(environment);
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  p.start(program, args);
  if (!p.waitForStarted(10000)) return r;
  if (!input.isEmpty()) p.write(input);
  // Sends end of file once the input is written; a program that reads to the end, such as cat,
  // would otherwise wait until the timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  // A crash keeps its output but reports -1, as do a failed start and a timeout, which both return
  // empty output.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

QString fakeLp(int ExitCode, const QByteArray &Message) {
  const QString dir = makeTempDir(QStringLiteral("lp"));
  const QString script = dir + QStringLiteral("/lp");
  // Whatever PATH holds: only built-ins and full paths.
  const QByteArray d = QFile::encodeName(dir);
  // Message stands between single quotes in the script, so it must not contain one; the %s keeps
  // percent signs in it literal.
  writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + d + "/lp.args'\n/bin/cat > '" + d +
                        "/lp.data'\nprintf '%s' '" + Message + "' >&2\nexit " +
                        QByteArray::number(ExitCode) + "\n");
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return dir;
}

bool haveProgram(const QString &program) {
  return !QStandardPaths::findExecutable(program).isEmpty();
}

namespace {
const char *const FixtureVar = "CV_UNPRIVILEGED_FIXTURE";
QString DirectFixture;  // the fixture of a test that runs as an ordinary user already
}  // namespace

bool ranAsNobody(const std::function<void(const QString &)> &prepare) {
  if (!qEnvironmentVariableIsEmpty(FixtureVar)) return false;  // the delegate of root
  if (geteuid() != 0) {
    const QString fixture = makeTempDir(QStringLiteral("unprivileged"));
    prepare(fixture);
    DirectFixture = fixture;
    return false;
  }
  const passwd *nobody = getpwnam("nobody");
  if (!nobody || !haveProgram(QStringLiteral("setpriv"))) {
    ADD_FAILURE() << "root cannot drop to the user nobody here (setpriv or the user is missing)";
    return true;
  }
  // Not below the private home: QTemporaryDir makes folders for their owner alone, so nobody could
  // not pass through that one. The chmod opens this folder for the same reason.
  QTemporaryDir fixture(QStringLiteral("/tmp/cv-unprivileged-XXXXXX"));
  EXPECT_TRUE(fixture.isValid());
  chmod(QFile::encodeName(fixture.path()).constData(), 0755);
  prepare(fixture.path());
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString filter =
      QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
  // The child inherits the variable, so its own call of ranAsNobody() returns false at the first
  // check and it works on this fixture. It is unset afterwards so that later tests in this process
  // do not take themselves for the delegate.
  qputenv(FixtureVar, QFile::encodeName(fixture.path()));
  const RunResult r =
      run(QStringLiteral("setpriv"),
          {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
           QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
           QStringLiteral("--inh-caps=-all"), QCoreApplication::applicationFilePath(), filter});
  qunsetenv(FixtureVar);
  EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  // Exit code 0 alone is not enough: a filter that matches no test, or a skipped test, ends with 0
  // too.
  EXPECT_TRUE(r.out.contains("[       OK ]")) << r.out.toStdString();
  return true;
}

QString unprivilegedFixture() {
  return qEnvironmentVariableIsEmpty(FixtureVar) ? DirectFixture : qEnvironmentVariable(FixtureVar);
}

}  // namespace TestEnv
