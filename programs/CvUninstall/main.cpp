// CvUninstall: removes the per-user traces of the suite (see Uninstall.h).
// Exit code 1 when the user cancels, else 0.

#include "Uninstall.h"
#include "WinApiUtils.h"

#include "CvUtils.h"

#include "ProgramStart.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvUninstall", "Removes the settings of Corvane");

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  InitCompanionProgram(QApplication::arguments().mid(1));
  UninstallWindow window;
  return window.exec() == QDialog::Accepted ? 0 : 1;
}
