// CvForceWatchdog: asks the running directory watchdog CvWatchdog of this
// user for a backup pass at its next tick, over the watchdog's instance
// channel (private to the user, the peer's uid checked). For a desktop
// shortcut or a scheduled job: it says in a small box what it did and the
// box closes by itself after two seconds; "-quiet" shows nothing.
//
// Options ("-" or "/", any abbreviation, case ignored): "quiet", "dark"
// (the dark window style). Other arguments are ignored.

#include "CompanionRequests.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "StyleUtils.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"

#include "ProgramStart.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvForceWatchdog", "Starts a backup pass of CvWatchdog");

int main(int argc, char **argv) {
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  InitCompanionProgram(args);

  bool quiet = false, dark = false;
  for (const QString &arg : args) {
    QString name;
    if (!IsCommandLineOption(arg, &name)) continue;
    if (MatchesOption(name.toLower(), QStringLiteral("quiet")))
      quiet = true;
    else if (MatchesOption(name.toLower(), QStringLiteral("dark")))
      dark = true;
  }
  if (dark) SelectDarkStyle(true);

  QString error;
  const bool sent = RequestWatchdogPass(true, &error);
  if (quiet) return 0;
  const QString caption = _("Start Watchdog backup") + QLatin1Char('|');
  if (sent)
    ShowInfoMsg(caption + _("Start CvWatchdog backup!"), 2);
  else if (error == _("The program is not running"))
    ShowErrorMsg(caption + _("CvWatchdog is not running!"), 2);
  else
    ShowErrorMsg(caption + SafeFormat(_("CvWatchdog did not take the request: %s"), {error}), 2);
  return 0;
}
