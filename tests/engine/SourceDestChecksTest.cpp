// Sources and destinations before a run: volume labels on a fake machine
// and on a real loop mount, relative destinations, "/backupdir:".

#include "EngineFixture.h"

#include "FakeInteraction.h"
#include "../foundation/FakeMachine.h"

#include "SnapshotProvider.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace {

// The disk and partition names are appended to this sysfs path, so "sdb/sdb1" nests the partition
// below its disk on a USB port.
const char *const Usb = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/";

// A fake machine with an ext4 root and a vfat stick labelled BACKUP. The constructor ends with
// Install, once the mounts and the device are described.
struct Stick {
  Stick() {
    m.Mount(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"), false);
    m.Device(QStringLiteral("sdb1"), QString::fromLatin1(Usb) + QStringLiteral("sdb/sdb1"),
             QStringLiteral("BACKUP"), QStringLiteral("1A2B-3C4D"), true);
    // The mount table and the device entry meet in the name sdb1, which is how the label leads to
    // this mount point. Tests build their expected paths from the returned path, not from the
    // literal one.
    mount = m.Mount(QStringLiteral("/media/user/BACKUP"), QStringLiteral("vfat"),
                    QStringLiteral("/dev/sdb1"));
    m.Install();
  }
  FakeMachine m;
  QString mount;
};

}  // namespace

TEST(SourceDestChecks, DestinationByVolumeLabel) {
  Stick stick;
  EngineFixture f;
  bool stop = false;
  QString error;
  // The label is given in lower case though the stick's is BACKUP, so the match must ignore case.
  // The folder after the second colon is created below the mount point.
  ASSERT_TRUE(f.Job->CheckDestination(QStringLiteral(":backup:/daily"), QString(), f.Dir, false, 0,
                                      stop, error))
      << error.toStdString();
  EXPECT_EQ(f.Job->BaseDir, stick.mount + QStringLiteral("/daily"));
  EXPECT_TRUE(QFileInfo(stick.mount + QStringLiteral("/daily")).isDir());
  EXPECT_EQ(f.Job->TargetType, fsFat);
  // A relative "/backupdir:" goes below it, an absolute one replaces it.
  ASSERT_TRUE(f.Job->CheckDestination(QStringLiteral(":BACKUP:/daily"), QStringLiteral("mon"),
                                      f.Dir, false, 0, stop, error));
  EXPECT_EQ(f.Job->BaseDir, stick.mount + QStringLiteral("/daily/mon"));
  const QString other = f.Dir + QStringLiteral("/elsewhere");
  ASSERT_TRUE(f.Job->CheckDestination(QStringLiteral(":BACKUP:/daily"), other, f.Dir, false, 0,
                                      stop, error));
  EXPECT_EQ(f.Job->BaseDir, other);
  // A label that is not mounted: asked for while the run may ask.
  int asked = 0;
  FakeInteraction ui;
  // True asks for another try. The counter gives true at 1 and 2 and false at 3, so the check
  // gives up after exactly three questions.
  ui.OnRetryMedium = [&](const QString &text) {
    EXPECT_TRUE(text.contains(QStringLiteral("\"OFFSITE\"")));
    return ++asked < 3;
  };
  f.Job->Ui = &ui;
  EXPECT_FALSE(f.Job->CheckDestination(QStringLiteral(":OFFSITE:/daily"), QString(), f.Dir, true, 0,
                                       stop, error));
  EXPECT_EQ(asked, 3);
  // The fake is declared after the fixture and is destroyed first, so the job must not keep a
  // pointer to it.
  f.Job->Ui = nullptr;
}

