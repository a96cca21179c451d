// The verify run in-process on backups made by the engine: every single-file
// form, the zip layouts, the reference found through per-drive folders,
// passwords, unreadable archives and the run's exit codes.

#include "AesLib.h"
#include "BackupJob.h"
#include "ConsoleProgress.h"
#include "ProgressSink.h"
#include "TestEnv.h"
#include "VerifyStart.h"
#include "VerifyTestHelpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Passes only if each counted file was also found identical, so a skipped or unreadable file fails
// here even when the status looks right. Count defaults to the four files of the standard tree; a
// caller that adds files or verifies just one subfolder passes its own number.
void ExpectClean(const TVerifyRunResult &R, int Count = VerifyTreeFiles) {
  EXPECT_EQ(R.ExitCode, 0) << R.Status.toStdString();
  EXPECT_EQ(R.Count, Count);
  EXPECT_EQ(R.Identical, Count);
  EXPECT_EQ(R.Errors, 0);
  EXPECT_EQ(R.NotFound, 0);
  EXPECT_EQ(R.Status, QStringLiteral("OK"));
}

// Zip: the differing members of an archive name their reference file.
void ExpectDamage(VerifyFixture &F, const TVerifyRunResult &R, bool Zip = false) {
  // DamageSources leaves two files that differ and one that is missing. The run counts these
  // apart, as Errors 2 and NotFound 1, while the status text adds them up to 3.
  EXPECT_EQ(R.ExitCode, 4);
  EXPECT_EQ(R.Errors, 2);
  EXPECT_EQ(R.NotFound, 1);
  EXPECT_EQ(R.Count, VerifyTreeFiles);
  EXPECT_EQ(R.Status, QStringLiteral("3 errors during verification"));
  // The log of the last run.
  QString log = F.LogText();
  // The log also holds the earlier runs of this fixture, so everything before the last start line
  // is cut off; otherwise the counts below would mix several runs.
  log = log.mid(log.lastIndexOf(QStringLiteral("==> Start:")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("Status: 3 errors during verification (4 files verified)")))
      << log.toStdString();
  if (Zip)
    EXPECT_EQ(log.count(QStringLiteral("=> Difference to reference file: ") + F.Src + u'/'), 2)
        << log.toStdString();
  else
    EXPECT_EQ(log.count(QStringLiteral("\" (D)")), 2) << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("\" (N)")), 1) << log.toStdString();
  // The arguments are the files not found first, then the errors; 1 and 2 cover both the singular
  // and the plural wording.
  EXPECT_EQ(NotVerifiedText(R.NotFound, R.Errors), QStringLiteral("1 file not found - 2 errors"));
}

}  // namespace

TEST(VerifyRun, SeparateFilesInEveryForm) {
  // Each row sets how the engine stores a file: packed or not, in a zip entry or not, encrypted or
  // not. The zip rows set Compress as well.
  const struct {
    const char *Name;
    bool Compress, Zip, Encrypt;
  } forms[] = {
      {"plain", false, false, false},        {"gzip", true, false, false},
      {"gzip encrypted", true, false, true}, {"encrypted", false, false, true},
      {"one-entry zip", true, true, false},  {"one-entry zip encrypted", true, true, true}};
  for (const auto &form : forms) {
    SCOPED_TRACE(form.Name);
    // A new fixture for each form, because the damage done at the end of a pass would spoil the
    // clean run of the next one.
    VerifyFixture f;
    MakeVerifyTree(f.Src);
    f.BackupTask.Compress = form.Compress;
    f.BackupTask.CompressAsZip = form.Zip;
    // The callback changes the job before it runs; encryption is set there and not in the backup
    // task's fields.
    const TBackupCounters c = f.Backup(f.Src, f.Bak, [&](TBackupJob &Job) {
      if (form.Encrypt) Job.Encryption = std::make_unique<TEncryption>(VerifyPassword, 3, 65536);
    });
    ASSERT_EQ(c.CopiedCount, VerifyTreeFiles);
    // The backup's own time-stamp file and link files are not compared.
    WriteFile(f.Bak + QStringLiteral("/$TimeStamp.cvu"), "x");
    // Both extra files are written after the backup and have no counterpart in the source, so
    // comparing either would raise Count above four and add to NotFound.
    WriteFile(f.Bak + QStringLiteral("/sub/Docs.cvlink"), "x");
    ExpectClean(f.Verify());
    DamageSources(f.Src);
    ExpectDamage(f, f.Verify());
  }
}

