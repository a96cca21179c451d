// The real program backs a fixture tree up (`Corvane -force x.buj`) in
// every layout and restores it without a display (`Corvane -restore x.rsj
// -prompt:quiet`): files deleted and changed after the backup come back with
// their bytes, modification times, modes, extended attributes and access
// lists; failures end with their exit codes.

#include "Acl.h"
#include "AesLib.h"
#include "ArchiveState.h"
#include "BackupTaskFile.h"
#include "ByteTree.h"
#include "ExtendedAttributes.h"
#include "FileStat.h"
#include "FtpTestHelpers.h"
#include "HeaderDamage.h"
#include "IniFileUtils.h"
#include "NativeNames.h"
#include "RestoreTestHelpers.h"
#include "SmtpTestServer.h"
#include "TestEnv.h"
#include "ToolViews.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

const QString Program = QStringLiteral(CV_BINARY_DIR "/bin/Corvane");

// A batch run from cron or a scheduled job: no desktop at all.
const bool NoDisplay = [] {
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  return true;
}();

const QByteArray Password("end to end password");

struct TFixtureFile {
  const char *Name;
  quint32 Mode;
  qint64 AgeDays;
};
const TFixtureFile FixtureFiles[] = {{"a.txt", 0640, 0},
                                     {"sub/b.bin", 0600, 1},
                                     {"sub/empty.txt", 0644, 2},
                                     {"sub/deep/c with blank.txt", 0755, 3}};

QByteArray ContentOf(const char *Name) {
  const QString name = QLatin1String(Name);
  if (name.endsWith(QLatin1String("empty.txt"))) return {};
  if (name.endsWith(QLatin1String(".bin"))) {
    QByteArray noise(150000, 0);
    QRandomGenerator random(45);
    for (char &c : noise) c = char(random.generate());
    return noise;
  }
  return QByteArray("content of ") + Name;
}

// True when the file system took the access list of the last file.
bool MakeTree(const QString &Src) {
  for (const TFixtureFile &file : FixtureFiles) {
    const QString path = Src + u'/' + QLatin1String(file.Name);
    WriteFile(path, ContentOf(file.Name), Old.addDays(file.AgeDays));
    ::chmod(QFile::encodeName(path).constData(), file.Mode);
  }
  SetXattr(Src + QStringLiteral("/a.txt"), "user.note", "kept", false);
  // An access list beyond the mode, where the file system keeps one.
  return TestEnv::run(QStringLiteral("setfacl"),
                      {QStringLiteral("-m"), QStringLiteral("u:nobody:r"),
                       Src + QStringLiteral("/sub/deep/c with blank.txt")})
             .exitCode == 0;
}

// Src backed up into Bak by the real program: into the folder Bak/src
// unless Setup chooses another method.
TestEnv::RunResult ProgramBackupRun(RestoreFixture &F,
                                    const std::function<void(TBackupTaskModel &)> &Setup = {}) {
  TBackupTaskModel task;
  task.Destination = F.Bak;
  TExtensionList entry;
  entry.VPath = entry.SPath = F.Src;
  entry.Selected = true;
  task.DirList.push_back(entry);
  task.DestMode = 3;
  task.CopyPermissions = true;
  task.CopyAltStreams = true;
  task.IgnoreJunctions = false;
  task.UseJunctions = false;
  task.TaskProtMode = 2;
  task.TaskLogName = F.Dir + QStringLiteral("/backup.log");
  if (Setup) Setup(task);
  const QString file = F.Dir + QStringLiteral("/x.buj");
  QString error;
  EXPECT_TRUE(WriteTaskFile(task, file, nullptr, &error)) << error.toStdString();
  return TestEnv::run(Program, {QStringLiteral("-force"), file, QStringLiteral("-hide"),
                                QStringLiteral("-prompt:quiet")});
}

void ProgramBackup(RestoreFixture &F, const std::function<void(TBackupTaskModel &)> &Setup = {}) {
  const TestEnv::RunResult r = ProgramBackupRun(F, Setup);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData()
                           << TestEnv::readFile(F.Dir + QStringLiteral("/backup.log")).constData();
}

// A backup of a zip archive "cv.zip" per directory by the real program:
// the archive of the source folder itself (empty when there is none).
QString ZipPerDirectoryBackup(RestoreFixture &F) {
  ProgramBackup(F, [](TBackupTaskModel &Task) {
    Task.DestMode = 7;
    Task.ZipName = QStringLiteral("cv");
    Task.Compress = true;
  });
  const QStringList archives = Tree(F.Bak).filter(QStringLiteral("/src/cv.zip"));
  return archives.size() == 1 ? F.Bak + u'/' + archives.first() : QString();
}

void Encrypted(TBackupTaskModel &Task) {
  Task.Encrypt = 3;
  Task.FixPassword = true;
  Task.CryptPwd = QString::fromUtf8(Password);
}

// What a restore task file of the fixture holds besides its layout.
void CommonTask(RestoreFixture &F) {
  F.Task.ZipUnpack = true;
  F.Task.GzUnpack = true;
  F.Task.DefPwd = QString::fromUtf8(Password);
  F.Task.CopyPermissions = true;
  F.Task.CopyAltStreams = true;
  F.Task.TaskLogName = F.Dir + QStringLiteral("/task.log");
  F.Task.ProtMode = 3;
}

TestEnv::RunResult RunProgram(RestoreFixture &F) {
  const QString file = F.Dir + QStringLiteral("/x.rsj");
  EXPECT_TRUE(WriteRestoreTaskFile(file, F.Task));
  if (F.Task.ClearDest) {
    // The writer leaves the key out; the mail tool's restore tasks carry it.
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, false);
    ini.WriteBool(QStringLiteral("Restore"), QStringLiteral("ClearDest"), true);
    ini.UpdateFile();
  }
  return TestEnv::run(Program, {QStringLiteral("-restore"), file, QStringLiteral("-prompt:quiet")});
}

QString TaskLog(const RestoreFixture &F) {
  return QString::fromUtf8(TestEnv::readFile(F.Dir + QStringLiteral("/task.log")));
}

// After the backup the user deletes one file and changes another (a newer
// time than its copy, so that only "overwrite all" brings it back).
void DamageOut(RestoreFixture &F) {
  QDir().mkpath(F.Out);
  for (const TFixtureFile &file : FixtureFiles) {
    const QString from = F.Src + u'/' + QLatin1String(file.Name);
    const QString to = F.Out + u'/' + QLatin1String(file.Name);
    QDir().mkpath(QFileInfo(to).path());
    QFile::copy(from, to);
  }
  QFile::remove(F.Out + QStringLiteral("/sub/b.bin"));
  WriteFile(F.Out + QStringLiteral("/a.txt"), "changed by the user", Old.addYears(1));
}

void ExpectRestored(const RestoreFixture &F, bool Modes, bool Xattrs, int TimeSlack) {
  for (const TFixtureFile &file : FixtureFiles) {
    SCOPED_TRACE(file.Name);
    const QString a = F.Src + u'/' + QLatin1String(file.Name);
    const QString b = F.Out + u'/' + QLatin1String(file.Name);
    ASSERT_TRUE(QFileInfo::exists(b));
    EXPECT_EQ(TestEnv::readFile(b), TestEnv::readFile(a));
    EXPECT_LE(qAbs(MTime(b).secsTo(MTime(a))), TimeSlack);
    if (Modes) {
      EXPECT_EQ(ModeOf(b), file.Mode);
    }
  }
  if (Xattrs) {
    EXPECT_EQ(XattrOf(F.Out + QStringLiteral("/a.txt"), "user.note"), "kept");
  }
}

}  // namespace

