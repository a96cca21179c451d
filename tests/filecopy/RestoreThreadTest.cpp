// Restoring and comparing backup copies of every single-file form.

#include "CopyThreadHelpers.h"
#include "DirectoryHandle.h"
#include "ExtFileToolsBackup.h"
#include "ExtFileToolsRestore.h"
#include "ExtendedAttributes.h"
#include "TestDataHelpers.h"
#include "SysError.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

using namespace TestEnv;

namespace {

const QByteArray Password = "open sesame";

enum Form { Plain, Gz, Gze, Enc, Zip, ZipAes };

struct FormInfo {
  const char *ext;
  TCopyOptions options;
  bool encrypted;
  int compareOp;  // the operation bits of a comparison
  int restoreOp;  // the operation bits of a restore
};

FormInfo Info(Form f) {
  switch (f) {
    case Plain: return {"", {}, false, 0, 0x1000};
    case Gz: return {".gz", {coCompress}, false, 0x3000, 0x3000};
    case Gze: return {".gze", {coCompress}, true, 0x3000, 0x3000};
    case Enc: return {".enc", {}, true, 0x6000, 0x6000};
    case Zip: return {".zip", {coZipCompress, coCompress}, false, 0x4000, 0x3000};
    case ZipAes: return {".zip", {coZipCompress}, true, 0x4000, 0x3000};
  }
  return {};
}

// A source with contents, mode, an xattr and a time with nanoseconds, and
// its backup copy in the given form.
struct Fixture {
  QString dir, src, backup;
  QByteArray data;
  std::unique_ptr<TEncryption> enc;
  int ratio = 0;

  Fixture(Form f, QByteArray contents) : data(std::move(contents)) {
    dir = makeTempDir();
    src = dir + "/source.dat";
    backup = dir + "/backup/source.dat" + Info(f).ext;
    QDir().mkpath(dir + "/backup");
    QDir().mkpath(dir + "/restore");
    writeFile(src, data);
    EXPECT_EQ(::chmod(QFile::encodeName(src).constData(), 0604), 0);
    EXPECT_EQ(SetXattr(src, "user.origin", "unit test", true), 0u);
    SetMTime(src, 1500000000, 987654321);
    if (Info(f).encrypted) enc = std::make_unique<TEncryption>(Password, 3, 65536);
    TCopyOptions options = Info(f).options;
    for (TCopyOption o : {coVerify, coTimeStamp, coAttributes, coPermissions, coAltStreams})
      options.Include(o);
    TWinCopyThread t(src, backup, enc.get(), options, 65536);
    RunToEnd(t);
    EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
    ratio = t.Ratio();
  }
};

// The restore thread of a form, with the options of a full restore.
std::unique_ptr<TCopyThread> RestoreThread(Form f, const QString &backup, const QString &dest,
                                           TEncryption *enc) {
  std::unique_ptr<TCopyThread> t;
  switch (f) {
    case Plain:
    case Enc: t = std::make_unique<TWorkerProbe<TDecryptThread>>(backup, dest, enc, 65536); break;
    case Gz:
    case Gze: t = std::make_unique<TWorkerProbe<TGUnZipThread>>(backup, dest, enc, 65536); break;
    case Zip:
    case ZipAes: t = std::make_unique<TWorkerProbe<TUnZipThread>>(backup, dest, enc, 65536); break;
  }
  t->SetCopyPermissions(true);
  t->SetCopyAltStreams(true);
  return t;
}

std::unique_ptr<TCompareThread> CompareThread(Form f, const QString &backup, const QString &ref,
                                              TEncryption *enc) {
  return std::make_unique<TCompareThread>(backup, ref, enc, f == Gz || f == Gze,
                                          f == Zip || f == ZipAes, 65536);
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<Form, int>> {};

// Restoring gives the source's bytes, modification time, mode and xattrs;
// the comparison finds the copy equal, and different after one byte of the
// source changed.
TEST_P(RoundTrip, RestoresAndCompares) {
  const Form form = std::get<0>(GetParam());
  const QByteArray samples[] = {TextBytes(250000), RandomBytes(150001, 31), QByteArray()};
  Fixture fx(form, samples[std::get<1>(GetParam())]);
  // Compressed text takes a fraction of its size (verification included).
  const bool compressed = form == Gz || form == Gze || form == Zip || form == ZipAes;
  if (compressed && std::get<1>(GetParam()) == 0) {
    EXPECT_LT(fx.ratio, 500);
  } else {
    EXPECT_GE(fx.ratio, 1000);
  }

  const QString restored = fx.dir + "/restore/source.dat";
  auto r = RestoreThread(form, fx.backup, restored, fx.enc.get());
  RunToEnd(*r);
  ASSERT_EQ(r->ErrorCode(), 0) << r->SysErrorMsg().toStdString();
  EXPECT_TRUE(readFile(restored) == fx.data);
  const struct stat s = StatOf(fx.src), d = StatOf(restored);
  EXPECT_EQ(d.st_mtim.tv_sec, s.st_mtim.tv_sec);
  EXPECT_EQ(d.st_mtim.tv_nsec, s.st_mtim.tv_nsec);
  EXPECT_EQ(d.st_mode & 07777, 0604u);
  EXPECT_EQ(Xattr(restored, "user.origin"), "unit test");
  EXPECT_EQ(Entries(fx.dir + "/restore"), QStringList{"source.dat"});

  auto same = CompareThread(form, fx.backup, fx.src, fx.enc.get());
  RunToEnd(*same);
  EXPECT_EQ(same->ErrorCode(), 0) << same->SysErrorMsg().toStdString();

  if (fx.data.isEmpty()) return;
  QByteArray changed = fx.data;
  changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x20);
  writeFile(fx.src, changed);
  auto differs = CompareThread(form, fx.backup, fx.src, fx.enc.get());
  RunToEnd(*differs);
  EXPECT_EQ(differs->ErrorCode(), 0x11E | Info(form).compareOp);
  writeFile(fx.src, fx.data.left(fx.data.size() - 1));
  auto shorter = CompareThread(form, fx.backup, fx.src, fx.enc.get());
  RunToEnd(*shorter);
  EXPECT_EQ(shorter->ErrorCode(), 0x115 | Info(form).compareOp);
}

INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip,
                         ::testing::Combine(::testing::Values(Plain, Gz, Gze, Enc, Zip, ZipAes),
                                            ::testing::Values(0, 1, 2)));

