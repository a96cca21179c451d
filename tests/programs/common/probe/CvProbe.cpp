// A test companion: finds the main program, runs it with "-startapp:cvprobe"
// and its own arguments, and shows the outcome in a message box; "-info" as
// the only argument shows the information text instead. Exit code: the
// TRunEnd of the run (0 success, 1 exit code, 2 crash, 3 not started), 5
// when the main program was not found.
#include "CompanionUtils.h"
#include "InitProg.h"
#include "ProgramRun.h"
#include "ShowMessageDlg.h"

#include "WinApiUtils.h"

#include <QApplication>

CV_PROGRAM_VERSION_RESOURCE("CvProbe", "Test companion of the harness");

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QString title, versionDate;
  InitVersionTitle(QStringLiteral("CvProbe"), QStringLiteral("6.4.0.0"), QString(), 3, title,
                   versionDate);
  const QStringList args = QApplication::arguments().mid(1);
  const QString cvPath = LocateMainProgram();
  if (args == QStringList{QStringLiteral("-info")}) {
    ShowInfoMsg(QStringLiteral("CvProbe|") + ProgramInfoText(cvPath, versionDate, 3));
    return 0;
  }
  if (cvPath.isEmpty()) {
    ShowErrorMsg(QStringLiteral("CvProbe|Corvane was not found."));
    return 5;
  }
  const TProgramRun run =
      RunProgramAndWait(QStringList{cvPath, QStringLiteral("-startapp:cvprobe")} + args);
  if (run.End == TRunEnd::Success)
    ShowInfoMsg(QStringLiteral("CvProbe|Done."));
  else
    ShowErrorMsg(QStringLiteral("CvProbe|") + MainProgramRunText(run));
  return int(run.End);
}
