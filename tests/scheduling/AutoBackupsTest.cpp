// The automatic runs on a fake clock with a fake backup run: which slots are
// due at an automatic start, at log-off and by the timer, what a request
// from the command line runs, how alternating cycles step, and what is
// written back after each run.

#include "AutoBackups.h"
#include "IniFileUtils.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <map>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// 2024-05-06 is a Monday.
const QDate Monday(2024, 5, 6);

QDateTime At(int DayOffset, int Hour, int Minute = 0) {
  return QDateTime(Monday.addDays(DayOffset), QTime(Hour, Minute));
}

// What the fake engine saw of a run.
struct TCall {
  qint32 Nr = 0;
  QString Task;
  TInteraction Interaction = iaNone;
  TThreadPriority Priority = tpNormal;
  TBuResult EndAction = brOK;
  qint32 Step = 0;              // the slot's current step at the call
  TBackupKind Kind = bkUpdate;  // the run kind of that step
};

class AutoBackupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings = TestEnv::makeTempDir() + "/Corvane.ini";
    Runner.Now = [this] { return Clock; };
    Runner.SettingsFile = Settings;
    Runner.LogonTime = Clock;
    Runner.DoBackupJob = [this](const TBackupJobCall &Call) {
      TCall c{Call.Nr, Call.TaskPath, Call.Interaction, Call.Priority, Call.EndAction};
      if (Call.Slot) {
        c.Step = Call.Slot->SchedProps.AktZyk;
        c.Kind = CycleBackupKind(Call.Slot->SchedProps);
      }
      Calls << c;
      TBackupJobResult r{brOK, bsOK, 0, Clock};
      auto answer = Answers.find(Call.TaskPath);
      if (answer != Answers.end()) {
        r = answer->second;
        r.StartTime = Clock;
        // An answer of "again" holds for one call.
        if (r.Result == brRepeat) Answers.erase(answer);
      }
      return r;
    };
  }

  // Slot Index (0-based) for "/t/<Name>.buj".
  TAutoTask &Slot(int Index, const QString &Name, TAutoStart Kind) {
    Slots[Index] = TAutoTask("/t/" + Name + ".buj");
    Slots[Index].BuProcess = Kind;
    return Slots[Index];
  }

  TRunOutcome Run(TRunJobsMode Mode, const QString &List = {}, TInteraction Interaction = iaNone) {
    Calls.clear();
    TBackupJobsRequest request;
    request.Mode = Mode;
    request.TaskList = List;
    request.Interaction = Interaction;
    return Runner.RunBackupJobs(request);
  }

  QStringList Tasks() const {
    QStringList names;
    for (const TCall &c : Calls) names << QFileInfo(c.Task).completeBaseName();
    return names;
  }

  QString Stored(int Index, const QString &Key) const {
    return ReadIniString(Settings, TAutoTaskList::SectionName(Index), Key, "-");
  }

  QDateTime Clock = At(0, 9);
  QString Settings;
  TAutoTaskList Slots;
  TAutoBackups Runner{Slots};
  QList<TCall> Calls;
  std::map<QString, TBackupJobResult> Answers;
};

TBackupJobResult Failed(qint32 ExitCode, TBuStatus Status = bsCanceled) {
  return TBackupJobResult{brError, Status, ExitCode, {}, {}};
}

}  // namespace

