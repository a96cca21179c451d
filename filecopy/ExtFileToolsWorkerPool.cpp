#include "ExtFileToolsWorkerPool.h"

#include <QMetaObject>
#include <QThreadPool>
#include <limits>
#include <thread>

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

// The hand-over between a worker that has just ended and the next Start: a
// backup starts one worker after the other, and waking a sleeping pool
// thread for each costs as much as copying a small file. A worker that has
// ended waits a moment (SpinTime) in this slot, and Start hands its work
// straight to it; without one waiting, the work goes to the pool.
constexpr uintptr_t SlotEmpty = 0;
constexpr uintptr_t SlotWaiting = 1;
std::atomic<uintptr_t> HandOverSlot{SlotEmpty};
constexpr std::chrono::microseconds SpinTime{200};
// How long after Start the owner looks for the end before it sleeps: most
// small files are done by then, and a sleeping owner costs a wake-up of its
// own per file. A longer copy costs the owner no more than this.
constexpr std::chrono::microseconds OwnerSpinTime{1000};

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

void TWorkerThread::Start() {
  if (FStarted) return;
  FStarted = true;
  FStartTime = std::chrono::steady_clock::now();
  // Everything the owner set before Start is visible to the work (the pool
  // and the hand-over slot pass the object with release and acquire).
  FLaunched.store(true, std::memory_order_release);
  uintptr_t waiting = SlotWaiting;
  if (HandOverSlot.compare_exchange_strong(waiting, reinterpret_cast<uintptr_t>(this),
                                           std::memory_order_acq_rel))
    return;
  WorkerPool().start([this] { Work(this); });
}

void TWorkerThread::Work(TWorkerThread *Thread) {
  while (Thread) {
    (void)Thread->FLaunched.load(std::memory_order_acquire);
    Thread->RunOnce();  // Thread may be gone from here on
    Thread = nullptr;
    // Waits a moment for the next worker; one waiter at a time.
    uintptr_t empty = SlotEmpty;
    if (!HandOverSlot.compare_exchange_strong(empty, SlotWaiting, std::memory_order_acq_rel))
      return;
    const auto deadline = std::chrono::steady_clock::now() + SpinTime;
    uintptr_t v = SlotWaiting;
    for (int i = 0; (v = HandOverSlot.load(std::memory_order_acquire)) == SlotWaiting; ++i) {
      CpuRelax();
      if ((i & 63) == 63 && std::chrono::steady_clock::now() >= deadline) break;
    }
    if (v == SlotWaiting) {
      uintptr_t w = SlotWaiting;
      if (HandOverSlot.compare_exchange_strong(w, SlotEmpty, std::memory_order_acq_rel)) return;
      v = w;  // handed over at the last moment
    }
    HandOverSlot.store(SlotEmpty, std::memory_order_release);
    Thread = reinterpret_cast<TWorkerThread *>(v);
  }
}

void TWorkerThread::RunOnce() {
  QThread *self = QThread::currentThread();
  const QThread::Priority previous = self->priority();
  if (FPriority != QThread::InheritPriority) self->setPriority(FPriority);
  run();
  if (FPriority != QThread::InheritPriority && previous != QThread::InheritPriority)
    self->setPriority(previous);
  emit Finished();
  // The owner may destroy this object as soon as it sees the end: the
  // flag changes last, under the lock that WaitFor holds.
  std::lock_guard<std::mutex> lock(FLock);
  FEnded = true;
  FOwnerLine.Ended.store(true, std::memory_order_release);
  FEndedCond.notify_all();
}

void TWorkerThread::PostProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit) {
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
  if (first && !FOwnerLine.OwnerWaiting.load(std::memory_order_seq_cst))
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

bool TWorkerThread::Ended() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FEnded;
}

bool TWorkerThread::WaitFor(int Ms) {
  if (!FStarted) return true;
  // Never from a destructor (they wait without a limit) nor another thread.
  const bool deliver = Ms >= 0 && thread() == QThread::currentThread();
  if (!deliver) return WaitForEnd(Ms);
  FOwnerLine.OwnerWaiting.store(true, std::memory_order_seq_cst);
  const bool ended = WaitForEnd(Ms);
  FOwnerLine.OwnerWaiting.store(false, std::memory_order_seq_cst);
  DeliverPendingProgress();
  return ended;
}

bool TWorkerThread::WaitForEnd(int Ms) {
  // A look before sleeping, within a moment after Start: a worker on a
  // small file ends within microseconds, sooner than a sleeping thread wakes.
  if (Ms != 0 && !FOwnerLine.Ended.load(std::memory_order_acquire)) {
    const auto now = std::chrono::steady_clock::now();
    auto deadline = FStartTime + OwnerSpinTime;
    if (Ms > 0) deadline = std::min(deadline, now + std::chrono::milliseconds(Ms));
    for (int i = 0; now < deadline && !FOwnerLine.Ended.load(std::memory_order_acquire); ++i) {
      CpuRelax();
      if ((i & 63) == 63 && std::chrono::steady_clock::now() >= deadline) break;
    }
  }
  std::unique_lock<std::mutex> lock(FLock);
  if (Ms < 0) {
    FEndedCond.wait(lock, [this] { return FEnded; });
    return true;
  }
  return FEndedCond.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FEnded; });
}

// ================================================================ TPauseGate

void TPauseGate::SetPaused(bool Value, bool Done) {
  std::lock_guard<std::mutex> lock(FLock);
  if (Done || FPaused.exchange(Value) == Value) return;
  if (Value)
    FEvent.ResetEvent();
  else
    FEvent.SetEvent();
}
