#include "WalkAhead.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A tree of folders as a walk sees them: each node's result is written by
// whoever looks it up (a thread of TWalkAhead or the walk itself).
struct Node {
  QString Name;
  std::vector<std::unique_ptr<Node>> Children;
  std::atomic<int> Looked{0};  // times a thread looked it up
  QString Result;              // written by the thread that looked it up
};

std::unique_ptr<Node> MakeTree(const QString &Name, int Depth, int Fanout) {
  auto n = std::make_unique<Node>();
  n->Name = Name;
  if (Depth > 0)
    for (int i = 0; i < Fanout - (Depth % 2); ++i)
      n->Children.push_back(MakeTree(Name + u'/' + QString::number(i), Depth - 1, Fanout));
  return n;
}

// The walk's order of the folders below N (N itself not included).
void PreOrder(const Node &N, std::vector<QString> &Out) {
  for (const auto &c : N.Children) {
    Out.push_back(c->Name);
    PreOrder(*c, Out);
  }
}

struct Log {
  std::mutex Lock;
  std::vector<QString> Order;  // in the order the threads began them
};

TWalkPiece LookNode(Node &N, Log &L) {
  {
    std::lock_guard<std::mutex> lock(L.Lock);
    L.Order.push_back(N.Name);
  }
  ++N.Looked;
  N.Result = QStringLiteral("looked ") + N.Name;
  TWalkPiece piece;
  piece.Weight = 1;
  if (!N.Children.empty()) {
    piece.Children = qsizetype(N.Children.size());
    Node *n = &N;
    piece.Look = [n, &L](qsizetype I) { return LookNode(*n->Children[size_t(I)], L); };
  }
  return piece;
}

struct WalkCounts {
  int Taken = 0;  // nodes whose result came from a thread
  int Own = 0;    // nodes the walk looked up itself
  std::vector<QString> Visited;
};

// A depth-first walk below N that takes each subfolder from the threads
// where they have it, as the backup walk does; Batch holds N's children
// (0: the walk pushes them itself).
void Walk(TWalkAhead &Ahead, Node &N, const TWalkKey &Key, quint64 Batch, Log &L,
          WalkCounts &Counts) {
  if (!Batch && !N.Children.empty()) {
    Node *n = &N;
    Batch = Ahead.Push(Key, qsizetype(N.Children.size()),
                       [n, &L](qsizetype I) { return LookNode(*n->Children[size_t(I)], L); });
  }
  for (size_t i = 0; i < N.Children.size(); ++i) {
    Node &c = *N.Children[i];
    quint64 children = 0;
    if (Ahead.Take(Batch, qsizetype(i), &children)) {
      ++Counts.Taken;
      EXPECT_EQ(c.Result, QStringLiteral("looked ") + c.Name);
      EXPECT_EQ(children != 0, !c.Children.empty()) << qPrintable(c.Name);
    } else {
      ++Counts.Own;
      EXPECT_EQ(children, 0u);
    }
    Counts.Visited.push_back(c.Name);
    TWalkKey key = Key;
    key.push_back(quint32(i));
    Walk(Ahead, c, key, children, L, Counts);
  }
  if (Batch) Ahead.Pop(Batch);
}

}  // namespace

// Every folder is visited once, in the walk's order; each is the threads'
// (with its result and the batch of its subfolders) or the walk's own; a
// settled walk takes every folder from the threads, which begin them in the
// walk's order, however deep or flat the tree.
TEST(WalkAhead, EachFolderTheThreadsOrTheWalks) {
  for (const bool settled : {true, false}) {
    for (const int threads : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << (settled ? "settled" : "free") << ", " << threads);
      TWalkAhead::SettleEachBatch(settled);
      const auto reset = qScopeGuard([] { TWalkAhead::SettleEachBatch(false); });
      auto root = MakeTree(QStringLiteral("r"), 5, 4);
      std::vector<QString> order;
      PreOrder(*root, order);
      Log log;
      WalkCounts counts;
      {
        TWalkAhead ahead(threads, settled ? 1000 : 8, 1 << 20);
        Walk(ahead, *root, {}, 0, log, counts);
      }
      EXPECT_EQ(counts.Visited, order);
      EXPECT_EQ(counts.Taken + counts.Own, int(order.size()));
      if (settled) {
        EXPECT_EQ(counts.Own, 0);
        if (threads == 1) {
          EXPECT_EQ(log.Order, order);
        }
      }
      // A folder is looked up by one thread at most.
      std::vector<Node *> stack{root.get()};
      while (!stack.empty()) {
        Node *n = stack.back();
        stack.pop_back();
        EXPECT_LE(n->Looked.load(), 1) << qPrintable(n->Name);
        for (auto &c : n->Children) stack.push_back(c.get());
      }
    }
  }
}

