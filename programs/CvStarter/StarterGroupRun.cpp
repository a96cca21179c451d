/*
 * Runs one group of backup tasks by starting the main program and turning the way it ends into a
 * result code and a message. RunGroup checks the group and its account, then hands over to
 * SequentialRun (one process for the checked tasks) or ParallelRun (one process per checked task).
 * Both start through StartAsUser and wait through PollProcess, whose short waits let the event
 * loop run in between. Errors end in Report, which picks a box or the run log by the Interactive
 * flag passed down through the calls.
 */
#include "StarterGroupRun.h"

#include "CvUtils.h"
#include "ProgramRun.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "SysError.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

// Only the first backslash splits: "OFFICE\anna" gives domain "OFFICE" and user "anna", while
// plain "anna" leaves the domain empty.
void SplitAccount(const QString &Account, QString &User, QString &Domain) {
  const qsizetype slash = Account.indexOf(QLatin1Char('\\'));
  Domain = slash < 0 ? QString() : Account.left(slash);
  User = slash < 0 ? Account : Account.mid(slash + 1);
  if (Account.isEmpty()) User = GetCurrentUserName();
}

namespace {

QString StartErrorText(const QString &Message) {
  return SafeFormat(_("Error on starting Corvane: %s"), {Message});
}

// The result and text of a program that has ended (or could not be waited
// for): Wait in WinExecute.h's convention and how it ended.
int EndResult(quint32 Wait, const TProcessEnd &End, QString &ErrorText) {
  // ErrorText is not touched on success, so callers look at the result and not at the text.
  if (Wait == 0) return 0;
  if (Wait == WinError::Cancelled) {
    ErrorText = _("Canceled by user");
    return RunCancelled;
  }
  // What is left is either a real exit code, a crash, or a wait that failed; only the first is
  // passed on as the main program's own result.
  const TProgramRun run = ProgramRunOf(Wait, End);
  if (run.End == TRunEnd::ExitCode) {
    ErrorText = SafeFormat(_("Error reported by Corvane: %s"), {ExitCodeText(run.ExitCode)});
    // The mask keeps the result between 0 and 255, so an exit code can never be mistaken for the
    // negative RunStillRunning or RunCancelled; -1, for example, becomes 255.
    return run.ExitCode & 0xFF;
  }
  ErrorText = SafeFormat(
      _("Error on executing Corvane: %s"),
      {run.End == TRunEnd::Crashed ? MainProgramRunText(run) : SystemErrorMessage(Wait)});
  return RunWaitFailed;
}

}  // namespace

QStringList TGroupRunner::GroupCommand(const TTaskProperties &Group) const {
  // The program comes first, then its options; callers append task files, and in a parallel run
  // the per-task options, behind them.
  return QStringList{CvPath} + StarterArguments(Group, AIniPath);
}

bool TGroupRunner::StartAsUser(const QString &Account, const QStringList &Command, bool Interactive,
                               QString &ErrorText, TProcessHandle &Process) {
  QString user, domain;
  SplitAccount(Account, user, domain);
  // A failed start arrives as an exception and leaves here as false with a text, so that one task
  // that cannot start does not break off the loop in ParallelRun.
  try {
    Process = StartProcessAsUser(user, domain, QString(), Command, QString(), Interactive);
    return true;
  } catch (const EProcessError &e) {
    ErrorText = StartErrorText(e.Message());
    return false;
  }
}

int TGroupRunner::PollProcess(TProcessHandle &Process, QString &ErrorText) {
  TProcessEnd end;
  const quint32 wait = WaitForProcess(Process, 100, false, &end);
  // A timeout counts as still running only while the handle is held; without one there is nothing
  // to poll again, and the value goes to EndResult as a failed wait instead of looping forever.
  if (wait == WaitTimeoutResult && Process) return RunStillRunning;
  return EndResult(wait, end, ErrorText);
}

int TGroupRunner::RunAsUserAndWait(const QString &Account, const QStringList &Command,
                                   bool Interactive, QString &ErrorText) {
  TProcessHandle process;
  if (!StartAsUser(Account, Command, Interactive, ErrorText, process)) return RunStartFailed;
  // In steps, so that the starter's windows repaint meanwhile.
  for (;;) {
    const int result = PollProcess(process, ErrorText);
    if (result != RunStillRunning) return result;
    // Events run while the group is in use, so the caller must keep the group and this runner
    // alive and unchanged until the run returns.
    QCoreApplication::processEvents();
  }
}

void TGroupRunner::LogLine(const QString &Line) {
  // Without a run log the line is dropped, so callers need not check Log themselves.
  if (Log) Log->Lines << Line;
}

// An interactive error goes to the box alone: it neither enters the run log nor raises ErrCount.
void TGroupRunner::Report(const QString &Text, bool Interactive) {
  if (Interactive) {
    if (ShowError)
      ShowError(Text);
    else
      ShowErrorMsg(Text);
    return;
  }
  LogLine(QStringLiteral("  *** ") + Text);
  if (Log) ++Log->ErrCount;
}

