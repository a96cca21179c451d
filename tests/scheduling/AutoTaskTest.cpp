// Automatic-backup slots: their section of the settings file (packing,
// unpacking, repairs of bad values), their texts and the weekday search.

#include "AutoTask.h"
#include "AutoTaskList.h"
#include "IniFileUtils.h"

#include <gtest/gtest.h>

#include <ostream>

// Checks how an automatic-backup slot moves between memory and its section of the settings file.
// The first tests either fill a TAutoTask, save it into a TMemIniFile and compare the stored text,
// or hand raw lines to Load, which parses them into a fresh slot. The current time is passed in as
// a parameter, so results hang on a fixed Monday and not on the day the tests run. The last two
// tests leave the file aside and check texts, list queries and the weekday search on values built
// in place. This printer makes a failed comparison show a QString as readable text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString Sect = QStringLiteral("AutoTask3");
// 2024-05-06 is a Monday.
const QDate Monday(2024, 5, 6);
// Noon lies between the times used below: a last run at 01:00 or 07:30:15 is already past, 20:00
// is still to come.
const QDateTime Now(Monday, QTime(12, 0));

// Cuts each line at its first '=', so a later one would stay in the value, and stores the parts
// before LoadFromIni runs once over the section. A line needs its '=' because key and value are
// both cut around that position. The base name of the path, "Daily work", is the task name
// expected when no Caption is stored.
TAutoTask Load(const QStringList &Lines, const QDateTime &At = Now) {
  TMemIniFile ini(QString{});
  for (const QString &line : Lines) {
    const qsizetype eq = line.indexOf('=');
    ini.WriteString(Sect, line.left(eq), line.mid(eq + 1));
  }
  TAutoTask slot(QStringLiteral("/tasks/Daily work.buj"));
  slot.LoadFromIni(ini, Sect, At);
  return slot;
}

class AutoTaskTest : public ::testing::Test {
 protected:
  // Times such as "20:05" are compared as literal text, so the formats must not depend on the
  // machine's locale.
  void SetUp() override { SetLocaleFormats(QLocale::c()); }
};

}  // namespace

TEST_F(AutoTaskTest, DayNumbersOfTheSettingsFile) {
  // Day 1 is the first of January in year 1. The program's own date numbers start at 1899-12-30,
  // so 693594 is the offset between the two counts: 45418 + 693594 = 739012, the number stored for
  // the Monday.
  EXPECT_EQ(DayNumberOf(QDate(1, 1, 1)), 1);
  EXPECT_EQ(DayNumberOf(QDate(1899, 12, 30)), 693594);
  EXPECT_EQ(DayNumberOf(QDate(1900, 1, 1)), 693596);
  // The program's date number of 2024-05-06 is 45418.
  EXPECT_EQ(DayNumberOf(Monday), 693594 + 45418);
  EXPECT_EQ(DateOfDayNumber(739012), Monday);
}

