// Backups whose copies run several at once, ahead of the file the job
// finishes next: the same destination, sources, counts and log as the job
// that copies one file at a time, for every form and option that changes
// what a copy or a folder's end does; and what a cancel and a pause do to
// the copies in flight.

#include "EngineFixture.h"

#include "ConsoleProgress.h"
#include "ExtendedAttributes.h"
#include "FakeInteraction.h"
#include "FileUtils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

const QDateTime Old(QDate(2022, 5, 6), QTime(7, 8, 9));

void SetTimeNs(const QString &Path, qint64 Sec, long Nsec) {
  const struct timespec times[2] = {{Sec, 0}, {Sec, Nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, AT_SYMLINK_NOFOLLOW),
            0)
      << Path.toStdString();
}

// Folders of one file and of many, files of every size class (empty, a few
// bytes, several blocks, more than one kernel copy chunk), a read-only file,
// a hidden one, one with the system attribute, an empty folder, and names
// that differ only in case; times with nanoseconds, folders' times too.
// The same bytes, modes and times each time it is made.
void MakeSource(const QString &Src) {
  const qint64 base = Old.toSecsSinceEpoch();
  int n = 0;
  const auto file = [&](const QString &Name, qsizetype Size) {
    const QString path = Src + u'/' + Name;
    QByteArray data(Size, char('a' + n % 26));
    for (qsizetype k = 0; k < Size; k += 61) data[k] = char(n * 7 + k);
    TestEnv::writeFile(path, data);
    SetTimeNs(path, base + 3600 * n, 1000L * n + 7);
    ++n;
  };
  for (int i = 0; i < 40; ++i)
    file(QStringLiteral("many/f%1.dat").arg(i, 2, 10, QChar('0')), i % 10 == 0   ? 0
                                                                   : i % 10 == 9 ? 300000 + i
                                                                                 : 50 * i + 3);
  file(QStringLiteral("one/only.txt"), 12);
  file(QStringLiteral("deep/a/b/c/leaf.txt"), 5);
  file(QStringLiteral("deep/a/b/side.txt"), 400);
  for (int i = 0; i < 12; ++i) file(QStringLiteral("deep/a/f%1.txt").arg(i), 100 + i);
  file(QStringLiteral("big/large.bin"), (9 << 20) + 123);
  file(QStringLiteral("attrs/readonly.txt"), 20);
  ::chmod(QFile::encodeName(Src + QStringLiteral("/attrs/readonly.txt")).constData(), 0444);
  file(QStringLiteral("attrs/.hidden"), 21);
  file(QStringLiteral("attrs/system.txt"), 22);
  SetXattr(Src + QStringLiteral("/attrs/system.txt"), AttribXattrName, "0x00000024", false);
  for (int i = 0; i < 10; ++i) file(QStringLiteral("attrs/n%1.txt").arg(i), 30 + i);
  // Next to each other, and large enough to be in flight still when the
  // second comes up.
  file(QStringLiteral("case/TWIN.txt"), 300031);
  file(QStringLiteral("case/Twin.txt"), 300032);
  for (int i = 0; i < 9; ++i) file(QStringLiteral("case/c%1.txt").arg(i), 40 + i);
  QDir().mkpath(Src + QStringLiteral("/empty"));
  // Folders last, deepest first: their files changed their times.
  int d = 0;
  QStringList dirs;
  for (QDirIterator it(Src, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
       it.hasNext();)
    dirs << it.next();
  std::sort(dirs.begin(), dirs.end(), [](const QString &a, const QString &b) { return a > b; });
  for (const QString &dir : dirs) {
    ++d;
    SetTimeNs(dir, base - 86400 * d, 500L * d);
  }
}

struct Entry {
  QByteArray Hash;  // of the contents; "dir" for a folder
  qint64 Sec = 0;
  long Nsec = 0;
  mode_t Mode = 0;
  QByteArray Attrib;  // the attribute xattr, where there is one
  bool operator==(const Entry &) const = default;
};

void PrintTo(const Entry &E, std::ostream *Os) {
  *Os << E.Hash.left(8).toStdString() << " " << E.Sec << "." << E.Nsec << " " << std::oct << E.Mode
      << std::dec << " [" << E.Attrib.toStdString() << "]";
}

// Every entry below Dir with what a backup must carry over (and, for the
// sources, what a backup may change: the attribute xattr).
std::map<QString, Entry> Snapshot(const QString &Dir) {
  std::map<QString, Entry> out;
  QDirIterator it(Dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    Entry e;
    e.Hash =
        S_ISDIR(st.st_mode)
            ? QByteArray("dir")
            : QCryptographicHash::hash(TestEnv::readFile(path), QCryptographicHash::Sha1).toHex();
    e.Sec = st.st_mtim.tv_sec;
    e.Nsec = st.st_mtim.tv_nsec;
    e.Mode = st.st_mode;
    GetXattr(path, AttribXattrName, false, e.Attrib);
    out[QDir(Dir).relativeFilePath(path)] = e;
  }
  return out;
}

// The files of the "Copied:" lines of a log, in their order.
QStringList CopiedLines(const QString &Log) {
  QStringList lines;
  static const QRegularExpression line(QStringLiteral("Copied(?: and verified)?: \"([^\"]+)\""));
  for (auto m = line.globalMatch(Log); m.hasNext();) lines << m.next().captured(1);
  return lines;
}

// A progress display that watches the job as each file comes up: how many
// copies were in flight at most, and a hook for the test.
class TWatch : public TConsoleProgress {
 public:
  explicit TWatch(QIODevice *Out) : TConsoleProgress(Out) {}
  void UpdatePrompt(TSourceSelection ASource, const QString &AHint, const QString &APrompt,
                    qint64 ASize) override {
    TConsoleProgress::UpdatePrompt(ASource, AHint, APrompt, ASize);
    if (ASource != ssFile || !Job) return;
    MaxInFlight = std::max<qsizetype>(MaxInFlight, Job->CopiesInFlight());
    ++Files;
    if (OnFile) OnFile(Files);
  }
  TBackupJob *Job = nullptr;
  qsizetype MaxInFlight = 0;
  int Files = 0;
  std::function<void(int)> OnFile;
};

struct TRun {
  TBackupCounters Counters;
  QString Log;
  qsizetype MaxInFlight = 0;
  TBuStatus Status = bsOK;
};

// One backup of Src into Dest with the log mode given (3, the detailed log,
// copies one file at a time); Setup changes the task first. With Ui the run
// may ask (Prompt).
TRun Backup(const QString &Dir, const QString &Src, const QString &Dest, int LogMode,
            const std::function<void(TBackupTaskModel &)> &Setup,
            const std::function<void(TWatch &, TBackupJob &)> &Hook = {},
            UserInteraction *Ui = nullptr) {
  EngineFixture f(LogMode);
  f.Dir = Dir;
  f.LogFile = Dest + QStringLiteral(".log");
  QFile::remove(f.LogFile);
  f.Log.OpenLogFile(LogMode, f.LogFile, false);
  f.Log.InitLog(QStringLiteral("Data backup"));
  if (Setup) Setup(f.Task);
  f.Entry.SPath = Src;
  QBuffer console;
  console.open(QIODevice::WriteOnly);
  TWatch watch(&console);
  f.Job = std::make_unique<TBackupJob>(f.Task, f.Log, &watch, Ui);
  TBackupJob &job = *f.Job;
  job.Settings.MaxWaitTime = 0;
  job.Settings.TempDir = Dir;
  job.BaseDir = Dest;
  job.SourceType = GetFileSystem(Src);
  job.TargetType = GetFileSystem(Dest);
  QDir().mkpath(Dest);
  job.CurDir = Dest;
  watch.Job = &job;
  if (Hook) Hook(watch, job);
  TRun r;
  job.BackupDirectory({.SrcBase = Src,
                       .DestBase = Dest,
                       .Prompt = Ui != nullptr,
                       .Counters = &r.Counters,
                       .Entry = &f.Entry});
  EXPECT_EQ(job.CopiesInFlight(), 0);
  r.Status = job.BuStatus;
  f.Job.reset();
  r.Log = f.LogText();
  r.MaxInFlight = watch.MaxInFlight;
  return r;
}

// The number of files below Dir.
int FileCount(const QString &Dir) {
  int n = 0;
  for (QDirIterator it(Dir, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
       it.hasNext(); it.next())
    ++n;
  return n;
}

struct Variant {
  const char *Name;
  std::function<void(TBackupTaskModel &)> Setup;
};

}  // namespace

// Each variant backs up two identical sources, once one file at a time and
// once with copies ahead; then, after changes to the sources, once more
// over the first copies (files replaced, new ones in old folders).
TEST(CopyAhead, SameResultsAsOneAtATime) {
  const std::vector<Variant> variants = {
      {"plain", [](TBackupTaskModel &) {}},
      {"gzip", [](TBackupTaskModel &T) { T.Compress = true; }},
      {"zip each",
       [](TBackupTaskModel &T) {
         T.Compress = true;
         T.CompressAsZip = true;
       }},
      {"verify", [](TBackupTaskModel &T) { T.Verify = true; }},
      {"lower case names", [](TBackupTaskModel &T) { T.FnMode = tcLower; }},
      {"empty folders removed", [](TBackupTaskModel &T) { T.EmptyDirs = true; }},
      {"archive bits reset", [](TBackupTaskModel &T) { T.ArchBit = true; }},
      {"archive bit not copied", [](TBackupTaskModel &T) { T.NoArchive = true; }},
      {"no attributes", [](TBackupTaskModel &T) { T.CopyNoAttributes = true; }},
      {"permissions and streams",
       [](TBackupTaskModel &T) {
         T.CopyPermissions = true;
         T.CopyAltStreams = true;
       }},
  };
  for (const Variant &v : variants) {
    SCOPED_TRACE(v.Name);
    const QString dir = TestEnv::makeTempDir(QStringLiteral("ahead"));
    UseJobTestSettings(dir);
    QString src[2], dest[2];
    TRun runs[2][2];
    for (int k = 0; k < 2; ++k) {
      src[k] = dir + QStringLiteral("/src%1").arg(k);
      dest[k] = dir + QStringLiteral("/dest%1").arg(k);
      MakeSource(src[k]);
    }
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        // Changed files, a new file in a folder the first run made, a new
        // folder.
        for (const QString &s : src) {
          TestEnv::writeFile(s + QStringLiteral("/many/f05.dat"), "changed");
          SetTimeNs(s + QStringLiteral("/many/f05.dat"), Old.toSecsSinceEpoch() + 3600 * 200, 9);
          TestEnv::writeFile(s + QStringLiteral("/many/f99.dat"), "new");
          SetTimeNs(s + QStringLiteral("/many/f99.dat"), Old.toSecsSinceEpoch() + 98, 8);
          TestEnv::writeFile(s + QStringLiteral("/fresh/x.txt"), "fresh");
          SetTimeNs(s + QStringLiteral("/fresh/x.txt"), Old.toSecsSinceEpoch() + 97, 7);
          for (const char *d : {"/many", "/fresh", ""})
            SetTimeNs(s + QLatin1String(d), Old.toSecsSinceEpoch() - 5, 5);
        }
      }
      for (int k = 0; k < 2; ++k)
        runs[pass][k] = Backup(dir, src[k], dest[k], k == 0 ? 3 : 2, v.Setup);
      SCOPED_TRACE(pass);
      const TRun &one = runs[pass][0], &ahead = runs[pass][1];
      EXPECT_EQ(one.MaxInFlight, 0);
      if (pass == 0) {
        EXPECT_GT(ahead.MaxInFlight, 1) << "no copies ran ahead";
      }
      EXPECT_EQ(ahead.Counters.ErrCount, 0) << ahead.Log.toStdString();
      EXPECT_EQ(ahead.Counters.CopiedCount, one.Counters.CopiedCount);
      EXPECT_EQ(ahead.Counters.CopiedBytes, one.Counters.CopiedBytes);
      EXPECT_EQ(ahead.Counters.FoundCount, one.Counters.FoundCount);
      EXPECT_EQ(ahead.Counters.ErrCount, one.Counters.ErrCount);
      EXPECT_EQ(ahead.Counters.WarnCount, one.Counters.WarnCount);
      EXPECT_EQ(CopiedLines(ahead.Log), CopiedLines(one.Log));
      EXPECT_EQ(CopiedLines(ahead.Log).size(), ahead.Counters.CopiedCount);
      EXPECT_EQ(Snapshot(dest[1]), Snapshot(dest[0]));
      EXPECT_EQ(Snapshot(src[1]), Snapshot(src[0]));
    }
    EXPECT_EQ(runs[0][1].Counters.CopiedCount, 80);
    EXPECT_EQ(runs[1][1].Counters.CopiedCount, 3);
  }
}

