/*
 * Drives a copy worker from start to result code in a polling loop that passes on pause changes
 * and cancellation, and tells which threads may do small work inline.
 */
#include "WorkerWait.h"

#include "ExtFileToolsCopyThread.h"

#include <QCoreApplication>
#include <QThread>

bool MayRunSmallWorkInline() {
  QCoreApplication *app = QCoreApplication::instance();
  return !app || QThread::currentThread() != app->thread() || !app->inherits("QGuiApplication");
}

int RunCopyWorker(TCopyThread &Thread, TWaitRequests *Control, const std::function<bool()> &Stopped,
                  const std::function<void()> &Tick, QString &ErrMsg) {
  Thread.Start();
  // Work started ahead may have been started paused.
  bool paused = Thread.Paused();
  while (!Thread.Done()) {
    Thread.WaitFor(20);
    if (Control) {
      Control->DeliverPosted();
      const bool pause = Control->PauseRequested();
      // Since just changes are sent, paused must begin as the worker's own state: a worker started
      // paused is resumed in the first pass unless a pause is requested.
      if (pause != paused) {
        Thread.SetPaused(pause);
        paused = pause;
      }
    }
    if (Stopped && Stopped()) Thread.CancelThread();
    if (Tick) Tick();
  }
  Thread.WaitFor();
  const int result = Thread.ErrorCode();
  ErrMsg = result ? Thread.SysErrorMsg() : QString();
  return result;
}
