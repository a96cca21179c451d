/*
 * Checks how file records are filled and how a COM-style stream is read through a QIODevice.
 * TMemoryStream stands in for the source: it serves bytes from memory and can be told to fail from
 * a given position. TIStreamDevice wraps it, so reads, seeks and errors pass from the device to
 * the stream and back.
 */
#include "ExtFileUtils.h"
#include "IStreamApi.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// A stream over bytes in memory, as a device driver would hand one over.
class TMemoryStream : public IStream {
 public:
  // A negative failAt, the default, means that reads never fail.
  explicit TMemoryStream(QByteArray data, int failAt = -1)
      : FData(std::move(data)), FFailAt(failAt) {}
  HRESULT Read(void *pv, uint32_t cb, uint32_t *pcbRead) override {
    // The limit is compared with the start of a read, so a read that begins below it still
    // succeeds in full.
    if (FFailAt >= 0 && FPos >= FFailAt) return E_FAIL;
    // Near the end the count is cut to what is left; at the end a read returns zero bytes with
    // S_OK.
    const uint32_t n = uint32_t(std::min<qint64>(cb, FData.size() - FPos));
    memcpy(pv, FData.constData() + FPos, n);
    FPos += n;
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }
  HRESULT Seek(int64_t move, uint32_t origin, uint64_t *newPos) override {
    const qint64 base = origin == STREAM_SEEK_SET   ? 0
                        : origin == STREAM_SEEK_CUR ? FPos
                                                    : FData.size();
    FPos = base + move;
    if (newPos) *newPos = uint64_t(FPos);
    return S_OK;
  }
  // Only the size is filled in; the other fields stay as the caller left them.
  HRESULT Stat(STATSTG *st, uint32_t) override {
    st->cbSize = uint64_t(FData.size());
    return S_OK;
  }

 private:
  QByteArray FData;
  qint64 FPos = 0;
  int FFailAt;
};

}  // namespace

TEST(ExtFileUtils, FindFileDataFillsTheRecord) {
  const QString d = TestEnv::makeTempDir();
  const QString f = d + QStringLiteral("/photo.jpg");
  TestEnv::writeFile(f, QByteArray(777, 'p'));
  TFileData data;
  data.FullPath = QStringLiteral("set by caller");
  ASSERT_TRUE(FindFileData(f, data));
  EXPECT_EQ(data.FileName, QStringLiteral("photo.jpg"));
  EXPECT_TRUE(data.FullPath.isEmpty());  // reset; the caller sets it
  EXPECT_EQ(data.FileSize, 777);
  EXPECT_EQ(data.FileAttr, uint32_t(faArchive));
  EXPECT_TRUE(data.TimeStamps.Valid);
  EXPECT_EQ(data.TimeStamps.LastWriteTime, GetFileLastWriteTime(f));

  // The record from the first call is reused, so this also shows that a failed search overwrites
  // the old size and time stamps. The name is still set.
  EXPECT_FALSE(FindFileData(d + QStringLiteral("/missing.txt"), data));
  EXPECT_EQ(data.FileName, QStringLiteral("missing.txt"));
  EXPECT_EQ(data.FileAttr, uint32_t(faArchive));
  EXPECT_EQ(data.FileSize, 0);
  EXPECT_FALSE(data.TimeStamps.Valid);
}

TEST(ExtFileUtils, StreamDataIsReadThroughADevice) {
  TFileData data;
  data.StreamData.FileStream = std::make_shared<TMemoryStream>(QByteArray("device bytes"));
  data.StreamData.BufferSize = 4;
  TIStreamDevice dev(data.StreamData.FileStream);
  ASSERT_TRUE(dev.open(QIODevice::ReadOnly));
  EXPECT_EQ(dev.size(), 12);
  EXPECT_EQ(dev.read(6), "device");
  // Offset 7 skips the blank after "device", which a plain further read would have returned first.
  ASSERT_TRUE(dev.seek(7));
  EXPECT_EQ(dev.readAll(), "bytes");
  EXPECT_FALSE(TIStreamDevice(data.StreamData.FileStream).open(QIODevice::ReadWrite));
  // Starts at 9 so that the reset to 0 by the refused write can be seen.
  uint32_t written = 9;
  EXPECT_EQ(data.StreamData.FileStream->Write("x", 1, &written), STG_E_ACCESSDENIED);
  EXPECT_EQ(written, 0u);

  TIStreamDevice failing(std::make_shared<TMemoryStream>(QByteArray(100, 'x'), 10));
  ASSERT_TRUE(failing.open(QIODevice::ReadOnly));
  // The device must ask for just these 10 bytes. Reading ahead would fetch all 100 at once, and
  // the next read would never reach the failure at position 10.
  EXPECT_EQ(failing.read(10).size(), 10);
  EXPECT_EQ(failing.read(10).size(), 0);
  EXPECT_EQ(failing.LastResult(), E_FAIL);

  data.Reset();
  EXPECT_FALSE(data.StreamData.FileStream);
  EXPECT_EQ(data.StreamData.BufferSize, 0u);
  // The macro puts the Win32 code into the low 16 bits of 0x80070000. The top bit marks failure,
  // which S_FALSE lacks, so it counts as success.
  EXPECT_EQ(HRESULT_FROM_WIN32(2), HRESULT(0x80070002));
  EXPECT_TRUE(FAILED(HRESULT_FROM_WIN32(5)));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}
