/*
 * Carries the calls of a job's thread to a progress sink on the GUI thread through one locked
 * queue. Calls without an answer go through Post, which schedules a single drain for however many
 * calls pile up. Calls with an answer go through Wait, which drains the queue first, so the order
 * holds, and then blocks until the sink has replied. When already on the GUI thread, both run the
 * call directly. A scheduled drain shares ownership of the queue and may therefore outlive the
 * relay.
 */
#include "ProgressRelay.h"

#include <QMutex>
#include <QThread>

#include <vector>

namespace {

// The kinds of calls that may be merged.
enum : int {
  rkOrdered,
  rkSpeed,
  rkTotalAmount,
  rkElapsed,
  rkStepProgress,
  rkStepAmount,
  rkTotalProgress,
  rkTempTotal,
  rkUpdateTotal,
};

}  // namespace

struct TProgressRelay::TQueue {
  QPointer<QObject> Context;
  TProgressSink *Target = nullptr;
  QMutex Lock;
  struct TItem {
    int Kind;
    std::function<void(TProgressSink &)> Call;
  };
  std::vector<TItem> Items;
  bool Posted = false;

  // On the GUI thread: the calls waiting, in order.
  void Drain() {
    std::vector<TItem> items;
    {
      // The items are taken out under the lock but run without it, so a slow call, or one that
      // opens a dialog, does not hold up the job's next Post. Clearing Posted in the same step
      // lets that Post schedule a new drain.
      QMutexLocker lock(&Lock);
      items.swap(Items);
      Posted = false;
    }
    // Once the context is gone, the calls taken out are dropped, because Target may have gone with
    // it.
    if (!Context) return;
    for (TItem &item : items) item.Call(*Target);
  }
  bool OnGuiThread() const { return Context && Context->thread() == QThread::currentThread(); }
};

TProgressRelay::TProgressRelay(QObject *Context, TProgressSink *Target)
    : FQueue(std::make_shared<TQueue>()) {
  FQueue->Context = Context;
  FQueue->Target = Target;
}

TProgressRelay::~TProgressRelay() {
  // An empty call is enough, since Wait drains the queue before running it.
  Wait([](TProgressSink &) {});
}

void TProgressRelay::Post(int Kind, std::function<void(TProgressSink &)> Call) {
  const std::shared_ptr<TQueue> queue = FQueue;
  if (queue->OnGuiThread()) {
    // Calls queued earlier from the other thread go first, or this one would overtake them.
    queue->Drain();
    Call(*queue->Target);
    return;
  }
  QMutexLocker lock(&queue->Lock);
  if (Kind != rkOrdered) {
    // The search runs backwards and stops at the last ordered call. With a prompt, speed "1" and
    // step 10 waiting, speed "2" replaces "1" in its place; had another prompt followed, "2" would
    // be appended after it.
    for (auto it = queue->Items.rbegin(); it != queue->Items.rend() && it->Kind != rkOrdered; ++it)
      if (it->Kind == Kind) {
        it->Call = std::move(Call);
        return;
      }
  }
  queue->Items.push_back({Kind, std::move(Call)});
  // If a drain is already scheduled, it will take this item too.
  if (queue->Posted || !queue->Context) return;
  queue->Posted = true;
  QMetaObject::invokeMethod(
      queue->Context, [queue] { queue->Drain(); }, Qt::QueuedConnection);
}

void TProgressRelay::Wait(const std::function<void(TProgressSink &)> &Call) const {
  const std::shared_ptr<TQueue> queue = FQueue;
  const auto run = [&queue, &Call] {
    queue->Drain();
    // A drained call may have destroyed the context, so it is checked again.
    if (queue->Context) Call(*queue->Target);
  };
  // A blocking queued call to the caller's own thread would deadlock, hence the direct run.
  if (queue->OnGuiThread()) {
    run();
    return;
  }
  if (!queue->Context) return;
  QMetaObject::invokeMethod(queue->Context, run, Qt::BlockingQueuedConnection);
}

void TProgressRelay::RefreshFlags() const {
  if (FFlagsAge.isValid() && FFlagsAge.elapsed() < 50) return;
  Wait([this](TProgressSink &S) {
    FStopped = S.Stopped();
    FPaused = S.Paused();
    FMinimized = S.Minimized();
  });
  FFlagsAge.start();
}

void TProgressRelay::ShowProgress(QObject *Owner, const QString &Task, const QString &Desc,
                                  const QString &Dest, TProgressOptions AOptions,
                                  qint32 SelectedAction, bool Quiet, bool Swapped) {
  Wait([&](TProgressSink &S) {
    S.ShowProgress(Owner, Task, Desc, Dest, AOptions, SelectedAction, Quiet, Swapped);
  });
  // Flags cached from an earlier run could be up to 50 ms old and report this one as stopped.
  FFlagsAge.invalidate();
}

