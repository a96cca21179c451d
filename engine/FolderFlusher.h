#pragma once

// Folders whose new names must reach the disk, flushed on a thread of
// their own while the walk goes on: a folder whose replaced copies all
// stand is handed over at its end, and the run takes the answers once the
// entry is complete (nothing it does waits on them before then).

#include <QHash>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

class TFolderFlusher {
 public:
  TFolderFlusher() = default;
  ~TFolderFlusher();
  TFolderFlusher(const TFolderFlusher &) = delete;
  TFolderFlusher &operator=(const TFolderFlusher &) = delete;

  // Queues the flush of Folder: Flush makes it and gives 0 where the folder
  // reached the disk, else the Windows error.
  void Add(const QString &Folder, std::function<int()> Flush);
  // Waits until every flush queued is made; the folders that did not reach
  // the disk since the last call, with their errors.
  QHash<QString, int> Wait();

 private:
  void Serve();

  std::mutex FLock;
  std::condition_variable FWork, FDone;
  std::deque<std::pair<QString, std::function<int()>>> FQueue;
  bool FBusy = false, FClosing = false;
  QHash<QString, int> FFailed;
  std::thread FThread;
};
