// CvMailBackup: backs up and restores Thunderbird mail profiles through
// the main program.
//
// With "-force" it backs up a profile (the one named, else Thunderbird's
// default) without a window and ends.

#include "MailToolFrame.h"
#include "ProgramStart.h"
#include "WinApiUtils.h"

#include <QApplication>

#include <cstdio>

CV_PROGRAM_VERSION_RESOURCE("CvMailBackup", "Backs up and restores Thunderbird mail profiles");

namespace {

// What a start that needs the window gives while the window is not there.
constexpr int ExitCodeWindowMissing = 70;

}  // namespace

int main(int argc, char **argv) {
  // An unattended run on a machine without a desktop needs no display.
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  InitCompanionProgram(args);

  TMailToolFrame frame;
  frame.Create(args);
  if (frame.CheckForce()) return 0;

  std::fprintf(stderr,
               "CvMailBackup: the window of the mail tool is not available yet; start it with "
               "-force.\n");
  return ExitCodeWindowMissing;
}
