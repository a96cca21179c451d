/*
 * Decides which backup slots are due, runs them or a list of named tasks through the DoBackupJob
 * callback, and keeps the slots' schedules up to date. A request starts one pass, whose TPass
 * gathers the results of its runs. For a slot the path is: find the cycle step, make up a missed
 * cycle start, run, move the schedule on, save. That order matters, because saving writes the
 * schedule as it stands. Slots with a daily time are afterwards served by the timer, which rests
 * while a tick's own runs are going on.
 */
#include "AutoBackups.h"

#include "CvUtils.h"
#include "ExitCodes.h"
#include "IniFileUtils.h"
#include "Power.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QFileInfo>

// The state of one pass over slots or tasks.
struct TAutoBackups::TPass {
  QDateTime Now;
  QDate Today;
  TBuResult Result = brOK;
  qint32 ExitCode = ecOK;         // the worst exit code of the pass's runs
  qint32 FailedTask = 0;          // the slot number of that exit code
  TBuStatus Status = bsCanceled;  // of the last run
  bool Ran = false;
  QString ShowLogFile;  // the log the user asked to see, of the last run that did

  bool CancelAll() const { return Status == bsCancelAll; }
};

namespace {

QDateTime StartOf(const QDate &Day) { return QDateTime(Day, QTime(0, 0)); }

// The number of "#n": the (at most two) characters after "#"; -1 when they
// are missing or no number.
int SlotNumber(const QString &Request) {
  // "#3" gives 3, "#12" gives 12, "#0" gives 0 and a bare "#" gives -1; a third digit is ignored,
  // so "#123" gives 12.
  bool ok = false;
  const int n = Request.mid(1, 2).toInt(&ok);
  return ok ? n : -1;
}

}  // namespace

TAutoBackups::TAutoBackups(TAutoTaskList &Slots, QObject *Parent) : QObject(Parent), FSlots(Slots) {
  // The timer is set up but not started; RunBackupJobs starts it at the end of a pass if Waiting()
  // holds.
  FTimer.setInterval(TimerInterval);
  connect(&FTimer, &QTimer::timeout, this, &TAutoBackups::ScheduleTimerTick);
}

TAutoBackups::~TAutoBackups() = default;

// ---- One run ------------------------------------------------------------------------

TBackupJobCall TAutoBackups::SlotCall(int Index, TInteraction Interaction) const {
  const TAutoTask &slot = FSlots[Index];
  TBackupJobCall call;
  call.Nr = Index + 1;
  // iaNone stands for "not specified" and takes the slot's own AutoEnd.
  call.Interaction = Interaction == iaNone ? slot.AutoEnd : Interaction;
  call.Priority = slot.ThPr;
  call.TaskPath = slot.TaskPath;
  // The call points into FSlots rather than at a copy, so it must not outlive the list.
  call.Slot = &slot;
  return call;
}

// Calls the job, again and again while it asks for a repeat and Repeat allows it; the pass and the
// slot take in just the last result.
TBackupJobResult TAutoBackups::CallJob(TPass &Pass, const TBackupJobCall &Call, bool Repeat) {
  TBackupJobResult r;
  do {
    if (DoBackupJob) {
      r = DoBackupJob(Call);
    } else {
      r = TBackupJobResult{brError, bsBroken, ExitCodeNotBuilt, {}, {}};
    }
  } while (Repeat && r.Result == brRepeat);
  Pass.Ran = true;
  Pass.Status = r.Status;
  if (!r.ShowLogFile.isEmpty()) Pass.ShowLogFile = r.ShowLogFile;
  if (r.ExitCode != ecOK && WorseExitCode(Pass.ExitCode, r.ExitCode) == r.ExitCode) {
    Pass.ExitCode = r.ExitCode;
    // Calls for named tasks carry Nr 0 or -1, and both are recorded as 0, "no slot".
    Pass.FailedTask = qMax(Call.Nr, 0);
  }
  // The run of a slot leaves its start time and the step it used.
  if (Call.Nr >= 1 && r.Result != brError) {
    TAutoTask &slot = FSlots[Call.Nr - 1];
    // The test relies on the order of the step modes: csDaily and those after it record the step
    // used.
    if (slot.SchedProps.StepMode >= csDaily) slot.SchedProps.LastZyk = slot.SchedProps.AktZyk;
    slot.LastTime = r.StartTime.isValid() ? r.StartTime : Pass.Now;
  }
  return r;
}

