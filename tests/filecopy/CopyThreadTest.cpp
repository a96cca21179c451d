#include "ArchiveState.h"
#include "CopyThreadHelpers.h"
#include "DirectoryHandle.h"
#include "ExtFileToolsBackup.h"
#include "ExtFileToolsStaging.h"
#include "StreamIo.h"
#include "ExtendedAttributes.h"
#include "FileAttributes.h"
#include "TestDataHelpers.h"
#include "TestEnv.h"
#include "WinApiUtils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <sys/mount.h>
#include <thread>

using namespace TestEnv;

namespace {

const TCopyOptions MetaOptions{coTimeStamp, coAttributes, coPermissions, coAltStreams, coCheckTime};

struct SourceCase {
  const char *name;
  QByteArray data;
};

class PlainCopy : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Text, binary and empty sources, with and without verification.
TEST_P(PlainCopy, KeepsBytesTimeModeAndStreams) {
  const SourceCase cases[] = {
      {"text.txt", TextBytes(300000)}, {"blob.bin", RandomBytes(700001, 7)}, {"empty", {}}};
  const SourceCase &c = cases[std::get<0>(GetParam())];
  const bool verify = std::get<1>(GetParam());
  const QString dir = makeTempDir();
  const QString src = dir + "/src/" + c.name;
  const QString dst = dir + "/dst/" + c.name;
  writeFile(src, c.data);
  QDir().mkpath(dir + "/dst");
  ASSERT_EQ(::chmod(QFile::encodeName(src).constData(), 0640), 0);
  ASSERT_EQ(SetXattr(src, "user.note", "kept", true), 0u);
  SetMTime(src, 1600000000, 123456789);

  TCopyOptions options = MetaOptions;
  if (verify) options.Include(coVerify);
  TWinCopyThread t(src, dst, nullptr, options, 65536);
  RunToEnd(t);
  EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
  EXPECT_EQ(t.Ratio(), 1000);
  EXPECT_EQ(readFile(dst), c.data);
  const struct stat s = StatOf(src), d = StatOf(dst);
  EXPECT_EQ(d.st_mtim.tv_sec, s.st_mtim.tv_sec);
  EXPECT_EQ(d.st_mtim.tv_nsec, s.st_mtim.tv_nsec);
  EXPECT_EQ(d.st_mode & 07777, 0640u);
  EXPECT_EQ(Xattr(dst, "user.note"), "kept");
  EXPECT_EQ(Entries(dir + "/dst"), QStringList{c.name}) << "no temporary file may remain";
}

INSTANTIATE_TEST_SUITE_P(Sources, PlainCopy,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Bool()));