TEST(VerifyRun, FilesOfSeveralBlocksGiveTheSameResultsInOrder) {
  // With small blocks most files take several of them, and several of those
  // are compared at once: the counts and the log are those of one at a time.
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "gzip" : "plain");
    VerifyFixture f;
    MakeVerifyTree(f.Src);
    QByteArray noise(20000, 0);
    // A fixed pattern rather than random bytes, so each pass works on the same data: index 1 gives
    // 7919 >> 3 = 989, stored as its low byte 221. The largest product stays within an int.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919) >> 3);
    // Twelve numbered files, f00 to f11, plus the packed one below make 13, so the backup holds 17
    // files with the standard tree.
    constexpr int many = 13;
    for (int i = 0; i < many - 1; ++i)
      WriteFile(f.Src + QStringLiteral("/many/f%1.bin").arg(i, 2, 10, QLatin1Char('0')),
                noise + QByteArray::number(i));
    // A packed file kept as it is (a man page, say): its reference is found
    // under the stored name only.
    const TestEnv::RunResult gz =
        TestEnv::run(QStringLiteral("gzip"), {QStringLiteral("-nc")}, noise);
    ASSERT_EQ(gz.exitCode, 0);
    WriteFile(f.Src + QStringLiteral("/many/kept.1.gz"), gz.out);
    f.BackupTask.Compress = compress;
    ASSERT_EQ(f.Backup(f.Src, f.Bak).CopiedCount, VerifyTreeFiles + many);
    TVerifyRunContext context;
    context.Interaction = iaQuiet;
    // A numbered file has just over 20000 bytes and so takes five blocks of 4096.
    context.BufferSize = 4096;
    ExpectClean(f.Verify(context), VerifyTreeFiles + many);
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("Reference file: ") + f.Src +
                                     QStringLiteral("/many/kept.1.gz")))
        << f.LogText().toStdString();

    DamageSources(f.Src);
    QFile changed(f.Src + QStringLiteral("/many/f03.bin"));
    ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
    // Offset 15000 lies in the fourth block (12288 to 16383). One byte is overwritten in place and
    // the size stays the same, so only comparing the contents can reveal the change.
    changed.seek(15000);
    changed.write("?");
    changed.close();
    QFile::remove(f.Src + QStringLiteral("/many/f07.bin"));
    // The lines of the files, in the order they were reported (not those
    // of the start and the end, whose times differ between runs).
    const auto failures = [&] {
      // Reads the last run only, so it has to be called after one Verify and before the next.
      QString log = f.LogText();
      log = log.mid(log.lastIndexOf(QStringLiteral("==> Start:")));
      QStringList lines;
      for (const QString &line : log.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // This test must come first: "==> " also contains "=> ", so the start and end lines would
        // otherwise be kept by the condition below.
        if (trimmed.startsWith(QStringLiteral("==> "))) continue;
        if (trimmed.contains(QStringLiteral("=> ")) || trimmed.contains(QStringLiteral("\" (")))
          lines << trimmed;
      }
      return lines;
    };
    // BufferSize keeps its default here; this run supplies the lines that the small-block run must
    // reproduce.
    TVerifyRunContext oneBlock;
    oneBlock.Interaction = iaQuiet;
    const TVerifyRunResult reference = f.Verify(oneBlock);
    const QStringList referenceLines = failures();
    const TVerifyRunResult r = f.Verify(context);
    EXPECT_EQ(r.ExitCode, 4);
    EXPECT_EQ(r.Count, VerifyTreeFiles + many);
    // Three errors are the two differences of DamageSources plus f03; two not found are its
    // missing file plus f07. That leaves 17 - 5 = 12 identical.
    EXPECT_EQ(r.Errors, 3);
    EXPECT_EQ(r.NotFound, 2);
    EXPECT_EQ(r.Identical, VerifyTreeFiles + many - 5);
    EXPECT_EQ(r.Errors, reference.Errors);
    EXPECT_EQ(r.NotFound, reference.NotFound);
    const QStringList lines = failures();
    EXPECT_EQ(lines.filter(QStringLiteral("\" (D)")).size(), 3);
    EXPECT_EQ(lines.filter(QStringLiteral("\" (N)")).size(), 2);
    // Comparing the whole lists checks the order as well as the text, so results of blocks
    // compared at once must still be reported in file order.
    EXPECT_EQ(lines, referenceLines);
  }
}