// Records the exit code with the slot's schedule. Without a settings file, or when writing fails,
// the code is kept in ErrStatus alone; a failed write is reported but does not change the result
// of the backup.
void TAutoBackups::SaveAutoTaskStatus(int Index, qint32 ExitCode, bool Succeeded) {
  TAutoTask &slot = FSlots[Index];
  if (SettingsFile.isEmpty()) {
    slot.ErrStatus = ExitCode;
    return;
  }
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(SettingsFile, false);
    // The settings file may hold secrets of other owners.
    ini.SetPrivateFile(true);
    slot.SaveScheduleToIni(ini, TAutoTaskList::SectionName(Index), ExitCode, Succeeded);
    ini.UpdateFile();
  } catch (const Exception &e) {
    slot.ErrStatus = ExitCode;
    if (ReportWriteError) ReportWriteError(e.Message());
  }
}

void TAutoBackups::RunCatchUpBackup(TPass &Pass, int Index, const QDate &ADate,
                                    TInteraction Interaction) {
  TAutoTask &slot = FSlots[Index];
  const qint32 step = CatchUpStep(slot.SchedProps, ADate);
  if (step < 0) return;
  // CallJob overwrites LastTime and, for cycle modes, LastZyk. With AktZyk 3 and a catch-up step
  // of 0, the job runs as step 0, LastZyk becomes 0 and AktZyk returns to 3 for the regular run.
  const qint32 savedStep = slot.SchedProps.AktZyk;
  const QDateTime savedTime = slot.LastTime;
  slot.SchedProps.AktZyk = step;
  CallJob(Pass, SlotCall(Index, Interaction), false);
  // The run only fills in the cycle's start; LastZyk keeps what it left.
  slot.SchedProps.AktZyk = savedStep;
  slot.LastTime = savedTime;
}

TBuResult TAutoBackups::RunSlotNow(TPass &Pass, int Index, qint32 Step, const QDate &ADate,
                                   TInteraction Interaction, const std::function<void()> &Advance) {
  TAutoTask &slot = FSlots[Index];
  const TInteraction interaction = Interaction == iaNone ? slot.AutoEnd : Interaction;
  // A catch-up run that merely fails does not stop the regular run; its exit code still counts for
  // the pass.
  RunCatchUpBackup(Pass, Index, ADate, interaction);
  // "Cancel all" during the catch-up run means this run as well.
  if (Pass.CancelAll()) return brError;
  Step = ApplyCycleStep(slot.SchedProps, Step);
  const TBackupJobResult r = CallJob(Pass, SlotCall(Index, interaction), true);
  // After brError neither the time nor the cycle moves on, so a slot whose time is set by Advance
  // stays due for the next pass.
  if (r.Result != brError) {
    if (Advance) Advance();
    CommitCycleStep(slot.SchedProps, Step);
  }
  // Comes after Advance and CommitCycleStep so that their changes are saved, and is reached on
  // failure too, so that the exit code is kept.
  SaveAutoTaskStatus(Index, r.ExitCode, r.Status == bsOK);
  return r.Result;
}

TBuResult TAutoBackups::RunSlot(TPass &Pass, int Index, TAutoStart Kind, const QDate &ADate,
                                TInteraction Interaction, const std::function<void()> &Advance) {
  TAutoTask &slot = FSlots[Index];
  const qint32 step = GetCycleStep(slot.SchedProps, slot, ADate, Kind);
  // A negative step means there is nothing to run: the slot counts as brOK, and its schedule is
  // neither advanced nor saved.
  if (step < 0) return brOK;
  return RunSlotNow(Pass, Index, step, ADate, Interaction, Advance);
}

// ---- The passes ---------------------------------------------------------------------

