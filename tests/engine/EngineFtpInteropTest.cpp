// An FTP destination on pyftpdlib: the checks before a run, the cycle
// folder, the time-stamp and link files on the server, and backups of a
// tree: uploaded, compared, replaced through security copies, packed.

#include "EngineFixture.h"

#include "FtpTestHelpers.h"
#include "FtpUtils.h"
#include "EntryBackupDelete.h"
#include "LinkFiles.h"
#include "TimeStampFile.h"

#include "AesLib.h"
#include "BackupCycle.h"
#include "FileUtils.h"

namespace {

// Fills in the server part of the task, then replaces the job, so whatever a test had put on the
// old f.Job (Encryption, ZipName, FtpBaseDir, its connection) is gone afterwards. Settings in
// f.Task outside the FTP group, such as Verify or Compress, stay. Call it first, then set up the
// new job, then call CheckDestination, which makes the connection.
void UseServer(EngineFixture &F, const PyFtpServer &Server, const QString &Password = "secret") {
  F.Task.BuFtp = true;
  F.Task.FtpPar.Host = QStringLiteral("127.0.0.1");
  F.Task.FtpPar.Port = Server.Port();
  F.Task.FtpPar.Username = QStringLiteral("user");
  F.Task.FtpPar.Password = Password;
  // The path as the server sees it. On disk the same folder is server.Root() + "/backup", which is
  // how the tests look at results without going through FTP.
  F.Task.FtpPar.Directory = QStringLiteral("/backup");
  F.Task.FtpPar.ConnTimeout = 5000;
  F.Task.FtpPar.ResponseTimeOut = 5000;
  F.NewJob();
}

}  // namespace

TEST(EngineFtpInterop, CheckedDestinationCycleTimeStampAndLinkFile) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  EngineFixture f;
  UseServer(f, server);
  bool stop = false;
  QString error;
  // The second argument is a folder relative to FtpPar.Directory: "mon" below "/backup" gives
  // "/backup/mon", which the check also creates.
  ASSERT_TRUE(
      f.Job->CheckDestination(QString(), QStringLiteral("mon"), f.Dir, false, 0, stop, error))
      << error.toStdString() << f.LogText().toStdString();
  EXPECT_TRUE(QFileInfo(server.Root() + QStringLiteral("/backup/mon")).isDir());
  EXPECT_EQ(f.Job->FtpBaseDir, QStringLiteral("/backup/mon"));
  EXPECT_EQ(f.Job->TargetType, fsRemote);

  // A cycle step's folder below it.
  TSchedule cycle;
  // Step 2 of 5 in differential mode: the number appears with two digits in the folder name BD02D
  // and plainly in the text " (day 2)".
  cycle.StepMode = 1;
  cycle.NumZyk = 5;
  cycle.AktZyk = 2;
  cycle.SchedMode = smDiff;
  QString text;
  ASSERT_TRUE(f.Job->ApplyCycle(cycle, CycleBackupKind(cycle), text));
  EXPECT_TRUE(QFileInfo(server.Root() + QStringLiteral("/backup/mon/BD02D")).isDir());
  EXPECT_EQ(text, QStringLiteral(" (day 2)"));
  // The test did not set this. ApplyCycle writes it into the shared f.Task, so it also holds for
  // jobs made later from the same task.
  EXPECT_TRUE(f.Task.ClearDest);

  // The time-stamp file, written and read on the server.
  const QDateTime t(QDate(2024, 5, 1), QTime(10, 0));
  // No run has set a start time here, so the test supplies it. The stamp holds this time and not
  // the moment of writing, and it lands in BD02D because ApplyCycle has already moved the
  // destination there.
  f.Job->StartTime = t;
  f.Job->FinishTimeStamp(true, QString(), false, true);
  EXPECT_EQ(TestEnv::readFile(server.Root() + QStringLiteral("/backup/mon/BD02D/$TimeStamp.cvu")),
            TimeStampBytes(t));
  EXPECT_EQ(f.Job->ReadFtpTimeStamp(), t);

  // The directory part of the name is dropped and the extension replaced: "mirror/Old.Data"
  // becomes "Old.cvlink" directly in the current cycle folder.
  f.Job->WriteFtpLinkFile(QStringLiteral("mirror/Old.Data"), QStringLiteral("/srv/t"), rtSymbolic);
  EXPECT_EQ(TestEnv::readFile(server.Root() + QStringLiteral("/backup/mon/BD02D/Old.cvlink")),
            LinkFileContent(QStringLiteral("/srv/t"), rtSymbolic));

  // An absolute "/backupdir:" is refused on a server.
  UseServer(f, server);
  // The refusal does not fail the check: it returns true, logs the message and goes on with the
  // task's own directory, "/backup". The new job made just before has also left the cycle folder
  // behind.
  ASSERT_TRUE(
      f.Job->CheckDestination(QString(), QStringLiteral("/abs"), f.Dir, false, 0, stop, error));
  EXPECT_EQ(f.Job->FtpBaseDir, QStringLiteral("/backup"));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Invalid FTP destination directory: /abs")));
}