TEST_F(AutoBackupsTest, AutomaticStartRunsTheDueSlots) {
  Clock = At(5, 9);  // Saturday 09:00
  Slot(0, "logon", asLogon);
  Slot(1, "daily-done", asDaily).LastTime = At(5, 7);
  Slot(2, "daily", asDaily).LastTime = At(4, 7);
  TAutoTask &missed = Slot(3, "evening", asDailyAt);
  missed.WeekDay = 0x1F;  // Monday to Friday, 20:00
  missed.NextTime = At(4, 20);
  missed.LastTime = At(3, 20);
  TAutoTask &skipped = Slot(4, "evening-no-catch-up", asDailyAt);
  skipped.WeekDay = 0x1F;
  skipped.RunIfMissed = false;
  skipped.NextTime = At(4, 20);
  // A weekly slot's day begins just after midnight.
  Slot(5, "weekly", asWeekly).NextTime = At(5, 0).addMSecs(100);
  TAutoTask &later = Slot(6, "weekly-later", asWeekly);
  later.NextTime = At(7, 8);
  TAutoTask &notToday = Slot(7, "weekly-missed", asWeekly);
  notToday.NextTime = At(4, 8);
  notToday.WeekDay = 16;  // Friday
  notToday.RunIfMissed = false;
  Slot(8, "logoff", asLogoff);
  Slot(9, "request", asByRequest);
  Slot(10, "never", asNone);

  const TRunOutcome r = Run(rjDueSlots);
  EXPECT_EQ(Tasks(), QStringList({"logon", "daily", "evening", "weekly"}));
  // The time-of-day and log-off slots keep the program waiting.
  EXPECT_EQ(r.Result, brWait);
  EXPECT_EQ(Calls[0].Nr, 1);
  EXPECT_EQ(Calls[0].Interaction, iaDelay);  // the slot's own end action
  // Friday's run was missed: made now, next on Monday 20:00, with or
  // without the catch-up.
  EXPECT_EQ(missed.NextTime, At(7, 20));
  EXPECT_EQ(skipped.NextTime, At(7, 20));
  EXPECT_EQ(Slots[5].NextTime, QDateTime(Monday.addDays(6), QTime(0, 0, 0, 100)));
  EXPECT_EQ(Slots[2].LastTime, Clock);
  EXPECT_EQ(Stored(3, "ErrorStatus"), "0");
  EXPECT_EQ(Stored(3, "BackupDate"),
            QString::number(DayNumberOf(Monday.addDays(7))) + " ; 2024-05-13");
  EXPECT_EQ(Stored(3, "BackupTime"), "72000000 ; 20:00:00");
  EXPECT_EQ(Stored(4, "ErrorStatus"), "-");  // not run: nothing written
  EXPECT_FALSE(Runner.Timer().isActive());   // nothing keeps the program waiting

  // A second start the same day runs the logon slot again, nothing else.
  Run(rjDueSlots);
  EXPECT_EQ(Tasks(), QStringList{"logon"});
}

TEST_F(AutoBackupsTest, AutomaticStartResults) {
  // A failed logon run with a time-of-day slot: the program still stays.
  Slot(0, "logon", asLogon);
  Slot(1, "evening", asDailyAt).NextTime = At(0, 20);
  Answers["/t/logon.buj"] = Failed(3);
  TRunOutcome r = Run(rjDueSlots);
  EXPECT_EQ(r.Result, brWait);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_EQ(Stored(0, "ErrorStatus"), "3");
  EXPECT_EQ(Stored(0, "LastDate"), "-");  // a failed run keeps its times
  // Without it the failure is the result.
  Slots[1] = TAutoTask();
  r = Run(rjDueSlots);
  EXPECT_EQ(r.Result, brError);

  // A plain cancel lets the next slot run; "Cancel all" stops them.
  Slot(1, "second", asLogon);
  Answers["/t/logon.buj"] = Failed(5, bsCanceled);
  Run(rjDueSlots);
  EXPECT_EQ(Tasks(), QStringList({"logon", "second"}));
  Answers["/t/logon.buj"] = Failed(5, bsCancelAll);
  Run(rjDueSlots);
  EXPECT_EQ(Tasks(), QStringList{"logon"});

  // A run that asks to be repeated is made again.
  Answers["/t/logon.buj"] = TBackupJobResult{brRepeat, bsOK, 0, {}, {}};
  r = Run(rjDueSlots);
  EXPECT_EQ(Tasks(), QStringList({"logon", "logon", "second"}));
  EXPECT_EQ(r.Result, brOK);
}

