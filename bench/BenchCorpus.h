#pragma once

// What the whole-program benchmarks share: the corpus (bench/corpus.bash),
// its tree of files, timing of ours and of a peer tool (wall and CPU
// seconds), paired runs, and the result line.
//
// The corpus is the small variant, built once into <build>/bench-corpus-small,
// unless CORVANE_BENCH_CORPUS names a corpus folder (for example one built
// with the full variant). CORVANE_BENCH_RUNS sets the runs per figure
// (median, default 3). CORVANE_BENCH_KEEP keeps the work folder (task
// files and destinations) for a look afterwards; remove it by hand.
//
// On a machine shared with other work, figures taken minutes apart are not
// comparable: ours and the peer run in turn, run after run, and the ratio
// judged is the median of the ratios of each pair. To compare on one core,
// start the benchmark under taskset (taskset -c 3 ...): the peers inherit
// the affinity.

#include <QString>
#include <QTemporaryDir>
#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The corpus folder; empty when it cannot be built. Variant "small" (the
// default) or "full", built once into <build>/bench-corpus-<variant>.
QString CorpusDir(const QString &Variant = QStringLiteral("small"));

struct Tree {
  QString root;
  QStringList files;  // relative paths
  QStringList dirs;   // relative paths, parents first
  qint64 bytes = 0;
};

// The files and folders below Root (links and the corpus marker left out).
Tree ScanTree(const QString &Root);

// Runs per figure.
int BenchRuns();

// Whether a phase is wanted: CORVANE_BENCH_PHASES (a comma list) names
// them, else Default does.
std::function<bool(const char *)> BenchPhases(const char *Default);

// The processors this process may run on (taskset narrows them).
int UsableCores();

// The process's resident memory now, in KiB.
qint64 ResidentKiB();

// "cores: n usable of m; load average a b c" for the head and the end of a
// report: the load tells how far the figures can be trusted.
QString MachineLine();

struct Figure {
  double seconds = -1;  // median wall time
  double cpu = -1;      // median CPU time (user + system, every thread and child)
  qint64 peakKiB = -1;  // highest resident high-water mark of the runs
};

// Median of Runs timed runs of Work; Clean (untimed, followed by a sync)
// runs before each, and the memory earlier runs freed goes back to the
// system. With Peak the process's resident high-water mark is taken for
// each run.
Figure Measure(int Runs, const std::function<void()> &Clean, const std::function<bool()> &Work,
               bool Peak);

// Ours and a peer, run in turn (the order swaps from run to run), with the
// medians of the wall and CPU ratios of the pairs.
struct Paired {
  Figure ours;
  Figure peer;
  double ratio = -1;     // median of ours / peer, wall time
  double cpuRatio = -1;  // median of ours / peer, CPU time
};
Paired MeasurePaired(int Runs, const std::function<void()> &OursClean,
                     const std::function<bool()> &OursWork, const std::function<void()> &PeerClean,
                     const std::function<bool()> &PeerWork, bool Peak);

// The same with several peers: in each run ours and every peer run once,
// in an order that turns from run to run; one result per peer (all with
// the same figure of ours). A run in which one of them fails (said on
// standard error) counts for none.
struct Peer {
  std::function<void()> clean;
  std::function<bool()> work;
  // Untimed, after the work: whether its output is what it should be
  // (false, said on standard error, fails the run). None: not checked.
  std::function<bool()> check = {};
};
std::vector<Paired> MeasureAgainst(int Runs, const std::function<void()> &OursClean,
                                   const std::function<bool()> &OursWork,
                                   const std::vector<Peer> &Peers, bool Peak);
std::vector<Paired> MeasureAgainst(int Runs, const Peer &Ours, const std::vector<Peer> &Peers,
                                   bool Peak);

// How SpawnAndWait starts a program: the environment (none: this
// process's), the folder it starts in (none: this one), where its standard
// output goes (none: /dev/null), the file its standard error is appended
// to (none: this process's), and the name its failure is told by (none:
// the program's).
struct TSpawnOptions {
  const std::vector<QByteArray> *env = nullptr;
  QString workDir, out, err, label;
};

// Runs Argv (the program, looked up on PATH, and its arguments; no shell)
// and waits for it: true when it ended with exit code 0, else false, said
// on standard error.
bool SpawnAndWait(const QStringList &Argv, const TSpawnOptions &Options);

// Runs a peer program (argument vector, no shell) in WorkDir, its standard
// output into OutFile (nothing when empty); true when it ended with exit
// code 0. Its CPU time counts in Measure.
bool RunPeer(const QString &Program, const QStringList &Args, const QString &WorkDir = QString(),
             const QString &OutFile = QString());

// "what  ours x s, c cpu-s | peer y s, d cpu-s | ratio r, cpu ratio q
// (target ...) ok" and Extra. The paired ratios are judged; a Target of 0
// marks a figure for comparison only; a CpuTarget of 0 sets no CPU target.
void Line(const char *What, const Paired &Result, const char *Peer, double Target,
          double CpuTarget = 0, const QString &Extra = QString());

// What every whole-corpus benchmark starts from: the corpus, its tree, the
// runs per figure and a work folder beside the corpus (the same file
// system), removed at the end.
struct BenchSetup {
  QString corpus;
  Tree tree;
  int runs = 0;
  std::unique_ptr<QTemporaryDir> work;
  QString Path() const { return work->path(); }
};

// Sets Out up and prints the corpus line; false, with the reason on
// standard error after Name, when there is no corpus or no work folder.
bool SetUpBench(const char *Name, const QString &Variant, BenchSetup &Out);
