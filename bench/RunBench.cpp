// The jobs users run every night, by the real program on task files over
// the full corpus (`Corvane -force TASK.buj`, `-restore TASK.rsj`,
// `-verify TASK.vfj`, with "-hide -prompt:quiet" and no display), each
// beside its best peer measured in the same run, in turn (see
// BenchCorpus.h), first on all cores, then with ours and the peers pinned
// to one core (as `taskset -c N` would: they inherit this process's
// affinity). The rows and their targets (ratio of the wall times):
//   full plain backup keeping modes   vs  cp -a             (<= 0.80; one core <= 1.05)
//   nightly run, nothing changed      vs  rsync -a          (<= 0.70; one core <= 1.00),
//                                         and the destination entries either one writes
//   1 % changed + 100 new files       vs  rsync -a          (<= 0.80)
//   plain restore                     vs  cp -a             (<= 0.90)
//   plain verify                      vs  rsync -a -c -n    (<= 0.90, peak <= 64 MiB)
//   AES-256 zip of the corpus         vs  restic backup     (<= 1.00, all cores), and
//                                         borg create (repokey, lz4) beside it
//   one zip archive                   vs  7z a -tzip -mmt=on (<= 0.50, all cores)
// with the peak resident memory of ours and of each peer (GNU time), ours
// at most 96 MiB, and a run over one large file (CORVANE_BENCH_BIG_MB,
// default 256) that must not take more memory than the corpus. Every
// output is checked, untimed, after each run: a failed check fails the
// run. A peer that is not installed is reported missing.
//
// CORVANE_BENCH_RUNS sets the runs per figure (median, default 3);
// CORVANE_BENCH_PROGRAM the program measured (default: this build's);
// CORVANE_BENCH_CORES picks "all", "one" or both (the default);
// CORVANE_BENCH_CORE the core of the pinned runs (default: the last one
// this process may use); CORVANE_BENCH_PHASES picks rows (a comma list of
// "copy", "nightly", "changed", "restore", "verify", "aes", "zip",
// "memory"; all by default), and adds rows not run by default: "diff" (a
// differential run, nothing changed, beside that update run), "gz"
// (per-file gzip beside gzip -r -6), "zip6" (one zip beside zip -r -6) and
// "aes7z" (AES-256 zip beside 7z -mem=AES256 -mmt=1).
//
// The corpus is the full variant (bench/corpus.bash), built once into
// <build>/bench-corpus-full unless CORVANE_BENCH_CORPUS names one.
#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "BenchCorpus.h"
#include "RestoreTask.h"
#include "VerifyTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The program measured: this build's, or the one CORVANE_BENCH_PROGRAM
// names (another build's, for figures before and after a change).
const QString Program =
    qEnvironmentVariable("CORVANE_BENCH_PROGRAM", QStringLiteral(CV_BINARY_DIR "/bin/Corvane"));
const QString Password = QStringLiteral("bench password 2026");

// The environments: ours with a home of its own and no display; the peers
// with this process's, plus the passwords and private folders of restic
// and borg.
std::vector<QByteArray> gOursEnv, gPeerEnv;

void MakeEnvironments(const QString &Work) {
  const QByteArray h = QFile::encodeName(Work + QStringLiteral("/home"));
  const QByteArray w = QFile::encodeName(Work);
  for (char **e = environ; *e; ++e) {
    const QByteArray v(*e);
    if (!v.startsWith("RESTIC_") && !v.startsWith("BORG_")) gPeerEnv.push_back(v);
    if (v.startsWith("HOME=") || v.startsWith("XDG_") || v.startsWith("DISPLAY=") ||
        v.startsWith("WAYLAND_DISPLAY="))
      continue;
    gOursEnv.push_back(v);
  }
  gOursEnv.push_back("HOME=" + h);
  gOursEnv.push_back("XDG_CONFIG_HOME=" + h + "/.config");
  gOursEnv.push_back("XDG_DATA_HOME=" + h + "/.local/share");
  gOursEnv.push_back("XDG_CACHE_HOME=" + h + "/.cache");
  gOursEnv.push_back("CORVANE_EVENT_LOG=" + h + "/event.log");
  gOursEnv.push_back("CORVANE_POWER_LOG=" + h + "/power.log");
  const QByteArray pwd = Password.toUtf8();
  gPeerEnv.push_back("RESTIC_PASSWORD=" + pwd);
  gPeerEnv.push_back("RESTIC_CACHE_DIR=" + w + "/restic-cache");
  gPeerEnv.push_back("BORG_PASSPHRASE=" + pwd);
  gPeerEnv.push_back("BORG_BASE_DIR=" + w + "/borg-base");
}

