// The copies started ahead of a run: taken back in the order of their
// files, and after a stop only what had been completed is reported.

#include "CopyPipeline.h"
#include "ExtFileToolsRestore.h"
#include "FileErrors.h"
#include "TestEnv.h"
#include "WorkerWait.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace TestEnv;

namespace {

struct TItem {
  int Index = -1;
  std::unique_ptr<TCopyThread> Thread;
};

struct Files {
  QString Dir = makeTempDir(QStringLiteral("pipe"));
  QString Source(int I) const { return Dir + QStringLiteral("/s%1").arg(I); }
  QString Dest(int I) const { return Dir + QStringLiteral("/d%1").arg(I); }
  QByteArray Data(int I) const { return QByteArray(100000 + I, char('a' + I)); }
  // A plain copy of source I to dest I.
  TItem Copy(int I) const {
    writeFile(Source(I), Data(I));
    return TItem{I, std::make_unique<TDecryptThread>(Source(I), Dest(I), nullptr, 4096)};
  }
};

TEST(CopyPipeline, TakesTheCopiesBackInTheOrderOfTheirFiles) {
  Files f;
  TCopyPipeline<TItem> pipe;
  for (int i = 0; i < 6; ++i) pipe.Start(f.Copy(i), false);
  EXPECT_EQ(pipe.Size(), 6u);
  EXPECT_TRUE(pipe.Any([](const TItem &A) { return A.Index == 3; }));
  EXPECT_FALSE(pipe.Any([](const TItem &A) { return A.Index == 6; }));
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(pipe.Oldest().Index, i);
    TItem item = pipe.TakeOldest();
    QString err;
    EXPECT_EQ(RunCopyWorker(*item.Thread, nullptr, {}, {}, err), 0) << err.toStdString();
    EXPECT_EQ(readFile(f.Dest(i)), f.Data(i));
  }
  EXPECT_TRUE(pipe.Empty());
}

TEST(CopyPipeline, TheWindowFillsUp) {
  Files f;
  TCopyPipeline<TItem> pipe;
  int i = 0;
  while (!pipe.Full()) pipe.Start(f.Copy(i++), false);
  EXPECT_EQ(size_t(i), TCopyPipeline<TItem>::Window());
  EXPECT_GE(TCopyPipeline<TItem>::Window(), 8u);
  pipe.WaitAll();
  for (int k = 0; k < i; ++k) EXPECT_EQ(readFile(f.Dest(k)), f.Data(k));
}

TEST(CopyPipeline, AfterAStopOnlyTheCompletedAreReported) {
  Files f;
  TCopyPipeline<TItem> pipe;
  // 0 completes; the marker 1 after it stands; 2 is held by a pause and
  // cancelled; the marker 3 after it no longer stands.
  pipe.Start(f.Copy(0), false);
  pipe.Oldest().Thread->WaitFor();
  pipe.Push(TItem{1, nullptr});
  pipe.Start(f.Copy(2), true);
  pipe.Push(TItem{3, nullptr});
  QList<int> reported;
  pipe.Abandon([&](TItem A) { reported << A.Index; });
  EXPECT_EQ(reported, (QList<int>{0, 1}));
  EXPECT_TRUE(pipe.Empty());
  EXPECT_EQ(readFile(f.Dest(0)), f.Data(0));
  // A cancelled copy leaves nothing under its name.
  EXPECT_FALSE(QFile::exists(f.Dest(2)));
}

TEST(CopyPipeline, APauseHoldsTheCopiesAhead) {
  Files f;
  TCopyPipeline<TItem> pipe;
  pipe.Start(f.Copy(0), true);
  EXPECT_TRUE(pipe.Oldest().Thread->Paused());
  EXPECT_FALSE(pipe.Oldest().Thread->WaitFor(200));
  pipe.SetPaused(false);
  EXPECT_FALSE(pipe.Oldest().Thread->Paused());
  pipe.WaitAll();
  EXPECT_TRUE(pipe.Oldest().Thread->Done());
  EXPECT_EQ(pipe.Oldest().Thread->ErrorCode(), 0);
  EXPECT_EQ(readFile(f.Dest(0)), f.Data(0));
}

}  // namespace