// Between two file systems the kernel may refuse to copy: the copy goes on
// block by block, with the same result.
TEST(CopyThread, PlainCopyAcrossFileSystems) {
  const QString dir = makeTempDir();
  QTemporaryDir shm(QStringLiteral("/dev/shm/cv-copy-XXXXXX"));
  if (!shm.isValid()) GTEST_SKIP() << "no /dev/shm to copy from";
  if (StatOf(shm.path()).st_dev == StatOf(dir).st_dev)
    GTEST_SKIP() << "/dev/shm lies on the file system of the temporary folder";
  const QString src = shm.path() + "/blob.bin";
  const QByteArray data = RandomBytes(700001, 11);
  writeFile(src, data);
  SetMTime(src, 1600000000, 5);
  TWinCopyThread t(src, dir + "/blob.bin", nullptr, MetaOptions, 65536);
  RunToEnd(t);
  EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
  EXPECT_EQ(readFile(dir + "/blob.bin"), data);
  EXPECT_EQ(StatOf(dir + "/blob.bin").st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(Entries(dir), QStringList{"blob.bin"}) << "no temporary file may remain";
}

// A new copy gets its permissions, times and attribute bits before it takes
// its name: the ACL its folder would pass on goes unless the source has one,
// and the archive state is kept under the final name.
TEST(CopyThread, NewCopyKeepsTheSourcesAclAttributesAndArchiveState) {
  const QString dir = makeTempDir();
  QDir().mkpath(dir + "/src");
  QDir().mkpath(dir + "/dst");
  const auto facl = [](const QStringList &args) { return run(QStringLiteral("setfacl"), args); };
  if (!haveProgram("setfacl") || facl({"-d", "-m", "u:daemon:rwx", dir + "/dst"}).exitCode != 0)
    GTEST_SKIP() << "no ACLs on the temporary folder";
  struct Case {
    const char *name;
    const char *acl;  // of the source; null: none
    uint32_t attr;    // attribute bits of the source
    bool resetArchive;
  };
  const Case cases[] = {
      {"plain", nullptr, faArchive, false},
      {"with-acl", "u:daemon:r", faArchive, false},
      {"system", nullptr, faSysFile | faArchive, false},
      {"read-only", nullptr, faReadOnly | faArchive, true},
  };
  const QString db = dir + "/archive.db";
  auto store = std::make_shared<ArchiveStateStore>(db);
  // Each case by the destination's path, and where nothing is as a run
  // makes it: in its folder held open.
  for (const bool held : {false, true})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (held ? " in a held folder" : ""));
      const QString src = dir + "/src/" + c.name + (held ? "-held" : "");
      const QString dst = dir + "/dst/" + c.name + (held ? "-held" : "");
      writeFile(src, c.name);
      ASSERT_EQ(::chmod(QFile::encodeName(src).constData(), 0640), 0);
      if (c.acl) {
        ASSERT_EQ(facl({"-m", c.acl, src}).exitCode, 0);
      }
      ASSERT_EQ(WriteFileAttributes(src, c.attr, true), 0u);
      SetMTime(src, 1600000000, 123456789);
      TCopyOptions options = MetaOptions;
      if (c.resetArchive) {
        options.Include(coResetArchive);
        SetArchiveStateStore(store);
      }
      TWinCopyThread t(src, dst, nullptr, options);
      if (held) {
        DirectoryHandle folder;
        ASSERT_EQ(DirectoryHandle::OpenBeneath(dir + "/dst", QString(), false, folder), 0u);
        t.SetDestMissing(true);
        t.SetNewFileFolder(std::move(folder));
      }
      RunToEnd(t);
      SetArchiveStateStore(nullptr);
      EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
      const QByteArray srcAcl = run(QStringLiteral("getfacl"), {"-cp", src}).out;
      const QByteArray dstAcl = run(QStringLiteral("getfacl"), {"-cp", dst}).out;
      EXPECT_EQ(dstAcl, srcAcl);
      EXPECT_EQ(dstAcl.contains("user:daemon:"), c.acl != nullptr);
      const struct stat s = StatOf(src), d = StatOf(dst);
      EXPECT_EQ(d.st_mode & 07777, s.st_mode & 07777);
      EXPECT_EQ(d.st_mtim.tv_nsec, 123456789);
      if (c.resetArchive) SetArchiveStateStore(store);
      uint32_t attr = 0;
      EXPECT_EQ(ReadFileAttributes(dst, true, attr), 0u);
      SetArchiveStateStore(nullptr);
      EXPECT_EQ(attr, c.resetArchive ? c.attr & ~uint32_t(faArchive) : c.attr);
      if (c.resetArchive) {
        FileStat now;
        ASSERT_EQ(StatPath(dst, true, now), 0u);
        EXPECT_FALSE(store->IsArchiveSet(dst, ArchiveRecordOf(now)));
      }
    }
  EXPECT_EQ(Entries(dir + "/dst").size(), 8) << "no temporary file may remain";
}

// A copy meant for a name where nothing was never replaces a file that
// took the name meanwhile, by the path or in its folder held open; a
// folder handle of another folder is not taken.
TEST(CopyThread, ANewCopyReplacesNothingThatCameMeanwhile) {
  const QString dir = makeTempDir();
  QDir().mkpath(dir + "/other");
  writeFile(dir + "/a", "new");
  for (const char *how : {"path", "held", "other folder"}) {
    SCOPED_TRACE(how);
    writeFile(dir + "/b", "came meanwhile");
    TWinCopyThread t(dir + "/a", dir + "/b", nullptr, MetaOptions);
    t.SetDestMissing(true);
    DirectoryHandle folder;
    const QString held = qstrcmp(how, "other folder") == 0 ? dir + "/other" : dir;
    ASSERT_EQ(DirectoryHandle::OpenBeneath(held, QString(), false, folder), 0u);
    if (qstrcmp(how, "path") != 0) t.SetNewFileFolder(std::move(folder));
    RunToEnd(t);
    EXPECT_NE(t.ErrorCode(), 0);
    EXPECT_EQ(readFile(dir + "/b"), "came meanwhile");
    EXPECT_EQ(Entries(dir), (QStringList{"a", "b", "other"})) << "no temporary file may remain";
    EXPECT_TRUE(Entries(dir + "/other").isEmpty());
    // Where nothing is, the copy takes the name.
    ASSERT_TRUE(QFile::remove(dir + "/b"));
    TWinCopyThread again(dir + "/a", dir + "/b", nullptr, MetaOptions);
    again.SetDestMissing(true);
    ASSERT_EQ(DirectoryHandle::OpenBeneath(held, QString(), false, folder), 0u);
    if (qstrcmp(how, "path") != 0) again.SetNewFileFolder(std::move(folder));
    RunToEnd(again);
    EXPECT_EQ(again.ErrorCode(), 0) << again.SysErrorMsg().toStdString();
    EXPECT_EQ(readFile(dir + "/b"), "new");
    EXPECT_TRUE(Entries(dir + "/other").isEmpty());
  }
}

