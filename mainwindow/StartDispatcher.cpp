/*
 * Runs one start of the program on a single timer: the first tick, or in automatic mode the
 * second, picks one branch, and that branch runs to its end inside the tick. Waits within a branch
 * keep the event loop going, so the same timer goes on ticking and then only animates the icon.
 * Runs pass their exit code to MainExitCode and their result to the pending end action in
 * TProgramEnd, in that order, because the exit code decides whether the action may follow. Tasks
 * and end requests from later starts that arrive during a busy branch are parked until it is over.
 */
#include "StartDispatcher.h"

#include "CvUtils.h"
#include "EventLog.h"
#include "ExitCodes.h"
#include "ExtSysUtils.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "Power.h"
#include "ProgramEnd.h"
#include "ProgramInit.h"
#include "RunInteraction.h"
#include "StartUi.h"
#include "StringUtils.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include <QEventLoop>
#include <QFileInfo>

#include <cstdio>
#include <limits>

namespace {

constexpr uint32_t EventBatchStart = 0x4000000A;
constexpr uint32_t EventAutoStart = 0x4000000B;

const QString CrLf = QStringLiteral("\r\n");

QString StatusIcon() { return QStringLiteral("status"); }

// Lower-cased so that the comparisons with "vfj", "rsj" and "cuj" ignore case: "Check.VFJ" gives
// "vfj", a name without a dot gives an empty string.
QString ExtensionOf(const QString &File) { return QFileInfo(File).suffix().toLower(); }

}  // namespace

// The frame, the UI and the end object are held by reference and must outlive the dispatcher. The
// three option values are copied because branches change them, while the frame keeps what the
// command line gave.
TStartDispatcher::TStartDispatcher(TProgramFrame &Frame, TStartUi &Ui, TProgramEnd &End,
                                   TStartRuns Runs, QObject *Parent)
    : QObject(Parent), FFrame(Frame), FUi(Ui), FEnd(End), FRuns(std::move(Runs)) {
  CmdTasks = Frame.Options.CmdTasks;
  AllowAction = Frame.Options.AllowAction;
  NoActionOnError = Frame.Options.NoActionOnError;
  connect(&FTimer, &QTimer::timeout, this, &TStartDispatcher::Tick);
}

TStartDispatcher::~TStartDispatcher() = default;

void TStartDispatcher::Start() {
  FState = TState::First;
  FTimer.start(FFrame.StartInterval);
}

void TStartDispatcher::Tick() {
  // The state, not the timer's interval, says what a tick means. A tick in Busy comes from a wait
  // inside the running branch and must return before Dispatch, or the branch would start a second
  // time.
  switch (FState) {
    case TState::Busy:
      if (FAnimating && !FTbIconID.isEmpty()) {
        // Frames run from 0 to 5 and wrap. The count is raised before it is used, so a branch that
        // sets it to 1 draws "BM2" first, then "BM3" up to "BM5", "BM0" and "BM1".
        FTbIconCnt = (FTbIconCnt + 1) % 6;
        FUi.SetTrayFrame(FTbIconID + QStringLiteral("M") + QString::number(FTbIconCnt),
                         ProgramTitleText(3));
      }
      return;
    case TState::Done: FTimer.stop(); return;
    case TState::First:
      if (FFrame.Options.StartTask) {
        // The first tick of the automatic mode only waits for the start-up
        // delay of the settings.
        FState = TState::AutoDelay;
        // The setting is clamped, so a StartupDelay of 0 still waits the minimum of 5 seconds,
        // which is an interval of 5000 ms.
        const qint32 delay =
            qBound(MinStartupDelay, ProgramSettings.StartSettings.StartupDelay, MaxStartupDelay);
        FTimer.start(delay * Timings.Second);
        FUi.CloseStartScreen();
        return;
      }
      break;
    case TState::AutoDelay: break;
  }
  Dispatch();
}

