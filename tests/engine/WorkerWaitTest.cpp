// Waiting for a copy worker: time-out, pause, cancel, the speed limit.

#include "EngineFixture.h"

#include "ExtFileToolsBackup.h"
#include "FileErrors.h"
#include "ProgressSink.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A worker under the test's control. Stall: hangs without a report and
// without looking at its cancel flag (a read stuck in the kernel) until
// released. Steps: reports one step of Steps x StepMs, honouring pause and
// cancel between steps.
class FakeWorker : public TCopyThread {
 public:
  enum Kind { Stall, Steps };
  FakeWorker(Kind AKind, int ASteps = 0, int AStepMs = 0)
      : TCopyThread(QStringLiteral("/nonexistent/a"), QStringLiteral("/nonexistent/b")),
        FKind(AKind),
        FSteps(ASteps),
        FStepMs(AStepMs) {}
  ~FakeWorker() override {
    Release = true;
    StopAndWait();
  }
  std::atomic<bool> Release{false};
  std::atomic<bool> Ended{false};

 protected:
  void Execute() override {
    if (FKind == Stall) {
      while (!Release) std::this_thread::sleep_for(5ms);
      Ended = true;
      FinishThread(0);
      return;
    }
    DoProgress(acCopy, -FSteps * 1000, false);
    for (int i = 1; i <= FSteps; ++i) {
      WaitIfPaused();
      if (GetUserBreak()) {
        FinishThread(feUserBreak);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(FStepMs));
      DoProgress(acCopy, i * 1000, false);
    }
    FinishThread(0);
  }

 private:
  Kind FKind;
  int FSteps, FStepMs;
};

int Wait(TBackupJob &Job) {
  QString err;
  int ratio;
  return Job.WaitForCopyThread(err, ratio);
}

}  // namespace

TEST(WorkerWait, AStalledWorkerTimesOutAndIsLeftBehind) {
  EngineFixture f;
  f.Task.CopyTimeout = 1;
  TBackupJob &job = f.NewJob();
  auto worker = std::make_unique<FakeWorker>(FakeWorker::Stall);
  FakeWorker *w = worker.get();
  job.SetCopyThread(std::move(worker));
  job.CopyThread()->Start();
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(Wait(job), 273);
  EXPECT_GE(t.elapsed(), 1000);
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_EQ(job.CopyThread(), nullptr);
  EXPECT_FALSE(w->Ended);
  // The next wait starts from zero: a worker that reports keeps running.
  job.SetCopyThread(std::make_unique<FakeWorker>(FakeWorker::Steps, 12, 150));
  job.CopyThread()->Start();
  EXPECT_EQ(Wait(job), 0);
  // The stuck worker ends when the kernel lets it go; the job takes it then.
  w->Release = true;
}

TEST(WorkerWait, APausedWorkerNeverTimesOut) {
  EngineFixture f;
  f.Task.CopyTimeout = 1;
  TBackupJob &job = f.NewJob();
  job.SetCopyThread(std::make_unique<FakeWorker>(FakeWorker::Steps, 6, 50));
  job.CopyThread()->Start();
  TRunControl &control = job.Control();
  std::thread user([&] {
    std::this_thread::sleep_for(100ms);
    control.RequestPause(true);
    std::this_thread::sleep_for(1800ms);
    control.RequestPause(false);
  });
  QElapsedTimer t;
  t.start();
  const int result = Wait(job);
  user.join();
  EXPECT_EQ(result, 0);
  EXPECT_GE(t.elapsed(), 1800);
  EXPECT_EQ(job.BuStatus, bsOK);
}