QString ReadText(const QString &Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Where GNU time writes a program's peak memory, and the highest peak of
// each program (by its label) since the last Reset.
QString gPeakFile;
QMap<QString, qint64> gPeaks;

// Runs Argv through GNU time as SpawnAndWait does; its peak memory counts
// under Label. GNU time starts it from a small process of its own: a child
// spawned from this (large) process carries this process's resident size
// as its own high-water mark through exec.
bool Spawn(const QString &Label, const QStringList &Argv, const std::vector<QByteArray> &Env,
           const QString &Cwd = QString(), const QString &Out = QString(),
           const QString &Err = QString()) {
  TSpawnOptions options;
  options.env = &Env;
  options.workDir = Cwd;
  options.out = Out;
  options.err = Err;
  options.label = Label;
  QFile::remove(gPeakFile);
  const bool ok = SpawnAndWait(QStringList{QStringLiteral("/usr/bin/time"), QStringLiteral("-f"),
                                           QStringLiteral("%M"), QStringLiteral("-o"), gPeakFile} +
                                   Argv,
                               options);
  QFile peak(gPeakFile);
  const qint64 kib = peak.open(QIODevice::ReadOnly) ? peak.readAll().trimmed().toLongLong() : 0;
  gPeaks[Label] = std::max(gPeaks.value(Label), kib);
  return ok;
}

// What the program says on standard error (a line per run) goes into a
// file of the work folder; its last lines are shown when a run fails.
QString gOursErr;

bool Corvane(const QStringList &Args) {
  QFile::remove(gOursErr);
  if (Spawn(QStringLiteral("Corvane"), QStringList{Program} + Args, gOursEnv, QString(), QString(),
            gOursErr))
    return true;
  std::fprintf(stderr, "%s", ReadText(gOursErr).right(2000).toUtf8().constData());
  return false;
}

bool RunPeerTool(const QString &Label, const QStringList &Argv, const QString &Cwd = QString(),
                 const QString &Out = QString()) {
  return Spawn(Label, Argv, gPeerEnv, Cwd, Out);
}

bool Installed(const QString &Tool) { return !QStandardPaths::findExecutable(Tool).isEmpty(); }

// A task that backs Source up into Dest by Method, keeping modes, owners,
// ACLs and extended attributes, as cp -a and rsync -a do.
QString WriteBackupTask(const QString &Dir, const QString &Name, const QString &Source,
                        const QString &Dest, int Method, bool Compress, int Encrypt) {
  TBackupTaskModel task;
  task.Destination = Dest;
  task.DestMode = Method;
  task.Compress = Compress;
  task.CompressAsZip = false;
  task.NoCompTypes.clear();
  task.Encrypt = Encrypt;
  task.CopyPermissions = true;
  task.CopyAltStreams = true;
  if (Encrypt) {
    task.FixPassword = true;
    task.CryptPwd = Password;
  }
  task.ZipName = QStringLiteral("corpus.zip");
  task.TaskProtMode = 1;
  task.TaskLogName = Dir + QStringLiteral("/") + Name + QStringLiteral(".log");
  TExtensionList entry;
  entry.VPath = entry.SPath = Source;
  task.DirList.push_back(entry);
  const QString file = Dir + QStringLiteral("/") + Name + QStringLiteral(".buj");
  QString error;
  if (!WriteTaskFile(task, file, nullptr, &error))
    std::fprintf(stderr, "task file: %s\n", qPrintable(error));
  return file;
}

QStringList RunArgs(const QString &Task, const QString &Logs) {
  return {QStringLiteral("-force"), Task, QStringLiteral("-hide"), QStringLiteral("-prompt:quiet"),
          QStringLiteral("-logdir:") + Logs};
}

QStringList ToolArgs(const char *Option, const QString &Task) {
  return {QString::fromLatin1(Option), Task, QStringLiteral("-hide"),
          QStringLiteral("-prompt:quiet")};
}

// Trees the runs wrote are set aside, not deleted, until the bench ends.
// On ext4 without a journal a new inode is not taken from those freed in
// the last minutes, and a file system full of just-freed inodes makes
// whichever tool writes next pay a long search for each new file: deleting
// the last run's tree right before the next timed run charged that search
// to ours or to the peer by chance (up to half a second of CPU either way).
// Only when the free space runs short are the trees set aside deleted, untimed.
QString gSpent;
int gSpentTrees = 0;

void RemoveSpent() {
  if (!gSpent.isEmpty()) QDir(gSpent).removeRecursively();
}

void Remove(const QString &Dir) {
  if (!QFileInfo::exists(Dir)) return;
  if (gSpent.isEmpty() || !QDir().mkpath(gSpent)) {
    QDir(Dir).removeRecursively();
    return;
  }
  if (QStorageInfo(gSpent).bytesAvailable() < qint64(8) << 30) RemoveSpent();
  QDir().mkpath(gSpent);
  const QString aside = gSpent + u'/' + QString::number(++gSpentTrees);
  if (!QDir().rename(Dir, aside)) QDir(Dir).removeRecursively();
}

qint64 FileSize(const QString &Path) { return QFileInfo(Path).size(); }

qint64 DirBytes(const QString &Dir) {
  qint64 n = 0;
  QDirIterator it(Dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    n += it.fileInfo().size();
  }
  return n;
}

bool Fail(const QString &Text) {
  std::fprintf(stderr, "check failed: %s\n", qPrintable(Text));
  return false;
}

// Whether the bytes of two files are the same.
bool SameBytes(const QString &A, const QString &B) {
  QFile a(A), b(B);
  if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return false;
  constexpr qint64 Block = 1 << 20;
  for (;;) {
    const QByteArray x = a.read(Block), y = b.read(Block);
    if (x != y) return false;
    if (x.isEmpty()) return true;
  }
}

// Whether the tree below Copy holds what the tree Source holds: the same
// folders and files, each file with the same size, mode and modification
// time (seconds), and with Contents the same bytes.
bool SameTree(const Tree &Source, const QString &Copy, bool Contents) {
  const Tree copy = ScanTree(Copy);
  if (copy.files != Source.files)
    return Fail(QStringLiteral("%1 holds %2 files, not the %3 of %4")
                    .arg(Copy)
                    .arg(copy.files.size())
                    .arg(Source.files.size())
                    .arg(Source.root));
  if (copy.dirs != Source.dirs) return Fail(Copy + QStringLiteral(": other folders"));
  for (const QString &f : Source.files) {
    const QString a = Source.root + u'/' + f, b = Copy + u'/' + f;
    struct stat sa {
    }, sb{};
    if (::lstat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::lstat(QFile::encodeName(b).constData(), &sb) != 0)
      return Fail(b + QStringLiteral(": not there"));
    if (sa.st_size != sb.st_size || sa.st_mode != sb.st_mode ||
        sa.st_mtim.tv_sec != sb.st_mtim.tv_sec)
      return Fail(b + QStringLiteral(": size, mode or time differ"));
    if (Contents && !SameBytes(a, b)) return Fail(b + QStringLiteral(": other bytes"));
  }
  return true;
}

// The number of entries (not folders) an archive lists.
qint64 ZipEntries(const QString &Zip) {
  QProcess p;
  p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), Zip});
  p.waitForFinished(-1);
  qint64 n = 0;
  for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
    if (!line.isEmpty() && !line.endsWith('/')) ++n;
  return n;
}

