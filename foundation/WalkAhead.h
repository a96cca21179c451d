#pragma once

// Work on the folders a depth-first walk enters next, done ahead by a few
// threads of their own: while the walk is in one folder, the threads list
// the folders it comes to next and look their files up, so that most
// folders are ready when the walk enters them.
//
// The work comes in batches of pieces, one piece per folder, each batch
// the subfolders of one folder in the order the walk enters them. The walk
// pushes the batch of a folder it has listed itself; a piece a thread has
// done brings the batch of its own subfolders, which the threads may begin
// at once. Every piece has its place in the walk, its key: the indexes of
// the pieces that lead to it. The threads always begin the piece nobody
// began that comes first in the walk's order (a folder's subfolders come
// right after it, before its next sibling), so they keep just ahead of the
// walk, however deep or flat the tree.
//
// A piece the walk reaches (Take) is the thread's when the thread is done
// with it: the walk then owns the batch of its subfolders too. One nobody
// began is the walk's own, and so is one a thread is still in after a short
// wait (a thread that lost its processor may not come back for long): what
// such a thread writes is not read. When the walk is
// done with a folder, it pops the folder's batch: the pieces nobody began
// are dropped, with the batches the pieces done brought, and Pop returns
// once no thread is in any of them, so that their storage may go.
//
// Look(i) writes its results where the caller reads them after Take gave
// true; it tells their weight (the entries they hold, say) and the batch
// that follows from the piece. The threads stop beginning pieces while
// those done and not taken yet are MaxDone or weigh MaxWeight in all, which
// bounds the memory held ahead. Look must not throw (a piece that throws
// is the walk's own).

#include <QtGlobal>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// What a piece gives back: its weight, and the batch of the pieces that
// follow from it (Children of them, done by Look), if any.
struct TWalkPiece {
  qsizetype Weight = 0;
  qsizetype Children = 0;
  std::function<TWalkPiece(qsizetype)> Look;
};

// A piece's place in the walk.
using TWalkKey = std::vector<quint32>;

class TWalkAhead {
 public:
  explicit TWalkAhead(int Threads, qsizetype MaxDone = 64, qsizetype MaxWeight = 32768);
  // Ends the threads (after the pieces they are in).
  ~TWalkAhead();
  TWalkAhead(const TWalkAhead &) = delete;
  TWalkAhead &operator=(const TWalkAhead &) = delete;

  // A batch of Count pieces that follow from the piece at Key (the folder
  // the walk is in; empty for the walk's first folder); its id (never 0).
  quint64 Push(const TWalkKey &Key, qsizetype Count, std::function<TWalkPiece(qsizetype)> Look);
  // True when a thread did Look(Index) of the batch; Children then gets the
  // batch that followed from it (0 when none), the caller's to pop. False
  // when the piece is the caller's own (see above; also for an unknown
  // batch or index). Each piece is taken once.
  bool Take(quint64 Batch, qsizetype Index, quint64 *Children = nullptr);
  // Drops the batch and those that followed from its pieces nobody took;
  // returns when no thread is in any of them.
  void Pop(quint64 Batch);
  // For tests: Push and Take return only when the threads have nothing
  // more to begin (every piece they may begin is done).
  static void SettleEachBatch(bool On);
  static bool Settling();

 private:
  enum State : quint8 { Free, Looking, Done, Left };
  struct Batch {
    quint64 Id = 0;
    TWalkKey Key;
    std::function<TWalkPiece(qsizetype)> Look;
    std::vector<State> States;
    std::vector<qsizetype> Weights;
    std::vector<quint64> Children;  // of the pieces done and not taken
    qsizetype Next = 0;             // the first piece no thread has begun
    int Busy = 0;                   // threads in a piece of the batch
    bool Dropped = false;           // being popped
  };
  void Run();
  // Called under FLock from here on. The batch with the piece that comes
  // first in the walk's order among those nobody began; null when there is
  // none or the bounds hold the threads back.
  Batch *NextWork();
  Batch *Find(quint64 Id);
  quint64 Add(TWalkKey Key, qsizetype Count, std::function<TWalkPiece(qsizetype)> Look);
  bool Bounded() const;
  // Wakes a sleeping thread when there is work it may begin.
  void WakeForWork();
  // For tests: until the threads have nothing more to begin.
  void WaitSettled(std::unique_lock<std::mutex> &Lock);

  const int FSize;
  const qsizetype FMaxDone;
  const qsizetype FMaxWeight;
  std::mutex FLock;
  std::condition_variable FWork;  // the threads wait for work
  std::condition_variable FIdle;  // the walk waits for threads to leave
  // Guarded by FLock as everything below.
  std::vector<std::unique_ptr<Batch>> FBatches;
  quint64 FLastId = 0;
  qsizetype FDone = 0;    // pieces done and not taken
  qsizetype FWeight = 0;  // their weight
  int FBusy = 0;          // threads in a piece
  int FSleeping = 0;      // threads waiting for work
  int FWalkWaiting = 0;   // the walk waits on FIdle
  bool FQuit = false;
  std::vector<std::thread> FThreads;
};