// The destination of a plain backup with copies ahead has the sources'
// bytes and times, the folders' times to the nanosecond too.
TEST(CopyAhead, FilesAndFoldersKeepTheirTimes) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("ahead"));
  UseJobTestSettings(dir);
  const QString src = dir + QStringLiteral("/src"), dest = dir + QStringLiteral("/dest");
  MakeSource(src);
  const TRun r = Backup(dir, src, dest, 2, {});
  EXPECT_GT(r.MaxInFlight, 1);
  std::map<QString, Entry> want = Snapshot(src), got = Snapshot(dest);
  for (auto &[name, e] : want) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(got.count(name));
    EXPECT_EQ(got[name].Hash, e.Hash);
    EXPECT_EQ(got[name].Sec, e.Sec);
    EXPECT_EQ(got[name].Nsec, e.Nsec);
    // A read-only source gives a read-only copy.
    EXPECT_EQ(got[name].Mode & 0200, e.Mode & 0200);
  }
  EXPECT_EQ(got.size(), want.size());
}

// A stop in the middle leaves no temporary file and no half file: every
// file there is complete, and the log and the counts name exactly the
// files that are there.
TEST(CopyAhead, CancelLeavesOnlyCompleteFilesAndSaysWhich) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("ahead"));
  UseJobTestSettings(dir);
  const QString src = dir + QStringLiteral("/src"), dest = dir + QStringLiteral("/dest");
  MakeSource(src);
  const TRun r = Backup(dir, src, dest, 2, {}, [&dest](TWatch &W, TBackupJob &Job) {
    W.OnFile = [&Job, &dest](int Files) {
      if (Files != 30) return;
      // The stop comes once a copy stands: the walk may be far ahead of the
      // copies, and the stop falls between those that stand and those in
      // flight.
      QElapsedTimer waited;
      waited.start();
      while (FileCount(dest) == 0 && waited.elapsed() < 30000) QThread::msleep(2);
      Job.Control().RequestCancel(false);
    };
  });
  EXPECT_GT(r.MaxInFlight, 1);
  const std::map<QString, Entry> want = Snapshot(src), got = Snapshot(dest);
  QStringList files;
  for (const auto &[name, e] : got) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(want.count(name)) << "a temporary or stray file";
    if (e.Hash == "dir") continue;
    EXPECT_EQ(e.Hash, want.at(name).Hash);
    EXPECT_EQ(e.Sec, want.at(name).Sec);
    files << name;
  }
  ASSERT_LT(files.size(), FileCount(src)) << "the stop came too late to show anything";
  EXPECT_GT(files.size(), 0);
  QStringList copied = CopiedLines(r.Log);
  EXPECT_EQ(copied.size(), r.Counters.CopiedCount);
  copied.sort();
  files.sort();
  EXPECT_EQ(copied, files);
}

