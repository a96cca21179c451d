#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// What the test main prepared, and small helpers every test program uses.
namespace TestEnv {

// The private folder that stands in for the user's home in this test program.
QString homeDir();

// A fresh, empty folder below the private home, removed when the program ends.
QString makeTempDir(const QString &hint = QStringLiteral("t"));

// Writes Data to Path (parent folders created); fails the test on error.
void writeFile(const QString &path, const QByteArray &data);
QByteArray readFile(const QString &path);
// Relative path -> content of every file below root (hidden ones too; no
// folders), leaving out the files named in skip.
QMap<QString, QByteArray> filesBelow(const QString &root, const QStringList &skip = {});

struct RunResult {
  int exitCode = -1;  // -1 when the program could not be started or crashed
  QByteArray out;
  QByteArray err;
};

// Runs an external program (an argument vector, no shell) and waits for it.
RunResult run(const QString &program, const QStringList &args, const QByteArray &input = {},
              int timeoutMs = 120000, const QString &workDir = {});

// The same in the given environment (instead of this process's).
RunResult runWith(const QProcessEnvironment &environment, const QString &program,
                  const QStringList &args, const QByteArray &input = {}, int timeoutMs = 120000,
                  const QString &workDir = {});

// True when the program is found in PATH (tests of peers skip without it).
bool haveProgram(const QString &program);

// A stand-in for the print spooler's "lp" in a new folder of its own (put
// it first in PATH): it writes its arguments, one a line, to "lp.args" and
// what it reads to "lp.data" in that folder, and ends with ExitCode,
// writing Message to its standard error output. The folder.
QString fakeLp(int ExitCode = 0, const QByteArray &Message = {});

// For tests of what an ordinary account meets (folders it may not list or
// change). Root passes such checks by its rights, so as root this builds
// the fixture with Prepare (owned by root, in a folder everyone may enter),
// runs the calling test again as "nobody" (setpriv, all capabilities
// dropped), checks that it passed and returns true: the caller returns.
// Otherwise it returns false and the caller works on unprivilegedFixture(),
// which Prepare has filled (in this process when it is no delegate of root).
bool ranAsNobody(const std::function<void(const QString &fixture)> &prepare);
QString unprivilegedFixture();

}  // namespace TestEnv