TEST(EngineFtpInterop, WrongPasswordFails) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  EngineFixture f;
  UseServer(f, server, QStringLiteral("wrong"));
  bool stop = false;
  QString error;
  // Nothing but the password differs from the other tests, so the failure comes from the login. It
  // is reported in three places: the result, the error text and the job's exit code.
  EXPECT_FALSE(f.Job->CheckDestination(QString(), QString(), f.Dir, false, 0, stop, error));
  EXPECT_EQ(error, QStringLiteral("Connection to FTP server failed"));
  EXPECT_EQ(f.Job->ExitCode, 2);
}

namespace {

// Well in the past, so a copy stamped with its upload time would be noticed, and in whole seconds,
// so the time read back from the server's disk can be compared for equality.
const QDateTime Old(QDate(2023, 1, 2), QTime(3, 4, 5));

void Write(const QString &Path, const QByteArray &Data, const QDateTime &Time) {
  TestEnv::writeFile(Path, Data);
  // Set after the content, because writing the file would change its time again. A failed ASSERT
  // leaves this helper but not the test that called it.
  ASSERT_EQ(SetFileLastWriteTime(Path, DateTimeToFileTime(Time), false), 0);
}

// A job connected to the server, standing in /backup/data.
bool EnterData(EngineFixture &F, const PyFtpServer &Server) {
  // A new job for every call, so job counters such as SyncDeleted and flags such as SyncErrors
  // start afresh and tell of the latest step alone.
  UseServer(F, Server);
  bool stop = false;
  QString error;
  // The order matters: the job's FTP object is used only once CheckDestination has succeeded, and
  // && skips ForceDir otherwise.
  return F.Job->CheckDestination(QString(), QString(), F.Dir, false, 0, stop, error) &&
         F.Job->FTP->ForceDir(QStringLiteral("/backup/data"));
}

// One entry backed up into /backup/data on the server, as the run does it.
TBackupCounters BackupToServer(EngineFixture &F, const PyFtpServer &Server, const QString &Src) {
  EXPECT_TRUE(EnterData(F, Server)) << F.LogText().toStdString();
  F.Entry.SPath = Src;
  TBackupCounters c;
  // DestBase and FtpBase name the same folder, once relative and once as the full server path, and
  // it must be the one EnterData has entered. The counters are local, so the result covers this
  // run alone.
  F.Job->BackupDirectory({.SrcBase = Src,
                          .DestBase = QStringLiteral("data"),
                          .FtpBase = QStringLiteral("/backup/data"),
                          .Counters = &c,
                          .Entry = &F.Entry});
  return c;
}

}  // namespace

