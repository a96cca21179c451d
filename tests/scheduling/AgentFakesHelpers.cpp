/*
 * Runs the fake clock's queued callbacks: both ways of moving time repeat one step, which takes
 * the earliest due entry, or the first queued among equals.
 */
#include "AgentFakes.h"

#include <algorithm>

void FakeClock::After(qint64 ms, QObject *context, std::function<void()> fn) {
  FPending.push_back(
      {FNow.toMSecsSinceEpoch() + qMax<qint64>(0, ms), FOrder++, context, std::move(fn)});
}

bool FakeClock::RunNextDue(qint64 until, bool setTime) {
  auto next = FPending.end();
  for (auto it = FPending.begin(); it != FPending.end(); ++it)
    if (it->Due <= until && (next == FPending.end() || it->Due < next->Due ||
                             (it->Due == next->Due && it->Order < next->Order)))
      next = it;
  if (next == FPending.end()) return false;
  // Taken out before it runs, because the callback may call After, which can move the vector's
  // elements.
  Pending p = std::move(*next);
  FPending.erase(next);
  if (setTime && p.Due > FNow.toMSecsSinceEpoch()) FNow = QDateTime::fromMSecsSinceEpoch(p.Due);
  if (p.Context) p.Fn();
  return true;
}

void FakeClock::Advance(qint64 ms) {
  const qint64 until = FNow.toMSecsSinceEpoch() + ms;
  // A callback queued meanwhile runs too if due by then.
  while (RunNextDue(until, true)) {
  }
  FNow = QDateTime::fromMSecsSinceEpoch(until);
}

void FakeClock::Jump(const QDateTime &to) {
  FNow = to;
  emit Jumped();
  while (RunNextDue(FNow.toMSecsSinceEpoch(), false)) {
  }
}
