#include "ExtFileToolsWorkerPool.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QThreadPool>
#include <limits>

namespace {

// The threads of every copy worker. Idle threads stay for a while, so a
// backup of many small files does not pay for a new thread per file; no
// worker ever waits for a free thread.
QThreadPool &WorkerPool() {
  static QThreadPool *pool = [] {
    auto *p = new QThreadPool;
    p->setMaxThreadCount(std::numeric_limits<int>::max());
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *pool;
}

}  // namespace

TWorkerThread::~TWorkerThread() { WaitFor(); }

namespace {

thread_local bool InlineSmallWork = false;

}  // namespace

TInlineSmallWork::TInlineSmallWork(bool Enable) : FPrevious(InlineSmallWork) {
  InlineSmallWork = Enable;
}

TInlineSmallWork::~TInlineSmallWork() { InlineSmallWork = FPrevious; }

bool TInlineSmallWork::Enabled() { return InlineSmallWork; }

void TWorkerThread::Start() {
  if (FStarted) return;
  FStarted = true;
  if (InlineSmallWork && SmallWork()) {
    FInline = true;
    RunOnce();
    return;
  }
  // Everything the owner set before Start is visible to the work: the pool
  // hands the task over under its lock.
  WorkerPool().start([this] { RunOnce(); });
}

void TWorkerThread::Defer() { FStarted = true; }

void TWorkerThread::RunHere() { RunOnce(); }

void TWorkerThread::Abandon() {
  std::lock_guard<std::mutex> lock(FLock);
  FEnded = true;
  FEndedCond.notify_all();
}

void TWorkerThread::RunOnce() {
  // Small work on the owner's thread keeps that thread's priority.
  // A thread that goes from one work to the next keeps a priority it has.
  QThread *self = FInline ? nullptr : QThread::currentThread();
  const QThread::Priority previous = self ? self->priority() : QThread::InheritPriority;
  const bool change = self && FPriority != QThread::InheritPriority && FPriority != previous;
  if (change) self->setPriority(FPriority);
  run();
  if (change && previous != QThread::InheritPriority) self->setPriority(previous);
  static const QMetaMethod finished = QMetaMethod::fromSignal(&TWorkerThread::Finished);
  if (!FInline) {
    emit Finished();
  } else if (isSignalConnected(finished)) {
    // As from a worker: through the owner's event loop, never from inside
    // Start (a receiver may delete the object).
    QMetaObject::invokeMethod(this, &TWorkerThread::Finished, Qt::QueuedConnection);
  }
  // The owner may destroy this object as soon as it sees the end: the
  // flag changes last, under the lock that WaitFor holds.
  std::lock_guard<std::mutex> lock(FLock);
  FEnded = true;
  FEndedCond.notify_all();
}

void TWorkerThread::PostProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit) {
  // Work on the owner's thread reports as the work goes.
  if (FInline) {
    DeliverProgress(AAction, ACount, ASpeedLimit);
    return;
  }
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(FProgressLock);
    first = FProgressQueue.empty();
    // A byte count replaces a count of the same step that nobody has seen
    // yet; an announcement always stays.
    if (!first && ACount >= 0 && FProgressQueue.back().Count >= 0 &&
        FProgressQueue.back().Action == AAction)
      FProgressQueue.back() = TReport{AAction, ACount, ASpeedLimit};
    else
      FProgressQueue.push_back(TReport{AAction, ACount, ASpeedLimit});
  }
  // An owner in WaitFor(ms) picks the reports up as it returns: no need to
  // wake its event loop. (It clears the flag before it looks at the queue,
  // so a report is never left behind.)
  if (first && !FProgressInWaitsOnly && !FOwnerWaiting.load(std::memory_order_seq_cst))
    QMetaObject::invokeMethod(this, &TWorkerThread::DeliverPendingProgress, Qt::QueuedConnection);
}

void TWorkerThread::DeliverPendingProgress() {
  std::vector<TReport> reports;
  {
    std::lock_guard<std::mutex> lock(FProgressLock);
    reports.swap(FProgressQueue);
  }
  for (const TReport &r : reports) DeliverProgress(r.Action, r.Count, r.SpeedLimit);
}

bool TWorkerThread::InlineEnded() const {
  // Work done on the owner's thread: nobody else runs it, and nothing
  // touches the object after the flag changed but that same thread.
  return FInline.load(std::memory_order_relaxed) && FEnded.load(std::memory_order_acquire);
}

bool TWorkerThread::Ended() const {
  if (InlineEnded()) return true;
  std::lock_guard<std::mutex> lock(FLock);
  return FEnded;
}

bool TWorkerThread::WaitFor(int Ms) {
  // (Inline work delivered its progress as it went: nothing is pending.)
  if (!FStarted || InlineEnded()) return true;
  std::unique_lock<std::mutex> lock(FLock);
  const auto ended = [this] { return FEnded.load(); };
  if (Ms < 0) {
    FEndedCond.wait(lock, ended);
    return true;
  }
  // Never from another thread: the progress is the owner's.
  if (thread() != QThread::currentThread())
    return FEndedCond.wait_for(lock, std::chrono::milliseconds(Ms), ended);
  FOwnerWaiting.store(true, std::memory_order_seq_cst);
  const bool result = FEndedCond.wait_for(lock, std::chrono::milliseconds(Ms), ended);
  FOwnerWaiting.store(false, std::memory_order_seq_cst);
  lock.unlock();
  DeliverPendingProgress();
  return result;
}

// ================================================================ TPauseGate

void TPauseGate::Wait() {
  if (FEvent.Signalled()) return;
  ++FHeld;
  FEvent.WaitFor();
  --FHeld;
}

void TPauseGate::SetPaused(bool Value, bool Done) {
  std::lock_guard<std::mutex> lock(FLock);
  if (Done || FPaused.exchange(Value) == Value) return;
  if (Value)
    FEvent.ResetEvent();
  else
    FEvent.SetEvent();
}

// ================================================================ TCopyCrew

int CopiesAhead() {
  static const int window = qBound(1, QThread::idealThreadCount(), 4);
  return window;
}

TCopyCrew::~TCopyCrew() {
  AbandonWaiting();
  {
    std::lock_guard<std::mutex> lock(FLock);
    FClosing = true;
  }
  FWork.notify_all();
  for (std::thread &t : FThreads) t.join();
}

void TCopyCrew::Add(TWorkerThread *Work) {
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
  std::deque<TWorkerThread *> waiting;
  {
    std::lock_guard<std::mutex> lock(FLock);
    waiting.swap(FQueue);
  }
  for (TWorkerThread *w : waiting) w->Abandon();
}

void TCopyCrew::Serve() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FWork.wait(lock, [this] { return FClosing || !FQueue.empty(); });
    if (FQueue.empty()) return;
    TWorkerThread *work = FQueue.front();
    FQueue.pop_front();
    lock.unlock();
    work->RunHere();
    lock.lock();
  }
}
