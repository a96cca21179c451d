// CvMailBackup: backs up and restores Thunderbird mail profiles through
// the main program.
//
// With "-force" it backs up a profile (the one named, else Thunderbird's
// default) without a window and ends, then ends the session when asked.
// Without "-force" it opens the main window.

#include "MailToolFrame.h"
#include "MailToolWindow.h"
#include "ProgramStart.h"
#include "WinApiUtils.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvMailBackup", "Backs up and restores Thunderbird mail profiles");

int main(int argc, char **argv) {
  // An unattended run on a machine without a desktop needs no display.
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  InitCompanionProgram(args);

  TMailToolFrame frame;
  frame.Create(args);
  if (frame.CheckForce()) return frame.ForceExitCode;

  TMailToolWindow window(frame);
  if (!window.StartUp()) return 0;
  window.show();
  return app.exec();
}
