#include "DeviceCopyUtils.h"
#include "DeviceTestHelpers.h"
#include "ExtFileToolsBackup.h"
#include "PortableDeviceSimulated.h"
#include "PortableDeviceUtilsContent.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <future>
#include <sys/stat.h>

using namespace TestEnv;

namespace {

enum TWay { Plain, Gzip, Zip };

TCopyOptions OptionsFor(TWay Way) {
  TCopyOptions options{coOverwrite, coTimeStamp};
  if (Way == Gzip) options.Include(coCompress);
  if (Way == Zip) options.Include(coZipCompress);
  return options;
}

int ErrorTypeOf(TWay Way) { return Way == Gzip ? 0x2000 : Way == Zip ? 0x4000 : 0x1000; }

// A phone with the files the copies read.
class DeviceCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    root.AddDevice("phone",
                   "[Device]\nName=Phone\nTransferSize=65536\n"
                   "[ReportedSize]\nS/short.bin=400000\nS/long.bin=1000\n"
                   "[ReadFault]\nS/fault.bin=100000\n");
    root.AddFile("phone/S/photo.jpg", data, 1600000000);
    root.AddFile("phone/S/empty.txt", {}, 1600000000);
    root.AddFile("phone/S/short.bin", data);  // reports more than it holds
    root.AddFile("phone/S/long.bin", data);   // reports less
    root.AddFile("phone/S/fault.bin", data);
    root.AddFile("phone/S/large.bin", PatternBytes(8 << 20, 3));
    manager = std::make_unique<TPortableDeviceManager>(
        std::make_unique<SimulatedDeviceBackend>(root.Path()));
    device = manager->GetDevice(0);
    ASSERT_NE(device, nullptr);
    device->Content()->Refresh();
    out = makeTempDir();
  }

  TFileData FileData(const QString &Name) {
    TFileData fd;
    const TPortableDeviceObject *o = device->Content()->GetObjectByPath("S/" + Name);
    EXPECT_NE(o, nullptr) << Name.toStdString();
    if (o) {
      EXPECT_EQ(o->GetFileData(fd, true), S_OK);
    }
    return fd;
  }

  // Whether the device answers again: a transfer that was not ended would
  // hold its thread.
  bool DeviceAnswers() {
    auto done = std::async(std::launch::async, [this] {
      QVariant v;
      return device->Content()->GetObject(0)->GetProperty(TDeviceKey::PowerLevel, v);
    });
    return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }

  SimRoot root;
  const QByteArray data = PatternBytes(300001);
  std::unique_ptr<TPortableDeviceManager> manager;
  TPortableDevice *device = nullptr;
  QString out;
};

class DeviceCopyWays : public DeviceCopy, public ::testing::WithParamInterface<TWay> {};

}  // namespace

// Plain, gzip and one-entry zip copies of a device file, proven by gzip and
// unzip, with the device's modification time.
TEST_P(DeviceCopyWays, CopiesAFileWithItsTime) {
  const TWay way = GetParam();
  const QString dest = out + "/photo.jpg" + (way == Gzip ? ".gz" : way == Zip ? ".zip" : "");
  TWinCopyThread t(FileData("photo.jpg"), dest, nullptr, OptionsFor(way));
  ASSERT_TRUE(RunCopy(t));
  ASSERT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
  EXPECT_EQ(QFileInfo(dest).lastModified().toSecsSinceEpoch(), 1600000000);
  if (way == Plain) {
    EXPECT_EQ(readFile(dest), data);
  } else if (way == Gzip) {
    const RunResult r = run("gzip", {"-dc", dest});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, data);
    EXPECT_TRUE(run("gzip", {"-lN", dest}).out.contains("photo.jpg"));
  } else {
    if (!haveProgram("unzip")) GTEST_SKIP() << "no unzip";
    EXPECT_EQ(run("unzip", {"-Z1", dest}).out.trimmed(), "photo.jpg");
    const RunResult r = run("unzip", {"-p", dest});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, data);
  }
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// An empty device file: an empty copy, an empty gzip member, an empty entry.
TEST_P(DeviceCopyWays, CopiesAnEmptyFile) {
  const TWay way = GetParam();
  const QString dest = out + "/empty" + (way == Gzip ? ".gz" : way == Zip ? ".zip" : "");
  TWinCopyThread t(FileData("empty.txt"), dest, nullptr, OptionsFor(way));
  ASSERT_TRUE(RunCopy(t));
  ASSERT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
  if (way == Plain) {
    EXPECT_EQ(QFileInfo(dest).size(), 0);
  }
  if (way == Gzip) {
    EXPECT_EQ(run("gzip", {"-t", dest}).exitCode, 0);
  }
  if (way == Zip && haveProgram("unzip")) {
    EXPECT_EQ(run("unzip", {"-t", dest}).exitCode, 0);
    EXPECT_EQ(run("unzip", {"-p", dest}).out, "");
  }
}

// A file that holds less than the device reported, and one whose transfer
// fails: a read error (260) without hanging, no file left, and the device
// free for the next request.
TEST_P(DeviceCopyWays, ShortOrFailingFileIsAReadError) {
  const TWay way = GetParam();
  const struct {
    const char *name;
    const char *text;
  } cases[] = {{"short.bin", "Reached the end of the file"},
               {"fault.bin", "The system cannot read from the specified device"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString dest = out + "/" + c.name;
    TWinCopyThread t(FileData(c.name), dest, nullptr, OptionsFor(way));
    ASSERT_TRUE(RunCopy(t)) << "the copy hangs";
    EXPECT_EQ(t.ErrorCode(), 0x104 | ErrorTypeOf(way));
    EXPECT_TRUE(t.SysErrorMsg().startsWith("System error: ")) << t.SysErrorMsg().toStdString();
    EXPECT_TRUE(t.SysErrorMsg().contains(c.text)) << t.SysErrorMsg().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dest));
    EXPECT_TRUE(DeviceAnswers());
  }
  EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ways, DeviceCopyWays, ::testing::Values(Plain, Gzip, Zip));

