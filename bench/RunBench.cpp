// The whole program on the full corpus: the real Corvane runs task files
// without a display ("-force TASK -hide -prompt:quiet"), each phase beside
// its peer tool measured in the same run, in turn (see BenchCorpus.h):
//   plain copy into an empty destination        vs  cp -a           (<= 1.25)
//   the same run again, nothing changed          vs  rsync -a        (<= 1.0)
//   a differential run, nothing changed          vs  that update run (<= 1.1)
//   per-file gzip                                vs  gzip -r -6      (<= 1.0)
//   one zip archive of the corpus                vs  zip -r -6       (<= 1.0, size within 2 %)
//   one AES-256 zip archive                      vs  7z a -tzip -mem=AES256 -mmt=1 (<= 1.0)
// and the peak resident memory of the program (the highest of its runs),
// which must stay under 96 MiB and not grow with the size of a file: a run
// over one large file (CORVANE_BENCH_BIG_MB, default 256) is measured too.
//
// The corpus is the full variant (bench/corpus.bash), built once into
// <build>/bench-corpus-full unless CORVANE_BENCH_CORPUS names one.
// CORVANE_BENCH_RUNS sets the runs per figure (median, default 3);
// CORVANE_BENCH_PHASES picks phases (a comma list of "copy", "again", "diff", "gz",
// "zip", "aes", "memory"; all by default).
#include "BackupTask.h"
#include "BackupTaskFile.h"
#include "BenchCorpus.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

