// The restore run of CvRestore: one backup file or zip entry of every form
// restored into a destination, the overwrite rule, passwords, stop and the
// names that must never lead outside the destination.
#include "CvRestoreRun.h"
#include "CvRestoreTestHelpers.h"

#include "FileErrors.h"
#include "HeaderDamage.h"
#include "TestEnv.h"
#include "ZipUtilsRead.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

using namespace TestEnv;

namespace {

// Base time in seconds that sources get unless a test passes another, so a stamp such as T0 + 500
// on a backup can be told from the time of its source.
constexpr qint64 T0 = 1600000000;

// One restore run with its own temporary folders, made anew for each case so that no password, log
// or restored file carries over. The AskPassword callback captures this, so a fixture must stay
// where it was built and not be copied or moved.
struct RunFixture {
  RunFixture() {
    Dir = makeTempDir("run");
    Src = Dir + "/src";
    Bak = Dir + "/bak";
    Out = Dir + "/out";
    QDir().mkpath(Bak);
    QDir().mkpath(Out);
    // Unpacking, decrypting and overwriting are all on from the start; a test about the overwrite
    // rule sets its own before Begin.
    Run.Options.GzUnpack = Run.Options.ZipUnpack = Run.Options.Decrypt = true;
    Run.Options.Overwrite = owAll;
    // Plays the user at the password prompt: each call notes the prompt and hands out the next
    // queued answer. An empty queue means cancel (false), while a queued empty password is still
    // an answer (true), which is a different case for the run.
    Run.AskPassword = [this](const QString &Prompt, QByteArray &Password) {
      Prompts << Prompt;
      if (Answers.isEmpty()) return false;
      Password = Answers.takeFirst();
      return true;
    };
  }
  // The time is set after the write, because writing would stamp the file with the current time.
  QString Source(const QString &Name, const QByteArray &Data, qint64 Time = T0) {
    const QString path = Src + "/" + Name;
    writeFile(path, Data);
    SetMTime(path, Time);
    return path;
  }
  QString Dir, Src, Bak, Out;
  TRestoreRun Run;
  QStringList Prompts;
  QList<QByteArray> Answers;
};

// Gives the same bytes on each call, so a test can build the expected content again instead of
// keeping it. The values start 0, 138, 25 and repeat after 251 bytes, a prime that does not divide
// block sizes of a power of two, so lost or swapped blocks change the content. The index is
// unsigned since 300000 * 7919 = 2375700000 no longer fits a 32-bit int.
QByteArray Data(int Size) {
  QByteArray b(Size, Qt::Uninitialized);
  for (int i = 0; i < Size; ++i) b[i] = char((unsigned(i) * 7919u) % 251u);
  return b;
}

}  // namespace

