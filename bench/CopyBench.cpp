// Speed of the backup copy threads on real data, beside the peer tools
// measured in the same run:
//   plain copy of every corpus file (one TWinCopyThread per file, waited for
//     as the backup engine waits, on a run thread of its own)  vs  cp -a
//   gzip copy of every corpus file                     vs  gzip -6 -r on a copy
//   plain copy of one large file                       vs  cp
//   gzip copy of one large file                        vs  gzip -6
// with wall and CPU seconds, and the peak memory of our copies (the
// process's resident high-water mark during each phase), which must not
// grow with the size of the file. Ours and the peer run in turn, run after
// run, and the ratios judged are the medians of the pairs' ratios (see
// BenchCorpus.h). Under taskset with one core the plain copy is judged by
// the one-core target.
//
// The data is the benchmark corpus (bench/corpus.bash): the small variant,
// built once into <build>/bench-corpus-small, unless CORVANE_BENCH_CORPUS
// names a corpus folder (for example one built with the full variant). The
// large file is made from the corpus itself; CORVANE_BENCH_BIG_MB sets its
// size (default 512). CORVANE_BENCH_RUNS sets the runs per figure (median,
// default 3). CORVANE_BENCH_PHASES picks phases (a comma list of "tree",
// "gz", "big", "biggz", "worker"; default all but "worker", which copies
// the tree with every file handed to a worker, for comparison; "profile"
// copies the tree with ours alone, for profilers). Before every run the
// destination is removed and the file systems synced, untimed, as in the
// baselines.
#include "BenchCorpus.h"
#include "ExtFileToolsBackup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <thread>

namespace {

// ---- Our copies -------------------------------------------------------------------

// The progress a backup run keeps of its copies.
struct RunProgress {
  qint64 reports = 0;
  qint64 bytes = 0;
};

// One file through a copy thread, waited for as the backup engine waits on
// its run thread: with a deadline, delivering the progress as the wait
// returns.
int CopyOne(const QString &src, const QString &dst, TCopyOptions options, RunProgress &progress) {
  TWinCopyThread t(src, dst, nullptr, options);
  t.SetOnProgress([&progress](TFileAction, qint64 count, bool) {
    ++progress.reports;
    if (count > 0) progress.bytes = count;
  });
  t.Start();
  while (!t.WaitFor(50)) {
  }
  if (!t.RanInline()) QCoreApplication::sendPostedEvents(&t, QEvent::MetaCall);
  if (t.ErrorCode() != 0)
    std::fprintf(stderr, "copy of %s failed: %x %s\n", qPrintable(src), t.ErrorCode(),
                 qPrintable(t.SysErrorMsg()));
  return t.ErrorCode();
}

// What a backup keeps of each file, as cp -a does: contents, time stamps,
// attributes, permissions, xattrs.
const TCopyOptions PlainOptions{coTimeStamp, coAttributes, coPermissions, coAltStreams,
                                coCheckTime};
const TCopyOptions GzipOptions{coCompress,    coTimeStamp,  coAttributes,
                               coPermissions, coAltStreams, coCheckTime};

// Copies the tree on a thread of its own, as a backup run does; Inline lets
// that thread copy small files itself.
bool CopyTree(const Tree &t, const QString &out, TCopyOptions options, const QString &ext,
              bool Inline = true) {
  bool ok = true;
  std::thread run([&] {
    TInlineSmallWork small(Inline);
    RunProgress progress;
    QDir().mkpath(out);
    for (const QString &d : t.dirs) QDir().mkpath(out + QLatin1Char('/') + d);
    for (const QString &f : t.files) {
      if (CopyOne(t.root + QLatin1Char('/') + f, out + QLatin1Char('/') + f + ext, options,
                  progress) != 0) {
        ok = false;
        return;
      }
    }
  });
  run.join();
  return ok;
}

qint64 TreeBytes(const QString &root) {
  qint64 n = 0;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    n += it.fileInfo().size();
  }
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QString corpus = CorpusDir();
  if (corpus.isEmpty()) {
    std::fprintf(stderr, "CopyBench: no corpus\n");
    return 1;
  }
  const Tree tree = ScanTree(corpus);
  const int runs = BenchRuns();
  const qint64 bigMb = qEnvironmentVariableIntValue("CORVANE_BENCH_BIG_MB") > 0
                           ? qEnvironmentVariableIntValue("CORVANE_BENCH_BIG_MB")
                           : 512;
  // The work folder sits beside the corpus, on the same file system.
  QTemporaryDir work(QFileInfo(corpus).absolutePath() + QStringLiteral("/copybench-XXXXXX"));
  if (!work.isValid()) {
    std::fprintf(stderr, "CopyBench: no work folder\n");
    return 1;
  }
  const QString w = work.path();
  std::printf("corpus: %s, %lld files, %.1f MB; large file %lld MiB; %d runs per figure\n",
              qPrintable(corpus), qlonglong(tree.files.size()), tree.bytes / 1e6, qlonglong(bigMb),
              runs);