TEST(RestoreE2e, SeparateFilesInEveryForm) {
  ASSERT_TRUE(NoDisplay);
  for (const SeparateForm &form : SeparateForms) {
    SCOPED_TRACE(form.Name);
    RestoreFixture f;
    const bool acl = MakeTree(f.Src);
    QDir().mkpath(f.Dir + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(QFile::link(f.Dir + QStringLiteral("/elsewhere"), f.Src + QStringLiteral("/Docs")));
    ProgramBackup(f, [&form](TBackupTaskModel &Task) {
      Task.Compress = form.Compress;
      Task.CompressAsZip = form.Zip;
      if (form.Encrypt) Encrypted(Task);
    });
    ASSERT_TRUE(QFileInfo::exists(f.Bak + QStringLiteral("/src/Docs.cvlink")))
        << Tree(f.Bak).join(u' ').toStdString();
    DamageOut(f);
    CommonTask(f);
    f.Task.Source = f.Bak + QStringLiteral("/src");
    f.Task.AllowJunctions = true;
    const TestEnv::RunResult r = RunProgram(f);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(f).toStdString();
    // Packed copies carry no extended attributes; plain and encrypted ones do.
    ExpectRestored(f, true, !form.Compress, 0);
    if (acl && !form.Compress) {
      const QString withAcl = QStringLiteral("/sub/deep/c with blank.txt");
      EXPECT_TRUE(HasExtendedAcl(f.Out + withAcl));
      EXPECT_EQ(TestEnv::GetfaclView(f.Out + withAcl), TestEnv::GetfaclView(f.Src + withAcl));
    }
    EXPECT_EQ(QFileInfo(f.Out + QStringLiteral("/Docs")).symLinkTarget(),
              f.Dir + QStringLiteral("/elsewhere"));
    EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("Status: OK (5 files restored)")))
        << TaskLog(f).toStdString();
  }
}

// A restore to the source directory from a backup separated by drives:
// the backup's folders lead from the drive folder ("/") down to the source,
// but only the folders the restore makes or restores files into get the
// backup's times and modes; the folders above the source keep theirs.
TEST(RestoreE2e, ToTheSourceDirectoryLeavesTheFoldersAboveAlone) {
  ASSERT_TRUE(NoDisplay);
  RestoreFixture f;
  MakeTree(f.Src);
  ProgramBackup(f, [](TBackupTaskModel &Task) {
    Task.DestMode = 0;
    Task.DriveId = QStringLiteral("Drv?");
  });
  // The user loses a file and a whole folder.
  QFile::remove(f.Src + QStringLiteral("/a.txt"));
  QDir(f.Src + QStringLiteral("/sub/deep")).removeRecursively();
  QThread::msleep(20);
  CommonTask(f);
  f.Task.Source = f.Bak;
  f.Task.Origin = true;
  f.Task.DriveId = QStringLiteral("Drv?");
  const QString file = f.Dir + QStringLiteral("/x.rsj");
  ASSERT_TRUE(WriteRestoreTaskFile(file, f.Task));
  TestEnv::writeFile(f.Task.TaskLogName, "");
  // The folders above the source, up to "/", as they are now.
  struct Seen {
    QString Path;
    quint32 Mode;
    QDateTime Time;
  };
  QList<Seen> above;
  for (QString d = QFileInfo(f.Src).absolutePath();; d = QFileInfo(d).absolutePath()) {
    above.append({d, ModeOf(d), MTime(d)});
    if (d == QLatin1String("/")) break;
  }
  const TestEnv::RunResult r =
      TestEnv::run(Program, {QStringLiteral("-restore"), file, QStringLiteral("-prompt:quiet")});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(f).toStdString();
  EXPECT_EQ(TestEnv::readFile(f.Src + QStringLiteral("/a.txt")), ContentOf("a.txt"));
  const QString deep = f.Src + QStringLiteral("/sub/deep");
  EXPECT_EQ(TestEnv::readFile(deep + QStringLiteral("/c with blank.txt")),
            ContentOf("sub/deep/c with blank.txt"));
  // Other programs, and the run itself with its private staging folder,
  // write into the temporary folder and the shared folders above it ("/tmp"):
  // there only the modes are compared.
  const QString own = QDir::tempPath() + u'/';
  for (const Seen &s : above) {
    SCOPED_TRACE(s.Path.toStdString());
    EXPECT_EQ(ModeOf(s.Path), s.Mode);
    if (s.Path.startsWith(own)) {
      EXPECT_EQ(MTime(s.Path), s.Time);
    }
  }
  EXPECT_FALSE(TaskLog(f).contains(QStringLiteral("Error setting"))) << TaskLog(f).toStdString();
}

// A restored file takes the archive bit of its backup copy: cleared where
// the user's store holds the copy as unchanged since a reset, set for the
// copies it holds nothing of (its neighbour, a folder of its own); a task
// that resets the bits clears them on every restored file.
TEST(RestoreE2e, RestoredFilesKeepTheArchiveBitsOfTheirCopies) {
  ASSERT_TRUE(NoDisplay);
  const QStringList names{QStringLiteral("reset.txt"), QStringLiteral("set.txt"),
                          QStringLiteral("sub/other.txt")};
  const QString storeFile =
      qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Corvane6/ArchiveState.db");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(storeFile).path()));
  const auto archiveSet = [&](const QString &Path) {
    ArchiveStateStore store(storeFile);
    FileStat st;
    EXPECT_EQ(StatPath(Path, false, st), 0u) << Path.toStdString();
    return store.IsArchiveSet(Path, ArchiveRecordOf(st));
  };
  for (const bool resetByTask : {false, true}) {
    SCOPED_TRACE(resetByTask ? "the task resets the bits" : "the bits of the copies");
    RestoreFixture f;
    const QString copies = f.Bak + QStringLiteral("/src");
    for (const QString &name : names) WriteFile(copies + u'/' + name, name.toUtf8());
    {
      ArchiveStateStore store(storeFile);
      const QString reset = copies + QStringLiteral("/reset.txt");
      FileStat st;
      ASSERT_EQ(StatPath(reset, false, st), 0u);
      ASSERT_TRUE(store.Reset(reset, ArchiveRecordOf(st))) << store.LastError().toStdString();
    }
    ASSERT_FALSE(archiveSet(copies + QStringLiteral("/reset.txt")));
    CommonTask(f);
    f.Task.Source = copies;
    f.Task.ResetArchive = resetByTask;
    const TestEnv::RunResult r = RunProgram(f);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(f).toStdString();
    for (const QString &name : names) {
      SCOPED_TRACE(name.toStdString());
      EXPECT_EQ(TestEnv::readFile(f.Out + u'/' + name), name.toUtf8());
      EXPECT_EQ(archiveSet(f.Out + u'/' + name),
                !resetByTask && name != QLatin1String("reset.txt"));
    }
  }
}

