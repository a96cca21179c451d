// Speed of restore runs on real data, beside the peer tools measured in the
// same run on the same backups:
//   restore of a plain backup (separate files)       vs  cp -a of it
//   restore of a per-file gzip backup (".gz" files)  vs  gzip -dr on a copy of it
//   restore of one zip archive of the tree           vs  unzip -q
// Each restore is a whole restore run (RestoreLocal: scan, list, restoring
// every file through the copy threads below its target, directory times),
// unattended and without a log, on a run thread of its own as a batch run
// has it. The backups are made once, untimed: the plain and the gzip one by
// the backup engine, the archive by zip -r -6.
//
// The data is the full benchmark corpus (bench/corpus.bash), built once into
// <build>/bench-corpus-full, unless CORVANE_BENCH_CORPUS names a corpus
// folder; CORVANE_BENCH_RUNS sets the runs per figure (median, default 3),
// CORVANE_BENCH_PHASES picks phases (a comma list of "plain", "gz", "zip").
// Before every run the destination is removed and the file systems synced,
// untimed. The work folder (backups and restores, about three times the
// corpus) lies beside the corpus and is removed at the end.
#include "BackupJob.h"
#include "BenchCorpus.h"
#include "CvUtils.h"
#include "MailReport.h"
#include "RestoreRun.h"
#include "TaskLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>

namespace {

// A backup of Source into Dest by the engine's per-directory backup.
bool EngineBackup(const QString &Source, const QString &Dest, bool Compress) {
  TBackupTaskModel task;
  task.Compress = Compress;
  task.CopyPermissions = true;
  task.CopyAltStreams = true;
  TTaskLog log;
  TExtensionList entry;
  entry.SPath = Source;
  bool ok = true;
  std::thread run([&] {
    TBackupJob job(task, log);
    job.Settings.MaxWaitTime = 0;
    job.BaseDir = Dest;
    job.CurDir = Dest;
    job.SourceType = GetFileSystem(Source);
    job.TargetType = GetFileSystem(Dest);
    QDir().mkpath(Dest);
    TBackupCounters c;
    job.BackupDirectory({.SrcBase = Source, .DestBase = Dest, .Counters = &c, .Entry = &entry});
    ok = c.ErrCount == 0;
  });
  run.join();
  return ok;
}

// A whole restore run, unattended, on a thread of its own. GzUnpack as the
// restore task made from the backup task sets it: only for a gzip backup
// (the ".gz" files of a plain backup are the user's, and come back as they
// are, as cp -a copies them).
bool Restore(const QString &Source, TRestoreLayout Layout, const QString &Dest, bool GzUnpack) {
  TRestoreTask task;
  task.Source = Source;
  task.RestMode = Layout;
  task.DestDir = Dest;
  task.Overwrite = owAll;
  task.GzUnpack = GzUnpack;
  task.CopyPermissions = true;
  task.CopyAltStreams = true;
  task.ProtMode = 0;
  TRestoreRunResult result;
  std::thread run([&] {
    TTaskLog log;
    TMailReport mail;
    TRestoreRunContext context;
    context.Interaction = iaQuiet;
    context.Log = &log;
    context.Mail = &mail;
    result = RestoreLocal(task, context);
  });
  run.join();
  if (result.ExitCode != 0)
    std::fprintf(stderr, "restore of %s failed: exit code %d, %s\n", qPrintable(Source),
                 result.ExitCode, qPrintable(result.Status));
  return result.ExitCode == 0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  BenchSetup bench;
  if (!SetUpBench("RestoreBench", QStringLiteral("full"), bench)) return 1;
  const QString &corpus = bench.corpus;
  const Tree &tree = bench.tree;
  const int runs = bench.runs;
  const QString w = bench.Path();
  const auto want = BenchPhases("plain,gz,zip");
  std::printf("making the backups ...\n");
  std::fflush(stdout);
  const QString plain = w + QStringLiteral("/plain"), gz = w + QStringLiteral("/gz");
  const QString zip = w + QStringLiteral("/all.zip");
  if ((want("plain") && !EngineBackup(corpus, plain, false)) ||
      (want("gz") && !EngineBackup(corpus, gz, true)) ||
      (want("zip") && !RunPeer(QStringLiteral("zip"),
                               {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-6"),
                                zip, QStringLiteral(".")},
                               corpus))) {
    std::fprintf(stderr, "RestoreBench: a backup failed\n");
    return 1;
  }
  const auto remove = [&](const QString &name) {
    return [=] { QDir(w + QLatin1Char('/') + name).removeRecursively(); };
  };
  std::printf("%s\nmeasuring ...\n", qPrintable(MachineLine()));
  std::fflush(stdout);

  const QString ours = w + QStringLiteral("/out");
  const QString peer = w + QStringLiteral("/peer");
  Paired plainRun, gzRun, zipRun;
  if (want("plain"))
    plainRun = MeasurePaired(
        runs, remove(QStringLiteral("out")),
        [&] { return Restore(plain, rlSeparate, ours, false); }, remove(QStringLiteral("peer")),
        [&] {
          return RunPeer(QStringLiteral("cp"), {QStringLiteral("-a"), plain, peer});
        },
        true);
  if (want("gz"))
    gzRun = MeasurePaired(
        runs, remove(QStringLiteral("out")), [&] { return Restore(gz, rlSeparate, ours, true); },
        [&] {
          // gzip -dr works in place: on a fresh copy, made untimed.
          remove(QStringLiteral("peer"))();
          RunPeer(QStringLiteral("cp"), {QStringLiteral("-a"), gz, peer});
        },
        [&] {
          return RunPeer(QStringLiteral("gzip"),
                         {QStringLiteral("-d"), QStringLiteral("-r"), QStringLiteral("-f"), peer});
        },
        true);
  if (want("zip"))
    zipRun = MeasurePaired(
        runs, remove(QStringLiteral("out")), [&] { return Restore(zip, rlSingleZip, ours, false); },
        remove(QStringLiteral("peer")),
        [&] {
          return RunPeer(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), zip,
                                                   QStringLiteral("-d"), peer});
        },
        true);

  std::printf("\nSummary (peers measured in this run, in turn; medians of %d runs; %s):\n", runs,
              qPrintable(MachineLine()));
  const auto rate = [&](const Paired &P) {
    return QStringLiteral("%1 files/s").arg(tree.files.size() / P.ours.seconds, 0, 'f', 0);
  };
  if (want("plain")) Line("restore, plain backup", plainRun, "cp -a", 1.20, 0, rate(plainRun));
  if (want("gz")) Line("restore, gzip backup", gzRun, "gzip -dr (in place)", 1.20, 0, rate(gzRun));
  if (want("zip")) Line("restore, one zip archive", zipRun, "unzip -q", 1.20, 0, rate(zipRun));
  return 0;
}