TEST(EngineFtpInterop, TreeUploadedComparedAndReplaced) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  Write(src + QStringLiteral("/a.txt"), "alpha", Old);
  Write(src + QStringLiteral("/sub/b.txt"), "beta", Old);
  Write(src + QStringLiteral("/sub/deep/c.txt"), "gamma", Old);
  f.Task.Verify = true;
  f.Task.BakFiles = true;
  // The "#" stands for the number of the security copy, and the suffix goes before the extension:
  // the first one of c.txt is c.bak1.txt.
  f.Task.BakSec.FileSuffix = QStringLiteral("bak#");
  f.Task.BakSec.MaxHist = 2;
  const QString data = server.Root() + QStringLiteral("/backup/data");

  TBackupCounters c = BackupToServer(f, server, src);
  EXPECT_EQ(c.CopiedCount, 3) << f.LogText().toStdString();
  EXPECT_EQ(c.ErrCount, 0);
  EXPECT_EQ(TestEnv::readFile(data + QStringLiteral("/sub/deep/c.txt")), "gamma");
  EXPECT_EQ(QFileInfo(data + QStringLiteral("/a.txt")).lastModified(), Old);

  // Nothing has changed since the first run, so nothing is copied. This depends on the uploads
  // having kept the source's time, as checked for a.txt above.
  c = BackupToServer(f, server, src);
  EXPECT_EQ(c.CopiedCount, 0);
  EXPECT_EQ(c.ErrCount, 0);

  // Both time and size change (5 bytes become 7), so the file counts as changed by either measure.
  Write(src + QStringLiteral("/sub/deep/c.txt"), "gamma 2", Old.addDays(1));
  c = BackupToServer(f, server, src);
  EXPECT_EQ(c.CopiedCount, 1);
  EXPECT_EQ(TestEnv::readFile(data + QStringLiteral("/sub/deep/c.txt")), "gamma 2");
  EXPECT_EQ(TestEnv::readFile(data + QStringLiteral("/sub/deep/c.bak1.txt")), "gamma");
  // Nothing of the transfers is left on the server.
  EXPECT_EQ(QDir(data + QStringLiteral("/sub/deep")).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral("c.bak1.txt"), QStringLiteral("c.txt")}));
}

TEST(EngineFtpInterop, PackedFilesAndTheirComparison) {
  if (!TestEnv::haveProgram(QStringLiteral("gzip"))) GTEST_SKIP() << "gzip is not installed";
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  Write(src + QStringLiteral("/a.txt"), QByteArray(40000, 'a'), Old);
  f.Task.Compress = true;
  const QString gz = server.Root() + QStringLiteral("/backup/data/a.txt.gz");
  EXPECT_EQ(BackupToServer(f, server, src).CopiedCount, 1) << f.LogText().toStdString();
  EXPECT_EQ(TestEnv::run(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz}).out,
            QByteArray(40000, 'a'));
  // Sizes only: a packed file is compared by its time instead, with a
  // warning, so that a changed file is copied again.
  f.Task.CompareMode = 3;
  // Same length as before, 40000 bytes, and two days later: the size of the content gives no hint
  // of the change, so the copy can only come from the comparison by time.
  Write(src + QStringLiteral("/a.txt"), QByteArray(40000, 'b'), Old.addDays(2));
  EXPECT_EQ(BackupToServer(f, server, src).CopiedCount, 1);
  EXPECT_EQ(TestEnv::run(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz}).out,
            QByteArray(40000, 'b'));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("cannot be compared by their size")));
  // The comparison by time also settles: the packed copy carries the source's new time, so a
  // further run finds nothing to do.
  EXPECT_EQ(BackupToServer(f, server, src).CopiedCount, 0);
}

