#pragma once

// The threads of the copy workers. The work runs on a pooled
// operating-system thread (TWorkerThread): a backup starts one copy thread
// per file, and creating a system thread for each costs more than copying a
// small file. Beside the thread class, the two things every worker holds:
// its block buffer and its pause.

#include "ProgressCallbacks.h"
#include "SyncObjs.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A block buffer that is not cleared when it is made: it is always filled
// before it is read, and clearing it would cost more than copying a small
// file. It is taken at its first use, by the one thread that fills it: most
// copies go through the kernel and never need one.
class TBlockBuffer {
 public:
  explicit TBlockBuffer(size_t Size) : FSize(Size) {}
  char *data() {
    if (!FData) FData.reset(new char[FSize]);
    return FData.get();
  }
  size_t size() const { return FSize; }
  void reset() {
    FData.reset();
    FSize = 0;
  }

 private:
  std::unique_ptr<char[]> FData;
  size_t FSize;
};

// The pause of a worker: a manual-reset event, signalled while it may run.
// The owner changes it; the worker waits on it before each block (and hands
// it to the encryption object it uses, whose loops wait on it too).
class TPauseGate {
 public:
  bool Paused() const { return FPaused; }
  // Ignored when unchanged or once the worker is done.
  void SetPaused(bool Value, bool Done);
  // The worker's wait before a block.
  void Wait();
  // While paused: the worker waits here and writes nothing until resumed
  // (a progress window can tell "pausing" from "paused").
  bool Held() const { return FHeld.load() > 0; }
  TEvent *Event() { return &FEvent; }

 private:
  std::mutex FLock;  // the flag and the event change together
  TEvent FEvent{true};
  std::atomic<bool> FPaused{false};
  std::atomic<int> FHeld{0};
};

// The thread class of the copy workers: run() is executed once, after
// Start(), on a worker thread taken from a pool that keeps idle threads for
// a while (there is no limit on how many run at once). Every wait blocks:
// neither the owner nor an idle worker spins. The object itself belongs to
// the thread that created it; Finished is delivered there.
//
// Small work on the owner's thread: an owner that is no GUI thread (the
// thread of a backup run) may let Start() do small work itself, with
// TInlineSmallWork; a subclass tells what is small (SmallWork). Handing a
// file of a few bytes to another thread and waiting for it to come back costs
// more than copying it. Small work is at most one block of the worker's
// loop, on local file systems only, so it could be neither paused nor
// cancelled in its middle on a worker either, and no call of it can wait on
// a server past the owner's time-out. Its progress reaches the owner's
// handler in order, directly; a cancel (from the handler or another thread)
// ends it after its block; Done() is true when Start returns. It does not
// stop for a pause: a pause set meanwhile (by the owner's own handler, say)
// holds the next work, and work paused before Start goes to a worker.

// A subclass whose run() uses members of its own stops the work in its own
// destructor (the base can only wait once those members are gone).
//
// Progress posted by the work reaches DeliverProgress on the owner's thread
// in order, never blocking the work: byte counts the owner has not picked up
// yet are merged into the latest one, step announcements (negative counts)
// always stay. The reports are posted events of this object, so an owner
// may deliver the pending ones at once with
// QCoreApplication::sendPostedEvents(thread, QEvent::MetaCall).
class TWorkerThread : public QObject {
  Q_OBJECT
 public:
  explicit TWorkerThread(QThread::Priority APriority = QThread::InheritPriority)
      : FPriority(APriority) {}
  ~TWorkerThread() override;