// The files a job over the corpus takes: those of its tree and the
// corpus's marker, which ScanTree leaves out (a corpus named by
// CORVANE_BENCH_CORPUS may have been made without one).
qint64 CorpusFiles(const Tree &Corpus) {
  return Corpus.files.size() + (QFile::exists(Corpus.root + QStringLiteral("/.complete")) ? 1 : 0);
}

bool ZipHolds(const QString &Zip, const Tree &Source) {
  const qint64 n = ZipEntries(Zip);
  if (n == CorpusFiles(Source)) return true;
  return Fail(QStringLiteral("%1 lists %2 files, not %3").arg(Zip).arg(n).arg(CorpusFiles(Source)));
}

// The status change times of every entry below Root (the root too).
QHash<QString, qint64> ChangeTimes(const QString &Root) {
  QHash<QString, qint64> times;
  const auto add = [&](const QString &Path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(Path).constData(), &st) == 0)
      times.insert(Path, qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
  };
  add(Root);
  QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) add(it.next());
  return times;
}

// The entries below Root that one run of Work changed or made, the first
// few of them named in Names (relative to Root).
qint64 EntriesWritten(const QString &Root, const std::function<bool()> &Work, QStringList &Names) {
  const QHash<QString, qint64> before = ChangeTimes(Root);
  Work();
  const QHash<QString, qint64> after = ChangeTimes(Root);
  qint64 n = 0;
  for (auto it = after.cbegin(); it != after.cend(); ++it)
    if (before.value(it.key(), -1) != it.value() && ++n <= 3) {
      const QString rel = QDir(Root).relativeFilePath(it.key());
      Names << (rel == QStringLiteral(".") ? QStringLiteral("the destination folder") : rel);
    }
  return n;
}

QString MiB(qint64 KiB) { return QString::number(KiB / 1024.0, 'f', 1); }

// The peaks of ours and of the peers since the last clear, and whether
// ours stayed within Limit MiB.
QString PeakText(const QStringList &Peers, int Limit) {
  const qint64 ours = gPeaks.value(QStringLiteral("Corvane"));
  QString s = QStringLiteral("peak MiB: ours %1 (target <= %2 %3)")
                  .arg(MiB(ours))
                  .arg(Limit)
                  .arg(ours > 0 && ours <= qint64(Limit) * 1024 ? QStringLiteral("ok")
                                                                : QStringLiteral("ABOVE TARGET"));
  for (const QString &p : Peers) s += QStringLiteral(", %1 %2").arg(p, MiB(gPeaks.value(p)));
  return s;
}

// The processors this process may use, and pinning it (with the programs
// it starts) to one of them or back to all of them.
cpu_set_t gAllCores;

bool PinTo(int Core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(Core, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

int LastCore() {
  int last = 0;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &gAllCores)) last = c;
  return last;
}

struct TPeerRow {
  QString name;  // as printed, and the label of its peak
  bool installed = true;
  Peer peer;
};

struct TResult {
  QString what, peer, extra;
  Paired figures;
  double target = 0;
  bool missing = false;
};
std::vector<TResult> gResults;

void PrintResult(const TResult &R) {
  if (R.missing) {
    std::printf("%-44s %s: not installed on this machine, no figure\n", qPrintable(R.what),
                qPrintable(R.peer));
    std::fflush(stdout);
    return;
  }
  Line(qPrintable(R.what), R.figures, qPrintable(R.peer), R.target, 0, R.extra);
}

