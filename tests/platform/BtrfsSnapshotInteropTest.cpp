// Real btrfs snapshots on a small loop image. Needs root (or CAP_SYS_ADMIN),
// loop devices and btrfs-progs; elsewhere the tests are skipped and say why.
#include "BtrfsSnapshotProvider.h"
#include "SnapshotProvider.h"

#include "BtrfsImage.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <ostream>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

TEST_F(BtrfsImage, SnapshotHoldsTheStateOfItsMomentAndIsRemoved) {
  TestEnv::writeFile(Mount + QStringLiteral("/docs/a file.txt"), "before");
  ASSERT_EQ(Btrfs({QStringLiteral("subvolume"), QStringLiteral("create"),
                   Mount + QStringLiteral("/nested")}),
            0);
  TestEnv::writeFile(Mount + QStringLiteral("/nested/n.txt"), "nested");

  auto volumes = VolumeSystem::Current();
  VolumeFacts facts;
  ASSERT_TRUE(volumes->VolumeOf(Mount, facts));
  EXPECT_EQ(facts.MountPoint, Mount);
  EXPECT_EQ(facts.FsType, QStringLiteral("btrfs"));
  EXPECT_EQ(facts.Label, QStringLiteral("CV TEST"));  // read from the file system itself
  const MountTable mounts = volumes->Mounts();
  const MountEntry *entry = mounts.FindMountPoint(Mount);
  ASSERT_NE(entry, nullptr);

  SnapshotService service(volumes, {std::make_shared<BtrfsSnapshotProvider>()}, true);
  ASSERT_TRUE(service.Available());
  SnapshotInfo info;
  info.Id = QUuid::createUuid();
  QString error;
  ASSERT_EQ(service.Create(volumes->VolumeName(*entry), info, error), SnapshotStatus::Ok)
      << error.toStdString();
  EXPECT_EQ(info.LiveOnlyPaths, QStringList{Mount + QStringLiteral("/nested")});

  // Changes after the snapshot do not reach it.
  TestEnv::writeFile(Mount + QStringLiteral("/docs/a file.txt"), "after");
  const QString inSnapshot = SnapshotPathOf(Mount + QStringLiteral("/docs/a file.txt"), Mount,
                                            info.SnapshotPath, info.LiveOnlyPaths);
  EXPECT_NE(inSnapshot, Mount + QStringLiteral("/docs/a file.txt"));
  EXPECT_EQ(TestEnv::readFile(inSnapshot), QByteArray("before"));
  // The nested subvolume is read live.
  EXPECT_EQ(SnapshotPathOf(Mount + QStringLiteral("/nested/n.txt"), Mount, info.SnapshotPath,
                           info.LiveOnlyPaths),
            Mount + QStringLiteral("/nested/n.txt"));
  // The snapshot is read-only, even for root.
  const int fd =
      ::open(QFile::encodeName(info.SnapshotPath + QStringLiteral("/new.txt")).constData(),
             O_WRONLY | O_CREAT | O_EXCL, 0600);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(errno, EROFS);
  if (fd >= 0) ::close(fd);

  // A snapshot left by a run that crashed goes; the live one stays.
  const QString stale = Mount + QStringLiteral("/.corvane-snapshots/corvane-999999999-1-") +
                        QUuid::createUuid().toString(QUuid::Id128);
  ASSERT_EQ(Btrfs({QStringLiteral("subvolume"), QStringLiteral("snapshot"), QStringLiteral("-r"),
                   Mount, stale}),
            0);
  QStringList removed, failed;
  service.RemoveStale(removed, failed);
  EXPECT_EQ(removed, QStringList{QFileInfo(stale).fileName()});
  EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(QFileInfo::exists(stale));
  EXPECT_TRUE(QFileInfo::exists(info.SnapshotPath));

  ASSERT_TRUE(service.Remove(info, error)) << error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(info.SnapshotPath));
  EXPECT_FALSE(QFileInfo::exists(Mount + QStringLiteral("/.corvane-snapshots")));
  // Other tests may hold snapshots of their own images at the same time:
  // only this image must have none left.
  for (const SnapshotInfo &left : service.List())
    EXPECT_NE(left.OriginalMountPoint, Mount) << left.Name.toStdString();
}