// With the bounds reached the threads begin nothing more until the walk
// takes what they did; the first pieces in the walk's order are done.
TEST(WalkAhead, BoundsHoldTheThreadsBack) {
  TWalkAhead::SettleEachBatch(true);
  const auto reset = qScopeGuard([] { TWalkAhead::SettleEachBatch(false); });
  auto root = MakeTree(QStringLiteral("r"), 3, 3);
  std::vector<QString> order;
  PreOrder(*root, order);
  Log log;
  TWalkAhead ahead(1, 3, 1 << 20);
  Node *r = root.get();
  const quint64 batch = ahead.Push({}, qsizetype(r->Children.size()), [r, &log](qsizetype I) {
    return LookNode(*r->Children[size_t(I)], log);
  });
  EXPECT_EQ(log.Order, std::vector<QString>(order.begin(), order.begin() + 3));
  // The weight bound too: one piece that weighs it all.
  TWalkAhead heavy(1, 100, 1);
  Log heavyLog;
  const quint64 b2 = heavy.Push({}, 3, [&heavyLog, r](qsizetype I) {
    TWalkPiece p = LookNode(*r->Children[size_t(I)], heavyLog);
    p.Children = 0;
    return p;
  });
  EXPECT_EQ(heavyLog.Order.size(), 1u);
  quint64 children = 0;
  EXPECT_TRUE(heavy.Take(b2, 0, &children));
  EXPECT_EQ(heavyLog.Order.size(), 2u);
  heavy.Pop(b2);
  ahead.Pop(batch);
}

// A batch that is popped drops what nobody began, and waits for the piece a
// thread is in; a piece that throws is the walk's own; unknown batches and
// indexes are nobody's.
TEST(WalkAhead, PopWaitsAndDropsAndFailuresAreTheWalks) {
  TWalkAhead ahead(1, 100, 1 << 20);
  EXPECT_FALSE(ahead.Take(12345, 0));
  std::mutex m;
  std::condition_variable cv;
  bool inside = false, release = false;
  std::atomic<int> looked{0};
  std::atomic<bool> popped{false};
  const quint64 batch = ahead.Push({}, 5, [&](qsizetype I) -> TWalkPiece {
    if (I == 0) {
      std::unique_lock<std::mutex> lock(m);
      inside = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
      // Pop waits until this piece is over.
      EXPECT_FALSE(popped.load());
    }
    ++looked;
    return {1, 0, {}};
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return inside; });
  }
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> lock(m);
    release = true;
    cv.notify_all();
  });
  ahead.Pop(batch);
  popped = true;
  releaser.join();
  EXPECT_EQ(looked.load(), 1);  // the others were never begun
  EXPECT_FALSE(ahead.Take(batch, 1));

  TWalkAhead::SettleEachBatch(true);
  const auto reset = qScopeGuard([] { TWalkAhead::SettleEachBatch(false); });
  const quint64 failing = ahead.Push({}, 3, [](qsizetype I) -> TWalkPiece {
    if (I == 1) throw std::runtime_error("no");
    return {1, 0, {}};
  });
  EXPECT_TRUE(ahead.Take(failing, 0));
  EXPECT_FALSE(ahead.Take(failing, 1));
  EXPECT_TRUE(ahead.Take(failing, 2));
  EXPECT_FALSE(ahead.Take(failing, 3));
  EXPECT_FALSE(ahead.Take(failing, -1));
  ahead.Pop(failing);
}