// Every folder the restore makes gets the time and mode of its backup folder,
// also those that hold only folders and those that the workers reach first
// (files are restored ahead of the run's walk through the folders).
TEST(RestoreE2e, EveryMadeFolderGetsTheTimeAndModeOfItsBackupFolder) {
  ASSERT_TRUE(NoDisplay);
  RestoreFixture f;
  const QString copies = f.Bak + QStringLiteral("/src");
  const QStringList files{QStringLiteral("a/b/c/one.txt"),   QStringLiteral("a/b/c/two.txt"),
                          QStringLiteral("a/d/e/three.txt"), QStringLiteral("f/g/h/i/four.txt"),
                          QStringLiteral("f/j/five.txt"),    QStringLiteral("k/l/m/six.txt")};
  for (const QString &name : files) WriteFile(copies + u'/' + name, name.toUtf8());
  const QStringList folders{
      QStringLiteral("a"),    QStringLiteral("a/b"),   QStringLiteral("a/b/c"),
      QStringLiteral("a/d"),  QStringLiteral("a/d/e"), QStringLiteral("f"),
      QStringLiteral("f/g"),  QStringLiteral("f/g/h"), QStringLiteral("f/g/h/i"),
      QStringLiteral("f/j"),  QStringLiteral("k"),     QStringLiteral("k/l"),
      QStringLiteral("k/l/m")};
  // Deepest first: a folder's time is set after its entries are made.
  for (qsizetype i = folders.size() - 1; i >= 0; --i) {
    const QByteArray path = QFile::encodeName(copies + u'/' + folders[i]);
    ASSERT_EQ(::chmod(path.constData(), i % 2 ? 0750 : 0711), 0);
    const struct timeval times[2] = {{Old.toSecsSinceEpoch() - 3600 * i, 0},
                                     {Old.toSecsSinceEpoch() - 3600 * i, 0}};
    ASSERT_EQ(::utimes(path.constData(), times), 0);
  }
  CommonTask(f);
  // The short log: files are restored ahead.
  f.Task.ProtMode = 1;
  f.Task.Source = copies;
  const TestEnv::RunResult r = RunProgram(f);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(f).toStdString();
  for (const QString &name : files)
    EXPECT_EQ(TestEnv::readFile(f.Out + u'/' + name), name.toUtf8());
  for (const QString &folder : folders) {
    SCOPED_TRACE(folder.toStdString());
    EXPECT_EQ(MTime(f.Out + u'/' + folder), MTime(copies + u'/' + folder));
    EXPECT_EQ(ModeOf(f.Out + u'/' + folder), ModeOf(copies + u'/' + folder));
  }
}

// Another process swaps a folder the restore has made for a link to a
// folder elsewhere while the run goes on (the run is held for the swap once
// the folder has its first file, before the folders get their times and
// modes): nothing outside the target changes, neither files nor the times
// and modes of the folders the link leads to.
TEST(RestoreE2e, AMadeFolderSwappedForALinkLeadsNothingOutside) {
  ASSERT_TRUE(NoDisplay);
  bool held = false;
  // Attempts with ever more to restore after the swapped folder, until the
  // hold comes before the folder pass.
  for (int files = 400; !held && files <= 6400; files *= 4) {
    SCOPED_TRACE(files);
    RestoreFixture f;
    const QString copies = f.Bak + QStringLiteral("/src");
    WriteFile(copies + QStringLiteral("/a/b/one.txt"), "one");
    for (int i = 0; i < files; ++i)
      WriteFile(copies + QStringLiteral("/z/f%1.txt").arg(i), QByteArray(4096, char('a' + i % 26)));
    for (const char *folder : {"a/b", "a"}) {
      const QByteArray path = QFile::encodeName(copies + u'/' + QLatin1String(folder));
      ASSERT_EQ(::chmod(path.constData(), 0700), 0);
      const struct timeval times[2] = {{Old.toSecsSinceEpoch(), 0}, {Old.toSecsSinceEpoch(), 0}};
      ASSERT_EQ(::utimes(path.constData(), times), 0);
    }
    const QString outside = f.Dir + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/a/b")));
    for (const char *folder : {"/a/b", "/a"})
      ASSERT_EQ(::chmod(QFile::encodeName(outside + QLatin1String(folder)).constData(), 0755), 0);
    const QDateTime outsideTime = MTime(outside + QStringLiteral("/a/b"));
    CommonTask(f);
    f.Task.ProtMode = 1;
    f.Task.Source = copies;
    const QString file = f.Dir + QStringLiteral("/x.rsj");
    ASSERT_TRUE(WriteRestoreTaskFile(file, f.Task));
    QProcess program;
    program.start(Program, {QStringLiteral("-restore"), file, QStringLiteral("-prompt:quiet")});
    ASSERT_TRUE(program.waitForStarted());
    const QString first = f.Out + QStringLiteral("/a/b/one.txt");
    while (!QFileInfo::exists(first) && program.state() == QProcess::Running) ::usleep(100);
    const pid_t pid = pid_t(program.processId());
    ASSERT_GT(pid, 0) << TaskLog(f).toStdString();
    ::kill(pid, SIGSTOP);
    // The folder pass has not given the folder its backup folder's time yet.
    held = MTime(f.Out + QStringLiteral("/a/b")) != Old;
    if (held) {
      ASSERT_TRUE(QDir().rename(f.Out + QStringLiteral("/a"), f.Out + QStringLiteral("/a-moved")));
      ASSERT_TRUE(QFile::link(outside + QStringLiteral("/a"), f.Out + QStringLiteral("/a")));
    }
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(program.waitForFinished(120000));
    if (!held) continue;
    EXPECT_EQ(Tree(outside), (QStringList{QStringLiteral("a/"), QStringLiteral("a/b/")}));
    EXPECT_EQ(ModeOf(outside + QStringLiteral("/a/b")), 0755u);
    EXPECT_EQ(ModeOf(outside + QStringLiteral("/a")), 0755u);
    EXPECT_EQ(MTime(outside + QStringLiteral("/a/b")), outsideTime);
    EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/a-moved/b/one.txt")), "one");
  }
  EXPECT_TRUE(held) << "the run ended its folder pass before it could be held";
}

// Stops Pid and waits until every thread of it has stopped.
void HoldProcess(pid_t Pid) {
  ::kill(Pid, SIGSTOP);
  const QString tasks = QStringLiteral("/proc/%1/task").arg(Pid);
  for (int tries = 0; tries < 20000; ++tries) {
    bool all = true;
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      const QByteArray stat = TestEnv::readFile(tasks + u'/' + task + QStringLiteral("/stat"));
      const qsizetype close = stat.lastIndexOf(')');
      if (close < 0 || close + 2 >= stat.size() ||
          (stat[close + 2] != 'T' && stat[close + 2] != 't'))
        all = false;
    }
    if (all) return;
    ::usleep(50);
  }
}

