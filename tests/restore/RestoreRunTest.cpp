// Restore runs on backups made by the engine (and by zip for the layouts of
// one archive): what comes back, where it goes, and how failures end.

#include "AesLib.h"
#include "ExtendedAttributes.h"
#include "LinkFiles.h"
#include "RestoreStart.h"
#include "RestoreTestHelpers.h"
#include "RestoreUi.h"
#include "CvFileList.h"
#include "RunControl.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <functional>

#include <sys/stat.h>

namespace {

// Exercises whole restore runs from end to end. A RestoreFixture supplies the source folder Src,
// the backup folder Bak and the destination Out, with BackupTask steering the backup and Task
// steering the restore. A test fills Src and lets the engine back it up, or writes straight into
// Bak, then sets the fields of Task and calls Restore. Checks go by the result record, the tree at
// the destination, the file contents and the log. MakeSource and ExpectSameFiles share three fixed
// names, so a file added to one has to be added to the other.
const QByteArray Password("restore secret password");

// A source tree with a mode and an extended attribute on its first file.
void MakeSource(const QString &Src) {
  // The content is 70003 bytes, longer than the 65536 handed to TEncryption in these tests, and
  // its different tail would show a lost or misplaced end.
  WriteFile(Src + QStringLiteral("/one.txt"), QByteArray(70000, 'o') + "end", Old);
  // The length has to be given: without it the array would stop at the zero byte and hold 3 bytes
  // instead of 3 + 1 + 3 = 7.
  WriteFile(Src + QStringLiteral("/sub/two.bin"), QByteArray("two\0two", 7), Old.addDays(1));
  // A file without content has to pass through packing and encryption too and come back as an
  // empty file, not go missing.
  WriteFile(Src + QStringLiteral("/sub/empty.txt"), QByteArray(), Old.addDays(2));
  ::chmod(QFile::encodeName(Src + QStringLiteral("/one.txt")).constData(), 0640);
  // ExpectSameFiles compares with the literals 0640 and "kept", so a change of the mode or of this
  // value has to be made there as well.
  SetXattr(Src + QStringLiteral("/one.txt"), "user.note", "kept", false);
}

// Compares the restored files with the live source, not with the backup, so a fault on either leg
// shows. Modes and Xattrs switch on checks of one.txt alone, the file MakeSource gave a mode and
// an attribute. TimeSlack is the difference in seconds that is still accepted.
void ExpectSameFiles(const QString &Src, const QString &Out, bool Modes, bool Xattrs,
                     int TimeSlack = 0) {
  for (const char *name : {"one.txt", "sub/two.bin", "sub/empty.txt"}) {
    SCOPED_TRACE(name);
    const QString a = Src + u'/' + QLatin1String(name);
    const QString b = Out + u'/' + QLatin1String(name);
    // A failed ASSERT leaves this helper, not the test that called it: the remaining names are
    // skipped and the caller goes on with its next check.
    ASSERT_TRUE(QFileInfo::exists(b));
    EXPECT_EQ(TestEnv::readFile(b), TestEnv::readFile(a));
    // The absolute value accepts a restored time that is early as well as one that is late; with
    // the default slack of 0 a full second either way fails.
    EXPECT_LE(qAbs(MTime(b).secsTo(MTime(a))), TimeSlack);
  }
  if (Modes) {
    EXPECT_EQ(ModeOf(Out + QStringLiteral("/one.txt")), 0640u);
  }
  if (Xattrs) {
    EXPECT_EQ(XattrOf(Out + QStringLiteral("/one.txt"), "user.note"), "kept");
  }
}

}  // namespace

// Runs one round trip per entry of SeparateForms, with a fresh fixture each time so that no form
// can profit from files another one left.
TEST(RestoreRun, SeparateFilesInEveryForm) {
  for (const SeparateForm &form : SeparateForms) {
    SCOPED_TRACE(form.Name);
    RestoreFixture f;
    MakeSource(f.Src);
    f.BackupTask.Compress = form.Compress;
    f.BackupTask.CompressAsZip = form.Zip;
    f.BackupTask.CopyPermissions = true;
    f.BackupTask.CopyAltStreams = true;
    const TBackupCounters c = f.Backup(f.Src, f.Bak, [&](TBackupJob &Job) {
      // Encryption is attached to the job for the encrypting forms alone; the key material must
      // match the DefPwd set for the restore below.
      if (form.Encrypt) Job.Encryption = std::make_unique<TEncryption>(Password, 3, 65536);
    });
    // Stops here if the backup is incomplete, since the restore checks would then blame the wrong
    // side.
    ASSERT_EQ(c.CopiedCount, 3);
    // Unpacking and the password are set for all forms, including those that need neither, which
    // also shows that these settings do not disturb a plain copy.
    f.Task.ZipUnpack = true;
    f.Task.DefPwd = QString::fromUtf8(Password);
    f.Task.CopyPermissions = true;
    f.Task.CopyAltStreams = true;
    const TRestoreRunResult r = f.Restore();
    EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
    EXPECT_EQ(r.Restored, 3);
    EXPECT_EQ(r.Status, QStringLiteral("OK"));
    // Modes are expected back from all forms, the extended attribute from the uncompressed ones
    // alone: with form.Compress set, the last argument becomes false.
    ExpectSameFiles(f.Src, f.Out, true, !form.Compress);
    // Nothing else: no temporary names, no packing extensions.
    EXPECT_EQ(Tree(f.Out),
              (QStringList{QStringLiteral("one.txt"), QStringLiteral("sub/"),
                           QStringLiteral("sub/empty.txt"), QStringLiteral("sub/two.bin")}));
  }
}