qint32 TProgressRelay::ShowStatus(TResultStatus Mode, const QString &Hint, const QString &AStatus1,
                                  const QString &AStatus2, quint32 AColor, qint32 WaitRule) {
  qint32 r = 0;
  Wait([&](TProgressSink &S) {
    r = S.ShowStatus(Mode, Hint, AStatus1, AStatus2, AColor, WaitRule);
  });
  return r;
}

qint32 TProgressRelay::Terminate() {
  qint32 r = 0;
  Wait([&](TProgressSink &S) { r = S.Terminate(); });
  return r;
}

void TProgressRelay::CloseStatus() {
  Post(rkOrdered, [](TProgressSink &S) { S.CloseStatus(); });
}

bool TProgressRelay::Confirm(const QString &Msg) {
  bool r = false;
  Wait([&](TProgressSink &S) { r = S.Confirm(Msg); });
  return r;
}

void TProgressRelay::ShowError(const QString &Msg) {
  Wait([&](TProgressSink &S) { S.ShowError(Msg); });
}

qint32 TProgressRelay::GetPassword(const QString &Title, const QString &Prompt, bool Skip,
                                   QByteArray &Pwd) {
  // Stays pwCancel when the context is gone: with nobody to ask, the request counts as cancelled.
  qint32 r = pwCancel;
  Wait([&](TProgressSink &S) { r = S.GetPassword(Title, Prompt, Skip, Pwd); });
  return r;
}

qint32 TProgressRelay::GetPassword(const QString &Title, const QString &Prompt, bool Skip, bool Enc,
                                   QByteArray &Pwd, qint32 &EncMode) {
  qint32 r = pwCancel;
  Wait([&](TProgressSink &S) { r = S.GetPassword(Title, Prompt, Skip, Enc, Pwd, EncMode); });
  return r;
}

qint32 TProgressRelay::LockStatus() const { return FLockStatus; }

void TProgressRelay::SetLockStatus(qint32 Value) {
  FLockStatus = Value;
  Post(rkOrdered, [Value](TProgressSink &S) { S.SetLockStatus(Value); });
}

QString TProgressRelay::TaskDescription() const {
  QString r;
  Wait([&](TProgressSink &S) { r = S.TaskDescription(); });
  return r;
}

bool TProgressRelay::Stopped() const {
  RefreshFlags();
  return FStopped;
}

bool TProgressRelay::Paused() const {
  RefreshFlags();
  return FPaused;
}

bool TProgressRelay::Minimized() const {
  RefreshFlags();
  return FMinimized;
}

// The capture copies Value even where Type is a const reference, so the call can run after the
// job's own string has changed or gone.
#define CV_RELAY(Kind, Method, Type)                            \
  void TProgressRelay::Method(Type Value) {                     \
    Post(Kind, [Value](TProgressSink &S) { S.Method(Value); }); \
  }

CV_RELAY(rkOrdered, SetTitel, const QString &)
CV_RELAY(rkOrdered, SetDescription, const QString &)
CV_RELAY(rkOrdered, SetDestination, const QString &)
CV_RELAY(rkOrdered, SetPrompt, const QString &)
CV_RELAY(rkOrdered, SetActionHint, const QString &)
CV_RELAY(rkOrdered, SetSourceType, TSourceSelection)
CV_RELAY(rkOrdered, SetAction, TFileAction)
CV_RELAY(rkSpeed, SetSpeed, const QString &)
CV_RELAY(rkTotalAmount, SetTotalAmount, const QString &)
CV_RELAY(rkElapsed, SetElapsedTime, qint64)
CV_RELAY(rkStepProgress, SetStepProgress, qint32)
CV_RELAY(rkStepAmount, SetStepAmount, qint64)
CV_RELAY(rkTotalProgress, SetTotalProgress, qint32)
CV_RELAY(rkTempTotal, SetTempTotalProgress, qint32)
CV_RELAY(rkOrdered, SetPauseEnabled, bool)
CV_RELAY(rkUpdateTotal, UpdateTotalProgress, qint32)

#undef CV_RELAY

qint32 TProgressRelay::StepStyle() const { return FStepStyle; }

void TProgressRelay::SetStepStyle(qint32 Value) {
  FStepStyle = Value;
  Post(rkOrdered, [Value](TProgressSink &S) { S.SetStepStyle(Value); });
}

void TProgressRelay::UpdatePrompt(TSourceSelection ASource, const QString &AHint,
                                  const QString &APrompt, qint64 FileSize) {
  Post(rkOrdered, [=](TProgressSink &S) { S.UpdatePrompt(ASource, AHint, APrompt, FileSize); });
}

void TProgressRelay::WriteStatus(qint32 Index, const QString &AText) {
  Post(rkOrdered, [=](TProgressSink &S) { S.WriteStatus(Index, AText); });
}

void TProgressRelay::UpdateView() {
  Post(rkOrdered, [](TProgressSink &S) { S.UpdateView(); });
}
