// The relay from a job's thread to a sink on the GUI thread: every call
// arrives on the GUI thread in the job's order, shown values are merged to
// their latest, and the answers of questions come back to the job.

#include "ConsoleProgress.h"
#include "ProgressRelay.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <memory>

namespace {

// Records what reaches it and on which thread.
class RecordingSink : public TConsoleProgress {
 public:
  RecordingSink() : TConsoleProgress(&FSink) { FSink.open(QIODevice::WriteOnly); }
  void SetTitel(const QString &Value) override { Note("title " + Value); }
  void SetDescription(const QString &Value) override { Note("desc " + Value); }
  void SetStepProgress(qint32 Value) override { Note("step " + QString::number(Value)); }
  bool Confirm(const QString &Msg) override {
    Note("confirm " + Msg);
    return Msg == "yes?";
  }
  qint32 ShowStatus(TResultStatus, const QString &, const QString &AStatus1, const QString &,
                    quint32, qint32) override {
    Note("status " + AStatus1);
    return 7;
  }
  QStringList Calls;
  bool OffThread = false;

 private:
  void Note(const QString &Call) {
    if (QThread::currentThread() != qApp->thread()) OffThread = true;
    Calls << Call;
  }
  QBuffer FSink;
};

// Runs Job on a thread of its own while this thread's events go on.
void RunOnWorker(const std::function<void()> &Job) {
  std::unique_ptr<QThread> worker(QThread::create(Job));
  QEventLoop loop;
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec();
  worker->wait();
}

TEST(ProgressRelay, CallsArriveOnTheGuiThreadInOrderWithMergedValues) {
  RecordingSink sink;
  QObject context;
  bool yes = false, no = true;
  qint32 status = 0;
  RunOnWorker([&] {
    TProgressRelay relay(&context, &sink);
    relay.SetTitel("run");
    for (int i = 1; i <= 2000; ++i) relay.SetStepProgress(i);
    relay.SetDescription("second");
    relay.SetStepProgress(5);
    yes = relay.Confirm("yes?");
    no = relay.Confirm("no?");
    relay.SetStepProgress(9);
    status = relay.ShowStatus(psOK, QString(), "done", QString(), 0, 0);
    relay.SetDescription("after");
    // The end of the relay hands the rest over before it returns.
  });
  EXPECT_FALSE(sink.OffThread);
  EXPECT_TRUE(yes);
  EXPECT_FALSE(no);
  EXPECT_EQ(status, 7);
  // The order of the job, each value last as the job left it before the
  // next ordered call; never fewer calls than shown values in a row.
  const QStringList calls = sink.Calls;
  ASSERT_FALSE(calls.isEmpty());
  EXPECT_EQ(calls.first(), "title run");
  const int second = int(calls.indexOf("desc second"));
  ASSERT_GT(second, 1);
  EXPECT_EQ(calls.at(second - 1), "step 2000");
  EXPECT_EQ(calls.mid(second + 1), QStringList({"step 5", "confirm yes?", "confirm no?", "step 9",
                                                "status done", "desc after"}));
  // The progress values in between only ever grow.
  int last = 0;
  for (int i = 1; i < second; ++i) {
    const int v = calls.at(i).mid(5).toInt();
    EXPECT_GT(v, last);
    last = v;
  }
}

TEST(ProgressRelay, OnTheGuiThreadCallsGoStraightThrough) {
  RecordingSink sink;
  QObject context;
  TProgressRelay relay(&context, &sink);
  relay.SetTitel("x");
  EXPECT_EQ(sink.Calls, QStringList({"title x"}));
  EXPECT_TRUE(relay.Confirm("yes?"));
}

}  // namespace
