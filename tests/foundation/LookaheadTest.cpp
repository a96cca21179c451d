#include "Lookahead.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <atomic>
#include <stdexcept>
#include <vector>

// Every entry is either the thread's (its result there when Take says so)
// or the caller's own; only the entry where both meet may be done twice.
TEST(Lookahead, EachEntryTheThreadsOrTheCallers) {
  constexpr qsizetype Count = 5000;
  std::vector<qsizetype> results(Count, -1);
  std::atomic<int> looked{0};
  TLookahead ahead;
  for (const bool settled : {true, false, false}) {
    TLookahead::SettleEachBatch(settled);
    const auto reset = qScopeGuard([] { TLookahead::SettleEachBatch(false); });
    std::fill(results.begin(), results.end(), -1);
    looked = 0;
    ahead.Start(Count, [&](qsizetype i) {
      results[size_t(i)] = i * 3;
      ++looked;
    });
    ASSERT_TRUE(ahead.Active());
    int own = 0;
    for (qsizetype i = 0; i < Count; ++i) {
      if (ahead.Take(i))
        EXPECT_EQ(results[size_t(i)], i * 3) << i;
      else
        ++own;
    }
    ahead.Drop();
    EXPECT_FALSE(ahead.Active());
    if (settled) {
      EXPECT_EQ(own, 0);
    }
    EXPECT_LE(own + looked, Count + 1);
    EXPECT_GE(own + looked, Count);
  }
}

TEST(Lookahead, NoAnswerOutsideABatch) {
  TLookahead ahead;
  EXPECT_FALSE(ahead.Take(0));  // no batch yet
  std::vector<int> done(10, 0);
  TLookahead::SettleEachBatch(true);
  const auto reset = qScopeGuard([] { TLookahead::SettleEachBatch(false); });
  ahead.Start(10, [&](qsizetype i) { done[size_t(i)] = 1; });
  EXPECT_FALSE(ahead.Take(-1));
  EXPECT_FALSE(ahead.Take(10));
  EXPECT_TRUE(ahead.Take(9));
  ahead.Drop();
  EXPECT_FALSE(ahead.Take(0));  // dropped

  // A batch whose lookups fail leaves them to the caller.
  ahead.Start(3, [](qsizetype i) {
    if (i == 1) throw std::runtime_error("no");
  });
  EXPECT_TRUE(ahead.Take(0));
  EXPECT_FALSE(ahead.Take(1));
  EXPECT_TRUE(ahead.Take(2));

  // A batch started over one still running; the last one is left running
  // for the destructor to end.
  TLookahead::SettleEachBatch(false);
  ahead.Start(100000, [](qsizetype) {});
  ahead.Start(100000, [](qsizetype) {});
}