  const auto want = BenchPhases("tree,gz,big,biggz");
  // The large file, made from the corpus itself.
  const QString big = w + QStringLiteral("/big.bin");
  if (want("big") || want("biggz")) {
    QFile out(big);
    out.open(QIODevice::WriteOnly);
    const qint64 want = bigMb << 20;
    while (out.size() < want) {
      for (const QString &f : tree.files) {
        QFile in(corpus + QLatin1Char('/') + f);
        if (!in.open(QIODevice::ReadOnly)) continue;
        out.write(in.read(want - out.size()));
        if (out.size() >= want) break;
      }
    }
  }
  const auto removeOut = [&](const QString &name) {
    return [=] {
      QDir(w + QLatin1Char('/') + name).removeRecursively();
      QFile::remove(w + QLatin1Char('/') + name);
    };
  };

  std::printf("%s\nmeasuring ...\n", qPrintable(MachineLine()));
  std::fflush(stdout);

  const QString treeOut = w + QStringLiteral("/tree");
  const auto copyTree = [&] { return CopyTree(tree, treeOut, PlainOptions, QString()); };
  if (want("profile")) {
    const Figure o = Measure(runs, removeOut(QStringLiteral("tree")), copyTree, true);
    std::printf("plain copy, every corpus file: %.3f s, %.3f cpu-s (median of %d), peak %lld KiB\n",
                o.seconds, o.cpu, runs, o.peakKiB);
    return 0;
  }
  const bool oneCore = UsableCores() == 1;
  const auto cpA = [&] {
    return RunPeer(QStringLiteral("cp"), {QStringLiteral("-a"), corpus, w + "/cp"});
  };
  Paired treeRun, workerRun, gzRun, bigRun, bigGzRun;
  if (want("tree"))
    treeRun = MeasurePaired(runs, removeOut(QStringLiteral("tree")), copyTree,
                            removeOut(QStringLiteral("cp")), cpA, true);
  if (want("worker"))
    workerRun = MeasurePaired(
        runs, removeOut(QStringLiteral("tree")),
        [&] { return CopyTree(tree, treeOut, PlainOptions, QString(), false); },
        removeOut(QStringLiteral("cp")), cpA, true);
  qint64 gzOursBytes = 0, gzPeerBytes = 0;
  if (want("gz")) {
    const QString gzPeer = w + QStringLiteral("/gzr");
    gzRun = MeasurePaired(
        runs, removeOut(QStringLiteral("gz")),
        [&] { return CopyTree(tree, w + QStringLiteral("/gz"), GzipOptions, ".gz"); },
        [&] {
          // gzip -r works in place: on a fresh copy, made untimed.
          removeOut(QStringLiteral("gzr"))();
          RunPeer(QStringLiteral("cp"), {QStringLiteral("-a"), corpus, gzPeer});
        },
        [&] {
          return RunPeer(QStringLiteral("gzip"), {QStringLiteral("-6"), QStringLiteral("-r"),
                                                  QStringLiteral("-f"), gzPeer});
        },
        true);
    gzOursBytes = TreeBytes(w + QStringLiteral("/gz"));
    gzPeerBytes = TreeBytes(gzPeer);
  }
  if (want("big"))
    bigRun = MeasurePaired(
        runs, removeOut(QStringLiteral("big.copy")),
        [&] {
          RunProgress progress;
          return CopyOne(big, w + "/big.copy", PlainOptions, progress) == 0;
        },
        removeOut(QStringLiteral("big.cp")),
        [&] {
          return RunPeer(QStringLiteral("cp"),
                         {QStringLiteral("--reflink=never"), big, w + "/big.cp"});
        },
        true);
  if (want("biggz"))
    bigGzRun = MeasurePaired(
        runs, removeOut(QStringLiteral("big.gz")),
        [&] {
          RunProgress progress;
          return CopyOne(big, w + "/big.gz", GzipOptions, progress) == 0;
        },
        removeOut(QStringLiteral("big.peer.gz")),
        [&] {
          return RunPeer(QStringLiteral("gzip"), {QStringLiteral("-6"), QStringLiteral("-c"), big},
                         QString(), w + "/big.peer.gz");
        },
        false);

