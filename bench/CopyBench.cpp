// Speed of the backup copy threads on real data, beside the peer tools
// measured in the same run:
//   plain copy of every corpus file (one TWinCopyThread per file, waited for
//     as the backup engine waits)                      vs  cp -a of the tree
//   gzip copy of every corpus file                     vs  one gzip -6 process per file
//   plain copy of one large file                       vs  cp
//   gzip copy of one large file                        vs  gzip -6
// and the peak memory of our copies (the process's resident high-water mark
// during each phase), which must not grow with the size of the file. The
// plain copy of the tree is also set beside plain cp -r (contents only), and
// its runs alternate with the peers' runs: on a loaded machine the ratio of
// each pair is steadier than the ratio of two medians taken minutes apart.
//
// The data is the benchmark corpus (bench/corpus.bash): the small variant,
// built once into <build>/bench-corpus-small, unless CORVANE_BENCH_CORPUS
// names a corpus folder (for example one built with the full variant). The
// large file is made from the corpus itself; CORVANE_BENCH_BIG_MB sets its
// size (default 512). CORVANE_BENCH_RUNS sets the runs per figure (median,
// default 3). CORVANE_BENCH_PHASES picks phases (a comma list of "tree",
// "gz", "big", "biggz"; default all; "profile" copies the tree with ours
// alone, for profilers). Before every run the destination is
// removed and the file systems synced, untimed, as in the baselines.
#include "BenchCorpus.h"
#include "ExtFileToolsBackup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// ---- Our copies -------------------------------------------------------------------

