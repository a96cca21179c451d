// Transfers, file operations, time stamps and the transfer threads against
// pyftpdlib (and vsftpd) on 127.0.0.1.

#include "ExtFtpCopyUtils.h"
#include "FtpUtils.h"

#include "FileTimes.h"
#include "FtpTestHelpers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <ctime>
#include <sys/stat.h>
#include <utime.h>

using TestEnv::readFile;
using TestEnv::writeFile;

namespace {

// Local time is five and a half hours ahead of UTC here (a POSIX zone, no
// zone files needed), so that local and UTC times cannot be mixed up
// unnoticed; the servers started by the tests inherit it.
const bool LocalZoneSet = [] {
  qputenv("TZ", "XST-5:30");
  tzset();
  return true;
}();

const QByteArray Password = "Corvane test password";
constexpr qint64 MiB = 1048576;
// 2024-01-31 12:00:00 UTC
constexpr qint64 SourceTime = 1706702400;

// Deterministic data: random blocks of 4 KiB, repeated, so that deflate has
// something to do and large files stay quick to pack.
QByteArray TestData(qint64 Size, quint32 Seed) {
  QRandomGenerator rng(Seed);
  QByteArray block(4096, Qt::Uninitialized);
  for (char &c : block) c = char(rng.generate() & 0xFF);
  QByteArray data;
  data.reserve(Size);
  while (data.size() < Size) data += block.left(std::min<qint64>(block.size(), Size - data.size()));
  if (Size > 0) data[Size / 2] = char(Seed);
  return data;
}

void WriteSource(const QString &Path, const QByteArray &Data) {
  writeFile(Path, Data);
  struct utimbuf times {
    SourceTime, SourceTime
  };
  ::utime(QFile::encodeName(Path).constData(), &times);
}

struct Form {
  const char *name;
  const char *ext;
  bool compress;
  bool zip;
  bool encrypt;
};
const Form Forms[] = {
    {"plain", "", false, false, false},  {"gz", ".gz", true, false, false},
    {"gze", ".gze", true, false, true},  {"enc", ".enc", false, false, true},
    {"zip", ".zip", false, true, false}, {"zip-aes", ".zip", true, true, true},
};

TCopyOptions OptionsOf(const Form &F, bool Verify) {
  TCopyOptions options;
  if (F.compress) options.Include(coCompress);
  if (F.zip) options.Include(coZipCompress);
  if (Verify) options.Include(coVerify);
  return options;
}

// Runs a copy thread to its end; its result code.
int RunThread(TCopyThread &Thread) {
  Thread.Start();
  EXPECT_TRUE(Thread.WaitFor(300000));
  return Thread.ErrorCode();
}

// Files left in a folder (hidden ones included).
QStringList FilesIn(const QString &Dir) {
  return QDir(Dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Catches Qt's warnings (a socket used from the wrong thread warns).
struct WarningCatcher {
  static inline QStringList warnings;
  QtMessageHandler previous;
  WarningCatcher() {
    warnings.clear();
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &m) {
          if (type != QtDebugMsg && type != QtInfoMsg) warnings += m;
        });
  }
  ~WarningCatcher() { qInstallMessageHandler(previous); }
};

// Uploads, checks, downloads and compares one file of one form.
void RoundTrip(TExtFtp &Ftp, const PyFtpServer &Server, const Form &F, qint64 Size,
               bool ChangeByte) {
  SCOPED_TRACE(std::string(F.name) + " " + std::to_string(Size));
  const QString dir = TestEnv::makeTempDir(QStringLiteral("local"));
  const QString source = dir + QStringLiteral("/source.bin");
  const QByteArray data = TestData(Size, quint32(Size) ^ quint32(qHash(QByteArray(F.name))));
  WriteSource(source, data);
  const QString name = QStringLiteral("file.bin") + QLatin1String(F.ext);
  std::unique_ptr<TEncryption> crypt;
  if (F.encrypt) crypt = std::make_unique<TEncryption>(Password, 3, 0);

  TWriteFtpThread up(&Ftp, source, Ftp.CurrentDir(), name, crypt.get(), OptionsOf(F, true));
  ASSERT_EQ(RunThread(up), 0) << Ftp.IndyError().toStdString();
  const QString onServer = Server.Root() + QLatin1Char('/') + name;
  ASSERT_TRUE(QFile::exists(onServer));
  const qint64 serverSize = QFileInfo(onServer).size();
  EXPECT_EQ(up.DestSize(), F.zip ? Size : serverSize);
  if (!F.compress && !F.zip && !F.encrypt) {
    EXPECT_TRUE(readFile(onServer) == data);
  }
  // Nothing but the file itself on the server.
  EXPECT_EQ(FilesIn(Server.Root()), QStringList({name}));

  const QString restored = dir + QStringLiteral("/restored.bin");
  writeFile(restored, "an older restored file");
  TReadFtpThread down(&Ftp, name, restored, serverSize, crypt.get(), F.compress && !F.zip, F.zip);
  ASSERT_EQ(RunThread(down), 0) << Ftp.IndyError().toStdString() << " "
                                << down.SysErrorMsg().toStdString();
  EXPECT_TRUE(readFile(restored) == data);
  if (F.compress || F.zip || F.encrypt) {
    EXPECT_EQ(down.ModTime(), quint32(SourceTime));
  }
  EXPECT_EQ(FilesIn(dir), QStringList({"restored.bin", "source.bin"}));

  TCompareFtpThread same(&Ftp, name, source, serverSize, crypt.get(), F.compress && !F.zip, F.zip);
  EXPECT_EQ(RunThread(same), 0) << Ftp.IndyError().toStdString();
  if (ChangeByte) {
    QByteArray changed = data;
    changed[Size - 1] = char(changed[Size - 1] ^ 1);
    writeFile(source, changed);
    TCompareFtpThread other(&Ftp, name, source, serverSize, crypt.get(), F.compress && !F.zip,
                            F.zip);
    EXPECT_EQ(RunThread(other) & ~feOperationMask, FileError(errDifferentContent));
  }
  QFile::remove(onServer);
  QDir(dir).removeRecursively();  // large files: the disk is not left full
}

std::unique_ptr<TExtFtp> Connected(const PyFtpServer &Server, int SecureMode) {
  auto ftp = MakeClient(Server.Port(), SecureMode);
  EXPECT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  return ftp;
}

}  // namespace