  std::printf("\nSummary (peers measured in this run, in turn; medians of %d runs; %s):\n", runs,
              qPrintable(MachineLine()));
  if (want("tree")) {
    const QString rate =
        QStringLiteral("%1 files/s").arg(tree.files.size() / treeRun.ours.seconds, 0, 'f', 0);
    if (oneCore)
      Line("plain copy, tree, one core", treeRun, "cp -a, same core", 1.30, 0, rate);
    else
      Line("plain copy, every corpus file", treeRun, "cp -a", 1.10, 1.50, rate);
  }
  if (want("worker"))
    Line("plain copy, all on workers", workerRun, "cp -a", 0, 0,
         QStringLiteral("every file handed to a worker thread"));
  if (want("gz"))
    Line("gzip copy, every corpus file", gzRun, "gzip -6 -r (in place)", 1.00, 1.00,
         QStringLiteral("output %1 MB vs %2 MB")
             .arg(gzOursBytes / 1e6, 0, 'f', 1)
             .arg(gzPeerBytes / 1e6, 0, 'f', 1));
  if (want("big"))
    Line("plain copy, large file", bigRun, "cp", 1.10, 0,
         QStringLiteral("%1 MB/s").arg((bigMb << 20) / 1e6 / bigRun.ours.seconds, 0, 'f', 0));
  if (want("biggz"))
    Line("gzip copy, large file", bigGzRun, "gzip -6", 1.00, 1.00,
         QStringLiteral("%1 MB/s").arg((bigMb << 20) / 1e6 / bigGzRun.ours.seconds, 0, 'f', 0));

  std::printf("\nPeak resident memory of this process during our copies:\n");
  std::printf("  every corpus file, plain %lld KiB, gzip %lld KiB\n", treeRun.ours.peakKiB,
              gzRun.ours.peakKiB);
  std::printf("  large file (%lld MiB), plain %lld KiB, gzip %lld KiB\n", qlonglong(bigMb),
              bigRun.ours.peakKiB, bigGzRun.ours.peakKiB);
  if (!want("big") && !want("biggz")) return 0;
  const qint64 small = std::max(treeRun.ours.peakKiB, gzRun.ours.peakKiB);
  const qint64 large = std::max(bigRun.ours.peakKiB, bigGzRun.ours.peakKiB);
  const bool flat = large <= small + 8192;
  std::printf("  %s: the large file needs %+lld KiB beyond the small files\n",
              flat ? "independent of file size (ok)" : "GROWS WITH FILE SIZE", large - small);
  return 0;
}
