// The step arithmetic of the planner: weekday and numbered cycles, the
// catch-up full backup, the wrap, the folder digits, repeats, waiting for
// the first day and the local day of a moment across DST and midnight; the
// checks of a schedule, the command line and the schedules file.
#include "PlanerFrame.h"
#include "PlanerSchedules.h"
#include "PlanerSteps.h"
#include "TestEnv.h"

#include "IniFileUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace {

// A Monday.
const QDate kMonday(2026, 12, 14);

TSchedTask Schedule(int Cycles, int Steps, bool Diff, int FirstDay = 1) {
  TSchedTask s;
  s.SName = QStringLiteral("Plan");
  s.Task = QStringLiteral("/tasks/a.buj");
  s.Cycles = Cycles;
  s.Steps = Steps;
  s.Diff = Diff;
  s.FirstDay = Steps == 7 ? FirstDay : 0;
  return s;
}

// The folders of the starts of one run: "catch-up+regular" or "regular".
QString Folders(const TStepPlan &Plan) {
  if (Plan.WaitForFirstDay) return QStringLiteral("wait");
  return Plan.HasCatchUp ? Plan.CatchUp.Folder + QLatin1Char('+') + Plan.Regular.Folder
                         : Plan.Regular.Folder;
}

// Runs the schedule once a day for the days given as offsets from Start,
// taking the progress over after every run.
QStringList RunDays(TSchedTask &S, const QDate &Start, const QList<int> &Days) {
  QStringList folders;
  for (int day : Days) {
    const TStepPlan plan = PlanScheduleStep(S, Start.addDays(day), false);
    folders << Folders(plan);
    S = plan.After;
  }
  return folders;
}

TEST(PlanerSteps, WeekdayCyclesCatchUpAndWrap) {
  TSchedTask s = Schedule(2, 7, true);
  QList<int> days;
  for (int d = 0; d < 15; ++d) days << d;
  EXPECT_EQ(RunDays(s, kMonday, days),
            (QStringList{"BuMo1F", "BuTu1D", "BuWe1D", "BuTh1D", "BuFr1D", "BuSa1D", "BuSu1D",
                         "BuMo2F+BuMo2F", "BuTu2D", "BuWe2D", "BuTh2D", "BuFr2D", "BuSa2D",
                         "BuSu2D", "BuMo1F+BuMo1F"}));
  EXPECT_EQ(s.NextCyc, 2);
  EXPECT_EQ(s.LastFull, 1);
  EXPECT_EQ(s.LastDay, DayNumber(kMonday.addDays(14)));
}

TEST(PlanerSteps, WeekdayStepsFollowRunsNotCalendarDays) {
  // Full backups on Wednesday; runs on Wed, Sat, next Wed, Fri, ...: the
  // step advances per run, tag and kind follow the day.
  TSchedTask s = Schedule(3, 7, false, 3);
  EXPECT_EQ(RunDays(s, kMonday, {2, 5, 9, 11}),
            (QStringList{"BuWe1F", "BuSa1I", "BuWe1F", "BuFr1I"}));
  EXPECT_EQ(s.NextCyc, 5);
  EXPECT_EQ(s.LastFull, 3);
  // Step 8 on a Friday: the cycle changed without a full backup.
  s.NextCyc = 8;
  const TStepPlan plan = PlanScheduleStep(s, kMonday.addDays(18), false);
  EXPECT_EQ(Folders(plan), QStringLiteral("BuWe2F+BuFr2I"));
  EXPECT_EQ(plan.CatchUp.Mode, QStringLiteral("full"));
  EXPECT_EQ(plan.CatchUp.Step, 8);
  EXPECT_EQ(plan.Regular.Mode, QStringLiteral("incremental"));
  EXPECT_EQ(plan.After.LastFull, 8);
  EXPECT_EQ(plan.After.NextCyc, 9);
}

TEST(PlanerSteps, WaitsForTheFirstDay) {
  const TSchedTask s = Schedule(2, 7, true, 1);
  for (int day = 1; day < 7; ++day) {
    const TStepPlan plan = PlanScheduleStep(s, kMonday.addDays(day), false);
    EXPECT_TRUE(plan.WaitForFirstDay) << day;
    EXPECT_EQ(plan.After, s);
  }
  const TStepPlan plan = PlanScheduleStep(s, kMonday.addDays(7), false);
  EXPECT_EQ(Folders(plan), QStringLiteral("BuMo1F"));
  EXPECT_EQ(plan.Regular.Step, 1);
  // Numbered mode begins at once, on any day.
  EXPECT_EQ(Folders(PlanScheduleStep(Schedule(2, 5, true), kMonday.addDays(3), false)),
            QStringLiteral("Bu01F"));
}

