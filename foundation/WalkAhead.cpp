#include "WalkAhead.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> gSettle{false};

// How long the walk waits for a thread to finish the piece it needs (a
// thread that lost its processor may not come back for long).
constexpr int WaitForPieceMs = 20;

// Whether the piece at A + [ANext] comes before the one at B + [BNext] in
// the walk's order (a folder before its subfolders, those before its next
// sibling).
bool Before(const TWalkKey &A, qsizetype ANext, const TWalkKey &B, qsizetype BNext) {
  // The pieces' own keys: the batch's with the piece's index after it.
  const auto at = [](const TWalkKey &K, qsizetype Next, size_t I) {
    return I < K.size() ? qsizetype(K[I]) : Next;
  };
  const size_t a = A.size() + 1, b = B.size() + 1;
  for (size_t i = 0; i < std::min(a, b); ++i) {
    const qsizetype x = at(A, ANext, i), y = at(B, BNext, i);
    if (x != y) return x < y;
  }
  // A folder comes before the folders below it.
  return a < b;
}

}  // namespace

void TWalkAhead::SettleEachBatch(bool On) { gSettle = On; }

bool TWalkAhead::Settling() { return gSettle; }

TWalkAhead::TWalkAhead(int Threads, qsizetype MaxDone, qsizetype MaxWeight)
    : FSize(qMax(Threads, 0)),
      FMaxDone(qMax<qsizetype>(MaxDone, 1)),
      FMaxWeight(qMax<qsizetype>(MaxWeight, 1)) {}

TWalkAhead::~TWalkAhead() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQuit = true;
  }
  FWork.notify_all();
  for (std::thread &t : FThreads) t.join();
}

quint64 TWalkAhead::Add(TWalkKey Key, qsizetype Count, std::function<TWalkPiece(qsizetype)> Look) {
  auto batch = std::make_unique<Batch>();
  batch->Id = ++FLastId;
  batch->Key = std::move(Key);
  batch->Look = std::move(Look);
  const size_t n = size_t(qMax<qsizetype>(Count, 0));
  batch->States.assign(n, Free);
  batch->Weights.assign(n, 0);
  batch->Children.assign(n, 0);
  FBatches.push_back(std::move(batch));
  return FLastId;
}

quint64 TWalkAhead::Push(const TWalkKey &Key, qsizetype Count,
                         std::function<TWalkPiece(qsizetype)> Look) {
  std::unique_lock<std::mutex> lock(FLock);
  const quint64 id = Add(Key, Count, std::move(Look));
  if (FSize > 0 && Count > 0) {
    // The threads come with the first batch that has work for them.
    if (FThreads.empty())
      for (int i = 0; i < FSize; ++i) FThreads.emplace_back([this] { Run(); });
    else if (FSleeping > 0 && !Bounded())
      FWork.notify_one();
  }
  if (gSettle && FSize > 0) WaitSettled(lock);
  return id;
}

bool TWalkAhead::Take(quint64 BatchId, qsizetype Index, quint64 *Children) {
  if (Children) *Children = 0;
  std::unique_lock<std::mutex> lock(FLock);
  Batch *b = Find(BatchId);
  if (!b || Index < 0 || Index >= qsizetype(b->States.size())) return false;
  State &state = b->States[size_t(Index)];
  // A piece a thread is in is waited for a little: the walk would do the
  // same work again, and without the batch of its subfolders the threads
  // would have nothing near the walk to go on with.
  if (state == Looking) {
    ++FWalkWaiting;
    FIdle.wait_for(lock, std::chrono::milliseconds(WaitForPieceMs),
                   [&] { return b->States[size_t(Index)] != Looking; });
    --FWalkWaiting;
  }
  const bool result = state == Done;
  if (result) {
    --FDone;
    FWeight -= b->Weights[size_t(Index)];
    // The batch of its subfolders is the caller's now.
    if (Children) *Children = b->Children[size_t(Index)];
    b->Children[size_t(Index)] = 0;
  } else if (state == Free) {
    // The walk is past every piece before it: the threads begin none of
    // them now.
    b->Next = std::max(b->Next, Index + 1);
  }
  state = Left;
  WakeForWork();
  if (gSettle && FSize > 0) WaitSettled(lock);
  return result;
}

