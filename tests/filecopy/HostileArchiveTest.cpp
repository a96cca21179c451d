// Archives and backup files made to do harm or damaged on the way: entries
// that share their bytes, local headers that tell another story than the
// directory, sizes that lie, names no file may have, a split set with a
// segment missing. Each is refused before anything is written, with a text
// that names what is wrong and where.

#include "CopyThreadHelpers.h"
#include "ExtFileTools.h"
#include "ExtFileToolsRestore.h"
#include "TestDataHelpers.h"
#include "TestEnv.h"
#include "ZipHelpers.h"
#include "ZipRecords.h"
#include "ZipUtilsRead.h"
#include "ZipUtilsWrite.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <functional>

using namespace TestEnv;

namespace {

// The code and the system message of a zip step's failure; 0 when none.
struct Failure {
  int code = 0;
  QString message;
};

Failure FailureOf(const std::function<void()> &Step) {
  try {
    Step();
  } catch (const EZipError &e) {
    return {e.ZipError, e.SysErrorMsg};
  }
  return {};
}

// An archive of the local records (with their data) and directory records
// given, in this order.
QByteArray Archive(const QByteArray &Locals, const QList<TZipEntryRecord> &Directory) {
  QByteArray dir;
  for (const TZipEntryRecord &e : Directory) dir += ZipCentralEntry(e);
  TZipEndInfo end;
  end.EntriesOnDisk = end.TotalEntries = quint64(Directory.size());
  end.DirSize = quint64(dir.size());
  end.DirOffset = quint64(Locals.size());
  return Locals + dir + ZipEndRecords(end);
}

TZipEntryRecord Deflated(const QByteArray &Name, const QByteArray &Data, qint64 Offset) {
  TZipEntryRecord e;
  e.Name = Name;
  e.Method = zmDeflated;
  e.Crc = UpdateCrc32(0, Data.constData(), Data.size());
  e.CSize = quint64(RawDeflate(Data).size());
  e.USize = quint64(Data.size());
  e.LocalOffset = quint64(Offset);
  return e;
}

}  // namespace

// 200 directory records that all point at one local header of 64 MiB of
// zeros: the archive is small, its entries would fill a disk. Every one is
// refused before a byte is written.
TEST(HostileArchive, EntriesThatShareTheirBytesAreRefused) {
  const QString dir = makeTempDir();
  const QByteArray zeros(64 << 20, '\0');
  const TZipEntryRecord bomb = Deflated("x", zeros, 0);
  QList<TZipEntryRecord> directory;
  for (int i = 0; i < 200; ++i) {
    directory << bomb;
    directory.last().Name = "x";
  }
  const QByteArray bytes = Archive(ZipLocalHeader(bomb) + RawDeflate(zeros), directory);
  EXPECT_LT(bytes.size(), 200000);
  writeFile(dir + "/bomb.zip", bytes);
  TZipRead zip(dir + "/bomb.zip");
  zip.ReadDirectory();
  ASSERT_EQ(zip.Directory().Count(), 200);
  for (int i = 0; i < 200; ++i) {
    const Failure f = FailureOf([&] { zip.ExtractToDir(i, dir + "/out", false); });
    ASSERT_EQ(f.code, 0x4128) << i;
    EXPECT_TRUE(f.message.contains("\"x\" overlaps")) << f.message.toStdString();
  }
  EXPECT_EQ(Entries(dir + "/out"), QStringList());
  // A well-made archive has no entry that overlaps another.
  const TZipEntryRecord a = Deflated("a", "first", 0);
  const QByteArray localA = ZipLocalHeader(a) + RawDeflate("first");
  const TZipEntryRecord b = Deflated("b", "second", localA.size());
  writeFile(dir + "/good.zip", Archive(localA + ZipLocalHeader(b) + RawDeflate("second"), {a, b}));
  TZipRead good(dir + "/good.zip");
  good.ReadDirectory();
  ExtractAll(good, dir + "/good");
  EXPECT_EQ(readFile(dir + "/good/b"), "second");
}

