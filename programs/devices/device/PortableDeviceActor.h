#pragma once

// The device thread: every call into a device back end runs here, one after
// the other, because libmtp's handles must not be used from two threads.
// Callers on other threads hand it a job and wait for its result (Call), or
// queue a job without waiting (Post: the transfers of device streams).

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

class DeviceActor {
 public:
  DeviceActor();
  // Runs the jobs still queued, then ends the thread.
  ~DeviceActor();
  DeviceActor(const DeviceActor &) = delete;
  DeviceActor &operator=(const DeviceActor &) = delete;

  // Runs Job on the device thread and returns its result; an exception of
  // the job is raised here. On the device thread itself it runs at once.
  template <class F>
  std::invoke_result_t<F> Call(F &&Job) {
    using R = std::invoke_result_t<F>;
    if (OnDeviceThread()) return Job();
    // Shared with the job: the device thread may still be leaving it when
    // the result is already here.
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(Job));
    std::future<R> result = task->get_future();
    Post([task] { (*task)(); });
    return result.get();
  }
  // Queues Job; it must not raise.
  void Post(std::function<void()> Job);
  bool OnDeviceThread() const { return std::this_thread::get_id() == FThread.get_id(); }

 private:
  void Run();
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FJobs;
  bool FStopping = false;
  std::thread FThread;  // last: starts once the rest is there
};
