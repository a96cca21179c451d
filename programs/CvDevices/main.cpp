// CvDevices: backs up files from portable devices (phones, cameras, media
// players) into a backup folder. Without a display (a run from a desktop
// shortcut on a server, a test) the window is drawn off screen.
#include "UserArchiveState.h"
#include "CvUtils.h"
#include "DeviceMain.h"
#include "InitProg.h"
#include "ShellDirDlg.h"
#include "WinApiUtils.h"

#include "ProgramHelp.h"
#include "ProgramStart.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvDevices", "Backup of portable devices");

namespace {

// "-?", "--help", "--version" and the manual page.
TProgramHelp ProgramHelp() {
  return CompanionHelp(
      QStringLiteral("CvDevices"),
      QStringLiteral("back up phones, tablets and media players (MTP)"),
      QStringLiteral("[-force] [-close] [-dark] [task]"),
      QStringLiteral("CvDevices copies folders of portable devices (MTP, by libmtp) into a backup "
                     "folder. A task is a device task file (*.dvj; a name without folder is looked "
                     "for in the task folder)."),
      OptionList(DeviceOptions()),
      QStringLiteral("0 all went well; 1 the task file is missing; 4 files failed; 5 the task "
                     "could not run; 6 the backup folder cannot be meant (a placeholder without "
                     "value, a relative path, a volume that is not attached)."));
}

}  // namespace

int main(int argc, char **argv) {
  if (const int printed = PrintHelpRequestOf(argc, argv, ProgramHelp); printed >= 0) return printed;
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  InitCompanionProgram(args, {QStringLiteral("content"), QStringLiteral("dialogs")});
  // It reads or resets the archive bits of files: never without the store.
  if (!OpenUserArchiveStateStore(QStringLiteral("CvDevices"))) return ArchiveStoreExitCode;
  TMainForm form(args);
  form.show();
  QApplication::exec();
  return form.ExitCode();
}
