// The real program's differential and incremental runs pick every file
// that changed, however it was changed, and no run writes to the sources:
// the archive bits live in the user's archive-state store. A damaged, a
// locked and an unusable store are reported, and no changed file is
// skipped for them.

#include "ArchiveState.h"
#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "CvUtils.h"
#include "MainProgramE2e.h"
#include "PathUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Relative path -> content of every file below Root (no folders, no time stamp).
QMap<QString, QByteArray> FilesBelow(const QString &Root) {
  return TestEnv::filesBelow(Root, {QStringLiteral("$TimeStamp.cvu")});
}

QByteArray Native(const QString &Path) { return QFile::encodeName(Path); }

void SetTime(const QString &Path, time_t Sec, long Nsec) {
  const timespec times[2] = {{Sec, Nsec}, {Sec, Nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Native(Path).constData(), times, 0), 0) << Path.toStdString();
}

timespec MTime(const QString &Path) {
  struct stat st {};
  EXPECT_EQ(::stat(Native(Path).constData(), &st), 0);
  return st.st_mtim;
}

// Writes Data into the existing file Path without replacing it (same inode),
// as an editor that saves in place does.
void RewriteInPlace(const QString &Path, const QByteArray &Data) {
  const int fd = ::open(Native(Path).constData(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0) << Path.toStdString();
  ASSERT_EQ(::write(fd, Data.constData(), size_t(Data.size())), Data.size());
  ::close(fd);
}

// What a run must leave alone on every entry of a source tree: its change
// time (any write of data or metadata moves it), its modes, times and size,
// and its extended attributes.
QMap<QString, QString> SourceState(const QString &Root) {
  QMap<QString, QString> state;
  QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  QStringList paths{Root};
  while (it.hasNext()) paths << it.next();
  for (const QString &path : paths) {
    const QByteArray p = Native(path);
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0) {
      state.insert(path, QStringLiteral("gone"));
      continue;
    }
    QString text = QStringLiteral("ctime %1.%2 mtime %3.%4 mode %5 size %6 ino %7")
                       .arg(st.st_ctim.tv_sec)
                       .arg(st.st_ctim.tv_nsec)
                       .arg(st.st_mtim.tv_sec)
                       .arg(st.st_mtim.tv_nsec)
                       .arg(st.st_mode, 0, 8)
                       .arg(st.st_size)
                       .arg(st.st_ino);
    char names[4096];
    const ssize_t n = ::llistxattr(p.constData(), names, sizeof names);
    for (ssize_t at = 0; n > 0 && at < n; at += ssize_t(strlen(names + at)) + 1) {
      char value[1024];
      const ssize_t v = ::lgetxattr(p.constData(), names + at, value, sizeof value);
      text += QStringLiteral(" %1=%2").arg(
          QString::fromUtf8(names + at),
          QString::fromLatin1(QByteArray(value, int(qMax(v, ssize_t(0)))).toHex()));
    }
    state.insert(path, text);
  }
  return state;
}

QString StoreFile() {
  return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Corvane6/ArchiveState.db");
}

struct Fixture {
  explicit Fixture(int DestMode = 1) {
    Dir = TestEnv::makeTempDir(QStringLiteral("arch"));
    Src = Dir + QStringLiteral("/data/Docs");
    Dest = Dir + QStringLiteral("/backup");
    Logs = Dir + QStringLiteral("/logs");
    TaskFile = Dir + QStringLiteral("/task.buj");
    Task.Destination = Dest;
    Task.DestMode = DestMode;
    TExtensionList entry;
    entry.VPath = entry.SPath = Src;
    entry.Selected = true;
    Task.DirList.push_back(entry);
    Task.TaskProtMode = 2;
    Task.TaskLogName = QStringLiteral("task.log");
  }

  void Put(const QString &Rel, const QByteArray &Data) {
    TestEnv::writeFile(Src + u'/' + Rel, Data);
  }

  void Save() {
    QString error;
    ASSERT_TRUE(WriteTaskFile(Task, TaskFile, nullptr, &error)) << error.toStdString();
  }

