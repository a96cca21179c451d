// A compare batch whose worker ends by an exception: the verify run in-process
// with the first allocation of a batch's worker (its block) failed as one
// that runs out of memory. The allocation is failed by this test binary's own
// operator new[] (the program has none), so this is a unit test below the
// end-to-end ones: no run of the program can be made to fail just there.
// What it proves is what the run does with the files such a worker left.

#include "VerifyTestHelpers.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <dlfcn.h>
#include <execinfo.h>

namespace {

std::atomic<int> FailuresLeft{0};
std::atomic<int> Failed{0};
std::thread::id MainThread;

// Whether the allocation being made comes from the code of a compare batch on
// its worker (its block, taken first), not from the batch made on the run's
// own thread: the frames that called operator new[].
bool FromCompareBatch() {
  if (std::this_thread::get_id() == MainThread) return false;
  void *frames[5];
  const int n = backtrace(frames, 5);
  for (int i = 1; i < n; ++i) {
    Dl_info info;
    if (dladdr(frames[i], &info) && info.dli_sname &&
        std::strstr(info.dli_sname, "TCompareBatchThread"))
      return true;
  }
  return false;
}

}  // namespace

void *operator new[](std::size_t Size) {
  if (FailuresLeft.load() > 0 && FromCompareBatch() && FailuresLeft.fetch_sub(1) > 0) {
    Failed.fetch_add(1);
    throw std::bad_alloc();
  }
  return ::operator new(Size);
}

TEST(VerifyBatchFailure, FilesOfABatchWhoseWorkerEndedAreComparedAlone) {
  MainThread = std::this_thread::get_id();
  // The first backtrace loads what it needs: not inside operator new[].
  void *frame[1];
  ASSERT_EQ(backtrace(frame, 1), 1);
  VerifyFixture f;
  constexpr int files = 20;
  for (int i = 0; i < files; ++i) {
    const qsizetype size = 3001 + i;
    QByteArray data(size, 0);
    for (qsizetype k = 0; k < data.size(); ++k) data[k] = char((k * 31 + i) & 0xff);
    WriteFile(f.Src + QStringLiteral("/small/f%1.bin").arg(i, 2, 10, QLatin1Char('0')), data);
  }
  ASSERT_EQ(f.Backup(f.Src, f.Bak).CopiedCount, files);
  // A difference in a late file of the batch: left by the worker, it must
  // still be found.
  QFile changed(f.Src + QStringLiteral("/small/f15.bin"));
  ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
  changed.seek(2000);
  const char flipped = char(~changed.peek(1).at(0));
  changed.write(&flipped, 1);
  changed.close();

  // Blocks of the size the program's settings give: the small copies go
  // by batches.
  TVerifyRunContext context;
  context.Interaction = iaQuiet;
  context.BufferSize = 1 << 20;
  Failed = 0;
  FailuresLeft = 1;
  const TVerifyRunResult r = f.Verify(context);
  FailuresLeft = 0;
  ASSERT_EQ(Failed.load(), 1) << "the batch's block was not failed: no batch ran on the crew";
  EXPECT_EQ(r.Count, files);
  EXPECT_EQ(r.Identical, files - 1);
  EXPECT_EQ(r.Errors, 1);
  EXPECT_EQ(r.NotFound, 0);
  EXPECT_EQ(r.ExitCode, 4) << r.Status.toStdString();
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("f15.bin\" (D)"))) << f.LogText().toStdString();
}
