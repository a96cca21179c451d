// The copy thread under a source that changes while it is copied, and a
// copy that is damaged between its writing and its verification: neither
// may end as a good copy, and the previous copy stays under its name.

#include "CopyThreadHelpers.h"
#include "ExtFileToolsBackup.h"
#include "FileErrors.h"
#include "TestDataHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace TestEnv;

namespace {

using Probe = TWorkerProbe<TWinCopyThread>;

constexpr qint64 SourceSize = 300000;

// Where the source lies: beside the copy (the kernel copies) or on another
// file system (the copy goes block by block).
enum class Place { SameFileSystem, OtherFileSystem };

struct ShrinkCase {
  const char *Name;
  Place Where;
  bool Verify;  // verified copies read through a stream to take the CRC
};

}  // namespace

// The source is cut to a third once the copy has begun (after its size was
// read): the copy fails with a read error, the previous copy keeps its
// bytes, no temporary file stays.
TEST(CopyGuard, ASourceThatShrinksDuringTheCopyFails) {
  const ShrinkCase cases[] = {{"kernel copy", Place::SameFileSystem, false},
                              {"block copy", Place::OtherFileSystem, false},
                              {"verified copy", Place::SameFileSystem, true}};
  for (const ShrinkCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString dir = makeTempDir();
    std::unique_ptr<QTemporaryDir> shm;
    QString srcDir = dir + "/src";
    if (c.Where == Place::OtherFileSystem) {
      shm = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/cv-shrink-XXXXXX"));
      if (!shm->isValid() || StatOf(shm->path()).st_dev == StatOf(dir).st_dev) {
        std::printf("no second file system in /dev/shm: the block copy is not tried\n");
        continue;
      }
      srcDir = shm->path();
    }
    const QString src = srcDir + "/data.bin";
    const QString dst = dir + "/dst/data.bin";
    writeFile(src, RandomBytes(SourceSize, 5));
    writeFile(dst, "the previous copy");
    TCopyOptions options{coOverwrite};
    if (c.Verify) options.Include(coVerify);
    Probe t(src, dst, nullptr, options, 65536);
    bool cut = false;
    t.OnWorker = [&](Probe &, TFileAction Action, qint64 Count) {
      // The copy's first report: its size is known, nothing is read yet.
      if (Action != acCopy || Count >= 0 || cut) return;
      cut = QFile::resize(src, SourceSize / 3);
    };
    RunToEnd(t, 60000);
    ASSERT_TRUE(cut);
    EXPECT_EQ(t.ErrorCode() & 0xFF, errReadFile) << std::hex << t.ErrorCode();
    EXPECT_EQ(readFile(dst), "the previous copy");
    EXPECT_EQ(Entries(dir + "/dst"), QStringList{"data.bin"});
  }
}

// Bytes of the copy change after they were written (a failing disk, a
// flaky bus): the verification reads them back, and a copy whose CRC
// differs is no copy, though its length is right.
TEST(CopyGuard, VerificationCatchesDamagedBytesOfTheRightLength) {
  const QString dir = makeTempDir();
  const QString src = dir + "/data.bin";
  const QString dst = dir + "/dst/data.bin";
  const QByteArray data = RandomBytes(SourceSize, 6);
  writeFile(src, data);
  writeFile(dst, "the previous copy");
  Probe t(src, dst, nullptr, {coOverwrite, coVerify}, 65536);
  bool damaged = false;
  t.OnWorker = [&](Probe &, TFileAction Action, qint64 Count) {
    // The verification's first report: the copy is written, not read back.
    if (Action != acVerify || Count >= 0 || damaged) return;
    QFile written(WorkFile(dir + "/dst", "data.bin"));
    if (!written.open(QIODevice::ReadWrite)) return;
    written.seek(SourceSize / 2);
    const char flipped = char(~data[SourceSize / 2]);
    damaged = written.write(&flipped, 1) == 1;
  };
  RunToEnd(t, 60000);
  ASSERT_TRUE(damaged);
  EXPECT_EQ(t.ErrorCode() & 0xFF, errVerification) << std::hex << t.ErrorCode();
  EXPECT_EQ(readFile(dst), "the previous copy");
  EXPECT_EQ(Entries(dir + "/dst"), QStringList{"data.bin"});
}