TEST_F(AutoTaskTest, SectionIsWrittenInItsOrderAndReadBack) {
  TAutoTask slot(QStringLiteral("/tasks/Daily work.buj"));
  EXPECT_EQ(slot.TaskName, "Daily work");
  slot.BuProcess = asDailyAt;
  slot.ThPr = tpLower;
  slot.AutoEnd = iaQuiet;
  slot.ErrStatus = 4;
  // The values go in by position, so a change to the order of the struct's members would put these
  // numbers into the wrong ones.
  slot.SchedProps = {1,  9, 2,     1,
                     14, 6, smDiff};  // StepMode, LastZyk, AktZyk, WeekZyk, NumZyk, FullZyk
  slot.WeekDay = 0x1F;
  slot.RunIfMissed = true;
  slot.LastTime = QDateTime(Monday, QTime(7, 30, 15));
  slot.NextTime = QDateTime(Monday.addDays(1), QTime(20, 0));
  TMemIniFile ini(QString{});
  // Saving must clear the section first: this key is missing from the expected lines, so a save
  // that only overwrote its own keys would fail.
  ini.WriteString(Sect, "Stale", "x");
  slot.SaveToIni(ini, Sect);
  // Some fields share one number. Cycles is FullZyk * 1000 + NumZyk, here 6 * 1000 + 14 = 6014,
  // and ActCycle is WeekZyk * 1000 + AktZyk = 1002. WeekDay is the mask 31 plus 256 for
  // RunIfMissed plus 512, the mark of a mask written by this version, together 799. Times are
  // milliseconds since midnight, so 07:30:15 is 27015000. The text after a semicolon repeats the
  // value in readable form.
  const QStringList expected = {"Name=/tasks/Daily work.buj",
                                "Caption=Daily work",
                                "Mode=3",
                                "AutoEnd=2",
                                "Priority=2",
                                "ErrorStatus=4",
                                "StepMode=1",
                                "Cycles=6014",
                                "ActCycle=1002",
                                "SchedMode=1",
                                "LastCycle=9",
                                "WeekDay=799",
                                "LastDate=739012 ; 2024-05-06",
                                "LastTime=27015000 ; 07:30:15",
                                "BackupDate=739013 ; 2024-05-07",
                                "BackupTime=72000000 ; 20:00:00"};
  EXPECT_EQ(ini.ReadSectionValues(Sect), expected);

  TAutoTask back(QStringLiteral("/tasks/Daily work.buj"));
  back.LoadFromIni(ini, Sect, Now);
  EXPECT_EQ(back.BuProcess, asDailyAt);
  EXPECT_EQ(back.ThPr, tpLower);
  EXPECT_EQ(back.AutoEnd, iaQuiet);
  EXPECT_EQ(back.ErrStatus, 4);
  EXPECT_EQ(back.SchedProps.FullZyk, 6);
  EXPECT_EQ(back.SchedProps.NumZyk, 14);
  EXPECT_EQ(back.SchedProps.WeekZyk, 1);
  EXPECT_EQ(back.SchedProps.AktZyk, 2);
  EXPECT_EQ(back.SchedProps.LastZyk, 9);
  EXPECT_EQ(back.SchedProps.SchedMode, smDiff);
  EXPECT_EQ(back.WeekDay, 0x1Fu);
  EXPECT_TRUE(back.RunIfMissed);
  // The last run survives loading because it lies before Now on the same day; one dated a week
  // ahead would be dropped.
  EXPECT_EQ(back.LastTime, slot.LastTime);
  EXPECT_EQ(back.NextTime, slot.NextTime);
}

