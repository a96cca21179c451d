// CvRestore: restores backups made by Corvane without the main program and
// without any stored state. Without a display the window is drawn off screen.
#include "UserArchiveState.h"
#include "DirectoryPageHost.h"
#include "InitProg.h"
#include "ProgramStart.h"
#include "RestoreMainWindow.h"
#include "TerminationSignals.h"
#include "WinApiUtils.h"
#include "ZipPageHost.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvRestore", "Restore Corvane files");

int main(int argc, char **argv) {
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Restore Corvane files"));
  const QStringList args = QApplication::arguments().mid(1);
  InitCompanionProgram(args, {QStringLiteral("status"), QStringLiteral("dialogs")});
  // It reads or resets the archive bits of files: never without the store.
  if (!OpenUserArchiveStateStore(QStringLiteral("CvRestore"))) return ArchiveStoreExitCode;
  // The end of the session (SIGTERM, SIGHUP) closes the window as the user
  // would: the settings are saved and the opened copies removed.
  TTerminationSignals termination;
  TMainForm form(args);
  HostDirectoryPages(form);
  HostZipPage(form);
  QObject::connect(&termination, &TTerminationSignals::Terminated, &form, &QWidget::close);
  form.show();
  return QApplication::exec();
}