// A change of packing replaces the old form only once the new one stands:
// an upload the server refuses leaves the ".gz" as it was.
TEST(EngineFtpInterop, ChangeOfPackingKeepsTheOldFormUntilTheNewStands) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  Write(src + QStringLiteral("/a.txt"), QByteArray(40000, 'a'), Old);
  f.Task.Compress = true;
  const QString dir = server.Root() + QStringLiteral("/backup/data/");
  ASSERT_EQ(BackupToServer(f, server, src).CopiedCount, 1) << f.LogText().toStdString();
  ASSERT_TRUE(QFileInfo::exists(dir + QStringLiteral("a.txt.gz")));

  f.Task.Compress = false;
  PyServerOptions full;
  // A second server on the same root, so it sees the a.txt.gz made through the first one.
  // BackupToServer switches between them by writing the port into the task again.
  full.Root = server.Root();
  // 452 is the FTP reply for insufficient storage.
  full.FailStor = 452;
  PyFtpServer refusing(full);
  ASSERT_TRUE(refusing.Running());
  EXPECT_EQ(BackupToServer(f, refusing, src).CopiedCount, 0);
  EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("a.txt.gz")));
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("a.txt")));

  // The source is unchanged since the first run, yet it is copied, because its unpacked form is
  // still absent. Once a.txt stands, the ".gz" is removed.
  EXPECT_EQ(BackupToServer(f, server, src).CopiedCount, 1) << f.LogText().toStdString();
  EXPECT_EQ(TestEnv::readFile(dir + QStringLiteral("a.txt")), QByteArray(40000, 'a'));
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("a.txt.gz")));
}

TEST(EngineFtpInterop, EncryptedCopiesAndArchivesPerDirectory) {
  if (!TestEnv::haveProgram(QStringLiteral("unzip"))) GTEST_SKIP() << "unzip is not installed";
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  Write(src + QStringLiteral("/a.txt"), QByteArray(30000, 'a'), Old);
  Write(src + QStringLiteral("/sub/b.txt"), "beta", Old);
  // Encrypted, verified by reading it back through the key.
  f.Task.Compress = true;
  f.Task.Verify = true;
  UseServer(f, server);
  // Set after UseServer, which would throw it away with the old job. For the same reason the steps
  // of BackupToServer are written out here instead of calling it.
  f.Job->Encryption = std::make_unique<TEncryption>(QByteArray("a long password!"), 3, 65536);
  bool stop = false;
  QString error;
  ASSERT_TRUE(f.Job->CheckDestination(QString(), QString(), f.Dir, false, 0, stop, error));
  ASSERT_TRUE(f.Job->FTP->ForceDir(QStringLiteral("/backup/data")));
  f.Entry.SPath = src;
  TBackupCounters c;
  f.Job->BackupDirectory({.SrcBase = src,
                          .DestBase = QStringLiteral("data"),
                          .FtpBase = QStringLiteral("/backup/data"),
                          .Counters = &c,
                          .Entry = &f.Entry});
  EXPECT_EQ(c.CopiedCount, 2) << f.LogText().toStdString();
  EXPECT_EQ(c.ErrCount, 0);
  EXPECT_TRUE(QFile::exists(server.Root() + QStringLiteral("/backup/data/sub/b.txt.gze")));
  // The counters do not tell whether a copy was read back, so the log line is the proof that the
  // check took place.
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Copied and verified: \"a.txt\"")));

  // One archive per directory, made locally and uploaded.
  f.Task.DestMode = 7;
  // The new job is given no Encryption, so unzip can read the archives without a password.
  UseServer(f, server);
  // The same name serves in every directory: the tree gives zips/backup.zip and
  // zips/sub/backup.zip.
  f.Job->ZipName = QStringLiteral("backup.zip");
  ASSERT_TRUE(f.Job->CheckDestination(QString(), QString(), f.Dir, false, 0, stop, error));
  ASSERT_TRUE(f.Job->FTP->ForceDir(QStringLiteral("/backup/zips")));
  TBackupCounters z;
  f.Job->BackupDirectory({.SrcBase = src,
                          .DestBase = QStringLiteral("zips"),
                          .FtpBase = QStringLiteral("/backup/zips"),
                          .Counters = &z,
                          .Entry = &f.Entry});
  EXPECT_EQ(z.ErrCount, 0) << f.LogText().toStdString();
  const QString zip = server.Root() + QStringLiteral("/backup/zips/sub/backup.zip");
  // The member is called "b.txt" and not "sub/b.txt": names in an archive are relative to the
  // directory it was made for.
  EXPECT_EQ(
      TestEnv::run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("b.txt")})
          .out,
      "beta");
  EXPECT_EQ(TestEnv::run(
                QStringLiteral("unzip"),
                {QStringLiteral("-tq"), server.Root() + QStringLiteral("/backup/zips/backup.zip")})
                .exitCode,
            0);
}

