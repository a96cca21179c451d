#include "BenchCorpus.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

QString CorpusDir(const QString &Variant) {
  const QString given = qEnvironmentVariable("CORVANE_BENCH_CORPUS");
  if (!given.isEmpty()) return given;
  const QString dir = QStringLiteral(CV_BINARY_DIR "/bench-corpus-") + Variant;
  if (!QFile::exists(dir + QStringLiteral("/.complete"))) {
    QDir(dir).removeRecursively();
    std::printf("building the %s corpus in %s ...\n", qPrintable(Variant), qPrintable(dir));
    std::fflush(stdout);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"),
            {QStringLiteral(CV_SOURCE_DIR "/bench/corpus.bash"), dir, Variant});
    p.waitForFinished(-1);
    if (p.exitCode() != 0) return QString();
    QFile marker(dir + QStringLiteral("/.complete"));
    marker.open(QIODevice::WriteOnly);
  }
  return dir;
}

Tree ScanTree(const QString &Root) {
  Tree t;
  t.root = Root;
  const QDir base(Root);
  QDirIterator it(Root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    if (info.isSymLink()) continue;
    const QString rel = base.relativeFilePath(path);
    if (info.isDir()) {
      t.dirs << rel;
    } else if (rel != QStringLiteral(".complete")) {
      t.files << rel;
      t.bytes += info.size();
    }
  }
  t.dirs.sort();
  t.files.sort();
  return t;
}

int BenchRuns() {
  const int runs = qEnvironmentVariableIntValue("CORVANE_BENCH_RUNS");
  return runs > 0 ? runs : 3;
}

namespace {

// Resets the process's resident high-water mark (Linux 4.0 and later).
void ResetPeakMemory() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The resident high-water mark in KiB since the last reset.
qint64 PeakMemoryKiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}

}  // namespace

Figure Measure(int Runs, const std::function<void()> &Clean, const std::function<bool()> &Work,
               bool Peak) {
  QList<double> times;
  Figure f;
  for (int i = 0; i < Runs; ++i) {
    Clean();
    ::sync();
    if (Peak) ResetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    if (!Work()) return f;
    times << timer.nsecsElapsed() / 1e9;
    if (Peak) f.peakKiB = std::max(f.peakKiB, PeakMemoryKiB());
  }
  std::sort(times.begin(), times.end());
  f.seconds = times[times.size() / 2];
  return f;
}

bool RunPeer(const QString &Program, const QStringList &Args, const QString &WorkDir) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  if (!WorkDir.isEmpty()) p.setWorkingDirectory(WorkDir);
  p.start(Program, Args);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void Line(const char *What, const Figure &Ours, const char *Peer, const Figure &Theirs,
          double Target, const QString &Extra) {
  const double ratio = Ours.seconds / Theirs.seconds;
  if (Target <= 0) {  // a figure for comparison only
    std::printf("%-32s ours %8.3f s | %-22s %8.3f s | ratio %5.2f (no target)%-12s %s\n", What,
                Ours.seconds, Peer, Theirs.seconds, ratio, "", qPrintable(Extra));
    return;
  }
  const bool ok = Ours.seconds > 0 && Theirs.seconds > 0 && ratio <= Target;
  std::printf("%-32s ours %8.3f s | %-22s %8.3f s | ratio %5.2f (target <= %.2f) %-12s %s\n", What,
              Ours.seconds, Peer, Theirs.seconds, ratio, Target, ok ? "ok" : "BELOW TARGET",
              qPrintable(Extra));
}
