/*
 * Runs programs as child processes in a folder of their own and reads back what they recorded. The
 * constructor fills that folder, and Environment turns the scripted exits and answers into
 * variables for each process. Run waits for its program and returns the output, while Start leaves
 * the process running until the destructor ends it. Exits, answers and further variables must be
 * set before a start, because a running process keeps the environment it began with. The record
 * files are read anew on each query, so a query made while a program still runs may see only part
 * of its records.
 */
#include "CompanionHarness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <unistd.h>

namespace {

// Where the build puts programs: the suite's programs in bin/, test
// programs (the stand-in, test companions) in tests/.
QString BuiltProgram(const QString &Name) {
  // The order matters: a program found in bin/ wins over one of the same name in tests/. An empty
  // result means that neither folder has an executable of that name.
  for (const char *folder : {"/bin/", "/tests/"}) {
    const QString path = QStringLiteral(CV_BINARY_DIR) + QLatin1String(folder) + Name;
    if (QFileInfo(path).isExecutable()) return path;
  }
  return {};
}

// Target gets the program file of Source: a hard link where the file
// system allows one, else a copy (a symbolic link would make the program
// find its own folder in the build).
bool PlaceProgram(const QString &Source, const QString &Target) {
  // A hard link cannot cross file systems, and link() also fails when Target exists; QFile::copy
  // refuses an existing target too, so the function then returns false.
  if (link(QFile::encodeName(Source).constData(), QFile::encodeName(Target).constData()) == 0)
    return true;
  return QFile::copy(Source, Target) && QFile::setPermissions(Target, QFile::permissions(Source));
}

}  // namespace

// The checks are EXPECTs, so a missing program is reported as a test failure while the others are
// still put in place.
CompanionHarness::CompanionHarness(const QStringList &Programs, bool WithMainProgram)
    : FSuiteDir(TestEnv::makeTempDir(QStringLiteral("suite"))),
      FRecordDir(TestEnv::makeTempDir(QStringLiteral("records"))) {
  for (const QString &name : Programs) {
    const QString built = BuiltProgram(name);
    EXPECT_FALSE(built.isEmpty()) << "program not built: " << name.toStdString();
    if (!built.isEmpty()) {
      EXPECT_TRUE(PlaceProgram(built, ProgramPath(name))) << name.toStdString();
    }
  }
  if (WithMainProgram) {
    const QString standIn = BuiltProgram(QStringLiteral("CvStandIn"));
    EXPECT_FALSE(standIn.isEmpty()) << "the stand-in main program is not built";
    if (!standIn.isEmpty()) {
      EXPECT_TRUE(PlaceProgram(standIn, ProgramPath(QStringLiteral("Corvane"))));
    }
  }
}

CompanionHarness::~CompanionHarness() {
  // Processes are ended before their program files are removed. Each gets 3 seconds to end by
  // itself after terminate() and is then killed, so a stubborn one can hold up the test for about
  // 6 seconds.
  for (const auto &process : FStarted) {
    if (process->state() == QProcess::NotRunning) continue;
    process->terminate();
    if (!process->waitForFinished(3000)) {
      process->kill();
      process->waitForFinished(3000);
    }
  }
  // Hard links of large programs: gone with the test, not with the home.
  QDir(FSuiteDir).removeRecursively();
}

QProcessEnvironment CompanionHarness::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("CORVANE_STANDIN_LOG"), Record("main-program.jsonl"));
  // The list becomes one string: the entries "0" and "4" are passed as "0,4".
  env.insert(QStringLiteral("CORVANE_STANDIN_EXITS"), FExits.join(QLatin1Char(',')));
  env.insert(QStringLiteral("CORVANE_DIALOG_LOG"), Record("dialogs.jsonl"));
  env.insert(QStringLiteral("CORVANE_DIALOG_ANSWERS"), FAnswers.join(QLatin1Char(',')));
  env.insert(QStringLiteral("CORVANE_POWER_LOG"), Record("power.log"));
  env.insert(QStringLiteral("CORVANE_EVENT_LOG"), Record("event.log"));
  // A value inherited from the caller's environment must not turn each start into an instance. The
  // extra variables are inserted last, so they can set this one again and override any of those
  // above.
  env.remove(QStringLiteral("CORVANE_STANDIN_INSTANCE"));
  env.insert(FExtra);
  return env;
}

