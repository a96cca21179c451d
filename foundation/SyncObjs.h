#pragma once

#include <condition_variable>
#include <mutex>

// A manual-reset event: signalled it lets every waiter through until it is
// reset. The copy workers hold their pause in one: the GUI thread resets it
// to pause and sets it to resume; the block loops wait on it.
class TEvent {
 public:
  explicit TEvent(bool InitialState = true) : FSignalled(InitialState) {}
  TEvent(const TEvent &) = delete;
  TEvent &operator=(const TEvent &) = delete;

  void SetEvent() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FSignalled = true;
    }
    FCond.notify_all();
  }
  void ResetEvent() {
    std::lock_guard<std::mutex> lock(FMutex);
    FSignalled = false;
  }
  bool Signalled() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FSignalled;
  }
  // Waits until the event is signalled.
  void WaitFor() {
    std::unique_lock<std::mutex> lock(FMutex);
    FCond.wait(lock, [this] { return FSignalled; });
  }
  // Waits at most Ms milliseconds; true when signalled.
  bool WaitFor(int Ms) {
    std::unique_lock<std::mutex> lock(FMutex);
    return FCond.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FSignalled; });
  }

 private:
  mutable std::mutex FMutex;
  std::condition_variable FCond;
  bool FSignalled;
};