TEST_F(AutoTaskTest, UnpackingRules) {
  struct Case {
    const char *what;
    QStringList lines;
    std::function<bool(const TAutoTask &)> check;
  };
  // A row gives just the keys its rule depends on; the others take their defaults. With Mode=3 a
  // weekday mask counts only if 512 is set: 352 = 256 + 96 loads as 127, while 608 = 512 + 96
  // loads as 96. With Mode=5 the same 352 keeps its 96. ActCycle=1000 is not split into thousands:
  // it is step 1000 of week 0, whereas 2003 is step 3 of week 2. The full-backup day 6 in
  // Cycles=6014 is kept under StepMode=1 and becomes 0 under StepMode=2.
  const Case cases[] = {
      {"time of day, weekdays of an older version: every day",
       {"Mode=3", "WeekDay=96"},
       [](const TAutoTask &s) { return s.WeekDay == 127 && !s.RunIfMissed; }},
      {"time of day, weekdays written by this version",
       {"Mode=3", "WeekDay=608"},
       [](const TAutoTask &s) { return s.WeekDay == 96 && !s.RunIfMissed; }},
      {"RunIfMissed without bit 9, time of day",
       {"Mode=3", "WeekDay=352"},
       [](const TAutoTask &s) { return s.WeekDay == 127 && s.RunIfMissed; }},
      {"RunIfMissed without bit 9, another kind",
       {"Mode=5", "WeekDay=352"},
       [](const TAutoTask &s) { return s.WeekDay == 96 && s.RunIfMissed; }},
      {"daily cycle keeps its full-backup day",
       {"StepMode=1", "Cycles=6014"},
       [](const TAutoTask &s) { return s.SchedProps.FullZyk == 6 && s.SchedProps.NumZyk == 14; }},
      {"weekly cycle has none",
       {"StepMode=2", "Cycles=6014"},
       [](const TAutoTask &s) { return s.SchedProps.FullZyk == 0 && s.SchedProps.NumZyk == 14; }},
      {"current step 1000",
       {"ActCycle=1000"},
       [](const TAutoTask &s) { return s.SchedProps.AktZyk == 1000 && s.SchedProps.WeekZyk == 0; }},
      {"current step with its week",
       {"ActCycle=2003"},
       [](const TAutoTask &s) { return s.SchedProps.AktZyk == 3 && s.SchedProps.WeekZyk == 2; }},
      {"a cycle length of 0 is raised to 1",
       {"StepMode=2", "Cycles=1000"},
       [](const TAutoTask &s) { return s.SchedProps.NumZyk == 1; }},
      {"a negative cycle length is raised to 1",
       {"StepMode=1", "Cycles=-3"},
       [](const TAutoTask &s) { return s.SchedProps.NumZyk == 1; }},
      {"two-fold cycles have at least 2 steps",
       {"StepMode=3", "SchedMode=4", "Cycles=1"},
       [](const TAutoTask &s) { return s.SchedProps.NumZyk == 2; }},
      {"a last run next week was never",
       {"LastDate=" + QString::number(DayNumberOf(Monday.addDays(7))), "LastTime=0"},
       [](const TAutoTask &s) { return !s.LastTime.isValid(); }},
      {"a last run before 1900 was never",
       {"LastDate=693595 ; 1899-12-31", "LastTime=3600000"},
       [](const TAutoTask &s) { return !s.LastTime.isValid(); }},
      {"a last run today is kept",
       {"LastDate=739012 ; 2024-05-06", "LastTime=3600000 ; 01:00:00"},
       [](const TAutoTask &s) { return s.LastTime == QDateTime(Monday, QTime(1, 0)); }},
      {"no next date: today at the stored time",
       {"BackupTime=72000000"},
       [](const TAutoTask &s) { return s.NextTime == QDateTime(Monday, QTime(20, 0)); }},
      {"nothing stored: today 08:00, defaults",
       {},
       [](const TAutoTask &s) {
         // The default 08:00 is already past at Now, 12:00, yet it stays on today: loading does
         // not move a missed time to a later day.
         return s.NextTime == QDateTime(Monday, QTime(8, 0)) && s.BuProcess == asNone &&
                s.AutoEnd == iaDelay && s.ThPr == tpNormal && s.SchedProps.LastZyk == 1000 &&
                s.SchedProps.NumZyk == 1 && s.SchedProps.AktZyk == 1 && s.WeekDay == 127 &&
                s.TaskName == "Daily work";
       }},
      {"values that are no numbers give the defaults",
       {"Mode=x", "Priority=9", "AutoEnd=-1", "LastDate=soon", "BackupDate=?", "BackupTime=z",
        "SchedMode=7", "StepMode=12"},
       [](const TAutoTask &s) {
         // Numbers outside their range fall back just like text does: 9, -1, 7 and 12 are readable
         // but match no accepted value.
         return s.BuProcess == asNone && s.ThPr == tpNormal && s.AutoEnd == iaDelay &&
                !s.LastTime.isValid() && s.NextTime == QDateTime(Monday, QTime(8, 0)) &&
                s.SchedProps.SchedMode == smNormal && s.SchedProps.StepMode == 0;
       }},
      {"a caption replaces the file name",
       {"Caption=Photos"},
       [](const TAutoTask &s) { return s.TaskName == "Photos"; }},
  };
  // The rows are independent, since Load builds a new file and slot for each; the description
  // tells which rule failed.
  for (const Case &c : cases) EXPECT_TRUE(c.check(Load(c.lines))) << c.what;
}

