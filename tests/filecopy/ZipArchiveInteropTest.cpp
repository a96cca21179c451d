// Zip archives against the standard tools: what the suite writes passes
// unzip -t, zipinfo -v and 7z t (with the password for AES entries), split
// archives after zip -s 0; what zip and 7-Zip write is read byte for byte.

#include "TestDataHelpers.h"
#include "TestEnv.h"
#include "ZipHelpers.h"
#include "ZipUtilsRead.h"
#include "ZipUtilsWrite.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace TestEnv;

namespace {

const QByteArray Password = "Pass w\xc3\xb6rd 7";  // UTF-8, as 7-Zip takes it

bool HaveTools() {
  return haveProgram(QStringLiteral("unzip")) && haveProgram(QStringLiteral("zipinfo")) &&
         haveProgram(QStringLiteral("zip")) && haveProgram(QStringLiteral("7z"));
}

#define REQUIRE_TOOLS() \
  if (!HaveTools()) GTEST_SKIP() << "zip, unzip, zipinfo or 7z missing"

void AddTree(TZipWrite &Zip, const QString &Src) {
  QStringList dirs{Src};
  while (!dirs.isEmpty()) {
    const QString dir = dirs.takeFirst();
    Zip.AddDir(dir);
    for (const QFileInfo &e : QDir(dir).entryInfoList(
             QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
      if (e.isDir())
        dirs << e.filePath();
      else
        Zip.AddFile(e.filePath(), true);
    }
  }
}

// A tool's run must succeed; its output is returned for further checks.
QByteArray Tool(const QString &Program, const QStringList &Args, const QString &WorkDir = {}) {
  const RunResult r = run(Program, Args, {}, 600000, WorkDir);
  EXPECT_EQ(r.exitCode, 0) << Program.toStdString() << " " << Args.join(' ').toStdString() << "\n"
                           << r.out.right(3000).toStdString() << r.err.right(2000).toStdString();
  return r.out;
}

// 7-Zip with the password as its option (never on a shell).
QStringList SevenZipPassword(const QByteArray &Pwd = Password) {
  return {QStringLiteral("-p") + QString::fromUtf8(Pwd)};
}

// 7-Zip reads passwords in UTF-8 but writes zip archives only with ASCII ones.
const QByteArray AsciiPassword = "Ascii password 7";

}  // namespace

TEST(ZipArchiveInterop, PlainAesAndEncipheredArchivesPassTheTools) {
  REQUIRE_TOOLS();
  const QString dir = makeTempDir();
  const QString src = dir + QStringLiteral("/src");
  MakeZipTree(src);
  const QMap<QString, QByteArray> tree = ReadTree(src);
  struct Case {
    const char *name;
    QByteArray password;
    bool encNames;
  } cases[] = {{"plain", {}, false}, {"aes", Password, false}, {"names", Password, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString zipName = dir + QLatin1Char('/') + QLatin1String(c.name) + ".zip";
    {
      TZipWrite zip(zipName, src, c.password, 3);
      zip.SetEncryptNames(c.encNames);
      AddTree(zip, src);
      zip.WriteDirectory();
    }
    const QByteArray info = Tool(QStringLiteral("zipinfo"), {QStringLiteral("-v"), zipName});
    EXPECT_TRUE(info.contains("central directory contains 15 entries"))
        << info.left(2000).constData();
    if (c.password.isEmpty()) {
      Tool(QStringLiteral("unzip"), {QStringLiteral("-t"), zipName});
      const QString out = dir + QStringLiteral("/unzip-") + QLatin1String(c.name);
      QDir().mkpath(out);
      Tool(QStringLiteral("unzip"), {QStringLiteral("-q"), zipName, QStringLiteral("-d"), out});
      ExpectSameTree(ReadTree(out), tree);
      Tool(QStringLiteral("7z"), {QStringLiteral("t"), zipName});
    } else {
      // unzip knows no AES; 7-Zip does, with the password as UTF-8.
      Tool(QStringLiteral("7z"), QStringList{QStringLiteral("t")} + SevenZipPassword() << zipName);
    }
    if (!c.encNames) {
      const QString out = dir + QStringLiteral("/7z-") + QLatin1String(c.name);
      Tool(QStringLiteral("7z"), QStringList{QStringLiteral("x"), QStringLiteral("-o") + out} +
                                         (c.password.isEmpty() ? QStringList() : SevenZipPassword())
                                     << zipName);
      ExpectSameTree(ReadTree(out), tree);
    }
  }
}

TEST(ZipArchiveInterop, SplitArchivesJoinAndTest) {
  REQUIRE_TOOLS();
  const QString dir = makeTempDir();
  // Entries of at most two segments each: zip -s 0 (Info-ZIP 3.0) cannot
  // join an entry that spans three or more, its own split archives alike.
  const QString src = dir + QStringLiteral("/src");
  MakeZipTree(src);
  QFile::remove(src + QStringLiteral("/large.txt"));
  for (int i = 0; i < 4; ++i)
    writeFile(src + QStringLiteral("/noise%1.bin").arg(i), RandomBytes(40000, quint32(30 + i)));
  // An entry spanning many segments, for 7-Zip and the reader.
  const QString wide = dir + QStringLiteral("/wide");
  writeFile(wide + QStringLiteral("/large.bin"), RandomBytes(300000, 11));
  writeFile(wide + QStringLiteral("/small.txt"), TextBytes(100));
  // A directory that begins a segment of its own.
  const QString edge = dir + QStringLiteral("/edge");
  writeFile(edge + QStringLiteral("/f.bin"), RandomBytes(65536 - 4 - 35 - 10, 9));
  struct Case {
    const char *name;
    QString base;
    QByteArray password;
    int minSegments;
    bool join;
  } cases[] = {{"split", src, {}, 3, true},
               {"aes-split", src, Password, 3, false},
               {"wide", wide, {}, 4, false},
               {"aes-wide", wide, Password, 4, false},
               {"edge", edge, {}, 1, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString zipName = dir + QLatin1Char('/') + QLatin1String(c.name) + ".zip";
    {
      TZipWrite zip(zipName, c.base, 65536, c.password, 3);
      AddTree(zip, c.base);
      zip.WriteDirectory();
      EXPECT_GE(zip.NumberOfSegments(), c.minSegments);
    }
    // 7-Zip reads the segments as they are.
    Tool(QStringLiteral("7z"), QStringList{QStringLiteral("t")} +
                                       (c.password.isEmpty() ? QStringList() : SevenZipPassword())
                                   << zipName);
    const QString out7 = dir + QStringLiteral("/7z-") + QLatin1String(c.name);
    Tool(QStringLiteral("7z"), QStringList{QStringLiteral("x"), QStringLiteral("-o") + out7} +
                                       (c.password.isEmpty() ? QStringList() : SevenZipPassword())
                                   << zipName);
    ExpectSameTree(ReadTree(out7), ReadTree(c.base));
    if (!c.join) continue;
    // zip joins them for unzip.
    const QString joined = dir + QLatin1Char('/') + QLatin1String(c.name) + "-joined.zip";
    Tool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("0"),
                                 zipName, QStringLiteral("--out"), joined});
    Tool(QStringLiteral("zipinfo"), {QStringLiteral("-v"), joined});
    Tool(QStringLiteral("unzip"), {QStringLiteral("-t"), joined});
    const QString out = dir + QStringLiteral("/unzip-") + QLatin1String(c.name);
    QDir().mkpath(out);
    Tool(QStringLiteral("unzip"), {QStringLiteral("-q"), joined, QStringLiteral("-d"), out});
    ExpectSameTree(ReadTree(out), ReadTree(c.base));
  }
}

namespace {

const char KillDirVar[] = "CV_ZIP_KILL_DIR";

// Every entry of Dir, hidden ones too, sorted and joined by blanks.
std::string FolderNames(const QString &Dir) {
  return QDir(Dir)
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
      .join(u' ')
      .toStdString();
}

// Two entries into a split archive in Dir + "/out": a finished segment and
// the one being written.
void WriteTwoSegments(TZipWrite &Zip, const QString &Dir) {
  Zip.AddFile(Dir + QStringLiteral("/src/a1.bin"), false);
  Zip.AddFile(Dir + QStringLiteral("/src/a2.bin"), false);
}

}  // namespace

// A split archive that is cancelled, abandoned or fails leaves the folder as
// it was: while it is written its segments have no name (or one that only
// the owner may open), and none is left behind; the archive it was to
// replace stays whole.
TEST(ZipArchiveInterop, UnfinishedSplitArchivesLeaveNoTemporaryFile) {
  REQUIRE_TOOLS();
  const QString dir = makeTempDir();
  const QString src = dir + QStringLiteral("/src");
  // Entries of at most two segments each, which zip -s 0 can join.
  writeFile(src + QStringLiteral("/a1.bin"), RandomBytes(40000, 5));
  writeFile(src + QStringLiteral("/a2.bin"), RandomBytes(40000, 6));
  writeFile(src + QStringLiteral("/b.txt"), TextBytes(30000));
  const QString out = dir + QStringLiteral("/out");
  const QString zipName = out + QStringLiteral("/x.zip");
  // A folder where the first segment of y.zip would go: that one fails.
  QDir().mkpath(out + QStringLiteral("/y.z01"));
  const auto names = [&] { return FolderNames(out); };
  {
    TZipWrite zip(zipName, src, 65536);
    AddTree(zip, src);
    zip.WriteDirectory();
  }
  const std::string before = names();
  // The archive holds files of any mode: it and its segments are the
  // owner's alone, whatever the umask.
  const QFile::Permissions owner =
      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
  EXPECT_EQ(QFileInfo(zipName).permissions(), owner);
  EXPECT_EQ(QFileInfo(out + QStringLiteral("/x.z01")).permissions(), owner);
  ASSERT_EQ(before, "x.z01 x.zip y.z01");
  const int probe = ::open(QFile::encodeName(out).constData(), O_TMPFILE | O_RDWR, 0600);
  const bool unnamed = probe >= 0;
  if (probe >= 0) ::close(probe);
  struct Case {
    const char *name;
    QString zip;
    bool fails;
    std::function<void(TZipWrite &)> run;
  } cases[] = {
      {"cancelled", zipName, true,
       [&](TZipWrite &zip) {
         zip.Cancel();
         zip.AddFile(src + QStringLiteral("/b.txt"), true);
       }},
      {"abandoned", zipName, false, [](TZipWrite &) {}},
      {"failed", out + QStringLiteral("/y.zip"), true,
       [&](TZipWrite &zip) {
         zip.AddFile(src + QStringLiteral("/b.txt"), false);
         zip.AddFile(src + QStringLiteral("/b.txt"), false);
         zip.AddFile(src + QStringLiteral("/b.txt"), false);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool failed = false;
    {
      TZipWrite zip(c.zip, src, 65536);
      // Once into its segments: each one present, none of them visible.
      if (c.zip == zipName) {
        WriteTwoSegments(zip, dir);
        ASSERT_GE(zip.NumberOfSegments(), 1);
      }
      for (const QString &name : QString::fromStdString(names()).split(u' ', Qt::SkipEmptyParts)) {
        if (QString::fromStdString(before).split(u' ').contains(name)) continue;
        EXPECT_FALSE(unnamed) << "named while written: " << name.toStdString();
        EXPECT_EQ(QFileInfo(out + u'/' + name).permissions() & 0x0077, 0) << name.toStdString();
      }
      try {
        c.run(zip);
      } catch (const EZipError &) {
        failed = true;
      }
    }
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(names(), before);
  }
  // The archive that was to be replaced is whole.
  const QString joined = dir + QStringLiteral("/joined.zip");
  Tool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("0"),
                               zipName, QStringLiteral("--out"), joined});
  Tool(QStringLiteral("unzip"), {QStringLiteral("-t"), joined});
}

// The process the next test lets die in the middle of a split archive.
TEST(ZipArchiveKill, Child) {
  const QString dir = qEnvironmentVariable(KillDirVar);
  if (dir.isEmpty()) GTEST_SKIP() << "the process that dies for the other test";
  TZipWrite zip(dir + QStringLiteral("/out/x.zip"), dir + QStringLiteral("/src"), 65536);
  WriteTwoSegments(zip, dir);
  if (zip.NumberOfSegments() >= 1) ::raise(SIGKILL);
}

TEST(ZipArchiveKill, KilledWriterLeavesNoTemporaryFile) {
  REQUIRE_TOOLS();
  const QString dir = makeTempDir();
  writeFile(dir + QStringLiteral("/src/a1.bin"), RandomBytes(40000, 7));
  writeFile(dir + QStringLiteral("/src/a2.bin"), RandomBytes(40000, 8));
  const QString out = dir + QStringLiteral("/out");
  QDir().mkpath(out);
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(KillDirVar), dir);
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=ZipArchiveKill.Child")});
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
  const auto names = [&] { return FolderNames(out); };
  // Unnamed segments went with the process; named ones are gone once the
  // next archive is written there.
  const int probe = ::open(QFile::encodeName(out).constData(), O_TMPFILE | O_RDWR, 0600);
  if (probe >= 0) {
    ::close(probe);
    EXPECT_EQ(names(), "");
  }
  {
    TZipWrite zip(out + QStringLiteral("/x.zip"), dir + QStringLiteral("/src"), 65536);
    WriteTwoSegments(zip, dir);
    zip.WriteDirectory();
  }
  EXPECT_EQ(names(), "x.z01 x.zip");
  const QString joined = dir + QStringLiteral("/joined.zip");
  Tool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("0"),
                               out + QStringLiteral("/x.zip"), QStringLiteral("--out"), joined});
  Tool(QStringLiteral("unzip"), {QStringLiteral("-t"), joined});
}

