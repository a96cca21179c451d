/*
 * Sends requests to running instances and checks both the answer and what is left afterwards. An
 * instance is known by a name, and a lock tells which process holds it. The main program is played
 * by a separate process of the harness, while the watchdog is a channel held by the test itself.
 * In that second case the sender needs its own thread, because the test's thread has to process
 * events for the request to be answered.
 */
#include "CompanionRequests.h"

#include "CompanionHarness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// Sends from another thread while this one serves the channel.
bool SendServed(const std::function<bool(QString *)> &Send, QString *Error) {
  // -1 means that the sender is still waiting, 0 that it failed and 1 that it succeeded. The value
  // is atomic because the client thread writes it while this thread polls it.
  std::atomic<int> result{-1};
  std::thread client([&] { result = Send(Error) ? 1 : 0; });
  QElapsedTimer clock;
  clock.start();
  // The channel is served by the event loop of this thread, so events are processed until the
  // answer is there. A blocking send from this thread would wait for an answer that only it could
  // give. The polling ends after 15 seconds at the latest.
  while (result < 0 && clock.elapsed() < 15000) {
    QCoreApplication::processEvents();
    QThread::msleep(2);
  }
  // The lambda refers to locals of this function, so the thread must have ended before they go.
  // The join also makes sure that Error is completely written.
  client.join();
  return result == 1;
}

}  // namespace

TEST(CompanionRequests, TheMainProgramEndsWhenAsked) {
  CompanionHarness suite{QStringList()};
  QString error;
  EXPECT_EQ(InstanceLockHolder(MainInstanceName), 0);
  // Without an instance the request fails with a text of its own, different from the one for a
  // refusal.
  EXPECT_FALSE(RequestMainProgramEnd(&error));
  EXPECT_EQ(error, QStringLiteral("The program is not running"));

  suite.SetMainProgramExits({QStringLiteral("4")});
  QProcess *main = suite.StartMainProgramInstance();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(InstanceLockHolder(MainInstanceName), main->processId());
  EXPECT_TRUE(TInstanceChannel::TryCreate(MainInstanceName) == nullptr);
  EXPECT_TRUE(RequestMainProgramEnd(&error)) << error.toStdString();
  ASSERT_TRUE(main->waitForFinished(10000));
  EXPECT_EQ(main->exitCode(), 4);
  ASSERT_EQ(suite.MainProgramRequests().size(), 1);
  EXPECT_EQ(suite.MainProgramRequests()[0].value(QLatin1String("request")).toInt(),
            int(TInstanceRequest::End));
  // It is gone: the lock is free and its socket file is taken over.
  EXPECT_EQ(InstanceLockHolder(MainInstanceName), 0);
  // The channel created here is a temporary and is gone at the end of the statement, so the name
  // is free again for the tests that follow.
  EXPECT_TRUE(TInstanceChannel::TryCreate(MainInstanceName) != nullptr);
}

TEST(CompanionRequests, AMainProgramThatRefusesIsReported) {
  CompanionHarness suite{QStringList()};
  QProcess *main = suite.StartMainProgramInstance(true);
  ASSERT_NE(main, nullptr);
  QString error;
  EXPECT_FALSE(RequestMainProgramEnd(&error));
  EXPECT_EQ(error, QStringLiteral("The running instance refused the request"));
  // The wait is expected to run out: after the refusal the process must still be there 300 ms
  // later.
  EXPECT_FALSE(main->waitForFinished(300));
}

TEST(CompanionRequests, AHeldLockKeepsAnInstanceFromStarting) {
  // Only the lock file is taken, with no channel behind it. That alone has to be enough to make
  // TryCreate() return null.
  TFileLock lock(InstancePaths(MainInstanceName).InstanceLock);
  ASSERT_TRUE(lock.Acquire(0));
  EXPECT_EQ(InstanceLockHolder(MainInstanceName), QCoreApplication::applicationPid());
  EXPECT_TRUE(TInstanceChannel::TryCreate(MainInstanceName) == nullptr);
  lock.Release();
  EXPECT_TRUE(TInstanceChannel::TryCreate(MainInstanceName) != nullptr);
}

TEST(CompanionRequests, TheWatchdogTakesPassRequestsAndRefusesOthers) {
  std::unique_ptr<TInstanceChannel> watchdog = TInstanceChannel::TryCreate(WatchdogInstanceName);
  ASSERT_NE(watchdog, nullptr);
  EXPECT_TRUE(TInstanceChannel::TryCreate(WatchdogInstanceName) == nullptr);  // one per user
  QList<quint32> passes;
  // The handler's return value becomes the sender's result: false is a refusal. Only accepted
  // requests are noted in passes.
  watchdog->SetRequestHandler([&](quint8 Kind, quint32 Parameter, const QString &) {
    if (Kind != quint8(TWatchdogRequest::Pass)) return false;
    passes << Parameter;
    return true;
  });
  QString error;
  EXPECT_TRUE(SendServed([](QString *e) { return RequestWatchdogPass(true, e); }, &error));
  EXPECT_TRUE(SendServed([](QString *e) { return RequestWatchdogPass(false, e); }, &error));
  // Kind 9 is not Pass, so the handler refuses it and passes keeps its two entries.
  EXPECT_FALSE(SendServed(
      [](QString *e) { return SendInstanceRequest(WatchdogInstanceName, 9, 0, {}, 5000, 0, e); },
      &error));
  // The flag travels as the parameter: true arrives as 1, false as 0, in the order of sending.
  EXPECT_EQ(passes, (QList<quint32>{1, 0}));
  // Without a handler every request is refused.
  watchdog->SetRequestHandler({});
  EXPECT_FALSE(SendServed([](QString *e) { return RequestWatchdogPass(true, e); }, &error));
}
