/*
 * Works through a list of tool task files and gives one outcome for all of them. RunToolTaskFiles
 * takes the names off the list, reports those without a file, and builds a call for each of the
 * others. StartToolTask then picks the function of the kind, or gives the not-built outcome when
 * that function is empty.
 */
#include "ToolTaskBatch.h"

#include "BackupConsts.h"
#include "CvUtils.h"
#include "EventLog.h"
#include "ExtSysUtils.h"
#include "StringUtils.h"
#include "Translation.h"
#include "UserInteraction.h"
#include "WinApiUtils.h"

#include <QFileInfo>

#include <cstdio>

// Cleanup leaves the switch and shares the last return, so the function gives an event number for
// a value outside the enum too.
uint32_t MissingToolTaskEvent(TToolKind Kind) {
  switch (Kind) {
    case TToolKind::Restore: return 0xC000000F;
    case TToolKind::Verify: return 0xC0000014;
    case TToolKind::Cleanup: break;
  }
  return 0xC0000010;
}

QString ToolRunNotAvailableText(TToolKind Kind) {
  return ToolKindText(Kind) + QStringLiteral(": ") +
         _("this run is not available in this version of Corvane.");
}

TRunOutcome StartToolTask(const TToolTaskRuns &Runs, const TToolTaskCall &Call,
                          const TRunCommandValues &Values) {
  const TToolTaskFunc &run = Runs.Of(Call.Kind);
  if (!run)
    return RunNotBuilt(ToolRunNotAvailableText(Call.Kind) + QLatin1Char(' ') + Call.FileName);
  return run(Call, Values);
}

namespace {

void ReportMissingFile(const TToolTasksRequest &Request, const QString &File) {
  // A CallerId other than 0 counts like a quiet mode, whatever the interaction of the request is.
  // Without an event log such a run reports the missing file only through its exit code.
  if (IsQuietMode(Request.Interaction) || CallerId != 0) {
    // Nobody watches: the event log keeps it, when there is one.
    if (EventLogAvailable)
      WriteEventLog(QStringLiteral("Corvane"), EVENTLOG_ERROR_TYPE, 1,
                    MissingToolTaskEvent(Request.Kind), {File});
    return;
  }
  const QString text = SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {File});
  if (Request.Dialogs)
    Request.Dialogs->ShowError(QStringLiteral("Corvane"), text);
  else
    std::fprintf(stderr, "Corvane: %s\n",
                 qPrintable(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
}

}  // namespace

TRunOutcome RunToolTaskFiles(const TToolTaskRuns &Runs, const TToolTasksRequest &Request,
                             const TRunCommandValues &Values) {
  TRunOutcome outcome;
  QString list = Request.TaskList;
  const QString ext = ToolKindExtension(Request.Kind);
  do {
    // Shortens list by the name it returns. The loop condition depends on this to come to an end.
    const QString file = ExpandTaskFileName(CutNextTaskName(list), ext);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
      ReportMissingFile(Request, file);
      outcome.ExitCode = WorseExitCode(outcome.ExitCode, 1);
      // In a do-while loop this jumps to the condition, so the remaining names still run. Result
      // keeps the value of the last run and does not become brError for a missing file.
      continue;
    }
    TToolTaskCall call;
    call.Kind = Request.Kind;
    call.FileName = file;
    // The condition is (not iaPrompt, or WaitCmd). With a MsgWaitTime of 5, a prompting run waits
    // 0 seconds without "wait:" and 5 with it; runs in other modes wait 5 either way.
    call.WaitTime = Request.Interaction != iaPrompt || Values.WaitCmd ? Values.MsgWaitTime : 0;
    if (Request.Kind == TToolKind::Verify) call.LogMode = GetToolLogMode(8);
    call.SelAction = Request.SelAction;
    call.Interaction = Request.Interaction;
    call.Dialogs = Request.Dialogs;
    const TRunOutcome run = StartToolTask(Runs, call, Values);
    // Result is overwritten by each run, while the exit code accumulates: after a run with a bad
    // code and then a good one, Result is that of the second and the code that of the first.
    outcome.Result = run.Result;
    outcome.ExitCode = WorseExitCode(outcome.ExitCode, run.ExitCode);
  } while (!list.isEmpty() && outcome.Result != brError);
  return outcome;
}
