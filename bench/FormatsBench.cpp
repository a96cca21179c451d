// Speed of the single-file backup formats' kernels on real data, beside the
// peer tools measured in the same run:
//   deflate level 6 (TZCompressionStream)   vs  gzip -6 on the same bytes
//   AES-CTR + HMAC-SHA1 (TEncryption)       vs  openssl speed aes-256-ctr and hmac sha1
//   PBKDF2-HMAC-SHA1, 1000 iterations       vs  OpenSSL's PKCS5_PBKDF2_HMAC_SHA1
//
// The data is the benchmark corpus (bench/corpus.bash): the small variant,
// built once into <build>/bench-corpus-small, unless CORVANE_BENCH_CORPUS
// names a corpus folder (for example one built with the full variant).
#include "AesLib.h"
#include "BenchCorpus.h"
#include "ZLibEx.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <openssl/evp.h>

namespace {

// A device that takes every byte and keeps none.
class NullDevice : public QIODevice {
 public:
  NullDevice() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char *, qint64) override { return -1; }
  // Claims the full length as written, so the code under test sees each write succeed and no disk
  // time enters its figures.
  qint64 writeData(const char *, qint64 len) override { return len; }
};

// The same contents held three ways, all in sorted path order. files and all each keep a full
// copy, so memory use is about twice the corpus size.
struct Corpus {
  QString dir;
  QList<QByteArray> files;
  QByteArray all;   // every file, one after the other
  QString allPath;  // the same bytes as one file, for the peers
};

// The benchmark functions receive only a State, so they reach their data through this pointer.
// main must set it before running them, and the Corpus it points to must outlive them.
Corpus *corpus = nullptr;

bool LoadCorpus(Corpus &c, const QString &tempDir) {
  c.dir = CorpusDir();
  if (c.dir.isEmpty()) return false;
  QStringList names;
  QDirIterator it(c.dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) names << it.next();
  // Fixes the order of the joined bytes, and with it the compression work, however the folder
  // happens to be listed.
  names.sort();
  for (const QString &name : names) {
    if (name.endsWith(QStringLiteral("/.complete"))) continue;
    QFile f(name);
    // A file that cannot be read is left out of files, all and the joined file alike, so ours and
    // the peers still work on equal bytes.
    if (!f.open(QIODevice::ReadOnly)) continue;
    c.files << f.readAll();
    c.all += c.files.last();
  }
  c.allPath = tempDir + QStringLiteral("/corpus.bin");
  QFile out(c.allPath);
  // A short write fails the load. The file is closed, and its buffer written out, as the function
  // returns, before gzip is started on it.
  return out.open(QIODevice::WriteOnly) && out.write(c.all) == c.all.size();
}

// ------------------------------------------------------------ our kernels

void BM_Deflate6Stream(benchmark::State &state) {
  for (auto _ : state) {
    NullDevice out;
    // Made inside the timed loop, so the figure covers setting up and finishing a stream as well
    // as compressing.
    TZCompressionStream z(&out, zcDefault, -15);
    z.Write(corpus->all.constData(), corpus->all.size());
    z.Finish();
    benchmark::DoNotOptimize(z.TotalOut());
  }
  // Counts input bytes, not compressed ones. This call is what creates the bytes_per_second
  // counter that Collector reads for the summary.
  state.SetBytesProcessed(state.iterations() * corpus->all.size());
}

void BM_Deflate6PerFile(benchmark::State &state) {
  for (auto _ : state) {
    NullDevice out;
    for (const QByteArray &file : corpus->files) {
      // A new stream for each file pays the cost of starting and ending every time and carries no
      // history from one file to the next, unlike the single stream above.
      TZCompressionStream z(&out, zcDefault, -15);
      z.Write(file.constData(), file.size());
      z.Finish();
    }
  }
  state.SetBytesProcessed(state.iterations() * corpus->all.size());
}