TEST(RestoreRun, PackedFilesKeptAsTheyAre) {
  RestoreFixture f;
  MakeSource(f.Src);
  f.BackupTask.Compress = true;
  ASSERT_EQ(f.Backup(f.Src, f.Bak,
                     [](TBackupJob &Job) {
                       Job.Encryption = std::make_unique<TEncryption>(Password, 3, 65536);
                     })
                .CopiedCount,
            3);
  // Without unpacking the stored files come back byte for byte; with "no
  // decryption" likewise.
  f.Task.GzUnpack = false;
  // Both switches are needed for a .gze file, which is packed and encrypted: turning off one of
  // the two steps would still leave the other to be done.
  f.Task.NoDecrypt = true;
  EXPECT_EQ(f.Restore().ExitCode, 0) << f.LogText().toStdString();
  // The comparison is with the backup's file, not with the source, because the packed bytes
  // themselves are what should arrive, under the packed name.
  EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/one.txt.gze")),
            TestEnv::readFile(f.Bak + QStringLiteral("/one.txt.gze")));
}

// Three restores into the same Out build on each other: first without links, then with them, then
// once more over the link that already stands.
TEST(RestoreRun, LinksAreMadeAgainAfterTheFiles) {
  RestoreFixture f;
  WriteFile(f.Src + QStringLiteral("/real/r.txt"), "r");
  QDir().mkpath(f.Dir + QStringLiteral("/elsewhere"));
  // The target lies outside Src, so its content is no part of the backup and the link itself is
  // all there is to bring back.
  ASSERT_TRUE(QFile::link(f.Dir + QStringLiteral("/elsewhere"), f.Src + QStringLiteral("/Docs")));
  f.BackupTask.IgnoreJunctions = false;
  // With both junction switches off the engine stores the link as a small file, Docs.cvlink, which
  // the assertion below confirms before any restore relies on it.
  f.BackupTask.UseJunctions = false;
  f.Backup(f.Src, f.Bak);
  ASSERT_TRUE(QFileInfo::exists(f.Bak + QStringLiteral("/Docs.cvlink")));
  // Without links the link file is passed over.
  EXPECT_EQ(f.Restore().ExitCode, 0);
  // QFileInfo::exists follows links, but the target folder is still there, so a link made by
  // mistake would be noticed here.
  EXPECT_FALSE(QFileInfo(f.Out + QStringLiteral("/Docs")).exists());
  EXPECT_FALSE(QFileInfo::exists(f.Out + QStringLiteral("/Docs.cvlink")));
  // With links: the link again, pointing where it pointed.
  f.Task.AllowJunctions = true;
  EXPECT_EQ(f.Restore().ExitCode, 0) << f.LogText().toStdString();
  EXPECT_EQ(QFileInfo(f.Out + QStringLiteral("/Docs")).symLinkTarget(),
            f.Dir + QStringLiteral("/elsewhere"));
  EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/real/r.txt")), "r");
  // Restored again: the link stands as it is.
  EXPECT_EQ(f.Restore().ExitCode, 0);
  EXPECT_TRUE(QFileInfo(f.Out + QStringLiteral("/Docs")).isSymLink());
}

TEST(RestoreRun, OverwriteRules) {
  // Each case names the content that must survive. owAll replaces even a destination 600 seconds
  // newer, and owNone keeps even one 600 seconds older. Under owOlder 600 seconds is enough to
  // replace, 2 seconds is not, and a difference of exactly one hour counts like any other.
  const struct {
    TOverwriteRule Rule;
    qint64 DestAge;  // seconds the destination is older than the backup's file
    const char *After;
  } cases[] = {{owAll, -600, "backup"}, {owNone, 600, "dest"},   {owOlder, 600, "backup"},
               {owOlder, 2, "dest"},    {owOlder, -600, "dest"}, {owOlder, 3600, "backup"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.Rule) + " " + std::to_string(c.DestAge));
    RestoreFixture f;
    WriteFile(f.Bak + QStringLiteral("/f.txt"), "backup", Old);
    // The sign is turned: a DestAge of 600 dates the destination ten minutes before Old, and -600
    // dates it ten minutes after.
    WriteFile(f.Out + QStringLiteral("/f.txt"), "dest", Old.addSecs(-c.DestAge));
    f.Task.Overwrite = c.Rule;
    const TRestoreRunResult r = f.Restore();
    EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/f.txt")), c.After);
    // Everything up to date is no failure.
    EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
  }
}

