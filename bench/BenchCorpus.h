#pragma once

// What the whole-program benchmarks share: the corpus (bench/corpus.bash),
// its tree of files, timing of ours and of a peer tool, and the result line.
//
// The corpus is the small variant, built once into <build>/bench-corpus-small,
// unless CORVANE_BENCH_CORPUS names a corpus folder (for example one built
// with the full variant). CORVANE_BENCH_RUNS sets the runs per figure
// (median, default 3).

#include <QString>
#include <QStringList>
#include <functional>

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

struct Figure {
  double seconds = -1;  // median
  qint64 peakKiB = -1;  // highest of the runs
};

// Median of Runs timed runs of Work; Clean (untimed, followed by a sync)
// runs before each. With Peak the process's resident high-water mark is
// taken for each run.
Figure Measure(int Runs, const std::function<void()> &Clean, const std::function<bool()> &Work,
               bool Peak);

// Runs a peer program (argument vector, no shell) in WorkDir; true when it
// ended with exit code 0.
bool RunPeer(const QString &Program, const QStringList &Args, const QString &WorkDir = QString());

// "what  ours x s | peer y s | ratio r (target <= t) ok" and Extra; a Target
// of 0 marks a figure for comparison only.
void Line(const char *What, const Figure &Ours, const char *Peer, const Figure &Theirs,
          double Target, const QString &Extra = QString());
