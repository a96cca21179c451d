// "Use snapshots (btrfs/LVM)" through the real program, as root, on
// volumes of loop images made for the test: a file changed after the
// snapshot was taken and before its copy is backed up as the snapshot holds
// it, the snapshot is gone after the run, and a subvolume nested in the
// source (not part of the snapshot) is read live with a warning.
//
// The change lands in that window for certain: the destination is a file
// system of its own, frozen (fsfreeze) before the run starts. The run takes
// the snapshot, then blocks at its first write to the destination until the
// test, having seen the snapshot and changed the source, thaws it.
//
// Needs root, loop devices and btrfs-progs (the LVM case also lvm2 with a
// kernel device mapper); elsewhere the tests are skipped and say why.

#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "MainProgramE2e.h"
#include "SnapshotProvider.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>

#include <functional>
#include <ostream>
#include <utility>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

TestEnv::RunResult Tool(const QString &name, const QStringList &args) {
  return TestEnv::run(FindSystemProgram(name), args);
}

bool WaitFor(const std::function<bool()> &condition, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QThread::msleep(20);
  }
  return true;
}

// The one file named Name below Root (the layout of the destination is the
// backup method's business); empty when there is none.
QString FindFile(const QString &Root, const QString &Name) {
  const QMap<QString, QByteArray> files = TestEnv::filesBelow(Root);
  for (auto it = files.begin(); it != files.end(); ++it)
    if (QFileInfo(it.key()).fileName() == Name) return Root + u'/' + it.key();
  return {};
}