// A pause holds the copies started ahead too: while it lasts no copy is
// completed, and after it the run goes on to the end.
TEST(CopyAhead, PauseHoldsTheCopiesInFlight) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("ahead"));
  UseJobTestSettings(dir);
  const QString src = dir + QStringLiteral("/src"), dest = dir + QStringLiteral("/dest");
  MakeSource(src);
  const auto files = [&] {
    int n = 0;
    for (const auto &[name, e] : Snapshot(dest)) n += e.Hash != "dir";
    return n;
  };
  std::atomic<bool> paused{false};
  std::atomic<int> held{-1};
  std::thread watcher;
  const TRun r = Backup(dir, src, dest, 2, {}, [&](TWatch &W, TBackupJob &Job) {
    W.OnFile = [&, job = &Job](int Files) {
      if (Files != 20) return;
      job->Control().RequestPause(true);
      paused = true;
      watcher = std::thread([&, job] {
        // What was past its last block when the pause came is done soon.
        QThread::msleep(200);
        held = files();
        for (int i = 0; i < 30; ++i) {
          if (files() != held) {
            held = -2;
            break;
          }
          QThread::msleep(10);
        }
        job->Control().RequestPause(false);
      });
    };
  });
  watcher.join();
  ASSERT_TRUE(paused);
  EXPECT_GE(held, 0) << "a copy was completed during the pause";
  EXPECT_LT(held, FileCount(src));
  EXPECT_EQ(r.Counters.CopiedCount, FileCount(src)) << r.Log.toStdString();
  EXPECT_EQ(r.Counters.ErrCount, 0);
  EXPECT_EQ(files(), FileCount(src));
}

