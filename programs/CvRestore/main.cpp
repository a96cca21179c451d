// CvRestore: restores backups made by Corvane without the main program and
// without any stored state. Without a display the window is drawn off screen.
#include "UserArchiveState.h"
#include "DirectoryPageHost.h"
#include "InitProg.h"
#include "ProgramHelp.h"
#include "ProgramStart.h"
#include "RestoreMainWindow.h"
#include "RestoreOptions.h"
#include "TerminationSignals.h"
#include "WinApiUtils.h"
#include "ZipPageHost.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvRestore", "Restore Corvane files");

namespace {

// "-?", "--help", "--version" and the manual page.
TProgramHelp ProgramHelp() {
  return CompanionHelp(
      QStringLiteral("CvRestore"),
      QStringLiteral("restore files of Corvane backups without the main program"),
      QStringLiteral("[-dir | -sched] [-zip] [-path:folder] [-dark] [file ...]"),
      QStringLiteral(
          "CvRestore restores files that Corvane backed up (plain copies, .gz, .gze, .enc, zip "
          "archives, split .z01 sets) without the main program and without stored tasks. A file "
          "given on the command line opens its folder, an archive its zip page."),
      OptionList(RestoreOptions()));
}

}  // namespace

int main(int argc, char **argv) {
  if (const int printed = PrintHelpRequestOf(argc, argv, ProgramHelp); printed >= 0) return printed;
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