// What every case has: a work folder, a frozen destination volume and the
// real program started on a task that reads Source through a snapshot.
class SnapshotRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProcessMayCreateSnapshots()) GTEST_SKIP() << "needs root or CAP_SYS_ADMIN";
    for (const char *tool : {"mount", "umount", "fsfreeze", "losetup"})
      if (FindSystemProgram(QString::fromLatin1(tool)).isEmpty())
        GTEST_SKIP() << tool << " is not installed";
    Dir = TestEnv::makeTempDir(QStringLiteral("snapshot run"));
    Logs = Dir + QStringLiteral("/logs");
    TaskFile = Dir + QStringLiteral("/task.buj");
    // Names of this run only, so that runs side by side never meet.
    Unique = QStringLiteral("cv%1x%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QRandomGenerator::global()->bounded(1u << 30));
  }
  void TearDown() override {
    // In every path: thaw, stop the program, then take down what was made,
    // last made first.
    if (!Frozen.isEmpty()) Tool(QStringLiteral("fsfreeze"), {QStringLiteral("-u"), Frozen});
    if (Run && Run->state() != QProcess::NotRunning) {
      Run->kill();
      Run->waitForFinished(30000);
    }
    Run.reset();
    for (auto it = Undo.rbegin(); it != Undo.rend(); ++it) (*it)();
    if (!Dir.isEmpty()) QDir(Dir).removeRecursively();
  }

  // A file of Size MiB in the work folder on a loop device of its own;
  // empty (the test failed) when it cannot be had.
  QString LoopDevice(const QString &Name, int SizeMiB) {
    const QString image = Dir + u'/' + Name + QStringLiteral(".img");
    QFile img(image);
    if (!img.open(QIODevice::WriteOnly) || !img.resize(qint64(SizeMiB) * 1024 * 1024)) return {};
    img.close();
    const auto r = Tool(QStringLiteral("losetup"),
                        {QStringLiteral("--find"), QStringLiteral("--show"), image});
    const QString device = QString::fromUtf8(r.out).trimmed();
    if (r.exitCode != 0 || !device.startsWith(QLatin1String("/dev/loop"))) {
      ADD_FAILURE() << "losetup: " << r.err.toStdString();
      return {};
    }
    Undo.push_back([device] { Tool(QStringLiteral("losetup"), {QStringLiteral("-d"), device}); });
    return device;
  }
  // Makes a file system of Type on Device and mounts it at a new folder.
  QString Mount(const QString &Device, const QString &Type, const QString &Name) {
    const auto mkfs = Tool(QStringLiteral("mkfs.") + Type,
                           Type == QLatin1String("btrfs")
                               ? QStringList{QStringLiteral("-q"), QStringLiteral("-f"), Device}
                               : QStringList{QStringLiteral("-q"), QStringLiteral("-F"), Device});
    if (mkfs.exitCode != 0) {
      ADD_FAILURE() << "mkfs." << Type.toStdString() << ": " << mkfs.err.toStdString();
      return {};
    }
    const QString point = Dir + u'/' + Name;
    QDir().mkpath(point);
    const auto m = Tool(QStringLiteral("mount"), {Device, point});
    if (m.exitCode != 0) {
      ADD_FAILURE() << "mount: " << m.err.toStdString();
      return {};
    }
    Undo.push_back([point] { Tool(QStringLiteral("umount"), {point}); });
    return point;
  }

  // Starts the program on a task that backs Source up into Dest with the
  // snapshot option, Dest's volume frozen; returns once the snapshot stands
  // (its folder is Snapshots), the program blocked at the frozen volume.
  void StartFrozen(const QString &Source, const QString &Dest, const QString &DestVolume,
                   const std::function<bool()> &SnapshotMade) {
    TBackupTaskModel task;
    task.Destination = Dest;
    TExtensionList entry;
    entry.VPath = entry.SPath = Source;
    entry.Selected = true;
    task.DirList.push_back(entry);
    task.UseVss = true;
    task.TaskProtMode = 2;
    task.TaskLogName = QStringLiteral("task.log");
    QString error;
    ASSERT_TRUE(WriteTaskFile(task, TaskFile, nullptr, &error)) << error.toStdString();
    QDir().mkpath(Dest);

    const auto freeze = Tool(QStringLiteral("fsfreeze"), {QStringLiteral("-f"), DestVolume});
    ASSERT_EQ(freeze.exitCode, 0) << freeze.err.toStdString();
    Frozen = DestVolume;
    Run = std::make_unique<QProcess>();
    Run->start(Program, {QStringLiteral("-force"), TaskFile, QStringLiteral("-hide"),
                         QStringLiteral("-prompt:quiet"), QStringLiteral("-logdir:") + Logs});
    ASSERT_TRUE(Run->waitForStarted(10000));
    ASSERT_TRUE(WaitFor(SnapshotMade, 60000)) << "no snapshot was made; log:\n"
                                              << LogText().toStdString();
    ASSERT_EQ(Run->state(), QProcess::Running) << "the run did not wait for the destination";
  }
  // Thaws the destination and waits for the run's end: its exit code.
  int Finish() {
    const auto thaw = Tool(QStringLiteral("fsfreeze"), {QStringLiteral("-u"), Frozen});
    EXPECT_EQ(thaw.exitCode, 0) << thaw.err.toStdString();
    Frozen.clear();
    EXPECT_TRUE(Run->waitForFinished(120000));
    return Run->exitStatus() == QProcess::NormalExit ? Run->exitCode() : -1;
  }
  QString LogText() const {
    return QString::fromUtf8(TestEnv::readFile(Logs + QStringLiteral("/task.log")));
  }

  QString Dir, Logs, TaskFile, Unique, Frozen;
  std::unique_ptr<QProcess> Run;
  std::vector<std::function<void()>> Undo;
};

bool HasSnapshotIn(const QString &Folder) {
  return !QDir(Folder).entryList({QStringLiteral("corvane-*")}, QDir::Dirs).isEmpty();
}

}  // namespace

