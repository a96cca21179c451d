#pragma once

// Backup tasks that run at the same time, each in a child process of the
// program: "Corvane -force -noaction -ini:<file> -hide ... -xinst:<n> <task>".
// A child is started from an argument vector (never through a shell), so a
// task path with blanks, quotes or commas reaches it as one parameter.
//
// The runner is held (Paused) while its tasks are queued; once released it
// starts every queued task, watches the children and reports Finished when
// none is left. Tasks added while it is released start at once. Everything
// happens on the thread that owns the runner, driven by its event loop: the
// owner waits for Finished while its event loop keeps running.
//
// The runner keeps the exit code of every child and answers the worst of
// them (WorstExitCode): a parallel batch is only as good as its worst task.

#include "ExitCodes.h"

#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The exit code recorded for a child that could not be started or crashed:
// the backup was aborted due to an error.
inline constexpr qint32 ChildFailedExitCode = ecStopped;

class TRunTasks : public QObject {
  Q_OBJECT
 public:
  // Program and Arguments: the child command line without instance number
  // and task. The runner starts held.
  TRunTasks(const QString &Program, const QStringList &Arguments, QObject *Parent = nullptr);
  // Children still running are left to run to their end.
  ~TRunTasks() override;

  // Queues a task file unless the list holds it already (file names compare
  // with case, as the file system does).
  void AddTask(const QString &Name);
  bool Paused() const { return FPaused; }
  // Holding the runner keeps it from starting tasks; releasing it starts
  // the queued ones (and finishes at once when there are none).
  void SetPaused(bool Paused);
  // Released with nothing left to start or wait for.
  bool Terminated() const { return FTerminated; }
  qint32 WorstExitCode() const { return FWorstExitCode; }
  // How many children were started.
  int StartedCount() const { return FStarted; }

  // Reports a child that could not be started ("Error on starting Corvane:
  // %s"); without it the text goes to the standard error output.
  std::function<void(const QString &Text)> OnStartError;

 signals:
  void Finished();

 private:
  struct TEntry {
    QString Name;
    QProcess *Process = nullptr;
  };
  void StartQueued();
  void ChildEnded(QProcess *Process, int ExitCode, QProcess::ExitStatus Status);
  void CheckFinished();

  QString FProgram;
  QStringList FArguments;
  QList<TEntry> FTasks;
  bool FPaused = true;
  bool FTerminated = false;
  qint32 FWorstExitCode = 0;
  int FStarted = 0;
};

// The runner of the start dispatcher is reused until it has finished.
using TRunTasksPtr = std::unique_ptr<TRunTasks>;