TEST_F(AutoTaskTest, PackingRules) {
  // A slot that never ran.
  TAutoTask slot(QStringLiteral("/t/a.buj"));
  // A tenth of a second past midnight is stored as 0, so the fraction of a second is lost on
  // saving.
  slot.NextTime = QDateTime(Monday, QTime(0, 0, 0, 100));
  TMemIniFile ini(QString{});
  slot.SaveToIni(ini, Sect);
  EXPECT_EQ(ini.ReadString(Sect, "LastDate", "?"), "0");
  EXPECT_EQ(ini.ReadString(Sect, "LastTime", "?"), "0 ; 00:00:00");
  EXPECT_EQ(ini.ReadString(Sect, "BackupTime", "?"), "0 ; 00:00:00");
  EXPECT_EQ(ini.ReadString(Sect, "WeekDay", "?"), "895");  // 127 + 512 + 256
  // The stored LastDate of 0 is below 693596, the number of 1900-01-01, and so reads back as
  // "never ran".
  EXPECT_FALSE(Load(ini.ReadSectionValues(Sect)).LastTime.isValid());

  // A free slot: its defaults with an empty name.
  TAutoTask free;
  // Set to show that it is ignored: without a task name the slot is saved with the default Mode=0,
  // not with its logon start.
  free.BuProcess = asLogon;
  TMemIniFile freeIni(QString{});
  free.SaveToIni(freeIni, Sect);
  EXPECT_EQ(freeIni.ReadString(Sect, "Name", "?"), "");
  EXPECT_EQ(freeIni.ReadString(Sect, "Caption", "?"), "");
  EXPECT_EQ(freeIni.ReadString(Sect, "Mode", "?"), "0");
  // Here the number 0 stands for "no date", while the readable part shows the program's zero date,
  // whose real day number would be 693594.
  EXPECT_EQ(freeIni.ReadString(Sect, "BackupDate", "?"), "0 ; 1899-12-30");
  EXPECT_EQ(freeIni.ReadString(Sect, "BackupTime", "?"), "28800000 ; 08:00:00");
}

TEST_F(AutoTaskTest, RunStateAfterARun) {
  TAutoTask slot(QStringLiteral("/t/a.buj"));
  slot.BuProcess = asDaily;
  TMemIniFile ini(QString{});
  slot.SaveToIni(ini, Sect);
  // The snapshot must be taken before the fields change, because it is the proof that the first
  // call leaves the schedule lines alone.
  const QStringList before = ini.ReadSectionValues(Sect);
  slot.SchedProps.AktZyk = 4;
  slot.SchedProps.LastZyk = 3;
  slot.LastTime = QDateTime(Monday, QTime(9, 0));
  // With false as the last argument just the error status reaches the file; the new cycle and
  // last-run values stay in memory.
  slot.SaveScheduleToIni(ini, Sect, 5, false);
  QStringList expected = before;
  // This relies on the saved default status being 0; otherwise nothing would be replaced and the
  // comparison would fail.
  expected.replaceInStrings("ErrorStatus=0", "ErrorStatus=5");
  EXPECT_EQ(ini.ReadSectionValues(Sect), expected);
  EXPECT_EQ(slot.ErrStatus, 5);
  // With true the cycle steps and the last run are written too, next to the new status. Mode stays
  // at the 2 saved earlier.
  slot.SaveScheduleToIni(ini, Sect, 0, true);
  EXPECT_EQ(ini.ReadString(Sect, "ErrorStatus", "?"), "0");
  EXPECT_EQ(ini.ReadString(Sect, "ActCycle", "?"), "4");
  EXPECT_EQ(ini.ReadString(Sect, "LastCycle", "?"), "3");
  EXPECT_EQ(ini.ReadString(Sect, "LastDate", "?"), "739012 ; 2024-05-06");
  EXPECT_EQ(ini.ReadString(Sect, "Mode", "?"), "2");
}