// A source above the staging thresholds (50 MiB) in every form with
// verification: staged through private files, restored and compared.
TEST(RoundTrip, LargeSourceInEveryForm) {
  const QByteArray data = TextBytes(EncryptStagingLimit + 1);
  for (const Form form : {Plain, Gz, Gze, Enc, Zip, ZipAes}) {
    Fixture fx(form, data);
    const QString restored = fx.dir + "/restore/source.dat";
    auto r = RestoreThread(form, fx.backup, restored, fx.enc.get());
    RunToEnd(*r);
    ASSERT_EQ(r->ErrorCode(), 0) << form << r->SysErrorMsg().toStdString();
    EXPECT_TRUE(readFile(restored) == data) << form;
    auto same = CompareThread(form, fx.backup, fx.src, fx.enc.get());
    RunToEnd(*same);
    EXPECT_EQ(same->ErrorCode(), 0) << form << same->SysErrorMsg().toStdString();
  }
  EXPECT_FALSE(StagingFileOpen("encrypt.tmp"));
  EXPECT_FALSE(StagingFileOpen("gzip.tmp"));
  EXPECT_FALSE(StagingFileOpen("unzip.tmp"));
}

// A comparison stages by the larger of the reference and the backup's
// content: a source that shrank since its large copy was made never has the
// whole copy unpacked into memory.
TEST(Compare, AShrunkSourceOfALargeCopyStagesInAFile) {
  const QByteArray data = TextBytes(CompareStagingLimit + 1);
  for (const Form form : {Gz, Gze, Enc, Zip, ZipAes}) {
    Fixture fx(form, data);
    writeFile(fx.src, data.left(1000));
    const char *prefix = form == Zip || form == ZipAes ? "unzip.tmp"
                         : form == Enc                 ? "encrypt.tmp"
                                                       : "gzip.tmp";
    TWorkerProbe<TCompareThread> c(fx.backup, fx.src, fx.enc.get(), form == Gz || form == Gze,
                                   form == Zip || form == ZipAes, 65536);
    bool looked = false, inFile = false;
    c.OnWorker = [&](TWorkerProbe<TCompareThread> &, TFileAction a, qint64 count) {
      if (a != acVerify || count >= 0 || looked) return;
      looked = true;
      inFile = StagingFileOpen(prefix);
    };
    RunToEnd(c);
    EXPECT_EQ(c.ErrorCode(), 0x115 | Info(form).compareOp) << form;
    EXPECT_TRUE(looked) << form;
    EXPECT_TRUE(inFile) << form;
  }
}

