// CvUninstall: removes the per-user traces of the suite (see Uninstall.h).
// Exit code 1 when the user cancels, else 0.

#include "Uninstall.h"
#include "WinApiUtils.h"

#include "CvUtils.h"

#include "ProgramHelp.h"
#include "ProgramStart.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvUninstall", "Removes the settings of Corvane");

namespace {

// "-?", "--help", "--version" and the manual page.
TProgramHelp ProgramHelp() {
  return CompanionHelp(
      QStringLiteral("CvUninstall"), QStringLiteral("remove what Corvane keeps for this user"),
      QStringLiteral(""),
      QStringLiteral(
          "CvUninstall ends the main program and removes this user's autostart entries and "
          "temporary files of Corvane and, when ticked, the task and settings folders. The "
          "programs themselves are removed with the package manager: sudo apt remove corvane."),
      {}, QStringLiteral("0 done; 1 cancelled."));
}

}  // namespace

int main(int argc, char **argv) {
  if (const int printed = PrintHelpRequestOf(argc, argv, ProgramHelp); printed >= 0) return printed;
  QApplication app(argc, argv);
  InitCompanionProgram(QApplication::arguments().mid(1));
  UninstallWindow window;
  return window.exec() == QDialog::Accepted ? 0 : 1;
}
