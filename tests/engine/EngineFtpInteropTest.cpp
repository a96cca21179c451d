// An FTP destination on pyftpdlib: the checks before a run, the cycle
// folder, the time-stamp and link files on the server, and a backup that
// says it cannot upload instead of reporting success.

#include "EngineFixture.h"

#include "FtpTestHelpers.h"
#include "FtpUtils.h"
#include "LinkFiles.h"
#include "TimeStampFile.h"

#include "BackupCycle.h"

namespace {

void UseServer(EngineFixture &F, const PyFtpServer &Server, const QString &Password = "secret") {
  F.Task.BuFtp = true;
  F.Task.FtpPar.Host = QStringLiteral("127.0.0.1");
  F.Task.FtpPar.Port = Server.Port();
  F.Task.FtpPar.Username = QStringLiteral("user");
  F.Task.FtpPar.Password = Password;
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
  ASSERT_TRUE(
      f.Job->CheckDestination(QString(), QStringLiteral("mon"), f.Dir, false, 0, stop, error))
      << error.toStdString() << f.LogText().toStdString();
  EXPECT_TRUE(QFileInfo(server.Root() + QStringLiteral("/backup/mon")).isDir());
  EXPECT_EQ(f.Job->FtpBaseDir, QStringLiteral("/backup/mon"));
  EXPECT_EQ(f.Job->TargetType, fsRemote);

  // A cycle step's folder below it.
  TSchedule cycle;
  cycle.StepMode = 1;
  cycle.NumZyk = 5;
  cycle.AktZyk = 2;
  cycle.SchedMode = smDiff;
  QString text;
  ASSERT_TRUE(f.Job->ApplyCycle(cycle, CycleBackupKind(cycle), text));
  EXPECT_TRUE(QFileInfo(server.Root() + QStringLiteral("/backup/mon/BD02D")).isDir());
  EXPECT_EQ(text, QStringLiteral(" (day 2)"));
  EXPECT_TRUE(f.Task.ClearDest);

  // The time-stamp file, written and read on the server.
  const QDateTime t(QDate(2024, 5, 1), QTime(10, 0));
  f.Job->StartTime = t;
  f.Job->FinishTimeStamp(true, QString(), false);
  EXPECT_EQ(TestEnv::readFile(server.Root() + QStringLiteral("/backup/mon/BD02D/$TimeStamp.cvu")),
            TimeStampBytes(t));
  EXPECT_EQ(f.Job->ReadFtpTimeStamp(), t);

  f.Job->WriteFtpLinkFile(QStringLiteral("mirror/Old.Data"), QStringLiteral("/srv/t"), rtSymbolic);
  EXPECT_EQ(TestEnv::readFile(server.Root() + QStringLiteral("/backup/mon/BD02D/Old.cvlink")),
            LinkFileContent(QStringLiteral("/srv/t"), rtSymbolic));

  // An absolute "/backupdir:" is refused on a server.
  UseServer(f, server);
  ASSERT_TRUE(
      f.Job->CheckDestination(QString(), QStringLiteral("/abs"), f.Dir, false, 0, stop, error));
  EXPECT_EQ(f.Job->FtpBaseDir, QStringLiteral("/backup"));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Invalid FTP destination directory: /abs")));
}

TEST(EngineFtpInterop, WrongPasswordAndUploadsThatCannotBeMade) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  EngineFixture f;
  UseServer(f, server, QStringLiteral("wrong"));
  bool stop = false;
  QString error;
  EXPECT_FALSE(f.Job->CheckDestination(QString(), QString(), f.Dir, false, 0, stop, error));
  EXPECT_EQ(error, QStringLiteral("Connection to FTP server failed"));
  EXPECT_EQ(f.Job->ExitCode, 2);

  UseServer(f, server);
  ASSERT_TRUE(f.Job->CheckDestination(QString(), QString(), f.Dir, false, 0, stop, error));
  TestEnv::writeFile(f.Dir + QStringLiteral("/src/a.txt"), "a");
  f.Entry.SPath = f.Dir + QStringLiteral("/src");
  TBackupCounters c;
  f.Job->BackupDirectory(f.Entry.SPath, QString(), f.Job->FtpBaseDir, QString(), QString(), {}, 16,
                         false, false, c, f.Entry);
  EXPECT_EQ(c.CopiedCount, 0);
  EXPECT_EQ(c.ErrCount, 1);
  EXPECT_TRUE(f.Job->Stopped());
  EXPECT_FALSE(QFile::exists(server.Root() + QStringLiteral("/backup/a.txt")));
  EXPECT_TRUE(f.LogText().contains(FtpNotAvailableText()));
}
