#pragma once

// Folders whose new names must reach the disk, flushed on a thread of
// their own while the walk goes on: a folder whose replaced copies all
// stand is handed over at its end, and the run takes the answers once the
// entry is complete (nothing it does waits on them before then).

#include <QSet>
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

  // Queues the flush of Folder: Flush makes it and tells whether the
  // folder reached the disk.
  void Add(const QString &Folder, std::function<bool()> Flush);
  // Waits until every flush queued is made; the folders that did not reach
  // the disk since the last call.
  QSet<QString> Wait();

 private:
  void Serve();

  std::mutex FLock;
  std::condition_variable FWork, FDone;
  std::deque<std::pair<QString, std::function<bool()>>> FQueue;
  bool FBusy = false, FClosing = false;
  QSet<QString> FFailed;
  std::thread FThread;
};