TEST(RestoreRun, AgeRules) {
  RestoreFixture f;
  // The files are dated from the present because the run measures age against its own clock. Ages
  // of 1 and 30 days lie far enough from the limits of 7 days, 1 week and 1 year that time of day
  // and time zone cannot tip a case.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  WriteFile(f.Bak + QStringLiteral("/new.txt"), "n", now.addDays(-1));
  WriteFile(f.Bak + QStringLiteral("/old.txt"), "o", now.addDays(-30));
  // For example, raOlderDays with 7 takes the file of 30 days and leaves that of 1 day, while
  // raOlderYears with 1 takes neither. That empty case stands last, so its log message cannot
  // already be in the text read for the cases before it.
  const struct {
    TRestoreAge Mode;
    qint32 Count;
    QStringList Restored;
  } cases[] = {{raAll, 0, {QStringLiteral("new.txt"), QStringLiteral("old.txt")}},
               {raOlderDays, 7, {QStringLiteral("old.txt")}},
               {raNewerWeeks, 1, {QStringLiteral("new.txt")}},
               {raOlderYears, 1, {}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Mode);
    // Files left from the case before would otherwise be counted as restored by this one.
    QDir(f.Out).removeRecursively();
    f.Task.AgeMode = c.Mode;
    f.Task.TimeCount = c.Count;
    const TRestoreRunResult r = f.Restore();
    EXPECT_EQ(Tree(f.Out), c.Restored);
    // An age rule that matches nothing in a readable backup did all it was
    // asked: no failure, and the log says why nothing came back.
    EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
    // Checked in both directions: the message must appear when nothing matched and must be absent
    // when something came back.
    EXPECT_EQ(f.LogText().contains(QStringLiteral("  ==> No matching files for Restore found!")),
              c.Restored.isEmpty())
        << f.LogText().toStdString();
  }
}

// Covers two layouts with one fixture: an archive per directory made by the engine, then one
// archive of the whole tree made by the zip program, once in one piece and once in segments.
TEST(RestoreRun, ZipLayouts) {
  if (!TestEnv::haveProgram(QStringLiteral("zip"))) GTEST_SKIP() << "zip is not installed";
  RestoreFixture f;
  MakeSource(f.Src);
  // A zip archive per directory, by the engine.
  f.BackupTask.DestMode = 7;
  f.BackupTask.Compress = true;
  ASSERT_EQ(f.Backup(f.Src, f.Bak, [](TBackupJob &Job) { Job.ZipName = QStringLiteral("cv.zip"); })
                .CopiedCount,
            3);
  f.Task.RestMode = rlZipPerDir;
  // The source is the path of the archive at the top of the backup, not the folder; the files of
  // sub must be found from there as well.
  f.Task.Source = f.Bak + QStringLiteral("/cv.zip");
  TRestoreRunResult r = f.Restore();
  EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
  EXPECT_EQ(r.Restored, 3);
  // The basic time field of a zip entry counts in steps of two seconds, so an odd second can come
  // back one off. Modes and attributes are not compared for these layouts.
  ExpectSameFiles(f.Src, f.Out, false, false, 1);

  // One archive of the whole tree, whole and split in segments, by zip.
  const QString big = f.Src + QStringLiteral("/sub/big.bin");
  // Random bytes hardly shrink, so 300000 of them cannot fit one segment of 64 KB; a repeated
  // letter would pack into a single segment and leave the split untested. The fixed seed gives the
  // same bytes on each run.
  QByteArray noise(300000, 0);
  QRandomGenerator random(45);
  for (char &c : noise) c = char(random.generate());
  WriteFile(big, noise, Old);
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "whole");
    const QString zip = f.Dir + (split ? QStringLiteral("/split.zip") : QStringLiteral("/all.zip"));
    QStringList args{QStringLiteral("-qr")};
    if (split) args << QStringLiteral("-s") << QStringLiteral("64k");
    args << zip << QStringLiteral(".");
    // Packing "." from within Src keeps the entry names relative, such as sub/two.bin, so they
    // land directly below Out where ExpectSameFiles looks.
    ASSERT_EQ(TestEnv::run(QStringLiteral("zip"), args, {}, 60000, f.Src).exitCode, 0);
    if (split) {
      // Proves that zip really made segments; otherwise the second pass would just repeat the
      // first.
      ASSERT_TRUE(QFileInfo::exists(f.Dir + QStringLiteral("/split.z01")));
    }
    // Also removes what the per-directory restore or the pass before put there, so the checks
    // below can be met by this run alone.
    QDir(f.Out).removeRecursively();
    f.Task.RestMode = rlSingleZip;
    // For the split archive this names the closing .zip segment; the restore has to find .z01 and
    // the others beside it.
    f.Task.Source = zip;
    r = f.Restore();
    EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
    // The three files of MakeSource and big.bin: entries for folders do not count as restored.
    EXPECT_EQ(r.Restored, 4);
    ExpectSameFiles(f.Src, f.Out, false, false, 1);
    EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/sub/big.bin")), noise);
  }
}