TRunOutcome TAutoBackups::RunBackupJobs(const TBackupJobsRequest &Request) {
  TPass pass;
  pass.Now = Now();
  pass.Today = pass.Now.date();
  switch (Request.Mode) {
    case rjEditTask: {
      QString list = Request.TaskList;
      const QString first = CutNextTaskName(list);
      if (!first.isEmpty() && EditTask) EditTask(ExpandTaskFileName(first, QStringLiteral("buj")));
      break;
    }
    case rjTaskList:
      // Stopped so that no tick can start a slot while the list is running.
      FTimer.stop();
      RunTaskList(pass, Request);
      break;
    case rjLogoffSlots:
      FTimer.stop();
      RunLogoffSlots(pass);
      // Returns before the timer could be started again. The third value joins slot and code: slot
      // 3 failing with exit code 5 gives 305.
      return TRunOutcome{pass.Result, pass.ExitCode,
                         pass.ExitCode != ecOK ? pass.FailedTask * 100 + pass.ExitCode : 0,
                         pass.ShowLogFile};
    case rjDueSlots: RunDueSlots(pass); break;
  }
  if (Waiting())
    FTimer.start();
  else
    FTimer.stop();
  return TRunOutcome{pass.Result, pass.ExitCode, 0, pass.ShowLogFile};
}

void TAutoBackups::RunTaskList(TPass &Pass, const TBackupJobsRequest &Request) {
  QString list = Request.TaskList;
  if (list.isEmpty() && FolderBackup) {
    // A folder backup started without a task takes the default task.
    const QString configured = ProgramSettings.OtherSettings.DefaultTask;
    const QString file =
        configured.isEmpty() ? QString() : ExpandTaskFileName(configured, QStringLiteral("buj"));
    // A run that must never wait (cron, a scheduled job) asks nobody.
    const bool mayAsk = SelectDefaultTask && !IsQuietMode(Request.Interaction);
    // The configured task wins if its file exists; otherwise the user is asked, if that is
    // allowed.
    const QString chosen = !file.isEmpty() && QFileInfo(file).isFile() ? file
                           : mayAsk                                    ? SelectDefaultTask()
                                                                       : QString();
    if (chosen.isEmpty()) {
      // Nobody chose one: the folder asked for was not backed up.
      Pass.Result = brError;
      Pass.ExitCode = ecTaskNotFound;
      return;
    }
    // Quoted because the loop below takes the list apart into names again.
    list = QuoteTaskName(chosen);
  }
  if (list.isEmpty()) return;
  // A "#" request uses the priority of the slots; the request's Priority, EndAction and
  // AllowAction are not passed on.
  if (list.startsWith(QLatin1Char('#'))) {
    RunSlotRequest(Pass, list, Request.Interaction);
    return;
  }
  // A named task has no slot whose AutoEnd could fill in for iaNone, so iaDelay takes its place.
  const TInteraction interaction = Request.Interaction == iaNone ? iaDelay : Request.Interaction;
  while (!list.isEmpty()) {
    const QString entry = CutNextTaskName(list);
    if (entry.isEmpty()) continue;
    TBackupJobCall call;
    // Both values lie below 1, which keeps CallJob from touching a slot.
    call.Nr = Request.AllowAction ? -1 : 0;
    call.Interaction = interaction;
    call.Priority = Request.Priority;
    call.TaskPath = ExpandTaskFileName(entry, QStringLiteral("buj"));
    call.EndAction = Request.EndAction;
    const TBackupJobResult r = CallJob(Pass, call, true);
    if (r.Status != bsOK) {
      // The list stops at a run that did not go through, and so does any
      // end action: the list failed.
      Pass.Result = brError;
      return;
    }
    // Keeps the first result that differs from brOK; later entries do not replace it.
    if (Pass.Result == brOK) Pass.Result = r.Result;
  }
}