TEST(ZipArchiveInterop, MoreThan65535Entries) {
  REQUIRE_TOOLS();
  const QString dir = makeTempDir();
  const QString zipName = dir + QStringLiteral("/many.zip");
  constexpr int count = 65600;
  {
    TZipWrite zip(zipName, QString(), QByteArray());
    for (int i = 0; i < count; ++i) {
      auto stream = std::make_unique<QBuffer>();
      stream->setData(QByteArray::number(i));
      stream->open(QIODevice::ReadOnly);
      zip.AddStream(std::move(stream), QStringLiteral("d%1/f%2").arg(i / 1000).arg(i), i % 2);
    }
    zip.WriteDirectory();
  }
  // Both counts and both segment numbers of the end record are all ones;
  // the ZIP64 records hold them.
  const QByteArray bytes = FileBytes(zipName);
  const qsizetype end = bytes.size() - 22;
  EXPECT_EQ(Le16At(bytes, end + 4), 0xFFFF);
  EXPECT_EQ(Le16At(bytes, end + 6), 0xFFFF);
  EXPECT_EQ(Le16At(bytes, end + 8), 0xFFFF);
  EXPECT_EQ(Le16At(bytes, end + 10), 0xFFFF);
  EXPECT_EQ(Le32At(bytes, end - 20), 0x07064B50u);
  EXPECT_EQ(Le64At(bytes, end - 20 - 56 + 32), quint64(count));
  const QByteArray tested = Tool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zipName});
  EXPECT_TRUE(tested.contains("No errors detected")) << tested.constData();
  const QByteArray info = Tool(QStringLiteral("zipinfo"),
                               {QStringLiteral("-v"), zipName, QStringLiteral("d65/f65599")});
  EXPECT_TRUE(info.contains("central directory contains 65600 entries"))
      << info.left(1500).constData();
  const QByteArray seven = Tool(QStringLiteral("7z"), {QStringLiteral("t"), zipName});
  EXPECT_TRUE(seven.contains("Files: 65600")) << seven.right(500).constData();
  TZipRead zip(zipName);
  zip.ReadDirectory();
  ASSERT_EQ(zip.Directory().Count(), count);
  QBuffer last;
  last.open(QIODevice::ReadWrite);
  zip.ExtractToStream(count - 1, &last);
  EXPECT_EQ(last.data(), QByteArray::number(count - 1));
}