void TStartDispatcher::Dispatch() {
  const TStartOptions &o = FFrame.Options;
  // Set before the branch is called, because ticks can arrive while it waits. FBusy is kept apart
  // from the state: the interactive start clears it early, while the state stays Busy until the
  // branch returns.
  FState = TState::Busy;
  FBusy = true;
  // Remembered here because ApplyBatchResult clears LogOffMode before it sets the new one, and a
  // plain shut-down result no longer tells that idle-off was asked for.
  FIdleOffAsked = FEnd.LogOffMode == dmIdleOff;
  // The first option that matches wins and the others are ignored: a start with both a log to show
  // and tasks to force shows only the log. A pending end of session selects the backup branch even
  // in automatic mode.
  if (o.ProtTask)
    ShowLogBranch();
  else if (o.CleanTask)
    ToolBranch(TToolKind::Cleanup);
  else if (o.VerifyTask)
    ToolBranch(TToolKind::Verify);
  else if (o.RestTask)
    ToolBranch(TToolKind::Restore);
  else if (o.ForceTask || FEnd.DownTask)
    BackupBranch();
  else if (o.StartTask)
    AutoBranch();
  else
    InteractiveStart();
  FBusy = false;
  FAnimating = false;
  FState = TState::Done;
  FTimer.stop();
  // An end request that came during the branch is carried out now, even when the branch left the
  // program resident or showing its main window.
  if (FEndAfterBranch) FEnd.EndProgram(false);
}

// Only a running branch defers the end. During the start-up delay of the automatic mode nothing
// runs yet, so the program ends at once.
void TStartDispatcher::RequestEnd() {
  if (FState == TState::Busy)
    FEndAfterBranch = true;
  else
    FEnd.EndProgram(false);
}

// An interval of 0 only closes the screen; a positive one also starts the icon animation. Tick
// draws nothing while FTbIconID is empty, so the caller may set the icon after this call.
void TStartDispatcher::CloseStartScreen(int Interval) {
  FUi.CloseStartScreen();
  if (Interval <= 0) return;
  FAnimating = true;
  FTimer.start(Interval);
}

// Replaces only an unset mode, so a choice from the command line is kept. It has to run before
// LogBatchStart, which tests the mode for being quiet.
void TStartDispatcher::DefaultInteraction() {
  if (FEnd.InterActiveMode == iaNone) FEnd.InterActiveMode = FFrame.IsBatch ? iaQuiet : iaDelay;
}

void TStartDispatcher::LogBatchStart() {
  if (EventLogAvailable && (IsQuietMode(FEnd.InterActiveMode) || CallerId != 0))
    WriteEventLog(QStringLiteral("Corvane"), EVENTLOG_INFORMATION_TYPE, 1, EventBatchStart,
                  {CmdTasks});
}

// Called last by a branch that is to end the program. A task parked by HandleForwardedTask is
// opened instead of ending, provided there are windows to show it in; the name is cleared first so
// that it is opened once.
void TStartDispatcher::FinishBranch() {
  if (!OpenTaskName.isEmpty() && FUi.HasWindows()) {
    const QString task = OpenTaskName;
    OpenTaskName.clear();
    FUi.OpenTaskByExtension(task);
    return;
  }
  FEnd.EndProgram(false);
}

// Each call overwrites MainExitCode, so after several runs the last one counts: a catch-up run
// followed by the due slots leaves the code of the slots. AllowAction is read from the member and
// must be set before the call.
TRunOutcome TStartDispatcher::RunBackups(const QString &List, TRunJobsMode Mode,
                                         TInteraction Interaction, TBuResult EndAction) {
  TBackupJobsRequest request;
  request.TaskList = List;
  request.Mode = Mode;
  request.Priority = FEnd.BuThPr;
  request.Interaction = Interaction;
  request.EndAction = EndAction;
  request.AllowAction = AllowAction;
  const TRunOutcome outcome = CallBackupJobs(FRuns, request, FFrame.RunValues);
  MainExitCode = outcome.ExitCode;
  return outcome;
}

