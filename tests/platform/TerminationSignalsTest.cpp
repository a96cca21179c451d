// SIGTERM and SIGHUP reach the event loop instead of ending the process.

#include "TerminationSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

TEST(TerminationSignals, ArriveAsEventsOfTheEventLoop) {
  // Must exist before the signals are raised, since their default action would end the test
  // process.
  TTerminationSignals signals_;
  ASSERT_TRUE(signals_.Active());
  QList<int> received;
  QObject::connect(&signals_, &TTerminationSignals::Terminated,
                   [&](int Signal) { received << Signal; });
  // Both are raised before the loop runs, so they have to be kept and delivered in this order.
  std::raise(SIGTERM);
  std::raise(SIGHUP);
  QElapsedTimer clock;
  clock.start();
  while (received.size() < 2 && clock.elapsed() < 5000) QCoreApplication::processEvents();
  EXPECT_EQ(received, QList<int>({SIGTERM, SIGHUP}));
}