TEST_F(AutoBackupsTest, WeekdayLogoffSlot) {
  // Friday's log-off was missed; the program starts on Saturday.
  TAutoTask &friday = Slot(0, "friday", asWeekDay);
  friday.WeekDay = 16;
  friday.NextTime = At(4, 0);
  Clock = At(5, 9);
  TRunOutcome r = Run(rjDueSlots);
  EXPECT_EQ(Tasks(), QStringList{"friday"});
  EXPECT_EQ(r.Result, brWait);  // the log-off of today follows
  EXPECT_EQ(friday.NextTime, At(4, 0));
  Clock = At(5, 18);
  r = Run(rjLogoffSlots);
  EXPECT_EQ(Tasks(), QStringList{"friday"});
  EXPECT_EQ(friday.NextTime, QDateTime(Monday.addDays(11), QTime(0, 0, 0, 100)));

  // With a daily cycle the step of the day is used up: no log-off run.
  friday.NextTime = At(4, 0);
  friday.LastTime = At(3, 18);
  friday.SchedProps = {1, 3, 4, 0, 5, 0, smNormal};
  Clock = At(5, 9);
  Run(rjDueSlots);
  EXPECT_EQ(Tasks(), QStringList{"friday"});
  Clock = At(5, 18);
  Run(rjLogoffSlots);
  EXPECT_TRUE(Calls.isEmpty());

  // Without RunIfMissed the missed day is skipped to the next one.
  friday = TAutoTask("/t/friday.buj");
  friday.BuProcess = asWeekDay;
  friday.WeekDay = 16;
  friday.RunIfMissed = false;
  friday.NextTime = At(4, 0);
  Clock = At(5, 9);
  r = Run(rjDueSlots);
  EXPECT_TRUE(Calls.isEmpty());
  EXPECT_EQ(friday.NextTime, QDateTime(Monday.addDays(11), QTime(0, 0, 0, 100)));
  EXPECT_EQ(r.Result, brOK);  // next Friday is days away
}

TEST_F(AutoBackupsTest, LogoffSlotsAndTheDayTheyCountFor) {
  // Not before 18:00, a counter cycle of 5 steps.
  TAutoTask &evening = Slot(2, "evening", asLogoff);
  evening.NextTime = At(-3, 18);
  evening.SchedProps = {1, 1, 1, 0, 5, 0, smNormal};
  evening.LastTime = At(-1, 18);
  // A weekday slot due today, judged after it.
  TAutoTask &monday = Slot(5, "monday", asWeekDay);
  monday.WeekDay = 1;
  monday.NextTime = At(0, 0);

  // Log-off at 17:00 on the day of logon: too early for the first.
  Clock = At(0, 17);
  Runner.LogonTime = At(0, 8);
  Run(rjLogoffSlots);
  EXPECT_EQ(Tasks(), QStringList{"monday"});

  // Logon was yesterday: the run is made and counts for yesterday (its
  // next "not before" is today's); the weekday slot judged after it still
  // judges today.
  monday.NextTime = At(0, 0);
  Runner.LogonTime = At(-1, 8);
  Run(rjLogoffSlots);
  EXPECT_EQ(Tasks(), QStringList({"evening", "monday"}));
  EXPECT_EQ(evening.NextTime, At(0, 18));
  EXPECT_EQ(monday.NextTime, QDateTime(Monday.addDays(7), QTime(0, 0, 0, 100)));

  // A failed log-off run is recorded as slot x 100 + exit code.
  monday.NextTime = At(0, 0);
  Answers["/t/monday.buj"] = Failed(4, bsOK);
  Clock = At(0, 19);
  const TRunOutcome r = Run(rjLogoffSlots);
  EXPECT_EQ(r.Result, brError);
  EXPECT_EQ(r.LastError, 604);
  EXPECT_FALSE(Runner.Timer().isActive());
}