TEST_F(AutoTaskTest, ScheduleTexts) {
  TAutoTask slot(QStringLiteral("/t/a.buj"));
  // The wording depends on this date and the day passed as today: seen from Monday it is "Today",
  // seen from Tuesday "Next Monday". The asDaily text says "Tomorrow" even though this date is
  // today.
  slot.NextTime = QDateTime(Monday, QTime(20, 5));
  const QDate tuesday = Monday.addDays(1);
  const struct {
    TAutoStart kind;
    QDate today;
    const char *text;
  } cases[] = {
      {asLogon, Monday, "On next logon"},
      {asDaily, Monday, "Tomorrow on logon"},
      {asDailyAt, Monday, "Today at 20:05"},
      {asDailyAt, tuesday, "Next Monday at 20:05"},
      {asLogoff, Monday, "On logoff not before 20:05"},
      {asWeekly, tuesday, "On first logon on Monday"},
      {asWeekDay, Monday, "Today on next logoff"},
      {asWeekDay, tuesday, "On first logoff on Monday"},
      {asByRequest, Monday, "By request"},
      {asNone, Monday, "Deactivated"},
  };
  for (const auto &c : cases) {
    slot.BuProcess = c.kind;
    EXPECT_EQ(slot.GetScheduleDesc(c.today), QString::fromUtf8(c.text)) << c.kind;
  }
  EXPECT_EQ(TAutoTask().GetScheduleDesc(Monday), QString());
  // The text shows AktZyk 3 of NumZyk 4; LastZyk, 2 here, does not appear in it.
  slot.SchedProps = {2, 2, 3, 0, 4, 0, smIncr};
  EXPECT_EQ(slot.GetAltSchedDesc(), "DW3/4-I");

  TAutoTaskList list;
  EXPECT_EQ(list.GetSchedulesAsText(Monday), "No automatic backups configured");
  EXPECT_EQ(list.GetFreeAutoTask(), 0);
  // Slot 0 stays empty on purpose, so that it is still reported as the free one after two others
  // are filled.
  list[1] = TAutoTask(QStringLiteral("/t/b.buj"));
  list[1].BuProcess = asLogon;
  list[2] = TAutoTask(QStringLiteral("/t/a.buj"));
  // Entries follow the slot index, not the task name, and are numbered from one: index 1 is "2nd".
  // Empty slots are skipped, deactivated ones are listed.
  EXPECT_EQ(list.GetSchedulesAsText(Monday),
            "2nd : Backup task: b\r\n     - Next backup: On next logon\r\n"
            "3rd : Backup task: a\r\n     - Deactivated");
  EXPECT_EQ(list.AutoTaskIndexOf("/t/a.buj"), 2);
  // The search starts at the given index, so the match at 2 is passed over.
  EXPECT_EQ(list.AutoTaskIndexOf("/t/a.buj", 3), -1);
  EXPECT_EQ(list.AutoTaskIndexOf("/t/A.buj"), -1);  // file names keep their case here
  EXPECT_TRUE(list.AutoTaskIsActive(1));
  EXPECT_FALSE(list.AutoTaskIsActive(2));
  EXPECT_FALSE(list.AutoTaskIsActive(16));
  EXPECT_EQ(list.GetFreeAutoTask(), 0);
  EXPECT_TRUE(list.AnyActive());
  // A logon start makes a slot active but not waiting; the weekday start set next, which runs at
  // logoff, counts as both waiting and due at logoff.
  EXPECT_FALSE(list.AnyWaiting());
  list[2].BuProcess = asWeekDay;
  EXPECT_TRUE(list.AnyWaiting());
  EXPECT_TRUE(list.AnyAtLogoff());
}

TEST_F(AutoTaskTest, NextScheduledDay) {
  const QDateTime mon20(Monday, QTime(20, 0));
  // Bit 0 is Monday and bit 6 is Sunday. The last argument of NextScheduledDay tells whether the
  // starting day itself may be the answer.
  const quint32 monWed = 1 | 4, sunday = 64;
  EXPECT_EQ(NextScheduledDay(mon20, monWed, true), mon20);
  EXPECT_EQ(NextScheduledDay(mon20, monWed, false), mon20.addDays(2));
  EXPECT_EQ(NextScheduledDay(mon20, sunday, true), mon20.addDays(6));
  EXPECT_EQ(NextScheduledDay(mon20, monWed & ~1u, false), mon20.addDays(2));
  // With Monday as the sole day and the start excluded, the search wraps round to the same weekday
  // a week later.
  EXPECT_EQ(NextScheduledDay(mon20, 1, false), mon20.addDays(7));
  // An empty mask: a week on (and a day).
  EXPECT_EQ(NextScheduledDay(mon20, 0, true), mon20.addDays(7));
  EXPECT_EQ(NextScheduledDay(mon20, 0, false), mon20.addDays(8));
  // The weekday is that of one second later: half a second before
  // midnight already counts as the next day.
  const QDateTime late(Monday.addDays(-1), QTime(23, 59, 59, 500));  // Sunday
  // The weekday counts as Monday, but the returned time is the unchanged Sunday evening one.
  EXPECT_EQ(NextScheduledDay(late, 1, true), late);
  EXPECT_EQ(FirstWeekdayOfMask(0), 0);
  // Days are numbered from 1 and the lowest set bit wins: 4 is bit 2, hence day 3. An empty mask
  // gives 0.
  EXPECT_EQ(FirstWeekdayOfMask(4 | 64), 3);
}