  // Runs run() on a worker thread, or at once on this thread for small work
  // (see above); a second call does nothing.
  void Start();
  bool Started() const { return FStarted; }
  // True when Start did the work on the owner's thread.
  bool RanInline() const { return FInline; }
  // True once run() has returned.
  bool Ended() const;
  // Waits at most Ms milliseconds (-1: without limit) for run() to return;
  // true when it has (or was never started). On the owner's thread, a wait
  // with a limit delivers the pending progress before it returns.
  bool WaitFor(int Ms = -1);
  // The owner picks the progress up only in its waits (WaitFor with a
  // limit): nothing is posted to its event loop. For work started ahead of
  // the work the owner waits for, by an owner that has no event loop (the
  // posted reports would pile up there). Set before Start.
  void SetProgressInWaitsOnly(bool Value) { FProgressInWaitsOnly = Value; }
  // For an owner that runs the work on threads of its own (a few threads
  // that take one file after another from its queue, with no hand-over to
  // the pool per file): Defer() marks the work as started without running
  // it (Start does nothing after it); RunHere() then does it on the calling
  // thread, once, as a pooled thread would; Abandon() ends deferred work
  // that no thread has run (it never runs), so that nobody waits for it.
  void Defer();
  void RunHere();
  void Abandon();

 signals:
  void Finished();

 protected:
  virtual void run() = 0;
  // Asked by Start, on the owner's thread, when the owner lets small work
  // run on its thread: true when the work is small (a single block, or a
  // failure found at once).
  virtual bool SmallWork() { return false; }
  // Any thread.
  void PostProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit);
  // The owner's thread.
  virtual void DeliverProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit) = 0;

 private:
  Q_INVOKABLE void DeliverPendingProgress();
  void RunOnce();
  // Work done inline that has ended (no lock needed to see it).
  bool InlineEnded() const;
  struct TReport {
    TFileAction Action;
    qint64 Count;
    bool SpeedLimit;
  };
  std::mutex FProgressLock;
  std::vector<TReport> FProgressQueue;
  QThread::Priority FPriority;
  bool FStarted = false;
  std::atomic<bool> FInline{false};
  mutable std::mutex FLock;
  std::condition_variable FEndedCond;
  // Changed under FLock; read without it only for work done inline, which
  // ended on the owner's thread before Start returned.
  std::atomic<bool> FEnded{false};
  // The owner is in WaitFor(ms) and delivers the progress itself when it
  // returns: the worker need not wake its event loop.
  std::atomic<bool> FOwnerWaiting{false};
  bool FProgressInWaitsOnly = false;
};

// While it lives, the copy workers that this thread starts do small work on
// this thread itself (TWorkerThread::Start). For the thread of a backup run,
// never for a GUI thread: the work blocks it, if only for the moment a small
// file takes. Scopes nest; each restores what was before it.
class TInlineSmallWork {
 public:
  explicit TInlineSmallWork(bool Enable = true);
  ~TInlineSmallWork();
  TInlineSmallWork(const TInlineSmallWork &) = delete;
  TInlineSmallWork &operator=(const TInlineSmallWork &) = delete;
  // Whether the calling thread lets small work run on it.
  static bool Enabled();

 private:
  bool FPrevious;
};

// How many copies a run starts on worker threads ahead of the one it waits
// for (and reports): up to four, no more than the processors there are.
int CopiesAhead();

// A few threads of a run's own that do the work handed to them, in the
// order given, each piece on one thread from start to end: several files are
// copied at once, and a thread goes on to the next file without a hand-over
// (and a wake-up) per file, which on a busy machine costs more than a small
// file. The threads start with the first work and end with the crew, which
// waits for the work they are in (cancel it first). All calls on the
// owner's thread.
class TCopyCrew {
 public:
  explicit TCopyCrew(int Threads) : FSize(Threads) {}
  ~TCopyCrew();
  TCopyCrew(const TCopyCrew &) = delete;
  TCopyCrew &operator=(const TCopyCrew &) = delete;
  // Work is deferred (TWorkerThread::Defer) and run by the next free
  // thread; the owner waits for it as for any worker (WaitFor).
  void Add(TWorkerThread *Work);
  // The work that no thread has begun is taken back and abandoned: it never
  // runs. Work that runs goes on (cancel it, and wait for it).
  void AbandonWaiting();

 private:
  void Serve();
  int FSize;
  std::mutex FLock;
  std::condition_variable FWork;
  std::deque<TWorkerThread *> FQueue;
  bool FClosing = false;
  std::vector<std::thread> FThreads;
};