void TAutoBackups::RunSlotRequest(TPass &Pass, const QString &Request, TInteraction Interaction) {
  const int n = SlotNumber(Request);
  auto runOne = [&](int Index) {
    TAutoTask &slot = FSlots[Index];
    // A slot asked for by number runs even with a negative step, where RunSlot would skip it.
    // Catch-up and ApplyCycleStep apply to steps above 0.
    qint32 step = GetCycleStep(slot.SchedProps, slot, Pass.Today, asLogon);
    const TInteraction interaction = Interaction == iaNone ? slot.AutoEnd : Interaction;
    if (step > 0) {
      RunCatchUpBackup(Pass, Index, Pass.Today, interaction);
      if (Pass.CancelAll()) return brError;
      step = ApplyCycleStep(slot.SchedProps, step);
    }
    const TBackupJobResult r = CallJob(Pass, SlotCall(Index, interaction), true);
    if (r.Result != brError) CommitCycleStep(slot.SchedProps, step);
    SaveAutoTaskStatus(Index, r.ExitCode, r.Status == bsOK);
    return r.Result;
  };
  if (n >= 1) {
    // One slot by number runs even if it is not active; a number that is too high or names an
    // unused slot does nothing and leaves brOK.
    if (n <= TAutoTaskList::Count && FSlots[n - 1].IsUsed()) Pass.Result = runOne(n - 1);
    return;
  }
  for (int i = 0; i < TAutoTaskList::Count; ++i) {
    const TAutoTask &slot = FSlots[i];
    if (!slot.IsUsed() || !slot.IsActive()) continue;
    // "#0" takes the by-request slots planned for today's weekday; a negative number takes all
    // active slots, whatever their kind.
    if (n == 0 && !(slot.BuProcess == asByRequest && slot.WeekdayInSchedule(Pass.Now))) continue;
    if (runOne(i) == brError) Pass.Result = brError;
    if (Pass.CancelAll()) break;
  }
}

void TAutoBackups::RunDueSlots(TPass &Pass) {
  if (BuildTaskMenu) BuildTaskMenu();
  const QDate today = Pass.Today;
  const QDateTime startOfToday = StartOf(today);
  // Set by slots that still need the program later, for a daily time or a log-off.
  bool stay = false;
  for (int i = 0; i < TAutoTaskList::Count; ++i) {
    TAutoTask &slot = FSlots[i];
    if (!slot.IsUsed()) continue;
    Pass.Status = bsCanceled;
    TBuResult r = brOK;
    switch (slot.BuProcess) {
      case asLogon: r = RunSlot(Pass, i, asLogon, today, iaNone, {}); break;
      case asDaily:
        // Due if it has not run yet or last ran on an earlier day; a second start on the same day
        // does not run it again.
        if (!slot.LastTime.isValid() || today > slot.LastTime.date())
          r = RunSlot(Pass, i, asDaily, today, iaNone, {});
        break;
      case asDailyAt:
        if (Pass.Now > slot.NextTime) {
          // Its time passed while the program was not running.
          slot.NextTime.setDate(slot.NextTime.date() == today ? today.addDays(1) : today);
          slot.NextTime = NextScheduledDay(slot.NextTime, slot.WeekDay, true);
          if (slot.RunIfMissed) r = RunSlot(Pass, i, asDailyAt, today, iaNone, {});
        }
        stay = true;
        break;
      case asLogoff: stay = true; break;
      case asWeekly:
        // NextTime is set to 0.1 seconds after midnight, and the limit is 1 second after midnight:
        // a slot planned for today or earlier is due, one for tomorrow is not.
        if (slot.NextTime < startOfToday.addSecs(1)) {
          if (!slot.RunIfMissed && !slot.WeekdayInSchedule(Pass.Now)) break;
          r = RunSlot(Pass, i, asWeekly, today, iaNone, [&slot, startOfToday] {
            slot.NextTime = NextScheduledDay(startOfToday.addMSecs(100), slot.WeekDay, false);
          });
        }
        break;
      case asWeekDay:
        // The make-up run gets no Advance, so NextTime stays in the past and RunLogoffSlots still
        // finds the slot due today.
        if (today > slot.NextTime.date()) {
          // Its log-off was missed; the log-off of today follows as well.
          if (slot.RunIfMissed)
            r = RunSlot(Pass, i, asWeekDay, today, iaNone, {});
          else
            slot.NextTime = NextScheduledDay(startOfToday.addMSecs(100), slot.WeekDay, true);
        }
        // The program stays for a log-off planned up to tomorrow, since the session may last past
        // midnight; from the day after tomorrow on it need not wait for this slot.
        if (slot.NextTime.date() < today.addDays(2)) stay = true;
        break;
      case asNone:
      case asByRequest: break;
    }
    if (r == brError) Pass.Result = brError;
    if (Pass.CancelAll()) break;
  }
  // brWait also replaces brError; the exit code in the pass still tells of the failure.
  if (stay && (Pass.Result == brOK || Pass.Result == brError)) Pass.Result = brWait;
}

