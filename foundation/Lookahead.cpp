#include "Lookahead.h"

namespace {
std::atomic<bool> gSettle{false};
}  // namespace

void TLookahead::SettleEachBatch(bool On) { gSettle = On; }

TLookahead::~TLookahead() {
  if (!FThread.joinable()) return;
  FCancel = true;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FQuit = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TLookahead::Start(qsizetype Count, std::function<void(qsizetype)> Look) {
  Drop();
  FCount = qMax<qsizetype>(Count, 0);
  FLook = std::move(Look);
  if (FCount > FCapacity) {
    FStates = std::make_unique<std::atomic<quint8>[]>(size_t(FCount));
    FCapacity = FCount;
  }
  for (qsizetype i = 0; i < FCount; ++i) FStates[i].store(Free, std::memory_order_relaxed);
  FCancel = false;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FPending = true;
    if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
  }
  FChanged.notify_all();
  FActive = true;
  if (gSettle) Wait();
}

bool TLookahead::Take(qsizetype Index) {
  if (!FActive || Index < 0 || Index >= FCount) return false;
  std::atomic<quint8> &state = FStates[Index];
  quint8 seen = Free;
  // Not begun by the thread: the caller's own.
  if (state.compare_exchange_strong(seen, Left, std::memory_order_acquire)) return false;
  // Under way: rather than wait (a thread that lost its processor may not
  // come back for long), the caller looks it up itself and does not read
  // what the thread writes.
  return seen == Done;
}

void TLookahead::Wait() {
  std::unique_lock<std::mutex> lock(FMutex);
  FChanged.wait(lock, [this] { return !FPending && !FBusy; });
}

void TLookahead::Drop() {
  if (!FActive) return;
  FActive = false;
  FCancel = true;
  Wait();
}

void TLookahead::Run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FChanged.wait(lock, [this] { return FQuit || FPending; });
      if (FQuit) return;
      FPending = false;
      FBusy = true;
    }
    // From the last entry back, while the caller comes from the first: they
    // meet about halfway, and each entry is looked up once. An entry the
    // caller took means it is past there, with all entries before.
    for (qsizetype i = FCount - 1; i >= 0 && !FCancel; --i) {
      quint8 free = Free;
      if (!FStates[i].compare_exchange_strong(free, Looking, std::memory_order_relaxed)) break;
      bool done = true;
      try {
        FLook(i);
      } catch (...) {
        done = false;  // the caller does it
      }
      FStates[i].store(done ? Done : Left, std::memory_order_release);
    }
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FBusy = false;
    }
    FChanged.notify_all();
  }
}
