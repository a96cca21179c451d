// The program CvDevices itself: an automatic run of a task on a simulated
// phone, started as a desktop shortcut or a scheduler would start it.
#include "CompanionHarness.h"
#include "CvDevicesTestHelpers.h"
#include "CvUtils.h"
#include "DeviceTaskFile.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace TestEnv;

namespace {

struct E2e {
  E2e() : Suite({QStringLiteral("CvDevices")}) {
    Suite.SetEnvironment(QStringLiteral("CORVANE_DEVICE_SIM"), Phone.Root.Path());
    GetDefaultFolders(Settings, Documents);
    TDeviceTask task;
    task.DeviceName = QStringLiteral("Phone");
    task.Settings.Destination = Phone.Out + QStringLiteral("/%device%");
    task.Settings.Compress = true;
    task.Dirs = QStringList{QStringLiteral("Internal/DCIM"), QStringLiteral("Internal/Music")};
    QDir().mkpath(Documents + QStringLiteral("Corvane"));
    WriteDeviceTask(Documents + QStringLiteral("Corvane/phone.dvj"), task);
  }
  // The log without its byte-order mark (which it must have).
  QString Log() const {
    const QByteArray bytes = readFile(Settings + QStringLiteral("dv-phone.log"));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    return QString::fromUtf8(bytes.mid(3));
  }

  PhoneFixture Phone;
  CompanionHarness Suite;
  QString Settings, Documents;
};

}  // namespace

TEST(CvDevicesE2e, ForceAndCloseRunTheTaskWriteItsLogAndEnd) {
  E2e e;
  const RunResult r =
      e.Suite.Run(QStringLiteral("CvDevices"),
                  {QStringLiteral("phone"), QStringLiteral("/f"), QStringLiteral("-c")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(
      TreeOf(e.Phone.Out).keys(),
      (QStringList{"Phone/Internal/DCIM/Camera/clip.mp4", "Phone/Internal/DCIM/Camera/photo.jpg",
                   "Phone/Internal/DCIM/notes.txt.gz", "Phone/Internal/Music/song.mp3"}));
  EXPECT_TRUE(QFileInfo(e.Phone.Out + "/Phone/Internal/Music/empty").isDir());
  const QString log = e.Log();
  const QStringList lines = log.split('\n');
  EXPECT_TRUE(lines.value(0).startsWith("CvDevices")) << lines.value(0).toStdString();
  EXPECT_TRUE(lines.contains("=========================")) << log.toStdString();
  EXPECT_TRUE(lines.contains("  Destination directory: " + e.Phone.Out + "/Phone/Internal/DCIM"));
  EXPECT_TRUE(lines.contains("    + Copied: notes.txt"));
  EXPECT_TRUE(lines.contains("  ==> 3 files copied"));
  EXPECT_TRUE(lines.contains("  ==> 1 file copied"));
  EXPECT_TRUE(
      lines.filter(QRegularExpression("^==> Backup finished: .* \\(00:00:\\d\\d\\)$")).size() == 1)
      << log.toStdString();
  EXPECT_TRUE(e.Suite.Dialogs().isEmpty());
  // The settings of the task became the program's.
  TDeviceProgramSettings saved;
  ReadDeviceProgramSettings(e.Settings + "CvDevices.ini", saved);
  EXPECT_TRUE(saved.Settings.Compress);

  // The second run finds everything current; a read fault on the device
  // then is an error of the run and of the program's exit code.
  e.Phone.Root.AddFile("phone/Internal/Music/song.mp3", PatternBytes(7000, 8), 1600003600);
  e.Phone.Root.AddDevice("phone",
                         "[Device]\nName=Phone\nSerial=P1\nVendor=18D1\nProduct=4EE1\n"
                         "[ReadFault]\nInternal/Music/song.mp3=10\n");
  const RunResult again =
      e.Suite.Run(QStringLiteral("CvDevices"),
                  {QStringLiteral("phone"), QStringLiteral("-f"), QStringLiteral("-c")});
  EXPECT_EQ(again.exitCode, 4);
  EXPECT_TRUE(e.Log().contains("    - Skipped: notes.txt"));
  EXPECT_TRUE(e.Log().contains("  *** 1 error"));
  EXPECT_EQ(readFile(e.Phone.Out + "/Phone/Internal/Music/song.mp3"), PatternBytes(7000, 3));
}

TEST(CvDevicesE2e, ATaskThatCannotRunEndsWithItsExitCode) {
  E2e e;
  // No such task: nothing is run.
  RunResult r = e.Suite.Run(QStringLiteral("CvDevices"),
                            {QStringLiteral("nosuch"), QStringLiteral("-f"), QStringLiteral("-c")});
  EXPECT_EQ(r.exitCode, 1);
  // The task's device is not there; the question is answered No.
  QDir(e.Phone.Root.Path() + "/phone").removeRecursively();
  e.Suite.SetDialogAnswers({QStringLiteral("no")});
  r = e.Suite.Run(QStringLiteral("CvDevices"),
                  {QStringLiteral("phone"), QStringLiteral("-f"), QStringLiteral("-c")});
  EXPECT_EQ(r.exitCode, 5);
  ASSERT_EQ(e.Suite.Dialogs().size(), 1);
  EXPECT_TRUE(e.Suite.Dialogs()[0].value("text").toString().startsWith(
      "Portable device \"Phone\" is not ready!"));
  EXPECT_TRUE(TreeOf(e.Phone.Out).isEmpty());
}

// A backup folder that cannot be meant - a placeholder of another kind, a
// relative path, a volume that is not attached - is refused with exit code
// 6 before anything is made: not in the folder the program was started in,
// not below the destination.
TEST(CvDevicesE2e, ABackupFolderThatCannotBeMeantIsRefused) {
  const struct {
    const char *Destination;
    const char *Shown;
  } cases[] = {
      {"<out>/%profile%/%device%", "placeholder %profile%"},
      {"%perspath%/%device%", "placeholder %perspath%"},
      {"backup/%device%", "is not an absolute path"},
      {":CvNoSuchVolume:/backup/%device%", "Volume CvNoSuchVolume not found!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Destination);
    E2e e;
    const QString work = TestEnv::makeTempDir(QStringLiteral("cwd"));
    TDeviceTask task;
    ReadDeviceTask(e.Documents + QStringLiteral("Corvane/phone.dvj"), task);
    task.Settings.Destination = QString::fromUtf8(c.Destination).replace("<out>", e.Phone.Out);
    WriteDeviceTask(e.Documents + QStringLiteral("Corvane/phone.dvj"), task);
    const RunResult r = e.Suite.Run(
        QStringLiteral("CvDevices"),
        {QStringLiteral("phone"), QStringLiteral("-f"), QStringLiteral("-c")}, 60000, work);
    EXPECT_EQ(r.exitCode, 6) << r.err.toStdString();
    const auto entries = [](const QString &Dir) {
      return QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    EXPECT_TRUE(entries(work).isEmpty()) << entries(work).join(' ').toStdString();
    EXPECT_TRUE(entries(e.Phone.Out).isEmpty()) << entries(e.Phone.Out).join(' ').toStdString();
    const QString log = e.Log();
    EXPECT_TRUE(log.contains("*** Invalid task configuration: ")) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String(c.Shown))) << log.toStdString();
    EXPECT_FALSE(log.contains("Destination directory")) << log.toStdString();
  }
}
