/*
 * Runs posted jobs in order on one thread of its own; the destructor blocks until the queue is
 * empty.
 */
#include "PortableDeviceActor.h"

DeviceActor::DeviceActor() : FThread([this] { Run(); }) {}

DeviceActor::~DeviceActor() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Set under the lock, or the worker could miss the wake-up between its test and its sleep, and
    // join would hang.
    FStopping = true;
  }
  FWake.notify_all();
  FThread.join();
}

void DeviceActor::Post(std::function<void()> Job) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FJobs.push_back(std::move(Job));
  }
  FWake.notify_one();
}

void DeviceActor::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
      if (FJobs.empty()) return;  // stopping, and all is done
      job = std::move(FJobs.front());
      FJobs.pop_front();
    }
    // A job that raises anyway ends only itself.
    try {
      job();
    } catch (...) {
    }
  }
}
