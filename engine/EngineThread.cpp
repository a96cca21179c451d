#include "EngineThread.h"

#include "AesLib.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <memory>

void RunOnEngineThread(const std::function<void()> &Work) {
  std::unique_ptr<QThread> thread(QThread::create([&Work] {
    try {
      Work();
    } catch (...) {
      // The work reports its own failures; nothing crosses the thread.
    }
    // Before the wait below ends: the program may end right after it.
    ReleaseThreadCryptoState();
  }));
  thread->setObjectName(QStringLiteral("CvEngine"));
  QCoreApplication *app = QCoreApplication::instance();
  const bool mainThread = app && QThread::currentThread() == app->thread();
  QEventLoop loop;
  if (mainThread)
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
  thread->start();
  if (mainThread) loop.exec();
  thread->wait();
}
