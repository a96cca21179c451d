// Speed and size of the zip writer on real data, beside the peer tools
// measured in the same run (in turn, run after run; see BenchCorpus.h):
//   the corpus as one deflated archive (TZipWrite)  vs  zip -r -6
//                                                   vs  7z a -tzip -mx=5 -mmt=on
//   the corpus with AES-256 entries (TZipWrite)     vs  7z a -tzip -mx=5 -mem=AES256 -mmt=on
//                                                   vs  the same with -mmt=1
// with wall and CPU seconds. Every folder is added (AddDir), then its
// files, as the backup engine does, on a run thread of its own (which may
// write small entries itself); the files of each folder are announced to the
// writer before they are added. No verification pass: the peers do none
// either. The peak memory of the writer (the process's resident
// high-water mark) must stay below 64 MiB.
//
// The data is the benchmark corpus (BenchCorpus.h). The archives are written
// beside the corpus, on the same file system; before every run the previous
// archive is removed and the file systems synced, untimed.
// CORVANE_BENCH_PHASES picks phases (a comma list of "zip", "aes", "aes1";
// default all).
#include "BenchCorpus.h"
#include "ZipUtilsWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

namespace {

// A password for a benchmark archive only; 7-Zip takes it on its command line.
const QByteArray BenchPassword = "bench password 2026";

bool ZipTree(const Tree &t, const QString &zipName, const QByteArray &password) {
  bool ok = false;
  std::thread run([&] {
    TInlineSmallWork small;
    try {
      TZipWrite zip(zipName, t.root, password, password.isEmpty() ? 0 : 3);
      int file = 0;
      // Each folder, then its files: the files list is sorted, so a folder's
      // files follow one another.
      for (qsizetype i = 0; i < t.files.size();) {
        const QString dir = QFileInfo(t.files[i]).path();
        qsizetype end = i;
        QStringList paths;
        while (end < t.files.size() && QFileInfo(t.files[end]).path() == dir)
          paths << t.root + QLatin1Char('/') + t.files[end++];
        if (dir != QStringLiteral(".")) zip.AddDir(t.root + QLatin1Char('/') + dir);
        zip.AnnounceFiles(paths, true);
        for (const QString &path : paths) {
          zip.AddFile(path, true);
          ++file;
        }
        i = end;
      }
      zip.WriteDirectory();
      ok = file == t.files.size();
    } catch (const EZipError &e) {
      std::fprintf(stderr, "zip writer failed: %x %s %s\n", e.ZipError, qPrintable(e.Message()),
                   qPrintable(e.SysErrorMsg));
    }
  });
  run.join();
  return ok;
}

qint64 FileSize(const QString &path) { return QFileInfo(path).size(); }

QString SizeText(qint64 ours, qint64 theirs, double target) {
  const double ratio = double(ours) / double(theirs);
  if (target <= 0)
    return QStringLiteral("size %1 MB vs %2 MB, ratio %3")
        .arg(ours / 1e6, 0, 'f', 1)
        .arg(theirs / 1e6, 0, 'f', 1)
        .arg(ratio, 0, 'f', 3);
  return QStringLiteral("size %1 MB vs %2 MB, ratio %3 (target <= %4) %5")
      .arg(ours / 1e6, 0, 'f', 1)
      .arg(theirs / 1e6, 0, 'f', 1)
      .arg(ratio, 0, 'f', 3)
      .arg(target, 0, 'f', 2)
      .arg(ratio <= target ? QStringLiteral("ok") : QStringLiteral("ABOVE TARGET"));
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  BenchSetup bench;
  if (!SetUpBench("ZipBench", QStringLiteral("small"), bench)) return 1;
  const QString &corpus = bench.corpus;
  const Tree &tree = bench.tree;
  const int runs = bench.runs;
  const QString w = bench.Path();
  std::printf("%s; resident before writing %lld KiB\nmeasuring ...\n", qPrintable(MachineLine()),
              ResidentKiB());
  std::fflush(stdout);
  const auto want = BenchPhases("zip,aes,aes1");
  const auto remove = [&](const QString &name) {
    return [=] { QFile::remove(w + QLatin1Char('/') + name); };
  };
  const QString ours = w + QStringLiteral("/ours.zip");
  const QString zipPeer = w + QStringLiteral("/zip.zip");
  const QString sevenPeer = w + QStringLiteral("/7z.zip");
  const QString oursAes = w + QStringLiteral("/ours-aes.zip");
  const QString peerAes = w + QStringLiteral("/7z-aes.zip");
  const QString peerAes1 = w + QStringLiteral("/7z-aes1.zip");
  const auto sevenZip = [&](const QString &out, const QStringList &options) {
    return [=] {
      return RunPeer(
          QStringLiteral("7z"),
          QStringList{QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-bso0"),
                      QStringLiteral("-bsp0"), QStringLiteral("-tzip"), QStringLiteral("-mx=5")} +
              options + QStringList{out, QStringLiteral(".")},
          corpus);
    };
  };
  const QString password = QStringLiteral("-p") + QString::fromUtf8(BenchPassword);

  std::vector<Paired> zipRuns, aesRuns;
  if (want("zip"))
    zipRuns = MeasureAgainst(
        runs, remove(QStringLiteral("ours.zip")), [&] { return ZipTree(tree, ours, {}); },
        {Peer{remove(QStringLiteral("zip.zip")),
              [&] {
                return RunPeer(QStringLiteral("zip"),
                               {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"),
                                zipPeer, QStringLiteral(".")},
                               corpus);
              }},
         Peer{remove(QStringLiteral("7z.zip")), sevenZip(sevenPeer, {QStringLiteral("-mmt=on")})}},
        true);
  std::vector<Peer> aesPeers;
  if (want("aes"))
    aesPeers.push_back(Peer{
        remove(QStringLiteral("7z-aes.zip")),
        sevenZip(peerAes, {QStringLiteral("-mem=AES256"), QStringLiteral("-mmt=on"), password})});
  if (want("aes1"))
    aesPeers.push_back(Peer{
        remove(QStringLiteral("7z-aes1.zip")),
        sevenZip(peerAes1, {QStringLiteral("-mem=AES256"), QStringLiteral("-mmt=1"), password})});
  if (!aesPeers.empty())
    aesRuns = MeasureAgainst(
        runs, remove(QStringLiteral("ours-aes.zip")),
        [&] { return ZipTree(tree, oursAes, BenchPassword); }, aesPeers, true);

  std::printf("\nSummary (peers measured in this run, in turn; medians of %d runs; %s):\n", runs,
              qPrintable(MachineLine()));
  const auto rate = [&](const Figure &f) {
    return QStringLiteral(", %1 MB/s").arg(tree.bytes / 1e6 / f.seconds, 0, 'f', 1);
  };
  if (!zipRuns.empty()) {
    Line("zip archive, deflate", zipRuns[0], "zip -r -6", 1.00, 1.00,
         SizeText(FileSize(ours), FileSize(zipPeer), 1.02) + rate(zipRuns[0].ours));
    Line("zip archive, deflate", zipRuns[1], "7z -mx=5 -mmt=on", 1.00, 0,
         SizeText(FileSize(ours), FileSize(sevenPeer), 1.02));
  }
  size_t next = 0;
  if (want("aes")) {
    Line("zip archive, AES-256 entries", aesRuns[next], "7z -mx=5 AES256 -mmt=on", 1.00, 0,
         SizeText(FileSize(oursAes), FileSize(peerAes), 1.02) + rate(aesRuns[next].ours));
    ++next;
  }
  if (want("aes1"))
    Line("zip archive, AES-256 entries", aesRuns[next], "7z -mx=5 AES256 -mmt=1", 1.00, 1.00,
         SizeText(FileSize(oursAes), FileSize(peerAes1), 0));
  const auto peak = [](const std::vector<Paired> &r) { return r.empty() ? -1 : r[0].ours.peakKiB; };
  const qint64 highest = std::max(peak(zipRuns), peak(aesRuns));
  std::printf(
      "\nPeak resident memory of this process while writing: deflate %lld KiB, AES %lld KiB "
      "(target <= 65536 KiB) %s\n",
      peak(zipRuns), peak(aesRuns), highest <= 65536 ? "ok" : "ABOVE TARGET");
  return 0;
}
