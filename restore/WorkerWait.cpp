/*
 * Runs copy workers in two ways. RunCopyWorker drives one to its end and passes pause and stop
 * requests on to it, while TCopyCrew lets up to FSize threads take queued workers in order. FLock
 * guards the crew's queue and its closing flag.
 */
#include "WorkerWait.h"

#include "ExtFileToolsCopyThread.h"
#include "RunControl.h"

#include <QCoreApplication>
#include <QThread>

bool MayRunSmallWorkInline() {
  QCoreApplication *app = QCoreApplication::instance();
  return !app || QThread::currentThread() != app->thread() || !app->inherits("QGuiApplication");
}

int CopiesAhead() {
  static const int window = qBound(1, QThread::idealThreadCount(), 4);
  return window;
}

int RunCopyWorker(TCopyThread &Thread, TRunControl *Control, const std::function<bool()> &Stopped,
                  const std::function<void()> &Tick, QString &ErrMsg) {
  Thread.Start();
  // Work started ahead may have been started paused.
  bool paused = Thread.Paused();
  while (!Thread.Done()) {
    Thread.WaitFor(20);
    if (Control) {
      Control->DeliverPosted();
      const bool pause = Control->PauseRequested();
      if (pause != paused) {
        Thread.SetPaused(pause);
        paused = pause;
      }
    }
    if (Stopped && Stopped()) {
      // The pause is lifted first, so that a paused worker can run on and notice the cancel.
      Thread.SetPaused(false);
      Thread.CancelThread();
    }
    if (Tick) Tick();
  }
  Thread.WaitFor();
  const int result = Thread.ErrorCode();
  ErrMsg = result ? Thread.SysErrorMsg() : QString();
  return result;
}

TCopyCrew::~TCopyCrew() {
  // Waiting work is abandoned first, so the joins below wait only for work already taken.
  AbandonWaiting();
  {
    std::lock_guard<std::mutex> lock(FLock);
    FClosing = true;
  }
  FWork.notify_all();
  for (std::thread &t : FThreads) t.join();
}

void TCopyCrew::Add(TCopyThread *Work) {
  Work->Defer();
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.push_back(Work);
  }
  if (FThreads.size() < size_t(FSize))
    FThreads.emplace_back([this] { Serve(); });
  else
    FWork.notify_one();
}

void TCopyCrew::AbandonWaiting() {
  std::deque<TCopyThread *> waiting;
  {
    std::lock_guard<std::mutex> lock(FLock);
    waiting.swap(FQueue);
  }
  for (TCopyThread *w : waiting) w->Abandon();
}

void TCopyCrew::Serve() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FWork.wait(lock, [this] { return FClosing || !FQueue.empty(); });
    // Past the wait, an empty queue can only mean that the crew is closing.
    if (FQueue.empty()) return;
    TCopyThread *work = FQueue.front();
    FQueue.pop_front();
    // The lock is released during the work, so that other threads can take and add work.
    lock.unlock();
    work->RunHere();
    lock.lock();
  }
}