// A restore from a server: another process swaps a folder the restore has
// made for a link to a folder elsewhere as soon as a file in it has been
// downloaded (the run is held for the swap once the file has its name): the
// file has its backup's time by then, and nothing meant for it (its time,
// its archive bit) goes to a file outside the target. The moment after the
// name varies: several runs.
TEST(RestoreE2e, AFolderSwappedAfterADownloadLeadsNoTimeOutside) {
  ASSERT_TRUE(NoDisplay);
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  RestoreFixture f;
  WriteFile(f.Src + QStringLiteral("/a/one.txt"), "one");
  WriteFile(f.Src + QStringLiteral("/a/two.txt"), "two");
  ProgramBackup(f, [&server](TBackupTaskModel &Task) {
    Task.BuFtp = true;
    UseServer(Task.FtpPar, server);
  });
  // The listing's times are the server files' own: those of the sources.
  QDirIterator served(server.Root(), QDir::Files, QDirIterator::Subdirectories);
  const struct timeval old[2] = {{Old.toSecsSinceEpoch(), 0}, {Old.toSecsSinceEpoch(), 0}};
  while (served.hasNext())
    ASSERT_EQ(::utimes(QFile::encodeName(served.next()).constData(), old), 0);
  const QString outside = f.Dir + QStringLiteral("/outside");
  const QDateTime outsideTime = Old.addYears(-3);
  for (const char *name : {"/a/one.txt", "/a/two.txt"})
    WriteFile(outside + QLatin1String(name), "outside", outsideTime);
  CommonTask(f);
  f.Task.RsFtp = true;
  f.Task.ResetArchive = true;
  UseServer(f.Task.FtpPar, server);
  f.Task.FtpPar.Directory = QStringLiteral("/backup/src");
  int held = 0;
  for (int attempt = 0; attempt < 24; ++attempt) {
    SCOPED_TRACE(attempt);
    f.Task.DestDir = f.Dir + QStringLiteral("/out%1").arg(attempt);
    const QString file = f.Dir + QStringLiteral("/x.rsj");
    ASSERT_TRUE(WriteRestoreTaskFile(file, f.Task));
    QProcess program;
    program.start(Program, {QStringLiteral("-restore"), file, QStringLiteral("-prompt:quiet")});
    ASSERT_TRUE(program.waitForStarted());
    const QString folder = f.Task.DestDir + QStringLiteral("/a");
    const QString first = folder + QStringLiteral("/one.txt");
    while (!QFileInfo::exists(first) && program.state() == QProcess::Running) ::usleep(50);
    const pid_t pid = pid_t(program.processId());
    if (pid > 0) HoldProcess(pid);
    if (pid > 0 && QFileInfo::exists(first)) {
      ++held;
      EXPECT_EQ(MTime(first), Old) << "a file under its name without its time";
      ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral("-moved")));
      ASSERT_TRUE(QFile::link(outside + QStringLiteral("/a"), folder));
    }
    if (pid > 0) ::kill(pid, SIGCONT);
    ASSERT_TRUE(program.waitForFinished(120000));
    for (const char *name : {"/a/one.txt", "/a/two.txt"}) {
      EXPECT_EQ(MTime(outside + QLatin1String(name)), outsideTime) << name;
      EXPECT_EQ(TestEnv::readFile(outside + QLatin1String(name)), "outside") << name;
    }
  }
  EXPECT_GT(held, 0) << "no run could be held after a download";
}

// The folders a restore makes get their backup folders' access lists, the
// default lists that new files there inherit included.
TEST(RestoreE2e, MadeFoldersGetTheAccessListsOfTheirBackupFolders) {
  ASSERT_TRUE(NoDisplay);
  RestoreFixture f;
  const QString copies = f.Bak + QStringLiteral("/src");
  WriteFile(copies + QStringLiteral("/shared/deeper/file.txt"), "shared");
  for (const char *spec : {"u:nobody:rx", "d:u:nobody:rx"}) {
    const TestEnv::RunResult set = TestEnv::run(
        QStringLiteral("setfacl"),
        {QStringLiteral("-m"), QLatin1String(spec), copies + QStringLiteral("/shared/deeper")});
    if (set.exitCode != 0) GTEST_SKIP() << "no access lists here: " << set.err.constData();
  }
  CommonTask(f);
  f.Task.Source = copies;
  const TestEnv::RunResult r = RunProgram(f);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(f).toStdString();
  const QString folder = QStringLiteral("/shared/deeper");
  EXPECT_TRUE(TestEnv::GetfaclView(f.Out + folder).contains("default:user:nobody:r-x"))
      << TestEnv::GetfaclView(f.Out + folder).constData();
  EXPECT_EQ(TestEnv::GetfaclView(f.Out + folder), TestEnv::GetfaclView(copies + folder));
}

// ".gz" backups whose headers name other places or no name at all, and
// headers cut short: the name in a header is taken only when it is one
// plain name; any other file is restored under its own name without
// ".gz", a header cut short is an error, and nothing lands outside the
// target.
TEST(RestoreE2e, GzipHeaderNamesNeverLeadOutOfTheTarget) {
  ASSERT_TRUE(NoDisplay);
  RestoreFixture f;
  const QString copies = f.Bak + QStringLiteral("/src");
  const TestEnv::RunResult packed =
      TestEnv::run(QStringLiteral("gzip"), {QStringLiteral("-cn")}, "the restored bytes");
  ASSERT_EQ(packed.exitCode, 0);
  // The deflate data and trailer of a header without a name.
  const QByteArray body = packed.out.mid(10);
  const auto withName = [&](const QByteArray &Name) {
    return QByteArray::fromHex("1f8b0808") + QByteArray::fromHex("00000000") +
           QByteArray::fromHex("0003") + Name + '\0' + body;
  };
  const QString abs = f.Dir + QStringLiteral("/absolute.txt");
  struct Case {
    const char *file;
    QByteArray header;
    const char *restoredAs;  // nullptr: refused
  };
  const Case cases[] = {
      {"up.txt.gz", withName("../escape.txt"), "up.txt"},
      {"deeper.txt.gz", withName("../../escape.txt"), "deeper.txt"},
      {"abs.txt.gz", withName(QFile::encodeName(abs)), "abs.txt"},
      {"sub.txt.gz", withName("a/b.txt"), "sub.txt"},
      {"dots.txt.gz", withName(".."), "dots.txt"},
      {"dot.txt.gz", withName("."), "dot.txt"},
      {"empty.txt.gz", withName(""), "empty.txt"},
      {"plain.txt.gz", withName("inner.txt"), "inner.txt"},
      // A name too long for a file: an error of its own.
      {"long.txt.gz", withName(QByteArray(5000, 'n')), nullptr},
      {"cut.txt.gz", withName("cut-name.txt").left(14), nullptr},
      {"noend.txt.gz", QByteArray::fromHex("1f8b080800000000000300") + QByteArray(6000, 'm'),
       nullptr},
  };
  for (const Case &c : cases) WriteFile(copies + u'/' + QLatin1String(c.file), c.header);
  CommonTask(f);
  f.Task.Source = copies;
  const TestEnv::RunResult r = RunProgram(f);
  EXPECT_NE(r.exitCode, 0) << TaskLog(f).toStdString();
  QStringList expected;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    if (!c.restoredAs) {
      EXPECT_TRUE(TaskLog(f).contains(QLatin1String(c.file))) << TaskLog(f).toStdString();
      continue;
    }
    expected << QLatin1String(c.restoredAs);
    EXPECT_EQ(TestEnv::readFile(f.Out + u'/' + QLatin1String(c.restoredAs)), "the restored bytes");
  }
  expected.sort();
  EXPECT_EQ(Tree(f.Out), expected);
  // Nothing above the target, nor at the absolute name.
  for (const char *escape : {"/../escape.txt", "/../../escape.txt", "/../a/b.txt"})
    EXPECT_FALSE(QFileInfo::exists(f.Out + QLatin1String(escape))) << escape;
  EXPECT_FALSE(QFileInfo::exists(abs));
}

// Zip archives made by the backup keep DOS attributes and FTP servers keep
// no modes at all: those layouts give back bytes and times.
TEST(RestoreE2e, ArchiveLayouts) {
  {
    SCOPED_TRACE("a zip archive per directory");
    RestoreFixture f;
    MakeTree(f.Src);
    const QString top = ZipPerDirectoryBackup(f);
    ASSERT_FALSE(top.isEmpty()) << Tree(f.Bak).join(u' ').toStdString();
    DamageOut(f);
    CommonTask(f);
    f.Task.RestMode = rlZipPerDir;
    f.Task.Source = top;
    const TestEnv::RunResult r = RunProgram(f);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(f).toStdString();
    ExpectRestored(f, false, false, 1);
  }
  const struct {
    const char *Name;
    qint64 SegmentSize;
    bool Encrypt;
  } archives[] = {{"one archive", 0, false},
                  {"one archive in segments", 65536, false},
                  {"one encrypted archive", 0, true}};
  for (const auto &archive : archives) {
    SCOPED_TRACE(archive.Name);
    RestoreFixture f;
    MakeTree(f.Src);
    ProgramBackup(f, [&archive](TBackupTaskModel &Task) {
      Task.DestMode = 5;
      Task.Compress = true;
      Task.MaxZipSize = archive.SegmentSize;
      if (archive.Encrypt) Encrypted(Task);
    });
    // The archive is named after the source folder (and the date).
    const QStringList written = Tree(f.Bak);
    const QStringList zips = written.filter(QRegularExpression(QStringLiteral("^src.*\\.zip$")));
    ASSERT_EQ(zips.size(), 1) << written.join(u' ').toStdString();
    EXPECT_EQ(written.filter(QRegularExpression(QStringLiteral("\\.z0[12]$"))).size(),
              archive.SegmentSize ? 2 : 0)
        << written.join(u' ').toStdString();
    DamageOut(f);
    CommonTask(f);
    f.Task.RestMode = rlSingleZip;
    f.Task.Source = f.Bak + u'/' + zips.first();
    const TestEnv::RunResult r = RunProgram(f);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(f).toStdString();
    ExpectRestored(f, false, false, 1);
  }
}

