// CvPlaner: runs alternating full, differential and incremental backup
// cycles through the main program.
//
// With the name of a schedule it runs that schedule's due step without a
// window and ends (without a display on the offscreen platform); otherwise
// it opens the window in which the schedules are edited.

#include "PlanerWindow.h"
#include "ProgramStart.h"
#include "WinApiUtils.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvPlaner", "Runs alternating backup cycles through Corvane");

int main(int argc, char **argv) {
  // A scheduled run on a machine without a desktop needs no display.
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  InitCompanionProgram(args);

  PlanerWindow window;
  window.Create(args);
  if (window.Frame.CheckSchedule()) return 0;
  window.ConnectScheduler();
  if (!window.ShowWindow()) return 0;
  return app.exec();
}