// The source is a subvolume below the mounted one, holding a subvolume of
// its own: the snapshot is of the source's subvolume, the nested one is
// read live and named in a warning.
TEST_F(SnapshotRun, BtrfsSubvolumeSourceIsReadFromItsSnapshot) {
  if (FindSystemProgram(QStringLiteral("btrfs")).isEmpty() ||
      FindSystemProgram(QStringLiteral("mkfs.btrfs")).isEmpty())
    GTEST_SKIP() << "btrfs-progs is not installed";
  const QString srcDev = LoopDevice(QStringLiteral("source"), 256);
  const QString dstDev = LoopDevice(QStringLiteral("dest"), 256);
  ASSERT_FALSE(srcDev.isEmpty() || dstDev.isEmpty());
  const QString src = Mount(srcDev, QStringLiteral("btrfs"), QStringLiteral("source vol"));
  const QString dst = Mount(dstDev, QStringLiteral("btrfs"), QStringLiteral("dest vol"));
  ASSERT_FALSE(src.isEmpty() || dst.isEmpty());
  const QString data = src + QStringLiteral("/data");
  const auto btrfs = [](const QStringList &args) {
    const auto r = Tool(QStringLiteral("btrfs"), args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  };
  btrfs({QStringLiteral("subvolume"), QStringLiteral("create"), data});
  btrfs({QStringLiteral("subvolume"), QStringLiteral("create"), data + QStringLiteral("/inner")});
  TestEnv::writeFile(data + QStringLiteral("/report.txt"), "state at the snapshot");
  TestEnv::writeFile(data + QStringLiteral("/sub/kept.txt"), "kept");
  TestEnv::writeFile(data + QStringLiteral("/gone later.txt"), "removed after the snapshot");
  TestEnv::writeFile(data + QStringLiteral("/inner/nested.txt"), "nested before");

  const QString snapshots = src + QStringLiteral("/.corvane-snapshots");
  ASSERT_NO_FATAL_FAILURE(StartFrozen(data, dst + QStringLiteral("/backup"), dst,
                                      [&] { return HasSnapshotIn(snapshots); }));
  // Between the snapshot and the copies: the live files change.
  TestEnv::writeFile(data + QStringLiteral("/report.txt"), "changed after the snapshot, longer");
  TestEnv::writeFile(data + QStringLiteral("/made later.txt"), "new");
  ASSERT_TRUE(QFile::remove(data + QStringLiteral("/gone later.txt")));
  TestEnv::writeFile(data + QStringLiteral("/inner/nested.txt"), "nested after");
  const QString snapshot =
      snapshots + u'/' +
      QDir(snapshots).entryList({QStringLiteral("corvane-*")}, QDir::Dirs).value(0);
  // The snapshot holds the source's subvolume from its top.
  EXPECT_EQ(TestEnv::readFile(snapshot + QStringLiteral("/report.txt")),
            QByteArray("state at the snapshot"));
  const int exitCode = Finish();

  const QString log = LogText();
  // The nested subvolume was read live: a warning (which, as every
  // warning, leaves the exit code alone), and the run says so.
  EXPECT_EQ(exitCode, 0) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Status: 1 warning during backup"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Snapshot was created: ") + snapshot))
      << log.toStdString();
  EXPECT_TRUE(
      log.contains(QStringLiteral("Files of \"%1\" are read from \"%2\"").arg(data, snapshot)))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("the subvolume \"%1/inner\" is not part of the Volume "
                                          "Shadow Copy")
                               .arg(data)))
      << log.toStdString();
  // The source's log line shows where it was read.
  EXPECT_TRUE(log.contains(u'(' + snapshot + QStringLiteral("/)"))) << log.toStdString();

  const QString backup = dst + QStringLiteral("/backup");
  const QString report = FindFile(backup, QStringLiteral("report.txt"));
  ASSERT_FALSE(report.isEmpty()) << log.toStdString();
  EXPECT_EQ(TestEnv::readFile(report), QByteArray("state at the snapshot"));
  EXPECT_EQ(QFileInfo(report).size(), qint64(sizeof("state at the snapshot") - 1));
  EXPECT_EQ(TestEnv::readFile(FindFile(backup, QStringLiteral("kept.txt"))), QByteArray("kept"));
  // The folder is as the snapshot holds it: what was made since is not
  // there, what was deleted since is.
  EXPECT_TRUE(FindFile(backup, QStringLiteral("made later.txt")).isEmpty());
  EXPECT_EQ(TestEnv::readFile(FindFile(backup, QStringLiteral("gone later.txt"))),
            QByteArray("removed after the snapshot"));
  EXPECT_EQ(TestEnv::readFile(FindFile(backup, QStringLiteral("nested.txt"))),
            QByteArray("nested after"));
  // The sources are as the test left them; the snapshot is gone.
  EXPECT_EQ(TestEnv::readFile(data + QStringLiteral("/report.txt")),
            QByteArray("changed after the snapshot, longer"));
  EXPECT_FALSE(QFileInfo::exists(snapshot));
  EXPECT_FALSE(QFileInfo::exists(snapshots));
  const auto list =
      Tool(QStringLiteral("btrfs"), {QStringLiteral("subvolume"), QStringLiteral("list"), src});
  EXPECT_FALSE(list.out.contains("corvane-")) << list.out.toStdString();
}