// Data that does not authenticate is never given the final name.
TEST(Restore, WrongPasswordOrDamagedDataLeavesNothing) {
  for (const Form form : {Gze, Enc, ZipAes}) {
    Fixture fx(form, RandomBytes(200000, 37));
    TEncryption wrong("not the password", 3, 65536);
    const QString restored = fx.dir + "/restore/source.dat";
    auto r = RestoreThread(form, fx.backup, restored, &wrong);
    RunToEnd(*r);
    EXPECT_EQ(r->ErrorCode(), 0x10B | Info(form).restoreOp) << form;
    EXPECT_TRUE(Entries(fx.dir + "/restore").isEmpty()) << form;

    // One ciphertext byte changed: decrypted, but the code does not match.
    QByteArray bytes = readFile(fx.backup);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
    writeFile(fx.backup, bytes);
    auto d = RestoreThread(form, fx.backup, restored, fx.enc.get());
    RunToEnd(*d);
    EXPECT_EQ(d->ErrorCode(), 0x10B | Info(form).restoreOp) << form;
    EXPECT_TRUE(Entries(fx.dir + "/restore").isEmpty()) << form;
    auto c = CompareThread(form, fx.backup, fx.src, fx.enc.get());
    RunToEnd(*c);
    EXPECT_EQ(c->ErrorCode(), 0x10B | Info(form).compareOp) << form;
  }
}

TEST(Restore, DamagedGzipTrailerIsCorrupt) {
  Fixture fx(Gz, TextBytes(100000));
  QByteArray bytes = readFile(fx.backup);
  bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);  // size field
  writeFile(fx.backup, bytes);
  const QString restored = fx.dir + "/restore/source.dat";
  auto r = RestoreThread(Gz, fx.backup, restored, nullptr);
  RunToEnd(*r);
  EXPECT_EQ(r->ErrorCode(), 0x3109);
  EXPECT_FALSE(QFileInfo::exists(restored));
  // A copy that does not restore is not equal to its source either.
  auto c = CompareThread(Gz, fx.backup, fx.src, nullptr);
  RunToEnd(*c);
  EXPECT_EQ(c->ErrorCode(), 0x3109);
}

// The verification after a ".gz" backup reads the trailer as a restore does:
// a copy whose trailer does not match its data is not reported good.
TEST(Backup, GzVerificationChecksTheTrailer) {
  const QString dir = makeTempDir();
  const QByteArray data = TextBytes(100000);
  writeFile(dir + "/source.dat", data);
  QDir().mkpath(dir + "/backup");
  for (const int at : {1, 5}) {  // size field, CRC
    SCOPED_TRACE(at);
    TWorkerProbe<TWinCopyThread> t(dir + "/source.dat", dir + "/backup/source.dat.gz", nullptr,
                                   TCopyOptions{coCompress, coVerify, coOverwrite}, 65536);
    bool damaged = false;
    t.OnWorker = [&](TWorkerProbe<TWinCopyThread> &, TFileAction a, qint64 count) {
      if (a != acVerify || count >= 0 || damaged) return;
      const QString work = WorkFile(dir + "/backup");
      if (!work.isEmpty()) {
        QFile f(work);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(f.size() - at));
        char c = 0;
        ASSERT_TRUE(f.getChar(&c));
        ASSERT_TRUE(f.seek(f.size() - at));
        ASSERT_TRUE(f.putChar(char(c ^ 1)));
        damaged = true;
      }
    };
    RunToEnd(t);
    EXPECT_TRUE(damaged);
    EXPECT_EQ(t.ErrorCode(), 0x210C);
    EXPECT_TRUE(Entries(dir + "/backup").isEmpty());
  }
  TWinCopyThread good(dir + "/source.dat", dir + "/backup/source.dat.gz", nullptr,
                      TCopyOptions{coCompress, coVerify}, 65536);
  RunToEnd(good);
  EXPECT_EQ(good.ErrorCode(), 0) << good.SysErrorMsg().toStdString();
}