// Measures ours beside every installed peer of a row and keeps (and
// prints) one result per peer; Extra adds to each result's line.
void MeasureRow(const QString &What, int Runs, const Peer &Ours, const std::vector<TPeerRow> &Peers,
                const std::vector<double> &Targets, int MemoryLimit,
                const std::function<QString()> &Extra = {}) {
  gPeaks.clear();
  std::vector<Peer> run;
  QStringList names;
  for (const TPeerRow &p : Peers)
    if (p.installed) {
      run.push_back(p.peer);
      names << p.name;
    }
  const std::vector<Paired> figures =
      run.empty() ? std::vector<Paired>() : MeasureAgainst(Runs, Ours, run, false);
  const QString peaks = PeakText(names, MemoryLimit);
  const QString more = Extra ? Extra() : QString();
  size_t k = 0;
  for (size_t i = 0; i < Peers.size(); ++i) {
    TResult r;
    r.what = What;
    r.peer = Peers[i].name;
    r.target = i < Targets.size() ? Targets[i] : 0;
    r.missing = !Peers[i].installed;
    if (!r.missing) {
      r.figures = figures[k++];
      r.figures.ours.peakKiB = gPeaks.value(QStringLiteral("Corvane"));
      r.figures.peer.peakKiB = gPeaks.value(r.peer);
      r.extra = peaks + (more.isEmpty() ? QString() : QStringLiteral("; ") + more);
    }
    PrintResult(r);
    gResults.push_back(r);
  }
}

// The folders and task files of a bench run.
struct TJobs {
  BenchSetup *bench = nullptr;
  QString w, logs, tasks, ours, peer;
  int runs = 0;
  bool pinned = false;

  QString Path(const char *Name) const { return w + u'/' + QLatin1String(Name); }
  void CleanBoth() const {
    Remove(ours);
    Remove(peer);
  }
  QString What(const char *Row) const {
    return QString::fromLatin1(Row) + (pinned ? QStringLiteral(", one core") : QString());
  }
  double Target(double All, double One) const { return pinned ? One : All; }
};

// Full plain backup into an empty destination, beside cp -a.
void CopyRow(const TJobs &J) {
  const Tree &tree = J.bench->tree;
  const QString task =
      WriteBackupTask(J.tasks, QStringLiteral("plain"), J.bench->corpus, J.ours, 2, false, 0);
  const Peer ours{[&] { Remove(J.ours); }, [&] { return Corvane(RunArgs(task, J.logs)); },
                  [&] { return SameTree(tree, J.ours, true); }};
  const TPeerRow cp{QStringLiteral("cp -a"), true,
                    Peer{[&] { Remove(J.peer); },
                         [&] {
                           return RunPeerTool(QStringLiteral("cp -a"),
                                              {QStringLiteral("cp"), QStringLiteral("-a"),
                                               J.bench->corpus + QStringLiteral("/."), J.peer});
                         },
                         [&] { return SameTree(tree, J.peer, true); }}};
  MeasureRow(J.What("full plain backup keeping modes"), J.runs, ours, {cp}, {J.Target(0.80, 1.05)},
             96);
  J.CleanBoth();
}

QStringList RsyncArgs(const QString &From, const QString &To, const QStringList &More = {}) {
  return QStringList{QStringLiteral("rsync"), QStringLiteral("-a")} + More +
         QStringList{From + u'/', To + u'/'};
}

// The same backup again with nothing changed, beside rsync -a with
// nothing to do; both destinations are complete before the timed runs,
// and the entries each run writes to are counted once.
void NightlyRow(const TJobs &J) {
  const Tree &tree = J.bench->tree;
  const QString &corpus = J.bench->corpus;
  const QString task =
      WriteBackupTask(J.tasks, QStringLiteral("plain"), corpus, J.ours, 2, false, 0);
  J.CleanBoth();
  const auto ours = [&] { return Corvane(RunArgs(task, J.logs)); };
  const auto rsync = [&] {
    return RunPeerTool(QStringLiteral("rsync -a"), RsyncArgs(corpus, J.peer));
  };
  ours();
  rsync();
  // Once each to settle what a first run leaves to the next (folder times).
  ours();
  rsync();
  QStringList oursNames, rsyncNames;
  const qint64 oursWrites = EntriesWritten(J.ours, ours, oursNames);
  const qint64 rsyncWrites = EntriesWritten(J.peer, rsync, rsyncNames);
  const qint64 entries = tree.files.size() + tree.dirs.size() + 1;
  MeasureRow(
      J.What("nightly run, nothing changed"), J.runs,
      Peer{[] {}, ours, [&] { return SameTree(tree, J.ours, false); }},
      {TPeerRow{QStringLiteral("rsync -a"), true,
                Peer{[] {}, rsync, [&] { return SameTree(tree, J.peer, false); }}}},
      {J.Target(0.70, 1.00)}, 96, [&] {
        return QStringLiteral(
                   "destination entries written: ours %1, rsync %2 of %3 (target 0) %4%5")
            .arg(oursWrites)
            .arg(rsyncWrites)
            .arg(entries)
            .arg(oursWrites == 0 ? QStringLiteral("ok") : QStringLiteral("ABOVE TARGET"))
            .arg(oursNames.isEmpty()
                     ? QString()
                     : QStringLiteral(" (ours: %1)").arg(oursNames.join(QStringLiteral(", "))));
      });
  J.CleanBoth();
}