// ---- The result of a run ----------------------------------------------------------

TBuResult TStartDispatcher::GetEndAction() const {
  if (!AllowAction) return brOK;
  // An end of session goes before a suspend mode. Every mode other than log-off is offered as a
  // shut-down, idle-off included; FIdleOffAsked restores that difference afterwards.
  if (FEnd.DownTask) return FEnd.LogOffMode == dmLogOff ? brLogOff : brShutdown;
  switch (FEnd.SuspendMode) {
    case smStandby: return brStandby;
    case smHibernate: return brHibernate;
    case smNone: break;
  }
  return brOK;
}

bool TStartDispatcher::EndActionAllowed() const {
  if (MainExitCode == ecStopped || NoActionOnError == 0) return true;
  // Stays -1 for exit codes that have no bit in the mask, and those do not block the action.
  // Example: a mask of 18 is 2 + 16, bits 1 and 4, so it blocks after a destination error and
  // after file errors, but not after a source error.
  int bit = -1;
  switch (MainExitCode) {
    case ecTaskNotFound: bit = 0; break;
    case ecDestination: bit = 1; break;
    case ecSource: bit = 2; break;
    case ecInvalidTask: bit = 3; break;
    case ecFileErrors: bit = 4; break;
    default: break;
  }
  return bit < 0 || (NoActionOnError & (1 << bit)) == 0;
}

// MainExitCode must already hold the code of this run, as EndActionAllowed reads it. Both modes
// are cleared first, so a result of brOK or a blocked action leaves nothing pending, whatever the
// command line asked for.
void TStartDispatcher::ApplyBatchResult(TBuResult Result) {
  FEnd.LogOffMode = dmNone;
  FEnd.SuspendMode = smNone;
  if (EndActionAllowed() && Result != brOK && AllowAction) {
    switch (Result) {
      case brShutdown: FEnd.LogOffMode = FIdleOffAsked ? dmIdleOff : dmShutdown; break;
      case brLogOff: FEnd.LogOffMode = dmLogOff; break;
      case brStandby: FEnd.SuspendMode = smStandby; break;
      case brHibernate: FEnd.SuspendMode = smHibernate; break;
      default: break;
    }
  }
  // A suspend is started from here, while an end of session is only noted in DownTask.
  if (FEnd.SuspendMode != smNone)
    FEnd.DoSuspend();
  else
    FEnd.DownTask = FEnd.LogOffMode != dmNone;
}

QString TStartDispatcher::BatchNotificationText(const QString &Kind, const QString &TaskList) {
  QString text = ProgramTitleText(3) + CrLf + Kind + QStringLiteral(": ");
  if (TaskList.isEmpty()) return text;
  if (TaskList.startsWith(QLatin1Char('#'))) {
    // At most two digits are read: "#3" gives 3 and "#12" gives 12. A bare "#" gives 0, which
    // stands for all automatic backups.
    const int n = TaskList.mid(1, 2).toInt();
    if (n > 0)
      return text + CrLf + QStringLiteral("- ") + SafeFormat(_("Automatic backup %u: "), {n});
    return text + CrLf + QStringLiteral("- ") + _("all") + QLatin1Char(' ') +
           _("Automatic backups");
  }
  QString list = TaskList;
  while (!list.isEmpty()) {
    const QString item = CutNextTaskName(list);
    // The sum leaves out the line break and the dash. With 200 characters so far, a name of 44 is
    // still added (244), while one of 45 ends the list with " ff.", even if shorter names follow.
    if (text.size() + item.size() >= 245) {
      text += QStringLiteral(" ff.");
      break;
    }
    text += CrLf + QStringLiteral("- ") + item;
  }
  return text;
}

// ---- Show a log ---------------------------------------------------------------------