TEST(SourceDestChecks, SourceFoundByItsLabelWhereverItIsMounted) {
  Stick stick;
  EngineFixture f;
  // The folder exists below the stick's mount point, while the recorded path names another one.
  // Only the part below the mount point, "docs/work/", is carried over.
  QDir().mkpath(stick.mount + QStringLiteral("/docs/work"));
  QString dir, drive, rel;
  // Recorded while the stick was mounted elsewhere.
  EXPECT_EQ(f.Job->ResolveSourceDir(QStringLiteral("/media/other/STICK/docs/work"),
                                    QStringLiteral("BACKUP"), false, dir, drive, rel),
            0);
  EXPECT_EQ(dir, stick.mount + QStringLiteral("/docs/work/"));
  EXPECT_EQ(rel, QStringLiteral("docs/work/"));
  EXPECT_EQ(drive, QStringLiteral("BACKUP"));  // DestMode 0 names the drive folder by the label
  // In this mode the drive comes back as the mount point with a trailing slash instead of the
  // label.
  f.Task.DestMode = 1;
  EXPECT_EQ(f.Job->ResolveSourceDir(QStringLiteral(":BACKUP:/docs"), QStringLiteral("BACKUP"),
                                    false, dir, drive, rel),
            0);
  EXPECT_EQ(dir, stick.mount + QStringLiteral("/docs/"));
  EXPECT_EQ(drive, stick.mount + '/');
  // Missing: 15 unattended; the user may skip it (1246).
  EXPECT_EQ(
      f.Job->ResolveSourceDir(QStringLiteral("/x"), QStringLiteral("NONE"), false, dir, drive, rel),
      15);
  FakeInteraction ui;
  ui.OnRetryMedium = [](const QString &) { return false; };
  f.Job->Ui = &ui;
  EXPECT_EQ(
      f.Job->ResolveSourceDir(QStringLiteral("/x"), QStringLiteral("NONE"), true, dir, drive, rel),
      1246);
  // The question would still be declined, so the change from 1246 to 15 comes from this setting
  // alone.
  f.Task.SkipDir = true;
  EXPECT_EQ(
      f.Job->ResolveSourceDir(QStringLiteral("/x"), QStringLiteral("NONE"), true, dir, drive, rel),
      15);
  f.Job->Ui = nullptr;
}

TEST(SourceDestChecks, RelativeDestination) {
  EngineFixture f;
  const QString cwd = QDir::currentPath();
  // The working directory belongs to the whole process. It is restored right after the call, and
  // the check in between is an EXPECT, which does not leave the test early on failure.
  QDir::setCurrent(f.Dir);
  bool stop = false;
  QString error;
  EXPECT_TRUE(f.Job->CheckDestination(QStringLiteral("rel/backup"), QString(), f.Dir, false, 0,
                                      stop, error));
  QDir::setCurrent(cwd);
  EXPECT_EQ(f.Job->BaseDir, f.Dir + QStringLiteral("/rel/backup"));
  EXPECT_TRUE(QFileInfo(f.Dir + QStringLiteral("/rel/backup")).isDir());
}

TEST(SourceDestChecks, RealLoopMountFoundByLabel) {
  if (!ProcessMayCreateSnapshots())
    GTEST_SKIP() << "mounting a loop image needs root or CAP_SYS_ADMIN";
  const QString mkfs = FindSystemProgram(QStringLiteral("mkfs.ext4"));
  if (mkfs.isEmpty()) GTEST_SKIP() << "mkfs.ext4 is not installed";
  const QString dir = TestEnv::makeTempDir(QStringLiteral("loop"));
  const QString image = dir + QStringLiteral("/disk.img");
  const QString mount = dir + QStringLiteral("/mnt");
  QDir().mkpath(mount);
  {
    // The inner block closes the file before mkfs opens it.
    QFile img(image);
    ASSERT_TRUE(img.open(QIODevice::WriteOnly));
    ASSERT_TRUE(img.resize(16LL * 1024 * 1024));
  }
  // The remainder keeps at most five digits, so process 1234567 gives CVENG34567, ten characters,
  // within the 16 that ext4 allows for a label.
  const QString label = QStringLiteral("CVENG%1").arg(QCoreApplication::applicationPid() % 100000);
  // The image is a regular file and no block device, hence -F.
  ASSERT_EQ(TestEnv::run(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-L"),
                                label, image})
                .exitCode,
            0);
  const auto mounted = TestEnv::run(FindSystemProgram(QStringLiteral("mount")),
                                    {QStringLiteral("-o"), QStringLiteral("loop"), image, mount});
  if (mounted.exitCode != 0)
    GTEST_SKIP() << "cannot mount a loop image here: " << mounted.err.toStdString();
  // Set up only once the mount has succeeded, and it also runs when an ASSERT leaves the test.
  // Being declared before the fixture, it unmounts after the fixture is gone.
  const auto unmount =
      qScopeGuard([&] { TestEnv::run(FindSystemProgram(QStringLiteral("umount")), {mount}); });
  EngineFixture f;
  bool stop = false;
  QString error;
  ASSERT_TRUE(f.Job->CheckDestination(':' + label + QStringLiteral(":/data"), QString(), f.Dir,
                                      false, 0, stop, error))
      << error.toStdString();
  EXPECT_EQ(f.Job->BaseDir, mount + QStringLiteral("/data"));
  EXPECT_TRUE(QFileInfo(mount + QStringLiteral("/data")).isDir());
}