// An LVM volume group on a loop device: the snapshot of the source's
// logical volume is mounted read-only for the run and removed after it.
TEST_F(SnapshotRun, LvmSourceIsReadFromItsSnapshot) {
  for (const char *tool : {"pvcreate", "vgcreate", "lvcreate", "lvremove", "vgremove", "pvremove",
                           "dmsetup", "mkfs.ext4"})
    if (FindSystemProgram(QString::fromLatin1(tool)).isEmpty())
      GTEST_SKIP() << tool << " is not installed (lvm2, e2fsprogs)";
  if (Tool(QStringLiteral("dmsetup"), {QStringLiteral("version")}).exitCode != 0)
    GTEST_SKIP() << "the kernel's device mapper is not available here";
  // The provider gives a snapshot a fifth of its origin and no less than
  // 16 MiB: the source volume has 96 MiB, the group room for its snapshot.
  const QString pv = LoopDevice(QStringLiteral("pv"), 256);
  ASSERT_FALSE(pv.isEmpty());
  const QString vg = Unique;
  auto r = Tool(QStringLiteral("pvcreate"), {QStringLiteral("-qq"), pv});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  Undo.push_back([pv] {
    Tool(QStringLiteral("pvremove"),
         {QStringLiteral("-qq"), QStringLiteral("-ff"), QStringLiteral("-y"), pv});
  });
  r = Tool(QStringLiteral("vgcreate"), {QStringLiteral("-qq"), vg, pv});
  if (r.exitCode != 0) GTEST_SKIP() << "no volume group can be made here: " << r.err.toStdString();
  // Removes its logical volumes too.
  Undo.push_back([vg] {
    Tool(QStringLiteral("vgremove"),
         {QStringLiteral("-qq"), QStringLiteral("-ff"), QStringLiteral("-y"), vg});
  });
  for (const auto &[lv, size] : {std::pair{QStringLiteral("data"), QStringLiteral("96M")},
                                 std::pair{QStringLiteral("dest"), QStringLiteral("48M")}}) {
    r = Tool(QStringLiteral("lvcreate"),
             {QStringLiteral("-qq"), QStringLiteral("-y"), QStringLiteral("-Zn"),
              QStringLiteral("-L"), size, QStringLiteral("-n"), lv, vg});
    if (r.exitCode != 0)
      GTEST_SKIP() << "no logical volume can be made here: " << r.err.toStdString();
  }
  const QString src = Mount(QStringLiteral("/dev/mapper/%1-data").arg(vg), QStringLiteral("ext4"),
                            QStringLiteral("source vol"));
  const QString dst = Mount(QStringLiteral("/dev/mapper/%1-dest").arg(vg), QStringLiteral("ext4"),
                            QStringLiteral("dest vol"));
  ASSERT_FALSE(src.isEmpty() || dst.isEmpty());
  const QString data = src + QStringLiteral("/data");
  TestEnv::writeFile(data + QStringLiteral("/report.txt"), "state at the snapshot");

  const auto snapshotMade = [&] {
    return Tool(QStringLiteral("lvs"), {QStringLiteral("--noheadings"), QStringLiteral("-o"),
                                        QStringLiteral("lv_name"), vg})
        .out.contains("corvane-");
  };
  ASSERT_NO_FATAL_FAILURE(StartFrozen(data, dst + QStringLiteral("/backup"), dst, snapshotMade));
  TestEnv::writeFile(data + QStringLiteral("/report.txt"), "changed after the snapshot, longer");
  const int exitCode = Finish();
  const QString log = LogText();
  EXPECT_EQ(exitCode, 0) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Snapshot was created: "))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Files of \"%1\" are read from").arg(src)))
      << log.toStdString();
  const QString report = FindFile(dst + QStringLiteral("/backup"), QStringLiteral("report.txt"));
  ASSERT_FALSE(report.isEmpty()) << log.toStdString();
  EXPECT_EQ(TestEnv::readFile(report), QByteArray("state at the snapshot"));
  EXPECT_FALSE(snapshotMade());
}