void TStartDispatcher::ShowLogBranch() {
  FTimer.stop();
  CloseStartScreen(0);
  QString list = CmdTasks;
  // Only the first name of the list is shown. Without one the current LogFileName is taken;
  // otherwise a relative name is looked up in the log folder.
  QString name = CutNextTaskName(list);
  if (name.isEmpty())
    name = LogFileName;
  else
    name = AddFileExtension(MakeAbsolutePath(GetLogDir(), ReplacePathPlaceholders(name)),
                            QStringLiteral("log"));
  // A log that cannot be shown is a failure to whoever asked for it.
  if (!FUi.ShowLog(name)) MainExitCode = ecTaskNotFound;
  FinishBranch();
}

// ---- Restore, verify and clean-up task files -------------------------------------

void TStartDispatcher::ToolBranch(TToolKind Kind) {
  // Both tables are indexed by the value of Kind, so their order must follow TToolKind, and a new
  // kind needs an entry in each.
  static const char *const Icons[] = {"RIC", "VIC", "CIC"};
  static const char *const Frames[] = {"R", "V", "C"};
  const int k = int(Kind);
  FTbIconID = QLatin1String(Frames[k]);
  FTbIconCnt = 1;
  CloseStartScreen(Timings.Animation);
  DefaultInteraction();
  FUi.ShowTrayIcon(QLatin1String(Icons[k]), QStringLiteral("Corvane"),
                   BatchNotificationText(ToolKindText(Kind), CmdTasks));
  LogBatchStart();
  TToolTasksRequest request;
  request.Kind = Kind;
  request.TaskList = CmdTasks;
  // The pending end action is only offered to the run here. What is applied afterwards is the
  // result that comes back, not the action asked for.
  request.SelAction = GetEndAction();
  request.Interaction = FEnd.InterActiveMode;
  request.Dialogs = FUi.Dialogs();
  const TRunOutcome outcome = CallToolTasks(FRuns, request, FFrame.RunValues);
  MainExitCode = outcome.ExitCode;
  FTimer.stop();
  FAnimating = false;
  if (FEnd.InterActiveMode == iaDelay) FUi.DeleteTrayIcon();
  ApplyBatchResult(outcome.Result);
  FinishBranch();
}

// ---- Backup tasks ------------------------------------------------------------------------

QStringList TStartDispatcher::ChildArguments() const {
  // Prompts is indexed by the interaction mode and Callers by CallerId - 1, so CallerId 1 gives
  // "-startapp:scheduler" and 5 gives "-startapp:cvmon". Values outside these ranges add no
  // argument, which is why the range checks below must match the table sizes.
  static const char *const Prompts[] = {"wait", "delay", "quiet", "error", "silent"};
  static const char *const Callers[] = {"scheduler", "cvmailbackup", "cvstarter", "cvplaner",
                                        "cvmon"};
  // "-noaction" keeps a child from ending the session while its siblings still run; the parent
  // decides about that once all are done. The settings file is passed on so that a child works
  // with the same settings, and a start with its own settings file stays out of the
  // single-instance step.
  QStringList args{QStringLiteral("-force"), QStringLiteral("-noaction"),
                   QStringLiteral("-ini:") + FFrame.Location.IniName, QStringLiteral("-hide")};
  const TInteraction mode = FEnd.InterActiveMode;
  if (mode >= iaPrompt && mode <= iaQuietError)
    args << QStringLiteral("-prompt:") + QLatin1String(Prompts[mode]);
  if (FEnd.BuThPr != tpNormal)
    args << (FEnd.BuThPr == tpHigher ? QStringLiteral("-speed:fast")
                                     : QStringLiteral("-speed:slow"));
  if (CallerId >= 1 && CallerId <= 5)
    args << QStringLiteral("-startapp:") + QLatin1String(Callers[CallerId - 1]);
  if (!FFrame.RunValues.CmdLogDir.isEmpty())
    args << QStringLiteral("-logdir:") + FFrame.RunValues.CmdLogDir;
  // Each child connects the network shares with the account of this start
  // (the name alone: a password never goes on a command line).
  if (!FFrame.RunValues.CmdAltUser.isEmpty())
    args << QStringLiteral("-user:") + FFrame.RunValues.CmdAltUser;
  return args;
}

