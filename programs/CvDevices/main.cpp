// CvDevices: backs up files from portable devices (phones, cameras, media
// players) into a backup folder. Without a display (a run from a desktop
// shortcut on a server, a test) the window is drawn off screen.
#include "UserArchiveState.h"
#include "CvUtils.h"
#include "DeviceMain.h"
#include "InitProg.h"
#include "ShellDirDlg.h"
#include "WinApiUtils.h"

#include "ProgramStart.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvDevices", "Backup of portable devices");

int main(int argc, char **argv) {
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
