// Speed and size of the zip writer on real data, beside the peer tools
// measured in the same run:
//   the corpus as one deflated archive (TZipWrite)  vs  zip -r -6
//   the corpus with AES-256 entries (TZipWrite)     vs  7z a -tzip -mx=5 -mem=AES256 -mmt=1
// Every folder is added (AddDir), then its files, as the backup engine does;
// the writer waits for each entry's worker, processing events. No
// verification pass: the peers do none either.
//
// The data is the benchmark corpus (BenchCorpus.h). The archives are written
// beside the corpus, on the same file system; before every run the previous
// archive is removed and the file systems synced, untimed.
#include "BenchCorpus.h"
#include "ZipUtilsWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// A password for a benchmark archive only; 7-Zip takes it on its command line.
const QByteArray BenchPassword = "bench password 2026";

bool ZipTree(const Tree &t, const QString &zipName, const QByteArray &password) {
  try {
    TZipWrite zip(zipName, t.root, password, password.isEmpty() ? 0 : 3);
    int file = 0;
    // Each folder, then its files: the files list is sorted, so a folder's
    // files follow one another.
    QString current;
    for (const QString &f : t.files) {
      const QString dir = QFileInfo(f).path();
      if (dir != current && dir != QStringLiteral(".")) {
        zip.AddDir(t.root + QLatin1Char('/') + dir);
        current = dir;
      }
      zip.AddFile(t.root + QLatin1Char('/') + f, true);
      ++file;
    }
    zip.WriteDirectory();
    return file == t.files.size();
  } catch (const EZipError &e) {
    std::fprintf(stderr, "zip writer failed: %x %s %s\n", e.ZipError, qPrintable(e.Message()),
                 qPrintable(e.SysErrorMsg));
    return false;
  }
}

qint64 FileSize(const QString &path) { return QFileInfo(path).size(); }

QString SizeText(qint64 ours, qint64 theirs, double target) {
  const double ratio = double(ours) / double(theirs);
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
  const QString corpus = CorpusDir();
  if (corpus.isEmpty()) {
    std::fprintf(stderr, "ZipBench: no corpus\n");
    return 1;
  }
  const Tree tree = ScanTree(corpus);
  const int runs = BenchRuns();
  QTemporaryDir work(QFileInfo(corpus).absolutePath() + QStringLiteral("/zipbench-XXXXXX"));
  if (!work.isValid()) {
    std::fprintf(stderr, "ZipBench: no work folder\n");
    return 1;
  }
  const QString w = work.path();
  std::printf("corpus: %s, %lld files, %.1f MB; %d runs per figure\n", qPrintable(corpus),
              qlonglong(tree.files.size()), tree.bytes / 1e6, runs);
  std::printf("%s\nmeasuring ...\n", qPrintable(MachineLine()));
  std::fflush(stdout);
  const auto remove = [&](const QString &name) {
    return [=] { QFile::remove(w + QLatin1Char('/') + name); };
  };
  const QString ours = w + QStringLiteral("/ours.zip");
  const QString peer = w + QStringLiteral("/peer.zip");
  const QString oursAes = w + QStringLiteral("/ours-aes.zip");
  const QString peerAes = w + QStringLiteral("/peer-aes.zip");

  const Paired zipRun = MeasurePaired(
      runs, remove(QStringLiteral("ours.zip")), [&] { return ZipTree(tree, ours, {}); },
      remove(QStringLiteral("peer.zip")),
      [&] {
        return RunPeer(QStringLiteral("zip"),
                       {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"), peer,
                        QStringLiteral(".")},
                       corpus);
      },
      true);
  const Paired aesRun = MeasurePaired(
      runs, remove(QStringLiteral("ours-aes.zip")),
      [&] { return ZipTree(tree, oursAes, BenchPassword); }, remove(QStringLiteral("peer-aes.zip")),
      [&] {
        return RunPeer(
            QStringLiteral("7z"),
            {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-bso0"),
             QStringLiteral("-bsp0"), QStringLiteral("-tzip"), QStringLiteral("-mx=5"),
             QStringLiteral("-mem=AES256"), QStringLiteral("-mmt=1"),
             QStringLiteral("-p") + QString::fromUtf8(BenchPassword), peerAes, QStringLiteral(".")},
            corpus);
      },
      true);

  std::printf("\nSummary (peers measured in this run, in turn; medians of %d runs; %s):\n", runs,
              qPrintable(MachineLine()));
  Line("zip archive, deflate", zipRun, "zip -r -6", 1.00, 0,
       SizeText(FileSize(ours), FileSize(peer), 1.02) +
           QStringLiteral(", %1 MB/s").arg(tree.bytes / 1e6 / zipRun.ours.seconds, 0, 'f', 1));
  Line("zip archive, AES-256 entries", aesRun, "7z -mx=5 AES256 -mmt=1", 1.00, 0,
       SizeText(FileSize(oursAes), FileSize(peerAes), 1.02) +
           QStringLiteral(", %1 MB/s").arg(tree.bytes / 1e6 / aesRun.ours.seconds, 0, 'f', 1));
  std::printf(
      "\nPeak resident memory of this process while writing: deflate %lld KiB, AES %lld KiB\n",
      zipRun.ours.peakKiB, aesRun.ours.peakKiB);
  return 0;
}