// An archive with one ordinary entry and two whose names point elsewhere: the ordinary one has to
// arrive, the others must not be written outside Out.
TEST(RestoreRun, NamesNeverLeaveTheTarget) {
  RestoreFixture f;
  QDir().mkpath(f.Bak);
  const QString zip = f.Bak + QStringLiteral("/evil.zip");
  // Written with Python because zipfile's writestr keeps a name with ".." or a leading slash as it
  // is given.
  ASSERT_EQ(TestEnv::run(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                                         "z.writestr('ok.txt',b'ok')\n"
                                         "z.writestr('../escaped.txt',b'x')\n"
                                         "z.writestr('/abs/escaped.txt',b'x')\nz.close()"),
                          zip})
                .exitCode,
            0);
  // A folder of the destination that is a link leads nowhere either.
  QDir().mkpath(f.Dir + QStringLiteral("/outside"));
  QDir().mkpath(f.Out);
  // Joined to Out, "/abs/escaped.txt" becomes Out/abs/escaped.txt, and this link would carry it on
  // to Dir/outside. A check of the name alone would not notice that.
  ASSERT_TRUE(QFile::link(f.Dir + QStringLiteral("/outside"), f.Out + QStringLiteral("/abs")));
  f.Task.RestMode = rlSingleZip;
  f.Task.Source = zip;
  const TRestoreRunResult r = f.Restore();
  EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/ok.txt")), "ok");
  EXPECT_FALSE(QFileInfo::exists(f.Dir + QStringLiteral("/escaped.txt")));
  EXPECT_FALSE(QFileInfo::exists(f.Dir + QStringLiteral("/outside/escaped.txt")));
  // Code 4 although ok.txt was restored: a refused entry marks the run as failed without stopping
  // the other files.
  EXPECT_EQ(r.ExitCode, 4);
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("would be written outside the target folder")));
}

// Ties the exit codes to their causes: 4 for a file that failed, 2 for a destination that cannot
// be made, 5 for a cancel and 3 for a missing source. The blocks use separate fixtures, so none
// depends on another.
TEST(RestoreRun, FailuresAndTheirExitCodes) {
  {
    SCOPED_TRACE("a damaged copy leaves the file that was there");
    RestoreFixture f;
    WriteFile(f.Src + QStringLiteral("/a.txt"), QByteArray(100000, 'a'));
    f.BackupTask.Compress = true;
    f.Backup(f.Src, f.Bak);
    const QString gz = f.Bak + QStringLiteral("/a.txt.gz");
    // A gzip file ends with 8 bytes of checksum and length, so cutting 20 takes those and some of
    // the packed data. The front stays intact, and the damage can show only once unpacking has
    // begun.
    QFile(gz).resize(QFileInfo(gz).size() - 20);
    WriteFile(f.Out + QStringLiteral("/a.txt"), "the user's file", Old.addYears(-5));
    const TRestoreRunResult r = f.Restore();
    EXPECT_EQ(r.ExitCode, 4);
    EXPECT_EQ(r.Errors, 1);
    EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/a.txt")), "the user's file");
    // Besides the old content, the tree shows that the failed attempt left no temporary file
    // behind.
    EXPECT_EQ(Tree(f.Out), QStringList{QStringLiteral("a.txt")});
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("  *** "))) << f.LogText().toStdString();
  }
  {
    SCOPED_TRACE("a wrong fixed password");
    RestoreFixture f;
    WriteFile(f.Src + QStringLiteral("/a.txt"), "secret data");
    f.Backup(f.Src, f.Bak, [](TBackupJob &Job) {
      Job.Encryption = std::make_unique<TEncryption>(Password, 3, 65536);
    });
    WriteFile(f.Out + QStringLiteral("/a.txt"), "mine");
    f.Task.DefPwd = QStringLiteral("wrong");
    EXPECT_EQ(f.Restore().ExitCode, 4);
    EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/a.txt")), "mine");
  }
  {
    SCOPED_TRACE("the destination cannot be made");
    RestoreFixture f;
    WriteFile(f.Bak + QStringLiteral("/a.txt"), "a");
    WriteFile(f.Dir + QStringLiteral("/file"), "not a folder");
    // The path runs through a regular file, so the folder cannot be created whatever rights the
    // test runs with.
    f.Task.DestDir = f.Dir + QStringLiteral("/file/out");
    const TRestoreRunResult r = f.Restore();
    EXPECT_EQ(r.ExitCode, 2);
    // Started stays true: the run had begun and then failed, which the exit code alone does not
    // tell.
    EXPECT_TRUE(r.Started);
  }
  {
    SCOPED_TRACE("cancelled");
    RestoreFixture f;
    WriteFile(f.Bak + QStringLiteral("/a.txt"), "a");
    TRunControl control;
    // Requested before the run starts, so the outcome does not depend on timing.
    control.RequestCancel(false);
    TRestoreRunContext c;
    c.Interaction = iaQuiet;
    c.Control = &control;
    EXPECT_EQ(f.Restore(c).ExitCode, 5);
    EXPECT_FALSE(QFileInfo::exists(f.Out + QStringLiteral("/a.txt")));
  }
  {
    SCOPED_TRACE("no backup location, through the entry");
    RestoreFixture f;
    f.Task.Source = f.Dir + QStringLiteral("/nowhere");
    f.Task.TaskLogName = f.Dir + QStringLiteral("/task.log");
    f.Task.ProtMode = 3;
    const QString file = f.Dir + QStringLiteral("/t.rsj");
    // StartRestore is given the path of this file, not f.Task, so all settings must be in place
    // before it is written.
    ASSERT_TRUE(WriteRestoreTaskFile(file, f.Task));
    TRestoreRunContext c;
    c.Interaction = iaQuiet;
    const TRestoreStartResult r = StartRestore(file, c);
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_EQ(r.Result, brError);
    // This run logs to the file named by TaskLogName, so that file is read here instead of
    // f.LogText().
    const QString log = QString::fromUtf8(TestEnv::readFile(f.Dir + QStringLiteral("/task.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("  *** Could not find directory: \"") + f.Task.Source +
                             QStringLiteral(" (S)\"")))
        << log.toStdString();
  }
}