// A link in the destination's place is replaced only by a complete file: a
// failed restore leaves it as it was, a good one replaces the link itself.
TEST(Restore, ALinkInTheDestinationsPlaceStaysUntilTheFileIsComplete) {
  Fixture fx(Gz, TextBytes(100000));
  const QString outside = makeTempDir();
  writeFile(outside + "/victim", "keep me");
  ASSERT_EQ(::chmod(QFile::encodeName(outside + "/victim").constData(), 0444), 0);
  const QString restored = fx.dir + "/restore/source.dat";
  ASSERT_TRUE(QFile::link(outside + "/victim", restored));
  const QByteArray good = readFile(fx.backup);
  QByteArray bytes = good;
  bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);  // size field
  writeFile(fx.backup, bytes);
  auto r = RestoreThread(Gz, fx.backup, restored, nullptr);
  r->SetOverwrite(true);
  RunToEnd(*r);
  EXPECT_EQ(r->ErrorCode(), 0x3109);
  EXPECT_TRUE(QFileInfo(restored).isSymLink());
  EXPECT_EQ(Entries(fx.dir + "/restore"), QStringList{"source.dat"});

  writeFile(fx.backup, good);
  auto ok = RestoreThread(Gz, fx.backup, restored, nullptr);
  ok->SetOverwrite(true);
  RunToEnd(*ok);
  EXPECT_EQ(ok->ErrorCode(), 0) << ok->SysErrorMsg().toStdString();
  EXPECT_FALSE(QFileInfo(restored).isSymLink());
  EXPECT_EQ(readFile(restored), fx.data);
  EXPECT_EQ(readFile(outside + "/victim"), "keep me");
  EXPECT_EQ(StatOf(outside + "/victim").st_mode & 07777, 0444u);
}

TEST(Restore, EncryptedDataWithoutPasswordFails) {
  Fixture fx(Gze, TextBytes(1000));
  auto r = RestoreThread(Gze, fx.backup, fx.dir + "/restore/x", nullptr);
  RunToEnd(*r);
  EXPECT_EQ(r->ErrorCode(), 0x310B);
}

// The 4-byte ".enc" header form carries no time and attributes: the
// restored file takes those of the ".enc" file itself.
TEST(Restore, ShortEncHeaderTakesTheBackupFilesTime) {
  const QString dir = makeTempDir();
  const QByteArray data = TextBytes(5000);
  QBuffer plain;
  plain.setData(data);
  plain.open(QIODevice::ReadOnly);
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  TEncryption enc(Password, 1, 65536);
  out.write("KDE\x4A", 4);
  ASSERT_TRUE(enc.EncryptStream(&plain, &out, false));
  writeFile(dir + "/a.enc", out.data());
  SetMTime(dir + "/a.enc", 1400000000, 5);
  TDecryptThread t(dir + "/a.enc", dir + "/a", &enc, 65536);
  RunToEnd(t);
  ASSERT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
  EXPECT_EQ(readFile(dir + "/a"), data);
  EXPECT_EQ(StatOf(dir + "/a").st_mtim.tv_sec, 1400000000);
  EXPECT_EQ(StatOf(dir + "/a").st_mtim.tv_nsec, 5);
}

// A ".gze" backup above 1 MiB is decrypted through a private staging file,
// which is gone afterwards.
TEST(Restore, LargeGzeStagesInAFileThatDoesNotRemain) {
  Fixture fx(Gze, RandomBytes(DecryptStagingLimit + 4096, 41));
  const QString temp = makeTempDir("staging");
  auto r = std::make_unique<TWorkerProbe<TGUnZipThread>>(fx.backup, fx.dir + "/restore/source.dat",
                                                         fx.enc.get(), 65536);
  r->SetTempDir(temp);
  bool staged = false;
  r->OnWorker = [&](auto &, TFileAction a, qint64 c) {
    if (a == acUnCompress && c < 0) staged = StagingFileOpen("encrypt.tmp");
  };
  RunToEnd(*r);
  ASSERT_EQ(r->ErrorCode(), 0) << r->SysErrorMsg().toStdString();
  EXPECT_TRUE(staged);
  EXPECT_FALSE(StagingFileOpen("encrypt.tmp"));
  EXPECT_TRUE(readFile(fx.dir + "/restore/source.dat") == fx.data);
}

