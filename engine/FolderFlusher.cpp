/*
 * Folder flushes queued by Add run one at a time, in order, on a single thread that the first Add
 * starts; the queue, the flags and the failures are shared under FLock, which Serve releases while
 * a flush runs.
 */
#include "FolderFlusher.h"

TFolderFlusher::~TFolderFlusher() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FClosing = true;
  }
  FWork.notify_all();
  // What is queued is still flushed: the thread ends with an empty queue.
  if (FThread.joinable()) FThread.join();
}

void TFolderFlusher::Add(const QString &Folder, std::function<int()> Flush) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.emplace_back(Folder, std::move(Flush));
    if (!FThread.joinable()) FThread = std::thread([this] { Serve(); });
  }
  FWork.notify_one();
}

QHash<QString, int> TFolderFlusher::Wait() {
  std::unique_lock<std::mutex> lock(FLock);
  // FBusy covers the flush already taken off the queue: with an empty queue alone, Wait could
  // return before that flush's error is recorded.
  FDone.wait(lock, [this] { return FQueue.empty() && !FBusy; });
  return std::exchange(FFailed, {});
}

void TFolderFlusher::Serve() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FWork.wait(lock, [this] { return FClosing || !FQueue.empty(); });
    if (FQueue.empty()) return;
    auto [folder, flush] = std::move(FQueue.front());
    FQueue.pop_front();
    FBusy = true;
    lock.unlock();
    const int err = flush();
    lock.lock();
    FBusy = false;
    if (err != 0) FFailed.insert(folder, err);
    if (FQueue.empty()) FDone.notify_all();
  }
}
