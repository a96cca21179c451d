// CvMailBackup: backs up and restores Thunderbird mail profiles through
// the main program.
//
// With "-force" it backs up a profile (the one named, else Thunderbird's
// default) without a window and ends, then ends the session when asked.
// Without "-force" it opens the main window.

#include "MailToolFrame.h"
#include "MailToolOptions.h"
#include "MailToolWindow.h"
#include "ProgramHelp.h"
#include "ProgramStart.h"
#include "WinApiUtils.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvMailBackup", "Backs up and restores Thunderbird mail profiles");

namespace {

// "-?", "--help", "--version" and the manual page.
TProgramHelp ProgramHelp() {
  return CompanionHelp(
      QStringLiteral("CvMailBackup"),
      QStringLiteral("back up and restore Thunderbird mail profiles with Corvane"),
      QStringLiteral("[-force] [-option:value ...] [profile]"),
      QStringLiteral("CvMailBackup backs up a Thunderbird profile through the main program, "
                     "restores and moves profiles. With -force it backs up the named profile (else "
                     "Thunderbird's default) without a window."),
      OptionList(MailToolOptions()));
}

}  // namespace

int main(int argc, char **argv) {
  if (const int printed = PrintHelpRequestOf(argc, argv, ProgramHelp); printed >= 0) return printed;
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