// ---- A full destination ------------------------------------------------------------------
//
// The child part runs in its own user and mount namespace (the parent starts
// this program again under "unshare -rm") and backs up onto a 1 MiB tmpfs.

namespace {

constexpr char FullEnv[] = "CV_AHEAD_FULL_DIR";

// The files below Dir with their contents' hashes.
std::map<QString, QString> Files(const QString &Dir) {
  std::map<QString, QString> out;
  for (const auto &[name, e] : Snapshot(Dir))
    if (e.Hash != "dir") out[name] = QString::fromLatin1(e.Hash.left(12));
  return out;
}

}  // namespace

TEST(CopyAhead, FullMediumChild) {
  const QByteArray target = qgetenv(FullEnv);
  if (target.isEmpty()) GTEST_SKIP() << "runs only inside the namespace the parent test makes";
  const QString dir = QString::fromLocal8Bit(target);
  UseJobTestSettings(dir);
  const QString mnt = dir + QStringLiteral("/mnt");
  QDir().mkpath(mnt);
  ASSERT_EQ(::mount("none", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=1m"), 0)
      << strerror(errno);
  const QString src = dir + QStringLiteral("/src");
  for (int i = 0; i < 60; ++i) {
    QByteArray data(40000 + i, char('a' + i % 26));
    for (int k = 0; k < data.size(); k += 101) data[k] = char(i + k);
    TestEnv::writeFile(src + QStringLiteral("/%1/f%2.dat").arg(i % 2).arg(i, 2, 10, QChar('0')),
                       data);
  }
  const std::map<QString, QString> all = Files(src);

  // Unattended: the run stops, and what is there is complete and said.
  {
    const QString dest = mnt + QStringLiteral("/quiet");
    const TRun r = Backup(dir, src, dest, 2, {});
    EXPECT_GT(r.MaxInFlight, 1);
    EXPECT_EQ(r.Status, bsFull);
    EXPECT_TRUE(r.Log.contains(QStringLiteral("Canceled because of full destination volume")))
        << r.Log.toStdString();
    const std::map<QString, QString> there = Files(dest);
    EXPECT_GT(there.size(), 0u);
    EXPECT_LT(there.size(), all.size());
    QStringList copied = CopiedLines(r.Log), names;
    for (const auto &[name, hash] : there) {
      EXPECT_EQ(hash, all.count(name) ? all.at(name) : QString()) << name.toStdString();
      names << name;
    }
    copied.sort();
    EXPECT_EQ(copied, names);
    EXPECT_EQ(r.Counters.CopiedCount, int(there.size()));
    QDir(dest).removeRecursively();
  }

  // Asked for a new medium each time (the old one taken out): every file is
  // on one of them, once, and said once.
  {
    const QString dest = mnt + QStringLiteral("/prompt");
    std::vector<std::map<QString, QString>> media;
    FakeInteraction ui;
    ui.OnRetryMedium = [&](const QString &) {
      if (media.size() > 20) return false;
      media.push_back(Files(dest));
      for (const auto &[name, hash] : media.back()) QFile::remove(dest + u'/' + name);
      return true;
    };
    const TRun r = Backup(dir, src, dest, 2, {}, {}, &ui);
    media.push_back(Files(dest));
    EXPECT_EQ(r.Status, bsOK) << r.Log.toStdString();
    // About 2.4 MB on media of 1 MiB: each medium is asked for once.
    EXPECT_GE(media.size(), 3u);
    EXPECT_LE(media.size(), 4u);
    std::map<QString, QString> seen;
    for (const auto &medium : media) {
      for (const auto &[name, hash] : medium) {
        EXPECT_FALSE(seen.count(name)) << name.toStdString() << " is on two media";
        seen[name] = hash;
      }
    }
    EXPECT_EQ(seen, all);
    QStringList copied = CopiedLines(r.Log);
    EXPECT_EQ(copied.size(), int(all.size()));
    copied.removeDuplicates();
    EXPECT_EQ(copied.size(), int(all.size()));
    EXPECT_EQ(r.Counters.CopiedCount, int(all.size()));
  }
  ::umount(QFile::encodeName(mnt).constData());
}

TEST(CopyAhead, FullMediumStopsOrChangesCleanly) {
  if (!qgetenv(FullEnv).isEmpty()) GTEST_SKIP() << "the child part";
  if (!TestEnv::haveProgram(QStringLiteral("unshare")))
    GTEST_SKIP() << "no unshare program to make a mount namespace";
  const TestEnv::RunResult probe =
      TestEnv::run(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
  if (probe.exitCode != 0)
    GTEST_SKIP() << "this machine does not allow user and mount namespaces: "
                 << probe.err.toStdString();
  const QString dir = TestEnv::makeTempDir(QStringLiteral("ahead-full"));
  qputenv(FullEnv, QFile::encodeName(dir));
  const TestEnv::RunResult r = TestEnv::run(
      QStringLiteral("unshare"), {QStringLiteral("-rm"), QCoreApplication::applicationFilePath(),
                                  QStringLiteral("--gtest_filter=CopyAhead.FullMediumChild")});
  qunsetenv(FullEnv);
  EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test")) << r.out.toStdString();
}
