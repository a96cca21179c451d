#pragma once

// The harness for tests that run the companion programs as real processes.
//
// What the test main gives every test program already: a private HOME with
// its own XDG folders (config, data, cache, state, runtime), and
// CORVANE_POWER_LOG and CORVANE_EVENT_LOG pointing into it (TestMain.cpp).
//
// A CompanionHarness adds, per test:
//  - a suite folder: a fresh folder holding the companions under test (hard
//    links of the built programs, so that each finds the others and its own
//    folder as installed) and the stand-in main program as "Corvane", where
//    LocateMainProgram finds it. The real main program is never there.
//  - the stand-in (tests/support/StandInMain.cpp): records each start (its
//    arguments, its current folder) and ends as scripted: an exit code, an
//    exit code after a pause, or a crash (SetMainProgramExits, one entry per
//    start). StartMainProgramInstance runs it as the running main program
//    (instance lock and socket), which ends, or refuses to end, when asked.
//  - records in place of effects (platform/ActionRecord.h), each in a file
//    of its own for this harness: message boxes are not shown but recorded
//    and answered (SetDialogAnswers scripts the answers, else each box gets
//    its default button), power and session actions and event-log entries
//    are recorded and not carried out. These switches only take effects
//    away; none makes a program do anything it could not do otherwise.
//
// Typical use (a test of a program built as bin/CvPlaner; its test target
// depends on the program, add_dependencies(PlanerE2eTest CvPlaner)):
//
//   CompanionHarness suite({"CvPlaner"});
//   suite.SetMainProgramExits({"0", "4"});
//   const TestEnv::RunResult r = suite.Run("CvPlaner", {"Weekly"});
//   EXPECT_EQ(suite.MainProgramArgs().value(0), (QStringList{...}));
//   EXPECT_EQ(suite.Dialogs().value(0).value("text").toString(), "...");
//   EXPECT_TRUE(suite.PowerActions().isEmpty());
//
// Programs run with QT_QPA_PLATFORM=offscreen and the test's HOME.

#include "TestEnv.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CompanionHarness {
 public:
  // Programs: names of built executables (looked for in the build's bin/,
  // then tests/). WithMainProgram false leaves the stand-in out, as when
  // the main program is not installed.
  explicit CompanionHarness(const QStringList &Programs, bool WithMainProgram = true);
  ~CompanionHarness();
  CompanionHarness(const CompanionHarness &) = delete;
  CompanionHarness &operator=(const CompanionHarness &) = delete;

  QString SuiteDir() const { return FSuiteDir; }
  QString ProgramPath(const QString &Name) const { return FSuiteDir + QLatin1Char('/') + Name; }
  // The folder of this harness's record files.
  QString RecordDir() const { return FRecordDir; }

  // How the stand-in ends, one entry per start in order (the last repeats):
  // "N" exit code N, "N@MS" after MS milliseconds, "crash" by SIGSEGV.
  void SetMainProgramExits(const QStringList &Exits) { FExits = Exits; }
  // The answers of the message boxes, in order ("yes", "no", "ok",
  // "cancel", "retry", "close", ...); a box past the end gets its default.
  void SetDialogAnswers(const QStringList &Answers) { FAnswers = Answers; }
  // A further variable for the programs' environment.
  void SetEnvironment(const QString &Name, const QString &Value) { FExtra.insert(Name, Value); }

  // The environment the programs run with.
  QProcessEnvironment Environment() const;
  // Runs a program of the suite folder and waits for it (-1 exit code when
  // it crashed or did not end in time).
  TestEnv::RunResult Run(const QString &Program, const QStringList &Args, int TimeoutMs = 60000,
                         const QString &WorkDir = {}) const;
  // Starts a program of the suite folder in the background; the harness
  // ends it (if still running) when it goes.
  QProcess *Start(const QString &Program, const QStringList &Args);
  // The stand-in as the running main program of this user, holding its
  // instance: ends with the scripted code when asked to end, or, with
  // Refuse, refuses. Waits until it serves; nullptr on failure.
  QProcess *StartMainProgramInstance(bool Refuse = false);

  // The records.
  // Each start of the stand-in: {"call":N,"args":[...],"cwd":"...","pid":P}.
  QList<QJsonObject> MainProgramCalls() const;
  // Only the arguments of each start.
  QList<QStringList> MainProgramArgs() const;
  // Requests the stand-in's instance received: {"request":K,"parameter":P,"text":"..."}.
  QList<QJsonObject> MainProgramRequests() const;
  // Message boxes: {"program","type","caption","text","buttons","answer"}.
  QList<QJsonObject> Dialogs() const;
  // Power and session actions as terminal commands ("systemctl poweroff").
  QStringList PowerActions() const;
  // Event-log entries: "<source> <priority> event 0x..., category N: ...".
  QStringList EventLog() const;

  // The JSON objects of a file with one per line.
  static QList<QJsonObject> ReadJsonLines(const QString &File);

 private:
  QString Record(const char *Name) const {
    return FRecordDir + QLatin1Char('/') + QLatin1String(Name);
  }
  QStringList Lines(const char *Name) const;
  // The stand-in's records that hold Key.
  QList<QJsonObject> MainProgramRecords(const char *Key) const;

  QString FSuiteDir;
  QString FRecordDir;
  QStringList FExits;
  QStringList FAnswers;
  QProcessEnvironment FExtra;
  std::vector<std::unique_ptr<QProcess>> FStarted;
};
