// CvWatchdog: watches source folders of backup tasks and copies the files
// that change there, at fixed intervals or on request (see WatchdogWindow.h).
#include "UserArchiveState.h"
#include "ProgramStart.h"
#include "WatchdogWindow.h"
#include "WinApiUtils.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvWatchdog", "File change monitoring with direct backup");

int main(int argc, char **argv) {
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  // Closing the window to the notification area does not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  const QStringList args = QApplication::arguments().mid(1);
  InitCompanionProgram(args);
  // It reads or resets the archive bits of files: never without the store.
  if (!OpenUserArchiveStateStore(QStringLiteral("CvWatchdog"))) return ArchiveStoreExitCode;
  WatchdogWindow window;
  window.Create(args);
  window.CheckForce();
  window.ServeRequests();
  return QApplication::exec();
}