void TStartDispatcher::BackupBranch() {
  CloseStartScreen(Timings.Animation);
  DefaultInteraction();
  LogBatchStart();
  FTbIconCnt = 1;
  FTbIconID = QStringLiteral("B");
  // Without tasks and without a directory the branch runs all automatic backups.
  if (CmdTasks.isEmpty() && FFrame.Options.SDir.isEmpty()) CmdTasks = QStringLiteral("#");
  // Locking comes before the delay, so the session is already locked during the wait.
  if (FFrame.Options.LockDown) RunPowerAction(TPowerAction::Lock);
  // The product is formed in 64 bits and then capped: 3,000,000 seconds would be 3,000,000,000 ms,
  // more than the 2,147,483,647 that fit in a qint32.
  if (FFrame.Options.StartDelay > 0)
    WaitWithEvents(qint32(qMin<qint64>(qint64(FFrame.Options.StartDelay) * Timings.Second,
                                       std::numeric_limits<qint32>::max())));

  // Child processes are used only for two or more named tasks. A single task or a "#" list runs in
  // this process even with the parallel option.
  if (FFrame.Options.BuParallel && !CmdTasks.startsWith(QLatin1Char('#')) &&
      SplitTaskNames(CmdTasks).size() > 1) {
    ParallelRun();
    // The batch is as good as its worst child, and "erractions:" decides
    // about the end action by that.
    if (!EndActionAllowed()) {
      // The children are judged only by their exit codes, so there is no result to turn into an
      // end action. The modes from the command line are still set and are either dropped here or
      // left to take effect below.
      FEnd.LogOffMode = dmNone;
      FEnd.SuspendMode = smNone;
      FEnd.DownTask = false;
    } else if (FEnd.SuspendMode != smNone) {
      FEnd.DoSuspend();
    } else {
      FEnd.DownTask = FEnd.LogOffMode != dmNone;
    }
  } else {
    FUi.ShowTrayIcon(StatusIcon(), QStringLiteral("Corvane"),
                     BatchNotificationText(_("Backup task"), CmdTasks));
    // A restart, a hybrid shut-down, the end action of automatic slots and
    // every end action with "noaction" follow whatever the result.
    if (CmdTasks.startsWith(QLatin1Char('#')))
      AllowAction = false;
    else
      AllowAction = AllowAction && FEnd.LogOffMode != dmRestart && FEnd.LogOffMode != dmHybrid;
    // With AllowAction false, GetEndAction offers brOK and ApplyBatchResult is skipped, so the
    // modes and DownTask stay as the command line set them.
    const TRunOutcome outcome =
        RunBackups(CmdTasks, rjTaskList, FEnd.InterActiveMode, GetEndAction());
    FTimer.stop();
    FAnimating = false;
    if (AllowAction) ApplyBatchResult(outcome.Result);
  }
  FinishBranch();
}

void TStartDispatcher::ParallelRun() {
  // A runner that has terminated is not used again; the next run gets a new one with freshly built
  // arguments.
  if (FRunTasks && FRunTasks->Terminated()) FRunTasks.reset();
  if (!FRunTasks) {
    FRunTasks = std::make_unique<TRunTasks>(FFrame.ProgramFile, ChildArguments());
    FRunTasks->OnStartError = [this](const QString &Text) {
      RunInteraction ui(FEnd.InterActiveMode, FUi.Dialogs());
      ui.ShowError(QStringLiteral("Corvane"), Text);
    };
  }
  // Paused while the list is filled, so that no child starts, and none can finish, before the
  // event loop below is connected.
  FRunTasks->SetPaused(true);
  bool missing = false;
  for (const QString &entry : SplitTaskNames(CmdTasks)) {
    const QString file = ExpandTaskFileName(entry, QStringLiteral("buj"));
    if (QFileInfo(file).isFile())
      FRunTasks->AddTask(file);
    else
      missing = true;
  }
  QEventLoop loop;
  connect(FRunTasks.get(), &TRunTasks::Finished, &loop, &QEventLoop::quit);
  FRunTasks->SetPaused(false);
  // A loop that is told to quit before exec() does not remember it. If the runner has already
  // terminated when it is resumed, entering the loop would wait for a signal that has gone by.
  if (!FRunTasks->Terminated()) loop.exec();
  // A task file that does not exist is skipped without a message, but it
  // was not backed up: "Task not found", as a run in this process says.
  MainExitCode = WorseExitCode(FRunTasks->WorstExitCode(), missing ? 1 : 0);
}