  // One run; the sources must come out of it exactly as they went in.
  TestEnv::RunResult Run(const QStringList &Extra) {
    const QMap<QString, QString> before = SourceState(Src);
    QStringList args{QStringLiteral("-force"), TaskFile, QStringLiteral("-hide"),
                     QStringLiteral("-prompt:quiet"), QStringLiteral("-logdir:") + Logs};
    args << Extra;
    const TestEnv::RunResult r = TestEnv::run(Program, args);
    EXPECT_EQ(SourceState(Src), before)
        << "a run changed the sources: " << Extra.join(u' ').toStdString();
    return r;
  }

  // A run into the folder Folder of the destination; the files it holds,
  // relative to the source.
  QMap<QString, QByteArray> RunInto(const QString &Mode, const QString &Folder, int ExitCode = 0) {
    const TestEnv::RunResult r =
        Run({QStringLiteral("-mode:") + Mode, QStringLiteral("-backupdir:") + Folder});
    EXPECT_EQ(r.exitCode, ExitCode)
        << Mode.toStdString() << ' ' << r.err.constData() << LogText().toStdString();
    const QString drive = DriveOfPath(Src);
    const QString below = QDir::cleanPath(MakeRelativePath(AddTrailingDelimiter(drive), Src));
    return FilesBelow(Dest + u'/' + Folder + u'/' + below);
  }

  QString LogText() const {
    return QString::fromUtf8(TestEnv::readFile(Logs + QStringLiteral("/task.log")));
  }

  // The current content of the files Rels of the source.
  QMap<QString, QByteArray> Current(const QStringList &Rels) const {
    QMap<QString, QByteArray> files;
    for (const QString &rel : Rels) files.insert(rel, TestEnv::readFile(Src + u'/' + rel));
    return files;
  }

  QString Dir, Src, Dest, Logs, TaskFile;
  TBackupTaskModel Task;
};

}  // namespace