TEST(FtpTransferInterop, EachFormRoundTripsOverTls) {
  PyFtpServer server(TlsServer("required"));
  auto ftp = Connected(server, fsmExplicitRequired);
  WarningCatcher warnings;
  for (const Form &f : Forms) RoundTrip(*ftp, server, f, MiB, true);
  // The connection went to the threads and back without complaint.
  EXPECT_TRUE(WarningCatcher::warnings.isEmpty())
      << WarningCatcher::warnings.join('\n').toStdString();
  EXPECT_TRUE(ftp->GetFileList());
}

TEST(FtpTransferInterop, FormsAreReadByIndependentTools) {
  PyFtpServer server;
  auto ftp = Connected(server, fsmNone);
  const QString dir = TestEnv::makeTempDir();
  const QByteArray data = TestData(300000, 7);
  WriteSource(dir + "/data.txt", data);
  TWriteFtpThread gz(ftp.get(), dir + "/data.txt", "/", "data.txt.gz", nullptr,
                     OptionsOf(Forms[1], false));
  ASSERT_EQ(RunThread(gz), 0);
  TestEnv::RunResult r = TestEnv::run("gzip", {"-dc", server.Root() + "/data.txt.gz"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out == data);
  TWriteFtpThread zip(ftp.get(), dir + "/data.txt", "/", "data.zip", nullptr,
                      OptionsOf(Forms[4], false));
  ASSERT_EQ(RunThread(zip), 0);
  r = TestEnv::run("unzip", {"-p", server.Root() + "/data.zip", "data.txt"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out == data);
}

TEST(FtpTransferInterop, FiftyMebibytesAtTheStagingLimit) {
  PyFtpServer server(TlsServer("required"));
  auto ftp = Connected(server, fsmExplicitRequired);
  for (qint64 size : {50 * MiB, 50 * MiB + 1})
    for (const Form &f : Forms) RoundTrip(*ftp, server, f, size, false);
}

TEST(FtpTransferInterop, ModificationTimesWithAnOffset) {
  ASSERT_TRUE(LocalZoneSet);
  ASSERT_EQ(QDateTime::currentDateTime().offsetFromUtc(), 5 * 3600 + 1800);
  PyFtpServer server;
  auto ftp = Connected(server, fsmNone);
  writeFile(server.Root() + "/t.txt", "t");
  const QDateTime ten(QDate(2024, 1, 31), QTime(10, 0));  // local time
  ftp->SetTimeOffset(60);
  ASSERT_TRUE(ftp->SetTimeStamp("t.txt", ten, false));
  // Read back with MDTM: an hour later, in local time and as UTC.
  EXPECT_EQ(ftp->GetModTime("t.txt", false), ten.addSecs(3600));
  EXPECT_EQ(ftp->GetModTime("t.txt", true), ten.addSecs(3600).toUTC());
  EXPECT_EQ(QFileInfo(server.Root() + "/t.txt").lastModified(), ten.addSecs(3600));
  ASSERT_TRUE(ftp->GetFileList());
  EXPECT_EQ(ftp->GetTimeStamp("t.txt", false), ten.addSecs(3600));
  QDateTime fdt;
  EXPECT_EQ(ftp->CheckTimeStamp("t.txt", ten.addSecs(3600 + 2), 2, fdt, false), 2);
  EXPECT_EQ(ftp->CheckTimeStamp("t.txt", ten.addSecs(3600 + 2).addMSecs(1), 2, fdt, false), 1);
  EXPECT_EQ(ftp->CheckTimeStamp("t.txt", ten, 2, fdt, false), 3);
  EXPECT_EQ(ftp->CheckTimeStamp("none.txt", ten, 2, fdt, false), 0);
  EXPECT_FALSE(fdt.isValid());
  EXPECT_FALSE(ftp->GetModTime("none.txt", false).isValid());  // 550
  // A local file dated two days ahead gives the current time.
  const QString local = TestEnv::makeTempDir() + "/future.txt";
  writeFile(local, "f");
  const qint64 ahead = QDateTime::currentSecsSinceEpoch() + 2 * 86400;
  struct utimbuf times {
    ahead, ahead
  };
  ::utime(QFile::encodeName(local).constData(), &times);
  ftp->SetTimeOffset(0);
  ASSERT_TRUE(ftp->SetTimeStampFromFile(local, "t.txt", true));
  EXPECT_LT(
      std::abs(
          QFileInfo(server.Root() + "/t.txt").lastModified().secsTo(QDateTime::currentDateTime())),
      60);
}

TEST(FtpTransferInterop, ModificationTimesOnVsftpd) {
  if (!VsftpdServer::Available()) GTEST_SKIP() << "vsftpd missing";
  VsftpdServer server;
  writeFile(server.Root() + "/v.txt", "v");
  auto ftp = MakeClient(server.Port(), fsmExplicitRequired, "anonymous", {});
  ASSERT_TRUE(ftp->DoConnect(1, true)) << ftp->IndyError().toStdString();
  const QDateTime when(QDate(2023, 6, 1), QTime(8, 30));
  // No MFMT: the time is set with MDTM (in UTC) and read back as local time.
  ASSERT_TRUE(ftp->SetTimeStamp("v.txt", when, false)) << ftp->IndyError().toStdString();
  EXPECT_EQ(ftp->GetModTime("v.txt", false), when);
  EXPECT_EQ(QFileInfo(server.Root() + "/v.txt").lastModified(), when);
}

TEST(FtpTransferInterop, FileOperations) {
  PyFtpServer server;
  const QString r = server.Root();
  for (const char *f : {"/a.tmp", "/b.tmp", "/c.TMP", "/keep.txt", "/sub/x.txt"})
    writeFile(r + f, "12345");
  auto ftp = Connected(server, fsmNone);
  ASSERT_TRUE(ftp->GetFileList());
  EXPECT_EQ(ftp->GetSize("keep.txt"), 5);
  EXPECT_FALSE(ftp->CheckSize("keep.txt", 5));
  EXPECT_EQ(ftp->DeleteMatchingFiles("*.tmp"), 3);
  EXPECT_EQ(FilesIn(r), QStringList({"keep.txt"}));
  EXPECT_EQ(ftp->DeleteExistingFile("gone.txt"), 0);
  EXPECT_FALSE(server.Commands().contains("DELE gone.txt"));
  EXPECT_TRUE(ftp->RenameFile("keep.txt", "kept.txt", true));
  EXPECT_EQ(ftp->DeleteExistingFile("kept.txt"), 1);
  EXPECT_EQ(ftp->DeleteSubDirFile("sub", "x.txt"), 1);
  EXPECT_EQ(ftp->DeleteSubDirFile("sub", "x.txt"), 2);
  EXPECT_EQ(ftp->DeleteSubDirFile("nosuch", "x.txt"), 0);
  EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("/"));
  EXPECT_FALSE(ftp->DeleteFile("nothing", true));
  EXPECT_EQ(ftp->CopyFile("/no/such/file", ""), FileError(errOpenFile));
}

TEST(FtpTransferInterop, RefusedDataConnectionIsAnErrorWithoutRetry) {
  PyServerOptions options;
  options.FailStor = 425;
  PyFtpServer server(options);
  auto ftp = Connected(server, fsmNone);
  const QString source = TestEnv::makeTempDir() + "/s.bin";
  WriteSource(source, "data");
  TWriteFtpThread up(ftp.get(), source, "/", "s.bin", nullptr, TCopyOptions());
  EXPECT_EQ(RunThread(up), FileError(errFtpDataConnection) | feCopy);
  EXPECT_EQ(server.Commands().filter(QRegularExpression("^STOR ")).size(), 1);
  EXPECT_TRUE(ftp->IndyError().contains("425"));
}

// A server that refuses renames: the old file keeps its name and content
// until the new one has taken it, and no part file or moved-aside copy
// stays behind. One refusal is a server that renames over no existing
// file: the old one is moved aside and replaced.
TEST(FtpTransferInterop, RefusedRenameKeepsTheOldFile) {
  struct Case {
    int refusals;
    bool replaced;
  };
  for (const Case c : {Case{2, false}, Case{1, true}}) {
    SCOPED_TRACE(c.refusals);
    PyServerOptions options;
    options.RefuseRnto = c.refusals;
    PyFtpServer server(options);
    writeFile(server.Root() + "/f.txt", "old");
    auto ftp = Connected(server, fsmNone);
    QBuffer data;
    data.setData("new");
    data.open(QIODevice::ReadOnly);
    EXPECT_EQ(ftp->Flush(&data, "f.txt", false) == ftpOk, c.replaced)
        << ftp->IndyError().toStdString();
    EXPECT_EQ(readFile(server.Root() + "/f.txt"), c.replaced ? "new" : "old");
    EXPECT_EQ(FilesIn(server.Root()), QStringList({"f.txt"}));
  }
}

// A server that renames over no existing file and then refuses the rename
// of the new copy: the old file, moved aside, gets its name back; where
// that is refused too, both the old file (aside) and the new copy (its part
// file) stay, and the error names where the old one is.
TEST(FtpTransferInterop, AFailedReplacementKeepsTheOldFileAndTheNewCopy) {
  struct Case {
    const char *name;
    QList<int> refused;  // the RNTO commands refused (the first is the part's)
    bool oldBack;        // the old file has its name again
  };
  for (const Case &c : {Case{"given back", {1, 3}, true}, Case{"kept aside", {1, 3, 4}, false}}) {
    SCOPED_TRACE(c.name);
    PyServerOptions options;
    options.RefuseRntoAt = c.refused;
    PyFtpServer server(options);
    writeFile(server.Root() + "/f.txt", "old");
    auto ftp = Connected(server, fsmNone);
    QBuffer data;
    data.setData("new");
    data.open(QIODevice::ReadOnly);
    EXPECT_NE(ftp->Flush(&data, "f.txt", false), ftpOk);
    const QStringList files = FilesIn(server.Root());
    if (c.oldBack) {
      EXPECT_EQ(files, QStringList({"f.txt"}));
      EXPECT_EQ(readFile(server.Root() + "/f.txt"), "old");
      continue;
    }
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    QStringList contents;
    for (const QString &f : files) contents << QString::fromUtf8(readFile(server.Root() + '/' + f));
    contents.sort();
    EXPECT_EQ(contents, QStringList({"new", "old"}));
    EXPECT_TRUE(ftp->IndyError().contains("the old file is kept as"))
        << ftp->IndyError().toStdString();
  }
}

// A server that stops answering: the error names the time-out, not the
// last reply that did come.
TEST(FtpTransferInterop, StalledServerIsReportedAsTimedOut) {
  PyServerOptions options;
  options.Stall = QStringLiteral("MKD");
  PyFtpServer server(options);
  auto ftp = Connected(server, fsmNone);
  ftp->SetReadTimeout(500);
  EXPECT_EQ(ftp->ChangeToNewDir("new"), -1);
  const QString error = ftp->IndyError();
  EXPECT_TRUE(error.contains("Read timed out")) << error.toStdString();
}

TEST(FtpTransferInterop, CancelLeavesNothingBehind) {
  PyServerOptions options;
  options.Rate = 64 * 1024;
  PyFtpServer server(options);
  auto ftp = Connected(server, fsmNone);
  const QString dir = TestEnv::makeTempDir();
  WriteSource(dir + "/big.bin", TestData(4 * MiB, 3));
  writeFile(server.Root() + "/remote.bin", TestData(4 * MiB, 4));
  writeFile(dir + "/old.bin", "the previous copy");
  struct Case {
    const char *name;
    std::function<std::unique_ptr<TCopyThread>()> make;
  };
  const Case cases[] = {
      {"upload",
       [&] {
         return std::make_unique<TWriteFtpThread>(ftp.get(), dir + "/big.bin", "/", "big.bin",
                                                  nullptr, TCopyOptions());
       }},
      {"download",
       [&] {
         return std::make_unique<TReadFtpThread>(ftp.get(), "remote.bin", dir + "/old.bin", 4 * MiB,
                                                 nullptr, false, false);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TCopyThread> thread = c.make();
    std::atomic<qint64> moved{0};
    thread->SetOnProgress([&](TFileAction a, qint64 n, bool) {
      if ((a == acFtpWrite || a == acFtpRead) && n > 0) moved = n;
    });
    thread->Start();
    QElapsedTimer t;
    t.start();
    while (moved < 64 * 1024 && t.elapsed() < 20000) thread->WaitFor(20);
    ASSERT_GT(moved.load(), 0);
    thread->CancelThread();
    EXPECT_TRUE(thread->Done());
    EXPECT_EQ(thread->ErrorCode() & ~feOperationMask, feUserBreak);
    EXPECT_LT(t.elapsed(), 15000);
    thread.reset();
    EXPECT_EQ(FilesIn(server.Root()), QStringList({"remote.bin"}));
    EXPECT_EQ(FilesIn(dir), QStringList({"big.bin", "old.bin"}));
    EXPECT_EQ(readFile(dir + "/old.bin"), QByteArray("the previous copy"));
    EXPECT_TRUE(FilesIn(ftp->TempDir()).isEmpty());
  }
  // The client is fit for the next job.
  EXPECT_TRUE(ftp->GetFileList());
}

TEST(FtpTransferInterop, ServerKilledDuringDownloadKeepsTheOldFile) {
  PyServerOptions options;
  options.Rate = 64 * 1024;
  PyFtpServer server(options);
  writeFile(server.Root() + "/remote.bin", TestData(4 * MiB, 5));
  auto ftp = Connected(server, fsmNone);
  ftp->SetConnectTimeout(1000);
  const QString dir = TestEnv::makeTempDir();
  writeFile(dir + "/old.bin", "the previous copy");
  TReadFtpThread down(ftp.get(), "remote.bin", dir + "/old.bin", 4 * MiB, nullptr, false, false);
  std::atomic<qint64> moved{0};
  down.SetOnProgress([&](TFileAction a, qint64 n, bool) {
    if (a == acFtpRead && n > 0) moved = n;
  });
  down.Start();
  QElapsedTimer t;
  t.start();
  while (moved < 64 * 1024 && t.elapsed() < 20000) down.WaitFor(20);
  server.Kill();
  ASSERT_TRUE(down.WaitFor(60000));
  EXPECT_NE(down.ErrorCode(), 0);
  EXPECT_EQ(readFile(dir + "/old.bin"), QByteArray("the previous copy"));
  EXPECT_EQ(FilesIn(dir), QStringList({"old.bin"}));
}

// A download whose data connection breaks (426 after some bytes) is tried
// again on a new connection; the bytes of the broken try do not stay in
// front of the repaired ones: in memory and in the file a restore writes.
TEST(FtpTransferInterop, ARepairedDownloadKeepsNoBytesOfTheBrokenTry) {
  const QByteArray data = TestData(200000, 8);
  {
    SCOPED_TRACE("into memory");
    PyServerOptions options;
    options.CutRetr = 70000;
    PyFtpServer server(options);
    writeFile(server.Root() + "/remote.bin", data);
    auto ftp = Connected(server, fsmNone);
    QBuffer into;
    into.open(QIODevice::ReadWrite);
    EXPECT_EQ(ftp->Fill("remote.bin", &into), ftpOk) << ftp->IndyError().toStdString();
    EXPECT_EQ(into.data().size(), data.size());
    EXPECT_TRUE(into.data() == data);
    EXPECT_EQ(server.Commands().filter(QRegularExpression("^RETR ")).size(), 2);
  }
  {
    SCOPED_TRACE("into a file");
    PyServerOptions options;
    options.CutRetr = 70000;
    PyFtpServer server(options);
    writeFile(server.Root() + "/remote.bin", data);
    auto ftp = Connected(server, fsmNone);
    const QString dir = TestEnv::makeTempDir();
    writeFile(dir + "/restored.bin", "the previous copy");
    TReadFtpThread down(ftp.get(), "remote.bin", dir + "/restored.bin", data.size(), nullptr, false,
                        false);
    EXPECT_EQ(RunThread(down), 0) << down.SysErrorMsg().toStdString();
    EXPECT_TRUE(readFile(dir + "/restored.bin") == data);
    EXPECT_EQ(server.Commands().filter(QRegularExpression("^RETR ")).size(), 2);
  }
}