namespace {

// A device that checks what is written to it against a sparse file's
// pattern (zeros with marks at known places) without keeping it.
class PatternCheck : public QIODevice {
 public:
  explicit PatternCheck(QMap<qint64, QByteArray> Marks) : FMarks(std::move(Marks)) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  qint64 Written() const { return FAt; }
  bool Matches() const { return FOk; }

 protected:
  qint64 readData(char *, qint64) override { return -1; }
  qint64 writeData(const char *data, qint64 len) override {
    static const QByteArray zeros(1 << 20, '\0');
    for (qint64 done = 0; done < len;) {
      const qint64 at = FAt + done;
      // The next mark at or after "at", or one that covers it.
      auto it = FMarks.upperBound(at);
      if (it != FMarks.begin() && at < std::prev(it).key() + std::prev(it).value().size()) --it;
      if (it != FMarks.end() && it.key() <= at) {
        const qint64 n = qMin(len - done, it.key() + it.value().size() - at);
        if (memcmp(data + done, it.value().constData() + (at - it.key()), size_t(n)) != 0)
          FOk = false;
        done += n;
        continue;
      }
      const qint64 until = it == FMarks.end() ? len : qMin(len, it.key() - FAt);
      for (qint64 n; done < until; done += n) {
        n = qMin<qint64>(until - done, zeros.size());
        if (memcmp(data + done, zeros.constData(), size_t(n)) != 0) FOk = false;
      }
    }
    FAt += len;
    return len;
  }

