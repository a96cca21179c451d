#pragma once

// The copies a run starts ahead of the one it waits for. A few run at once
// on the run's own threads (TCopyCrew); the run takes them back in the
// order of their files, the oldest first, and waits for each as for the
// one copy in flight (RunCopyWorker, or the backup's wait with its time-out),
// so that its log, counts and folder ends read as if the files had been
// copied one by one. An entry may also be a marker without a worker that
// keeps its place in the order (a folder's end behind the folder's copies).
//
// TItem is movable and has a member Thread, a std::unique_ptr to a
// TCopyThread (empty for a marker). All calls on the run's thread.

#include "ExtFileToolsCopyThread.h"
#include "ExtFileToolsWorkerPool.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

template <class TItem>
class TCopyPipeline {
 public:
  TCopyPipeline() = default;
  ~TCopyPipeline() { Clear(); }
  TCopyPipeline(const TCopyPipeline &) = delete;
  TCopyPipeline &operator=(const TCopyPipeline &) = delete;

  // How many copies may wait at once: a few per thread, so that a thread
  // finds its next file queued while the run reports the oldest. Markers
  // take no thread: they wait beside them, up to a bound of their own.
  static size_t Window() { return size_t(8 * CopiesAhead()); }
  bool Full() const { return FWorkers >= Window() || FItems.size() >= 8 * Window(); }
  bool Empty() const { return FItems.empty(); }
  size_t Size() const { return FItems.size(); }

  // Hands Item's worker to the crew and queues Item behind the others;
  // Paused holds the worker from the start (the run is paused).
  void Start(TItem Item, bool Paused) {
    TCopyThread &thread = *Item.Thread;
    // The run's thread has no event loop: its waits take the progress.
    thread.SetProgressInWaitsOnly(true);
    if (Paused) thread.SetPaused(true);
    if (!FCrew) FCrew = std::make_unique<TCopyCrew>(CopiesAhead());
    FCrew->Add(&thread);
    FItems.push_back(std::move(Item));
    ++FQueued;
    ++FWorkers;
  }
  // Queues a marker (no worker) behind the entries there are.
  void Push(TItem Item) {
    FItems.push_back(std::move(Item));
    ++FQueued;
  }
  // How many entries were ever queued, and whether one queued after Mark
  // (a count taken before) is still there: the newest entry is the last
  // one queued, as entries leave only at the oldest end.
  size_t Queued() const { return FQueued; }
  bool HoldsSince(size_t Mark) const { return !FItems.empty() && FQueued > Mark; }

  const TItem &Oldest() const { return FItems.front(); }
  TItem TakeOldest() {
    TItem item = std::move(FItems.front());
    FItems.pop_front();
    if (item.Thread) --FWorkers;
    return item;
  }
  template <class TPred>
  bool Any(TPred Pred) const {
    return std::any_of(FItems.begin(), FItems.end(), Pred);
  }

  // The run's pause holds the workers ahead too.
  void SetPaused(bool Pause) {
    for (TItem &item : FItems)
      if (item.Thread && item.Thread->Paused() != Pause) item.Thread->SetPaused(Pause);
  }
  // Waits until every worker ahead has ended (they write to a medium that
  // is about to change).
  void WaitAll() {
    for (TItem &item : FItems)
      if (item.Thread) item.Thread->WaitFor();
  }
  // What no thread has begun never runs; the rest stops at its next block
  // (a paused worker is let go to see the cancel: CancelThread lets it go
  // only once the cancel is set, so that it cannot copy a block first).
  // Waits for nothing.
  void Cancel() {
    if (FCrew) FCrew->AbandonWaiting();
    for (TItem &item : FItems)
      if (item.Thread) item.Thread->CancelThread();
  }
  // Ends every entry without a word: what no thread has begun never runs,
  // what runs is cancelled, and the crew waits for it.
  void Clear() {
    Cancel();
    FCrew.reset();
    FItems.clear();
    FWorkers = 0;
  }
  // After a stop: cancels the entries and takes each, in the order of the
  // files, once its worker has ended. Complete(Item) is called for a worker
  // that had completed its copy before the cancel (it is in place: the run
  // reports it like any other), and for a marker none of whose entries
  // before it was dropped; the others left nothing behind and just go.
  template <class TComplete>
  void Abandon(TComplete Complete) {
    Cancel();
    bool dropped = false;
    while (!FItems.empty()) {
      TItem item = TakeOldest();
      if (item.Thread) item.Thread->WaitFor();
      const bool done =
          item.Thread ? item.Thread->Done() && item.Thread->ErrorCode() == 0 : !dropped;
      if (done)
        Complete(std::move(item));
      else if (item.Thread)
        dropped = true;
    }
  }

 private:
  std::deque<TItem> FItems;
  size_t FQueued = 0;
  size_t FWorkers = 0;  // the entries of FItems with a worker
  // The threads that run the workers (after FItems: they end first).
  std::unique_ptr<TCopyCrew> FCrew;
};
