/*
 * Makes real backups in a temporary directory and restores them, so that tests can compare files,
 * times, modes and log text. The constructor names the folders without creating Src, Bak or Out,
 * opens the restore log and points Task from Bak to Out. Backup or BackupToServer then runs a
 * backup job, and Restore hands Task to RestoreLocal. Tests may change Task and BackupTask between
 * these steps, and such changes last as long as the fixture.
 */
#include "RestoreTestHelpers.h"

#include "CvUtils.h"
#include "EngineTestHelpers.h"
#include "ExtendedAttributes.h"
#include "FileStat.h"
#include "FtpTestHelpers.h"
#include "MailReport.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

const SeparateForm SeparateForms[5] = {{"plain", false, false, false},
                                       {"gzip", true, false, false},
                                       {"gzip encrypted", true, false, true},
                                       {"encrypted", false, false, true},
                                       {"one-entry zip", true, true, false}};

void UseServer(TFtpParams &Par, const PyFtpServer &Server) {
  Par.Host = QStringLiteral("127.0.0.1");
  Par.Port = Server.Port();
  Par.Username = QStringLiteral("user");
  Par.Password = QStringLiteral("secret");
  // BackupToServer passes the same folder as FtpBase, so both must change together.
  Par.Directory = QStringLiteral("/backup");
  Par.ConnTimeout = 5000;
  Par.ResponseTimeOut = 5000;
}

// Zip entries keep their time in steps of two seconds, so the even 8 survives an archive
// unrounded.
const QDateTime Old(QDate(2021, 3, 4), QTime(5, 6, 8), Qt::UTC);

void WriteFile(const QString &Path, const QByteArray &Data, const QDateTime &MTime) {
  TestEnv::writeFile(Path, Data);
  QFile f(Path);
  // ReadWrite keeps the data, which WriteOnly alone would truncate; the time is set last because
  // writing moves it.
  f.open(QIODevice::ReadWrite);
  f.setFileTime(MTime, QFileDevice::FileModificationTime);
}

QDateTime MTime(const QString &Path) {
  FileStat st;
  if (StatPath(Path, false, st) != 0) return {};
  return QDateTime::fromSecsSinceEpoch(st.WriteTime.tv_sec, Qt::UTC);
}

quint32 ModeOf(const QString &Path) {
  FileStat st;
  // The mask drops the file type bits, so 0100644 becomes 0644. A failed stat gives 0, the same as
  // a file with no permissions.
  return StatPath(Path, false, st) == 0 ? (st.Mode & 07777) : 0;
}

QByteArray XattrOf(const QString &Path, const QByteArray &Name) {
  QByteArray value;
  // The marker tells a missing attribute from an empty one.
  return GetXattr(Path, Name, false, value) == 0 ? value : QByteArray("<none>");
}

QStringList Tree(const QString &Dir) { return TreeOf(Dir); }

RestoreFixture::RestoreFixture() {
  Dir = TestEnv::makeTempDir(QStringLiteral("restore"));
  UseJobTestSettings(Dir);
  Src = Dir + QStringLiteral("/src");
  Bak = Dir + QStringLiteral("/bak");
  Out = Dir + QStringLiteral("/out");
  LogFile = Dir + QStringLiteral("/restore.log");
  Log.LogSize = 0;
  Log.ErrorLogRetryMs = 0;
  Log.OpenLogFile(3, LogFile, false);
  Log.InitLog(QStringLiteral("Restore files from backup"));
  BackupTask.IgnoreJunctions = false;
  Task.Source = Bak;
  Task.DestDir = Out;
  Task.Overwrite = owAll;
}

RestoreFixture::~RestoreFixture() { Log.CloseLogFile(false); }

TBackupCounters RestoreFixture::Backup(const QString &Source, const QString &Dest,
                                       const std::function<void(TBackupJob &)> &Setup) {
  // A log of its own keeps the backup's lines out of the restore log that LogText returns.
  TTaskLog log;
  log.LogSize = 0;
  log.OpenLogFile(3, Dir + QStringLiteral("/backup.log"), false);
  Entry.SPath = Source;
  TBackupJob job(BackupTask, log);
  job.Settings.MaxWaitTime = 0;
  job.Settings.TempDir = Dir;
  // Setup can change the Settings filled in above, but the paths and file system types assigned
  // below replace any it sets.
  if (Setup) Setup(job);
  job.BaseDir = Dest;
  job.SourceType = GetFileSystem(Source);
  job.TargetType = GetFileSystem(Dest);
  QDir().mkpath(Dest);
  job.CurDir = Dest;
  TBackupCounters c;
  job.BackupDirectory({.SrcBase = Source, .DestBase = Dest, .Counters = &c, .Entry = &Entry});
  log.CloseLogFile(false);
  return c;
}

TBackupCounters RestoreFixture::BackupToServer(const PyFtpServer &Server,
                                               const std::function<void(TBackupJob &)> &Setup) {
  TTaskLog log;
  log.LogSize = 0;
  log.OpenLogFile(3, Dir + QStringLiteral("/backup.log"), false);
  // Stays set, so a later Backup on the same fixture runs with it too.
  BackupTask.BuFtp = true;
  UseServer(BackupTask.FtpPar, Server);
  Entry.SPath = Src;
  TBackupJob job(BackupTask, log);
  job.Settings.MaxWaitTime = 0;
  job.Settings.TempDir = Dir;
  if (Setup) Setup(job);
  bool stop = false;
  QString error;
  TBackupCounters c;
  EXPECT_TRUE(job.CheckDestination(QString(), QString(), Dir, false, 0, stop, error))
      << error.toStdString();
  job.BackupDirectory(
      {.SrcBase = Src, .FtpBase = QStringLiteral("/backup"), .Counters = &c, .Entry = &Entry});
  job.StartTime = QDateTime::currentDateTime();
  job.WriteFtpTimeStamp(job.StartTime);
  log.CloseLogFile(false);
  return c;
}

TRestoreRunResult RestoreFixture::Restore(TInteraction Mode) {
  TRestoreRunContext c;
  c.Interaction = Mode;
  return Restore(c);
}

TRestoreRunResult RestoreFixture::Restore(TRestoreRunContext Context) {
  TMailReport mail;
  // Log, Mail and TempDir replace whatever the caller put there. The mail object lives only until
  // this call returns.
  Context.Log = &Log;
  Context.Mail = &mail;
  Context.TempDir = Dir;
  return RestoreLocal(Task, Context);
}

QString RestoreFixture::LogText() {
  // The log is still open here, so lines it may still hold must reach the file before it is read.
  Log.FlushLogFile(0);
  return QString::fromUtf8(TestEnv::readFile(LogFile));
}
