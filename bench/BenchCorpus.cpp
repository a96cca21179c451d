/*
 * Finds or builds a folder of test files, lists it, and times work done on it, with one printed
 * verdict for each comparison. SetUpBench leads from the corpus folder through its file list to a
 * work folder. Timed work passes through RunOnce, which reports failure as negative seconds:
 * Measure gives up at the first such run, while MeasureAgainst drops that round and goes on.
 * SpawnAndWait starts programs and reaps them, and that reaping brings their CPU time into the
 * difference RunOnce takes.
 */
#include "BenchCorpus.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

QString CorpusDir(const QString &Variant) {
  const QString given = qEnvironmentVariable("CORVANE_BENCH_CORPUS");
  // A folder named by the variable is taken as it stands: it is not built, its marker is not
  // looked for, and Variant plays no part.
  if (!given.isEmpty()) return given;
  const QString dir = QStringLiteral(CV_BINARY_DIR "/bench-corpus-") + Variant;
  // The marker is made as the last step of a build, so a folder without it counts as half built:
  // it is removed and built from the start.
  if (!QFile::exists(dir + QStringLiteral("/.complete"))) {
    QDir(dir).removeRecursively();
    std::printf("building the %s corpus in %s ...\n", qPrintable(Variant), qPrintable(dir));
    // Flushed now because the wait below has no time limit, and the notice should show before it.
    std::fflush(stdout);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"),
            {QStringLiteral(CV_SOURCE_DIR "/bench/corpus.bash"), dir, Variant});
    p.waitForFinished(-1);
    if (p.exitCode() != 0) return QString();
    QFile marker(dir + QStringLiteral("/.complete"));
    marker.open(QIODevice::WriteOnly);
  }
  return dir;
}

Tree ScanTree(const QString &Root) {
  Tree t;
  t.root = Root;
  const QDir base(Root);
  QDirIterator it(Root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    // Asked before isDir and size, which follow a link: a link to a folder would otherwise be
    // listed as a folder, and a link to a file would add its target's size.
    if (info.isSymLink()) continue;
    const QString rel = base.relativeFilePath(path);
    if (info.isDir()) {
      t.dirs << rel;
    } else if (rel != QStringLiteral(".complete")) {
      t.files << rel;
      t.bytes += info.size();
    }
  }
  // Makes the order independent of how the file system lists its entries. A path sorts before any
  // longer path that begins with it ("a" before "a/b"), so folders can be created in list order.
  t.dirs.sort();
  t.files.sort();
  return t;
}

int BenchRuns() {
  // Unset, unreadable as a number, zero and negative all lead to 3, since the Qt call gives 0 for
  // text it cannot convert.
  const int runs = qEnvironmentVariableIntValue("CORVANE_BENCH_RUNS");
  return runs > 0 ? runs : 3;
}

std::function<bool(const char *)> BenchPhases(const char *Default) {
  // Default serves only when the variable is unset; set but empty, it gives an empty list and no
  // phase is wanted. Names are not trimmed: "tree, gz" holds " gz", which does not match "gz".
  const QStringList phases =
      qEnvironmentVariable("CORVANE_BENCH_PHASES", QString::fromLatin1(Default))
          .split(QLatin1Char(','), Qt::SkipEmptyParts);
  return [phases](const char *Phase) { return phases.contains(QLatin1String(Phase)); };
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
  return CPU_COUNT(&set);
}

QString MachineLine() {
  QFile f(QStringLiteral("/proc/loadavg"));
  QString load;
  if (f.open(QIODevice::ReadOnly)) {
    // The first three fields are the load averages over 1, 5 and 15 minutes. If the file cannot be
    // read, load stays empty and the core counts are still given.
    const QList<QByteArray> parts = f.readAll().split(' ');
    if (parts.size() >= 3) load = QString::fromLatin1(parts[0] + ' ' + parts[1] + ' ' + parts[2]);
  }
  return QStringLiteral("cores: %1 usable of %2; load average %3")
      .arg(UsableCores())
      .arg(sysconf(_SC_NPROCESSORS_ONLN))
      .arg(load);
}

