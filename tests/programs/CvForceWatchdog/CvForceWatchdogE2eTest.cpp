// CvForceWatchdog asks the watchdog's instance for a pass; without a
// watchdog it says so, with "-quiet" it shows nothing.
#include "CompanionHarness.h"
#include "CompanionRequests.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

TEST(CvForceWatchdog, AMissingWatchdogIsTold) {
  CompanionHarness suite({QStringLiteral("CvForceWatchdog")});
  EXPECT_EQ(suite.Run(QStringLiteral("CvForceWatchdog"), {}).exitCode, 0);
  ASSERT_EQ(suite.Dialogs().size(), 1);
  EXPECT_EQ(suite.Dialogs()[0].value(QLatin1String("caption")).toString(),
            QStringLiteral("Start Watchdog backup"));
  EXPECT_EQ(suite.Dialogs()[0].value(QLatin1String("text")).toString(),
            QStringLiteral("CvWatchdog is not running!"));
  // "-Q" is accepted as a short form of "quiet" in upper case. The harness keeps the dialogs of
  // earlier runs, so a count still at 1 means this run added none.
  EXPECT_EQ(suite.Run(QStringLiteral("CvForceWatchdog"), {QStringLiteral("-Q")}).exitCode, 0);
  EXPECT_EQ(suite.Dialogs().size(), 1);
}

TEST(CvForceWatchdog, TheWatchdogIsAskedForAPass) {
  CompanionHarness suite({QStringLiteral("CvForceWatchdog")});
  // The test itself takes the watchdog's instance name. It must hold the channel before the
  // program starts, or the program would report a missing watchdog.
  std::unique_ptr<TInstanceChannel> watchdog = TInstanceChannel::TryCreate(WatchdogInstanceName);
  ASSERT_NE(watchdog, nullptr);
  QList<quint32> passes;
  watchdog->SetRequestHandler([&](quint8 Kind, quint32 Parameter, const QString &) {
    // Other kinds of request are declined and not recorded, so the list holds passes only.
    if (Kind != quint8(TWatchdogRequest::Pass)) return false;
    passes << Parameter;
    return true;
  });
  for (const QStringList &args : {QStringList{QStringLiteral("/quiet")}, QStringList{}}) {
    QProcess *p = suite.Start(QStringLiteral("CvForceWatchdog"), args);
    // The handler runs in this process, so its event loop must turn while the program is running;
    // one long blocking wait would leave the request unanswered.
    while (p->state() != QProcess::NotRunning) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      p->waitForFinished(10);
    }
    EXPECT_EQ(p->exitCode(), 0);
  }
  EXPECT_EQ(passes, (QList<quint32>{1, 1}));
  ASSERT_EQ(suite.Dialogs().size(), 1);  // "-quiet" showed nothing
  EXPECT_EQ(suite.Dialogs()[0].value(QLatin1String("text")).toString(),
            QStringLiteral("Start CvWatchdog backup!"));
}
