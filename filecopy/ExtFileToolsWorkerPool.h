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
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// A block buffer that is not cleared when it is made: it is always filled
// before it is read, and clearing it would cost more than copying a small
// file.
class TBlockBuffer {
 public:
  explicit TBlockBuffer(size_t Size) : FData(new char[Size]), FSize(Size) {}
  char *data() { return FData.get(); }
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
  void Wait() { FEvent.WaitFor(); }
  TEvent *Event() { return &FEvent; }

 private:
  std::mutex FLock;  // the flag and the event change together
  TEvent FEvent{true};
  std::atomic<bool> FPaused{false};
};

// The thread class of the copy workers: run() is executed once, after
// Start(), on a worker thread taken from a pool that keeps idle threads for
// a while (there is no limit on how many run at once). A thread whose work
// has just ended stays awake for a fraction of a millisecond and takes the
// next Start() directly, so a backup of many small files does not wake a
// sleeping thread per file. The object itself belongs to the thread that
// created it; Finished is delivered there.
//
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

  // Runs run() on a worker thread; a second call does nothing.
  void Start();
  bool Started() const { return FStarted; }
  // True once run() has returned.
  bool Ended() const;
  // Waits at most Ms milliseconds (-1: without limit) for run() to return;
  // true when it has (or was never started). On the owner's thread, a wait
  // with a limit delivers the pending progress before it returns.
  bool WaitFor(int Ms = -1);

 signals:
  void Finished();

 protected:
  virtual void run() = 0;
  // Any thread.
  void PostProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit);
  // The owner's thread.
  virtual void DeliverProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit) = 0;

 private:
  Q_INVOKABLE void DeliverPendingProgress();
  // Runs Thread's work, then the work of the workers handed over to it.
  static void Work(TWorkerThread *Thread);
  void RunOnce();
  bool WaitForEnd(int Ms);
  struct TReport {
    TFileAction Action;
    qint64 Count;
    bool SpeedLimit;
  };
  std::mutex FProgressLock;
  std::vector<TReport> FProgressQueue;
  QThread::Priority FPriority;
  bool FStarted = false;
  std::chrono::steady_clock::time_point FStartTime;  // the owner spins from here
  std::atomic<bool> FLaunched{false};
  mutable std::mutex FLock;
  std::condition_variable FEndedCond;
  bool FEnded = false;
  // Ended: FEnded, for a look without the lock. OwnerWaiting: the owner is
  // in WaitFor(ms) and delivers the progress itself when it returns. The
  // owner spins on these while the worker runs: they have a cache line of
  // their own, or every write of the worker to the fields around them would
  // take the line from the owner and fetch it back, slowing the copy the
  // owner waits for.
  struct alignas(64) TOwnerLine {
    std::atomic<bool> Ended{false};
    std::atomic<bool> OwnerWaiting{false};
  } FOwnerLine;
};