namespace {

// A field in KiB of /proc/self/status ("VmRSS:", say); -1 when missing.
qint64 StatusKiB(const QByteArray &Field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  // A line such as "VmRSS:   12345 kB" loses the field name, is trimmed to "12345 kB", and its
  // first word becomes 12345. Field must include the colon.
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(Field))
      return line.mid(Field.size()).trimmed().split(' ').first().toLongLong();
  return -1;
}

}  // namespace

qint64 ResidentKiB() { return StatusKiB("VmRSS:"); }

namespace {

// Resets the process's resident high-water mark (Linux 4.0 and later).
void ResetPeakMemory() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  // The mark falls to the present resident size, not to zero, so a later peak includes what the
  // process already held. If the write does not succeed, the older mark stays in force.
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The resident high-water mark in KiB since the last reset.
qint64 PeakMemoryKiB() { return StatusKiB("VmHWM:"); }

double Seconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// CPU seconds of this process (every thread) and of its waited-for children.
double CpuSeconds() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  // The kernel adds a child here only once it has been waited for, so a program started by the
  // work must be reaped before the second reading.
  getrusage(RUSAGE_CHILDREN, &children);
  return Seconds(self.ru_utime) + Seconds(self.ru_stime) + Seconds(children.ru_utime) +
         Seconds(children.ru_stime);
}

