// Cvterminate: ends the running main program of this user, for example
// when it hangs or before an update. It asks the program's instance to end;
// one that does not answer gets SIGTERM (only this user's "Corvane"). It
// says briefly what happened; a program that could not be ended is
// reported, and the exit code is then 1.

#include "ProcessEnd.h"
#include "ShowMessageDlg.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"

#include "ProgramHelp.h"
#include "ProgramStart.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("Cvterminate", "Ends the running Corvane");

namespace {

// "-?", "--help", "--version" and the manual page.
TProgramHelp ProgramHelp() {
  return CompanionHelp(
      QStringLiteral("Cvterminate"), QStringLiteral("end the running Corvane of this user"),
      QStringLiteral(""),
      QStringLiteral("Cvterminate asks the running main program of this user to end; one that does "
                     "not answer gets SIGTERM."),
      {}, QStringLiteral("0 the program ended or was not running; 1 it could not be ended."));
}

// How long the main program is given to end, each time it is asked.
constexpr int EndWaitMs = 10000;

}  // namespace

int main(int argc, char **argv) {
  if (const int printed = PrintHelpRequestOf(argc, argv, ProgramHelp); printed >= 0) return printed;
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
  InitCompanionProgram(QApplication::arguments().mid(1));

  QString error;
  switch (EndMainProgram(EndWaitMs, &error)) {
    case TMainProgramEnd::NotRunning: return 0;
    case TMainProgramEnd::Ended:
      ShowInfoMsg(QStringLiteral("Corvane|") + _("Corvane was terminated!"), 2);
      return 0;
    case TMainProgramEnd::Refused:
    case TMainProgramEnd::Failed: break;
  }
  ShowErrorMsg(QStringLiteral("Corvane|") +
               SafeFormat(_("Corvane could not be terminated!\r\n%s"), {error}));
  return 1;
}
