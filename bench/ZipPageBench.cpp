// The restore program's zip page on an archive of 70,000 entries (700
// folders of 100 small files, written once by Python's zipfile, untimed):
//   listing the archive into the page's views    vs  unzip -Z1 (its names)
// and the longest time the window's thread went without handling its
// events while the page listed it (a timer ticks every 5 ms there; the
// listing itself runs on a worker, only the views are set up on the
// window's thread). The target is a stall below one second.
// CORVANE_BENCH_RUNS sets the runs per figure (median, default 3).
#include "BenchCorpus.h"
#include "CvFileList.h"
#include "ZipPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir work;
  const QString zip = work.filePath(QStringLiteral("big.zip"));
  if (!RunPeer(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import zipfile,sys\n"
                               "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                               "  for d in range(700):\n"
                               "    for f in range(100):\n"
                               "      z.writestr('dir%03d/sub/file%03d.txt'%(d,f),'x'*(f+1))\n"),
                zip})) {
    std::fprintf(stderr, "the archive could not be written\n");
    return 1;
  }
  std::printf("%s\n", qPrintable(MachineLine()));

  ZipPage page;
  page.ShowError = [](const QString &Text) { std::fprintf(stderr, "%s\n", qPrintable(Text)); };
  page.resize(900, 600);
  page.show();
  qint64 longestStall = 0;
  const Paired r = MeasurePaired(
      BenchRuns(), [] {},
      [&] {
        QElapsedTimer since;
        since.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { longestStall = std::max(longestStall, since.restart()); });
        tick.start(5);
        const bool ok = page.LoadZipArchives(zip);
        // The ticks after the load show the views' own set-up.
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 50) app.processEvents(QEventLoop::AllEvents, 10);
        return ok && page.ListModel && page.List() && page.List()->Count() > 70000;
      },
      [] {},
      [&] {
        return RunPeer(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}, QString(),
                       work.filePath(QStringLiteral("names.txt")));
      },
      false);
  Line("zip page listing of 70,000 entries", r, "unzip -Z1", 0, 0,
       QStringLiteral("; longest stall of the window thread %1 ms (target below 1000 ms) %2")
           .arg(longestStall)
           .arg(longestStall < 1000 ? QStringLiteral("ok") : QStringLiteral("MISSED")));
  return longestStall < 1000 ? 0 : 1;
}