TEST(PlanerSteps, NumberedCyclesAndFolderDigits) {
  TSchedTask s = Schedule(3, 4, false);
  QList<int> days;
  for (int d = 0; d < 13; ++d) days << d;
  EXPECT_EQ(RunDays(s, kMonday, days),
            (QStringList{"Bu01F", "Bu02I", "Bu03I", "Bu04I", "Bu05F", "Bu06I", "Bu07I", "Bu08I",
                         "Bu09F", "Bu10I", "Bu11I", "Bu12I", "Bu01F"}));
  EXPECT_EQ(s.LastFull, 0);  // numbered mode leaves it alone

  const struct {
    int Cycles, Steps, Step;
    bool Diff;
    const char *Folder;
    int Next;
  } rows[] = {
      {25, 4, 1, false, "Bu001F", 2},   {25, 4, 100, false, "Bu100I", 1},
      {10, 10, 11, true, "Bu011F", 12}, {33, 3, 99, true, "Bu99D", 1},
      {1, 999, 999, true, "Bu999D", 1}, {2, 8, 9, true, "Bu09F", 10},
  };
  for (const auto &row : rows) {
    TSchedTask t = Schedule(row.Cycles, row.Steps, row.Diff);
    t.NextCyc = row.Step;
    const TStepPlan plan = PlanScheduleStep(t, kMonday, false);
    EXPECT_EQ(plan.Regular.Folder, QLatin1String(row.Folder)) << row.Folder;
    EXPECT_EQ(plan.Regular.Step, row.Step) << row.Folder;
    EXPECT_EQ(plan.After.NextCyc, row.Next) << row.Folder;
  }
}

TEST(PlanerSteps, RepeatPerformsTheLastStepAgain) {
  // Right after the wrap: the last step of the turn again.
  TSchedTask s = Schedule(3, 4, false);
  s.NextCyc = 1;
  TStepPlan plan = PlanScheduleStep(s, kMonday, true);
  EXPECT_EQ(Folders(plan), QStringLiteral("Bu12I"));
  EXPECT_EQ(plan.Regular.Step, 12);
  EXPECT_EQ(plan.After.NextCyc, 1);

  // Weekday mode: the full backup of the day again, without a catch-up.
  TSchedTask w = Schedule(2, 7, true, 1);
  w = PlanScheduleStep(w, kMonday, false).After;
  plan = PlanScheduleStep(w, kMonday, true);
  EXPECT_EQ(Folders(plan), QStringLiteral("BuMo1F"));
  EXPECT_EQ(plan.After.NextCyc, 2);
  EXPECT_EQ(plan.After.LastFull, 1);

  // The beginning of a schedule is never a repeat.
  plan = PlanScheduleStep(Schedule(2, 7, true, 1), kMonday, true);
  EXPECT_EQ(plan.Regular.Step, 1);
  EXPECT_EQ(plan.After.NextCyc, 2);
}

TEST(PlanerSteps, OutOfRangeValuesOfAHandEditedFile) {
  TSchedTask s = Schedule(2, 7, true, 9);  // no such weekday
  s.NextCyc = 20;                          // beyond the 14 steps of the turn
  s.LastFull = 12;
  const TStepPlan plan = PlanScheduleStep(s, kMonday, false);
  EXPECT_EQ(plan.Regular.Step, 1);
  EXPECT_EQ(Folders(plan), QStringLiteral("Bu1F+BuMo1D"));
}