namespace {

// The fixture tree backed up by the real program to Server as ".gz" files.
void ProgramFtpBackup(RestoreFixture &F, const PyFtpServer &Server) {
  MakeTree(F.Src);
  ProgramBackup(F, [&Server](TBackupTaskModel &Task) {
    Task.BuFtp = true;
    UseServer(Task.FtpPar, Server);
    Task.Compress = true;
  });
}

// The restore task of the fixture from that backup on Server.
void RestoreFromServerTask(RestoreFixture &F, const PyFtpServer &Server) {
  CommonTask(F);
  F.Task.RsFtp = true;
  UseServer(F.Task.FtpPar, Server);
  F.Task.FtpPar.Directory = QStringLiteral("/backup/src");
}

}  // namespace

TEST(RestoreE2e, FtpBackup) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  RestoreFixture f;
  ProgramFtpBackup(f, server);
  DamageOut(f);
  RestoreFromServerTask(f, server);
  const TestEnv::RunResult r = RunProgram(f);
  EXPECT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(f).toStdString();
  ExpectRestored(f, false, false, 0);
  EXPECT_FALSE(QFileInfo::exists(f.Out + QStringLiteral("/$TimeStamp.cvu")));
}

// A download that fails is no restored file: the counts of the log, the
// mail and the status say how many came, never less (or a wrapped number).
TEST(RestoreE2e, AFailedDownloadCountsOnlyTheFilesThatCame) {
  PyFtpServer server;
  ASSERT_TRUE(server.Running());
  RestoreFixture f;
  ProgramFtpBackup(f, server);
  WriteFile(server.Root() + QStringLiteral("/backup/src/sub/b.bin.gz"), "no gzip stream", Old);
  RestoreFromServerTask(f, server);
  const TestEnv::RunResult r = RunProgram(f);
  EXPECT_EQ(r.exitCode, 4) << r.err.constData() << TaskLog(f).toStdString();
  EXPECT_FALSE(QFileInfo::exists(f.Out + QStringLiteral("/sub/b.bin")));
  EXPECT_TRUE(QFileInfo::exists(f.Out + QStringLiteral("/a.txt")));
  EXPECT_TRUE(
      TaskLog(f).contains(QStringLiteral("  Status: 1 error(s) during restore (3 files restored)")))
      << TaskLog(f).toStdString();
}

TEST(RestoreE2e, ExitCodes) {
  {
    SCOPED_TRACE("2: the chosen destination cannot be made");
    RestoreFixture f;
    WriteFile(f.Bak + QStringLiteral("/a.txt"), "a");
    WriteFile(f.Dir + QStringLiteral("/file"), "not a folder");
    CommonTask(f);
    f.Task.DestDir = f.Dir + QStringLiteral("/file/out");
    EXPECT_EQ(RunProgram(f).exitCode, 2) << TaskLog(f).toStdString();
    EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("  *** Could not create directory")))
        << TaskLog(f).toStdString();
  }
  for (const char *dest : {"restored/here", "%profile%/restored", "<dir>/%perspath%"}) {
    SCOPED_TRACE(std::string("6: the destination cannot be meant: ") + dest);
    RestoreFixture f;
    WriteFile(f.Bak + QStringLiteral("/a.txt"), "a");
    CommonTask(f);
    f.Task.DestDir = QString::fromUtf8(dest).replace(QStringLiteral("<dir>"), f.Dir);
    const QString work = f.Dir + QStringLiteral("/cwd");
    QDir().mkpath(work);
    const QString file = f.Dir + QStringLiteral("/x.rsj");
    ASSERT_TRUE(WriteRestoreTaskFile(file, f.Task));
    const TestEnv::RunResult r =
        TestEnv::run(Program, {QStringLiteral("-restore"), file, QStringLiteral("-prompt:quiet")},
                     {}, 120000, work);
    EXPECT_EQ(r.exitCode, 6) << TaskLog(f).toStdString();
    EXPECT_TRUE(
        QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(f.Dir + QStringLiteral("/%perspath%")));
    EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("  *** Invalid task configuration: ")))
        << TaskLog(f).toStdString();
  }
  {
    SCOPED_TRACE("3: no backup location");
    RestoreFixture f;
    CommonTask(f);
    f.Task.Source = f.Dir + QStringLiteral("/nowhere");
    EXPECT_EQ(RunProgram(f).exitCode, 3);
    EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("  *** Could not find directory: \"") +
                                    f.Task.Source + QStringLiteral(" (S)\"")))
        << TaskLog(f).toStdString();
  }
  {
    SCOPED_TRACE("3: an empty backup (a medium not mounted) restores nothing");
    RestoreFixture f;
    QDir().mkpath(f.Bak);
    WriteFile(f.Out + QStringLiteral("/mine.txt"), "mine");
    CommonTask(f);
    f.Task.SyncMode = true;
    EXPECT_EQ(RunProgram(f).exitCode, 3);
    EXPECT_EQ(Tree(f.Out), QStringList{QStringLiteral("mine.txt")});
    EXPECT_FALSE(TaskLog(f).contains(QStringLiteral("Status: OK"))) << TaskLog(f).toStdString();
  }
  {
    // A scheduled restore whose rule matches nothing raises no alarm; the
    // destination is left as it is, synchronisation included.
    SCOPED_TRACE("0: a readable backup in which the filter matches nothing");
    RestoreFixture f;
    WriteFile(f.Bak + QStringLiteral("/a.txt"), "a");
    WriteFile(f.Out + QStringLiteral("/mine.txt"), "mine");
    CommonTask(f);
    f.Task.SyncMode = true;
    f.Task.Filter.SetMode(fmInclude);
    f.Task.Filter.SetFilter(QStringLiteral("*.nothing"));
    const TestEnv::RunResult r = RunProgram(f);
    EXPECT_EQ(r.exitCode, 0) << TaskLog(f).toStdString();
    EXPECT_EQ(Tree(f.Out), QStringList{QStringLiteral("mine.txt")});
    EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("  ==> No matching files for Restore found!")))
        << TaskLog(f).toStdString();
  }
  {
    SCOPED_TRACE("4: an unreadable archive of a zip backup per directory");
    RestoreFixture f;
    MakeTree(f.Src);
    const QString top = ZipPerDirectoryBackup(f);
    ASSERT_FALSE(top.isEmpty()) << Tree(f.Bak).join(u' ').toStdString();
    const QString damaged = QFileInfo(top).path() + QStringLiteral("/sub/cv.zip");
    ASSERT_TRUE(QFileInfo::exists(damaged)) << Tree(f.Bak).join(u' ').toStdString();
    WriteFile(damaged, "no zip archive at all");
    CommonTask(f);
    f.Task.RestMode = rlZipPerDir;
    f.Task.Source = top;
    EXPECT_EQ(RunProgram(f).exitCode, 4);
    EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/a.txt")), ContentOf("a.txt"));
    EXPECT_FALSE(TaskLog(f).contains(QStringLiteral("Status: OK"))) << TaskLog(f).toStdString();
  }
  {
    SCOPED_TRACE("4: a damaged copy; the user's file stays");
    RestoreFixture f;
    WriteFile(f.Src + QStringLiteral("/a.txt"), QByteArray(100000, 'a'));
    WriteFile(f.Src + QStringLiteral("/b.txt"), "b");
    ProgramBackup(f, [](TBackupTaskModel &Task) { Task.Compress = true; });
    const QString gz = f.Bak + QStringLiteral("/src/a.txt.gz");
    QFile(gz).resize(QFileInfo(gz).size() - 20);
    WriteFile(f.Out + QStringLiteral("/a.txt"), "the user's file", Old.addYears(-5));
    CommonTask(f);
    f.Task.Source = f.Bak + QStringLiteral("/src");
    EXPECT_EQ(RunProgram(f).exitCode, 4);
    EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/a.txt")), "the user's file");
    EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/b.txt")), "b");
    EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("Status: 1 error(s) during restore")))
        << TaskLog(f).toStdString();
  }
}