// The name a caller hands over for both paths is taken only where a path
// ends in it as its last part: any other copies from and to the paths' own
// names, in the folders held open.
TEST(CopyThread, AHandedNameIsTakenOnlyWherePathsEndInIt) {
  const QString dir = makeTempDir();
  writeFile(dir + "/src/ab", "data");
  QDir().mkpath(dir + "/dst");
  for (const char *leaf : {"ab", "xy", "b", "", "src/ab", "ab/"}) {
    SCOPED_TRACE(leaf);
    TWinCopyThread t(dir + "/src/ab", dir + "/dst/ab", nullptr, MetaOptions);
    t.SetDestMissing(true);
    t.SetLeafName(QString::fromUtf8(leaf));
    auto src = std::make_shared<DirectoryHandle>(), dst = std::make_shared<DirectoryHandle>();
    ASSERT_EQ(DirectoryHandle::OpenBeneath(dir + "/src", QString(), false, *src), 0u);
    ASSERT_EQ(DirectoryHandle::OpenBeneath(dir + "/dst", QString(), false, *dst), 0u);
    t.SetSourceFolder(src);
    t.SetNewFileFolder(dst);
    RunToEnd(t);
    EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
    EXPECT_EQ(readFile(dir + "/dst/ab"), "data");
    EXPECT_EQ(Entries(dir + "/dst"), QStringList{"ab"});
    ASSERT_TRUE(QFile::remove(dir + "/dst/ab"));
  }
}

TEST(CopyThread, ExistingDestinationIsNotReplacedWithoutOverwrite) {
  const QString dir = makeTempDir();
  writeFile(dir + "/a", "new");
  writeFile(dir + "/b", "old");
  TWinCopyThread t(dir + "/a", dir + "/b", nullptr, {});
  RunToEnd(t);
  EXPECT_EQ(t.ErrorCode(), 0x1101);
  EXPECT_TRUE(t.SysErrorMsg().contains("(0x00000050)")) << t.SysErrorMsg().toStdString();
  EXPECT_EQ(readFile(dir + "/b"), "old");
  EXPECT_EQ(Entries(dir), (QStringList{"a", "b"}));
}

TEST(CopyThread, ReadOnlyDestinationIsReplacedWithOverwrite) {
  const QString dir = makeTempDir();
  writeFile(dir + "/a", "new contents");
  writeFile(dir + "/b", "old");
  ASSERT_EQ(::chmod(QFile::encodeName(dir + "/b").constData(), 0444), 0);
  TWinCopyThread t(dir + "/a", dir + "/b", nullptr, {coOverwrite, coAttributes});
  RunToEnd(t);
  EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
  EXPECT_EQ(readFile(dir + "/b"), "new contents");
}

TEST(CopyThread, ALinkInTheDestinationsPlaceIsReplacedNotFollowed) {
  const QString dir = makeTempDir();
  const QString outside = makeTempDir();
  writeFile(dir + "/a", "new contents");
  writeFile(outside + "/victim", "keep me");
  ASSERT_TRUE(QFile::link(outside + "/victim", dir + "/b"));
  TWinCopyThread t(dir + "/a", dir + "/b", nullptr, {coOverwrite});
  RunToEnd(t);
  EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
  EXPECT_FALSE(QFileInfo(dir + "/b").isSymLink());
  EXPECT_EQ(readFile(dir + "/b"), "new contents");
  EXPECT_EQ(readFile(outside + "/victim"), "keep me");
}

TEST(CopyThread, MissingSourceAndEmptyDestination) {
  const QString dir = makeTempDir();
  TWinCopyThread missing(dir + "/none", dir + "/x", nullptr, {});
  RunToEnd(missing);
  EXPECT_EQ(missing.ErrorCode(), 0x110E);
  writeFile(dir + "/a", "x");
  TWinCopyThread noDest(dir + "/a", QString(), nullptr, {coCompress});
  RunToEnd(noDest);
  EXPECT_EQ(noDest.ErrorCode(), 0x2101);
}