TEST_F(AutoBackupsTest, RequestsFromTheCommandLineAndTheMenu) {
  Clock = At(6, 10);  // Sunday
  Slot(0, "logon", asLogon);
  Slot(1, "sunday-request", asByRequest).WeekDay = 64;
  Slot(2, "weekday-request", asByRequest).WeekDay = 0x1F;
  Slot(3, "off", asNone);
  struct Case {
    const char *request;
    QStringList tasks;
  };
  const Case cases[] = {
      {"#", {"logon", "sunday-request", "weekday-request"}},
      {"#ab", {"logon", "sunday-request", "weekday-request"}},
      {"#0", {"sunday-request"}},
      {"#3", {"weekday-request"}},
      {"#4", {"off"}},  // one slot runs whatever its kind
      {"#17", {}},
      {"#5", {}},  // a free slot
  };
  for (const Case &c : cases) {
    const TRunOutcome r = Run(rjTaskList, c.request, iaPrompt);
    EXPECT_EQ(Tasks(), c.tasks) << c.request;
    EXPECT_EQ(r.Result, brOK) << c.request;
    for (const TCall &call : Calls) EXPECT_EQ(call.Interaction, iaPrompt) << c.request;
  }
  // iaNone takes the slot's own end action.
  Slots[2].AutoEnd = iaQuietError;
  Run(rjTaskList, "#3");
  EXPECT_EQ(Calls[0].Interaction, iaQuietError);
  Answers["/t/logon.buj"] = Failed(2);
  EXPECT_EQ(Run(rjTaskList, "#").Result, brError);
  EXPECT_EQ(Run(rjTaskList, "#1").Result, brError);
  EXPECT_EQ(Stored(0, "ErrorStatus"), "2");
}

TEST_F(AutoBackupsTest, TaskListsFromTheCommandLine) {
  TBackupJobsRequest request;
  request.TaskList = "/t/a.buj,\"/t/b c\",/t/d.buj";
  request.Priority = tpLowest;
  request.EndAction = brShutdown;
  request.AllowAction = true;
  TRunOutcome r = Runner.RunBackupJobs(request);
  EXPECT_EQ(Tasks(), QStringList({"a", "b c", "d"}));
  EXPECT_EQ(Calls[1].Task, "/t/b c.buj");
  EXPECT_EQ(Calls[0].Nr, -1);
  EXPECT_EQ(Calls[0].Interaction, iaDelay);
  EXPECT_EQ(Calls[0].Priority, tpLowest);
  EXPECT_EQ(Calls[0].EndAction, brShutdown);
  EXPECT_EQ(r.Result, brOK);

  // The first result other than OK of a run that went through.
  Calls.clear();
  Answers["/t/b c.buj"] = TBackupJobResult{brShutdown, bsOK, 0, {}, {}};
  Answers["/t/d.buj"] = TBackupJobResult{brStandby, bsOK, 4, {}, {}};
  r = Runner.RunBackupJobs(request);
  EXPECT_EQ(r.Result, brShutdown);
  EXPECT_EQ(r.ExitCode, 4);

  // A run that did not go through stops the list, and the list failed,
  // even when it was the first.
  Calls.clear();
  Answers["/t/a.buj"] = Failed(3);
  r = Runner.RunBackupJobs(request);
  EXPECT_EQ(Tasks(), QStringList{"a"});
  EXPECT_EQ(r.Result, brError);
  EXPECT_EQ(r.ExitCode, 3);

  // Without an engine nothing is backed up, and the run says so.
  Runner.DoBackupJob = nullptr;
  request.TaskList = "/t/a.buj";
  r = Runner.RunBackupJobs(request);
  EXPECT_EQ(r.Result, brError);
  EXPECT_EQ(r.ExitCode, ExitCodeNotBuilt);
}