// A night on which 1 % of the files changed and 100 new ones came, beside
// rsync -a: the source is a copy of the corpus (made once, untimed), and
// before each pair of runs the next 1 % of its files grow by a line and
// 100 new files come in a new folder.
void ChangedRow(const TJobs &J) {
  const QString src = J.Path("changing");
  if (!QFileInfo::exists(src + QStringLiteral("/.made"))) {
    Remove(src);
    RunPeer(QStringLiteral("cp"), {QStringLiteral("-a"), J.bench->corpus, src});
    QFile(src + QStringLiteral("/.made")).open(QIODevice::WriteOnly);
  }
  const QString task =
      WriteBackupTask(J.tasks, QStringLiteral("changing"), src, J.ours, 2, false, 0);
  const auto ours = [&] { return Corvane(RunArgs(task, J.logs)); };
  const auto rsync = [&] {
    return RunPeerTool(QStringLiteral("rsync -a"), RsyncArgs(src, J.peer));
  };
  J.CleanBoth();
  ours();
  rsync();
  // Whichever of a pair of runs comes first makes the night's changes.
  static int generation = 0;
  int nights = 0, oursCleans = 0, peerCleans = 0;
  const auto change = [&](int &Cleans) {
    if (++Cleans <= nights) return;
    ++nights;
    ++generation;
    const Tree t = ScanTree(src);
    for (qsizetype i = generation % 100; i < t.files.size(); i += 100) {
      QFile f(src + u'/' + t.files[i]);
      if (f.open(QIODevice::Append)) f.write("changed " + QByteArray::number(generation) + '\n');
    }
    const QString fresh = src + QStringLiteral("/new-%1").arg(generation);
    QDir().mkpath(fresh);
    for (int k = 0; k < 100; ++k) {
      QFile f(fresh + QStringLiteral("/file-%1.txt").arg(k));
      if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(4000 + k, char('a' + k % 26)));
    }
  };
  const auto check = [&](const QString &Copy) { return SameTree(ScanTree(src), Copy, false); };
  MeasureRow(J.What("1 % changed + 100 new files"), J.runs,
             Peer{[&] { change(oursCleans); }, ours, [&] { return check(J.ours); }},
             {TPeerRow{QStringLiteral("rsync -a"), true,
                       Peer{[&] { change(peerCleans); }, rsync, [&] { return check(J.peer); }}}},
             {J.Target(0.80, 0.80)}, 96);
  J.CleanBoth();
}

// The plain backup that restore and verify read: made once by the real
// program, untimed.
QString PlainBackup(const TJobs &J) {
  const QString backup = J.Path("backup"), made = J.Path("backup.made");
  if (QFileInfo::exists(made)) return backup;
  Remove(backup);
  const QString task =
      WriteBackupTask(J.tasks, QStringLiteral("backup"), J.bench->corpus, backup, 2, false, 0);
  if (!Corvane(RunArgs(task, J.logs)) || !SameTree(J.bench->tree, backup, true)) return QString();
  QFile(made).open(QIODevice::WriteOnly);
  return backup;
}

// Whether the run's log (the task's own) says Status: OK with Count files
// of what the run does (the count may have thousands separators).
bool LogSaysOk(const QString &Log, qint64 Count, const char *Done) {
  const QRegularExpression status(
      QStringLiteral("Status: OK \\(([0-9.,' ]+) files %1\\)").arg(QLatin1String(Done)));
  const QRegularExpressionMatch m = status.match(ReadText(Log));
  QString digits = m.captured(1);
  digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
  if (m.hasMatch() && digits.toLongLong() == Count) return true;
  return Fail(QStringLiteral("%1: no \"Status: OK (%2 files %3)\"")
                  .arg(Log)
                  .arg(Count)
                  .arg(QLatin1String(Done)));
}

// The restore of the plain backup into an empty folder, beside cp -a of it.
void RestoreRow(const TJobs &J, const QString &Backup) {
  const Tree &tree = J.bench->tree;
  TRestoreTask task;
  task.Source = Backup;
  task.RestMode = rlSeparate;
  task.DestDir = J.ours;
  task.Overwrite = owAll;
  task.GzUnpack = false;
  task.CopyPermissions = true;
  task.CopyAltStreams = true;
  task.ProtMode = 1;
  task.TaskLogName = J.Path("restore.log");
  const QString file = J.tasks + QStringLiteral("/restore.rsj");
  WriteRestoreTaskFile(file, task);
  const qint64 files = CorpusFiles(tree);
  const Peer ours{[&] {
                    Remove(J.ours);
                    QFile::remove(task.TaskLogName);
                  },
                  [&] { return Corvane(ToolArgs("-restore", file)); },
                  [&] {
                    return LogSaysOk(task.TaskLogName, files, "restored") &&
                           SameTree(tree, J.ours, true);
                  }};
  const TPeerRow cp{QStringLiteral("cp -a"), true,
                    Peer{[&] { Remove(J.peer); },
                         [&] {
                           return RunPeerTool(QStringLiteral("cp -a"),
                                              {QStringLiteral("cp"), QStringLiteral("-a"),
                                               Backup + QStringLiteral("/."), J.peer});
                         },
                         [&] { return SameTree(tree, J.peer, true); }}};
  MeasureRow(J.What("plain restore"), J.runs, ours, {cp}, {J.Target(0.90, 0.90)}, 96);
  J.CleanBoth();
}