TEST(Restore, CancelWhileDecryptingGivesTheOperationsCancelCode) {
  for (const Form form : {Enc, Gze, ZipAes}) {
    Fixture fx(form, RandomBytes(3 << 20, 43));
    auto r = RestoreThread(form, fx.backup, fx.dir + "/restore/x", fx.enc.get());
    auto cancelOnDecrypt = [](auto &self, TFileAction a, qint64 c) {
      if (a == acDecrypt && c > 0) self.CancelThread();
    };
    if (auto *p = dynamic_cast<TWorkerProbe<TDecryptThread> *>(r.get()))
      p->OnWorker = cancelOnDecrypt;
    if (auto *p = dynamic_cast<TWorkerProbe<TGUnZipThread> *>(r.get()))
      p->OnWorker = cancelOnDecrypt;
    if (auto *p = dynamic_cast<TWorkerProbe<TUnZipThread> *>(r.get()))
      p->OnWorker = cancelOnDecrypt;
    RunToEnd(*r);
    EXPECT_EQ(r->ErrorCode(), 0x80 | Info(form).restoreOp) << form;
    EXPECT_TRUE(Entries(fx.dir + "/restore").isEmpty()) << form;
  }
}

TEST(Compare, MissingFilesAndPlainCodes) {
  Fixture fx(Plain, TextBytes(1000));
  auto noRef = CompareThread(Gz, fx.backup, fx.dir + "/none", nullptr);
  RunToEnd(*noRef);
  EXPECT_EQ(noRef->ErrorCode(), 0x310E);
  auto noBackup = CompareThread(Plain, fx.dir + "/none", fx.src, nullptr);
  RunToEnd(*noBackup);
  EXPECT_EQ(noBackup->ErrorCode(), 0x30E);
}

// A plain copy is compared through the descriptors of both files; the
// codes, messages and progress steps are those of the stream compare, and
// whatever does not open as a regular file is named as before.
TEST(Compare, PlainCopyCodesAndSteps) {
  const QString dir = makeTempDir();
  const QByteArray data = TextBytes(3 * 65536 + 100);
  QByteArray lastByte = data;
  lastByte[lastByte.size() - 1] = 'X';
  writeFile(dir + "/ref", data);
  writeFile(dir + "/same", data);
  writeFile(dir + "/last", lastByte);
  writeFile(dir + "/short", data.left(data.size() - 1));
  writeFile(dir + "/empty", QByteArray());
  writeFile(dir + "/empty2", QByteArray());
  QDir().mkpath(dir + "/folder");
  ASSERT_EQ(::symlink("ref", QFile::encodeName(dir + "/link").constData()), 0);
  ASSERT_EQ(::symlink("folder", QFile::encodeName(dir + "/dirlink").constData()), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/fifo").constData(), 0600), 0);
  struct Case {
    const char *backup, *ref;
    int code;
  };
  const Case cases[] = {
      {"same", "ref", 0},         {"link", "ref", 0},     {"same", "link", 0},
      {"empty", "empty2", 0},     {"last", "ref", 0x11E}, {"short", "ref", 0x115},
      {"same", "none", 0x10E},    {"none", "ref", 0x30E}, {"same", "folder", 0x10E},
      {"dirlink", "ref", 0x30E},  {"fifo", "ref", 0x30E}, {"same", "fifo", 0x102},
      {"same", "dirlink", 0x102},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.backup) + " with " + c.ref);
    TWorkerProbe<TCompareThread> t(dir + "/" + c.backup, dir + "/" + c.ref, nullptr, false, false,
                                   65536);
    std::vector<qint64> steps;
    t.OnWorker = [&](TWorkerProbe<TCompareThread> &, TFileAction a, qint64 count) {
      if (a == acVerify) steps.push_back(count);
    };
    RunToEnd(t);
    EXPECT_EQ(t.ErrorCode(), c.code) << t.SysErrorMsg().toStdString();
    if (c.code == 0x102) {
      EXPECT_TRUE(t.SysErrorMsg().contains(c.ref)) << t.SysErrorMsg().toStdString();
    }
    if (c.code == 0 && std::string(c.backup) != "empty") {
      const qint64 n = data.size();
      EXPECT_EQ(steps, (std::vector<qint64>{-n, 65536, 131072, 196608, n}));
    }
  }
}

}  // namespace

