// CvStarter: runs named groups of backup tasks through the main program.
//
// With "-force" and group names it runs them unattended and ends (no
// window; without a display on the offscreen platform). Without "-force"
// it opens the main window, in which the groups are edited.

#include "StarterFrame.h"
#include "StarterOptions.h"
#include "StarterWindow.h"
#include "WinApiUtils.h"

#include "CvUtils.h"

#include "ProgramHelp.h"
#include "ProgramStart.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvStarter", "Runs groups of backup tasks through Corvane");

namespace {

// "-?", "--help", "--version" and the manual page.
TProgramHelp ProgramHelp() {
  return CompanionHelp(
      QStringLiteral("CvStarter"), QStringLiteral("run groups of Corvane backup tasks"),
      QStringLiteral("[-force] [-term] [-logmode:n] [-prompt] [-lockscreen] [-end:action] "
                     "[-suspend:mode] [-ini:file] [group,...]"),
      QStringLiteral(
          "CvStarter keeps groups of backup tasks (CvStarter.ini) and runs each group through the "
          "main program. With -force it runs the named groups without a window and ends."),
      OptionList(StarterOptions()));
}

}  // namespace

int main(int argc, char **argv) {
  if (const int printed = PrintHelpRequestOf(argc, argv, ProgramHelp); printed >= 0) return printed;
  // A scheduled run on a machine without a desktop needs no display.
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  InitStarterProgram(args);

  TStarterFrame frame;
  frame.Create(args);
  if (frame.CheckForce()) return 0;

  TStarterWindow window(frame);
  window.show();
  return app.exec();
}