// The verify of the plain backup against the corpus, beside rsync's
// compare of every file's checksum (-c) that changes nothing (-n); its
// itemised output must name no file.
void VerifyRow(const TJobs &J, const QString &Backup) {
  TVerifyTask task;
  task.Source = Backup;
  task.VerifyMode = vlSeparate;
  task.Origin = false;
  task.DestDir = J.bench->corpus;
  task.ProtMode = 1;
  task.TaskLogName = J.Path("verify.log");
  const QString file = J.tasks + QStringLiteral("/verify.vfj");
  WriteVerifyTaskFile(file, task);
  const QString out = J.Path("rsync-c.txt");
  const Peer ours{
      [&] { QFile::remove(task.TaskLogName); }, [&] { return Corvane(ToolArgs("-verify", file)); },
      [&] { return LogSaysOk(task.TaskLogName, CorpusFiles(J.bench->tree), "verified"); }};
  const TPeerRow rsync{
      QStringLiteral("rsync -a -c -n"), true,
      Peer{[] {},
           [&] {
             return RunPeerTool(
                 QStringLiteral("rsync -a -c -n"),
                 RsyncArgs(J.bench->corpus, Backup,
                           {QStringLiteral("-c"), QStringLiteral("-n"), QStringLiteral("-i")}),
                 QString(), out);
           },
           [&] {
             for (const QString &line : ReadText(out).split(u'\n'))
               if (line.size() > 1 && line[1] == u'f')
                 return Fail(QStringLiteral("rsync -c finds a difference: ") + line);
             return true;
           }}};
  MeasureRow(J.What("plain verify"), J.runs, ours, {rsync}, {J.Target(0.90, 0.90)}, 64);
}

// A first backup of Corpus into a fresh repository by Tool ("restic
// backup", "borg create"): before each run, untimed, the repository and
// the tool's private folder are removed and the repository made anew.
TPeerRow RepositoryPeer(const QString &Tool, const QStringList &Common, const QStringList &Init,
                        const QStringList &Backup, const QString &Repo, const QString &Private,
                        const QString &Corpus, const std::function<bool(const QString &)> &Holds) {
  const QString name = Tool + u' ' + Backup.first();
  const QStringList init = QStringList{Tool} + Common + Init;
  const QStringList backup = QStringList{Tool} + Common + Backup;
  return TPeerRow{
      name, Installed(Tool),
      Peer{[=] {
             Remove(Repo);
             Remove(Private);
             RunPeerTool(Tool + u' ' + Init.first(), init);
           },
           [=] { return RunPeerTool(name, backup, Corpus); }, [=] { return Holds(Repo); }}};
}

// An AES-256 zip archive of the corpus beside a first backup into a fresh
// encrypted repository of restic (zstd) and of borg (repokey, lz4): each
// repository is made before each run, untimed.
void AesRow(const TJobs &J) {
  const QString &corpus = J.bench->corpus;
  const QString task = WriteBackupTask(J.tasks, QStringLiteral("aes"), corpus, J.ours, 4, true, 3);
  const QString restic = J.Path("restic-repo"), borg = J.Path("borg-repo");
  const qint64 least = J.bench->tree.bytes / 10;
  const auto holds = [least](const QString &Repo) {
    return DirBytes(Repo) > least || Fail(Repo + QStringLiteral(" holds too little"));
  };
  const Peer ours{[&] { Remove(J.ours); }, [&] { return Corvane(RunArgs(task, J.logs)); },
                  [&] { return ZipHolds(J.ours + QStringLiteral("/corpus.zip"), J.bench->tree); }};
  const TPeerRow resticRow =
      RepositoryPeer(QStringLiteral("restic"), {QStringLiteral("-q"), QStringLiteral("-r"), restic},
                     {QStringLiteral("init")}, {QStringLiteral("backup"), QStringLiteral(".")},
                     restic, J.Path("restic-cache"), corpus, holds);
  const TPeerRow borgRow = RepositoryPeer(
      QStringLiteral("borg"), {},
      {QStringLiteral("init"), QStringLiteral("-e"), QStringLiteral("repokey"), borg},
      {QStringLiteral("create"), borg + QStringLiteral("::corpus"), QStringLiteral(".")}, borg,
      J.Path("borg-base"), corpus, holds);
  MeasureRow(J.What("AES-256 zip of the corpus"), J.runs, ours, {resticRow, borgRow},
             {J.Target(1.00, 0), 0}, 96, [&] {
               return QStringLiteral("zip %1 MB")
                   .arg(FileSize(J.ours + QStringLiteral("/corpus.zip")) / 1e6, 0, 'f', 1);
             });
  J.CleanBoth();
  Remove(restic);
  Remove(borg);
}

QString SizeText(qint64 Ours, qint64 Theirs, double Target) {
  const double ratio = double(Ours) / double(Theirs);
  const bool ok = ratio <= Target && ratio >= 2.0 - Target;
  return QStringLiteral("size %1 MB vs %2 MB, ratio %3 (target within %4 %) %5")
      .arg(Ours / 1e6, 0, 'f', 1)
      .arg(Theirs / 1e6, 0, 'f', 1)
      .arg(ratio, 0, 'f', 3)
      .arg((Target - 1.0) * 100, 0, 'f', 0)
      .arg(ok ? QStringLiteral("ok") : QStringLiteral("OUTSIDE TARGET"));
}