TEST(CvRestoreRun, EveryFormRestoresByteForByteWithItsTime) {
  struct Case {
    const char *Name;
    Form F;
    QByteArray Password;
  } cases[] = {{"plain", Form::Plain, {}},
               {"gzip", Form::Gz, {}},
               {"gzip encrypted", Form::Gze, "secret pw"},
               {"encrypted", Form::Enc, "secret pw"},
               {"one-entry zip", Form::Zip, {}},
               {"encrypted one-entry zip", Form::Zip, "secret pw"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    RunFixture f;
    // The odd size leaves a partial last block for any buffer of even size.
    const QByteArray data = Data(300001);
    const QString src = f.Source("doc file.txt", data);
    const QString backup = MakeBackup(src, f.Bak, c.F, c.Password);
    // Moves the backup's own stamp 500 seconds away from the source's time, so the check of the
    // restored time shows which of the two was used.
    SetMTime(backup, T0 + 500);
    // Forms without a password queue an empty answer that must stay unused; the count of prompts
    // below proves that they never asked.
    f.Answers << c.Password;
    f.Run.Begin(f.Out);
    QString dest;
    EXPECT_EQ(f.Run.RestoreFile(backup, f.Out, dest, false, false), 0)
        << f.Run.LastErrorMessage().toStdString();
    EXPECT_EQ(dest, f.Out + "/doc file.txt");
    EXPECT_EQ(readFile(dest), data);
    // Gzip and ".enc" files carry the time in their header; a plain copy and
    // a one-entry zip carry it as their own time stamp.
    const bool ownTime = c.F == Form::Plain || c.F == Form::Zip;
    EXPECT_EQ(MTimeOf(dest), ownTime ? T0 + 500 : T0);
    EXPECT_EQ(f.Prompts.size(), c.Password.isEmpty() ? 0 : 1);
    // The exact list also rules out a temporary file left beside the restored one.
    EXPECT_EQ(Below(f.Out), QStringList{"doc file.txt"});
  }
}

// A packed backup file whose header cannot be read is a damaged backup: an
// error of its form, and nothing written in its place, neither under the
// restored name nor as the raw bytes of the backup file.
TEST(CvRestoreRun, DamagedHeaderIsAnErrorNeverAPlainCopy) {
  const struct {
    const char *Name;
    Form F;
    QByteArray Password;
    // The operation expected in the error code. An encrypted gzip file reports feGunzip here, not
    // feDecrypt, as its damaged header is that of the gzip form.
    int Operation;
  } forms[] = {{"gzip", Form::Gz, {}, feGunzip},
               {"gzip encrypted", Form::Gze, "pw", feGunzip},
               {"encrypted", Form::Enc, "pw", feDecrypt},
               {"one-entry zip", Form::Zip, {}, feUnzip}};
  for (const auto &form : forms) {
    for (const TestEnv::HeaderDamage &damage : TestEnv::HeaderDamages) {
      SCOPED_TRACE(std::string(form.Name) + ", " + damage.Name);
      RunFixture f;
      const QString backup =
          MakeBackup(f.Source("a.txt", Data(5000)), f.Bak, form.F, form.Password);
      // The backup is made intact first and then overwritten with its damaged bytes, so the header
      // is the only thing wrong with it.
      writeFile(backup, damage.Damage(readFile(backup)));
      f.Answers << form.Password;
      f.Run.Begin(f.Out);
      QString dest;
      // The code joins an error number with the bits of the failed operation; comparing the whole
      // value checks both.
      EXPECT_EQ(f.Run.RestoreFile(backup, f.Out, dest, false, false),
                FileError(errFileHeader) | form.Operation);
      EXPECT_EQ(Below(f.Out), QStringList());
    }
  }
}

TEST(CvRestoreRun, GzipFileTakesTheNameFromItsHeader) {
  RunFixture f;
  const QString src = f.Source("inner.txt", "stored");
  // Three different names are in play: the source is inner.txt, the header says "from header.txt",
  // and the rename below makes the file other.gze. Only the header's name may appear in the
  // destination.
  const QString backup = MakeBackup(src, f.Bak, Form::Gze, "pw", "from header.txt");
  QFile::rename(backup, f.Bak + "/other.gze");
  f.Answers << "pw";
  f.Run.Begin(f.Out);
  QString dest;
  EXPECT_EQ(f.Run.RestoreFile(f.Bak + "/other.gze", f.Out, dest, false, false), 0);
  EXPECT_EQ(Below(f.Out), QStringList{"from header.txt"});
}

TEST(CvRestoreRun, CallerNamesTheRestoredFileOnlyInsideTheDestination) {
  RunFixture f;
  const QString backup = MakeBackup(f.Source("a.bak-2.txt", "older"), f.Bak, Form::Gz);
  f.Run.Begin(f.Out);
  QString dest;
  // The last argument replaces the name from the backup; its folder "sub" does not exist yet and
  // is made by the run.
  EXPECT_EQ(f.Run.RestoreFile(backup, f.Out, dest, false, false, "sub/a.txt"), 0);
  EXPECT_EQ(dest, f.Out + "/sub/a.txt");
  EXPECT_EQ(readFile(dest), "older");
  // A name that climbs out of the destination is refused. The mask strips the operation bits, so
  // only the error number is compared.
  EXPECT_EQ(f.Run.RestoreFile(backup, f.Out, dest, false, false, "../a.txt") & feNumberMask,
            errCreateFile);
  EXPECT_EQ(Below(f.Out), (QStringList{"sub/", "sub/a.txt"}));
}

TEST(CvRestoreRun, EncFileWithAnEmptyPasswordIsCopiedAsItIs) {
  RunFixture f;
  const QString backup = MakeBackup(f.Source("a.txt", "text"), f.Bak, Form::Enc, "pw");
  // An empty password is given, not cancelled: the run then keeps the file encrypted, under its
  // full name with ".enc", and reports success.
  f.Answers << QByteArray();
  f.Run.Begin(f.Out);
  QString dest;
  EXPECT_EQ(f.Run.RestoreFile(backup, f.Out, dest, false, false), 0);
  EXPECT_EQ(dest, f.Out + "/a.txt.enc");
  EXPECT_EQ(readFile(dest), readFile(backup));
}

TEST(CvRestoreRun, OverwriteRuleTable) {
  // With owOlder a backup must be newer by more than 2 seconds: a delta of 2 is kept, 3 is taken.
  // DstIgnore also treats a difference of one hour, give or take 2 seconds, as equal: 3598 and
  // 3602 are kept, 3603 is taken, while 3600 without the option is taken.
  struct Case {
    qint32 Rule;
    bool Exists;
    qint64 Delta;  // backup time - destination time
    bool DstIgnore;
    // Taken means result 0 and the content "new"; otherwise rrKept and the "old" content. Rows
    // without an existing file must be taken, as there would be no file to read afterwards.
    bool Taken;
  } cases[] = {
      {owAll, true, -100, false, true},   {owNone, false, 0, false, true},
      {owNone, true, 100, false, false},  {owOlder, false, 0, false, true},
      {owOlder, true, 2, false, false},   {owOlder, true, 3, false, true},
      {owOlder, true, -50, false, false}, {owOlder, true, 3600, true, false},
      {owOlder, true, 3602, true, false}, {owOlder, true, 3603, true, true},
      {owOlder, true, 3598, true, false}, {owOlder, true, 3600, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "rule " << c.Rule << " exists " << c.Exists << " delta "
                                    << c.Delta << " dst " << c.DstIgnore);
    RunFixture f;
    // The source itself serves as the plain backup, so its time stamp is the backup time that the
    // rule compares with T0 of the destination.
    const QString src = f.Source("f.txt", "new", T0 + c.Delta);
    if (c.Exists) {
      writeFile(f.Out + "/f.txt", "old");
      SetMTime(f.Out + "/f.txt", T0);
    }
    f.Run.Options.Overwrite = c.Rule;
    f.Run.Options.DstIgnore = c.DstIgnore;
    f.Run.Begin(f.Out);
    QString dest;
    const int result = f.Run.RestoreFile(src, f.Out, dest, false, false);
    EXPECT_EQ(result, c.Taken ? 0 : rrKept);
    EXPECT_EQ(readFile(f.Out + "/f.txt"), c.Taken ? QByteArray("new") : QByteArray("old"));
  }
}

TEST(CvRestoreRun, WriteProtectedDestinationIsReplacedWhenAllowed) {
  RunFixture f;
  const QString src = f.Source("f.txt", "new");
  writeFile(f.Out + "/f.txt", "old");
  // Without write permission an ordinary user cannot open the file for writing, so merely
  // truncating and refilling it would fail.
  QFile::setPermissions(f.Out + "/f.txt", QFile::ReadOwner);
  f.Run.Begin(f.Out);
  QString dest;
  EXPECT_EQ(f.Run.RestoreFile(src, f.Out, dest, false, false), 0);
  EXPECT_EQ(readFile(dest), "new");
}

TEST(CvRestoreRun, WrongPasswordAsksAgainThenTheRightOneServesLaterFiles) {
  RunFixture f;
  const QString a = MakeBackup(f.Source("a.txt", "first"), f.Bak, Form::Gze, "right");
  const QString b = MakeBackup(f.Source("b.txt", "second"), f.Bak, Form::Enc, "right");
  f.Answers << "wrong"
            << "right";
  f.Run.Begin(f.Out);
  QString dest;
  EXPECT_EQ(f.Run.RestoreFile(a, f.Out, dest, false, false), 0);
  EXPECT_EQ(f.Run.RestoreFile(b, f.Out, dest, false, false), 0);
  // Both prompts belong to the first file. The second has another form but the same password and
  // is opened without asking; a third question would find no answer left and count as cancel.
  ASSERT_EQ(f.Prompts.size(), 2);
  EXPECT_TRUE(f.Prompts[0].startsWith("To restore encrypted file:"));
  EXPECT_TRUE(f.Prompts[1].startsWith("The password entered for"));
  EXPECT_EQ(readFile(f.Out + "/a.txt"), "first");
  EXPECT_EQ(readFile(f.Out + "/b.txt"), "second");
}

TEST(CvRestoreRun, WrongPasswordThenCancelGivesUpAndLeavesNothing) {
  RunFixture f;
  const QString a = MakeBackup(f.Source("a.txt", Data(5000)), f.Bak, Form::Gze, "right");
  // Two answers but three prompts: the third finds the queue empty, which cancels the restore.
  f.Answers << "wrong"
            << "also wrong";
  f.Run.Begin(f.Out);
  QString dest;
  EXPECT_EQ(f.Run.RestoreFile(a, f.Out, dest, false, false), rrCancelled);
  EXPECT_EQ(f.Prompts.size(), 3);
  // A password that failed must not stay behind to be tried on later files.
  EXPECT_TRUE(f.Run.CryptPwd.isEmpty());
  EXPECT_EQ(Below(f.Out), QStringList());
}

TEST(CvRestoreRun, StopEndsTheCopyLeavesNoPartialFileAndEndsOnce) {
  RunFixture f;
  QByteArray data(4 << 20, Qt::Uninitialized);
  // Random bytes hardly compress, so the packed file stays near 4 MiB, about 64 buffers of 65536
  // bytes, and there is plenty left to copy when Stop comes. The fixed seed gives the same data on
  // each run.
  QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
  const QString backup = MakeBackup(f.Source("big.bin", data), f.Bak, Form::Gz);
  f.Run.LogName = f.Dir + "/CvRestore.log";
  int ends = 0;
  f.Run.OnEnd = [&] { ++ends; };
  f.Run.BufferSize = 65536;
  // The copy is held at its first block; Stop comes while the run waits.
  bool stopped = false;
  f.Run.ProcessEvents = [&] {
    // The callback can come again while the run winds down; the flag lets it call Stop only once.
    if (!stopped) {
      stopped = true;
      f.Run.Stop();
    }
  };
  f.Run.Begin(f.Out);
  f.Run.SetPaused(true);
  QString dest;
  int result = 0;
  {
    // The guard has its own block so that the end steps have run before the checks below look at
    // the counter and the log.
    TRunEndGuard guard(f.Run);
    result = f.Run.RestoreFile(backup, f.Out, dest, false, false);
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(result & feNumberMask, feUserBreak);
  EXPECT_EQ(Below(f.Out), QStringList());
  // Both Stop and the guard's destructor can end the run, yet OnEnd and the log's end line must
  // come only once.
  EXPECT_EQ(ends, 1);
  const QString log = QString::fromUtf8(readFile(f.Run.LogName));
  EXPECT_EQ(log.count("  ==> End: "), 1) << log.toStdString();
  EXPECT_FALSE(f.Run.Restoring());
}

TEST(CvRestoreRun, EndStepsRunOnceAlsoAfterAnException) {
  RunFixture f;
  f.Run.LogName = f.Dir + "/CvRestore.log";
  int ends = 0;
  f.Run.OnEnd = [&] { ++ends; };
  f.Run.Begin(f.Out);
  try {
    // Declared inside the try block, so unwinding destroys it and ends the run before the handler
    // is entered.
    TRunEndGuard guard(f.Run);
    throw std::runtime_error("archive unreadable");
  } catch (const std::runtime_error &) {
  }
  // The run has already ended, so this call must change nothing: the counter stays at 1.
  f.Run.Finish();
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(QFileInfo::exists(f.Run.LogName));
  // A second run replaces the log of the first.
  f.Run.Begin(f.Out);
  f.Run.AddLogLine("second");
  f.Run.Finish();
  const QString log = QString::fromUtf8(readFile(f.Run.LogName));
  // Appending to the first run's log would give 2 here.
  EXPECT_EQ(log.count("Start: "), 1);
  EXPECT_TRUE(log.contains("  second\n"));
  EXPECT_EQ(ends, 2);
}

TEST(CvRestoreRun, HostileGzipNamesStayInsideTheDestination) {
  // Parent steps, an absolute path, a drive letter, backslashes, an empty path part and a bare
  // "..". Such a header name is dropped as a whole, not trimmed: the restored file is called
  // good.txt, after the backup file.
  const char *names[] = {"../evil.txt",         "/tmp/evil.txt", "C:\\evil.txt",
                         "a\\..\\..\\evil.txt", "a//b.txt",      ".."};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    RunFixture f;
    const QString src = f.Source("good.txt", "payload");
    const QString backup = MakeBackup(src, f.Bak, Form::Gz, {}, QString::fromUtf8(name));
    // The destination lies one level below Out, so "../evil.txt" would land in Out itself, where
    // the list below would show it.
    QDir().mkpath(f.Out + "/deep");
    f.Run.Begin(f.Out + "/deep");
    QString dest;
    EXPECT_EQ(f.Run.RestoreFile(backup, f.Out + "/deep", dest, false, false), 0);
    EXPECT_EQ(Below(f.Out), (QStringList{"deep/", "deep/good.txt"}));
    // The absolute name would miss Out altogether and needs a check of its own.
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil.txt"));
  }
}

TEST(CvRestoreRun, ZipMembersRestoreWithTheirTimesAndHostileOnesWriteNothing) {
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 missing";
  RunFixture f;
  const QString zip = f.Bak + "/archive.zip";
  // The archive is made by Python's zipfile, a writer independent of ours.
  const RunResult made = run("python3", {"-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo('sub/member.txt', (2021, 3, 4, 5, 6, 8)), b'member data' * 1000)
    z.writestr(zipfile.ZipInfo('../escape.txt', (2021, 3, 4, 5, 6, 8)), b'bad')
    z.writestr(zipfile.ZipInfo('/abs.txt', (2021, 3, 4, 5, 6, 8)), b'bad')
)",
                                         zip});
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  f.Run.RZip = std::make_unique<TZipRead>(zip);
  f.Run.RZip->ReadDirectory();
  const TZipDirectory &dir = f.Run.RZip->Directory();
  f.Run.Begin(f.Out);
  // As a subfolder of Out, "t" makes a file that escapes by one level show up in the final list.
  QDir().mkpath(f.Out + "/t");
  for (int i = 0; i < dir.Count(); ++i) {
    SCOPED_TRACE(dir.Strings(i).toStdString());
    QString dest;
    const int result = f.Run.RestoreZipEntry(i, f.Out + "/t", dir.Strings(i), dest, false);
    // A refused entry returns a positive error code and has no restored file whose time could be
    // checked.
    if (dir.Strings(i).contains("..")) {
      EXPECT_GT(result, 0);
      continue;
    }
    EXPECT_EQ(result, 0) << f.Run.LastErrorMessage().toStdString();
    // Zip stores local time without a zone, in steps of two seconds; the even second 8 therefore
    // comes back exactly.
    EXPECT_EQ(QFileInfo(dest).lastModified(),
              QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8), Qt::LocalTime));
  }
  EXPECT_EQ(readFile(f.Out + "/t/sub/member.txt"), QByteArray("member data").repeated(1000));
  // An absolute name is read below the destination.
  EXPECT_EQ(Below(f.Out), (QStringList{"t/", "t/abs.txt", "t/sub/", "t/sub/member.txt"}));
}

