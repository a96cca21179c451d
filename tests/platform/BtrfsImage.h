#pragma once

// A small btrfs file system on a loop image, mounted for one test at a
// folder with a blank in its name. Needs root (or CAP_SYS_ADMIN), loop
// devices and btrfs-progs; elsewhere the test is skipped and says why.

#include "SnapshotProvider.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

class BtrfsImage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProcessMayCreateSnapshots()) GTEST_SKIP() << "needs root or CAP_SYS_ADMIN";
    if (FindSystemProgram(QStringLiteral("mkfs.btrfs")).isEmpty() ||
        FindSystemProgram(QStringLiteral("btrfs")).isEmpty())
      GTEST_SKIP() << "btrfs-progs is not installed";
    Dir = TestEnv::makeTempDir(QStringLiteral("btrfs img"));
    Image = Dir + QStringLiteral("/disk.img");
    Mount = Dir + QStringLiteral("/mnt point");
    QDir().mkpath(Mount);
    QFile img(Image);
    ASSERT_TRUE(img.open(QIODevice::WriteOnly));
    ASSERT_TRUE(img.resize(256LL * 1024 * 1024));
    img.close();
    const auto mkfs = TestEnv::run(FindSystemProgram(QStringLiteral("mkfs.btrfs")),
                                   {QStringLiteral("-q"), QStringLiteral("-f"),
                                    QStringLiteral("-L"), QStringLiteral("CV TEST"), Image});
    ASSERT_EQ(mkfs.exitCode, 0) << mkfs.err.toStdString();
    const auto mount = TestEnv::run(FindSystemProgram(QStringLiteral("mount")),
                                    {QStringLiteral("-o"), QStringLiteral("loop"), Image, Mount});
    if (mount.exitCode != 0)
      GTEST_SKIP() << "cannot mount a loop image here: " << mount.err.toStdString();
    Mounted = true;
  }
  void TearDown() override {
    if (Mounted) TestEnv::run(FindSystemProgram(QStringLiteral("umount")), {Mount});
    if (!Dir.isEmpty()) QDir(Dir).removeRecursively();
  }
  int Btrfs(const QStringList &args) {
    return TestEnv::run(FindSystemProgram(QStringLiteral("btrfs")), args).exitCode;
  }

  QString Dir, Image, Mount;
  bool Mounted = false;
};