// ---- Automatic mode ----------------------------------------------------------------------

void TStartDispatcher::CatchUpInterruptedRun(bool SlotTest, TInteraction Interaction) {
  // The lock file names the task of a run that did not complete and its start time. When it cannot
  // be read there is nothing to catch up on.
  QString owner;
  QDateTime time;
  if (!ReadLockFile(SettingsDir, owner, time)) return;
  const QString firstLine =
      _("Due to a system error, the following backup could not be completed:") + CrLf;
  // -1 means that the task belongs to no automatic slot. Without SlotTest it stays -1, so the user
  // is always asked.
  int slot = -1;
  if (SlotTest) {
    const QStringList &names = FFrame.Settings.AutoTaskNames;
    for (qsizetype i = 0; i < names.size(); ++i)
      if (!names[i].isEmpty() && names[i].compare(owner, Qt::CaseInsensitive) == 0) {
        slot = int(i);
        break;
      }
  }
  // Names and kinds are separate lists, so the index found in one is checked against the size of
  // the other. A slot of kind asNone counts as inactive, and its task is offered for catching up
  // like any other.
  const bool active = slot >= 0 && slot < FFrame.Settings.AutoTaskKinds.size() &&
                      FFrame.Settings.AutoTaskKinds[slot] != asNone;
  if (!active) {
    const QString question =
        firstLine + SafeFormat(_("%s\r\nStart time: %s\r\nDo you want to catch up on this "
                                 "backup now?"),
                               {owner, DisplayDateTime(time)});
    if (FUi.AskYesNo(ProgramTitleText(4), question))
      RunBackups(QuoteTaskName(owner), rjTaskList, Interaction, brOK);
  } else if (ProgramSettings.StartSettings.FailNotification) {
    // Slots are counted from 0 inside and from 1 for the user: index 2 is shown as automatic
    // backup 3. An active slot's task is only reported, not run from here.
    FUi.ShowInformation(ProgramTitleText(4),
                        firstLine + SafeFormat(_("Automatic backup %u: "), {slot + 1}) + owner);
  }
}