// Each way a user's programs change a file, one after the other: every
// differential run holds exactly the files changed since the full one, the
// incremental runs those changed since the run before, byte for byte.
TEST(ArchiveBitE2e, EveryWayOfChangingAFileIsBackedUp) {
  ASSERT_TRUE(NoDisplay);
  Fixture f;
  const time_t old = 1500000000;
  for (const char *name : {"keep.txt", "same-size.txt", "in-place.txt", "set-back.txt",
                           "renamed-over.txt", "copied-over.txt", "sub/keep too.txt"}) {
    f.Put(name, QByteArray(name) + " original\n");
    SetTime(f.Src + u'/' + name, old, 123456789);
  }
  // Files outside the source, as old as the ones inside and as long.
  const QString outside = f.Dir + QStringLiteral("/elsewhere");
  TestEnv::writeFile(outside + QStringLiteral("/renamed-over.txt"), "RENAMED-OVER.TXT original\n");
  TestEnv::writeFile(outside + QStringLiteral("/new-name.txt"), "moved in\n");
  TestEnv::writeFile(outside + QStringLiteral("/copied-over.txt"), "COPIED-OVER.TXT original\n");
  for (const char *name : {"renamed-over.txt", "new-name.txt", "copied-over.txt"})
    SetTime(outside + u'/' + name, old, 123456789);
  // An older program kept a cleared archive bit in an xattr on this source:
  // it says nothing about the file's content and must stay as it is.
  const bool xattrs = ::setxattr(Native(f.Src + QStringLiteral("/in-place.txt")).constData(),
                                 "user.cv.attrib", "0x00000000", 10, 0) == 0;
  f.Save();

  const QMap<QString, QByteArray> full = f.RunInto(QStringLiteral("full"), QStringLiteral("full"));
  EXPECT_EQ(full.keys(),
            (QStringList{"copied-over.txt", "in-place.txt", "keep.txt", "renamed-over.txt",
                         "same-size.txt", "set-back.txt", "sub/keep too.txt"}));
  EXPECT_TRUE(f.RunInto(QStringLiteral("differential"), QStringLiteral("nothing")).isEmpty())
      << f.LogText().toStdString();

  struct Change {
    const char *name;
    std::function<void()> apply;
    QStringList changed;  // the files it changes, at their new paths
  };
  const QString src = f.Src;
  const std::vector<Change> changes = {
      {"same size, time in the past",
       [&] {
         RewriteInPlace(src + "/same-size.txt", "SAME-SIZE.TXT original\n");
         SetTime(src + "/same-size.txt", old - 86400, 0);
       },
       {"same-size.txt"}},
      {"rewritten in place",
       [&] { RewriteInPlace(src + "/in-place.txt", "edited\n"); },
       {"in-place.txt"}},
      {"time set back, new size",
       [&] {
         RewriteInPlace(src + "/set-back.txt", "longer than it was before\n");
         SetTime(src + "/set-back.txt", old, 123456789);
       },
       {"set-back.txt"}},
      {"renamed in",
       [&] {
         ASSERT_EQ(::rename(Native(outside + "/renamed-over.txt").constData(),
                            Native(src + "/renamed-over.txt").constData()),
                   0);
         ASSERT_EQ(::rename(Native(outside + "/new-name.txt").constData(),
                            Native(src + "/sub/new-name.txt").constData()),
                   0);
       },
       {"renamed-over.txt", "sub/new-name.txt"}},
      {"replaced by cp -p",
       [&] {
         ASSERT_EQ(
             TestEnv::run("cp", {"-p", outside + "/copied-over.txt", src + "/copied-over.txt"})
                 .exitCode,
             0);
       },
       {"copied-over.txt"}},
  };
  QStringList sinceFull;
  int round = 0;
  for (const Change &c : changes) {
    SCOPED_TRACE(c.name);
    const timespec before = MTime(src + u'/' + c.changed.first());
    c.apply();
    if (QString(c.name) == QLatin1String("replaced by cp -p")) {
      // Nothing but the change time tells this one: same size, same time.
      const timespec after = MTime(src + "/copied-over.txt");
      EXPECT_EQ(after.tv_sec, before.tv_sec);
      EXPECT_EQ(after.tv_nsec, before.tv_nsec);
    }
    sinceFull << c.changed;
    const QString folder = QStringLiteral("diff%1").arg(++round);
    EXPECT_EQ(f.RunInto(QStringLiteral("differential"), folder), f.Current(sinceFull))
        << f.LogText().toStdString();
  }

  // The first incremental run holds all of it; the next one only what
  // changed after it, and so does a differential run after that.
  EXPECT_EQ(f.RunInto(QStringLiteral("incremental"), QStringLiteral("incr1")),
            f.Current(sinceFull));
  RewriteInPlace(src + "/keep.txt", "changed at last\n");
  EXPECT_EQ(f.RunInto(QStringLiteral("incremental"), QStringLiteral("incr2")),
            f.Current({"keep.txt"}));
  EXPECT_TRUE(f.RunInto(QStringLiteral("incremental"), QStringLiteral("incr3")).isEmpty());
  RewriteInPlace(src + "/sub/keep too.txt", "and this one\n");
  EXPECT_EQ(f.RunInto(QStringLiteral("differential"), QStringLiteral("diff-last")),
            f.Current({"sub/keep too.txt"}));

  if (xattrs) {
    char value[32] = {};
    EXPECT_EQ(::getxattr(Native(src + "/in-place.txt").constData(), "user.cv.attrib", value,
                         sizeof value),
              10);
    EXPECT_STREQ(value, "0x00000000");
  }
}

// A file written while it is being copied keeps its archive bit: its copy
// may hold what it was before, so the next run takes it again.
TEST(ArchiveBitE2e, FileChangedDuringItsCopyStaysChanged) {
  Fixture f;
  const QByteArray before(256 * 1024, 'o');
  f.Put("big.dat", before);
  f.Put("small.txt", "small\n");
  f.Save();
  ASSERT_EQ(f.RunInto(QStringLiteral("full"), QStringLiteral("full")).size(), 2);
  f.Task.MaxRate = 128;  // kB/s: the copy of big.dat takes a while
  f.Save();

  RewriteInPlace(f.Src + QStringLiteral("/big.dat"), QByteArray(256 * 1024, 'n'));
  QProcess run;
  run.start(Program, {QStringLiteral("-force"), f.TaskFile, QStringLiteral("-hide"),
                      QStringLiteral("-prompt:quiet"), QStringLiteral("-logdir:") + f.Logs,
                      QStringLiteral("-mode:incremental"), QStringLiteral("-backupdir:i1")});
  ASSERT_TRUE(run.waitForStarted());
  // While the program holds the source open to copy it, the source changes.
  const QString big = f.Src + QStringLiteral("/big.dat");
  const QString fds = QStringLiteral("/proc/%1/fd").arg(run.processId());
  bool underWay = false;
  for (int i = 0; i < 20000 && !underWay && !run.waitForFinished(0); ++i) {
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System))
      underWay = underWay || QFile::symLinkTarget(fds + u'/' + fd) == big;
    if (!underWay) QThread::msleep(1);
  }
  ASSERT_TRUE(underWay) << "the copy was not seen";
  f.Put("big.dat", QByteArray(256 * 1024, 'm') + "longer");
  ASSERT_TRUE(run.waitForFinished(60000));
  // Whether the copy itself noticed the change (and the run failed) depends
  // on when it happened; either way the file must be taken again.
  f.Task.MaxRate = 0;
  f.Save();
  EXPECT_EQ(f.RunInto(QStringLiteral("differential"), QStringLiteral("d1")), f.Current({"big.dat"}))
      << f.LogText().toStdString();
}