TEST(CopyThread, ProgressReachesTheOwnerThreadInOrder) {
  const QString dir = makeTempDir();
  const QByteArray data = RandomBytes(1 << 20, 3);
  writeFile(dir + "/a", data);
  TWinCopyThread t(dir + "/a", dir + "/b", nullptr, {coVerify}, 65536);
  struct Report {
    TFileAction action;
    qint64 count;
  };
  std::vector<Report> reports;
  bool onOwnerThread = true;
  int signalCount = 0;
  t.SetOnProgress([&](TFileAction a, qint64 c, bool) {
    onOwnerThread = onOwnerThread && QThread::currentThread() == qApp->thread();
    reports.push_back({a, c});
  });
  QObject::connect(&t, &TCopyThread::Progress, [&](TFileAction, qint64, bool) { ++signalCount; });
  RunToEnd(t);
  ASSERT_EQ(t.ErrorCode(), 0);
  EXPECT_TRUE(onOwnerThread);
  EXPECT_EQ(signalCount, int(reports.size()));
  // The copy announces its size, counts up to it, then the verification.
  ASSERT_GE(reports.size(), 4u);
  EXPECT_EQ(reports.front().action, acCopy);
  EXPECT_EQ(reports.front().count, -data.size());
  qint64 last = 0;
  size_t i = 1;
  for (; i < reports.size() && reports[i].action == acCopy; ++i) {
    EXPECT_GT(reports[i].count, last);
    last = reports[i].count;
  }
  EXPECT_EQ(last, data.size());
  ASSERT_LT(i, reports.size());
  EXPECT_EQ(reports[i].action, acVerify);
  EXPECT_EQ(reports[i].count, -data.size());
  EXPECT_EQ(reports.back().action, acVerify);
  EXPECT_EQ(reports.back().count, data.size());
}

// An owner that only waits, with a limit, gets every report by the time
// the wait tells it the worker has ended: nothing is left to its event loop.
TEST(CopyThread, AWaitWithALimitDeliversTheProgress) {
  const QString dir = makeTempDir();
  const QByteArray data = RandomBytes(1 << 20, 5);
  writeFile(dir + "/a", data);
  TWinCopyThread t(dir + "/a", dir + "/b", nullptr, MetaOptions, 65536);
  std::vector<std::pair<TFileAction, qint64>> reports;
  t.SetOnProgress([&](TFileAction a, qint64 c, bool) { reports.emplace_back(a, c); });
  t.Start();
  while (!t.WaitFor(5)) {
  }
  ASSERT_TRUE(t.Done());
  ASSERT_EQ(t.ErrorCode(), 0);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), std::make_pair(acCopy, -qint64(data.size())));
  EXPECT_EQ(reports.back(), std::make_pair(acCopy, qint64(data.size())));
  // Nothing comes twice through the event loop.
  const size_t seen = reports.size();
  QCoreApplication::processEvents();
  EXPECT_EQ(reports.size(), seen);
  EXPECT_EQ(readFile(dir + "/b"), data);
}

