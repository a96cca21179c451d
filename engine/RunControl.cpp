#include "RunControl.h"

#include "ProgressSink.h"

#include <QCoreApplication>
#include <QThread>

TRunControl::TRunControl(QObject *Parent) : QObject(Parent) {}

TRunControl::~TRunControl() = default;

void TRunControl::RequestPause(bool Pause) {
  FPause.store(Pause);
  Changed();
}

void TRunControl::RequestCancel(bool All) {
  // "All" never turns back into the current task only.
  qint32 expected = FCancel.load();
  const qint32 wanted = All ? 2 : 1;
  while (expected < wanted && !FCancel.compare_exchange_weak(expected, wanted)) {
  }
  // A paused job must run on to see the cancel.
  FPause.store(false);
  Changed();
}

void TRunControl::RequestStopWaiting() {
  FStopWaiting.store(true);
  Changed();
}

void TRunControl::Changed() {
  QMutexLocker lock(&FLock);
  ++FGeneration;
  FCond.wakeAll();
}

void TRunControl::WaitForRequest(quint64 Seen, int Ms) {
  QMutexLocker lock(&FLock);
  if (FGeneration.load() != Seen) return;
  FCond.wait(&FLock, QDeadlineTimer(Ms));
}

void TRunControl::DeliverPosted() {
  // Requests reach this object only through PostJobRequest: nothing new
  // was posted since the last delivery, nothing is waiting.
  const quint64 posted = PostedJobRequests();
  if (posted == FPostedSeen || thread() != QThread::currentThread()) return;
  // Taken before the delivery: a request posted meanwhile is seen next time.
  FPostedSeen = posted;
  QCoreApplication::sendPostedEvents(this, 0);
}

bool TRunControl::event(QEvent *Event) {
  TJobRequest request;
  if (!TJobRequestEvent::IsJobRequest(Event->type(), &request)) return QObject::event(Event);
  const qint32 param = static_cast<TJobRequestEvent *>(Event)->WParam();
  switch (request) {
    case TJobRequest::Pause: RequestPause(param != 0); break;
    case TJobRequest::Cancel: RequestCancel(param != 0); break;
    case TJobRequest::StopWaiting:
      if (param != 0) RequestStopWaiting();
      break;
    case TJobRequest::Minimize: break;  // the window's own business
  }
  return true;
}
