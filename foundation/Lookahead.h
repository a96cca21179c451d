#pragma once

// Work on the entries of a list shared between the caller, who goes through
// them in order, and a thread of its own, which begins at the other end: the
// thread's lookups of the last entries run beside the caller's work on the
// first ones (a walk that looks up each file's source and destination, say),
// and they meet about halfway. The thread does Look(i) for each entry the
// caller has not reached; an entry the caller reaches first (Take gives
// false) is the caller's own, so neither waits for the other and no entry is
// done twice but the one where they meet. Look writes its results where the
// caller reads them after Take(i) gave true; it must not throw and may only
// read what the caller does not change while the batch runs.

#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TLookahead {
 public:
  TLookahead() = default;
  // Ends the thread (after the entry it is in).
  ~TLookahead();
  TLookahead(const TLookahead &) = delete;
  TLookahead &operator=(const TLookahead &) = delete;

  // Starts a batch of Count entries (an earlier batch is dropped first).
  void Start(qsizetype Count, std::function<void(qsizetype)> Look);
  // Whether a batch was started and not dropped.
  bool Active() const { return FActive; }
  // True when the thread did Look(Index); false when the entry is the
  // caller's own: no batch, an index outside it, the thread not there (yet),
  // or still in it.
  bool Take(qsizetype Index);
  // Waits until the thread has been through the batch.
  void Wait();
  // Drops the batch; returns when the thread has left it.
  void Drop();
  // For tests: Start returns only when the thread has been through the
  // batch, so that every entry is the thread's.
  static void SettleEachBatch(bool On);

 private:
  void Run();

  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FQuit = false;     // guarded by FMutex
  bool FPending = false;  // a batch waits for the thread; guarded
  bool FBusy = false;     // the thread works on the batch; guarded
  bool FActive = false;   // the caller's view: a batch to take from
  std::atomic<bool> FCancel{false};
  // The batch: set by the caller while the thread is not in it.
  qsizetype FCount = 0;
  std::function<void(qsizetype)> FLook;
  // Per entry: Free, taken by the thread (Looking, then Done), or the
  // caller's own (Left).
  enum : quint8 { Free, Looking, Done, Left };
  std::unique_ptr<std::atomic<quint8>[]> FStates;
  qsizetype FCapacity = 0;
};
