/*
 * Runs a child process for each task entry and signals when the list has run empty. StartQueued
 * gives every waiting entry its process, ChildEnded removes the entry and merges its exit code
 * into the worst so far, and CheckFinished decides whether all is done. Pausing holds back new
 * starts and the final signal, but not the children already running.
 */
#include "ParallelRuns.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "Translation.h"

#include <cstdio>

TRunTasks::TRunTasks(const QString &Program, const QStringList &Arguments, QObject *Parent)
    : QObject(Parent), FProgram(Program), FArguments(Arguments) {}

TRunTasks::~TRunTasks() {
  for (TEntry &entry : FTasks) {
    if (!entry.Process) continue;
    // The child keeps running; only our watch on it ends.
    entry.Process->disconnect(this);
    // Otherwise the base class would delete the process object along with its parent, and a
    // QProcess kills its running program when destroyed.
    entry.Process->setParent(nullptr);
    QObject::connect(entry.Process, &QProcess::finished, entry.Process, &QObject::deleteLater);
  }
}

void TRunTasks::AddTask(const QString &Name) {
  // A name still waiting or running is not queued twice; once it has ended it may be added again.
  for (const TEntry &entry : FTasks)
    if (entry.Name == Name) return;
  FTasks.append(TEntry{Name, nullptr});
  FTerminated = false;
  if (!FPaused) StartQueued();
}

void TRunTasks::SetPaused(bool Paused) {
  if (FPaused == Paused) return;
  FPaused = Paused;
  if (FPaused) return;
  StartQueued();
  CheckFinished();
}

void TRunTasks::StartQueued() {
  QStringList failed;
  for (qsizetype i = 0; i < FTasks.size(); ++i) {
    TEntry &entry = FTasks[i];
    if (entry.Process) continue;
    auto *process = new QProcess(this);
    process->setProgram(FProgram);
    // The number is the entry's place in the list counted from 1, so the third entry gets
    // "-xinst:3".
    process->setArguments(FArguments +
                          QStringList{QStringLiteral("-xinst:%1").arg(i + 1), entry.Name});
    // The children write to the same terminal as the parent.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start();
    if (!process->waitForStarted(30000)) {
      failed.append(SafeFormat(_("Error on starting Corvane: %s"), {process->errorString()}));
      delete process;
      continue;
    }
    ++FStarted;
    entry.Process = process;
    connect(process, &QProcess::finished, this,
            [this, process](int ExitCode, QProcess::ExitStatus Status) {
              ChildEnded(process, ExitCode, Status);
            });
  }
  // Entries that could not be started leave the list; the others keep
  // their numbers.
  FTasks.removeIf([](const TEntry &Entry) { return !Entry.Process; });
  // Reported only after the list is cleared of failed entries, so a handler never meets them
  // there.
  for (const QString &text : failed) {
    FWorstExitCode = WorseExitCode(FWorstExitCode, ChildFailedExitCode);
    if (OnStartError)
      OnStartError(text);
    else
      std::fprintf(stderr, "%s\n", qPrintable(text));
  }
}

void TRunTasks::ChildEnded(QProcess *Process, int ExitCode, QProcess::ExitStatus Status) {
  // After a crash the exit code has no meaning, so a fixed failure code stands in.
  const qint32 code = Status == QProcess::NormalExit ? ExitCode : ChildFailedExitCode;
  FWorstExitCode = WorseExitCode(FWorstExitCode, code);
  for (qsizetype i = 0; i < FTasks.size(); ++i)
    if (FTasks[i].Process == Process) {
      FTasks.removeAt(i);
      break;
    }
  // Deletion has to wait, because this runs inside a signal of that very process.
  Process->deleteLater();
  CheckFinished();
}

void TRunTasks::CheckFinished() {
  if (FPaused || FTerminated || !FTasks.isEmpty()) return;
  // Set before the signal: a slot that adds a task resets it, and setting it afterwards would
  // suppress the next Finished.
  FTerminated = true;
  emit Finished();
}