// Sorts its own copy, so the caller's order is kept. An even count gives the upper middle value,
// not a mean: 1, 2, 3, 4 gives index 2, which is 3. An empty list gives -1, the mark for no
// figure.
double Median(QList<double> values) {
  if (values.isEmpty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Run {
  double seconds = -1;
  double cpu = -1;
  qint64 peakKiB = -1;
};

Run RunOnce(const std::function<void()> &Clean, const std::function<bool()> &Work, bool Peak,
            const std::function<bool()> &Check = {}) {
  Run r;
  Clean();
  // Each run starts from the memory a fresh process would have: what
  // earlier runs freed goes back to the system.
  malloc_trim(0);
  ::sync();
  // Comes after the trim, or memory freed by earlier runs would still count towards this run's
  // peak.
  if (Peak) ResetPeakMemory();
  const double cpu = CpuSeconds();
  QElapsedTimer timer;
  timer.start();
  // The untouched Run has seconds at -1, which is how callers recognise failure.
  if (!Work()) return r;
  r.seconds = timer.nsecsElapsed() / 1e9;
  r.cpu = CpuSeconds() - cpu;
  if (Peak) r.peakKiB = PeakMemoryKiB();
  // Check comes after all readings, so its time and memory stay out of them. A fresh Run discards
  // the figures already taken, making wrong output look the same as failed work.
  if (Check && !Check()) return Run{};
  return r;
}

}  // namespace

Figure Measure(int Runs, const std::function<void()> &Clean, const std::function<bool()> &Work,
               bool Peak) {
  QList<double> times, cpu;
  Figure f;
  for (int i = 0; i < Runs; ++i) {
    const Run r = RunOnce(Clean, Work, Peak);
    if (r.seconds < 0) return Figure{};
    times << r.seconds;
    cpu << r.cpu;
    // The highest peak is kept, not the median. Without Peak each run brings -1 and the figure
    // stays -1.
    f.peakKiB = std::max(f.peakKiB, r.peakKiB);
  }
  f.seconds = Median(times);
  f.cpu = Median(cpu);
  return f;
}

std::vector<Paired> MeasureAgainst(int Runs, const std::function<void()> &OursClean,
                                   const std::function<bool()> &OursWork,
                                   const std::vector<Peer> &Peers, bool Peak) {
  return MeasureAgainst(Runs, Peer{OursClean, OursWork}, Peers, Peak);
}

std::vector<Paired> MeasureAgainst(int Runs, const Peer &Ours, const std::vector<Peer> &Peers,
                                   bool Peak) {
  const size_t n = Peers.size();
  std::vector<Paired> results(n);
  QList<double> ours, oursCpu;
  std::vector<QList<double>> peer(n), peerCpu(n), ratios(n), cpuRatios(n);
  qint64 peak = -1;
  for (int i = 0; i < Runs; ++i) {
    // Ours takes every place in the order in turn.
    const size_t oursAt = size_t(i) % (n + 1);
    Run o;
    std::vector<Run> t(n);
    for (size_t slot = 0, next = 0; slot <= n; ++slot) {
      if (slot == oursAt) {
        o = RunOnce(Ours.clean, Ours.work, Peak, Ours.check);
      } else {
        // Peak is off for peers because the high-water mark read is this process's own, not that
        // of a program it starts.
        t[next] = RunOnce(Peers[next].clean, Peers[next].work, false, Peers[next].check);
        ++next;
      }
    }
    // A failed run (said on standard error) counts for nobody.
    bool failed = o.seconds <= 0;
    // Zero counts as failed as well, since the ratios below divide by the peer's seconds.
    for (size_t k = 0; k < n; ++k) failed = failed || t[k].seconds <= 0;
    if (failed) continue;
    ours << o.seconds;
    oursCpu << o.cpu;
    peak = std::max(peak, o.peakKiB);
    for (size_t k = 0; k < n; ++k) {
      peer[k] << t[k].seconds;
      peerCpu[k] << t[k].cpu;
      ratios[k] << o.seconds / t[k].seconds;
      // A peer whose CPU time did not register gives no CPU ratio for that round, so this list can
      // be shorter than ratios.
      if (t[k].cpu > 0) cpuRatios[k] << o.cpu / t[k].cpu;
    }
  }
  for (size_t k = 0; k < n; ++k) {
    Paired &p = results[k];
    p.ours.seconds = Median(ours);
    p.ours.cpu = Median(oursCpu);
    p.ours.peakKiB = peak;
    p.peer.seconds = Median(peer[k]);
    p.peer.cpu = Median(peerCpu[k]);
    // The median of the ratios, not the ratio of the medians: ours 2, 4, 9 against 1, 4, 3 gives
    // ratios 2, 1, 3 and so 2, where the medians 4 and 3 would give 1.33.
    p.ratio = Median(ratios[k]);
    p.cpuRatio = Median(cpuRatios[k]);
  }
  return results;
}

Paired MeasurePaired(int Runs, const std::function<void()> &OursClean,
                     const std::function<bool()> &OursWork, const std::function<void()> &PeerClean,
                     const std::function<bool()> &PeerWork, bool Peak) {
  return MeasureAgainst(Runs, OursClean, OursWork, {Peer{PeerClean, PeerWork}}, Peak).front();
}

// Argv must hold at least the program, as its first entry is used without a test.
bool SpawnAndWait(const QStringList &Argv, const TSpawnOptions &Options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const QByteArray out =
      Options.out.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(Options.out);
  posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  const QByteArray err = QFile::encodeName(Options.err);
  if (!Options.err.isEmpty())
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
  const QByteArray dir = QFile::encodeName(Options.workDir);
  // The child carries out these actions in the order they were added, so relative out and err
  // paths are opened from this process's folder, before the change of folder.
  if (!Options.workDir.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
  QList<QByteArray> args;
  for (const QString &a : Argv) args << QFile::encodeName(a);
  std::vector<char *> argv, envp;
  // These pointers reach into args, so args must be complete by now and stay unchanged until the
  // program is started.
  for (QByteArray &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A copy, because the list needs writable pointers and the caller's strings are const. An env
  // that is given but empty starts the program with no variables at all; a null one passes on
  // environ.
  std::vector<QByteArray> env = Options.env ? *Options.env : std::vector<QByteArray>();
  for (QByteArray &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                              Options.env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so rc goes to strerror instead of errno.
  if (rc != 0) {
    std::fprintf(stderr, "%s cannot be started: %s\n", argv[0], strerror(rc));
    return false;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  // This is the raw wait status: on Linux an exit code of 1 shows as 256, and a signal shows as
  // its number in the low bits.
  std::fprintf(stderr, "%s failed (status %d)\n",
               qPrintable(Options.label.isEmpty() ? Argv.first() : Options.label), status);
  return false;
}

bool RunPeer(const QString &Program, const QStringList &Args, const QString &WorkDir,
             const QString &OutFile) {
  TSpawnOptions options;
  options.workDir = WorkDir;
  options.out = OutFile;
  return SpawnAndWait(QStringList{Program} + Args, options);
}

void Line(const char *What, const Paired &Result, const char *Peer, double Target, double CpuTarget,
          const QString &Extra) {
  const Figure &o = Result.ours;
  const Figure &t = Result.peer;
  QString verdict;
  if (Target > 0 || CpuTarget > 0) {
    // A missing ratio is -1 and would pass the upper limit alone, hence the test for above zero. A
    // target of 0 or less passes unjudged.
    const bool wallOk = Target <= 0 || (Result.ratio > 0 && Result.ratio <= Target);
    const bool cpuOk = CpuTarget <= 0 || (Result.cpuRatio > 0 && Result.cpuRatio <= CpuTarget);
    QStringList targets;
    if (Target > 0) targets << QStringLiteral("<= %1").arg(Target, 0, 'f', 2);
    if (CpuTarget > 0) targets << QStringLiteral("cpu <= %1").arg(CpuTarget, 0, 'f', 2);
    // Targets 1.10 and 1.50 give "(target <= 1.10, cpu <= 1.50)"; the one word after it covers
    // both, so either miss shows as BELOW TARGET.
    verdict = QStringLiteral("(target %1) %2")
                  .arg(targets.join(QStringLiteral(", ")),
                       wallOk && cpuOk ? QStringLiteral("ok") : QStringLiteral("BELOW TARGET"));
  } else {
    verdict = QStringLiteral("(no target)");
  }
  std::printf(
      "%-30s ours %7.2f s %7.2f cpu-s | %-24s %7.2f s %7.2f cpu-s | ratio %5.2f, cpu %5.2f %s "
      "%s\n",
      What, o.seconds, o.cpu, Peer, t.seconds, t.cpu, Result.ratio, Result.cpuRatio,
      qPrintable(verdict), qPrintable(Extra));
  std::fflush(stdout);
}

bool SetUpBench(const char *Name, const QString &Variant, BenchSetup &Out) {
  Out.corpus = CorpusDir(Variant);
  if (Out.corpus.isEmpty()) {
    std::fprintf(stderr, "%s: no corpus\n", Name);
    return false;
  }
  Out.tree = ScanTree(Out.corpus);
  Out.runs = BenchRuns();
  // For a corpus /data/c and the name CopyBench the template is /data/copybench-XXXXXX;
  // QTemporaryDir replaces the X's with characters that make it unique.
  Out.work = std::make_unique<QTemporaryDir>(
      QFileInfo(Out.corpus).absolutePath() + QLatin1Char('/') +
      QString::fromLatin1(Name).toLower() + QStringLiteral("-XXXXXX"));
  if (!Out.work->isValid()) {
    std::fprintf(stderr, "%s: no work folder\n", Name);
    return false;
  }
  // Kept for a look afterwards (profiling a program on the same folders).
  if (qEnvironmentVariableIsSet("CORVANE_BENCH_KEEP")) {
    Out.work->setAutoRemove(false);
    std::printf("work folder kept: %s\n", qPrintable(Out.work->path()));
  }
  std::printf("corpus: %s, %lld files, %.1f MB; %d runs per figure\n", qPrintable(Out.corpus),
              qlonglong(Out.tree.files.size()), Out.tree.bytes / 1e6, Out.runs);
  return true;
}
