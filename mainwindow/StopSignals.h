#pragma once

// SIGINT and SIGTERM while a run of this program lasts ask it to stop, the
// way "Cancel all" of its progress window does: the handler only sets a
// flag; a timer of the thread that waits for the run passes it on.

#include <QTimer>

#include <csignal>
#include <functional>

class TStopSignals {
 public:
  // OnStop is called on the calling thread's event loop, again every 100 ms
  // while the signal stands (the run may not have its control yet).
  explicit TStopSignals(std::function<void()> OnStop);
  ~TStopSignals();
  TStopSignals(const TStopSignals &) = delete;
  TStopSignals &operator=(const TStopSignals &) = delete;

  // A stop signal arrived since the object was made.
  static bool Raised();

 private:
  struct sigaction FOldInt {};
  struct sigaction FOldTerm {};
  QTimer FWatch;
};