TEST_F(AutoBackupsTest, FolderBackupWithoutTask) {
  Runner.FolderBackup = true;
  ProgramSettings.OtherSettings.DefaultTask.clear();
  // Nobody to choose a default task: nothing was backed up.
  TRunOutcome r = Run(rjTaskList);
  EXPECT_TRUE(Calls.isEmpty());
  EXPECT_EQ(r.Result, brError);
  EXPECT_EQ(r.ExitCode, 1);
  // The default task of the settings, when its file exists.
  const QString dir = TestEnv::makeTempDir();
  TestEnv::writeFile(dir + "/one click.buj", "[Global]\n");
  ProgramSettings.OtherSettings.DefaultTask = dir + "/one click.buj";
  r = Run(rjTaskList);
  EXPECT_EQ(Tasks(), QStringList{"one click"});
  EXPECT_EQ(r.Result, brOK);
  ProgramSettings.OtherSettings.DefaultTask.clear();
  // The user chooses one, or none.
  Runner.SelectDefaultTask = [] { return QString("/t/chosen.buj"); };
  Run(rjTaskList);
  EXPECT_EQ(Tasks(), QStringList{"chosen"});
  // A quiet run asks nobody.
  r = Run(rjTaskList, {}, iaQuiet);
  EXPECT_TRUE(Calls.isEmpty());
  EXPECT_EQ(r.ExitCode, 1);
  // None chosen: the folder was not backed up, which is not a success.
  Runner.SelectDefaultTask = [] { return QString(); };
  r = Run(rjTaskList);
  EXPECT_TRUE(Calls.isEmpty());
  EXPECT_EQ(r.Result, brError);
  EXPECT_EQ(r.ExitCode, 1);
}

TEST_F(AutoBackupsTest, TheTimerRunsTimeOfDaySlots) {
  TAutoTask &slot = Slot(0, "evening", asDailyAt);
  slot.WeekDay = 1 | 4;  // Monday and Wednesday
  slot.NextTime = At(0, 20);
  bool waiting = true;
  Runner.WaitActive = [&] { return waiting; };
  QList<qint32> finished;
  QObject::connect(&Runner, &TAutoBackups::TimerRunsFinished,
                   [&](qint32 ExitCode) { finished << ExitCode; });
  Clock = At(0, 19);
  Runner.ScheduleTimerTick();
  EXPECT_TRUE(Calls.isEmpty());
  EXPECT_TRUE(Runner.Timer().isActive());
  // Asleep from Monday 19:00 to Wednesday 08:00: no run, today 20:00.
  Clock = At(2, 8);
  Runner.ScheduleTimerTick();
  EXPECT_TRUE(Calls.isEmpty());
  EXPECT_EQ(slot.NextTime, At(2, 20));
  // Its time: the run, next Monday 20:00.
  Clock = At(2, 20, 1);
  Runner.ScheduleTimerTick();
  EXPECT_EQ(Tasks(), QStringList{"evening"});
  EXPECT_EQ(slot.NextTime, At(7, 20));
  EXPECT_EQ(finished, QList<qint32>{0});
  EXPECT_FALSE(Runner.TaskActive());
  // Not waiting in the background: the timer does nothing.
  Calls.clear();
  waiting = false;
  Clock = At(7, 21);
  Runner.ScheduleTimerTick();
  EXPECT_TRUE(Calls.isEmpty());
  EXPECT_EQ(slot.NextTime, At(7, 20));
}

// ---- Alternating cycles through the runs ------------------------------------------