// One file through a copy thread, waited for as the backup engine waits:
// processing events until the thread is done.
int CopyOne(const QString &src, const QString &dst, TCopyOptions options) {
  TWinCopyThread t(src, dst, nullptr, options);
  t.Start();
  while (!t.Done()) {
    QCoreApplication::processEvents();
    t.WaitFor(1);
  }
  t.WaitFor();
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

bool CopyTree(const Tree &t, const QString &out, TCopyOptions options, const QString &ext) {
  QDir().mkpath(out);
  for (const QString &d : t.dirs) QDir().mkpath(out + QLatin1Char('/') + d);
  for (const QString &f : t.files)
    if (CopyOne(t.root + QLatin1Char('/') + f, out + QLatin1Char('/') + f + ext, options) != 0)
      return false;
  return true;
}

// ---- The peers ----------------------------------------------------------------------

// Runs Program with its standard output going to OutFile (posix_spawn: no
// shell, no Qt process machinery in the way).
bool SpawnTo(const char *program, const QList<QByteArray> &args, const QString &outFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const QByteArray out = QFile::encodeName(outFile);
  posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program));
  for (const QByteArray &a : args) argv.push_back(const_cast<char *>(a.constData()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool GzipTreePerFile(const Tree &t, const QString &out) {
  QDir().mkpath(out);
  for (const QString &d : t.dirs) QDir().mkpath(out + QLatin1Char('/') + d);
  for (const QString &f : t.files)
    if (!SpawnTo("gzip", {"-6", "-c", "--", QFile::encodeName(t.root + QLatin1Char('/') + f)},
                 out + QLatin1Char('/') + f + QStringLiteral(".gz")))
      return false;
  return true;
}

double Median(QList<double> values) {
  if (values.isEmpty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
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

  const QStringList phases =
      qEnvironmentVariable("CORVANE_BENCH_PHASES", QStringLiteral("tree,gz,big,biggz"))
          .split(QLatin1Char(','), Qt::SkipEmptyParts);
  const auto want = [&](const char *phase) { return phases.contains(QLatin1String(phase)); };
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

  std::printf("measuring ...\n");
  std::fflush(stdout);

  if (want("profile")) {
    const Figure o = Measure(
        runs, removeOut(QStringLiteral("tree")),
        [&] { return CopyTree(tree, w + QStringLiteral("/tree"), PlainOptions, QString()); }, true);
    std::printf("plain copy, every corpus file: %.3f s (median of %d), peak %lld KiB\n", o.seconds,
                runs, o.peakKiB);
    return 0;
  }
  // The tree: ours, cp -a and cp -r in turn, run after run.
  Figure treeOurs, treePeer, treePlainPeer;
  QList<double> pairRatios, plainPairRatios;
  if (want("tree")) {
    QList<double> ours, peer, plain;
    for (int i = 0; i < runs; ++i) {
      const Figure o = Measure(
          1, removeOut(QStringLiteral("tree")),
          [&] { return CopyTree(tree, w + QStringLiteral("/tree"), PlainOptions, QString()); },
          true);
      const Figure p = Measure(
          1, removeOut(QStringLiteral("cp")),
          [&] {
            return RunPeer(QStringLiteral("cp"), {QStringLiteral("-a"), corpus, w + "/cp"});
          },
          false);
      const Figure r = Measure(
          1, removeOut(QStringLiteral("cpr")),
          [&] {
            return RunPeer(QStringLiteral("cp"), {QStringLiteral("-r"), corpus, w + "/cpr"});
          },
          false);
      if (o.seconds <= 0 || p.seconds <= 0 || r.seconds <= 0) break;
      ours << o.seconds;
      peer << p.seconds;
      plain << r.seconds;
      pairRatios << o.seconds / p.seconds;
      plainPairRatios << o.seconds / r.seconds;
      treeOurs.peakKiB = std::max(treeOurs.peakKiB, o.peakKiB);
    }
    treeOurs.seconds = Median(ours);
    treePeer.seconds = Median(peer);
    treePlainPeer.seconds = Median(plain);
  }
  Figure gzOurs, gzPeer;
  qint64 gzOursBytes = 0, gzPeerBytes = 0;
  if (want("gz")) {
    gzOurs = Measure(
        runs, removeOut(QStringLiteral("gz")),
        [&] { return CopyTree(tree, w + QStringLiteral("/gz"), GzipOptions, ".gz"); }, true);
    gzOursBytes = TreeBytes(w + QStringLiteral("/gz"));
    gzPeer = Measure(
        runs, removeOut(QStringLiteral("gzpeer")),
        [&] { return GzipTreePerFile(tree, w + "/gzpeer"); }, false);
    gzPeerBytes = TreeBytes(w + QStringLiteral("/gzpeer"));
  }
  Figure bigOurs, bigPeer;
  if (want("big")) {
    bigOurs = Measure(
        runs, removeOut(QStringLiteral("big.copy")),
        [&] { return CopyOne(big, w + "/big.copy", PlainOptions) == 0; }, true);
    bigPeer = Measure(
        runs, removeOut(QStringLiteral("big.cp")),
        [&] {
          return RunPeer(QStringLiteral("cp"),
                         {QStringLiteral("--reflink=never"), big, w + "/big.cp"});
        },
        false);
  }
  Figure bigGzOurs, bigGzPeer;
  if (want("biggz")) {
    bigGzOurs = Measure(
        runs, removeOut(QStringLiteral("big.gz")),
        [&] { return CopyOne(big, w + "/big.gz", GzipOptions) == 0; }, true);
    bigGzPeer = Measure(
        runs, removeOut(QStringLiteral("big.peer.gz")),
        [&] {
          return SpawnTo("gzip", {"-6", "-c", "--", QFile::encodeName(big)}, w + "/big.peer.gz");
        },
        false);
  }

  std::printf("\nSummary (peers measured in this run; median of %d runs):\n", runs);
  if (want("tree")) {
    const QString rate =
        QStringLiteral("%1 files/s").arg(tree.files.size() / treeOurs.seconds, 0, 'f', 0);
    Line("plain copy, every corpus file", treeOurs, "cp -a", treePeer, 1.25,
         rate + QStringLiteral(", paired ratio %1").arg(Median(pairRatios), 0, 'f', 2));
    Line("plain copy, every corpus file", treeOurs, "cp -r (contents only)", treePlainPeer, 0,
         QStringLiteral("paired ratio %1").arg(Median(plainPairRatios), 0, 'f', 2));
  }
  if (want("gz"))
    Line("gzip copy, every corpus file", gzOurs, "gzip -6 per file", gzPeer, 1.00,
         QStringLiteral("output %1 MB vs %2 MB")
             .arg(gzOursBytes / 1e6, 0, 'f', 1)
             .arg(gzPeerBytes / 1e6, 0, 'f', 1));
  if (want("big"))
    Line("plain copy, large file", bigOurs, "cp", bigPeer, 1.10,
         QStringLiteral("%1 MB/s").arg((bigMb << 20) / 1e6 / bigOurs.seconds, 0, 'f', 0));
  if (want("biggz"))
    Line("gzip copy, large file", bigGzOurs, "gzip -6", bigGzPeer, 1.00,
         QStringLiteral("%1 MB/s").arg((bigMb << 20) / 1e6 / bigGzOurs.seconds, 0, 'f', 0));

  std::printf("\nPeak resident memory of this process during our copies:\n");
  std::printf("  every corpus file, plain %lld KiB, gzip %lld KiB\n", treeOurs.peakKiB,
              gzOurs.peakKiB);
  std::printf("  large file (%lld MiB), plain %lld KiB, gzip %lld KiB\n", qlonglong(bigMb),
              bigOurs.peakKiB, bigGzOurs.peakKiB);
  if (!want("big") && !want("biggz")) return 0;
  const qint64 small = std::max(treeOurs.peakKiB, gzOurs.peakKiB);
  const qint64 large = std::max(bigOurs.peakKiB, bigGzOurs.peakKiB);
  const bool flat = large <= small + 8192;
  std::printf("  %s: the large file needs %+lld KiB beyond the small files\n",
              flat ? "independent of file size (ok)" : "GROWS WITH FILE SIZE", large - small);
  return 0;
}