 private:
  QMap<qint64, QByteArray> FMarks;
  qint64 FAt = 0;
  bool FOk = true;
};

}  // namespace

// One stored entry of more than 4 GiB from a sparse file, and one behind it:
// ZIP64 sizes, a local header offset beyond 4 GiB and ZIP64 end records.
// Reading 4 GiB takes some seconds for each of the writer, its
// verification, unzip, 7-Zip and the reader.
TEST(ZipArchiveInterop, EntryLargerThan4GiB) {
  REQUIRE_TOOLS();
  const QString dir = makeTempDir();
  const QString big = dir + QStringLiteral("/sparse.bin");
  constexpr qint64 size = (qint64(1) << 32) + 1000000;
  const QMap<qint64, QByteArray> marks{
      {0, "start"}, {qint64(3) << 30, "middle"}, {size - 3, "end"}};
  {
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
    for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
      f.seek(it.key());
      f.write(it.value());
    }
  }
  writeFile(dir + QStringLiteral("/after.txt"), "behind the large one");
  const QString zipName = dir + QStringLiteral("/large.zip");
  {
    TZipWrite zip(zipName, dir, QByteArray(), 0, 1 << 20);
    zip.AddFile(big, false);
    zip.AddFile(dir + QStringLiteral("/after.txt"), true);
    zip.WriteDirectory();
    zip.Verify();
  }
  const QByteArray head = [&] {
    QFile f(zipName);
    f.open(QIODevice::ReadOnly);
    return f.read(100);
  }();
  EXPECT_EQ(Le16At(head, 4), 45);  // version needed: ZIP64
  EXPECT_EQ(Le32At(head, 18), 0xFFFFFFFFu);
  EXPECT_EQ(Le64At(head, 30 + 10 + 4), quint64(size));  // the local ZIP64 field
  Tool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zipName});
  const QByteArray info = Tool(QStringLiteral("zipinfo"), {QStringLiteral("-v"), zipName});
  EXPECT_TRUE(info.contains("4295967296 bytes")) << info.left(3000).constData();
  Tool(QStringLiteral("7z"), {QStringLiteral("t"), zipName});
  TZipRead zip(zipName);
  zip.ReadDirectory();
  ASSERT_EQ(zip.Directory().Count(), 2);
  EXPECT_TRUE(zip.Directory().Objects(0)->Zip64);
  EXPECT_GT(zip.Directory().Objects(1)->Offset, qint64(0xFFFFFFFF));
  QBuffer small;
  small.open(QIODevice::ReadWrite);
  zip.ExtractToStream(1, &small);
  EXPECT_EQ(small.data(), "behind the large one");
  PatternCheck check(marks);
  zip.ExtractToStream(0, &check);
  EXPECT_EQ(check.Written(), size);
  EXPECT_TRUE(check.Matches());
  QFile::remove(zipName);
}