TEST(VerifyRun, StoredNamesAndPasswords) {
  VerifyFixture f;
  WriteFile(f.Src + QStringLiteral("/x.txt"), "plain x");
  f.BackupTask.Compress = true;
  f.Backup(f.Src, f.Bak, [](TBackupJob &Job) {
    Job.Encryption = std::make_unique<TEncryption>(VerifyPassword, 3, 65536);
  });
  ASSERT_TRUE(QFileInfo::exists(f.Bak + QStringLiteral("/x.txt.gze")));
  // Without unpacking a packed copy is compared as stored: no such reference.
  f.V.UnCompress = false;
  // The reference looked for is now x.txt.gze, which the source lacks. A missing reference alone
  // is enough for exit code 4, with no error counted.
  TVerifyRunResult r = f.Verify();
  EXPECT_EQ(r.NotFound, 1);
  EXPECT_EQ(r.ExitCode, 4);
  // A reference under the stored name itself is compared with it as stored.
  QFile::copy(f.Bak + QStringLiteral("/x.txt.gze"), f.Src + QStringLiteral("/x.txt.gze"));
  // One file is expected although the source now holds two: the files of the backup are counted,
  // not those of the source.
  ExpectClean(f.Verify(), 1);
  // Leaves x.txt as the only possible reference, so the password cases below have to decrypt the
  // copy.
  QFile::remove(f.Src + QStringLiteral("/x.txt.gze"));
  // No password and nobody to ask: skipped, counted with the files not found.
  f.V.UnCompress = true;
  f.V.DefPwd.clear();
  r = f.Verify();
  EXPECT_EQ(r.NotFound, 1);
  EXPECT_EQ(r.Errors, 0);
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Skipped: x.txt.gze")));
  // A wrong fixed password fails once, without asking.
  f.V.DefPwd = QStringLiteral("wrong");
  // Unlike the skipped file above, a failed decryption counts as an error and not as a file not
  // found.
  r = f.Verify();
  EXPECT_EQ(r.Errors, 1);
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Decryption failed")));
}

TEST(VerifyRun, ZipLayouts) {
  {
    SCOPED_TRACE("a zip archive per directory");
    VerifyFixture f;
    MakeVerifyTree(f.Src);
    f.BackupTask.DestMode = 7;
    f.BackupTask.Compress = true;
    ASSERT_EQ(
        f.Backup(f.Src, f.Bak, [](TBackupJob &Job) { Job.ZipName = QStringLiteral("cv.zip"); })
            .CopiedCount,
        VerifyTreeFiles);
    f.V.VerifyMode = vlZipPerDir;
    // The last part of Source is the archive name looked for in each folder from there down, which
    // is how sub/cv.zip is reached too.
    f.V.Source = f.Bak + QStringLiteral("/cv.zip");
    // A folder of security copies is not entered.
    f.V.BakSec.DirPrefix = QStringLiteral("~");
    // The content is deliberately no archive: if the run entered this folder, it would report an
    // error and the clean check would fail.
    WriteFile(f.Bak + QStringLiteral("/~2021-01-01/cv.zip"), "not even an archive");
    ExpectClean(f.Verify());
    // Nothing stored is equal only to an empty file.
    WriteFile(f.Src + QStringLiteral("/sub/empty.txt"), "now there is something");
    TVerifyRunResult r = f.Verify();
    EXPECT_EQ(r.Errors, 1);
    EXPECT_EQ(r.ExitCode, 4);
    // Puts the empty file back, as its difference would otherwise add a third error to the two
    // ExpectDamage allows.
    WriteFile(f.Src + QStringLiteral("/sub/empty.txt"), QByteArray());
    DamageSources(f.Src);
    ExpectDamage(f, f.Verify(), true);
    // An archive that cannot be read is an error of its own.
    WriteFile(f.Bak + QStringLiteral("/sub/cv.zip"), "no zip archive at all");
    r = f.Verify();
    EXPECT_EQ(r.ExitCode, 4);
    // The sources are still damaged, so the exact number is left open and exit code 4 alone proves
    // little; the log must name the broken archive.
    EXPECT_GE(r.Errors, 1);
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("sub/cv.zip"))) << f.LogText().toStdString();
  }
  // Checked only here because the per-directory archives above come from the engine and need no
  // zip program.
  if (!TestEnv::haveProgram(QStringLiteral("zip"))) GTEST_SKIP() << "zip is not installed";
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "one archive in segments" : "one archive");
    VerifyFixture f;
    MakeVerifyTree(f.Src);
    const QString zip = f.Dir + QStringLiteral("/all.zip");
    QStringList args{QStringLiteral("-qr")};
    // With -s, zip gives the last segment the .zip name, so Source is the same path in both
    // passes.
    if (split) args << QStringLiteral("-s") << QStringLiteral("64k");
    args << zip << QStringLiteral(".");
    // Run inside the source folder on ".", so the member names are relative to it and match the
    // paths of the references.
    ASSERT_EQ(TestEnv::run(QStringLiteral("zip"), args, {}, 60000, f.Src).exitCode, 0);
    f.V.VerifyMode = vlSingleZip;
    f.V.Source = zip;
    ExpectClean(f.Verify());
    DamageSources(f.Src);
    ExpectDamage(f, f.Verify(), true);
    // Unreadable: an error, never "OK".
    WriteFile(zip, "no zip archive at all");
    const TVerifyRunResult r = f.Verify();
    EXPECT_EQ(r.ExitCode, 4);
    EXPECT_EQ(r.Errors, 1);
  }
}