void TStartDispatcher::AutoBranch() {
  FTimer.stop();
  AppMinimized = true;
  if (EventLogAvailable)
    WriteEventLog(QStringLiteral("Corvane"), EVENTLOG_INFORMATION_TYPE, 1, EventAutoStart, {});
  FUi.ShowTrayIcon(StatusIcon(), QStringLiteral("Corvane"), _("is checking for pending backups!"));
  // A reference, so that setting it to 0 below changes the settings themselves before
  // SaveLastError is called. The value packs slot and exit code: 304 is automatic backup 3 with
  // exit code 4.
  qint32 &lastError = FFrame.Settings.LastError;
  if (ProgramSettings.StartSettings.FailNotification && lastError > 0) {
    FUi.ShowInformation(ProgramTitleText(4),
                        _("There were errors during backup on last logoff/shutdown:") + CrLf +
                            SafeFormat(_("Automatic backup %u: "), {lastError / 100}) +
                            ExitCodeText(lastError % 100));
    lastError = 0;
    FEnd.SaveLastError();
  } else {
    CatchUpInterruptedRun(true, FEnd.InterActiveMode);
  }

  const TRunOutcome outcome = RunBackups(QString(), rjDueSlots, FEnd.InterActiveMode, brOK);
  if (outcome.Result == brWait || FFrame.Options.StayRun) {
    WaitWithEvents(Timings.Closing);
    FUi.ShowTrayNotification(_("will remain active to perform scheduled backups!"));
    FUi.AutoCheckForUpdate();
    // The program stays, so FinishBranch is not reached on this path and a parked task has to be
    // opened here.
    if (!OpenTaskName.isEmpty()) {
      const QString task = OpenTaskName;
      OpenTaskName.clear();
      RunBackups(QuoteTaskName(task), rjEditTask, iaPrompt, brOK);
    }
    // Set before the signal, so that its receivers already find Resident() true. Busy() is still
    // true for them when they are called directly, since Dispatch clears it only after this
    // return.
    FResident = true;
    emit StayResident();
    return;
  }
  WaitWithEvents(Timings.Closing);
  FUi.ShowTrayNotification(_("is closed because there are no more pending backups this day!"));
  FUi.AutoCheckForUpdate();
  // Waits for the update check for at most 100 steps of 100 ms, about 10 seconds, and then stops
  // it. The loop on the update dialogs further down has no such limit: an open dialog keeps the
  // program running until it is closed.
  for (int i = 0; i < Timings.UpdateSteps && FUi.UpdateCheckBusy(); ++i)
    WaitWithEvents(Timings.UpdateStep);
  if (FUi.UpdateCheckBusy()) FUi.StopUpdateCheck();
  while (FUi.UpdateDialogsVisible()) WaitWithEvents(Timings.UpdateStep);
  WaitWithEvents(Timings.Final);
  FinishBranch();
}

// ---- The interactive start ------------------------------------------------------------

bool TStartDispatcher::NeedWindows() {
  // When there are no windows this reports the reason on stderr and ends the program itself, so a
  // caller that gets false has only to return.
  if (FUi.HasWindows()) return true;
  std::fprintf(stderr, "%s\n", qPrintable(FUi.WindowsUnavailableText()));
  MainExitCode = ExitCodeNotBuilt;
  FEnd.EndProgram(false);
  return false;
}

void TStartDispatcher::InteractiveStart() {
  // From here on a task handed over by a later start is opened at once instead of being parked,
  // also while a dialog is open. The state is still Busy, so an end request waits until this
  // method returns.
  FBusy = false;
  FTimer.stop();
  CloseStartScreen(0);
  FUi.ShowTrayIcon(StatusIcon(), QString(), QString());
  const TStartOptions &o = FFrame.Options;

  // An independent start has had its start dialog already, and a "#" list names no single file to
  // show in one, so both run without asking.
  if (FFrame.StartFlags == sfIndependent || CmdTasks.startsWith(QLatin1Char('#'))) {
    InteractiveRun();
    return;
  }
  if (CmdTasks.isEmpty()) {
    if (o.DoEdit)
      InteractiveEdit(QString());
    else
      ShowMainWindow(0, QString());
    return;
  }
  // Works on a copy and takes only the first name. CmdTasks keeps the whole list, and that is what
  // InteractiveRun runs after "Start backup".
  QString list = CmdTasks;
  QString file = CutNextTaskName(list);
  file = MakeAbsolutePath(CurrentTaskDir, ReplacePathPlaceholders(file));
  const QString ext = ExtensionOf(file);
  TToolKind kind = TToolKind::Restore;
  if (ext == QLatin1String("vfj") || ext == QLatin1String("rsj") || ext == QLatin1String("cuj")) {
    if (!NeedWindows()) return;
    kind = ext == QLatin1String("vfj")   ? TToolKind::Verify
           : ext == QLatin1String("rsj") ? TToolKind::Restore
                                         : TToolKind::Cleanup;
    const int page = FUi.OpenToolTask(kind, file);
    if (page == ToolPageNone || o.DoEdit)
      FEnd.EndProgram(false);
    else
      ShowMainWindow(page, QString());
    return;
  }
  // Added only after the tool extensions have been tested on the name as given; whatever is not
  // one of those is treated as a backup task.
  file = AddFileExtension(file, QStringLiteral("buj"));
  if (o.DoEdit) {
    InteractiveEdit(file);
    return;
  }
  if (!NeedWindows()) return;
  switch (FUi.ShowStartDialog(ProgramTitleText(3), file)) {
    case scStartBackup: InteractiveRun(); break;
    case scEdit: InteractiveEdit(file); break;
    case scControlPanel: ShowMainWindow(0, file); break;
    default: FEnd.EndProgram(false); break;
  }
}