TEST(RestoreRun, Synchronisation) {
  RestoreFixture f;
  WriteFile(f.Src + QStringLiteral("/keep.txt"), "k");
  // In the backup this file is called packed.txt.gz; the comparison has to match it with
  // packed.txt at the destination or it would delete what it just restored.
  WriteFile(f.Src + QStringLiteral("/packed.txt"), QByteArray(5000, 'p'));
  f.BackupTask.Compress = true;
  f.Backup(f.Src, f.Bak);
  WriteFile(f.Out + QStringLiteral("/extra.txt"), "x");
  WriteFile(f.Out + QStringLiteral("/gone/deep.txt"), "x");
  f.Task.SyncMode = true;
  TRestoreRunResult r = f.Restore();
  EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
  // The two files are counted, the folder "gone" is not, yet it has to disappear too: Tree would
  // list it as "gone/".
  EXPECT_EQ(r.Deleted, 2);
  EXPECT_EQ(Tree(f.Out), (QStringList{QStringLiteral("keep.txt"), QStringLiteral("packed.txt")}));

  // An empty backup (a medium not mounted) never wipes the destination.
  WriteFile(f.Out + QStringLiteral("/extra.txt"), "x");
  // The folder is made again empty, so the run meets a source that exists but holds nothing, not a
  // missing path.
  QDir(f.Bak).removeRecursively();
  QDir().mkpath(f.Bak);
  r = f.Restore();
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_EQ(r.Deleted, 0);
  EXPECT_EQ(Tree(f.Out), (QStringList{QStringLiteral("extra.txt"), QStringLiteral("keep.txt"),
                                      QStringLiteral("packed.txt")}));
}

// Synchronisation deletes what the backup lacks, never what it has just
// restored: each packed form of a file counts as its copy, and so does the
// link file of a link whose target is away.
TEST(RestoreRun, SynchronisationKeepsWhatEveryFormRestored) {
  for (const SeparateForm &form : SeparateForms) {
    SCOPED_TRACE(form.Name);
    RestoreFixture f;
    MakeSource(f.Src);
    f.BackupTask.Compress = form.Compress;
    f.BackupTask.CompressAsZip = form.Zip;
    ASSERT_EQ(f.Backup(f.Src, f.Bak,
                       [&](TBackupJob &Job) {
                         if (form.Encrypt)
                           Job.Encryption = std::make_unique<TEncryption>(Password, 3, 65536);
                       })
                  .CopiedCount,
              3);
    // Placed beside restored files in sub, so the deletion has to choose single files within a
    // folder that stays.
    WriteFile(f.Out + QStringLiteral("/sub/extra.txt"), "x");
    f.Task.ZipUnpack = true;
    f.Task.DefPwd = QString::fromUtf8(Password);
    f.Task.SyncMode = true;
    const TRestoreRunResult r = f.Restore();
    EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
    EXPECT_EQ(r.Restored, 3);
    EXPECT_EQ(r.Deleted, 1);
    EXPECT_EQ(Tree(f.Out),
              (QStringList{QStringLiteral("one.txt"), QStringLiteral("sub/"),
                           QStringLiteral("sub/empty.txt"), QStringLiteral("sub/two.bin")}));
  }
  SCOPED_TRACE("a link whose target is away");
  RestoreFixture f;
  WriteFile(f.Src + QStringLiteral("/real/r.txt"), "r");
  const QString target = f.Dir + QStringLiteral("/elsewhere");
  QDir().mkpath(target);
  ASSERT_TRUE(QFile::link(target, f.Src + QStringLiteral("/Docs")));
  f.BackupTask.UseJunctions = false;
  f.Backup(f.Src, f.Bak);
  ASSERT_TRUE(QFileInfo::exists(f.Bak + QStringLiteral("/Docs.cvlink")));
  f.Task.AllowJunctions = true;
  // Run without SyncMode first, so the link already stands at the destination when the
  // synchronising run looks at it.
  ASSERT_EQ(f.Restore().ExitCode, 0) << f.LogText().toStdString();
  ASSERT_TRUE(QFileInfo(f.Out + QStringLiteral("/Docs")).isSymLink());
  // From here on the link leads nowhere. That is why the check below asks isSymLink: exists()
  // follows the link and would answer false for it.
  ASSERT_TRUE(QDir(target).removeRecursively());
  f.Task.SyncMode = true;
  const TRestoreRunResult r = f.Restore();
  EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
  EXPECT_EQ(r.Deleted, 0);
  EXPECT_TRUE(QFileInfo(f.Out + QStringLiteral("/Docs")).isSymLink());
  EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/real/r.txt")), "r");
}

