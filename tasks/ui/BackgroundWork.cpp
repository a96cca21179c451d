#include "BackgroundWork.h"

#include "StatusWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

int RunningWork = 0;  // nested waits of the GUI thread

}  // namespace

bool BackgroundWorkRunning() { return RunningWork > 0; }

void TStatusProgress::WriteStatus(qint32 Index, const QString &AText) {
  QMutexLocker lock(&FLock);
  (Index == 1 ? FStatus : FInfo) = AText;
  FChanged = true;
}

bool TStatusProgress::TakeLines(QString &Status, QString &Info) {
  QMutexLocker lock(&FLock);
  if (!FChanged) return false;
  FChanged = false;
  Status = FStatus;
  Info = FInfo;
  return true;
}

void RunWithStatus(QWidget *Owner, bool ShowStatus, const QString &Title, const QString &Status,
                   bool AllowBreak, const std::function<void(TProgressSink &Progress)> &Work) {
  ++RunningWork;
  const auto done = qScopeGuard([] { --RunningWork; });
  TStatusProgress progress;
  TStatusWindow *window = ShowStatus ? StatusWindow() : nullptr;
  const bool wasEnabled = Owner && Owner->isEnabled();
  // Disabling the window takes the focus from its control; it goes back.
  // The control is the window's own focus, which it keeps while another
  // window is active (the application's focus is then elsewhere or none).
  const QPointer<QWidget> focused =
      Owner ? Owner->window()->focusWidget() : QApplication::focusWidget();
  if (Owner) Owner->setEnabled(false);
  // Short work shows no window: it would only flicker.
  QTimer show;
  show.setSingleShot(true);
  show.setInterval(StatusWindowDelay);
  QObject::connect(&show, &QTimer::timeout, [&] {
    // The window informs; it does not take the focus from the editor.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->ShowStatus(QPoint(), Title, Status, AllowBreak, 10);
  });

  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    // Nothing may leave the thread: an error ends the work, not the program.
    try {
      Work(progress);
    } catch (...) {
    }
  }));
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit,
                   Qt::QueuedConnection);
  QTimer poll;
  poll.setInterval(100);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!window || !window->isVisible()) return;
    if (window->Stopped) progress.RequestStop();
    QString status, info;
    if (progress.TakeLines(status, info)) {
      if (!status.isEmpty()) window->SetStatus(status);
      window->SetInfo(info);
    }
  });
  poll.start();
  if (window) show.start();
  worker->start();
  // The worker may be done before the loop runs; then the queued quit is
  // already on its way.
  if (!worker->isFinished()) loop.exec();
  worker->wait();
  poll.stop();
  show.stop();
  if (window && window->isVisible()) window->hide();
  if (Owner) Owner->setEnabled(wasEnabled);
  if (focused && Owner && Owner->isAncestorOf(focused) && focused->isEnabled() &&
      focused->isVisible())
    focused->setFocus(Qt::OtherFocusReason);
}
