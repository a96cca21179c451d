// Restores from FTP backups that the engine uploaded to pyftpdlib on
// 127.0.0.1, through the entry that runs restore task files.

#include "AesLib.h"
#include "FtpTestHelpers.h"
#include "FtpUtils.h"
#include "RestoreStart.h"
#include "RestoreTestHelpers.h"
#include "TestEnv.h"
#include "TimeStampFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

const QByteArray Password("ftp restore password");

// Src backed up into /backup on the server by the engine.
TBackupCounters BackupToServer(RestoreFixture &F, const PyFtpServer &Server, bool Encrypt) {
  // The callback adjusts the job that the fixture has prepared. Without Encrypt it leaves
  // Job.Encryption as it was, so one helper serves the encrypted and the plain forms.
  return F.BackupToServer(Server, [Encrypt](TBackupJob &Job) {
    if (Encrypt) Job.Encryption = std::make_unique<TEncryption>(Password, 3, 65536);
  });
}

// Fills in the server part of F.Task, writes the task to a file and restores from that file, so
// the settings also pass through the task file's writer and reader. Callers set their own fields
// of F.Task first; a change made after the call has no effect on the run.
TRestoreStartResult RestoreFromServer(RestoreFixture &F, const PyFtpServer &Server) {
  F.Task.RsFtp = true;
  UseServer(F.Task.FtpPar, Server);
  F.Task.TaskLogName = F.Dir + QStringLiteral("/task.log");
  F.Task.ProtMode = 3;
  const QString file = F.Dir + QStringLiteral("/ftp.rsj");
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so can't
  // be used in a function that returns a result.
  EXPECT_TRUE(WriteRestoreTaskFile(file, F.Task));
  TRestoreRunContext c;
  c.Interaction = iaQuiet;
  c.TempDir = F.Dir;
  return StartRestore(file, c);
}

QString TaskLog(const RestoreFixture &F) {
  return QString::fromUtf8(TestEnv::readFile(F.Dir + QStringLiteral("/task.log")));
}

}  // namespace

TEST(RestoreFtpInterop, EveryFormOfSeparateFiles) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  for (const SeparateForm &form : SeparateForms) {
    SCOPED_TRACE(form.Name);
    // The server outlives the loop's passes while the fixture is new in each, so the files of the
    // previous form have to go before the next backup.
    QDir(server.Root() + QStringLiteral("/backup")).removeRecursively();
    RestoreFixture f;
    WriteFile(f.Src + QStringLiteral("/a.txt"), "alpha", Old);
    WriteFile(f.Src + QStringLiteral("/sub/b.bin"), QByteArray(200000, 'b'), Old.addDays(1));
    // An empty file in a nested directory. The three files are dated a day apart, so a time
    // restored to the wrong file shows up below.
    WriteFile(f.Src + QStringLiteral("/sub/deep/empty"), QByteArray(), Old.addDays(2));
    f.BackupTask.Compress = form.Compress;
    f.BackupTask.CompressAsZip = form.Zip;
    const TBackupCounters c = BackupToServer(f, server, form.Encrypt);
    // A failure here ends the whole test, so the remaining forms are not tried.
    ASSERT_EQ(c.CopiedCount, 3);
    // Unpacking and the password are set for every form, so a restore must also succeed where
    // neither is needed.
    f.Task.ZipUnpack = true;
    f.Task.DefPwd = QString::fromUtf8(Password);
    const TRestoreStartResult r = RestoreFromServer(f, server);
    EXPECT_EQ(r.ExitCode, 0) << TaskLog(f).toStdString();
    EXPECT_EQ(r.Run.Restored, 3);
    for (const char *name : {"a.txt", "sub/b.bin", "sub/deep/empty"}) {
      SCOPED_TRACE(name);
      const QString a = f.Src + u'/' + QLatin1String(name);
      const QString b = f.Out + u'/' + QLatin1String(name);
      EXPECT_EQ(TestEnv::readFile(b), TestEnv::readFile(a));
      EXPECT_EQ(MTime(b), MTime(a));
    }
    // The backup's time-stamp file is no file of the user's.
    EXPECT_TRUE(QFileInfo::exists(server.Root() + QStringLiteral("/backup/") +
                                  QLatin1String(TimeStampFileName)));
    // The complete tree is compared, so one extra entry fails the test. The check above shows that
    // the time-stamp file was there to be restored by mistake.
    EXPECT_EQ(Tree(f.Out), (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/"),
                                        QStringLiteral("sub/b.bin"), QStringLiteral("sub/deep/"),
                                        QStringLiteral("sub/deep/empty")}));
  }
}

TEST(RestoreFtpInterop, FailuresOfTheConnection) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  RestoreFixture f;
  WriteFile(f.Src + QStringLiteral("/a.txt"), "alpha", Old);
  ASSERT_EQ(BackupToServer(f, server, false).CopiedCount, 1);
  {
    SCOPED_TRACE("TLS asked for, the server has none: never in clear");
    // Commands accumulate over the server's life. Skipping the first ones keeps the backup's own
    // login out of the search for PASS.
    const qsizetype before = server.Commands().size();
    RestoreFixture g;
    // Set before RestoreFromServer calls UseServer, so the case depends on UseServer leaving
    // SecureMode alone.
    g.Task.FtpPar.SecureMode = fsmExplicitOptional;
    const TRestoreStartResult r = RestoreFromServer(g, server);
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_FALSE(QFileInfo::exists(g.Out + QStringLiteral("/a.txt")));
    EXPECT_TRUE(TaskLog(g).contains(QStringLiteral("  *** Connection to FTP server failed")))
        << TaskLog(g).toStdString();
    const QStringList later = server.Commands().mid(before);
    EXPECT_FALSE(later.join(u'\n').contains(QStringLiteral("PASS")))
        << later.join(u' ').toStdString();
    // AUTH shows that the client reached the server and asked for TLS. Without this check, a
    // missing PASS could just mean that no connection was made.
    EXPECT_TRUE(later.join(u'\n').contains(QStringLiteral("AUTH")))
        << later.join(u' ').toStdString();
  }
  {
    SCOPED_TRACE("a server directory that is not there");
    RestoreFixture g;
    g.Task.RsFtp = true;
    UseServer(g.Task.FtpPar, server);
    const QString file = g.Dir + QStringLiteral("/x.rsj");
    // Set after UseServer so that it can't be replaced, which is why this case doesn't go through
    // RestoreFromServer.
    g.Task.FtpPar.Directory = QStringLiteral("/no/such/dir");
    g.Task.ProtMode = 3;
    g.Task.TaskLogName = g.Dir + QStringLiteral("/task.log");
    ASSERT_TRUE(WriteRestoreTaskFile(file, g.Task));
    TRestoreRunContext c;
    c.Interaction = iaQuiet;
    EXPECT_EQ(StartRestore(file, c).ExitCode, 3);
    // The failed restore must not have created the directory on the server.
    EXPECT_FALSE(QFileInfo::exists(server.Root() + QStringLiteral("/no")));
  }
  {
    SCOPED_TRACE("no server");
    // Has to stay the last case, since the others need the server running. The object is still
    // used afterwards to fill in the connection settings.
    server.Kill();
    RestoreFixture g;
    EXPECT_EQ(RestoreFromServer(g, server).ExitCode, 3);
  }
}
