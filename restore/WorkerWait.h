#pragma once

// Running one copy worker of a restore, verify or clean-up run to its end
// on the run's thread: the run's pause and cancel requests (and its own
// stop condition) reach the worker while the run waits.

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TCopyThread;
class TRunControl;

// Whether the calling thread may do the small work of copy workers itself
// (TInlineSmallWork): any thread but the GUI thread of a program with windows.
bool MayRunSmallWorkInline();

// How many copies a run starts on worker threads ahead of the one it waits
// for (and reports): up to four, no more than the processors there are.
int CopiesAhead();

// Starts Thread and waits for it; Tick is called between the waits (about
// every 20 ms). The worker's result code, and its system text in ErrMsg
// when the code is not 0.
int RunCopyWorker(TCopyThread &Thread, TRunControl *Control, const std::function<bool()> &Stopped,
                  const std::function<void()> &Tick, QString &ErrMsg);

// A few threads of a run's own that restore (or compare) the files handed
// to them, in the order given, each file on one thread from start to end:
// several files are done at once, and a thread goes on to the next file
// without a hand-over (and a wake-up) per file, which on a busy machine
// costs more than a small file. The threads start with the first file and
// end with the crew. All calls on the owner's thread.
class TCopyCrew {
 public:
  explicit TCopyCrew(int Threads) : FSize(Threads) {}
  ~TCopyCrew();
  TCopyCrew(const TCopyCrew &) = delete;
  TCopyCrew &operator=(const TCopyCrew &) = delete;
  // Work is deferred (TWorkerThread::Defer) and run by the next free
  // thread; the owner waits for it as for any worker (WaitFor, Done).
  void Add(TCopyThread *Work);
  // The work that no thread has begun is taken back and abandoned: it never
  // runs. Work that runs goes on (cancel it, and wait for it).
  void AbandonWaiting();

 private:
  void Serve();
  int FSize;
  std::mutex FLock;
  std::condition_variable FWork;
  std::deque<TCopyThread *> FQueue;
  bool FClosing = false;
  std::vector<std::thread> FThreads;
};
