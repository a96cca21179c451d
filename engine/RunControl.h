#pragma once

// The user's requests to a running job: pause and resume, cancel of the
// current task or of all tasks, and "stop waiting" for an external program.
// The job runs on a thread of its own; whoever shows its progress (the
// progress window, a console, a test) asks from any thread, either by the
// Request methods or by posting a TJobRequestEvent with PostJobRequest
// (ProgressSink.h) to this object, the Owner handed to ShowProgress.
//
// The job reads the requests at the points where it may act on them (while
// it waits for a worker, between files, while it is paused). A request is a
// state, not a queue: the latest pause request counts, a cancel stays.

#include "WorkerWait.h"

#include <QMutex>
#include <QObject>
#include <QWaitCondition>
#include <QtGlobal>

#include <atomic>

class TRunControl : public QObject, public TWaitRequests {
  Q_OBJECT
 public:
  explicit TRunControl(QObject *Parent = nullptr);
  ~TRunControl() override;

  // Any thread.
  void RequestPause(bool Pause);
  // All: also the tasks that follow this one in a batch.
  void RequestCancel(bool All);
  void RequestStopWaiting();

  bool PauseRequested() const override { return FPause.load(); }
  // 0 none, 1 this task, 2 all tasks.
  qint32 CancelRequest() const { return FCancel.load(); }
  // True once after each RequestStopWaiting.
  bool TakeStopWaiting() { return FStopWaiting.exchange(false); }
  // A counter that grows with every request: a waiter compares it to see
  // whether anything changed.
  quint64 Generation() const { return FGeneration.load(); }

  // Blocks at most Ms milliseconds or until a request arrives after
  // Generation Seen. For the job's own thread while it has nothing to do.
  void WaitForRequest(quint64 Seen, int Ms);
  // Delivers the requests posted to this object from the calling thread
  // when it is the object's thread (which may run no event loop).
  void DeliverPosted() override;

 protected:
  bool event(QEvent *Event) override;

 private:
  void Changed();

  std::atomic<bool> FPause{false};
  std::atomic<qint32> FCancel{0};
  std::atomic<bool> FStopWaiting{false};
  std::atomic<quint64> FGeneration{0};
  // PostedJobRequests at the last delivery (the object's thread only).
  quint64 FPostedSeen = 0;
  QMutex FLock;
  QWaitCondition FCond;
};