TEST(VerifyRun, SourceDirectoryThroughDriveFolders) {
  VerifyFixture f;
  MakeVerifyTree(f.Src);
  // Layout "separate directories per drive": the drive "data" holds Src.
  const QString drive = f.Bak + QStringLiteral("/Drvdata");
  f.Backup(f.Src, drive);
  TVerifyRunContext c;
  c.Interaction = iaQuiet;
  // Stands in for the mounted drives: "data" leads to the source folder, any other name to an
  // empty string, so the test does not depend on the machine's drives.
  c.DriveRoot = [&f](const QString &Name) {
    return Name == QLatin1String("data") ? f.Src : QString();
  };
  f.V.Origin = true;
  f.V.DestDir.clear();
  // The question mark takes the place of the drive's name: the folder "Drvdata" gives "data",
  // which is then passed to DriveRoot.
  f.V.DriveIdent = QStringLiteral("Drv?");
  ExpectClean(f.Verify(c));
  const QString log = f.LogText();
  EXPECT_TRUE(log.contains(QStringLiteral("  Compare: ") + drive + QLatin1Char('/')))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("  With: ") + f.Src + QLatin1Char('/')));
  // Inside a drive folder: that folder against its place on the drive.
  f.V.Source = drive + QStringLiteral("/sub");
  // Three of the four files lie in or below "sub"; the drive folder is recognised from the path
  // above Source.
  ExpectClean(f.Verify(c), 3);
  // No drive folder at all: nothing to compare with, an error (exit 3).
  f.V.Source = f.Src;
  const TVerifyRunResult r = f.Verify(c);
  // NoReference and exit code 3 set this apart from files that were looked for and not found,
  // which end with 4.
  EXPECT_TRUE(r.NoReference);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_EQ(r.Count, 0);
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Status: Verification failed - No information")));
}

TEST(VerifyRun, SecurityCopiesAreNotCompared) {
  VerifyFixture f;
  MakeVerifyTree(f.Src);
  f.Backup(f.Src, f.Bak);
  f.V.BakSec.DirPrefix = QStringLiteral("~");
  // Suffixes are separated by semicolons and # stands for a number: a.txt.bak matches the first,
  // a.txt.old-3 the second.
  f.V.BakSec.FileSuffix = QStringLiteral("bak;old-#");
  f.V.SyncSec.DirPrefix = QStringLiteral("_sync");
  f.V.SyncSec.FileSuffix = QStringLiteral("sync");
  WriteFile(f.Bak + QStringLiteral("/~2021-01-01/a.txt"), "old");
  WriteFile(f.Bak + QStringLiteral("/_sync/a.txt"), "old");
  WriteFile(f.Bak + QStringLiteral("/a.txt.bak"), "old");
  WriteFile(f.Bak + QStringLiteral("/a.txt.old-3"), "old");
  // None of the four added copies has a reference in the source, so each one not left out would
  // show up in NotFound.
  ExpectClean(f.Verify());
}