TEST(CvRestoreRun, EncryptedZipMemberAsksAgainAfterAWrongPassword) {
  if (!haveProgram("7z")) GTEST_SKIP() << "7z missing";
  RunFixture f;
  const QString src = f.Source("secret.txt", Data(70000));
  const QString zip = f.Bak + "/aes.zip";
  // The archive is made by 7-Zip with AES-256, a writer independent of ours.
  const RunResult made =
      run("7z", {"a", "-tzip", "-pright pw", "-mem=AES256", zip, src}, {}, 60000, f.Src);
  ASSERT_EQ(made.exitCode, 0) << made.out.toStdString();
  f.Run.RZip = std::make_unique<TZipRead>(zip);
  f.Run.RZip->ReadDirectory();
  ASSERT_EQ(f.Run.RZip->Directory().Count(), 1);
  f.Answers << "wrong"
            << "right pw";
  f.Run.Begin(f.Out);
  QString dest;
  EXPECT_EQ(f.Run.RestoreZipEntry(0, f.Out, "secret.txt", dest, false), 0)
      << f.Run.LastErrorMessage().toStdString();
  EXPECT_EQ(readFile(f.Out + "/secret.txt"), Data(70000));
  // One prompt for the wrong password and one for the right one; the restored list below shows
  // that the failed attempt left no file behind.
  ASSERT_EQ(f.Prompts.size(), 2);
  EXPECT_TRUE(f.Prompts[1].startsWith("The password entered for"));
  EXPECT_EQ(Below(f.Out), QStringList{"secret.txt"});
}