// A restore that could not read its whole backup, or failed to restore a
// file, deletes nothing at the destination: what looks missing from the
// backup may only be unreadable there.
TEST(RestoreRun, SynchronisationAfterFailuresDeletesNothing) {
  {
    SCOPED_TRACE("a one-entry zip that cannot be read");
    RestoreFixture f;
    MakeSource(f.Src);
    f.BackupTask.Compress = true;
    f.BackupTask.CompressAsZip = true;
    ASSERT_EQ(f.Backup(f.Src, f.Bak).CopiedCount, 3);
    // Confirms the stored name, since the next line would otherwise create a new file instead of
    // spoiling the copy.
    ASSERT_TRUE(QFileInfo::exists(f.Bak + QStringLiteral("/one.txt.zip")));
    WriteFile(f.Bak + QStringLiteral("/one.txt.zip"), "no zip archive at all");
    WriteFile(f.Out + QStringLiteral("/one.txt"), "the user's file");
    // Has no counterpart in the backup, so a synchronisation without failures would remove it;
    // that it stays is the point of the check.
    WriteFile(f.Out + QStringLiteral("/extra.txt"), "x");
    f.Task.ZipUnpack = true;
    f.Task.SyncMode = true;
    const TRestoreRunResult r = f.Restore();
    EXPECT_EQ(r.Deleted, 0) << f.LogText().toStdString();
    EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/one.txt")), "the user's file");
    EXPECT_TRUE(QFileInfo::exists(f.Out + QStringLiteral("/extra.txt")));
  }
  {
    SCOPED_TRACE("a damaged copy");
    RestoreFixture f;
    MakeSource(f.Src);
    f.BackupTask.Compress = true;
    ASSERT_EQ(f.Backup(f.Src, f.Bak).CopiedCount, 3);
    const QString gz = f.Bak + QStringLiteral("/one.txt.gz");
    ASSERT_TRUE(QFile::resize(gz, QFileInfo(gz).size() - 20));
    WriteFile(f.Out + QStringLiteral("/extra.txt"), "x");
    f.Task.SyncMode = true;
    const TRestoreRunResult r = f.Restore();
    // The failed file has to show in the exit code as well, besides holding back the deletion.
    EXPECT_NE(r.ExitCode, 0) << f.LogText().toStdString();
    EXPECT_EQ(r.Deleted, 0);
    EXPECT_TRUE(QFileInfo::exists(f.Out + QStringLiteral("/extra.txt")));
  }
}

// A restore into a folder that holds the backup synchronises nothing
// there: the backup itself would read as files without a copy.
TEST(RestoreRun, SynchronisationNeverDeletesInAFolderThatHoldsTheBackup) {
  RestoreFixture f;
  MakeSource(f.Src);
  ASSERT_EQ(f.Backup(f.Src, f.Bak).CopiedCount, 3);
  // Taken before the folder moves; Tree gives names relative to its root, so the list can still be
  // compared afterwards.
  const QStringList backup = Tree(f.Bak);
  const QString around = f.Dir + QStringLiteral("/around");
  // f.Bak is changed before the rename, which is why the old place is spelled out there.
  // Task.Source has to follow by hand below.
  f.Bak = around + QStringLiteral("/bak");
  ASSERT_TRUE(QDir().mkpath(around));
  ASSERT_TRUE(QDir().rename(f.Dir + QStringLiteral("/bak"), f.Bak));
  WriteFile(around + QStringLiteral("/mine.txt"), "mine");
  f.Task.Source = f.Bak;
  f.Task.DestDir = around;
  f.Task.SyncMode = true;
  const TRestoreRunResult r = f.Restore();
  EXPECT_EQ(r.Deleted, 0) << f.LogText().toStdString();
  EXPECT_EQ(Tree(f.Bak), backup);
  EXPECT_EQ(TestEnv::readFile(around + QStringLiteral("/mine.txt")), "mine");
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("nothing is deleted in it")))
      << f.LogText().toStdString();
}