TEST(VerifyStart, EntryFailures) {
  VerifyFixture f;
  const QString file = f.Dir + QStringLiteral("/t.vfj");
  TVerifyRunContext c;
  c.Interaction = iaQuiet;
  c.TempDir = f.Dir;
  const auto logOf = [&] {
    return QString::fromUtf8(TestEnv::readFile(f.Dir + QStringLiteral("/task.log")));
  };
  f.V.TaskLogName = f.Dir + QStringLiteral("/task.log");
  {
    SCOPED_TRACE("no location: 6");
    f.V.Source.clear();
    ASSERT_TRUE(WriteVerifyTaskFile(file, f.V));
    const TVerifyStartResult r = StartVerify(file, c);
    EXPECT_EQ(r.ExitCode, 6);
    EXPECT_EQ(r.Result, brError);
    EXPECT_TRUE(
        logOf().contains(QStringLiteral("  *** Please specify the directory to be verified!")));
  }
  {
    SCOPED_TRACE("a missing location: 3");
    f.V.Source = f.Dir + QStringLiteral("/nowhere");
    ASSERT_TRUE(WriteVerifyTaskFile(file, f.V));
    EXPECT_EQ(StartVerify(file, c).ExitCode, 3);
    EXPECT_TRUE(logOf().contains(QStringLiteral("Could not find directory: \"") + f.V.Source +
                                 QStringLiteral(" (S)\"")));
  }
  {
    SCOPED_TRACE("a missing archive: 3");
    // The folder exists but is empty, so the mask in Source matches nothing and only the archive
    // is missing.
    QDir().mkpath(f.Bak);
    f.V.VerifyMode = vlSingleZip;
    f.V.Source = f.Bak + QStringLiteral("/CV-Zip-*.zip");
    ASSERT_TRUE(WriteVerifyTaskFile(file, f.V));
    EXPECT_EQ(StartVerify(file, c).ExitCode, 3);
  }
  {
    SCOPED_TRACE("a missing reference folder: 3");
    // Undoes the zip mode of the block before and uses the folder made there, so that the
    // reference folder is the only thing missing.
    f.V.VerifyMode = vlSeparate;
    f.V.Source = f.Bak;
    f.V.DestDir = f.Dir + QStringLiteral("/gone");
    ASSERT_TRUE(WriteVerifyTaskFile(file, f.V));
    EXPECT_EQ(StartVerify(file, c).ExitCode, 3);
    // No file has been compared at this point: the mark belongs to the missing reference folder,
    // as (S) above belongs to the location to be verified.
    EXPECT_TRUE(logOf().contains(QStringLiteral(" (D)")));
  }
}

TEST(VerifyRun, PasswordAnswers) {
  VerifyFixture f;
  MakeVerifyTree(f.Src);
  f.BackupTask.Compress = true;
  f.Backup(f.Src, f.Bak, [](TBackupJob &Job) {
    Job.Encryption = std::make_unique<TEncryption>(VerifyPassword, 3, 65536);
  });
  // Without a stored password the run has to ask, which brings the answers below into play.
  f.V.DefPwd.clear();
  const struct {
    const char *Name;
    QList<QPair<qint32, QByteArray>> Answers;
    // Skipping the first file leaves 3 identical and 1 not found, exit code 4, and the one
    // password then serves the other three. A wrong password is asked for again on the same file,
    // so all 4 end identical. Cancel ends the run with 5 and nothing counted.
    qint32 ExitCode, Identical, NotFound, Errors;
    bool Invalid;  // the prompt said the password was wrong
  } cases[] = {
      {"skip one, then the password", {{pwSkip, {}}, {pwOk, VerifyPassword}}, 4, 3, 1, 0, false},
      {"a wrong one, then the right one",
       {{pwOk, "wrong"}, {pwOk, VerifyPassword}},
       0,
       4,
       0,
       0,
       true},
      {"cancel", {{pwCancel, {}}}, 5, 0, 0, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TConsoleProgress progress(&out);
    QStringList prompts;
    int asked = 0;
    progress.OnPassword = [&](const QString &, const QString &Prompt, bool Skip, QByteArray &Pwd) {
      EXPECT_TRUE(Skip);
      prompts << Prompt;
      // A prompt beyond the listed answers cancels the run instead of reading past the list; it
      // has already been recorded, so the size check below reports it.
      if (asked >= c.Answers.size()) return qint32(pwCancel);
      Pwd = c.Answers[asked].second;
      return c.Answers[asked++].first;
    };
    TVerifyRunContext ctx;
    ctx.Interaction = iaPrompt;
    ctx.WaitDelay = -1;
    ctx.Progress = &progress;
    const TVerifyRunResult r = f.Verify(ctx);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Status.toStdString();
    EXPECT_EQ(r.Identical, c.Identical);
    EXPECT_EQ(r.NotFound, c.NotFound);
    EXPECT_EQ(r.Errors, c.Errors);
    // Equal numbers mean that each answer was used and that a correct password was not asked for
    // again.
    EXPECT_EQ(prompts.size(), c.Answers.size());
    EXPECT_EQ(prompts.join(u'\n').contains(QStringLiteral("is invalid")), c.Invalid);
  }
}