// One zip archive of the corpus (Corvane's default level) beside 7-Zip's
// zip on every core (its default level) and, as an extra row, beside
// zip -r -6; the sizes beside each other.
void ZipRow(const TJobs &J, const char *Peer7z, bool Zip6) {
  const QString &corpus = J.bench->corpus;
  const QString task = WriteBackupTask(J.tasks, QStringLiteral("zip"), corpus, J.ours, 4, true, 0);
  const QString ourZip = J.ours + QStringLiteral("/corpus.zip");
  const QString peerZip = J.Path("peer.zip");
  const Peer ours{[&] { Remove(J.ours); }, [&] { return Corvane(RunArgs(task, J.logs)); },
                  [&] { return ZipHolds(ourZip, J.bench->tree); }};
  const QString name = Zip6 ? QStringLiteral("zip -r -6") : QString::fromLatin1(Peer7z);
  const QStringList argv = Zip6 ? QStringList{QStringLiteral("zip"),
                                              QStringLiteral("-r"),
                                              QStringLiteral("-6"),
                                              QStringLiteral("-q"),
                                              peerZip,
                                              QStringLiteral(".")}
                                : QStringList{QStringLiteral("7z"),      QStringLiteral("a"),
                                              QStringLiteral("-bd"),     QStringLiteral("-bso0"),
                                              QStringLiteral("-bsp0"),   QStringLiteral("-tzip"),
                                              QStringLiteral("-mmt=on"), peerZip,
                                              QStringLiteral(".")};
  const TPeerRow peer{
      name, true,
      ::Peer{[&] { QFile::remove(peerZip); }, [&] { return RunPeerTool(name, argv, corpus); },
             [&] { return ZipHolds(peerZip, J.bench->tree); }}};
  MeasureRow(J.What("one zip archive"), J.runs, ours, {peer},
             {Zip6 ? J.Target(1.00, 1.00) : J.Target(0.50, 0)}, 96,
             [&] { return SizeText(FileSize(ourZip), FileSize(peerZip), 1.02); });
  J.CleanBoth();
  QFile::remove(peerZip);
}

}  // namespace

