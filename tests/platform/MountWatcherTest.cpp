#include "MountWatcher.h"

#include "MountTable.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace {

QByteArray MountLine(int Id, const QString &Point, const QString &Source) {
  return QByteArray::number(Id) + " 1 8:" + QByteArray::number(Id) + " / " +
         EscapeMountField(Point) + " rw shared:1 - ext4 " + EscapeMountField(Source) + " rw\n";
}

// Runs the event loop until Done or two seconds have passed.
bool WaitFor(const std::function<bool()> &Done) {
  QElapsedTimer t;
  t.start();
  while (!Done() && t.elapsed() < 2000) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return Done();
}

}  // namespace

TEST(MountWatcher, ReportsMountPointsThatComeAndGo) {
  const QString file = TestEnv::makeTempDir() + "/mountinfo";
  TestEnv::writeFile(file, MountLine(1, "/", "/dev/vda") + MountLine(2, "/mnt/data", "/dev/sda1"));
  MountWatcher watcher(nullptr, file);
  EXPECT_EQ(watcher.MountPoints(), QStringList({"/", "/mnt/data"}));
  QList<QStringList> added, removed;
  QObject::connect(&watcher, &MountWatcher::MountsChanged,
                   [&](const QStringList &A, const QStringList &R) {
                     added << A;
                     removed << R;
                   });

  // A stick plugged in: the watch notices the changed table by itself.
  TestEnv::writeFile(file, MountLine(1, "/", "/dev/vda") + MountLine(2, "/mnt/data", "/dev/sda1") +
                               MountLine(3, "/media/u/STICK", "/dev/sdb1"));
  ASSERT_TRUE(WaitFor([&] { return !added.isEmpty(); }));
  EXPECT_EQ(added.constFirst(), QStringList({"/media/u/STICK"}));
  EXPECT_TRUE(removed.constFirst().isEmpty());

  // Another device on a mount point that stays is another mount.
  added.clear();
  removed.clear();
  TestEnv::writeFile(file, MountLine(1, "/", "/dev/vda") + MountLine(4, "/mnt/data", "/dev/sdc1"));
  watcher.Check();
  ASSERT_FALSE(added.isEmpty());
  EXPECT_EQ(added.constLast(), QStringList({"/mnt/data"}));
  EXPECT_EQ(removed.constLast(), QStringList({"/media/u/STICK", "/mnt/data"}));

  // Nothing changed: nothing reported.
  added.clear();
  watcher.Check();
  EXPECT_TRUE(added.isEmpty());
}

TEST(MountWatcher, WatchesTheKernelsTable) {
  // The live table can be opened and read; a change of it cannot be made
  // here, so only the start is checked.
  MountWatcher watcher;
  EXPECT_EQ(watcher.MountInfoFile(), QStringLiteral("/proc/self/mountinfo"));
  EXPECT_TRUE(watcher.MountPoints().contains(QStringLiteral("/")));
}