TEST_F(AutoBackupsTest, WeekdayCycleWaitsForItsFullDay) {
  // 2 weeks, full on Mondays, differential, not begun.
  TAutoTask &slot = Slot(0, "cycle", asDaily);
  slot.SchedProps = {1, CycleNotBegun, 3, 0, 14, 0, smDiff};
  slot.LastTime = At(-5, 9);
  Clock = At(2, 9);  // Wednesday
  Run(rjDueSlots);
  EXPECT_TRUE(Calls.isEmpty());
  Clock = At(7, 9);  // Monday: step 1, the task's own mode
  Run(rjDueSlots);
  ASSERT_EQ(Calls.size(), 1);
  EXPECT_EQ(Calls[0].Step, 1);
  EXPECT_EQ(Calls[0].Kind, bkFull);
  EXPECT_EQ(Stored(0, "LastCycle"), "1");
  EXPECT_EQ(Stored(0, "ActCycle"), "1");
  Clock = At(8, 9);  // Tuesday: step 2, differential
  Run(rjDueSlots);
  ASSERT_EQ(Calls.size(), 1);
  EXPECT_EQ(Calls[0].Step, 2);
  EXPECT_EQ(Calls[0].Kind, bkDifferential);
  // A second run the same day is no new step.
  Run(rjDueSlots);
  EXPECT_TRUE(Calls.isEmpty());
  // Monday of the second week: step 8.
  Clock = At(14, 9);
  Run(rjDueSlots);
  ASSERT_EQ(Calls.size(), 1);
  EXPECT_EQ(Calls[0].Step, 8);
  EXPECT_EQ(slot.SchedProps.WeekZyk, 1);
  EXPECT_EQ(slot.SchedProps.AktZyk, 1);
  EXPECT_EQ(Stored(0, "ActCycle"), "1001");
}

TEST_F(AutoBackupsTest, WeekdayCycleBegunAtOnceCatchesUpItsFullRun) {
  TAutoTask &slot = Slot(0, "cycle", asDaily);
  slot.SchedProps = {1, 0, 3, 0, 7, 0, smIncr};  // "Immediately"
  Clock = At(2, 9);                              // Wednesday
  Run(rjDueSlots);
  ASSERT_EQ(Calls.size(), 2);
  EXPECT_EQ(Calls[0].Step, 1);  // the full run first
  EXPECT_EQ(Calls[0].Kind, bkFull);
  EXPECT_EQ(Calls[1].Step, 3);
  EXPECT_EQ(Calls[1].Kind, bkIncremental);
  EXPECT_EQ(slot.SchedProps.LastZyk, 3);
  EXPECT_EQ(slot.LastTime, Clock);
  // "Cancel all" in the catch-up run cancels the run after it too.
  slot.SchedProps = {1, 0, 3, 0, 7, 0, smIncr};
  slot.LastTime = At(1, 9);
  Answers["/t/cycle.buj"] = Failed(5, bsCancelAll);
  const TRunOutcome r = Run(rjDueSlots);
  EXPECT_EQ(Calls.size(), 1);
  EXPECT_EQ(r.Result, brError);
  EXPECT_EQ(slot.SchedProps.AktZyk, 3);
}

TEST_F(AutoBackupsTest, CounterCycleStepsOnceADayOrAtEveryLogon) {
  TAutoTask &slot = Slot(0, "cycle", asDaily);
  slot.SchedProps = {1, 4, 5, 0, 5, 0, smDiff};
  slot.LastTime = At(-1, 9);
  Run(rjDueSlots);
  ASSERT_EQ(Calls.size(), 1);
  EXPECT_EQ(Calls[0].Step, 5);
  EXPECT_EQ(slot.SchedProps.AktZyk, 1);
  // The same day: nothing more for a daily slot, a new step at each logon.
  Run(rjDueSlots);
  EXPECT_TRUE(Calls.isEmpty());
  slot.BuProcess = asLogon;
  Run(rjDueSlots);
  Run(rjDueSlots);
  EXPECT_EQ(slot.SchedProps.AktZyk, 3);
  // A failed run takes no step.
  Answers["/t/cycle.buj"] = Failed(2);
  Run(rjDueSlots);
  EXPECT_EQ(slot.SchedProps.AktZyk, 3);
  EXPECT_EQ(slot.SchedProps.LastZyk, 2);
}
