// CvPlaner as a whole, run with the name of a schedule against the
// stand-in main program: the recorded arguments of each start, the
// catch-up full backup that is waited for, the reports (message boxes or
// event-log entries), and the progress written back only after a
// successful start.
#include "CompanionHarness.h"
#include "PlanerSchedules.h"
#include "PlanerSteps.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>

namespace {

using TestEnv::RunResult;

class Planer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestEnv::makeTempDir(QStringLiteral("planer"));
    task = dir + QStringLiteral("/my task.buj");
    ini = dir + QStringLiteral("/plans.ini");
    TestEnv::writeFile(task, "[Task]\r\n");
    // No display: a run never reaches the desktop of the machine it runs on.
    suite.SetEnvironment(QStringLiteral("DISPLAY"), QString());
    suite.SetEnvironment(QStringLiteral("WAYLAND_DISPLAY"), QString());
  }

  // One schedule "Plan" (and "Other" before it) with these values.
  void WriteSchedule(int Cycles, int Steps, int FirstDay, int NextCycle, int LastFull, int LastDay,
                     bool Silent = false) {
    const QByteArray text =
        "[Config]\r\nCount=2\r\n[Sched00]\r\nName=Other\r\nTask=" + task.toUtf8() +
        "\r\n[Sched01]\r\nName=Plan\r\nTask=" + task.toUtf8() +
        "\r\nCycles=" + QByteArray::number(Cycles) + "\r\nSteps=" + QByteArray::number(Steps) +
        "\r\nFirstDay=" + QByteArray::number(FirstDay) +
        "\r\nDifferential=1\r\nNextCycle=" + QByteArray::number(NextCycle) +
        "\r\nLastFull=" + QByteArray::number(LastFull) +
        "\r\nLastDay=" + QByteArray::number(LastDay) + "\r\nSilent=" + (Silent ? "1" : "0") +
        "\r\n";
    TestEnv::writeFile(ini, text);
  }
  TSchedTask Stored() const {
    TPlanerConfig config;
    const TSchedules list = ReadSchedules(ini, config);
    return list.size() == 2 ? list[1] : TSchedTask{};
  }
  RunResult Run(QStringList Args) {
    Args.prepend(QStringLiteral("-ini:") + ini);
    return suite.Run(QStringLiteral("CvPlaner"), Args);
  }
  // The starts of the stand-in once there are Count of them (a regular
  // step is not waited for: the stand-in may still be starting).
  QList<QStringList> Starts(int Count) const {
    QElapsedTimer timer;
    timer.start();
    while (suite.MainProgramArgs().size() < Count && timer.elapsed() < 20000) QThread::msleep(20);
    return suite.MainProgramArgs();
  }
  QStringList Expected(const QString &Mode, const QString &Folder,
                       const QStringList &Options) const {
    return QStringList{task, "-startapp:cvplaner", "-mode:" + Mode, "-backupdir:" + Folder,
                       "-force"} +
           Options;
  }
  QStringList DefOptions() const { return {"-hide", "-logmode:1", "-ini:" + ini}; }
  QStringList DialogTexts() const {
    QStringList texts;
    for (const QJsonObject &d : suite.Dialogs()) texts << d.value("text").toString();
    return texts;
  }

  CompanionHarness suite{{QStringLiteral("CvPlaner")}};
  QString dir, task, ini;
  const QDate today = QDate::currentDate();
};