// A file longer than reported: the plain copy takes exactly the reported
// bytes (and the device stops sending), the gzip copy reads on and fails.
TEST_F(DeviceCopy, FileLongerThanReported) {
  TWinCopyThread plain(FileData("long.bin"), out + "/long.bin", nullptr, OptionsFor(Plain));
  ASSERT_TRUE(RunCopy(plain));
  EXPECT_EQ(plain.ErrorCode(), 0) << plain.SysErrorMsg().toStdString();
  EXPECT_EQ(readFile(out + "/long.bin"), data.left(1000));
  EXPECT_TRUE(DeviceAnswers());

  TWinCopyThread gzip(FileData("long.bin"), out + "/long.gz", nullptr, OptionsFor(Gzip));
  ASSERT_TRUE(RunCopy(gzip));
  EXPECT_EQ(gzip.ErrorCode(), 0x2104);
  EXPECT_FALSE(QFileInfo::exists(out + "/long.gz"));
}

namespace {

// Cancels itself on the worker thread at its first block.
class CancelAtFirstBlock : public TWinCopyThread {
 public:
  using TWinCopyThread::TWinCopyThread;
  ~CancelAtFirstBlock() override { StopAndWait(); }
  std::atomic<qint64> LastCount{0};

 protected:
  void DoProgress(TFileAction AAction, qint64 ACount, bool ASpeedLimit) override {
    if (ACount > 0) {
      LastCount = ACount;
      CancelThread();
    }
    TWinCopyThread::DoProgress(AAction, ACount, ASpeedLimit);
  }
};

}  // namespace

TEST_F(DeviceCopy, CancelEndsWithinABlockAndStopsTheTransfer) {
  const TFileData fd = FileData("large.bin");
  ASSERT_EQ(fd.StreamData.BufferSize, 65536u);
  CancelAtFirstBlock t(fd, out + "/large.bin", nullptr, OptionsFor(Plain));
  ASSERT_TRUE(RunCopy(t));
  EXPECT_EQ(t.ErrorCode(), 128 | 0x1000);
  EXPECT_LE(t.LastCount.load(), 2 * 65536);
  EXPECT_FALSE(QFileInfo::exists(out + "/large.bin"));
  // The 8 MiB transfer would fill the stream's buffer and wait for a reader
  // that has gone, holding the device, had it not been ended.
  EXPECT_TRUE(DeviceAnswers());
}

TEST_F(DeviceCopy, StreamThreadCopiesADeviceFile) {
  QBuffer sink;
  sink.open(QIODevice::WriteOnly);
  const TFileData fd = FileData("photo.jpg");
  TCopyStreamThread t(fd, &sink, fd.FileSize, false);
  t.Start();
  ASSERT_TRUE(t.WaitFor(60000));
  EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
  EXPECT_EQ(sink.data(), data);

  QBuffer other;
  other.open(QIODevice::WriteOnly);
  const TFileData fault = FileData("fault.bin");
  TCopyStreamThread f(fault, &other, fault.FileSize, false);
  f.Start();
  ASSERT_TRUE(f.WaitFor(60000));
  EXPECT_EQ(f.ErrorCode(), 4 | 0x1000);
  EXPECT_TRUE(f.SysErrorMsg().contains("cannot read from the specified device"))
      << f.SysErrorMsg().toStdString();
  EXPECT_TRUE(DeviceAnswers());
}

// A stream whose device was closed before the copy reads it fails cleanly.
TEST_F(DeviceCopy, StreamOfAClosedDeviceFails) {
  const TFileData fd = FileData("photo.jpg");
  manager->GetDevice(-1);
  TWinCopyThread t(fd, out + "/photo.jpg", nullptr, OptionsFor(Plain));
  ASSERT_TRUE(RunCopy(t));
  EXPECT_EQ(t.ErrorCode(), 0x1104);
  EXPECT_TRUE(t.SysErrorMsg().contains("The device is not connected"))
      << t.SysErrorMsg().toStdString();
}

TEST(DeviceCopyHelpers, CompareSizeTexts) {
  const struct {
    const char *a, *b;
    int result;
  } cases[] = {
      {"1.5 MB", "1500 kB", 0}, {"1 KiB", "1000", 1}, {"999", "1 kB", -1},
      {"no digits", "0", 0},    {"", "5", -1},        {"2 GB", "2 GiB", -1},
  };
  for (const auto &c : cases) EXPECT_EQ(CompareSizeTexts(c.a, c.b), c.result) << c.a << " " << c.b;
}

TEST(DeviceCopyHelpers, TimesThatCannotBeRead) {
  EXPECT_EQ(GetFileDateTimeUtcOrZero("/nonexistent/file"),
            QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC));
  const QString dir = makeTempDir();
  writeFile(dir + "/f", "x");
  EXPECT_GT(GetFileDateTimeUtcOrZero(dir + "/f"),
            QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
  TFileData fd;
  fd.TimeStamps.CreationTime = FILETIME::FromTicks(~0ull);  // beyond any calendar
  EXPECT_EQ(GetFileDataCreationTime(fd), QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::LocalTime));
}
