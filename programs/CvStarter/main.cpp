// CvStarter: runs named groups of backup tasks through the main program.
//
// With "-force" and group names it runs them unattended and ends (no
// window; without a display on the offscreen platform). Without "-force"
// it opens the main window, in which the groups are edited.

#include "ImageLoader.h"
#include "LangUtils.h"
#include "StarterFrame.h"
#include "WinApiUtils.h"

#include "CvUtils.h"

#include "ProgramStart.h"

#include <QApplication>

#include <cstdio>

CV_PROGRAM_VERSION_RESOURCE("CvStarter", "Runs groups of backup tasks through Corvane");

namespace {

// What a start that needs the main window gives while the window is not
// there (the main program uses the same code for its own missing parts).
constexpr int ExitCodeWindowMissing = 70;

}  // namespace

int main(int argc, char **argv) {
  // A scheduled run on a machine without a desktop needs no display.
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  InitConfigAndLanguage(
      GetRegistryIniPath(QStringLiteral("Corvane6/")), QStringLiteral("Corvane.cfg"),
      {QStringLiteral("Quorvel10"), QStringLiteral("Indy10"), QStringLiteral("Units")}, args);
  LoadImageGroups(QStringLiteral("images"), {QStringLiteral("dialogs")});

  TStarterFrame frame;
  frame.Create(args);
  if (frame.CheckForce()) return 0;

  std::fprintf(stderr,
               "CvStarter: the window of the starter is not available yet; start it with "
               "\"-force\" and the names of groups.\n");
  return ExitCodeWindowMissing;
}