// Every method, with "Reset archive bit" on and off, leaves the sources'
// data, metadata and xattrs as they were (Fixture::Run compares them).
TEST(ArchiveBitE2e, NoMethodWritesToTheSources) {
  for (int mode : {0, 1, 2, 3, 4, 6}) {
    for (bool reset : {false, true}) {
      SCOPED_TRACE(testing::Message() << "method " << mode << " reset " << reset);
      Fixture f(mode);
      // Resetting: the sources' archive bits, and those of the copies.
      f.Task.UseArch = f.Task.ArchBit = f.Task.NoArchive = reset;
      f.Task.Compress = mode >= 4;
      f.Put("a.txt", "alpha\n");
      f.Put("sub/b.dat", QByteArray(70000, 'b'));
      f.Put(".hidden", "hidden");
      ::setxattr(Native(f.Src + QStringLiteral("/a.txt")).constData(), "user.cv.attrib",
                 "0x00000020", 10, 0);
      ::setxattr(Native(f.Src + QStringLiteral("/sub/b.dat")).constData(), "user.note", "kept", 4,
                 0);
      f.Save();
      const TestEnv::RunResult r = f.Run({});
      EXPECT_EQ(r.exitCode, 0) << r.err.constData() << f.LogText().toStdString();
      if (reset) {
        // The bits went to the store: a differential run finds nothing.
        const TestEnv::RunResult d = f.Run({"-mode:differential", "-backupdir:d"});
        EXPECT_EQ(d.exitCode, 0) << f.LogText().toStdString();
        EXPECT_TRUE(f.LogText().contains(QStringLiteral("No files copied")))
            << f.LogText().toStdString();
      }
    }
  }
}

