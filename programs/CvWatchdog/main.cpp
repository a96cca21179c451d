// CvWatchdog: watches source folders of backup tasks and copies the files
// that change there, at fixed intervals or on request (see WatchdogWindow.h).
#include "ProgramHelp.h"
#include "ProgramStart.h"
#include "UserArchiveState.h"
#include "WatchdogOptions.h"
#include "WatchdogWindow.h"
#include "WinApiUtils.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvWatchdog", "File change monitoring with direct backup");

namespace {

// "-?", "--help", "--version" and the manual page.
TProgramHelp ProgramHelp() {
  return CompanionHelp(
      QStringLiteral("CvWatchdog"),
      QStringLiteral("watch folders and back up changed files at once"),
      QStringLiteral("[-hide] [-force] [-dark]"),
      QStringLiteral("CvWatchdog watches the folders of its backup tasks (inotify) and copies "
                     "changed files at intervals."),
      OptionList(WatchdogOptions()));
}

}  // namespace

int main(int argc, char **argv) {
  if (const int printed = PrintHelpRequestOf(argc, argv, ProgramHelp); printed >= 0) return printed;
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