void BM_AesCtrHmacBlocks(benchmark::State &state) {
  // At most 64 MiB, or the whole corpus when it is smaller. It is not const because EncryptBlock
  // is handed a writable pointer, and nothing restores the bytes between iterations.
  QByteArray data = corpus->all.left(64 << 20);
  TEncryption enc("benchmark password", 3, 65536);
  NullDevice out;
  // The object and its header are made before the loop, so only the blocks are timed.
  enc.WriteHeader(&out);
  for (auto _ : state) {
    // The last block may be short: 150000 bytes go as 65536, 65536 and 18928.
    for (qsizetype at = 0; at < data.size(); at += 65536)
      enc.EncryptBlock(data.data() + at, quint32(qMin<qsizetype>(65536, data.size() - at)));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_EncryptStream(benchmark::State &state) {
  const QByteArray data = corpus->all.left(64 << 20);
  TEncryption enc("benchmark password", 3, 262144);
  for (auto _ : state) {
    QBuffer src;
    // The buffer shares the bytes of data instead of copying them, so a new source for each
    // iteration adds next to nothing to the time.
    src.setData(data);
    src.open(QIODevice::ReadOnly);
    NullDevice out;
    if (enc.EncryptStreamEx(&src, &out, false) != orOk) state.SkipWithError("encryption failed");
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_Pbkdf2Ours(benchmark::State &state) {
  const QByteArray pwd("benchmark password");
  const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char out[66];
  for (auto _ : state) {
    // SHA-1 yields 20 bytes a block, so 66 bytes take four blocks of 1000 iterations each, the
    // last used only in part. Password, salt, count and length must stay equal to those in
    // BM_Pbkdf2OpenSsl for the two times to compare.
    Pbkdf2HmacSha1(pwd, salt, 16, 1000, out, 66);
    benchmark::DoNotOptimize(out);
  }
}

void BM_Pbkdf2OpenSsl(benchmark::State &state) {
  const QByteArray pwd("benchmark password");
  const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  unsigned char out[66];
  for (auto _ : state) {
    // The library takes the output length before the buffer, the reverse of the order in
    // Pbkdf2HmacSha1.
    PKCS5_PBKDF2_HMAC_SHA1(pwd.constData(), int(pwd.size()), salt, 16, 1000, 66, out);
    benchmark::DoNotOptimize(out);
  }
}

// Keeps every benchmark's figures for the summary: the median of the
// repetitions when --benchmark_repetitions asks for several, else the one
// run.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      // A run that failed or never iterated leaves no entry, so it cannot overwrite a good figure.
      if (r.error_occurred || r.iterations == 0) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      // Of the aggregates only the median; a repetition never replaces it.
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      // Keyed by the registered name alone: the console adds parts such as "/iterations:2" to it,
      // which would defeat the lookup in main.
      Figure &f = figures[r.run_name.function_name];
      // Until a median arrives, each repetition overwrites the one before, so a single run simply
      // stays as the figure.
      if (f.fromMedian && !median) continue;
      f.fromMedian = median;
      // As the console shows them, in seconds.
      const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
      f.secondsPerIteration = r.GetAdjustedRealTime() / unit;
      f.cpuPerIteration = r.GetAdjustedCPUTime() / unit;
      const auto bytes = r.counters.find("bytes_per_second");
      // Benchmarks that set no byte count, such as the two PBKDF2 ones, keep 0 here and are summed
      // up by time instead.
      if (bytes != r.counters.end()) f.mbPerSecond = bytes->second.value / 1e6;
    }
    // The base class still prints the usual console table; without this call only the summary
    // would appear.
    ConsoleReporter::ReportRuns(runs);
  }
  struct Figure {
    double secondsPerIteration = 0;
    double cpuPerIteration = 0;
    double mbPerSecond = 0;
    bool fromMedian = false;
  };
  std::map<std::string, Figure> figures;
};

// ------------------------------------------------------------- the peers

// Median wall and CPU time of a command whose output goes nowhere.
Figure PeerFigure(const QString &program, const QStringList &args, int runs) {
  // Nothing needs cleaning between runs, as RunPeer without an output file sends the output to
  // /dev/null. The result is the Figure of BenchCorpus.h, not Collector's.
  return Measure(
      runs, [] {}, [&] { return RunPeer(program, args); }, false);
}

// MB/s of one "openssl speed" algorithm on 16 KiB blocks.
double OpenSslSpeed(const QStringList &algorithm) {
  QProcess p;
  p.start(QStringLiteral("openssl"),
          QStringList{QStringLiteral("speed"), QStringLiteral("-seconds"), QStringLiteral("2"),
                      QStringLiteral("-bytes"), QStringLiteral("16384")} +
              algorithm);
  p.waitForFinished(-1);
  const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
  // The last line: "<name>  <thousands of bytes per second>k".
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("([0-9.]+)k\\s*$")).match(out.trimmed());
  // A last line ending in "5120000.00k" is captured as 5120000 and divided by 1000, giving 5120
  // MB/s. Output without such an ending gives -1.
  return m.hasMatch() ? m.captured(1).toDouble() / 1000.0 : -1;
}

