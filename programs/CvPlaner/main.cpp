// CvPlaner: runs alternating full, differential and incremental backup
// cycles through the main program.
//
// With the name of a schedule it runs that schedule's due step without a
// window and ends (without a display on the offscreen platform); otherwise
// it opens the window in which the schedules are edited.

#include "PlanerOptions.h"
#include "PlanerWindow.h"
#include "ProgramHelp.h"
#include "ProgramStart.h"
#include "WinApiUtils.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvPlaner", "Runs alternating backup cycles through Corvane");

namespace {

// "-?", "--help", "--version" and the manual page.
TProgramHelp ProgramHelp() {
  return CompanionHelp(
      QStringLiteral("CvPlaner"), QStringLiteral("run alternating backup cycles through Corvane"),
      QStringLiteral("[name] [-interactive] [-delay:seconds] [-ini:file] [option for Corvane ...]"),
      QStringLiteral(
          "CvPlaner keeps schedules of alternating full, differential and incremental backups "
          "(CvPlaner.ini) and runs the next step of a schedule through the main program. Without a "
          "name it opens its window. Further options go to the main program."),
      OptionList(PlanerOptions()));
}

}  // namespace

int main(int argc, char **argv) {
  if (const int printed = PrintHelpRequestOf(argc, argv, ProgramHelp); printed >= 0) return printed;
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
