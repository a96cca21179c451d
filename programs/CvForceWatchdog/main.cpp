// CvForceWatchdog: asks the running directory watchdog CvWatchdog of this
// user for a backup pass at its next tick, over the watchdog's instance
// channel (private to the user, the peer's uid checked). For a desktop
// shortcut or a scheduled job: it says in a small box what it did and the
// box closes by itself after two seconds; "-quiet" shows nothing.
//
// Options ("-" or "/", any abbreviation, case ignored): ForceWatchdogOptions.
// Other arguments are ignored.

#include "CompanionRequests.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "StyleUtils.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "ForceWatchdogOptions.h"

#include "ProgramHelp.h"
#include "ProgramStart.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvForceWatchdog", "Starts a backup pass of CvWatchdog");

namespace {

// "-?", "--help", "--version" and the manual page.
TProgramHelp ProgramHelp() {
  return CompanionHelp(
      QStringLiteral("CvForceWatchdog"),
      QStringLiteral("ask the running CvWatchdog for a backup pass"),
      QStringLiteral("[-quiet] [-dark]"),
      QStringLiteral("CvForceWatchdog asks the CvWatchdog of this user for a backup pass at its "
                     "next tick and says in a small box what it did."),
      OptionList(ForceWatchdogOptions()));
}

}  // namespace

int main(int argc, char **argv) {
  if (const int printed = PrintHelpRequestOf(argc, argv, ProgramHelp); printed >= 0) return printed;
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  InitCompanionProgram(args);

  bool quiet = false, dark = false;
  for (const QString &arg : args) {
    QString name;
    if (!IsCommandLineOption(arg, &name)) continue;
    switch (MatchOptionTable<TForceWatchdogOption>(name, ForceWatchdogOptions())) {
      case TForceWatchdogOption::Quiet: quiet = true; break;
      case TForceWatchdogOption::Dark: dark = true; break;
      case TForceWatchdogOption::None: break;
    }
  }
  ApplyCompanionLook(dark);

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