void TAutoBackups::RunLogoffSlots(TPass &Pass) {
  const QDate today = Pass.Today;
  for (int i = 0; i < TAutoTaskList::Count; ++i) {
    TAutoTask &slot = FSlots[i];
    if (!slot.IsUsed()) continue;
    Pass.Status = bsCanceled;
    TBuResult r = brOK;
    if (slot.BuProcess == asLogoff) {
      const QTime notBefore = slot.NextTime.time();
      // A session that began on an earlier day: its log-off run counts for
      // that day (for this slot only).
      const bool earlierLogon = LogonTime.isValid() && LogonTime.date() < today;
      // With 18:00 set, a log-off at 17:00 is skipped and one at 19:00 runs. A time before 00:01
      // sets no limit, and neither does a session begun on an earlier day.
      if (Pass.Now.time() >= notBefore || notBefore < QTime(0, 1) || earlierLogon) {
        const QDate aDate = earlierLogon ? today.addDays(-1) : today;
        const qint32 step = GetCycleStep(slot.SchedProps, slot, aDate, asLogoff);
        if (step >= 0)
          r = RunSlotNow(Pass, i, step, aDate, iaNone, [&slot, aDate, notBefore] {
            // After yesterday's session ends at 01:00, aDate is yesterday and the next time is
            // today at 18:00, so today's own run is not lost.
            slot.NextTime = QDateTime(aDate, notBefore).addDays(1);
          });
      }
    } else if (slot.BuProcess == asWeekDay) {
      const QDateTime startOfToday = StartOf(today);
      if (slot.NextTime < startOfToday.addSecs(1))
        r = RunSlot(Pass, i, asWeekDay, today, iaNone, [&slot, startOfToday] {
          slot.NextTime = NextScheduledDay(startOfToday.addMSecs(100), slot.WeekDay, false);
        });
    }
    if (r == brError) Pass.Result = brError;
    if (Pass.CancelAll()) break;
  }
}

// ---- The timer ----------------------------------------------------------------------

void TAutoBackups::ScheduleTimerTick() {
  if (!Waiting()) return;
  // Stopped during the runs, so that a backup longer than the interval cannot be overtaken by
  // another tick.
  FTimer.stop();
  FTaskActive = true;
  TPass pass;
  pass.Now = Now();
  pass.Today = pass.Now.date();
  const uintptr_t lockKey = reinterpret_cast<uintptr_t>(this);
  bool locked = false;
  for (int i = 0; i < TAutoTaskList::Count; ++i) {
    TAutoTask &slot = FSlots[i];
    if (!slot.IsUsed() || slot.BuProcess != asDailyAt || pass.Now < slot.NextTime) continue;
    // At 07:00 a slot left at 22:00 yesterday moves to 22:00 today and waits; at 23:00 it is past
    // that hour and runs now.
    if (slot.WeekdayInSchedule(pass.Now) && slot.NextTime.time() > pass.Now.time()) {
      // Its time lay on an earlier day (the machine slept through it): today.
      slot.NextTime.setDate(pass.Today);
      continue;
    }
    // Moved on before the run, unlike the weekly slots: a failed run is not tried again at the
    // next tick, and the save inside RunSlot comes after the change.
    slot.NextTime.setDate(pass.Today.addDays(1));
    slot.NextTime = NextScheduledDay(slot.NextTime, slot.WeekDay, true);
    // Shutdown is blocked from the first slot that is due, not for ticks without work, and stays
    // blocked until the last one is done.
    if (!locked)
      locked = BlockShutdown(lockKey, QStringLiteral("Corvane"), _("A backup is running"));
    RunSlot(pass, i, asDailyAt, pass.Today, iaNone, {});
  }
  if (locked) UnblockShutdown(lockKey);
  FTaskActive = false;
  FTimer.start();
  // Emitted after the timer runs again and FTaskActive is cleared, and not for ticks that merely
  // moved times.
  if (pass.Ran) emit TimerRunsFinished(pass.ExitCode);
}