TEST(ZipArchiveInterop, ReadsWhatZipAnd7ZipWrite) {
  REQUIRE_TOOLS();
  const QString dir = makeTempDir();
  const QString src = dir + QStringLiteral("/src");
  MakeZipTree(src);
  writeFile(src + QStringLiteral("/sub/noise.bin"), RandomBytes(3500000, 21));
  const QMap<QString, QByteArray> tree = ReadTree(src);
  struct Case {
    const char *name;
    QString program;
    QStringList args;
    QByteArray password;
    int segments;
  } cases[] = {
      {"zip-r", QStringLiteral("zip"), {QStringLiteral("-qr")}, {}, 0},
      {"zip-split",
       QStringLiteral("zip"),
       {QStringLiteral("-qr"), QStringLiteral("-s"), QStringLiteral("1m")},
       {},
       3},
      {"zip-fz", QStringLiteral("zip"), {QStringLiteral("-qr"), QStringLiteral("-fz")}, {}, 0},
      {"7z-aes", QStringLiteral("7z"),
       QStringList{QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-tzip"),
                   QStringLiteral("-mem=AES256")} +
           SevenZipPassword(AsciiPassword),
       AsciiPassword, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString zipName = dir + QLatin1Char('/') + QLatin1String(c.name) + ".zip";
    // The tools name the entries relative to the folder they run in.
    Tool(c.program, c.args + QStringList{zipName, QStringLiteral(".")}, src);
    TZipRead zip(zipName, c.password);
    zip.ReadDirectory();
    EXPECT_EQ(zip.NumberOfSegments(), c.segments);
    const QString out = dir + QStringLiteral("/out-") + QLatin1String(c.name);
    ExtractAll(zip, out);
    ExpectSameTree(ReadTree(out), tree);
    // Times come back to the second DOS gives (two seconds).
    const qint64 a =
        QFileInfo(src + QStringLiteral("/readme.txt")).lastModified().toSecsSinceEpoch();
    const qint64 b =
        QFileInfo(out + QStringLiteral("/readme.txt")).lastModified().toSecsSinceEpoch();
    EXPECT_LE(qAbs(a - b), 2);
  }
}

TEST(ZipArchiveInterop, WhatIsNotReadIsRefused) {
  REQUIRE_TOOLS();
  const QString dir = makeTempDir();
  writeFile(dir + QStringLiteral("/a.txt"), TextBytes(1000));
  // Traditional PKWARE encryption: not AES, and never taken for it.
  const QString zipName = dir + QStringLiteral("/zipcrypto.zip");
  Tool(QStringLiteral("zip"),
       {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), zipName,
        QStringLiteral("a.txt")},
       dir);
  TZipRead zip(zipName, "pw");
  zip.ReadDirectory();
  try {
    zip.ExtractToFile(0, dir + QStringLiteral("/out.txt"), false);
    ADD_FAILURE() << "extracted";
  } catch (const EZipError &e) {
    EXPECT_EQ(e.ZipError, 0x4122);
  }
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/out.txt")));
  // An archive comment does not hide the archive.
  const QString commented = dir + QStringLiteral("/comment.zip");
  Tool(QStringLiteral("zip"), {QStringLiteral("-q"), commented, QStringLiteral("a.txt")}, dir);
  const RunResult r = run(QStringLiteral("zip"), {QStringLiteral("-qz"), commented},
                          "a comment\nof two lines\n", 60000, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  TZipRead withComment(commented);
  withComment.ReadDirectory();
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  withComment.ExtractToStream(0, &out);
  EXPECT_EQ(out.data(), TextBytes(1000));
}
