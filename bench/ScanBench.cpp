// Speed of the source scan on real data, beside the peer tools measured in
// the same run: a scan of every file of the corpus (counts, bytes and type
// lists of one directory entry that selects everything, and of one with a
// name filter and a size limit) against "find DIR -type f" and "du -s DIR".
// Target: the scan takes at most 1.5 times as long as the slower of the two.
//
// The data is the full benchmark corpus (bench/corpus.bash), built once into
// <build>/bench-corpus-full, unless CORVANE_BENCH_CORPUS names a corpus
// folder. CORVANE_BENCH_RUNS sets the runs per figure (median, default 3).
// The corpus is read once before the timed runs, so that every tool finds it
// in the page cache.
#include "BackupScan.h"
#include "BenchCorpus.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

bool Scan(const QString &Root, bool Filtered, qint32 &Files, qint64 &Bytes) {
  TBackupTaskModel task;
  TExtensionList e;
  e.SPath = Root;
  if (Filtered) {
    e.FFilter.SetMode(fmExclude);
    e.FFilter.SetFilter(QStringLiteral("*.o|*.tmp|*~"));
    e.SizeLimits = {szSmaller, 0, 64 << 20};
  }
  if (!ScanDirEntry(task, e, nullptr)) return false;
  Files = e.TCount;
  Bytes = e.IBytes;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QString corpus = CorpusDir(QStringLiteral("full"));
  if (corpus.isEmpty()) {
    std::fprintf(stderr, "no corpus\n");
    return 1;
  }
  const int runs = BenchRuns();
  const auto none = [] {};
  qint32 files = 0;
  qint64 bytes = 0;
  Scan(corpus, false, files, bytes);  // warm the page cache
  const std::vector<Peer> peers{
      Peer{none,
           [&] {
             return RunPeer(QStringLiteral("find"),
                            {corpus, QStringLiteral("-type"), QStringLiteral("f")});
           }},
      Peer{none, [&] {
             return RunPeer(QStringLiteral("du"), {QStringLiteral("-s"), corpus});
           }}};
  // Judged against the slower of the two peers.
  const auto slower = [](const std::vector<Paired> &r) {
    return r[0].peer.seconds > r[1].peer.seconds ? 0 : 1;
  };
  const char *names[] = {"find -type f (slower)", "du -s (slower)"};
  const std::vector<Paired> all = MeasureAgainst(
      runs, none, [&] { return Scan(corpus, false, files, bytes); }, peers, true);
  std::printf("corpus %s: %d files, %.1f MB; find %.3f s, du %.3f s; %s\n", qPrintable(corpus),
              files, bytes / 1e6, all[0].peer.seconds, all[1].peer.seconds,
              qPrintable(MachineLine()));
  Line("scan of every file", all[slower(all)], names[slower(all)], 1.5, 0,
       QStringLiteral("peak %1 MiB").arg(all[0].ours.peakKiB / 1024));
  const std::vector<Paired> filtered = MeasureAgainst(
      runs, none, [&] { return Scan(corpus, true, files, bytes); }, peers, false);
  Line("scan with name and size filter", filtered[slower(filtered)], names[slower(filtered)], 1.5);
  return 0;
}
