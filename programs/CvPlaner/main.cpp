// CvPlaner: runs alternating full, differential and incremental backup
// cycles through the main program.
//
// With the name of a schedule it runs that schedule's due step without a
// window and ends (without a display on the offscreen platform).

#include "PlanerFrame.h"
#include "ProgramStart.h"
#include "WinApiUtils.h"

#include <QApplication>

#include <cstdio>

CV_PROGRAM_VERSION_RESOURCE("CvPlaner", "Runs alternating backup cycles through Corvane");

namespace {

// What a start that needs the window gives while the window is not there.
constexpr int ExitCodeWindowMissing = 70;

}  // namespace

int main(int argc, char **argv) {
  // A scheduled run on a machine without a desktop needs no display.
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  InitCompanionProgram(args);

  TPlanerFrame frame;
  frame.Create(args);
  if (frame.CheckSchedule()) return 0;

  std::fprintf(stderr,
               "CvPlaner: the window of the planner is not available yet; start it with the "
               "name of a schedule.\n");
  return ExitCodeWindowMissing;
}