// Reports go by mail on errors only ("SendMail" on errors): a run that
// restored everything sends none, a failed one a report with its status.
TEST(RestoreE2e, MailReportOnErrors) {
  if (!TestEnv::haveSmtpServer()) GTEST_SKIP() << "python3-aiosmtpd missing";
  TestEnv::SmtpTestServer server({});
  ASSERT_GT(server.Port(), 0);
  const auto withMail = [&server](RestoreFixture &F) {
    CommonTask(F);
    F.Task.MailMode = mmError;
    F.Task.MailData.SMTP = QStringLiteral("127.0.0.1");
    F.Task.MailData.Port = server.Port();
    F.Task.MailData.SecureMode = stNone;
    F.Task.MailData.Sender = QStringLiteral("Restore");
    F.Task.MailData.ReplyTo = QStringLiteral("restore@example.org");
    F.Task.MailData.Recipients = QStringLiteral("admin@example.org");
  };
  {
    RestoreFixture f;
    WriteFile(f.Bak + QStringLiteral("/a.txt"), "a");
    withMail(f);
    EXPECT_EQ(RunProgram(f).exitCode, 0) << TaskLog(f).toStdString();
    EXPECT_TRUE(server.Events(QStringLiteral("message")).isEmpty());
  }
  {
    RestoreFixture f;
    WriteFile(f.Src + QStringLiteral("/a.txt"), QByteArray(100000, 'a'));
    ProgramBackup(f, [](TBackupTaskModel &Task) { Task.Compress = true; });
    const QString gz = f.Bak + QStringLiteral("/src/a.txt.gz");
    QFile(gz).resize(QFileInfo(gz).size() - 20);
    withMail(f);
    f.Task.Source = f.Bak + QStringLiteral("/src");
    EXPECT_EQ(RunProgram(f).exitCode, 4) << TaskLog(f).toStdString();
    const QList<QJsonObject> messages = server.Events(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1);
    const QJsonObject mail =
        TestEnv::parseMail(messages[0].value(QStringLiteral("file")).toString());
    EXPECT_TRUE(mail.value(QStringLiteral("headers"))
                    .toObject()
                    .value(QStringLiteral("Subject"))
                    .toString()
                    .startsWith(QStringLiteral("Corvane: Restore on ")));
    const QString body = QString::fromUtf8(
        TestEnv::partData(mail.value(QStringLiteral("parts")).toArray().first().toObject()));
    EXPECT_TRUE(body.contains(QStringLiteral("Status: 1 error(s) during restore")))
        << body.toStdString();
  }
}

// A service manager's or a person's stop (SIGTERM) ends the run at once with
// its log and exit code 5; the file in transfer is not left behind. The
// server sends a little of the file and then nothing, so the signal always
// comes in the middle of the transfer.
TEST(RestoreE2e, StopSignalCancels) {
  FakeFtpServer server(
      {QStringLiteral("--stall-retr")},
      QStringLiteral(R"({"/backup": ["-rw-r--r-- 1 user group 300000 Mar 04  2021 big.bin"]})"));
  ASSERT_TRUE(server.Running());
  RestoreFixture f;
  CommonTask(f);
  f.Task.RsFtp = true;
  f.Task.FtpPar.Host = QStringLiteral("127.0.0.1");
  f.Task.FtpPar.Port = server.Port();
  f.Task.FtpPar.Username = QStringLiteral("user");
  f.Task.FtpPar.Password = QStringLiteral("secret");
  f.Task.FtpPar.Directory = QStringLiteral("/backup");
  const QString file = f.Dir + QStringLiteral("/x.rsj");
  ASSERT_TRUE(WriteRestoreTaskFile(file, f.Task));
  QProcess program;
  program.start(Program, {QStringLiteral("-restore"), file, QStringLiteral("-prompt:quiet")});
  ASSERT_TRUE(program.waitForStarted());
  // Until the transfer hangs (or the program ended without it: a failure).
  for (int i = 0; i < 3000 && !server.Commands().contains(QStringLiteral("STALLED")) &&
                  program.state() == QProcess::Running;
       ++i)
    QThread::msleep(10);
  ASSERT_TRUE(server.Commands().contains(QStringLiteral("STALLED")))
      << server.Commands().join(u' ').toStdString() << TaskLog(f).toStdString();
  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 5) << program.readAllStandardError().constData();
  EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("Canceled by user"))) << TaskLog(f).toStdString();
  EXPECT_TRUE(Tree(f.Out).filter(QStringLiteral("big")).isEmpty())
      << Tree(f.Out).join(u' ').toStdString();
}

// A restore to the original place with "Synchronize": the backup separated
// by drives maps its drive folder onto the whole drive, yet only the
// folders the backup holds are synchronised. Files the source gained since
// the backup go there; everything beside and above the source (the backup
// itself among it) stays.
TEST(RestoreE2e, SynchronisingTheOriginalPlaceStaysInTheBackupsFolders) {
  RestoreFixture f;
  WriteFile(f.Src + QStringLiteral("/a.txt"), "a");
  WriteFile(f.Src + QStringLiteral("/sub/b.txt"), "b");
  ProgramBackup(f, [](TBackupTaskModel &Task) {
    Task.DestMode = 0;
    Task.DriveId = QStringLiteral("Drv?");
  });
  // Since the backup: a file lost, files and a folder the backup never held.
  QFile::remove(f.Src + QStringLiteral("/a.txt"));
  WriteFile(f.Src + QStringLiteral("/new.txt"), "new");
  WriteFile(f.Src + QStringLiteral("/sub/new.txt"), "new");
  WriteFile(f.Src + QStringLiteral("/later/x.txt"), "new");
  // Beside and above the backed-up folder.
  WriteFile(f.Dir + QStringLiteral("/beside.txt"), "beside");
  WriteFile(f.Dir + QStringLiteral("/other/keep.txt"), "other");
  WriteFile(f.Src + QStringLiteral("2/keep.txt"), "a name that begins the same");
  const QString above = QFileInfo(f.Dir).path() + QStringLiteral("/above-") +
                        QFileInfo(f.Dir).fileName() + QStringLiteral(".txt");
  WriteFile(above, "above");
  const QStringList backup = Tree(f.Bak);

  CommonTask(f);
  f.Task.Origin = true;
  f.Task.DriveId = QStringLiteral("Drv?");
  f.Task.Source = f.Bak;
  f.Task.SyncMode = true;
  const TestEnv::RunResult r = RunProgram(f);
  const QString log = TaskLog(f);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData() << log.toStdString();
  EXPECT_EQ(Tree(f.Src), (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/"),
                                      QStringLiteral("sub/b.txt")}))
      << log.toStdString();
  EXPECT_EQ(TestEnv::readFile(f.Src + QStringLiteral("/a.txt")), "a");
  EXPECT_EQ(TestEnv::readFile(f.Dir + QStringLiteral("/beside.txt")), "beside");
  EXPECT_EQ(TestEnv::readFile(f.Dir + QStringLiteral("/other/keep.txt")), "other");
  EXPECT_EQ(TestEnv::readFile(f.Src + QStringLiteral("2/keep.txt")), "a name that begins the same");
  EXPECT_EQ(TestEnv::readFile(above), "above");
  EXPECT_EQ(Tree(f.Bak), backup);
  EXPECT_TRUE(log.contains(QStringLiteral("File was deleted: \"")) &&
              log.contains(QStringLiteral("/src/later/x.txt\"")))
      << log.toStdString();
  QFile::remove(above);
}

