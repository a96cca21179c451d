/*
 * Runs a program and sorts the outcome into the cases of TRunEnd. RunProgramAndWait gathers the
 * raw result and the end record, ProgramRunOf classifies them, and MainProgramRunText turns the
 * classified run into words for the user.
 */
#include "ProgramRun.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "Translation.h"
#include "WinExecute.h"

#include <cstring>

TProgramRun RunProgramAndWait(const QStringList &Command, const TRunOptions &Options) {
  TExecOptions exec;
  exec.Environment = Options.Environment;
  exec.Cancelled = Options.Cancelled;
  exec.Idle = Options.Idle;
  TProcessEnd end;
  exec.End = &end;
  // The end record is passed by reference, so ProgramRunOf reads what ExecuteAndCapture filled in
  // through exec.End; a copy could be made before that call, as argument order is unspecified.
  return ProgramRunOf(ExecuteAndCapture(Command, Options.WorkDir, 0, Options.TimeoutMs, false,
                                        nullptr, nullptr, exec),
                      end);
}

TProgramRun ProgramRunOf(quint32 Result, const TProcessEnd &End) {
  TProgramRun run;
  run.Result = Result;
  if (End.Ended) {
    run.ExitCode = End.ExitCode;
    run.Signal = End.Signal;
    // The signal is tested first, so a killed program does not count as a success, whatever its
    // ExitCode holds.
    run.End = End.Signal != 0     ? TRunEnd::Crashed
              : End.ExitCode == 0 ? TRunEnd::Success
                                  : TRunEnd::ExitCode;
  } else if (run.Result == WaitTimeoutResult) {
    run.End = TRunEnd::Stopped;
  } else {
    run.End = TRunEnd::NotStarted;
    const QString detail = ProcessErrorDetail();
    run.Error = detail.isEmpty() ? SystemErrorMessage(run.Result) : detail;
  }
  return run;
}

QString MainProgramRunText(const TProgramRun &Run) {
  switch (Run.End) {
    case TRunEnd::Success: return {};
    case TRunEnd::ExitCode: return ExitCodeText(Run.ExitCode);
    case TRunEnd::Crashed:
      return SafeFormat(_("The program ended abnormally (signal %d: %s)!"),
                        {Run.Signal, QString::fromLocal8Bit(strsignal(Run.Signal))});
    case TRunEnd::NotStarted:
      return SafeFormat(_("The program could not be started: %s"), {Run.Error});
    case TRunEnd::Stopped: return _("The program did not end in time!");
  }
  return {};
}