TEST(DestFolderCache, EveryFolderIsReachedFromTheOnesItShares) {
  const QString target = TestEnv::makeTempDir();
  TDestFolderCache cache;
  const auto folderOf = [&](const QString &Relative, QString &Path) {
    DirectoryHandle dir;
    const uint32_t err = cache.Open(target, Relative, dir);
    Path = err == 0 ? QFile::decodeName(QByteArray("/proc/self/fd/") + QByteArray::number(dir.Fd()))
                    : QString();
    if (err == 0) Path = QFileInfo(Path).canonicalFilePath();
    return err;
  };
  const QString canonical = QDir(target).canonicalPath();
  // Down, sideways, up, again from the start: each gives its own folder,
  // made where missing.
  for (const char *relative : {"a/b/c", "a/b/d", "a/x", "a", "", "a/b/c", "e/f"}) {
    QString path;
    ASSERT_EQ(folderOf(QLatin1String(relative), path), 0u) << relative;
    EXPECT_EQ(path, relative[0] ? canonical + u'/' + QLatin1String(relative) : canonical)
        << relative;
  }
  // A link on the way is refused, never followed; a file on the way too.
  ASSERT_EQ(symlink(QFile::encodeName(target + QStringLiteral("/a")).constData(),
                    QFile::encodeName(target + QStringLiteral("/e/link")).constData()),
            0);
  TestEnv::writeFile(target + QStringLiteral("/e/file"), "x");
  QString path;
  EXPECT_EQ(folderOf(QStringLiteral("e/link/b"), path), uint32_t(WinError::CantResolveFilename));
  EXPECT_EQ(folderOf(QStringLiteral("e/file/g"), path), uint32_t(WinError::CantResolveFilename));
  EXPECT_EQ(folderOf(QStringLiteral("a/../e"), path), uint32_t(WinError::InvalidName));
  EXPECT_EQ(folderOf(QStringLiteral("e/f"), path), 0u);
  EXPECT_EQ(path, canonical + QStringLiteral("/e/f"));
}

// The cache tells which folders it made itself: those a run may take as
// holding nothing but what the run puts there.
TEST(DestFolderCache, TellsTheFoldersItMade) {
  const QString target = TestEnv::makeTempDir();
  ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/there")));
  TDestFolderCache cache;
  struct Case {
    const char *relative;
    QStringList made;
  };
  const Case cases[] = {{"a/b/c", {"a", "a/b", "a/b/c"}}, {"a/b/d", {"a/b/d"}}, {"a/b/c", {}},
                        {"there/x", {"there/x"}},         {"there", {}},        {"", {}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.relative);
    DirectoryHandle dir;
    QStringList made;
    ASSERT_EQ(cache.Open(target, QLatin1String(c.relative), dir, nullptr, &made), 0u);
    QStringList expected;
    for (const QString &folder : c.made) expected << target + u'/' + folder;
    EXPECT_EQ(made, expected);
    EXPECT_TRUE(QFileInfo(target + u'/' + QLatin1String(c.relative)).isDir());
  }
}

