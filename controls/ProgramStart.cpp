/*
 * Qt reads QT_QPA_PLATFORM while the application object is constructed, so the platform step comes
 * before it; the look step reads the file that ConfigFileName names and does not follow the
 * desktop when that name is empty.
 */
#include "ProgramStart.h"

#include "CvUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "StyleUtils.h"
#include "ImageLoader.h"
#include "LangUtils.h"

void UseOffscreenWithoutDisplay() {
  // A platform already chosen in the environment wins; an empty variable counts as unset.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

void InitCompanionProgram(const QStringList &Args, const QStringList &IconGroups) {
  InitConfigAndLanguage(GetRegistryIniPath(QStringLiteral("Corvane6/")),
                        QStringLiteral("Corvane.cfg"),
                        {QStringLiteral("Quorvel10"), QStringLiteral("Units")}, Args);
  LoadImageGroups(QStringLiteral("images"), IconGroups);
}

void ApplyCompanionLook(bool Dark) {
  const bool followDesktop =
      !ConfigFileName.isEmpty() &&
      ReadIniBool(ConfigFileName, QStringLiteral("Config"), QStringLiteral("DarkMode"), false);
  ApplyProgramLook(QStringLiteral("Windows10 Dark"), Dark, followDesktop);
}