namespace {

QByteArray Bytes(const QString &Path) { return Path.toUtf8(); }  // the fixtures' roots are ASCII

// Qt's own removal of the test folder cannot name these files: the trees
// that hold them go with "rm".
auto RemovesByteTrees(const RestoreFixture &F) {
  return qScopeGuard([&F] { TestEnv::run(QStringLiteral("rm"), {"-rf", F.Src, F.Bak, F.Out}); });
}

std::string Shown(const QMap<QByteArray, QByteArray> &Tree) {
  std::string s;
  for (const QByteArray &name : Tree.keys()) s += name.toHex(' ').toStdString() + " | ";
  return s;
}

// Every file of the fixture came back with its bytes and the bytes of its
// name, or the backup counted it as an error and named it readably.
void ExpectEachRestoredOrReported(const QMap<QByteArray, QByteArray> &Source,
                                  const QMap<QByteArray, QByteArray> &Restored,
                                  const TestEnv::RunResult &Backup, const QString &BackupLog,
                                  bool NamesMustBeText) {
  for (const auto &file : TestEnv::ByteNames) {
    SCOPED_TRACE(file.Name.toHex().toStdString());
    if (Restored.value(file.Name) == Source.value(file.Name) && Restored.contains(file.Name)) {
      continue;
    }
    EXPECT_TRUE(NamesMustBeText) << Shown(Restored);
    EXPECT_NE(Backup.exitCode, 0);
    ASSERT_TRUE(file.Readable);
    // The whole name in the line of an error: after a quote, a blank or a
    // folder, before a quote or the extension of a packed form; or the
    // folder that holds it, where the folder could not be written at all.
    const QString readable = QString::fromUtf8(file.Readable);
    QString names = QRegularExpression::escape(readable) + QStringLiteral("[\".]");
    if (readable.contains(u'/'))
      names += u'|' + QRegularExpression::escape(readable.section(u'/', 0, 0)) +
               QStringLiteral("(\"|\r?$)");
    const QRegularExpression named(QStringLiteral("^ *\\*\\*\\* .*[\" /](") + names + u')',
                                   QRegularExpression::MultilineOption);
    EXPECT_TRUE(BackupLog.contains(named)) << BackupLog.toStdString();
  }
}

}  // namespace

// A backup folder that cannot be read wholly (mode r--: listed, but its
// files cannot be looked at; mode 0: not even listed) is reported, and
// neither the synchronisation nor the clearing of the destination deletes
// the user's files there: their copies in the backup are out of reach.
TEST(RestoreE2e, ABackupFolderThatCannotBeReadDeletesNothing) {
  if (TestEnv::ranAsNobody([](const QString &Fixture) {
        for (const char *mode : {"listed", "closed"}) {
          const QString bak = Fixture + QStringLiteral("/bak-") + QLatin1String(mode);
          WriteFile(bak + QStringLiteral("/a.txt"), "a");
          WriteFile(bak + QStringLiteral("/sub/b.txt"), "b of the backup");
          ::chmod(QFile::encodeName(bak + QStringLiteral("/sub")).constData(),
                  mode[0] == 'l' ? 0444 : 0);
        }
      }))
    return;
  const struct {
    const char *Backup;
    bool Clear;  // else synchronised
    const char *Refusal;
  } cases[] = {
      {"listed", false, "  *** Synchronization skipped"},
      {"closed", true, "are not deleted: the backup could not be read completely"},
      {"listed", true, "are not deleted: the backup could not be read completely"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.Backup) + (c.Clear ? ", cleared first" : ", synchronised"));
    RestoreFixture f;
    WriteFile(f.Out + QStringLiteral("/sub/b.txt"), "b of the user");
    WriteFile(f.Out + QStringLiteral("/sub/own.txt"), "the user's own");
    CommonTask(f);
    f.Task.Source = TestEnv::unprivilegedFixture() + QStringLiteral("/bak-") + c.Backup;
    (c.Clear ? f.Task.ClearDest : f.Task.SyncMode) = true;
    const TestEnv::RunResult r = RunProgram(f);
    EXPECT_EQ(r.exitCode, 4) << r.err.constData() << TaskLog(f).toStdString();
    EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/sub/b.txt")), "b of the user");
    EXPECT_EQ(TestEnv::readFile(f.Out + QStringLiteral("/sub/own.txt")), "the user's own");
    EXPECT_TRUE(TaskLog(f).contains(QStringLiteral("  *** Directory could not be read: \"") +
                                    f.Task.Source + QStringLiteral("/sub")))
        << TaskLog(f).toStdString();
    EXPECT_TRUE(TaskLog(f).contains(QLatin1String(c.Refusal))) << TaskLog(f).toStdString();
  }
}