// A zip entry begun while the run is paused is held before its first block:
// its worker is seen waiting there, nothing of the entry arrives or is
// written while it waits, Resume then restores it byte for byte, and Stop
// while it waits ends it with nothing left in the destination.
TEST(CvRestoreRun, PausedZipEntryWaitsUntilResumeAndStopWhilePausedLeavesNothing) {
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 missing";
  constexpr int Block = 4096;
  // 64 * 4096 = 262144 bytes, which the last progress report must reach after Resume.
  QByteArray data(64 * Block, Qt::Uninitialized);
  QRandomGenerator(17).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop while paused" : "resume");
    RunFixture f;
    const QString src = f.Source("big.bin", data);
    const QString zip = f.Bak + "/big.zip";
    // Stored by Python's zipfile: the entry takes 64 blocks of the reader.
    const RunResult made = run("python3", {"-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    z.write(sys.argv[2], 'big.bin')
)",
                                           zip, src});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    f.Run.RZip = std::make_unique<TZipRead>(zip, QByteArray(), 0, Block);
    f.Run.RZip->ReadDirectory();
    ASSERT_EQ(f.Run.RZip->Directory().Count(), 1);

    // "held" records that the worker was seen waiting; "released" is set just before Resume or
    // Stop, and progress reported before that point is counted in beforeRelease.
    bool held = false, released = false;
    qint64 last = 0, beforeRelease = 0;
    f.Run.RZip->SetOnProgress([&](TFileAction, qint64 Count, bool) {
      // A report with no bytes says nothing about data having arrived, so it does not count.
      if (Count <= 0) return;
      last = Count;
      if (!released) ++beforeRelease;
    });
    // Asked on this thread while the entry's worker runs.
    f.Run.RZip->OnTimeout = [&] {
      // Acts only once, and only when the worker really waits; until then the callback leaves the
      // run alone.
      if (held || !f.Run.RZip->SuspendHeld()) return false;
      held = true;
      // Whatever it reported so far arrives now.
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      // Handling the pending events must not have let the worker go on.
      EXPECT_TRUE(f.Run.RZip->SuspendHeld());
      EXPECT_EQ(Below(f.Out), QStringList());
      released = true;
      if (stop)
        f.Run.Stop();
      else
        f.Run.SetPaused(false);
      return false;
    };
    f.Run.Begin(f.Out);
    // Paused before the entry is begun, so that its worker meets the pause ahead of the first
    // block.
    f.Run.SetPaused(true);
    QString dest;
    const int result = f.Run.RestoreZipEntry(0, f.Out, "big.bin", dest, false);
    // Without this check the test could pass although the callback never acted and the pause was
    // never tried.
    EXPECT_TRUE(held) << "the entry never waited for the pause";
    EXPECT_EQ(beforeRelease, 0) << "nothing of a held entry may arrive";
    if (stop) {
      EXPECT_EQ(result & feNumberMask, feUserBreak);
      EXPECT_EQ(Below(f.Out), QStringList());
      // Stop has already ended the run, so only the resumed case calls Finish.
      EXPECT_FALSE(f.Run.Restoring());
    } else {
      EXPECT_EQ(result, 0) << f.Run.LastErrorMessage().toStdString();
      EXPECT_EQ(last, data.size());
      EXPECT_EQ(readFile(f.Out + "/big.bin"), data);
      EXPECT_EQ(Below(f.Out), QStringList{"big.bin"});
      f.Run.Finish();
    }
  }
}