void TGroupRunner::ReportResult(int Result, const QString &Text, const TTaskProperties &Group,
                                bool Interactive) {
  // The main program's status window has shown the errors already.
  if (Interactive && Result == 4 && Group.Status >= swWaitForPrompt) return;
  Report(Text, Interactive);
}

bool TGroupRunner::RunGroup(const TTaskProperties &Group, bool Interactive) {
  if (Group.Tasks.isEmpty()) {
    Report(_("No backup tasks specified!"), Interactive);
    return true;
  }
  if (Group.RunAs) {
    // Elevation would need a password prompt (or a rule for root); the
    // group runs with its own account instead.
    const QString note =
        _("Running as administrator (\"-elevate\") is not supported on this system; the tasks "
          "of the group run without it.");
    // This is a note and not an error: it does not raise ErrCount, and the run goes on.
    LogLine(QStringLiteral("      ") + note);
    std::fprintf(stderr, "CvStarter: %s\n", qPrintable(note));
  }
  // An account that cannot be used fails the group once, before anything
  // is started.
  QString user, domain, reason;
  SplitAccount(Group.User, user, domain);
  if (const quint32 refused = CheckUserAccount(user, domain, &reason)) {
    // The code is padded to eight hexadecimal digits, so 5 reads "(0x00000005)"; only the digits
    // are put in upper case, not the "x".
    Report(StartErrorText(reason + QStringLiteral(" (0x") +
                          QStringLiteral("%1").arg(refused, 8, 16, QLatin1Char('0')).toUpper() +
                          QLatin1Char(')')),
           Interactive);
    return true;
  }
  // Only RunCancelled gives false. Failures have been reported by then and still count as a run
  // that took place.
  if (!Group.ParProc) return SequentialRun(Group, Interactive) != RunCancelled;
  ParallelRun(Group, Interactive);
  return true;
}

int TGroupRunner::SequentialRun(const TTaskProperties &Group, bool Interactive) {
  QStringList command = GroupCommand(Group);
  for (const TGroupTask &task : Group.Tasks) {
    if (!task.Enabled) continue;
    // The checked files are collected behind the options of a single command, so the one exit code
    // stands for all of them.
    command << task.FileName;
    LogLine(QStringLiteral("      ") + _("Backup task") + QStringLiteral(": ") + task.FileName);
  }
  QString error;
  const int result = RunAsUserAndWait(Group.User, command, Interactive, error);
  // A dismissed prompt is the user's own choice and gets no error; RunGroup passes it on as false.
  if (result != 0 && result != RunCancelled) ReportResult(result, error, Group, Interactive);
  return result;
}

// Starts the checked tasks one after the other without waiting for their ends, then polls the
// started processes in turn until none is left. The file name is kept beside each handle because
// the error text must say which task it belongs to.
void TGroupRunner::ParallelRun(const TTaskProperties &Group, bool Interactive) {
  const QStringList base = GroupCommand(Group);
  struct TChild {
    QString FileName;
    TProcessHandle Process;
  };
  std::vector<TChild> children;
  for (int i = 0; i < Group.Tasks.size(); ++i) {
    const TGroupTask &task = Group.Tasks[i];
    if (!task.Enabled) continue;
    LogLine(QStringLiteral("      ") + _("Backup task") + QStringLiteral(": ") + task.FileName);
    // Unchecked entries count in the numbering, so that a task keeps its
    // instance number and delay when others are switched off.
    QStringList command = base;
    // The first entry never gets a delay. With StartDelay 10, the third entry (i = 2) gets
    // "-delay:20" and "-xinst:3", even when the second is unchecked. The product is formed in 64
    // bits so that large delays do not overflow.
    if (Group.StartDelay > 0 && i > 0)
      command << QStringLiteral("-delay:%1").arg(qint64(i) * Group.StartDelay);
    command << QStringLiteral("-xinst:%1").arg(i + 1) << task.FileName;
    QString error;
    TProcessHandle process;
    if (StartAsUser(Group.User, command, Interactive, error, process))
      children.push_back(TChild{task.FileName, std::move(process)});
    else
      Report(error, Interactive);
    // The pause follows failed starts too, and events run during it.
    WaitWithEvents(ParallelStartPauseMs);
  }
  // Each running child can hold a pass for up to 100 ms, so with five of them events may wait
  // about half a second.
  for (bool running = true; running;) {
    running = false;
    for (TChild &child : children) {
      if (!child.Process) continue;
      QString error;
      const int result = PollProcess(child.Process, error);
      if (result == RunStillRunning) {
        running = true;
        continue;
      }
      // The empty handle marks the child as done; later passes skip it, and its result is reported
      // once.
      child.Process.reset();
      if (result != 0)
        ReportResult(result,
                     error + QStringLiteral(" - ") + _("Backup task") + QStringLiteral(": ") +
                         child.FileName,
                     Group, Interactive);
    }
    QCoreApplication::processEvents();
  }
}