void TWalkAhead::Pop(quint64 BatchId) {
  std::unique_lock<std::mutex> lock(FLock);
  // The batch and those that followed from its pieces, and from theirs;
  // none of them gets new pieces or batches once dropped.
  std::vector<Batch *> dropped;
  if (Batch *b = Find(BatchId)) dropped.push_back(b);
  for (size_t i = 0; i < dropped.size(); ++i) {
    Batch *b = dropped[i];
    b->Next = qsizetype(b->States.size());
    b->Dropped = true;
    for (const quint64 child : b->Children)
      if (child)
        if (Batch *c = Find(child)) dropped.push_back(c);
  }
  if (dropped.empty()) return;
  ++FWalkWaiting;
  FIdle.wait(lock, [&] {
    return std::all_of(dropped.begin(), dropped.end(), [](const Batch *b) { return b->Busy == 0; });
  });
  --FWalkWaiting;
  for (Batch *b : dropped)
    for (size_t i = 0; i < b->States.size(); ++i)
      if (b->States[i] == Done) {
        --FDone;
        FWeight -= b->Weights[i];
      }
  FBatches.erase(std::remove_if(FBatches.begin(), FBatches.end(),
                                [&](const std::unique_ptr<Batch> &x) {
                                  return std::find(dropped.begin(), dropped.end(), x.get()) !=
                                         dropped.end();
                                }),
                 FBatches.end());
  WakeForWork();
}

TWalkAhead::Batch *TWalkAhead::Find(quint64 Id) {
  for (auto it = FBatches.rbegin(); it != FBatches.rend(); ++it)
    if ((*it)->Id == Id) return it->get();
  return nullptr;
}

bool TWalkAhead::Bounded() const { return FDone >= FMaxDone || FWeight >= FMaxWeight; }

TWalkAhead::Batch *TWalkAhead::NextWork() {
  if (Bounded()) return nullptr;
  Batch *best = nullptr;
  for (const auto &b : FBatches) {
    if (b->Next >= qsizetype(b->States.size())) continue;
    if (!best || Before(b->Key, b->Next, best->Key, best->Next)) best = b.get();
  }
  return best;
}

void TWalkAhead::WakeForWork() {
  if (FSleeping == 0) return;
  // Threads held back by the bounds are woken only once a few pieces have
  // been taken: a wake-up for each piece would cost the walk about as much
  // as the piece itself.
  if (!gSettle && FDone > FMaxDone - qMax<qsizetype>(1, FMaxDone / 4)) return;
  if (NextWork()) FWork.notify_one();
}

void TWalkAhead::WaitSettled(std::unique_lock<std::mutex> &Lock) {
  ++FWalkWaiting;
  FIdle.wait(Lock, [&] { return FBusy == 0 && !NextWork(); });
  --FWalkWaiting;
}

void TWalkAhead::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    Batch *b = NextWork();
    if (!b && !FQuit) {
      ++FSleeping;
      FWork.wait(lock, [&] { return FQuit || (b = NextWork()) != nullptr; });
      --FSleeping;
    }
    if (FQuit) return;
    const qsizetype index = b->Next++;
    b->States[size_t(index)] = Looking;
    ++b->Busy;
    ++FBusy;
    // More work than this thread takes: the next thread is woken from here,
    // not by the walk.
    if (FSleeping > 0 && NextWork()) FWork.notify_one();
    lock.unlock();
    TWalkPiece piece;
    bool ok = true;
    try {
      piece = b->Look(index);
    } catch (...) {
      ok = false;  // the walk does it
    }
    lock.lock();
    --b->Busy;
    --FBusy;
    State &state = b->States[size_t(index)];
    // A piece the walk reached while the thread was in it stays the walk's,
    // and so does one of a batch being dropped.
    if (state == Looking && ok && !b->Dropped) {
      state = Done;
      b->Weights[size_t(index)] = piece.Weight;
      ++FDone;
      FWeight += piece.Weight;
      if (piece.Children > 0 && piece.Look) {
        TWalkKey key = b->Key;
        key.push_back(quint32(index));
        b->Children[size_t(index)] = Add(std::move(key), piece.Children, std::move(piece.Look));
        if (FSleeping > 0 && NextWork()) FWork.notify_one();
      }
    } else if (state == Looking) {
      state = Left;
    }
    if (FWalkWaiting > 0) FIdle.notify_all();
  }
}