void TStartDispatcher::InteractiveEdit(const QString &TaskFile) {
  if (!NeedWindows()) return;
  FUi.AutoCheckForUpdate();
  AppMinimized = false;
  // Without the slot test, so an interrupted run is always put to the user as a question before
  // the editor opens.
  CatchUpInterruptedRun(false, iaPrompt);
  const QString name = FUi.EditBackupTask(TaskFile);
  if (FFrame.Options.DoEdit)
    FEnd.EndProgram(false);
  else
    FUi.ShowMainWindow(0, name);
}

void TStartDispatcher::InteractiveRun() {
  FState = TState::Busy;
  FTbIconID = QStringLiteral("B");
  FTbIconCnt = 1;
  FAnimating = true;
  FTimer.start(Timings.Animation);
  FUi.ShowTrayIcon(StatusIcon(), QStringLiteral("Corvane"),
                   BatchNotificationText(_("Backup task"), CmdTasks));
  // Someone is at the screen, so an unset mode becomes iaPrompt here rather than the quiet or
  // delayed mode of DefaultInteraction.
  if (FEnd.InterActiveMode == iaNone) FEnd.InterActiveMode = iaPrompt;
  const TRunOutcome outcome = RunBackups(CmdTasks, rjTaskList, FEnd.InterActiveMode, brOK);
  // The end action depends on the result of this run alone: what was pending is cleared first, and
  // brError leaves it cleared. Standby and hibernation are called from the switch, an end of
  // session is left pending for EndProgram.
  FEnd.DownTask = false;
  FEnd.SuspendMode = smNone;
  if (outcome.Result != brError) {
    switch (outcome.Result) {
      case brShutdown:
        FEnd.DownTask = true;
        FEnd.LogOffMode = dmShutdown;
        break;
      case brLogOff:
        FEnd.DownTask = true;
        FEnd.LogOffMode = dmLogOff;
        break;
      case brStandby: FEnd.DoStandby(); break;
      case brHibernate: FEnd.DoHibernate(); break;
      default: break;
    }
  }
  FTimer.stop();
  FAnimating = false;
  FEnd.EndProgram(false);
}

void TStartDispatcher::ShowMainWindow(int ToolsPage, const QString &TaskFile) {
  if (!NeedWindows()) return;
  FUi.AutoCheckForUpdate();
  // A file that does not exist is replaced by an empty name, so the window still opens, but
  // without a task.
  FUi.ShowMainWindow(ToolsPage, QFileInfo(TaskFile).isFile() ? TaskFile : QString());
}

void TStartDispatcher::HandleForwardedTask(bool ControlPanel, const QString &TaskFile) {
  if (FEnd.IdleBackup) return;
  if (FBusy) {
    // Only the latest task is kept, and the ControlPanel choice is not: a parked task is opened by
    // its extension later.
    OpenTaskName = TaskFile;
    return;
  }
  // Drops a task parked earlier, so that it does not open after this newer one.
  OpenTaskName.clear();
  if (ControlPanel)
    FUi.ShowMainWindow(0, QFileInfo(TaskFile).isFile() ? TaskFile : QString());
  else
    FUi.OpenTaskByExtension(TaskFile);
}