TEST(RestoreRun, ToTheOriginalPlace) {
  RestoreFixture f;
  // A backup separated by drives: the drive "data" is mounted at Dir/vol.
  WriteFile(f.Bak + QStringLiteral("/Drvdata/docs/a.txt"), "a", Old);
  WriteFile(f.Bak + QStringLiteral("/Drvdata/docs/sub/b.txt"), "b", Old);
  WriteFile(f.Bak + QStringLiteral("/Drvgone/c.txt"), "c", Old);
  const QString vol = f.Dir + QStringLiteral("/vol");
  QDir().mkpath(vol);
  TRestoreRunContext c;
  c.Interaction = iaQuiet;
  // An empty string means that the drive is not mounted. The lambda refers to vol, which must
  // outlive the runs.
  c.DriveRoot = [&vol](const QString &Name) {
    return Name == QLatin1String("data") ? vol : QString();
  };
  f.Task.Origin = true;
  // The "?" stands for the drive's name: the folder Drvdata gives "data", which DriveRoot turns
  // into vol.
  f.Task.DriveId = QStringLiteral("Drv?");
  // Both sources must give the same tree. From the top of the backup, Drvdata maps to vol; from
  // Drvdata/docs, the rest of the path is kept, so the files land in vol/docs and not directly in
  // vol.
  for (const QString &source : {f.Bak, f.Bak + QStringLiteral("/Drvdata/docs")}) {
    SCOPED_TRACE(source.toStdString());
    QDir(vol).removeRecursively();
    // The root has to exist again before the run, as that of a mounted drive would.
    QDir().mkpath(vol);
    f.Task.Source = source;
    const TRestoreRunResult r = f.Restore(c);
    EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
    // The files a.txt and b.txt; c.txt of the unknown drive is passed over without making the run
    // fail.
    EXPECT_EQ(r.Restored, 2);
    // A drive that is not mounted gets nothing, and nothing goes elsewhere.
    EXPECT_EQ(Tree(vol),
              (QStringList{QStringLiteral("docs/"), QStringLiteral("docs/a.txt"),
                           QStringLiteral("docs/sub/"), QStringLiteral("docs/sub/b.txt")}));
    EXPECT_FALSE(QFileInfo::exists(f.Out));
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("to source directory")))
        << f.LogText().toStdString();
  }
  // No drive of the backup is known here: nothing to restore to.
  f.Task.Source = f.Bak + QStringLiteral("/Drvgone");
  EXPECT_EQ(f.Restore(c).ExitCode, 3);
}

namespace {

// Records the lists of files to delete and answers them.
struct ConfirmingUi : TRestoreUi {
  // Refuses unless a test sets it, so a deletion needs an explicit yes.
  bool Answer = false;
  QStringList Shown;  // the targets of the ticked files of each deletion list
  bool ConfirmFileList(const TConfirmListRequest &Request, TFileTransferList &List) override {
    // Other lists are accepted unrecorded, so the run gets as far as the deletion and Shown holds
    // nothing else.
    if (Request.Mode != cmCleanupFiles) return true;
    for (int i = 0; i < List.Count(); ++i) {
      const TFileTransferInfo *e = List.GetFileTransferInfo(i);
      if (e->FType == ftFile && e->IsSelected) Shown << e->FDest;
    }
    return Answer;
  }
};

}  // namespace

// An interactive run shows the files it would delete first: only those in
// the folders the backup holds; nothing goes until the list is confirmed.
TEST(RestoreRun, AnInteractiveSynchronisationShowsItsListFirst) {
  RestoreFixture f;
  WriteFile(f.Src + QStringLiteral("/keep.txt"), "k");
  f.Backup(f.Src, f.Bak);
  WriteFile(f.Out + QStringLiteral("/extra.txt"), "x");
  WriteFile(f.Out + QStringLiteral("/gone/deep.txt"), "x");
  f.Task.SyncMode = true;
  ConfirmingUi ui;
  TRestoreRunContext c;
  c.Interaction = iaPrompt;
  c.RestoreUi = &ui;
  TRestoreRunResult r = f.Restore(c);
  // The first run is refused and so must leave both files; the second one, on the same fixture,
  // then finds the same two to offer.
  EXPECT_EQ(r.Deleted, 0) << f.LogText().toStdString();
  QStringList shown = ui.Shown;
  shown.sort();
  EXPECT_EQ(shown, (QStringList{f.Out + QStringLiteral("/extra.txt"),
                                f.Out + QStringLiteral("/gone/deep.txt")}));
  EXPECT_TRUE(QFileInfo::exists(f.Out + QStringLiteral("/extra.txt")));
  EXPECT_TRUE(QFileInfo::exists(f.Out + QStringLiteral("/gone/deep.txt")));
  ui.Answer = true;
  // Shown grows with each list, so without this the count below would include the two names of the
  // first run.
  ui.Shown.clear();
  r = f.Restore(c);
  EXPECT_EQ(r.Deleted, 2) << f.LogText().toStdString();
  EXPECT_EQ(ui.Shown.size(), 2);
  EXPECT_EQ(Tree(f.Out), QStringList{QStringLiteral("keep.txt")});
}

