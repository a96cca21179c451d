/*
 * Turns SIGINT and SIGTERM into calls of OnStop. The handler stores the signal number in one
 * process-wide atomic, a timer polls it, and the destructor puts back the handlers that the
 * constructor saved.
 */
#include "StopSignals.h"

#include <QCoreApplication>

#include <atomic>

namespace {

std::atomic<int> gStopSignal{0};

extern "C" void OnStopSignal(int Signal) { gStopSignal.store(Signal); }

}  // namespace

TStopSignals::TStopSignals(std::function<void()> OnStop) {
  gStopSignal.store(0);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &FOldInt);
  sigaction(SIGTERM, &action, &FOldTerm);
  FWatch.setInterval(100);
  QObject::connect(&FWatch, &QTimer::timeout, [OnStop = std::move(OnStop)] {
    if (Raised() && OnStop) OnStop();
  });
  // A timer needs an event loop. Without an application object OnStop is not called, but Raised()
  // still reports the signal.
  if (QCoreApplication::instance()) FWatch.start();
}

TStopSignals::~TStopSignals() {
  FWatch.stop();
  sigaction(SIGINT, &FOldInt, nullptr);
  sigaction(SIGTERM, &FOldTerm, nullptr);
}

bool TStopSignals::Raised() { return gStopSignal.load() != 0; }