// A copy into a folder its caller made takes a free name without a look at
// it; a file that took the name meanwhile is never replaced: the copy
// fails and says so. In a folder of the user's the file there is replaced.
TEST(Restore, ACopyIntoANewFolderNeverReplacesAFileThatTookItsName) {
  const QString dir = TestEnv::makeTempDir();
  const QString target = dir + QStringLiteral("/target");
  const QString src = dir + QStringLiteral("/source.txt");
  writeFile(src, "restored");
  struct Case {
    const char *name;
    bool folderNew;
    bool taken;  // another file took the name before the copy is done
  };
  const Case cases[] = {{"free", true, false}, {"taken", true, true}, {"users", false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = target + u'/' + QLatin1String(c.name);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString dst = folder + QStringLiteral("/file.txt");
    if (c.taken) writeFile(dst, "taken meanwhile");
    DirectoryHandle held;
    ASSERT_EQ(DirectoryHandle::OpenBeneath(target, QLatin1String(c.name), false, held), 0u);
    TDecryptThread t(src, dst, nullptr);
    t.SetOverwrite(true);
    t.SetTargetDir(target);
    t.SetDestFolder(std::move(held), true, c.folderNew);
    RunToEnd(t);
    const bool kept = c.folderNew && c.taken;
    EXPECT_EQ(readFile(dst), kept ? QByteArray("taken meanwhile") : QByteArray("restored"));
    if (kept) {
      EXPECT_NE(t.ErrorCode(), 0);
      EXPECT_TRUE(t.SysErrorMsg().contains(QStringLiteral("The file exists")))
          << t.SysErrorMsg().toStdString();
    } else {
      EXPECT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("file.txt")});
  }
}

// A file restored into a held folder takes the source's ACL, mode, streams
// and time, whatever ACL its folder passes on to new files and whether a
// file was there before; the folder's default ACL is asked once per folder.
TEST(Restore, PermissionsInAHeldFolderFollowTheSourceWhateverTheFolderPassesOn) {
  const QString dir = TestEnv::makeTempDir();
  const QString target = dir + QStringLiteral("/target");
  QDir().mkpath(target + QStringLiteral("/inherit"));
  QDir().mkpath(target + QStringLiteral("/plain"));
  QDir().mkpath(dir + QStringLiteral("/src"));
  const auto facl = [](const QStringList &Args) { return run(QStringLiteral("setfacl"), Args); };
  if (!haveProgram(QStringLiteral("setfacl")) ||
      facl({"-d", "-m", "u:daemon:rwx", target + QStringLiteral("/inherit")}).exitCode != 0)
    GTEST_SKIP() << "no ACLs on the temporary folder";
  struct Case {
    const char *name;
    const char *acl;  // of the source; null: none
    bool xattr;       // the source carries a user xattr
  };
  const Case cases[] = {{"bare", nullptr, false},
                        {"streams", nullptr, true},
                        {"acl", "u:daemon:r", false},
                        {"acl-streams", "u:daemon:r", true}};
  const auto cache = std::make_shared<TDestFolderCache>();
  for (int round = 0; round < 2; ++round) {  // new files, then replacements
    for (const char *folder : {"inherit", "plain"}) {
      for (const Case &c : cases) {
        SCOPED_TRACE(std::string(folder) + '/' + c.name + (round ? " replaced" : " new"));
        const QString src = dir + QStringLiteral("/src/") + QLatin1String(c.name);
        const QString dst = target + u'/' + QLatin1String(folder) + u'/' + QLatin1String(c.name);
        if (round == 0) {
          writeFile(src, c.name);
          ASSERT_EQ(::chmod(QFile::encodeName(src).constData(), 0640), 0);
          if (c.acl) {
            ASSERT_EQ(facl({"-m", c.acl, src}).exitCode, 0);
          }
          if (c.xattr) {
            ASSERT_EQ(SetXattr(src, "user.note", "kept", true), 0u);
          }
          SetMTime(src, 1600000000, 123456789);
        }
        TDecryptThread t(src, dst, nullptr);
        t.SetCopyPermissions(true);
        t.SetCopyAltStreams(true);
        t.SetOverwrite(true);
        t.SetTargetDir(target);
        t.SetDestFolderCache(cache);
        RunToEnd(t);
        ASSERT_EQ(t.ErrorCode(), 0) << t.SysErrorMsg().toStdString();
        EXPECT_EQ(readFile(dst), QByteArray(c.name));
        EXPECT_EQ(run(QStringLiteral("getfacl"), {"-cp", dst}).out,
                  run(QStringLiteral("getfacl"), {"-cp", src}).out);
        const struct stat s = StatOf(src), d = StatOf(dst);
        EXPECT_EQ(d.st_mode & 07777, s.st_mode & 07777);
        EXPECT_EQ(d.st_mtim.tv_sec, 1600000000);
        EXPECT_EQ(d.st_mtim.tv_nsec, 123456789);
        EXPECT_EQ(Xattr(dst, "user.note"), c.xattr ? QByteArray("kept") : QByteArray());
      }
    }
  }
}