namespace {

// Confirms every list after Swap has run (what another process does while
// the list waits for the user).
struct SwappingUi : TRestoreUi {
  std::function<void()> Swap;
  bool ConfirmFileList(const TConfirmListRequest &Request, TFileTransferList &) override {
    // Runs while the list is already built but not yet answered, which is the moment the test
    // needs. The test of Swap avoids calling an empty std::function, which would throw.
    if (Request.Mode == cmCleanupFiles && Swap) Swap();
    return true;
  }
};

}  // namespace

// A folder of the destination swapped for a link to another place while the
// list of the files to delete waits for its confirmation: the files of the
// same names there stay, and so does everything else outside the target.
TEST(RestoreRun, ASynchronisationDeletesNothingThroughAFolderSwappedForALink) {
  RestoreFixture f;
  WriteFile(f.Src + QStringLiteral("/keep.txt"), "k");
  WriteFile(f.Src + QStringLiteral("/sub/kept.txt"), "k");
  f.Backup(f.Src, f.Bak);
  WriteFile(f.Out + QStringLiteral("/sub/stale.txt"), "stale");
  WriteFile(f.Out + QStringLiteral("/sub/deep/stale.txt"), "stale");
  const QString outside = f.Dir + QStringLiteral("/outside");
  for (const char *name : {"/sub/stale.txt", "/sub/deep/stale.txt", "/sub/kept.txt"})
    WriteFile(outside + QLatin1String(name), "not the target's");
  const QStringList before = Tree(outside);
  f.Task.SyncMode = true;
  SwappingUi ui;
  ui.Swap = [&] {
    // The real folder is moved aside, not deleted, to free its name for the link.
    ASSERT_TRUE(QDir().rename(f.Out + QStringLiteral("/sub"), f.Dir + QStringLiteral("/moved")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/sub"), f.Out + QStringLiteral("/sub")));
  };
  TRestoreRunContext c;
  c.Interaction = iaPrompt;
  c.RestoreUi = &ui;
  f.Restore(c);
  // Tree compares names alone; the read that follows also shows that the content of a file with a
  // listed name is untouched.
  EXPECT_EQ(Tree(outside), before) << f.LogText().toStdString();
  EXPECT_EQ(TestEnv::readFile(outside + QStringLiteral("/sub/stale.txt")), "not the target's");
}

// Clearing the destination first (a task file's "ClearDest") goes through
// the same guard: the home folder or a folder holding the backup is
// refused with exit code 2 before anything is deleted or restored.
TEST(RestoreRun, ClearingTheDestinationIsGuarded) {
  RestoreFixture f;
  WriteFile(f.Src + QStringLiteral("/keep.txt"), "k");
  f.Backup(f.Src, f.Bak);
  f.Task.ClearDest = true;
  WriteFile(f.Out + QStringLiteral("/old.txt"), "old");
  // An ordinary destination first: old.txt is cleared away and the backup's file restored, which
  // shows that the refusals below do not come from ClearDest as such.
  TRestoreRunResult r = f.Restore();
  EXPECT_EQ(r.ExitCode, 0) << f.LogText().toStdString();
  EXPECT_EQ(Tree(f.Out), QStringList{QStringLiteral("keep.txt")});
  // f.Dir is refused because it contains Bak, the source of the restore. The log text is checked
  // per case to show that the intended rule refused it and not another one.
  const struct {
    QString Dest;
    const char *Rule;
  } cases[] = {{TestEnv::homeDir(), "is the home folder or holds it"},
               {f.Dir, "is or holds the source"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Dest.toStdString());
    f.Task.DestDir = c.Dest;
    WriteFile(c.Dest + QStringLiteral("/mine.txt"), "mine");
    r = f.Restore();
    EXPECT_EQ(r.ExitCode, 2) << f.LogText().toStdString();
    EXPECT_TRUE(f.LogText().contains(QLatin1String(c.Rule))) << f.LogText().toStdString();
    EXPECT_EQ(TestEnv::readFile(c.Dest + QStringLiteral("/mine.txt")), "mine");
    // The absent file shows that the refusal ends the whole run and does not merely skip the
    // clearing.
    EXPECT_FALSE(QFileInfo::exists(c.Dest + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(f.Bak + QStringLiteral("/keep.txt")));
  }
}