TEST(EngineFtpInterop, SynchronisationOnTheServer) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  const QString data = server.Root() + QStringLiteral("/backup/data");
  MakeTree(src, {"keep.txt", "a.txt", "sub/keep.txt"});
  // a.txt.gz stays because the source has a.txt, even though TXT is listed as not to be packed;
  // b.txt.gz goes because there is no b.txt. The time-stamp and link files have no source either,
  // but are left alone.
  MakeTree(data, {"keep.txt", "gone.txt", "a.txt.gz", "b.txt.gz", "sub/keep.txt", "sub/gone.txt",
                  "sub/Link.cvlink", "old/x.txt", "old/deep/y.txt", "$TimeStamp.cvu"});
  f.Task.SyncMode = 1;
  f.Task.Compress = true;
  f.Task.NoCompTypes = {QStringLiteral("TXT")};
  f.Entry.SPath = src;
  ASSERT_TRUE(EnterData(f, server));
  TBackupCounters c;
  EXPECT_TRUE(f.Job->SyncFtpEntry(f.Entry, src + u'/', QStringLiteral("data"), c))
      << f.LogText().toStdString();
  EXPECT_EQ(TreeOf(data), (QStringList{"$TimeStamp.cvu", "a.txt.gz", "keep.txt", "sub/",
                                       "sub/Link.cvlink", "sub/keep.txt"}));
  // gone.txt, b.txt.gz, sub/gone.txt, old/x.txt and old/deep/y.txt. The folders old/ and old/deep/
  // disappear as well but are not counted.
  EXPECT_EQ(f.Job->SyncDeleted, 5);
  // Four files at the top, two in sub/, the two of old/.
  EXPECT_EQ(f.Entry.SyncCount, 8u);
  EXPECT_EQ(f.Job->FTP->CurrentDir(), QStringLiteral("/backup/data"));

  // Synchronisation copies on the server, made once.
  MakeTree(data, {"gone.txt", "old/x.txt"});
  // Orphans are now renamed instead of lost: a folder gets the prefix and its files keep their
  // names (_old/x.txt), while a single file gets the suffix before its extension (gone.sync.txt).
  f.Task.SyncFiles = true;
  f.Task.SyncSec.DirPrefix = QStringLiteral("_");
  f.Task.SyncSec.FileSuffix = QStringLiteral("sync");
  // The second run shows that the copies are not taken for orphans themselves: the tree stays the
  // same and the count drops from 2 to 0.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(EnterData(f, server));
    EXPECT_TRUE(f.Job->SyncFtpEntry(f.Entry, src + u'/', QStringLiteral("data"), c))
        << f.LogText().toStdString();
    EXPECT_EQ(TreeOf(data),
              (QStringList{"$TimeStamp.cvu", "_old/", "_old/x.txt", "a.txt.gz", "gone.sync.txt",
                           "keep.txt", "sub/", "sub/Link.cvlink", "sub/keep.txt"}));
    EXPECT_EQ(f.Job->SyncDeleted, run == 0 ? 2 : 0);
  }

  // A source that is gone deletes nothing.
  QDir(src).removeRecursively();
  const QStringList before = TreeOf(data);
  ASSERT_TRUE(EnterData(f, server));
  // A missing source must be told apart from an empty one, or every file of the backup would look
  // like an orphan. The call reports failure and sets SyncErrors.
  EXPECT_FALSE(f.Job->SyncFtpEntry(f.Entry, src + u'/', QStringLiteral("data"), c));
  EXPECT_EQ(TreeOf(data), before);
  EXPECT_TRUE(f.Job->SyncErrors);

  // The server's root is the whole of the account: never synchronised.
  MakeTree(src, {"keep.txt"});
  MakeTree(server.Root(), {"site/index.html", "top.txt"});
  const QStringList all = TreeOf(server.Root());
  ASSERT_TRUE(EnterData(f, server));
  // The source exists again, so the refusal is due to the root alone. EnterData adds nothing to
  // the tree noted before, since /backup/data is already there.
  ASSERT_TRUE(f.Job->FTP->ChangeToDir(QStringLiteral("/")));
  EXPECT_FALSE(f.Job->SyncFtpEntry(f.Entry, src + u'/', QString(), c));
  EXPECT_EQ(TreeOf(server.Root()), all);
  EXPECT_TRUE(f.LogText().contains(QStringLiteral(
      "The directory \"/\" is the root of the FTP server: nothing is deleted in it")))
      << f.LogText().toStdString();
}

