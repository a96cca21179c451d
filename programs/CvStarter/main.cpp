// CvStarter: runs named groups of backup tasks through the main program.
//
// With "-force" and group names it runs them unattended and ends (no
// window; without a display on the offscreen platform). Without "-force"
// it opens the main window, in which the groups are edited.

#include "ImageLoader.h"
#include "LangUtils.h"
#include "StarterFrame.h"
#include "StarterWindow.h"
#include "WinApiUtils.h"

#include "CvUtils.h"

#include "ProgramStart.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvStarter", "Runs groups of backup tasks through Corvane");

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

  TStarterWindow window(frame);
  window.show();
  return app.exec();
}
