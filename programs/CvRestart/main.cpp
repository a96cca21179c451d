// CvRestart: starts a program of the suite again after it has ended
// itself, for a change that needs a fresh start (the main program's view
// style):
//
//   CvRestart <program> [arguments ...]
//
// <program> is the bare file name of one of the suite's programs, which
// lies in CvRestart's own folder ("Corvane"); nothing else is started, so
// the tool cannot be made to run a file of someone else's choosing. It
// waits for every process of this user that runs that program (the caller
// among them) to end, for about ten seconds at most, then starts it with
// the further arguments as they are (an argument list, never a shell
// line). A program that does not end, or a start that fails, is reported
// and the exit code is then 1.

#include "CompanionUtils.h"
#include "InitProg.h"
#include "ProcessEnd.h"
#include "ShowMessageDlg.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include "CvUtils.h"

#include "ProgramHelp.h"
#include "ProgramStart.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>

CV_PROGRAM_VERSION_RESOURCE("CvRestart", "Starts a program of Corvane again");

namespace {

// "-?", "--help", "--version" and the manual page.
TProgramHelp ProgramHelp() {
  return CompanionHelp(
      QStringLiteral("CvRestart"),
      QStringLiteral("start a program of Corvane again once it has ended"),
      QStringLiteral("program [argument ...]"),
      QStringLiteral("CvRestart waits up to ten seconds for the program of the suite named (a bare "
                     "name of its own folder, such as Corvane) to end, then starts it again with "
                     "the arguments given. Any other name is refused."),
      {},
      QStringLiteral("0 the program was started again; 1 it did not end, could not be started or "
                     "is no program of the suite."),
      false);
}

constexpr int EndWaitMs = 10000;

int Failed(const QString &Reason) {
  QString text = QStringLiteral("Corvane|") + _("Automatic restart failed!\r\nTry manually!");
  if (!Reason.isEmpty()) text += QStringLiteral("\r\n\r\n") + Reason;
  ShowErrorMsg(text);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (const int printed = PrintHelpRequestOf(argc, argv, ProgramHelp); printed >= 0) return printed;
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  if (args.isEmpty()) return 0;
  InitCompanionProgram({});

  const QString name = args[0];
  const QString program = ProgramDir + name;
  const QFileInfo file(program);
  if (!SuiteProgramNames().contains(name) || !file.isFile() || !file.isExecutable())
    return Failed(SafeFormat(_("\"%s\" is no program of Corvane"), {name}));
  if (!WaitForProgramEnd(program, EndWaitMs)) return Failed({});

  QProcess process;
  process.setProgram(program);
  process.setArguments(args.mid(1));
  if (!process.startDetached()) return Failed(process.errorString());
  return 0;
}