// A directory record whose local header holds another name, other sizes or
// another method would extract other data than the one listed.
TEST(HostileArchive, ALocalHeaderThatDisagreesWithTheDirectoryIsRefused) {
  const QString dir = makeTempDir();
  const TZipEntryRecord local = Deflated("a.txt", "contents of a", 0);
  const QByteArray locals = ZipLocalHeader(local) + RawDeflate("contents of a");
  struct Case {
    const char *what;
    std::function<void(TZipEntryRecord &)> change;
  } cases[] = {
      {"name", [](TZipEntryRecord &e) { e.Name = "b.txt"; }},
      {"compressed size", [](TZipEntryRecord &e) { e.CSize -= 1; }},
      {"size", [](TZipEntryRecord &e) { e.USize = 100000; }},
      {"method", [](TZipEntryRecord &e) { e.Method = zmStored; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TZipEntryRecord listed = local;
    c.change(listed);
    writeFile(dir + "/odd.zip", Archive(locals, {listed}));
    TZipRead zip(dir + "/odd.zip");
    zip.ReadDirectory();
    const Failure f = FailureOf([&] { zip.ExtractToDir(0, dir + "/out", false); });
    EXPECT_EQ(f.code, 0x4128);
    EXPECT_TRUE(f.message.contains("does not match its directory entry") &&
                f.message.contains(zip.Filename(0)))
        << f.message.toStdString();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_EQ(FailureOf([&] { zip.ExtractToStream(0, &buffer); }).code, 0x4128);
    EXPECT_EQ(buffer.size(), 0);
  }
  EXPECT_EQ(Entries(dir + "/out"), QStringList());
}

// A zip entry and a ".gz" (ours, and one of another tool whose trailer
// lies) that declare 100 bytes and inflate to 16 MiB stop within one block
// of the declared size, and say so.
TEST(HostileArchive, ALyingSizeStopsWithinOneBlock) {
  const QString dir = makeTempDir();
  const QByteArray zeros(16 << 20, '\0');
  TZipEntryRecord e = Deflated("liar.bin", zeros, 0);
  e.USize = 100;
  writeFile(dir + "/liar.zip", Archive(ZipLocalHeader(e) + RawDeflate(zeros), {e}));
  TZipRead zip(dir + "/liar.zip");
  zip.ReadDirectory();
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  const Failure f = FailureOf([&] { zip.ExtractToStream(0, &buffer); });
  EXPECT_EQ(f.code, 0x4109);
  EXPECT_TRUE(f.message.contains("\"liar.bin\"") && f.message.contains("more than the 100 bytes"))
      << f.message.toStdString();
  EXPECT_LE(buffer.size(), 100);
  EXPECT_EQ(FailureOf([&] { zip.ExtractToDir(0, dir + "/out", false); }).code, 0x4109);
  EXPECT_EQ(Entries(dir + "/out"), QStringList());

  // ".gz": our header says 100 bytes; another tool's trailer says so.
  QBuffer ours;
  ours.open(QIODevice::ReadWrite);
  ASSERT_EQ(WriteGzHeader(&ours, "liar.bin", 1700000000, -1), 0);
  const QByteArray body = RawDeflate(zeros);
  ours.write(body);
  ASSERT_EQ(
      WriteGzTrailer(&ours, UpdateCrc32(0, zeros.constData(), zeros.size()), body.size(), 100), 0);
  writeFile(dir + "/ours.gz", ours.data());
  writeFile(dir + "/theirs.gz", QByteArray::fromHex("1f8b0800000000000003") + body +
                                    Le32(UpdateCrc32(0, zeros.constData(), zeros.size())) +
                                    Le32(100));
  for (const char *name : {"ours.gz", "theirs.gz"}) {
    SCOPED_TRACE(name);
    TWorkerProbe<TGUnZipThread> t(dir + "/" + name, dir + "/restored.bin", nullptr, 65536);
    qint64 most = 0;
    t.OnWorker = [&](TWorkerProbe<TGUnZipThread> &, TFileAction a, qint64 count) {
      if (a == acUnCompress) most = qMax(most, count);
    };
    RunToEnd(t);
    EXPECT_EQ(t.ErrorCode(), 0x3109);
    EXPECT_TRUE(t.SysErrorMsg().contains("more than the 100 bytes"))
        << t.SysErrorMsg().toStdString();
    EXPECT_LE(most, 100);
    EXPECT_FALSE(QFile::exists(dir + "/restored.bin"));
  }
}

// The failures of the data itself name the entry or file and what is wrong.
TEST(HostileArchive, DamagedDataIsNamedInTheMessage) {
  const QString dir = makeTempDir();
  const QByteArray data = TextBytes(5000);
  TZipEntryRecord e = Deflated("sub/damaged.txt", data, 0);
  e.Crc ^= 1;
  writeFile(dir + "/crc.zip", Archive(ZipLocalHeader(e) + RawDeflate(data), {e}));
  TZipRead zip(dir + "/crc.zip");
  zip.ReadDirectory();
  const Failure f = FailureOf([&] { zip.ExtractToDir(0, dir + "/out", false); });
  EXPECT_EQ(f.code, 0x4104);
  EXPECT_TRUE(f.message.contains("\"sub/damaged.txt\"") && f.message.contains("CRC-32"))
      << f.message.toStdString();

  // A ".gz" whose trailer CRC was changed.
  QBuffer gz;
  gz.open(QIODevice::ReadWrite);
  ASSERT_EQ(WriteGzHeader(&gz, "x", 0, -1), 0);
  const QByteArray body = RawDeflate(data);
  gz.write(body);
  ASSERT_EQ(WriteGzTrailer(&gz, UpdateCrc32(0, data.constData(), data.size()) ^ 4, body.size(),
                           data.size()),
            0);
  writeFile(dir + "/bad.gz", gz.data());
  TGUnZipThread t(dir + "/bad.gz", dir + "/restored.txt", nullptr);
  RunToEnd(t);
  EXPECT_EQ(t.ErrorCode(), 0x3109);
  EXPECT_TRUE(t.SysErrorMsg().contains("bad.gz") && t.SysErrorMsg().contains("CRC-32"))
      << t.SysErrorMsg().toStdString();
  writeFile(dir + "/nogz.gz", "no gzip at all");
  TGUnZipThread n(dir + "/nogz.gz", dir + "/restored.txt", nullptr);
  RunToEnd(n);
  EXPECT_EQ(n.ErrorCode(), 0x3008);
  EXPECT_TRUE(n.SysErrorMsg().contains("nogz.gz")) << n.SysErrorMsg().toStdString();

  // A name that holds NUL can be no file's name.
  writeFile(dir + "/nul.zip", StoredArchive({{QByteArray("a\0b.txt", 7), "data"}}));
  TZipRead nul(dir + "/nul.zip");
  nul.ReadDirectory();
  const Failure n2 = FailureOf([&] { nul.ExtractToDir(0, dir + "/out", false); });
  EXPECT_EQ(n2.code, 0x4121);
  EXPECT_TRUE(n2.message.contains("a\\0b.txt") && n2.message.contains("no file name may hold"))
      << n2.message.toStdString();
  EXPECT_FALSE(QFile::exists(dir + "/out/a"));
}

// A split set whose middle segment is missing: what lies wholly in the
// segments that are there is extracted; the entry that runs through the
// missing one is reported with that segment's name.
TEST(HostileArchive, ASplitSetWithAMissingMiddleSegmentGivesWhatIsThere) {
  const QString dir = makeTempDir();
  const QString src = dir + "/src";
  writeFile(src + "/a.txt", TextBytes(5000));
  writeFile(src + "/big.bin", RandomBytes(200000, 3));
  writeFile(src + "/c.txt", TextBytes(3000));
  const QString zipName = dir + "/split.zip";
  {
    TZipWrite zip(zipName, src, 65536, QByteArray(), 1, 65536);
    zip.AddFile(src + "/a.txt", true);
    zip.AddFile(src + "/big.bin", false);
    zip.AddFile(src + "/c.txt", true);
    zip.WriteDirectory();
    ASSERT_GE(zip.NumberOfSegments(), 3);
  }
  const QString missing = GetZipSegmentName(zipName, 1);
  ASSERT_TRUE(QFile::remove(missing));
  TZipRead zip(zipName);
  zip.ReadDirectory();
  ASSERT_EQ(zip.Directory().Count(), 3);
  QStringList extracted;
  for (int i = 0; i < 3; ++i) {
    const Failure f = FailureOf([&] { zip.ExtractToDir(i, dir + "/out", false); });
    if (zip.Filename(i) == "big.bin") {
      EXPECT_EQ(f.code, 0x4124);
      EXPECT_TRUE(f.message.contains("big.bin") &&
                  f.message.contains(QFileInfo(missing).fileName()))
          << f.message.toStdString();
    } else {
      EXPECT_EQ(f.code, 0) << zip.Filename(i).toStdString() << " " << f.message.toStdString();
      extracted << zip.Filename(i);
    }
  }
  EXPECT_EQ(extracted, QStringList({"a.txt", "c.txt"}));
  EXPECT_EQ(readFile(dir + "/out/a.txt"), TextBytes(5000));
  EXPECT_EQ(readFile(dir + "/out/c.txt"), TextBytes(3000));
  EXPECT_FALSE(QFile::exists(dir + "/out/big.bin"));
}