// The file being written: the temporary name in the destination folder.
TEST(CopyThread, PauseHoldsTheWorkerAndResumeFinishes) {
  const QString dir = makeTempDir();
  QDir().mkpath(dir + "/out");
  const QByteArray data = RandomBytes(24 << 20, 5);
  writeFile(dir + "/a", data);
  TWinCopyThread t(dir + "/a", dir + "/out/a.gz", nullptr, {coCompress}, 65536);
  bool paused = false;
  t.SetOnProgress([&](TFileAction a, qint64 c, bool) {
    if (!paused && a == acCompress && c > 0) {
      t.SetPaused(true);
      paused = true;
    }
  });
  t.Start();
  QElapsedTimer timer;
  timer.start();
  while (!paused && timer.elapsed() < 60000) {
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
  ASSERT_TRUE(paused);
  QThread::msleep(200);  // the block under way is finished
  const QString work = WorkFile(dir + "/out", "a.gz");
  ASSERT_FALSE(work.isEmpty());
  const qint64 held = QFileInfo(work).size();
  QThread::msleep(400);
  EXPECT_EQ(QFileInfo(work).size(), held) << "a paused copy must not grow";
  EXPECT_FALSE(t.Done());
  EXPECT_FALSE(QFileInfo::exists(dir + "/out/a.gz"));
  t.SetPaused(false);
  ASSERT_TRUE(WaitDone(t, 120000));
  EXPECT_EQ(t.ErrorCode(), 0);
  EXPECT_GT(QFileInfo(dir + "/out/a.gz").size(), held);
  EXPECT_EQ(Entries(dir + "/out"), QStringList{"a.gz"});
}

TEST(CopyThread, CancelKeepsThePreviousCopyAndLeavesNoTemporaryFile) {
  const QString dir = makeTempDir();
  QDir().mkpath(dir + "/out");
  writeFile(dir + "/a", RandomBytes(16 << 20, 9));
  writeFile(dir + "/out/a.gz", "previous copy");
  TWinCopyThread t(dir + "/a", dir + "/out/a.gz", nullptr, {coCompress, coOverwrite}, 65536);
  t.SetOnProgress([&](TFileAction a, qint64 c, bool) {
    if (a == acCompress && c > 0) t.CancelThread();
  });
  RunToEnd(t);
  EXPECT_EQ(t.ErrorCode(), 0x2080);
  EXPECT_EQ(readFile(dir + "/out/a.gz"), "previous copy");
  EXPECT_EQ(Entries(dir + "/out"), QStringList{"a.gz"});
}

TEST(CopyThread, CancelWhilePausedEndsWithTheCancelCode) {
  const QString dir = makeTempDir();
  writeFile(dir + "/a", RandomBytes(8 << 20, 11));
  TWinCopyThread t(dir + "/a", dir + "/b", nullptr, {coVerify}, 65536);
  // Paused before it starts: the worker stops at its first block. (A pause
  // asked for from a progress report comes late on a loaded machine: the
  // reports reach this thread through its event loop, and the copy may be
  // done by then.)
  t.SetPaused(true);
  t.Start();
  QElapsedTimer timer;
  timer.start();
  while (!t.PauseHeld() && timer.elapsed() < 60000) QCoreApplication::processEvents();
  ASSERT_TRUE(t.PauseHeld());
  EXPECT_FALSE(t.Done());
  t.CancelThread();
  ASSERT_TRUE(WaitDone(t, 60000));
  EXPECT_EQ(t.ErrorCode(), 0x1080);
  EXPECT_EQ(Entries(dir), QStringList{"a"});
}

TEST(CopyThread, DestroyingARunningThreadCancelsAndJoinsIt) {
  const QString dir = makeTempDir();
  writeFile(dir + "/a", RandomBytes(16 << 20, 13));
  {
    TWinCopyThread t(dir + "/a", dir + "/b.gz", nullptr, {coCompress}, 65536);
    t.Start();
    QThread::msleep(20);
  }
  EXPECT_EQ(Entries(dir), QStringList{"a"});
}

// ---- Small work on the owner's thread ------------------------------------------------

// Runs Body on a thread of its own that lets small work run on it, as the
// thread of a backup run does.
void OnRunThread(const std::function<void()> &Body) {
  std::thread run([&] {
    TInlineSmallWork small;
    Body();
  });
  run.join();
}

// Every form of a small file comes out the same whether the owner's thread
// copies it or a worker does; a file above one block still goes to a worker.
TEST(CopyThread, SmallFilesCopiedByTheOwnersThreadComeOutAsFromAWorker) {
  const QString dir = makeTempDir();
  const QByteArray small = TextBytes(40000);
  writeFile(dir + "/small.txt", small);
  writeFile(dir + "/large.txt", TextBytes(200000));
  SetMTime(dir + "/small.txt", 1600000000, 0);
  SetMTime(dir + "/large.txt", 1600000000, 0);
  TEncryption encryption("secret", 3, 0);
  struct Form {
    const char *ext;
    TCopyOptions options;
    bool encrypt;
    bool sameBytes;  // false: random salts
  };
  const auto with = [](std::initializer_list<TCopyOption> more) {
    TCopyOptions o = MetaOptions;
    for (TCopyOption m : more) o.Include(m);
    return o;
  };
  const Form forms[] = {{"", MetaOptions, false, true},
                        {".v", with({coVerify}), false, true},
                        {".gz", with({coCompress}), false, true},
                        {".gzv", with({coCompress, coVerify}), false, true},
                        {".zip", with({coZipCompress, coCompress}), false, true},
                        {".enc", with({coVerify}), true, false},
                        {".gze", with({coCompress}), true, false}};
  for (const Form &f : forms) {
    SCOPED_TRACE(f.ext);
    for (const char *name : {"small.txt", "large.txt"}) {
      const bool isSmall = QByteArray(name) == "small.txt";
      const QString src = dir + "/" + name;
      const QString onWorker = dir + "/w-" + name + f.ext;
      const QString onOwner = dir + "/o-" + name + f.ext;
      TWinCopyThread worker(src, onWorker, f.encrypt ? &encryption : nullptr, f.options, 65536);
      RunToEnd(worker);
      ASSERT_EQ(worker.ErrorCode(), 0) << worker.SysErrorMsg().toStdString();
      EXPECT_FALSE(worker.RanInline());
      OnRunThread([&] {
        std::vector<std::pair<TFileAction, qint64>> reports;
        bool onOwnerThread = true;
        const QThread *owner = QThread::currentThread();
        TWinCopyThread t(src, onOwner, f.encrypt ? &encryption : nullptr, f.options, 65536);
        t.SetOnProgress([&](TFileAction a, qint64 c, bool) {
          onOwnerThread = onOwnerThread && QThread::currentThread() == owner;
          reports.emplace_back(a, c);
        });
        t.Start();
        // A plain copy goes through the kernel in 8 MiB chunks: both are small.
        EXPECT_EQ(t.RanInline(), isSmall || f.options == MetaOptions);
        while (!t.WaitFor(50)) {
        }
        EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
        EXPECT_TRUE(onOwnerThread);
        // The step announced first, the bytes counted up to the end.
        ASSERT_FALSE(reports.empty());
        EXPECT_LT(reports.front().second, 0);
        if (!f.encrypt) {
          EXPECT_EQ(reports.front().second, -qint64(QFileInfo(src).size()));
        }
      });
      EXPECT_EQ(QFileInfo(onOwner).size(), QFileInfo(onWorker).size());
      if (f.sameBytes) {
        EXPECT_EQ(readFile(onOwner), readFile(onWorker));
      }
      EXPECT_EQ(StatOf(onOwner).st_mtim.tv_sec, 1600000000);
    }
  }
  EXPECT_EQ(readFile(dir + "/o-small.txt"), small);
}

// Small work on the owner's thread never waits for a pause: a pause that
// the owner's own handler sets (as a run's rate limit or a relayed pause
// does) would otherwise hold the only thread that can lift it. Work paused
// before it starts goes to a worker and waits there; a cancel from the
// handler ends small work with the cancel code and leaves nothing behind;
// Finished comes through the owner's event loop, never from inside Start.
TEST(CopyThread, SmallWorkOnTheOwnersThreadAndPauseAndCancel) {
  const QString dir = makeTempDir();
  writeFile(dir + "/a", TextBytes(1000));
  OnRunThread([&] {
    TWinCopyThread t(dir + "/a", dir + "/b.gz", nullptr, {coCompress}, 65536);
    t.SetOnProgress([&](TFileAction, qint64, bool) { t.SetPaused(true); });
    t.Start();
    EXPECT_TRUE(t.RanInline());
    EXPECT_TRUE(t.Done());
    EXPECT_EQ(t.ErrorCode(), 0);
  });
  EXPECT_TRUE(QFileInfo::exists(dir + "/b.gz"));
  OnRunThread([&] {
    TWinCopyThread t(dir + "/a", dir + "/c.gz", nullptr, {coCompress}, 65536);
    t.SetPaused(true);
    t.Start();
    EXPECT_FALSE(t.RanInline());
    EXPECT_FALSE(t.WaitFor(100)) << "the pause must hold the work";
    t.SetPaused(false);
    EXPECT_TRUE(t.WaitFor(10000));
    EXPECT_EQ(t.ErrorCode(), 0);
  });
  EXPECT_TRUE(QFileInfo::exists(dir + "/c.gz"));
  OnRunThread([&] {
    TWinCopyThread t(dir + "/a", dir + "/d.gz", nullptr, {coCompress}, 65536);
    int finished = 0;
    QObject::connect(&t, &TWorkerThread::Finished, [&] { ++finished; });
    t.SetOnProgress([&](TFileAction, qint64 c, bool) {
      if (c > 0) t.CancelThread();
    });
    t.Start();
    EXPECT_TRUE(t.RanInline());
    EXPECT_EQ(t.ErrorCode(), 0x2080);
    EXPECT_EQ(finished, 0);
    QCoreApplication::sendPostedEvents(&t, QEvent::MetaCall);
    EXPECT_EQ(finished, 1);
  });
  EXPECT_EQ(Entries(dir), QStringList({"a", "b.gz", "c.gz"}));
  // (The copies below go on workers.)
  // A source on a file system that is not local goes to a worker, however
  // small: the run's time-out must be able to leave it behind.
  OnRunThread([&] {
    TWinCopyThread t("/proc/self/stat", dir + "/stat", nullptr, {}, 65536);
    t.Start();
    EXPECT_FALSE(t.RanInline());
    t.WaitFor();
  });
  // Only the backup copy and the zip writer say what is small: the gzip
  // thread that other transfers (an upload) build on stays on a worker.
  OnRunThread([&] {
    TGZipThread t(dir + "/a", dir + "/e.gz", nullptr, 65536);
    t.Start();
    EXPECT_FALSE(t.RanInline());
    t.WaitFor();
  });
}

TEST(CopyThread, TempDirFallsBackToTheSystemFolder) {
  const QString dir = makeTempDir();
  TCopyThread t("a", "b");
  t.SetTempDir(dir);
  EXPECT_EQ(t.TempDir(), dir + "/");
  t.SetTempDir(dir + "/missing");
  EXPECT_EQ(t.TempDir(), GetTempDir());
}

class VerifyProbe : public TCopyThread {
 public:
  using TCopyThread::TCopyThread;
  int Open(const QString &name) { return OpenForVerify(name); }
  QString Message() const { return FSysErrMsg; }
};

TEST(CopyThread, VerificationGivesUpAfterItsDelay) {
  VerifyProbe t("a", "b");
  t.SetVerifyDelay(1);  // 26 attempts, 40 ms apart
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(t.Open(makeTempDir() + "/missing"), 0x116);
  EXPECT_GE(timer.elapsed(), 900);
  EXPECT_TRUE(t.Message().endsWith("(1000ms)")) << t.Message().toStdString();
}

TEST(CopyThread, ShellCopyWithVerification) {
  const QString dir = makeTempDir();
  const QByteArray data = RandomBytes(300000, 17);
  writeFile(dir + "/a", data);
  TWinCopyThread t(dir + "/a", dir + "/b", nullptr, {coVerify, coTimeStamp, coCreationTime});
  t.SetShellCopy({scmCopy});
  RunToEnd(t);
  EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
  EXPECT_EQ(readFile(dir + "/b"), data);
}

TEST(CopyStreamThread, CopiesTheGivenLength) {
  QBuffer src, dst;
  src.setData(RandomBytes(100000, 19));
  src.open(QIODevice::ReadOnly);
  src.seek(10);
  dst.open(QIODevice::WriteOnly);
  TCopyStreamThread t(&src, &dst, 50000, true, 4096);
  qint64 last = 0;
  t.OnProgress = [&](TFileAction, qint64 c, bool) { last = c; };
  t.Start();
  t.WaitFor();
  QCoreApplication::processEvents();
  EXPECT_TRUE(t.Done());
  EXPECT_EQ(t.ErrorCode(), 0);
  EXPECT_EQ(dst.data(), src.data().mid(10, 50000));
  EXPECT_EQ(last, 50000);

  QBuffer shortSrc, out;
  shortSrc.setData("abc");
  shortSrc.open(QIODevice::ReadOnly);
  out.open(QIODevice::WriteOnly);
  TCopyStreamThread s(&shortSrc, &out, 10, false);
  s.Start();
  s.WaitFor();
  EXPECT_EQ(s.ErrorCode(), 0x1004);
}

TEST(Staging, PrivateFolderAndUnlinkedFiles) {
  const QString shared = makeTempDir();
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
  const QString sub = shared + QStringLiteral("/Cv-%1/").arg(geteuid());
  uint32_t err = 1;
  EXPECT_EQ(PrivateStagingDir(shared, err), sub);
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(StatOf(sub).st_mode & 07777, 0700u);
  // A folder that became readable by others is closed again.
  ASSERT_EQ(::chmod(QFile::encodeName(sub).constData(), 0755), 0);
  EXPECT_EQ(PrivateStagingDir(shared, err), sub);
  EXPECT_EQ(StatOf(sub).st_mode & 07777, 0700u);
  // A private folder serves as it is.
  EXPECT_EQ(PrivateStagingDir(sub, err), sub);
  // A link put in the folder's place is refused.
  const QString other = makeTempDir();
  const QString trap = makeTempDir();
  ASSERT_TRUE(QFile::link(trap, other + QStringLiteral("/Cv-%1").arg(geteuid())));
  EXPECT_TRUE(PrivateStagingDir(other, err).isEmpty());
  EXPECT_EQ(err, 5u);
  // Staging files have no name: nothing can remain.
  std::unique_ptr<QIODevice> file = CreateStaging(true, shared, "encrypt.tmp", err);
  ASSERT_TRUE(file);
  EXPECT_TRUE(StagingFileOpen("encrypt.tmp"));
  EXPECT_EQ(file->write("data", 4), 4);
  EXPECT_TRUE(Entries(sub).isEmpty());
  file.reset();
  EXPECT_FALSE(StagingFileOpen("encrypt.tmp"));
  EXPECT_TRUE(Entries(trap).isEmpty());
}

TEST(Staging, MemoryMovesIntoAFileAboveItsCap) {
  // The size that chooses memory comes from a header that may lie: past its
  // cap the memory stream carries on in a staging file, with the same data.
  const QString dir = makeTempDir();
  uint32_t err = 1;
  std::unique_ptr<QIODevice> staging = CreateStaging(false, dir, "unzip.tmp", err, 1000);
  ASSERT_TRUE(staging);
  EXPECT_EQ(err, 0u);
  const QByteArray data = RandomBytes(5000, 29);
  EXPECT_EQ(staging->write(data.left(600)), 600);
  EXPECT_FALSE(StagingFileOpen("unzip.tmp")) << "below the cap the data stays in memory";
  EXPECT_EQ(staging->write(data.mid(600)), 4400);
  EXPECT_TRUE(StagingFileOpen("unzip.tmp"));
  EXPECT_EQ(staging->size(), 5000);
  ASSERT_TRUE(staging->seek(100));
  EXPECT_EQ(staging->write("xyz", 3), 3);  // writing inside the data overwrites it
  QByteArray expected = data;
  expected.replace(100, 3, "xyz");
  ASSERT_TRUE(staging->seek(0));
  EXPECT_EQ(staging->readAll(), expected);
  staging.reset();
  EXPECT_FALSE(StagingFileOpen("unzip.tmp"));

  // Seeking and rewriting inside memory, then reading from the middle.
  std::unique_ptr<QIODevice> small = CreateStaging(false, dir, "gzip.tmp", err, 1000);
  EXPECT_EQ(small->write("abcdef", 6), 6);
  ASSERT_TRUE(small->seek(2));
  EXPECT_EQ(small->write("XY", 2), 2);
  ASSERT_TRUE(small->seek(1));
  EXPECT_EQ(small->read(4), QByteArray("bXYe"));
  EXPECT_EQ(small->size(), 6);
}

// ---- A full destination ------------------------------------------------------------------
//
// The child part runs in its own user and mount namespace (the parent starts
// this program again under "unshare -rm"), mounts a 1 MiB tmpfs and fills it.

constexpr char DiskFullEnv[] = "CV_COPY_DISKFULL_DIR";

TEST(DiskFull, ChildInOwnNamespace) {
  const QByteArray target = qgetenv(DiskFullEnv);
  if (target.isEmpty()) GTEST_SKIP() << "runs only inside the namespace the parent test makes";
  const QString dir = QString::fromLocal8Bit(target);
  const QString mnt = dir + "/mnt";
  QDir().mkpath(mnt);
  ASSERT_EQ(::mount("none", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=1m"), 0)
      << strerror(errno);
  writeFile(dir + "/big", RandomBytes(3 << 20, 23));
  writeFile(mnt + "/prev.gz", "previous copy");
  TEncryption enc("secret", 3, 65536);
  struct Case {
    const char *dest;
    TCopyOptions options;
    TEncryption *encryption;
    int code;
  } cases[] = {{"/plain", {}, nullptr, 0x1107},
               {"/plain-verified", {coVerify}, nullptr, 0x1107},
               {"/prev.gz", {coCompress, coOverwrite}, nullptr, 0x2107},
               {"/big.gze", {coCompress}, &enc, 0x2107},
               {"/big.enc", {}, &enc, 0x5107},
               {"/big.zip", {coZipCompress}, &enc, 0x4107}};
  for (const Case &c : cases) {
    TWinCopyThread t(dir + "/big", mnt + c.dest, c.encryption, c.options, 65536);
    RunToEnd(t);
    EXPECT_EQ(t.ErrorCode(), c.code) << c.dest;
    EXPECT_TRUE(t.SysErrorMsg().contains("0x00000070")) << t.SysErrorMsg().toStdString();
  }
  EXPECT_EQ(Entries(mnt), QStringList{"prev.gz"}) << "no partial file may remain";
  // A staging area in memory that has to move into a full folder says where.
  uint32_t err = 0;
  std::unique_ptr<QIODevice> staging = CreateStaging(false, mnt, "x.tmp", err, 4096);
  ASSERT_TRUE(staging);
  try {
    WriteBuffer(staging.get(), RandomBytes(2 << 20, 1).constData(), 2 << 20);
    ADD_FAILURE() << "a full staging folder must fail";
  } catch (const EStreamError &e) {
    EXPECT_TRUE(e.Message().contains("Staging file in") && e.Message().contains(mnt))
        << e.Message().toStdString();
    EXPECT_FALSE(e.Message().contains("Unknown error")) << e.Message().toStdString();
  }
  staging.reset();
  EXPECT_EQ(readFile(mnt + "/prev.gz"), "previous copy");
  ::umount(QFile::encodeName(mnt).constData());
}

TEST(DiskFull, GivesLowDiskSpaceAndNoPartialFile) {
  if (!qgetenv(DiskFullEnv).isEmpty()) GTEST_SKIP() << "the child part";
  if (!haveProgram("unshare")) GTEST_SKIP() << "no unshare program to make a mount namespace";
  const RunResult probe = run("unshare", {"-rm", "true"});
  if (probe.exitCode != 0)
    GTEST_SKIP() << "this machine does not allow user and mount namespaces: "
                 << probe.err.toStdString();
  const QString dir = makeTempDir();
  qputenv(DiskFullEnv, QFile::encodeName(dir));
  const RunResult r = run("unshare", {"-rm", QCoreApplication::applicationFilePath(),
                                      "--gtest_filter=DiskFull.ChildInOwnNamespace"});
  qunsetenv(DiskFullEnv);
  EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test")) << r.out.toStdString();
}

}  // namespace