TEST(EngineFtpInterop, ClearingAndDeletingAnEntrysBackupOnTheServer) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  EngineFixture f;
  const QString src = f.Dir + QStringLiteral("/src");
  const QString data = server.Root() + QStringLiteral("/backup/data");
  MakeTree(src, {"a.txt"});
  MakeTree(data, {"a.txt", "sub/b.txt", "sub/deep/c.txt"});
  f.Task.ClearDest = true;
  f.Entry.SPath = src;
  // The list takes a copy of the entry, so SPath has to be set before this line.
  f.Task.DirList = {f.Entry};
  ASSERT_TRUE(EnterData(f, server));
  TBackupCounters c;
  EXPECT_TRUE(f.Job->ClearDestination(0, src, QStringLiteral("data"), c))
      << f.LogText().toStdString();
  // Emptied, and there again for the copy.
  EXPECT_TRUE(QFileInfo(data).isDir());
  EXPECT_EQ(TreeOf(data), QStringList());
  // Files only: sub/ and sub/deep/ are removed too but not counted.
  EXPECT_EQ(f.Job->DeletedCount, 3);
  EXPECT_EQ(f.Job->FTP->CurrentDir(), QStringLiteral("/backup/data"));

  // The editor deletes the backup folder of an entry, and nothing else.
  UseServer(f, server);
  const QString backup =
      MakeDestDir(TDestMethod::FullPath, f.Task.DriveId, QStringLiteral("/backup"), src);
  const QString entryDir = server.Root() + backup;
  MakeTree(entryDir, {"a.txt", "sub/b.txt"});
  MakeTree(server.Root() + QStringLiteral("/backup"), {"other.txt"});
  qint32 count = 0;
  QString failed;
  // This function gets the task and no job, so it finds the server through the settings in f.Task.
  // The second path is the folder to delete, the first the task's own directory, which has to
  // survive.
  EXPECT_EQ(
      DeleteFtpEntryBackupDir(f.Task, QStringLiteral("/backup"), backup, nullptr, count, failed),
      fedDeleted);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(QFileInfo::exists(entryDir));
  EXPECT_TRUE(QFile::exists(server.Root() + QStringLiteral("/backup/other.txt")));
  // Deleting again is told apart from a failure: the result says that there is no such folder, and
  // its path comes back in failed.
  EXPECT_EQ(
      DeleteFtpEntryBackupDir(f.Task, QStringLiteral("/backup"), backup, nullptr, count, failed),
      fedNoDirectory);
  EXPECT_EQ(failed, backup);
  // The task's own directory is no entry's folder.
  EXPECT_EQ(DeleteFtpEntryBackupDir(f.Task, QStringLiteral("/backup"), QStringLiteral("/backup"),
                                    nullptr, count, failed),
            fedDeleteFailed);
  // The file beside the entry's folder shows that the refused call left the task's directory as it
  // was.
  EXPECT_TRUE(QFile::exists(server.Root() + QStringLiteral("/backup/other.txt")));
}