namespace {

const QString Program = QStringLiteral(CV_BINARY_DIR "/bin/Corvane");
const QString Password = QStringLiteral("bench password 2026");

// The program's environment: a home of its own, no display.
std::vector<QByteArray> gEnv;
qint64 gPeakKiB = 0;

void MakeEnvironment(const QString &Home) {
  for (char **e = environ; *e; ++e) {
    const QByteArray v(*e);
    if (v.startsWith("HOME=") || v.startsWith("XDG_") || v.startsWith("DISPLAY=") ||
        v.startsWith("WAYLAND_DISPLAY="))
      continue;
    gEnv.push_back(v);
  }
  const QByteArray h = QFile::encodeName(Home);
  gEnv.push_back("HOME=" + h);
  gEnv.push_back("XDG_CONFIG_HOME=" + h + "/.config");
  gEnv.push_back("XDG_DATA_HOME=" + h + "/.local/share");
  gEnv.push_back("XDG_CACHE_HOME=" + h + "/.cache");
  gEnv.push_back("CORVANE_EVENT_LOG=" + h + "/event.log");
  gEnv.push_back("CORVANE_POWER_LOG=" + h + "/power.log");
}

// Where GNU time writes the program's peak memory.
QString gPeakFile;

// Runs the program and waits for it; its peak memory goes into gPeakKiB.
// The figure comes from GNU time, which starts the program from a small
// process of its own: a child spawned from this (large) process carries
// this process's resident size as its own high-water mark through exec.
bool RunCorvane(const QStringList &Args, qint64 *PeakKiB = nullptr) {
  std::vector<QByteArray> args{QByteArrayLiteral("/usr/bin/time"),
                               QByteArrayLiteral("-f"),
                               QByteArrayLiteral("%M"),
                               QByteArrayLiteral("-o"),
                               QFile::encodeName(gPeakFile),
                               QFile::encodeName(Program)};
  for (const QString &a : Args) args.push_back(a.toUtf8());
  std::vector<char *> argv, envp;
  for (QByteArray &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (QByteArray &e : gEnv) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  QFile peak(gPeakFile);
  const qint64 kib = peak.open(QIODevice::ReadOnly) ? peak.readAll().trimmed().toLongLong() : 0;
  gPeakKiB = std::max(gPeakKiB, kib);
  if (PeakKiB) *PeakKiB = kib;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "Corvane ended with %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return false;
  }
  return true;
}

// A task that backs Source up into Dest by Method.
QString WriteTask(const QString &Dir, const QString &Name, const QString &Source,
                  const QString &Dest, int Method, bool Compress, int Encrypt) {
  TBackupTaskModel task;
  task.Destination = Dest;
  task.DestMode = Method;
  task.Compress = Compress;
  task.CompressAsZip = false;
  task.NoCompTypes.clear();
  task.Encrypt = Encrypt;
  if (Encrypt) {
    task.FixPassword = true;
    task.CryptPwd = Password;
  }
  task.ZipName = QStringLiteral("corpus.zip");
  task.TaskProtMode = 1;
  task.TaskLogName = Dir + QStringLiteral("/") + Name + QStringLiteral(".log");
  TExtensionList entry;
  entry.VPath = entry.SPath = Source;
  task.DirList.push_back(entry);
  const QString file = Dir + QStringLiteral("/") + Name + QStringLiteral(".buj");
  QString error;
  if (!WriteTaskFile(task, file, nullptr, &error))
    std::fprintf(stderr, "task file: %s\n", qPrintable(error));
  return file;
}

QStringList RunArgs(const QString &Task, const QString &Logs) {
  return {QStringLiteral("-force"), Task, QStringLiteral("-hide"), QStringLiteral("-prompt:quiet"),
          QStringLiteral("-logdir:") + Logs};
}

void Remove(const QString &Dir) { QDir(Dir).removeRecursively(); }

qint64 FileSize(const QString &Path) { return QFileInfo(Path).size(); }

QString SizeText(qint64 Ours, qint64 Theirs, double Target) {
  const double ratio = double(Ours) / double(Theirs);
  const bool ok = ratio <= Target && ratio >= 2.0 - Target;
  return QStringLiteral("size %1 MB vs %2 MB, ratio %3 (target within %4 %) %5")
      .arg(Ours / 1e6, 0, 'f', 1)
      .arg(Theirs / 1e6, 0, 'f', 1)
      .arg(ratio, 0, 'f', 3)
      .arg((Target - 1.0) * 100, 0, 'f', 0)
      .arg(ok ? QStringLiteral("ok") : QStringLiteral("OUTSIDE TARGET"));
}

QString PeakText(qint64 KiB) {
  return QStringLiteral("peak memory of the program %1 MiB").arg(KiB / 1024.0, 0, 'f', 1);
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (!QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable()) {
    std::fprintf(stderr, "RunBench: GNU time (/usr/bin/time) is missing\n");
    return 1;
  }
  if (!QFileInfo(Program).isExecutable()) {
    std::fprintf(stderr, "RunBench: %s is not built\n", qPrintable(Program));
    return 1;
  }
  BenchSetup bench;
  if (!SetUpBench("RunBench", QStringLiteral("full"), bench)) return 1;
  const QString &corpus = bench.corpus;
  const Tree &tree = bench.tree;
  const int runs = bench.runs;
  const QString w = bench.Path();
  QDir().mkpath(w + QStringLiteral("/home/.config"));
  MakeEnvironment(w + QStringLiteral("/home"));
  gPeakFile = w + QStringLiteral("/peak.txt");
  const QString logs = w + QStringLiteral("/logs");
  const QString tasks = w + QStringLiteral("/tasks");
  QDir().mkpath(tasks);
  std::printf("%s\nmeasuring ...\n", qPrintable(MachineLine()));
  std::fflush(stdout);

  const auto want = BenchPhases("copy,again,diff,gz,zip,aes,memory");
  const QString oursDir = w + QStringLiteral("/ours"), peerDir = w + QStringLiteral("/peer");
  const auto cleanBoth = [&] {
    Remove(oursDir);
    Remove(peerDir);
  };

  // 1. Plain copy into an empty destination.
  const QString plain = WriteTask(tasks, QStringLiteral("plain"), corpus, oursDir, 2, false, 0);
  Paired copyRun, againRun, gzRun, zipRun, aesRun;
  if (want("copy"))
    copyRun = MeasurePaired(
        runs, cleanBoth, [&] { return RunCorvane(RunArgs(plain, logs)); }, [] {},
        [&] {
          return RunPeer(QStringLiteral("cp"),
                         {QStringLiteral("-a"), corpus + QStringLiteral("/."), peerDir});
        },
        false);

  // 2. The same run again with nothing changed, beside rsync with nothing
  // to do: both destinations are complete before the timed runs.
  if (want("again")) {
    cleanBoth();
    RunCorvane(RunArgs(plain, logs));
    RunPeer(QStringLiteral("rsync"), {QStringLiteral("-a"), corpus + u'/', peerDir + u'/'});
    againRun = MeasurePaired(
        runs, [] {}, [&] { return RunCorvane(RunArgs(plain, logs)); }, [] {},
        [&] {
          return RunPeer(QStringLiteral("rsync"),
                         {QStringLiteral("-a"), corpus + u'/', peerDir + u'/'});
        },
        false);
  }

  // 2b. A differential run with nothing changed beside that update run:
  // both walk the whole corpus and copy nothing; the differential one asks
  // the archive-state store for every folder. A full run (untimed) resets
  // the archive bits first.
  Paired diffRun;
  if (want("diff")) {
    cleanBoth();
    QStringList full = RunArgs(plain, logs);
    full << QStringLiteral("-mode:full");
    RunCorvane(full);
    QStringList differential = RunArgs(plain, logs);
    differential << QStringLiteral("-mode:differential") << QStringLiteral("-backupdir:diff");
    diffRun = MeasurePaired(
        runs, [] {}, [&] { return RunCorvane(differential); }, [] {},
        [&] { return RunCorvane(RunArgs(plain, logs)); }, false);
  }

  // 3. Per-file gzip; gzip -r works in place, on a fresh copy (untimed).
  const QString gz = WriteTask(tasks, QStringLiteral("gzip"), corpus, oursDir, 2, true, 0);
  if (want("gz"))
    gzRun = MeasurePaired(
        runs, [&] { Remove(oursDir); }, [&] { return RunCorvane(RunArgs(gz, logs)); },
        [&] {
          Remove(peerDir);
          RunPeer(QStringLiteral("cp"),
                  {QStringLiteral("-a"), corpus + QStringLiteral("/."), peerDir});
        },
        [&] {
          return RunPeer(QStringLiteral("gzip"), {QStringLiteral("-r"), QStringLiteral("-6"),
                                                  QStringLiteral("-q"), peerDir});
        },
        false);
  cleanBoth();

  // 4. One zip archive of the corpus.
  const QString zip = WriteTask(tasks, QStringLiteral("zip"), corpus, oursDir, 4, true, 0);
  const QString peerZip = w + QStringLiteral("/peer.zip");
  if (want("zip"))
    zipRun = MeasurePaired(
        runs, [&] { Remove(oursDir); }, [&] { return RunCorvane(RunArgs(zip, logs)); },
        [&] { QFile::remove(peerZip); },
        [&] {
          return RunPeer(QStringLiteral("zip"),
                         {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"), peerZip,
                          QStringLiteral(".")},
                         corpus);
        },
        false);
  const qint64 zipSize = FileSize(oursDir + QStringLiteral("/corpus.zip"));
  const qint64 peerZipSize = FileSize(peerZip);

  // 5. One AES-256 zip archive.
  const QString aes = WriteTask(tasks, QStringLiteral("aes"), corpus, oursDir, 4, true, 3);
  const QString peerAes = w + QStringLiteral("/peer-aes.zip");
  if (want("aes"))
    aesRun = MeasurePaired(
        runs, [&] { Remove(oursDir); }, [&] { return RunCorvane(RunArgs(aes, logs)); },
        [&] { QFile::remove(peerAes); },
        [&] {
          return RunPeer(QStringLiteral("7z"),
                         {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-bso0"),
                          QStringLiteral("-bsp0"), QStringLiteral("-tzip"),
                          QStringLiteral("-mem=AES256"), QStringLiteral("-mmt=1"),
                          QStringLiteral("-p") + Password, peerAes, QStringLiteral(".")},
                         corpus);
        },
        false);
  const qint64 aesSize = FileSize(oursDir + QStringLiteral("/corpus.zip"));
  const qint64 peerAesSize = FileSize(peerAes);
  cleanBoth();
  QFile::remove(peerZip);
  QFile::remove(peerAes);
  const qint64 corpusPeak = gPeakKiB;

  // The peak memory of a run over one large file: it must not grow with
  // the file's size.
  const int bigMb = qMax(16, qEnvironmentVariableIntValue("CORVANE_BENCH_BIG_MB")
                                 ? qEnvironmentVariableIntValue("CORVANE_BENCH_BIG_MB")
                                 : 256);
  qint64 bigPlainPeak = 0, bigZipPeak = 0;
  if (want("memory")) {
    const QString bigDir = w + QStringLiteral("/big");
    QDir().mkpath(bigDir);
    {
      QFile big(bigDir + QStringLiteral("/big.bin"));
      big.open(QIODevice::WriteOnly);
      qint64 written = 0;
      for (const QString &f : tree.files) {
        QFile part(corpus + u'/' + f);
        if (!part.open(QIODevice::ReadOnly)) continue;
        written += big.write(part.readAll());
        if (written >= qint64(bigMb) * 1000000) break;
      }
    }
    const QString bigPlain =
        WriteTask(tasks, QStringLiteral("bigplain"), bigDir, oursDir, 2, false, 0);
    const QString bigZip = WriteTask(tasks, QStringLiteral("bigzip"), bigDir, oursDir, 4, true, 3);
    RunCorvane(RunArgs(bigPlain, logs), &bigPlainPeak);
    Remove(oursDir);
    RunCorvane(RunArgs(bigZip, logs), &bigZipPeak);
    Remove(oursDir);
    Remove(bigDir);
  }

  std::printf(
      "\nSummary (Corvane -force on task files; peers measured in this run, in turn; "
      "medians of %d runs; %s):\n",
      runs, qPrintable(MachineLine()));
  if (want("copy")) Line("plain copy into an empty destination", copyRun, "cp -a", 1.25);
  if (want("again")) Line("the same run again, nothing changed", againRun, "rsync -a", 1.00);
  if (want("diff")) Line("differential run, nothing changed", diffRun, "the update run", 1.10);
  if (want("gz")) Line("per-file gzip", gzRun, "gzip -r -6", 1.00);
  if (want("zip"))
    Line("one zip archive", zipRun, "zip -r -6", 1.00, 0, SizeText(zipSize, peerZipSize, 1.02));
  if (want("aes"))
    Line("one AES-256 zip archive", aesRun, "7z a -tzip -mem=AES256 -mmt=1", 1.00, 0,
         SizeText(aesSize, peerAesSize, 1.02));
  const qint64 limit = 96 * 1024;
  const qint64 peak = std::max({corpusPeak, bigPlainPeak, bigZipPeak});
  if (want("memory"))
    std::printf(
        "%s over the corpus; %d MB file: plain %.1f MiB, AES zip %.1f MiB (target < 96 MiB, "
        "not growing with the file) %s\n",
        qPrintable(PeakText(corpusPeak)), bigMb, bigPlainPeak / 1024.0, bigZipPeak / 1024.0,
        peak < limit && bigPlainPeak <= corpusPeak + 16 * 1024 &&
                bigZipPeak <= corpusPeak + 16 * 1024
            ? "ok"
            : "ABOVE TARGET");
  return 0;
}