// The local zone for the lifetime of the object.
class LocalZone {
 public:
  explicit LocalZone(const char *Zone)
      : FOld(qgetenv("TZ")), FHad(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", Zone);
    tzset();
  }
  ~LocalZone() {
    if (FHad)
      qputenv("TZ", FOld);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray FOld;
  bool FHad;
};

TEST(PlanerSteps, LocalDayAcrossDstAndMidnight) {
  const LocalZone zone("Europe/Berlin");
  const struct {
    const char *Utc;
    QDate Day;
    int Weekday;
  } rows[] = {
      {"2026-03-28T22:59:59Z", {2026, 3, 28}, 6},   // 23:59:59 CET, Saturday
      {"2026-03-28T23:00:00Z", {2026, 3, 29}, 7},   // midnight: Sunday
      {"2026-03-29T21:59:59Z", {2026, 3, 29}, 7},   // 23:59:59 CEST, the DST day
      {"2026-03-29T22:00:00Z", {2026, 3, 30}, 1},   // midnight CEST: Monday
      {"2026-10-24T22:00:00Z", {2026, 10, 25}, 7},  // midnight before the change back
      {"2026-10-25T22:59:59Z", {2026, 10, 25}, 7},  // 23:59:59 CET of the 25-hour day
      {"2026-10-25T23:00:00Z", {2026, 10, 26}, 1},
  };
  for (const auto &row : rows) {
    const QDateTime utc = QDateTime::fromString(QLatin1String(row.Utc), Qt::ISODate);
    ASSERT_TRUE(utc.isValid()) << row.Utc;
    const QDate day = LocalDay(utc);
    EXPECT_EQ(day, row.Day) << row.Utc;
    EXPECT_EQ(day.dayOfWeek(), row.Weekday) << row.Utc;
    EXPECT_EQ(DayTag(row.Weekday), DayTag(day.dayOfWeek()));
  }
  // The day numbers count from 30 December 1899; consecutive days differ by
  // one also across the change.
  EXPECT_EQ(DayNumber(QDate(1899, 12, 30)), 0);
  EXPECT_EQ(DayNumber(QDate(2026, 3, 30)) - DayNumber(QDate(2026, 3, 29)), 1);
  EXPECT_EQ(DayNumber(QDate(2000, 1, 1)), 36526);
}

TEST(PlanerSteps, MainProgramArguments) {
  TStepStart start{QStringLiteral("differential"), QStringLiteral("Differential"),
                   QStringLiteral("BuTu3D"), 9};
  EXPECT_EQ(MainProgramArguments(QStringLiteral("/my tasks/a b.buj"), start,
                                 {QStringLiteral("-hide"), QStringLiteral("-logmode:1")}),
            (QStringList{"/my tasks/a b.buj", "-startapp:cvplaner", "-mode:differential",
                         "-backupdir:BuTu3D", "-force", "-hide", "-logmode:1"}));
}

TEST(PlanerSchedules, ChecksOfAnEntry) {
  const QString dir = TestEnv::makeTempDir(QStringLiteral("plan"));
  const QString task = dir + QStringLiteral("/a.buj");
  TestEnv::writeFile(task, "[Task]\n");
  TSchedules list{Schedule(2, 7, true), Schedule(2, 5, true)};
  list[1].SName = QStringLiteral("Other");
  const struct {
    const char *Name;
    bool HasTask;
    int Cycles, Steps, Replaced;
    TScheduleCheck Result;
  } rows[] = {
      {"", true, 2, 7, -1, TScheduleCheck::NoName},
      {"plan", true, 2, 7, -1, TScheduleCheck::NameNotUnique},
      {"PLAN", true, 2, 7, 0, TScheduleCheck::Ok},  // its own row may keep the name
      {"New", false, 2, 7, -1, TScheduleCheck::NoTask},
      {"New", true, 100, 7, -1, TScheduleCheck::TooManyWeekdaySteps},
      {"New", true, 125, 8, -1, TScheduleCheck::TooManyNumberedSteps},
      {"New", true, 99, 7, -1, TScheduleCheck::Ok},
      {"New", true, 1, 999, -1, TScheduleCheck::Ok},
  };
  for (const auto &row : rows) {
    TSchedTask entry = Schedule(row.Cycles, row.Steps, true);
    entry.SName = QLatin1String(row.Name);
    entry.Task = row.HasTask ? task : dir + QStringLiteral("/missing.buj");
    EXPECT_EQ(CheckScheduleEntry(list, row.Replaced, entry), row.Result)
        << row.Name << " " << row.Cycles << "x" << row.Steps;
  }
  EXPECT_EQ(ScheduleCheckText(TScheduleCheck::TooManyWeekdaySteps),
            QStringLiteral("The total number of steps exceeds the maximum of 693!"));
  EXPECT_EQ(ScheduleCheckText(TScheduleCheck::TooManyNumberedSteps),
            QStringLiteral("The total number of steps exceeds the maximum of 999!"));
}

TEST(PlanerSchedules, FileKeepsNinetyNineAndProgressOnly) {
  const QString ini =
      TestEnv::makeTempDir(QStringLiteral("plan")) + QStringLiteral("/CvPlaner.ini");
  TSchedules list;
  for (int i = 0; i < 101; ++i) {
    TSchedTask s = Schedule(2 + i % 3, i % 2 ? 7 : 12, i % 2, i % 7 + 1);
    s.SName = QStringLiteral("S%1").arg(i);
    s.Silent = i % 4 == 0;
    list.push_back(s);
  }
  TPlanerConfig config;
  config.JobDir = QStringLiteral("/jobs/");
  config.Top = 7;
  SaveSchedules(ini, config, list);
  TPlanerConfig back;
  const TSchedules read = ReadSchedules(ini, back);
  ASSERT_EQ(read.size(), 99u);
  for (int i = 0; i < 99; ++i) EXPECT_EQ(read[size_t(i)], list[size_t(i)]) << i;
  EXPECT_EQ(back.JobDir, config.JobDir);
  EXPECT_EQ(back.Top, 7);

  TSchedTask progress = read[5];
  progress.NextCyc = 4;
  progress.LastFull = 1;
  progress.LastDay = 46000;
  progress.Cycles = 40;  // not part of the progress
  WriteScheduleProgress(ini, 5, progress);
  const TSchedules after = ReadSchedules(ini, back);
  EXPECT_EQ(after[5].NextCyc, 4);
  EXPECT_EQ(after[5].LastFull, 1);
  EXPECT_EQ(after[5].LastDay, 46000);
  EXPECT_EQ(after[5].Cycles, read[5].Cycles);
  EXPECT_EQ(after[4], read[4]);
}

TEST(PlanerSchedules, ActiveMarks) {
  TSchedules list{Schedule(2, 7, true), Schedule(2, 7, true), Schedule(2, 7, true)};
  list[0].SName = QStringLiteral("Daily");
  list[1].SName = QStringLiteral("Weekly");
  list[2].SName = QStringLiteral("Other");
  MarkActiveSchedules(list, {QStringLiteral("Schedule-daily"), QStringLiteral("Weekly")});
  EXPECT_TRUE(list[0].Active);
  EXPECT_TRUE(list[1].Active);
  EXPECT_FALSE(list[2].Active);
}

TEST(PlanerCommandLine, Options) {
  TPlanerOptions o =
      ParsePlanerCommandLine({"-i:test.ini", "First", "Weekly", "-hide", "/logmode:1"});
  EXPECT_TRUE(o.UseAltIni);
  EXPECT_EQ(o.Ini, QStringLiteral("test.ini"));
  EXPECT_EQ(o.SchedName, QStringLiteral("Weekly"));
  EXPECT_EQ(o.OtherOptions, (QStringList{"-hide", "/logmode:1"}));
  EXPECT_FALSE(o.IntAct);

  o = ParsePlanerCommandLine({"-d"});
  EXPECT_TRUE(o.UseDarkMode);
  EXPECT_EQ(o.Wait, 5);
  o = ParsePlanerCommandLine({"-d:10", "-i"});
  EXPECT_FALSE(o.UseDarkMode);
  EXPECT_EQ(o.Wait, 10);
  EXPECT_TRUE(o.IntAct);
  EXPECT_FALSE(o.UseAltIni);
  o = ParsePlanerCommandLine({"-delay:x", "-INTERACT"});
  EXPECT_EQ(o.Wait, 5);
  EXPECT_TRUE(o.IntAct);
  EXPECT_TRUE(o.OtherOptions.isEmpty());
  // The empty name abbreviates the first switch; a switch with a value is
  // no option of the planner's and goes on to the main program.
  o = ParsePlanerCommandLine({"-", "-dark:1"});
  EXPECT_TRUE(o.IntAct);
  EXPECT_FALSE(o.UseDarkMode);
  EXPECT_EQ(o.OtherOptions, (QStringList{"-dark:1"}));
}

}  // namespace

