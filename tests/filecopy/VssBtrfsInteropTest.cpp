// The shadow copy of a real btrfs volume, end to end: the thread makes a
// read-only snapshot, the backup reads through the snapshot path, and the
// snapshot is gone when the thread is freed.
#include "VssUtils.h"

#include "../platform/BtrfsImage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

TEST_F(BtrfsImage, ShadowCopyThreadSnapshotsReadsAndRemoves) {
  SnapshotService::SetCurrent(SnapshotService::CreateDefault());
  BindVssApi();
  ASSERT_TRUE(VssApiAvailable());
  TestEnv::writeFile(Mount + QStringLiteral("/docs/report.txt"), "state at the snapshot");
  ASSERT_EQ(
      Btrfs({QStringLiteral("subvolume"), QStringLiteral("create"), Mount + QStringLiteral("/vm")}),
      0);
  TestEnv::writeFile(Mount + QStringLiteral("/vm/disk.img"), "live");

  const QString log = Dir + QStringLiteral("/CvVss.log");
  std::unique_ptr<TVssThread> t(CreateVssThread(Mount + QStringLiteral("/docs"), true));
  t->SetLogFileName(log);
  t->SetWriteLog(true);
  t->Start();
  for (int i = 0; i < 60000 && !t->Done(); ++i) {
    QThread::msleep(1);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(t->Done());
  ASSERT_TRUE(t->Success()) << TestEnv::readFile(log).toStdString();
  const QString device = t->ShadowDeviceName();
  EXPECT_TRUE(device.startsWith(Mount + QStringLiteral("/.corvane-snapshots/corvane-")));

  TestEnv::writeFile(Mount + QStringLiteral("/docs/report.txt"), "changed later");
  const QString snap = t->SnapshotPathOf(Mount + QStringLiteral("/docs/report.txt"));
  EXPECT_EQ(snap, device + QStringLiteral("/docs/report.txt"));
  EXPECT_EQ(TestEnv::readFile(snap), QByteArray("state at the snapshot"));
  // The nested subvolume is not in the snapshot: it is read live.
  EXPECT_EQ(t->SnapshotPathOf(Mount + QStringLiteral("/vm/disk.img")),
            Mount + QStringLiteral("/vm/disk.img"));

  t->SaveBackupComponentsDocument(Dir + QStringLiteral("/VssBackupDoc.xml"));
  t->DeleteShadowCopy();
  t.reset();
  EXPECT_FALSE(QFileInfo::exists(device));
  EXPECT_FALSE(QFileInfo::exists(Mount + QStringLiteral("/.corvane-snapshots")));
  const QByteArray text = TestEnv::readFile(log);
  EXPECT_TRUE(text.contains("Shadow copy set successfully created"));
  EXPECT_TRUE(text.contains("- Deleting shadow copy \"{"));
  SnapshotService::SetCurrent(nullptr);
}
