// Speed of verify runs on real data, beside the peer tools measured in the
// same run on the same backups:
//   verify of a plain backup (separate files)  vs  diff -r of it and the corpus
//   verify of one zip archive of the tree      vs  unzip -tq (which only reads it)
// Each verify is a whole verify run (VerifyLocal: scan, compare of every
// file with its reference through the compare workers), unattended and
// without a log, on a run thread of its own as a batch run has it. The
// backups are made once, untimed: the plain one by cp -a (what a plain
// backup of separate files holds), the archive by zip -r -6.
//
// The data is the full benchmark corpus (bench/corpus.bash), unless
// CORVANE_BENCH_CORPUS names a corpus folder; CORVANE_BENCH_RUNS sets the
// runs per figure (median, default 3), CORVANE_BENCH_PHASES picks phases
// ("plain", "zip"). The work folder lies beside the corpus and is removed at
// the end.
#include "BenchCorpus.h"
#include "CvUtils.h"
#include "MailReport.h"
#include "TaskLog.h"
#include "VerifyRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

namespace {

bool Verify(const QString &Source, TVerifyLayout Layout, const QString &Reference) {
  TVerifyTask task;
  task.Source = Source;
  task.VerifyMode = Layout;
  task.Origin = false;
  task.DestDir = Reference;
  task.ProtMode = 0;
  TVerifyRunResult result;
  std::thread run([&] {
    TTaskLog log;
    TMailReport mail;
    TVerifyRunContext context;
    context.Interaction = iaQuiet;
    context.Log = &log;
    context.Mail = &mail;
    result = VerifyLocal(task, context);
  });
  run.join();
  if (result.ExitCode != 0)
    std::fprintf(stderr, "verify of %s failed: exit code %d, %s\n", qPrintable(Source),
                 result.ExitCode, qPrintable(result.Status));
  return result.ExitCode == 0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  BenchSetup bench;
  if (!SetUpBench("VerifyBench", QStringLiteral("full"), bench)) return 1;
  const QString &corpus = bench.corpus;
  const Tree &tree = bench.tree;
  const int runs = bench.runs;
  const QString w = bench.Path();
  const auto want = BenchPhases("plain,zip");
  std::printf("making the backups ...\n");
  std::fflush(stdout);
  const QString plain = w + QStringLiteral("/plain");
  const QString zip = w + QStringLiteral("/all.zip");
  // A plain backup of separate files is a copy of the tree.
  if ((want("plain") && !RunPeer(QStringLiteral("cp"), {QStringLiteral("-a"), corpus, plain})) ||
      (want("zip") && !RunPeer(QStringLiteral("zip"),
                               {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-6"),
                                zip, QStringLiteral(".")},
                               corpus))) {
    std::fprintf(stderr, "VerifyBench: a backup failed\n");
    return 1;
  }
  std::printf("%s\nmeasuring ...\n", qPrintable(MachineLine()));
  std::fflush(stdout);
  const auto nothing = [] {};
  Paired plainRun, zipRun;
  if (want("plain"))
    plainRun = MeasurePaired(
        runs, nothing, [&] { return Verify(plain, vlSeparate, corpus); }, nothing,
        [&] {
          return RunPeer(QStringLiteral("diff"),
                         {QStringLiteral("-r"), QStringLiteral("-q"),
                          QStringLiteral("--no-dereference"), plain, corpus});
        },
        true);
  if (want("zip"))
    zipRun = MeasurePaired(
        runs, nothing, [&] { return Verify(zip, vlSingleZip, corpus); }, nothing,
        [&] {
          return RunPeer(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip});
        },
        true);

  std::printf("\nSummary (peers measured in this run, in turn; medians of %d runs; %s):\n", runs,
              qPrintable(MachineLine()));
  const auto rate = [&](const Paired &P) {
    return QStringLiteral("%1 files/s").arg(tree.files.size() / P.ours.seconds, 0, 'f', 0);
  };
  if (want("plain")) Line("verify, plain backup", plainRun, "diff -r", 1.20, 0, rate(plainRun));
  if (want("zip")) Line("verify, one zip archive", zipRun, "unzip -tq", 1.20, 0, rate(zipRun));
  return 0;
}