TEST(WorkerWait, CancelAllDuringAPauseEndsTheCopyAndTheRun) {
  EngineFixture f;
  TBackupJob &job = f.NewJob();
  job.SetCopyThread(std::make_unique<FakeWorker>(FakeWorker::Steps, 100, 20));
  job.CopyThread()->Start();
  TRunControl &control = job.Control();
  std::thread user([&] {
    std::this_thread::sleep_for(100ms);
    control.RequestPause(true);
    std::this_thread::sleep_for(200ms);
    control.RequestCancel(true);
  });
  const int result = Wait(job);
  user.join();
  EXPECT_EQ(result & feNumberMask, feUserBreak);
  EXPECT_EQ(job.BuStatus, bsCancelAll);
  EXPECT_TRUE(job.Stopped());
}

// The progress window posts its requests to the run's control, whose thread
// runs no event loop while it waits: the wait delivers them itself, a pause
// holds the worker and a cancel ends it.
TEST(WorkerWait, RequestsPostedByTheWindowReachAWaitingRun) {
  EngineFixture f;
  TBackupJob &job = f.NewJob();
  auto worker = std::make_unique<FakeWorker>(FakeWorker::Steps, 100, 20);
  FakeWorker *w = worker.get();
  job.SetCopyThread(std::move(worker));
  job.CopyThread()->Start();
  TRunControl &control = job.Control();
  std::atomic<bool> held{false};
  std::thread user([&] {
    std::this_thread::sleep_for(100ms);
    PostJobRequest(&control, TJobRequest::Pause, 1);
    for (int i = 0; i < 200 && !w->PauseHeld(); ++i) std::this_thread::sleep_for(10ms);
    held = w->PauseHeld();
    PostJobRequest(&control, TJobRequest::Cancel, 1);
  });
  QElapsedTimer t;
  t.start();
  const int result = Wait(job);
  user.join();
  EXPECT_TRUE(held);
  EXPECT_EQ(result & feNumberMask, feUserBreak);
  EXPECT_EQ(job.BuStatus, bsCancelAll);
  EXPECT_LT(t.elapsed(), 1500);
}

TEST(WorkerWait, TheSpeedLimitHoldsTheAverage) {
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/big.bin");
  QByteArray data(3 * 1024 * 1024, Qt::Uninitialized);
  QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
  TestEnv::writeFile(src, data);
  f.Task.MaxRate = 4000;  // kB/s: 4 bytes per millisecond
  TBackupJob &job = f.NewJob();
  job.SetCopyThread(std::make_unique<TWinCopyThread>(src, f.Dir + QStringLiteral("/copy.bin"),
                                                     nullptr, TCopyOptions(), 256 * 1024));
  QElapsedTimer t;
  t.start();
  job.CopyThread()->Start();
  EXPECT_EQ(Wait(job), 0);
  const double expectedMs = double(data.size()) / 4000.0;
  const double rate = double(data.size()) / double(t.elapsed());  // bytes per ms
  EXPECT_LE(rate, 4000.0 * 1.1) << t.elapsed() << " ms for " << expectedMs << " ms";
  EXPECT_GE(rate, 4000.0 * 0.5);
  // The shown speed is the limit, not the speed of the disk.
  EXPECT_NEAR(double(job.CopySpeed()), 4000.0 * 1000, 4000.0 * 1000 * 0.1);
  EXPECT_EQ(TestEnv::readFile(f.Dir + QStringLiteral("/copy.bin")), data);
}

TEST(WorkerWait, AnUnattendedRunStopsAtItsLastTimeOut) {
  EngineFixture f;
  f.Task.TimeOutMax = 3;
  TBackupJob &job = f.NewJob();
  TBackupCounters counters;
  TDirContext ctx;
  ctx.Counters = &counters;
  ctx.SrcBase = f.Dir;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FALSE(job.Stopped()) << i;
    EXPECT_EQ(job.ProcessCopyResult(ctx, TCopyVerdict::Of(FileError(errTimeout))), TCopyNext::GoOn);
  }
  EXPECT_TRUE(job.Stopped());
  EXPECT_EQ(job.BuStatus, bsCanceled);
  EXPECT_EQ(counters.ErrCount, 3);
}