// Separate files keep every name byte for byte, whatever the form; a zip
// entry's name must be text, so the zip forms count such files as errors.
TEST(RestoreE2e, NamesThatAreNoTextRoundTrip) {
  for (const SeparateForm &form : SeparateForms) {
    SCOPED_TRACE(form.Name);
    RestoreFixture f;
    const auto cleanup = RemovesByteTrees(f);
    const QMap<QByteArray, QByteArray> source = TestEnv::makeByteNameTree(Bytes(f.Src));
    ASSERT_EQ(TestEnv::byteTree(Bytes(f.Src)), source);
    const TestEnv::RunResult backup = ProgramBackupRun(f, [&form](TBackupTaskModel &Task) {
      Task.Compress = form.Compress;
      Task.CompressAsZip = form.Zip;
      if (form.Encrypt) Encrypted(Task);
    });
    const QString backupLog =
        QString::fromUtf8(TestEnv::readFile(f.Dir + QStringLiteral("/backup.log")));
    if (!form.Zip) {
      EXPECT_EQ(backup.exitCode, 0) << backupLog.toStdString();
    }
    CommonTask(f);
    f.Task.Source = f.Bak + QStringLiteral("/src");
    const TestEnv::RunResult r = RunProgram(f);
    const QMap<QByteArray, QByteArray> restored = TestEnv::byteTree(Bytes(f.Out));
    if (!form.Zip) {
      EXPECT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(f).toStdString();
      EXPECT_EQ(restored, source) << Shown(restored);
    }
    ExpectEachRestoredOrReported(source, restored, backup, backupLog, form.Zip);
  }
  {
    SCOPED_TRACE("one archive");
    RestoreFixture f;
    const auto cleanup = RemovesByteTrees(f);
    const QMap<QByteArray, QByteArray> source = TestEnv::makeByteNameTree(Bytes(f.Src));
    const TestEnv::RunResult backup = ProgramBackupRun(f, [](TBackupTaskModel &Task) {
      Task.DestMode = 5;
      Task.Compress = true;
    });
    const QString backupLog =
        QString::fromUtf8(TestEnv::readFile(f.Dir + QStringLiteral("/backup.log")));
    const QStringList zips =
        Tree(f.Bak).filter(QRegularExpression(QStringLiteral("^src.*\\.zip$")));
    ASSERT_EQ(zips.size(), 1) << Tree(f.Bak).join(u' ').toStdString() << backupLog.toStdString();
    CommonTask(f);
    f.Task.RestMode = rlSingleZip;
    f.Task.Source = f.Bak + u'/' + zips.first();
    RunProgram(f);
    ExpectEachRestoredOrReported(source, TestEnv::byteTree(Bytes(f.Out)), backup, backupLog, true);
  }
  {
    SCOPED_TRACE("a source folder of such a name");
    RestoreFixture f;
    const auto cleanup = RemovesByteTrees(f);
    TestEnv::makeByteNameTree(Bytes(f.Src));
    const QString folder = DecodeFileName("dir\xe9");
    f.Src += u'/' + folder;
    const QMap<QByteArray, QByteArray> source = TestEnv::byteTree(EncodeFileName(f.Src));
    ASSERT_EQ(source.size(), 2);
    const TestEnv::RunResult backup = ProgramBackupRun(f);
    EXPECT_EQ(backup.exitCode, 0)
        << TestEnv::readFile(f.Dir + QStringLiteral("/backup.log")).constData();
    CommonTask(f);
    f.Task.Source = f.Bak + u'/' + folder;
    const TestEnv::RunResult r = RunProgram(f);
    EXPECT_EQ(r.exitCode, 0) << TaskLog(f).toStdString();
    EXPECT_EQ(TestEnv::byteTree(Bytes(f.Out)), source) << TaskLog(f).toStdString();
    f.Src.chop(folder.size() + 1);
  }
  {
    SCOPED_TRACE("FTP");
    PyFtpServer server;
    ASSERT_TRUE(server.Running());
    RestoreFixture f;
    const auto cleanup = RemovesByteTrees(f);
    const QMap<QByteArray, QByteArray> source = TestEnv::makeByteNameTree(Bytes(f.Src));
    const TestEnv::RunResult backup = ProgramBackupRun(f, [&server](TBackupTaskModel &Task) {
      Task.BuFtp = true;
      UseServer(Task.FtpPar, server);
      Task.Compress = true;
    });
    const QString backupLog =
        QString::fromUtf8(TestEnv::readFile(f.Dir + QStringLiteral("/backup.log")));
    CommonTask(f);
    f.Task.RsFtp = true;
    UseServer(f.Task.FtpPar, server);
    f.Task.FtpPar.Directory = QStringLiteral("/backup/src");
    RunProgram(f);
    ExpectEachRestoredOrReported(source, TestEnv::byteTree(Bytes(f.Out)), backup, backupLog, true);
  }
}

// A packed backup file whose header cannot be read is a damaged backup: the
// run names it as an error and ends with 4; neither its raw bytes nor
// anything else land under its name, and the good files beside it come back.
TEST(RestoreE2e, DamagedHeaderIsAnErrorNeverAPlainCopy) {
  for (const SeparateForm &form : SeparateForms) {
    if (!form.Compress && !form.Encrypt) continue;  // a plain copy has no header
    RestoreFixture f;
    WriteFile(f.Src + QStringLiteral("/a.txt"), QByteArray(5000, 'a'));
    WriteFile(f.Src + QStringLiteral("/b.txt"), "b");
    ProgramBackup(f, [&form](TBackupTaskModel &Task) {
      Task.Compress = form.Compress;
      Task.CompressAsZip = form.Zip;
      if (form.Encrypt) Encrypted(Task);
    });
    const QStringList packed =
        Tree(f.Bak + QStringLiteral("/src")).filter(QStringLiteral("a.txt."));
    ASSERT_EQ(packed.size(), 1) << Tree(f.Bak).join(u' ').toStdString();
    const QString file = f.Bak + QStringLiteral("/src/") + packed.first();
    const QByteArray intact = TestEnv::readFile(file);
    for (const TestEnv::HeaderDamage &damage : TestEnv::HeaderDamages) {
      SCOPED_TRACE(std::string(form.Name) + ", " + damage.Name);
      QDir(f.Out).removeRecursively();
      WriteFile(file, damage.Damage(intact));
      CommonTask(f);
      f.Task.Source = f.Bak + QStringLiteral("/src");
      const TestEnv::RunResult r = RunProgram(f);
      EXPECT_EQ(r.exitCode, 4) << TaskLog(f).toStdString();
      EXPECT_EQ(Tree(f.Out), QStringList{QStringLiteral("b.txt")}) << TaskLog(f).toStdString();
      const QString log = TaskLog(f);
      EXPECT_TRUE(log.contains(QStringLiteral("Illegal file header")) && log.contains(file))
          << log.toStdString();
      EXPECT_FALSE(log.contains(QStringLiteral("Status: OK"))) << log.toStdString();
      QFile::remove(f.Dir + QStringLiteral("/task.log"));
    }
  }
}

// A restore from a backup on a network share to another share: both are
// used through the folders of their connections (gvfs folders that a gio of
// the test makes), never as "/server/share" on the local disk.
TEST(RestoreE2e, SharesAreUsedThroughTheirConnections) {
  ASSERT_TRUE(NoDisplay);
  RestoreFixture f;
  MakeTree(f.Src);
  ProgramBackup(f);
  const QString runtime = f.Dir + QStringLiteral("/run");
  const QString server = QStringLiteral("cv-test-") + QFileInfo(f.Dir).fileName();
  const QString gvfs = runtime + QStringLiteral("/gvfs/smb-share:server=") + server + ",share=";
  const auto strayCopies = qScopeGuard([&] { QDir(u'/' + server).removeRecursively(); });
  ASSERT_TRUE(QDir().mkpath(runtime + QStringLiteral("/gvfs")));
  ::chmod(QFile::encodeName(runtime).constData(), 0700);
  ASSERT_TRUE(QDir().rename(f.Bak, gvfs + QStringLiteral("bak")));
  const QString bin = f.Dir + QStringLiteral("/bin");
  TestEnv::writeFile(bin + QStringLiteral("/gio"),
                     "#!/bin/sh\n[ \"$1\" = mount ] && [ \"$2\" != -u ] && mkdir -p '" +
                         QFile::encodeName(gvfs) + "out'\nexit 0\n");
  ::chmod(QFile::encodeName(bin + QStringLiteral("/gio")).constData(), 0755);
  CommonTask(f);
  f.Task.Source = QStringLiteral("//") + server + QStringLiteral("/bak/src");
  f.Task.DestDir = QStringLiteral("//") + server + QStringLiteral("/out/restored");
  const QString file = f.Dir + QStringLiteral("/x.rsj");
  ASSERT_TRUE(WriteRestoreTaskFile(file, f.Task));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PATH"), bin + u':' + env.value(QStringLiteral("PATH")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  const TestEnv::RunResult r = TestEnv::runWith(
      env, Program, {QStringLiteral("-restore"), file, QStringLiteral("-prompt:quiet")});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData() << TaskLog(f).toStdString();
  EXPECT_FALSE(QFileInfo::exists(u'/' + server)) << "the share was written on the local disk";
  EXPECT_EQ(TestEnv::readFile(gvfs + QStringLiteral("out/restored/a.txt")), ContentOf("a.txt"))
      << TaskLog(f).toStdString();
}