TestEnv::RunResult CompanionHarness::Run(const QString &Program, const QStringList &Args,
                                         int TimeoutMs, const QString &WorkDir) const {
  TestEnv::RunResult r;
  QProcess p;
  p.setProcessEnvironment(Environment());
  p.setWorkingDirectory(WorkDir.isEmpty() ? TestEnv::homeDir() : WorkDir);
  p.start(ProgramPath(Program), Args);
  // A program that cannot be started adds no test failure here; the caller sees only the unchanged
  // result.
  if (!p.waitForStarted(10000)) return r;
  // Closing the input lets a program that reads from it see the end instead of waiting until the
  // timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(TimeoutMs)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << Program.toStdString() << " did not end within " << TimeoutMs << " ms";
    return r;
  }
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  // exitCode() has a meaning only after a normal exit, so a crash is reported as -1.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

QProcess *CompanionHarness::Start(const QString &Program, const QStringList &Args) {
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(Environment());
  process->setWorkingDirectory(TestEnv::homeDir());
  process->start(ProgramPath(Program), Args);
  if (!process->waitForStarted(10000)) return nullptr;
  // The harness owns the process. The returned pointer stays valid when the vector grows, because
  // only the unique_ptr moves and not the QProcess it holds.
  FStarted.push_back(std::move(process));
  return FStarted.back().get();
}

QProcess *CompanionHarness::StartMainProgramInstance(bool Refuse) {
  // The variable is set just for this one start and removed right after it, even if the start
  // failed; otherwise later programs would inherit it.
  SetEnvironment(QStringLiteral("CORVANE_STANDIN_INSTANCE"),
                 Refuse ? QStringLiteral("refuse") : QStringLiteral("serve"));
  QProcess *process = Start(QStringLiteral("Corvane"), {});
  FExtra.remove(QStringLiteral("CORVANE_STANDIN_INSTANCE"));
  if (!process) return nullptr;
  // Output may arrive in pieces, so this waits until a whole line is there, up to 10 seconds for
  // each piece. On failure the process stays in FStarted and the destructor ends it.
  while (!process->canReadLine()) {
    if (!process->waitForReadyRead(10000)) {
      ADD_FAILURE() << "the stand-in did not take the instance: "
                    << process->readAllStandardError().toStdString();
      return nullptr;
    }
  }
  if (process->readLine().trimmed() != "ready") return nullptr;
  return process;
}

QList<QJsonObject> CompanionHarness::ReadJsonLines(const QString &File) {
  QList<QJsonObject> objects;
  QFile file(File);
  // A file that cannot be opened gives an empty list, just as if nothing had been recorded.
  if (!file.open(QIODevice::ReadOnly)) return objects;
  for (const QByteArray &line : file.readAll().split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    // A line that does not parse fails the test but still adds an empty object, so later records
    // keep their positions.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    objects << doc.object();
  }
  return objects;
}

// Starts and requests share one file and are told apart by the key they hold, "args" or "request";
// the order of the file is kept.
QList<QJsonObject> CompanionHarness::MainProgramRecords(const char *Key) const {
  QList<QJsonObject> records;
  for (const QJsonObject &o : ReadJsonLines(Record("main-program.jsonl")))
    if (o.contains(QLatin1String(Key))) records << o;
  return records;
}

QList<QJsonObject> CompanionHarness::MainProgramCalls() const { return MainProgramRecords("args"); }

QList<QStringList> CompanionHarness::MainProgramArgs() const {
  QList<QStringList> args;
  for (const QJsonObject &o : MainProgramCalls()) {
    QStringList list;
    for (const QJsonValue &v : o.value(QLatin1String("args")).toArray()) list << v.toString();
    args << list;
  }
  return args;
}

QList<QJsonObject> CompanionHarness::MainProgramRequests() const {
  return MainProgramRecords("request");
}

QList<QJsonObject> CompanionHarness::Dialogs() const {
  return ReadJsonLines(Record("dialogs.jsonl"));
}

QStringList CompanionHarness::Lines(const char *Name) const {
  QFile file(Record(Name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList CompanionHarness::PowerActions() const { return Lines("power.log"); }

QStringList CompanionHarness::EventLog() const { return Lines("event.log"); }
