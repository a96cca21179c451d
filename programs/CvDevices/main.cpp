// CvDevices: backs up files from portable devices (phones, cameras, media
// players) into a backup folder. Without a display (a run from a desktop
// shortcut on a server, a test) the window is drawn off screen.
#include "CvUtils.h"
#include "DeviceMain.h"
#include "ImageLoader.h"
#include "InitProg.h"
#include "LangUtils.h"
#include "ShellDirDlg.h"
#include "WinApiUtils.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvDevices", "Backup of portable devices");

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  InitConfigAndLanguage(GetRegistryIniPath(QStringLiteral("Corvane6/")),
                        QStringLiteral("Corvane.cfg"),
                        {QStringLiteral("Quorvel10"), QStringLiteral("Units")}, args);
  LoadImageGroups(QStringLiteral("images"), {QStringLiteral("content"), QStringLiteral("dialogs")});
  TMainForm form(args);
  form.show();
  QApplication::exec();
  return form.ExitCode();
}