// "what  ours x unit (wall s, cpu s) | peer | ratio r (target) ok".
void Line(const char *what, double ours, const char *unit, const Collector::Figure &f,
          const QString &peer, double ratio, const char *target, bool met) {
  // Nothing is judged here: target is only text, and the caller decides met, so the two have to be
  // kept in step at each call.
  std::printf("%-32s ours %9.2f %-4s (%.4g s, %.4g cpu-s) | %-58s | ratio %5.2f (%s) %s\n", what,
              ours, unit, f.secondsPerIteration, f.cpuPerIteration, qPrintable(peer), ratio, target,
              met ? "ok" : "BELOW TARGET");
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir temp;
  Corpus c;
  if (!LoadCorpus(c, temp.path())) {
    std::fprintf(stderr, "FormatsBench: no corpus\n");
    return 1;
  }
  corpus = &c;
  std::printf("corpus: %s, %lld files, %.1f MB\n", qPrintable(c.dir), qlonglong(c.files.size()),
              c.all.size() / 1e6);

  benchmark::Initialize(&argc, argv);
  // The compression passes have fixed iteration counts because each one covers the whole corpus;
  // for the benchmarks registered without a count the library picks one itself.
  benchmark::RegisterBenchmark("Deflate6/stream", BM_Deflate6Stream)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  benchmark::RegisterBenchmark("Deflate6/per-file", BM_Deflate6PerFile)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("AesCtrHmacSha1/blocks", BM_AesCtrHmacBlocks)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("AesCtrHmacSha1/stream", BM_EncryptStream)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Pbkdf2HmacSha1/ours", BM_Pbkdf2Ours)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Pbkdf2HmacSha1/openssl", BM_Pbkdf2OpenSsl)
      ->Unit(benchmark::kMicrosecond);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  // Looking up a name that has no entry adds one with all figures at zero, as happens when a
  // command-line filter leaves a benchmark out.
  const auto fig = [&](const char *name) { return collector.figures[name]; };
  const double mb = c.all.size() / 1e6;
  const Figure gzip = PeerFigure(QStringLiteral("gzip"),
                                 {QStringLiteral("-6"), QStringLiteral("-c"), c.allPath}, 3);
  // Uses the median wall time of three runs: 100 MB in 4 s is 25 MB/s. Both sides count a megabyte
  // as 1e6 bytes.
  const double gzipMbs = gzip.seconds > 0 ? mb / gzip.seconds : -1;
  const double aes = OpenSslSpeed({QStringLiteral("-evp"), QStringLiteral("aes-256-ctr")});
  const double hmac = OpenSslSpeed({QStringLiteral("-hmac"), QStringLiteral("sha1")});
  // Each byte is both encrypted and hashed, so the times per byte add up: 6000 and 2000 MB/s
  // together allow 1500 MB/s. The 0.70 target would then ask for 1050.
  const double bound = aes > 0 && hmac > 0 ? 1.0 / (1.0 / aes + 1.0 / hmac) : -1;

  std::printf("\nSummary (peers measured in this run; %s; with repetitions the medians):\n",
              qPrintable(MachineLine()));
  const QString gzipText = QStringLiteral("gzip -6: %1 MB/s (%2 s, %3 cpu-s)")
                               .arg(gzipMbs, 0, 'f', 2)
                               .arg(gzip.seconds, 0, 'f', 3)
                               .arg(gzip.cpu, 0, 'f', 3);
  const Collector::Figure stream = fig("Deflate6/stream");
  Line("deflate level 6, one stream", stream.mbPerSecond, "MB/s", stream, gzipText,
       stream.mbPerSecond / gzipMbs, ">= 1.00", stream.mbPerSecond >= gzipMbs);
  const Collector::Figure perFile = fig("Deflate6/per-file");
  // For information only, so met is passed as true whatever the figure: gzip's rate is for one
  // joined stream, not for separate files.
  Line("deflate level 6, file by file", perFile.mbPerSecond, "MB/s", perFile,
       QStringLiteral("gzip -6 (one stream): %1 MB/s").arg(gzipMbs, 0, 'f', 2),
       perFile.mbPerSecond / gzipMbs, "info", true);
  for (const char *name : {"AesCtrHmacSha1/blocks", "AesCtrHmacSha1/stream"}) {
    const Collector::Figure f = fig(name);
    Line(name, f.mbPerSecond, "MB/s", f,
         QStringLiteral("bound %1 (aes-256-ctr %2, hmac sha1 %3)")
             .arg(bound, 0, 'f', 0)
             .arg(aes, 0, 'f', 0)
             .arg(hmac, 0, 'f', 0),
         f.mbPerSecond / bound, ">= 0.70", f.mbPerSecond >= 0.7 * bound);
  }
  const Collector::Figure ours = fig("Pbkdf2HmacSha1/ours");
  const Collector::Figure stock = fig("Pbkdf2HmacSha1/openssl");
  const double oursMs = ours.secondsPerIteration * 1e3;
  const double stockMs = stock.secondsPerIteration * 1e3;
  // The ratio is turned round here, theirs over ours, because these are times and not rates: 0.8
  // ms against 0.5 ms shows 1.60. The verdict rests on the 0.60 ms limit alone, not on the ratio.
  Line("PBKDF2-HMAC-SHA1 1000 it., 66 B", oursMs, "ms", ours,
       QStringLiteral("OpenSSL PKCS5_PBKDF2_HMAC_SHA1: %1 ms (%2 cpu-ms)")
           .arg(stockMs, 0, 'f', 3)
           .arg(stock.cpuPerIteration * 1e3, 0, 'f', 3),
       stockMs / oursMs, "speed-up; target <= 0.60 ms", oursMs <= 0.6);
  // A missed target shows only in the printed text; the exit code stays 0.
  return 0;
}