namespace {

// The extra rows of the old table, run only when asked for by name: a
// differential run with nothing changed beside that update run, per-file
// gzip beside gzip -r -6 (in place, on a fresh copy made untimed), and
// AES-256 zip beside 7-Zip on one thread.
void ExtraRows(const TJobs &J, const std::function<bool(const char *)> &Want) {
  const QString &corpus = J.bench->corpus;
  if (Want("diff")) {
    const QString plain =
        WriteBackupTask(J.tasks, QStringLiteral("plain"), corpus, J.ours, 2, false, 0);
    J.CleanBoth();
    QStringList full = RunArgs(plain, J.logs), differential = RunArgs(plain, J.logs);
    full << QStringLiteral("-mode:full");
    differential << QStringLiteral("-mode:differential") << QStringLiteral("-backupdir:diff");
    Corvane(full);
    gPeaks.clear();
    const Paired p = MeasurePaired(
        J.runs, [] {}, [&] { return Corvane(differential); }, [] {},
        [&] { return Corvane(RunArgs(plain, J.logs)); }, false);
    TResult r{J.What("differential run, nothing changed"), QStringLiteral("the update run"),
              QString(), p, 1.10};
    PrintResult(r);
    gResults.push_back(r);
    J.CleanBoth();
  }
  if (Want("gz")) {
    const QString gz = WriteBackupTask(J.tasks, QStringLiteral("gzip"), corpus, J.ours, 2, true, 0);
    MeasureRow(
        J.What("per-file gzip"), J.runs,
        Peer{[&] { Remove(J.ours); }, [&] { return Corvane(RunArgs(gz, J.logs)); }},
        {TPeerRow{QStringLiteral("gzip -r -6"), true,
                  Peer{[&] {
                         Remove(J.peer);
                         RunPeer(QStringLiteral("cp"),
                                 {QStringLiteral("-a"), corpus + QStringLiteral("/."), J.peer});
                       },
                       [&] {
                         return RunPeerTool(QStringLiteral("gzip -r -6"),
                                            {QStringLiteral("gzip"), QStringLiteral("-r"),
                                             QStringLiteral("-6"), QStringLiteral("-q"), J.peer});
                       }}}},
        {J.Target(1.00, 1.00)}, 96);
    J.CleanBoth();
  }
  if (Want("zip6")) ZipRow(J, nullptr, true);
  if (Want("aes7z")) {
    const QString aes = WriteBackupTask(J.tasks, QStringLiteral("aes"), corpus, J.ours, 4, true, 3);
    const QString peerAes = J.Path("peer-aes.zip");
    MeasureRow(J.What("one AES-256 zip archive"), J.runs,
               Peer{[&] { Remove(J.ours); }, [&] { return Corvane(RunArgs(aes, J.logs)); }},
               {TPeerRow{QStringLiteral("7z -mem=AES256 -mmt=1"), true,
                         Peer{[&] { QFile::remove(peerAes); },
                              [&] {
                                return RunPeerTool(
                                    QStringLiteral("7z -mem=AES256 -mmt=1"),
                                    {QStringLiteral("7z"), QStringLiteral("a"),
                                     QStringLiteral("-bd"), QStringLiteral("-bso0"),
                                     QStringLiteral("-bsp0"), QStringLiteral("-tzip"),
                                     QStringLiteral("-mem=AES256"), QStringLiteral("-mmt=1"),
                                     QStringLiteral("-p") + Password, peerAes, QStringLiteral(".")},
                                    corpus);
                              }}}},
               {J.Target(1.00, 1.00)}, 96);
    J.CleanBoth();
    QFile::remove(peerAes);
  }
}

// The peak memory of a plain and of an AES zip run over one large file
// (made from the corpus): it must not grow with the file's size.
void MemoryRow(const TJobs &J) {
  const int given = qEnvironmentVariableIntValue("CORVANE_BENCH_BIG_MB");
  const int bigMb = qMax(16, given ? given : 256);
  const QString bigDir = J.Path("big");
  QDir().mkpath(bigDir);
  {
    QFile big(bigDir + QStringLiteral("/big.bin"));
    big.open(QIODevice::WriteOnly);
    qint64 written = 0;
    for (const QString &f : J.bench->tree.files) {
      QFile part(J.bench->corpus + u'/' + f);
      if (!part.open(QIODevice::ReadOnly)) continue;
      written += big.write(part.readAll());
      if (written >= qint64(bigMb) * 1000000) break;
    }
  }
  qint64 peaks[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const QString task = WriteBackupTask(J.tasks, QStringLiteral("big"), bigDir, J.ours,
                                         i == 0 ? 2 : 4, i == 1, i == 1 ? 3 : 0);
    gPeaks.clear();
    Corvane(RunArgs(task, J.logs));
    peaks[i] = gPeaks.value(QStringLiteral("Corvane"));
    Remove(J.ours);
  }
  Remove(bigDir);
  qint64 corpusPeak = 0;
  for (const TResult &r : gResults) corpusPeak = std::max(corpusPeak, r.figures.ours.peakKiB);
  const qint64 most = std::max(peaks[0], peaks[1]);
  std::printf(
      "one %d MB file: peak MiB plain %s, AES zip %s; over the corpus at most %s (target "
      "<= 96, not growing with the file) %s\n",
      bigMb, qPrintable(MiB(peaks[0])), qPrintable(MiB(peaks[1])), qPrintable(MiB(corpusPeak)),
      most <= 96 * 1024 && most <= corpusPeak + 16 * 1024 ? "ok" : "ABOVE TARGET");
  std::fflush(stdout);
}

void RunRows(const TJobs &J, const std::function<bool(const char *)> &Want) {
  if (Want("copy")) CopyRow(J);
  if (Want("nightly")) NightlyRow(J);
  if (Want("changed")) ChangedRow(J);
  if (Want("restore") || Want("verify")) {
    const QString backup = PlainBackup(J);
    if (backup.isEmpty()) {
      std::fprintf(stderr, "RunBench: the plain backup for restore and verify failed\n");
    } else {
      if (Want("restore")) RestoreRow(J, backup);
      if (Want("verify")) VerifyRow(J, backup);
    }
  }
  if (Want("aes")) AesRow(J);
  if (Want("zip")) ZipRow(J, "7z a -tzip -mmt=on", false);
  ExtraRows(J, Want);
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  for (const char *tool : {"/usr/bin/time"})
    if (!QFileInfo(QString::fromLatin1(tool)).isExecutable()) {
      std::fprintf(stderr, "RunBench: GNU time (%s) is missing\n", tool);
      return 1;
    }
  if (!QFileInfo(Program).isExecutable()) {
    std::fprintf(stderr, "RunBench: %s is not built\n", qPrintable(Program));
    return 1;
  }
  BenchSetup bench;
  if (!SetUpBench("RunBench", QStringLiteral("full"), bench)) return 1;
  TJobs jobs;
  jobs.bench = &bench;
  jobs.w = bench.Path();
  jobs.runs = bench.runs;
  jobs.logs = jobs.Path("logs");
  jobs.tasks = jobs.Path("tasks");
  jobs.ours = jobs.Path("ours");
  jobs.peer = jobs.Path("peer");
  QDir().mkpath(jobs.w + QStringLiteral("/home/.config"));
  QDir().mkpath(jobs.tasks);
  MakeEnvironments(jobs.w);
  gPeakFile = jobs.Path("peak.txt");
  gOursErr = jobs.Path("corvane-stderr.txt");
  gSpent = jobs.Path("spent");
  sched_getaffinity(0, sizeof gAllCores, &gAllCores);
  const int core = qEnvironmentVariableIsSet("CORVANE_BENCH_CORE")
                       ? qEnvironmentVariableIntValue("CORVANE_BENCH_CORE")
                       : LastCore();
  const auto want = BenchPhases("copy,nightly,changed,restore,verify,aes,zip,memory");
  const QStringList cores = qEnvironmentVariable("CORVANE_BENCH_CORES", QStringLiteral("all,one"))
                                .split(u',', Qt::SkipEmptyParts);
  for (const char *tool : {"rsync", "7z", "unzip", "restic", "borg"})
    if (!Installed(QString::fromLatin1(tool)))
      std::printf("peer %s: not installed on this machine\n", tool);
  if (cores.contains(QStringLiteral("all"))) {
    std::printf("\n-- all cores (%s)\n", qPrintable(MachineLine()));
    RunRows(jobs, want);
    if (want("memory")) MemoryRow(jobs);
  }
  if (cores.contains(QStringLiteral("one"))) {
    if (!PinTo(core)) {
      std::fprintf(stderr, "RunBench: cannot pin to core %d\n", core);
      return 1;
    }
    jobs.pinned = true;
    std::printf("\n-- pinned to core %d, as taskset -c %d (%s)\n", core, core,
                qPrintable(MachineLine()));
    RunRows(jobs, want);
    sched_setaffinity(0, sizeof gAllCores, &gAllCores);
  }
  RemoveSpent();
  std::printf(
      "\nSummary (%s on task files; peers measured in this run, in turn; medians of %d runs; one "
      "core: core %d; %s):\n",
      qPrintable(Program), jobs.runs, core, qPrintable(MachineLine()));
  for (const TResult &r : gResults) PrintResult(r);
  return 0;
}