// A damaged store is set aside and rebuilt, one that another program holds
// locked is read as "everything changed": either way the run says so and
// copies every file. A store that cannot be opened at all stops the
// program before it does anything.
TEST(ArchiveBitE2e, DamagedLockedAndUnusableStores) {
  Fixture f;
  f.Put("a.txt", "alpha\n");
  f.Put("sub/b.txt", "beta\n");
  f.Save();
  const QStringList all{"a.txt", "sub/b.txt"};
  ASSERT_EQ(f.RunInto(QStringLiteral("full"), QStringLiteral("full")), f.Current(all));
  ASSERT_TRUE(f.RunInto(QStringLiteral("differential"), QStringLiteral("d0")).isEmpty());

  const QString store = StoreFile();
  ASSERT_TRUE(QFileInfo::exists(store));
  {
    QFile damage(store);
    ASSERT_TRUE(damage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damage.write(QByteArray(8192, '\x5a'));
  }
  QFile::remove(store + QStringLiteral("-wal"));
  QFile::remove(store + QStringLiteral("-shm"));
  EXPECT_EQ(f.RunInto(QStringLiteral("differential"), QStringLiteral("d1")), f.Current(all));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("was damaged"))) << f.LogText().toStdString();
  EXPECT_TRUE(QFileInfo::exists(store + QStringLiteral(".damaged")));
  // The rebuilt store works: a full run resets, the next differential finds nothing.
  ASSERT_EQ(f.RunInto(QStringLiteral("full"), QStringLiteral("full2")), f.Current(all));
  EXPECT_TRUE(f.RunInto(QStringLiteral("differential"), QStringLiteral("d2")).isEmpty());

  {
    // Another program holds the database with an exclusive lock.
    QProcess holder;
    holder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, sys\n"
                                 "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                 "c.execute('PRAGMA locking_mode=EXCLUSIVE')\n"
                                 "c.execute('BEGIN EXCLUSIVE')\n"
                                 "print('locked', flush=True)\n"
                                 "sys.stdin.read()\n"),
                  store});
    ASSERT_TRUE(holder.waitForReadyRead(20000)) << holder.readAllStandardError().constData();
    ASSERT_TRUE(holder.readAllStandardOutput().startsWith("locked"));
    EXPECT_EQ(f.RunInto(QStringLiteral("differential"), QStringLiteral("d3")), f.Current(all));
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("is locked by another program")))
        << f.LogText().toStdString();
    // An incremental run copies everything too, but cannot reset: not OK.
    TestEnv::writeFile(f.Src + QStringLiteral("/a.txt"), "changed under the lock\n");
    const TestEnv::RunResult r =
        f.Run({QStringLiteral("-mode:incremental"), QStringLiteral("-backupdir:i1")});
    EXPECT_NE(r.exitCode, 0) << f.LogText().toStdString();
    EXPECT_EQ(FilesBelow(f.Dest + QStringLiteral("/i1")).size(), 2) << f.LogText().toStdString();
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(20000));
  }
  // The file changed under the lock was not recorded as backed up: the
  // next differential run still finds it.
  EXPECT_EQ(f.RunInto(QStringLiteral("differential"), QStringLiteral("d4")), f.Current({"a.txt"}));

  // A store that cannot be made: the program ends at once with exit code 6.
  QFile::remove(store);
  QFile::remove(store + QStringLiteral("-wal"));
  QFile::remove(store + QStringLiteral("-shm"));
  ASSERT_TRUE(QDir().mkpath(store + QStringLiteral("/in-the-way")));
  const TestEnv::RunResult r =
      f.Run({QStringLiteral("-mode:differential"), QStringLiteral("-backupdir:d5")});
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("cannot be opened")))
      << r.err.constData();
  EXPECT_FALSE(QFileInfo::exists(f.Dest + QStringLiteral("/d5")));
  QDir(store).removeRecursively();
}

// The store keeps only what is there: once a folder of the source is gone
// (deleted, or renamed, its files then backed up as new under the new
// name), the next complete run forgets the records of all that was in it,
// at any depth; a folder the task no longer backs up keeps its records.
TEST(ArchiveBitE2e, RecordsOfFoldersThatWentAreForgotten) {
  ASSERT_TRUE(NoDisplay);
  Fixture f;
  for (const char *name : {"a.txt", "old/x.txt", "old/deeper/y.txt", "kept/k.txt"})
    f.Put(name, QByteArray(name) + "\n");
  f.Save();
  EXPECT_EQ(f.RunInto(QStringLiteral("full"), QStringLiteral("f1")).keys(),
            (QStringList{"a.txt", "kept/k.txt", "old/deeper/y.txt", "old/x.txt"}));
  const auto recorded = [&](const QString &Folder) {
    ArchiveStateStore store(StoreFile());
    QStringList names = store.FolderRecords(f.Src + u'/' + Folder).keys();
    names.sort();
    return names;
  };
  // (A folder is recorded with its files.)
  ASSERT_EQ(recorded("old"), (QStringList{"deeper", "x.txt"}));
  ASSERT_EQ(recorded("old/deeper"), QStringList{"y.txt"});

  ASSERT_TRUE(QDir().rename(f.Src + "/old", f.Src + "/new"));
  f.Task.DirList[0].SubDirList.Add(f.Src + "/kept/");
  f.Save();
  EXPECT_EQ(f.RunInto(QStringLiteral("full"), QStringLiteral("f2")).keys(),
            (QStringList{"a.txt", "new/deeper/y.txt", "new/x.txt"}))
      << f.LogText().toStdString();
  EXPECT_EQ(recorded("old"), QStringList());
  EXPECT_EQ(recorded("old/deeper"), QStringList());
  EXPECT_EQ(recorded("new"), (QStringList{"deeper", "x.txt"}));
  EXPECT_EQ(recorded("new/deeper"), QStringList{"y.txt"});
  EXPECT_EQ(recorded("kept"), QStringList{"k.txt"});
  EXPECT_FALSE(recorded("").contains("old"));
  EXPECT_TRUE(recorded("").contains("new"));
}