TEST_F(Planer, NumberedStepStartsAndWritesBack) {
  WriteSchedule(3, 4, 0, 0, 0, 0);
  const RunResult r = Run({QStringLiteral("plan")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(Starts(1), (QList<QStringList>{Expected("full", "Bu01F", DefOptions())}));
  const TSchedTask s = Stored();
  EXPECT_EQ(s.NextCyc, 2);
  EXPECT_EQ(s.LastDay, DayNumber(today));
  EXPECT_EQ(DialogTexts(), QStringList{"Backup started for schedule: Plan\r\nBackup task: " + task +
                                       "\r\nMode: Full / Step: 1"});
}

TEST_F(Planer, OwnOptionsReplaceTheDefaults) {
  WriteSchedule(3, 4, 0, 12, 0, 0);
  const RunResult r =
      Run({QStringLiteral("Plan"), QStringLiteral("-hide"), QStringLiteral("/logmode:2")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  // No "-ini:": the caller's own options go to the main program unchanged.
  EXPECT_EQ(Starts(1),
            (QList<QStringList>{Expected("differential", "Bu12D", {"-hide", "/logmode:2"})}));
  EXPECT_EQ(Stored().NextCyc, 1);  // wrapped
}

TEST_F(Planer, SecondRunOfTheDayAndRepeat) {
  WriteSchedule(3, 4, 0, 1, 0, DayNumber(today));
  // Without "-interactive": a box, no start, nothing written.
  ASSERT_EQ(Run({QStringLiteral("Plan")}).exitCode, 0);
  EXPECT_EQ(DialogTexts(), QStringList{"Backup already done for this day!\r\nSchedule: Plan\r\n"
                                       "Backup task: " +
                                       task});
  EXPECT_TRUE(suite.MainProgramArgs().isEmpty());
  EXPECT_EQ(Stored().NextCyc, 1);

  // With it, a "no" changes nothing, a "yes" repeats the last step of the
  // turn (the counter wrapped after it).
  suite.SetDialogAnswers({"no"});
  ASSERT_EQ(Run({QStringLiteral("Plan"), QStringLiteral("-interactive")}).exitCode, 0);
  EXPECT_TRUE(suite.MainProgramArgs().isEmpty());
  suite.SetDialogAnswers({"yes"});
  ASSERT_EQ(Run({QStringLiteral("Plan"), QStringLiteral("-inter")}).exitCode, 0);
  EXPECT_EQ(Starts(1), (QList<QStringList>{Expected("differential", "Bu12D", DefOptions())}));
  EXPECT_EQ(Stored().NextCyc, 1);
  const QStringList texts = DialogTexts();
  ASSERT_EQ(texts.size(), 4);
  EXPECT_TRUE(texts[1].endsWith("\r\nRun again?"));
  EXPECT_TRUE(texts[3].endsWith("Mode: Differential / Step: 12")) << texts[3].toStdString();
}

TEST_F(Planer, CatchUpIsWaitedForAndItsExitCodeReported) {
  // Step 8 of a weekday schedule whose last full backup lies in cycle 1,
  // run on a day that is not the day of its full backups.
  const int firstDay = today.dayOfWeek() % 7 + 1;  // tomorrow's weekday
  WriteSchedule(2, 7, firstDay, 8, 1, 0);
  suite.SetMainProgramExits({"3", "0"});
  ASSERT_EQ(Run({QStringLiteral("Plan")}).exitCode, 0);
  EXPECT_EQ(Starts(2),
            (QList<QStringList>{
                Expected("full", "Bu" + DayTag(firstDay) + "2F", DefOptions()),
                Expected("differential", "Bu" + DayTag(today.dayOfWeek()) + "2D", DefOptions())}));
  const QStringList texts = DialogTexts();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[0],
            "\"Corvane\" returned exit code: 3\r\nSchedule: Plan\r\nBackup task: " + task);
  EXPECT_TRUE(texts[1].endsWith("Mode: Differential / Step: 8")) << texts[1].toStdString();
  const TSchedTask s = Stored();
  EXPECT_EQ(s.NextCyc, 9);
  EXPECT_EQ(s.LastFull, 8);
}

TEST_F(Planer, WaitsForTheFirstDayWithoutWriting) {
  const int firstDay = today.dayOfWeek() % 7 + 1;
  WriteSchedule(2, 7, firstDay, 0, 0, 0);
  ASSERT_EQ(Run({QStringLiteral("Plan")}).exitCode, 0);
  EXPECT_TRUE(suite.MainProgramArgs().isEmpty());
  ASSERT_EQ(DialogTexts().size(), 1);
  EXPECT_TRUE(DialogTexts()[0].startsWith("First full backup on next \""));
  EXPECT_EQ(Stored().NextCyc, 0);
  EXPECT_EQ(Stored().LastDay, 0);
}

TEST_F(Planer, SilentRunReportsToTheEventLog) {
  WriteSchedule(2, 5, 0, 3, 0, 0, true);
  ASSERT_EQ(Run({QStringLiteral("Plan")}).exitCode, 0);
  EXPECT_EQ(Starts(1), (QList<QStringList>{Expected("differential", "Bu03D", DefOptions())}));
  EXPECT_TRUE(suite.Dialogs().isEmpty());
  const QStringList events = suite.EventLog();
  ASSERT_EQ(events.size(), 1);
  EXPECT_TRUE(events[0].startsWith("Corvane ")) << events[0].toStdString();
  EXPECT_TRUE(
      events[0].contains("event 0x40000017, category 2: Plan | " + task + " | Differential | 3"))
      << events[0].toStdString();
}

TEST_F(Planer, FailedStartWritesNothing) {
  CompanionHarness alone({QStringLiteral("CvPlaner")}, false);
  WriteSchedule(3, 4, 0, 5, 0, 0);
  const RunResult r = alone.Run(QStringLiteral("CvPlaner"),
                                {QStringLiteral("-ini:") + ini, QStringLiteral("Plan")});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  QStringList texts;
  for (const QJsonObject &d : alone.Dialogs()) texts << d.value("text").toString();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[0], QStringLiteral("\"Corvane\" not found on this system!"));
  EXPECT_TRUE(texts[1].startsWith("Error ")) << texts[1].toStdString();
  EXPECT_TRUE(texts[1].contains("on starting \"Corvane\"!\r\nSchedule: Plan"))
      << texts[1].toStdString();
  const TSchedTask s = Stored();
  EXPECT_EQ(s.NextCyc, 5);
  EXPECT_EQ(s.LastDay, 0);
}

}  // namespace