namespace {

// A run from the scheduler (a batch logon) shows nothing: what keeps it from
// running a step goes to the event log, and the program ends.
TEST(PlanerBatchRun, ReportsToTheEventLogOnly) {
  const QString log = qEnvironmentVariable("CORVANE_EVENT_LOG");
  ASSERT_FALSE(log.isEmpty());
  QFile::remove(log);
  const QString dir = TestEnv::makeTempDir(QStringLiteral("batch"));
  const QString missing = dir + QStringLiteral("/missing.ini");
  TPlanerFrame frame;
  frame.Create({QStringLiteral("-ini:") + missing, QStringLiteral("Plan")});
  frame.IsBatch = true;
  frame.EventSource = true;
  frame.CvPath.clear();
  EXPECT_TRUE(frame.CheckSchedule());

  const QString ini = dir + QStringLiteral("/plans.ini");
  TestEnv::writeFile(ini, "[Config]\r\nCount=1\r\n[Sched00]\r\nName=Other\r\n");
  TPlanerFrame known;
  known.Create({QStringLiteral("-ini:") + ini, QStringLiteral("Plan")});
  known.IsBatch = true;
  known.EventSource = true;
  known.CvPath = QStringLiteral("/bin/true");
  EXPECT_TRUE(known.CheckSchedule());
  // Without the event source nothing is written at all.
  known.EventSource = false;
  EXPECT_TRUE(known.CheckSchedule());

  const QStringList lines =
      QString::fromUtf8(TestEnv::readFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("event 0xC0000016, category 2")))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral("event 0xC000001A, category 2: Plan | ") + missing))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[2].contains(QStringLiteral("event 0xC000001A, category 2: Plan | ") + ini))
      << lines[2].toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Corvane "))) << lines[0].toStdString();
}

}  // namespace
