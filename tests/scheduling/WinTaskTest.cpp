// Task definitions: the stored text forms of times, durations, masks and
// settings, and the lists of actions and triggers.
#include "WinTask.h"

#include "SchedulingHelpers.h"

#include <gtest/gtest.h>

#include <QTimeZone>

// Reading and writing are checked apart because several texts share one value: an empty text,
// PT0S, P1W and XPT5M all read as 0, so a result of 0 does not tell a zero duration from a text
// that is not understood.
TEST(WinTaskTexts, DurationTexts) {
  struct Row {
    const char *text;
    // The expected sums are plain seconds: PT1H30M is 3600 + 1800 = 5400, and P1DT12H is 86400 +
    // 43200 = 129600.
    uint32_t seconds;
  } rows[] = {{"PT1H30M", 5400},
              {"P1DT12H", 129600},
              {"P2D", 172800},
              {"PT0S", 0},
              {"", 0},
              {"P1W", 0},
              {"pt5m", 300},
              {"PT72H", 259200},
              // a long duration in seconds keeps its value
              {"PT86400S", 86400},
              {"XPT5M", 0}};
  for (const Row &r : rows)
    EXPECT_EQ(IsoDurationToSeconds(QString::fromLatin1(r.text)), r.seconds) << r.text;
  EXPECT_EQ(SecondsToIsoDuration(5400), QStringLiteral("PT1H30M"));
  // Full days are split off before the hours, so 129600 becomes P1DT12H and not PT36H; parts that
  // are zero are left out, as in P2D.
  EXPECT_EQ(SecondsToIsoDuration(129600), QStringLiteral("P1DT12H"));
  EXPECT_EQ(SecondsToIsoDuration(172800), QStringLiteral("P2D"));
  EXPECT_EQ(SecondsToIsoDuration(59), QStringLiteral("PT59S"));
  // Zero gives an empty text, not PT0S. A setting that must tell zero from unset, such as
  // DeleteExpiredTaskAfter further down, cannot rely on this result.
  EXPECT_EQ(SecondsToIsoDuration(0), QString());
}

TEST(WinTaskTexts, TimeTexts) {
  bool zone = true;
  const QDateTime t = IsoToDateTime(QStringLiteral("2024-05-01T08:00:00+02:00"), &zone);
  // The offset is reported through the flag and not applied: 08:00 at +02:00 is expected as 08:00
  // local time, whatever zone the machine is in.
  EXPECT_EQ(t, QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
  EXPECT_TRUE(zone);
  // The flag still holds true from the call above, so the next check proves that a text without an
  // offset clears it.
  IsoToDateTime(QStringLiteral("2024-05-01T08:00:00"), &zone);
  EXPECT_FALSE(zone);
  EXPECT_FALSE(IsoToDateTime(QString()).isValid());
  // Month 13 has the right form but is no date; the result is invalid instead of rolling over into
  // January 2025.
  EXPECT_FALSE(IsoToDateTime(QStringLiteral("2024-13-01T08:00:00")).isValid());

  const QDateTime winter(QDate(2024, 1, 15), QTime(9, 5, 7));
  EXPECT_EQ(DateTimeToIso(winter, false), QStringLiteral("2024-01-15T09:05:07"));
  // An invalid time gives an empty text even when the offset is asked for, so no lone offset is
  // written.
  EXPECT_EQ(DateTimeToIso(QDateTime(), true), QString());
  {
    // Etc names carry the reversed sign: GMT-1 is one hour ahead of UTC. The separate blocks keep
    // the LocalZone objects from overlapping.
    LocalZone zone1("Etc/GMT-1");  // UTC+01:00 all year
    EXPECT_EQ(DateTimeToIso(QDateTime(QDate(2024, 1, 15), QTime(9, 0)), true),
              QStringLiteral("2024-01-15T09:00:00+01:00"));
  }
  {
    LocalZone utc("UTC");
    // A zero offset is written as Z, not as +00:00.
    EXPECT_EQ(DateTimeToIso(QDateTime(QDate(2024, 1, 15), QTime(9, 0)), true),
              QStringLiteral("2024-01-15T09:00:00Z"));
  }
  {
    // A summer time carries the summer offset, whenever it is written.
    LocalZone berlin("Europe/Berlin");
    EXPECT_EQ(DateTimeToIso(QDateTime(QDate(2024, 7, 1), QTime(9, 0)), true),
              QStringLiteral("2024-07-01T09:00:00+02:00"));
    EXPECT_EQ(DateTimeToIso(QDateTime(QDate(2024, 1, 1), QTime(9, 0)), true),
              QStringLiteral("2024-01-01T09:00:00+01:00"));
  }
}

TEST(WinTaskTexts, EnumerationMappings) {
  EXPECT_EQ(TriggerTypeFromService(11), ttSessionStateChange);
  // 10 and 13 both fall back to ttCustom, which is written as 12, so mapping a number there and
  // back need not return it.
  EXPECT_EQ(TriggerTypeFromService(10), ttCustom);
  EXPECT_EQ(TriggerTypeFromService(13), ttCustom);
  EXPECT_EQ(TriggerTypeToService(ttCustom), 12);
  EXPECT_EQ(ActionTypeFromService(6), taMail);
  // 3 is not among the Task Scheduler's action types; it is read as taExec, whereas an unmatched
  // trigger number becomes ttCustom.
  EXPECT_EQ(ActionTypeFromService(3), taExec);
  EXPECT_EQ(StatusFromService(4), tsRunning);
  EXPECT_EQ(StatusFromService(9), tsUnknown);
}

TEST(WinTaskDefinition, TriggerRepetitionAndMasks) {
  TWinTask task;
  TWinTaskTrigger *daily = task.NewTrigger(ttDaily);
  // The interval is in seconds: 36 * 3600 = 129600, stored as one day and twelve hours.
  daily->SetInterval(36 * 3600);
  EXPECT_EQ(daily->Interval(), 129600u);
  EXPECT_TRUE(task.XmlText().contains(QStringLiteral("<Interval>P1DT12H</Interval>")));
  // A zero interval takes the whole Repetition element out instead of leaving an empty one behind.
  daily->SetInterval(0);
  EXPECT_FALSE(task.XmlText().contains(QStringLiteral("<Repetition>")));
  // Properties of other kinds neither read nor write.
  daily->SetDaysOfWeek(5);
  EXPECT_EQ(daily->DaysOfWeek(), 0);
  EXPECT_EQ(daily->WeeksOfMonth(), 0);

  TWinTaskTrigger *weekly = task.NewTrigger(ttWeekly);
  // The weekday mask has seven bits, so 1 to 127 is accepted. 0 names no day and 128 lies beyond
  // the last bit; both are ignored and the earlier 34 stays.
  weekly->SetDaysOfWeek(2 | 32);
  weekly->SetDaysOfWeek(0);
  weekly->SetDaysOfWeek(128);
  EXPECT_EQ(weekly->DaysOfWeek(), 2 | 32);
  weekly->SetDaysOfWeek(127);
  EXPECT_EQ(weekly->DaysOfWeek(), 127);

  TWinTaskTrigger *dow = task.NewTrigger(ttMonthlyDow);
  dow->SetWeeksOfMonth(2);
  // The last week is bit 16 of the same mask: 2 + 16 = 18. Writing the mask afresh replaces that
  // bit too, which is why SetWeeksOfMonth(1) switches the flag off again.
  dow->SetRunOnLastWeekOfMonth(true);
  EXPECT_EQ(dow->WeeksOfMonth(), 18);
  dow->SetWeeksOfMonth(1);
  EXPECT_FALSE(dow->RunOnLastWeekOfMonth());

  // The last day (bit 31) keeps the other days beside it.
  TWinTaskTrigger *monthly = task.NewTrigger(ttMonthly);
  // Bit n stands for day n + 1: bit 0 is written as day 1, bit 14 as day 15, and bit 31 as Last.
  monthly->SetDaysOfMonth(0x80000000u | 1u | (1u << 14));
  EXPECT_EQ(monthly->DaysOfMonth(), 0x80000000u | 1u | (1u << 14));
  EXPECT_TRUE(monthly->RunOnLastDayOfMonth());
  const QString xml = task.XmlText();
  EXPECT_TRUE(xml.contains(QStringLiteral("<Day>1</Day>")));
  EXPECT_TRUE(xml.contains(QStringLiteral("<Day>15</Day>")));
  EXPECT_TRUE(xml.contains(QStringLiteral("<Day>Last</Day>")));
  monthly->SetRunOnLastDayOfMonth(false);
  EXPECT_EQ(monthly->DaysOfMonth(), 1u | (1u << 14));
  // Twelve months take the bits 1 to 2048, so 4096 is refused and the mask remains 0.
  monthly->SetMonthsOfYear(4096);
  EXPECT_EQ(monthly->MonthsOfYear(), 0);
  monthly->SetMonthsOfYear(1 | 64);
  EXPECT_EQ(monthly->MonthsOfYear(), 1 | 64);

  TWinTaskTrigger *logon = task.NewTrigger(ttLogon);
  logon->SetRandomDelay(30);  // not a logon trigger's
  logon->SetDelay(90);
  EXPECT_EQ(logon->RandomDelay(), 0u);
  EXPECT_EQ(logon->Delay(), 90u);
  EXPECT_EQ(task.TriggerCount(), 5);
  // Triggers are listed in the order they were created, so index 3 is the monthly one, after
  // daily, weekly and dow.
  EXPECT_EQ(task.Triggers(3)->TriggerType(), ttMonthly);
}

TEST(WinTaskDefinition, NewTriggerTakesNowAndTheUser) {
  TWinTask task;
  // The user is set before the trigger is made, because NewTrigger fills in LogonUserId from the
  // task. The ttTime trigger below shows that not every kind receives it.
  task.SetUserId(QStringLiteral("ann"));
  // The stored text form has whole seconds, so a start taken now may lie up to a second before the
  // clock's value; the step back allows for that.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  TWinTaskTrigger *logon = task.NewTrigger(ttLogon);
  EXPECT_GE(logon->StartTime(), before);
  EXPECT_EQ(logon->LogonUserId(), QStringLiteral("ann"));
  EXPECT_FALSE(logon->UseTimeZone());
  EXPECT_EQ(task.NewTrigger(ttTime)->LogonUserId(), QString());
}

TEST(WinTaskDefinition, SettingsAndTheirDefaults) {
  TWinTask task;
  TWinTaskSettings &s = task.Settings();
  // -1 means that the setting is absent, while 0 is a real value and must appear in the XML as
  // PT0S.
  EXPECT_EQ(s.DeleteExpiredTaskAfter(), -1);
  s.SetDeleteExpiredTaskAfter(0);
  EXPECT_TRUE(task.XmlText().contains(
      QStringLiteral("<DeleteExpiredTaskAfter>PT0S</DeleteExpiredTaskAfter>")));
  EXPECT_EQ(s.DeleteExpiredTaskAfter(), 0);
  EXPECT_TRUE(s.DisallowOnBatteries());
  EXPECT_TRUE(s.StopOnBatteries());
  EXPECT_EQ(s.MultipleInstances(), miIgnoreNew);
  // This limit counts hours; ExecutionTimeLimitSeconds gives the same value in seconds, so 2 reads
  // as 7200 there.
  EXPECT_EQ(s.ExecutionTimeLimit(), 72u);
  EXPECT_EQ(s.Priority(), tpLower);
  // Several numbers share one name: tpLower is written as 7, but a stored 8 reads as tpLower as
  // well.
  s.SetPriority(tpLower);
  EXPECT_EQ(s.PriorityNumber(), 7);
  EXPECT_EQ(s.Priority(), tpLower);
  s.SetRestartInterval(5);
  s.SetRestartCount(3);
  EXPECT_EQ(s.RestartInterval(), 5u);
  EXPECT_EQ(s.RestartCount(), 3u);
  s.SetExecutionTimeLimit(2);
  EXPECT_EQ(s.ExecutionTimeLimitSeconds(), 7200u);
  s.IdleSettings().SetIdleDuration(600);
  EXPECT_EQ(s.IdleSettings().IdleDuration(), 600u);
  EXPECT_EQ(s.IdleSettings().WaitTimeout(), 3600u);

  // Priorities written elsewhere.
  TWinTask other;
  other.SetXmlText(QStringLiteral("<Task><Settings><Priority>8</Priority></Settings></Task>"));
  EXPECT_EQ(other.Settings().Priority(), tpLower);
  other.SetXmlText(QStringLiteral("<Task><Settings><Priority>4</Priority></Settings></Task>"));
  EXPECT_EQ(other.Settings().Priority(), tpNormal);
  // Compatibility comes from the version attribute of the root, so it can be read although this
  // text has no Settings element.
  other.SetXmlText(QStringLiteral("<Task version=\"1.6\"/>"));
  EXPECT_EQ(other.Settings().Compatibility(), tcWin10);
  other.Settings().SetCompatibility(tcVista);
  EXPECT_EQ(other.CompatibilityAsString(), QStringLiteral("Windows Vista"));
}

TEST(WinTaskDefinition, ActionsAndTheirSelection) {
  TWinTask task;
  EXPECT_EQ(task.IndexOfNextExecAction(0), -1);
  task.NewAction(taMessage);
  TWinTaskAction *exec = task.NewAction(taExec);
  // A newly added action becomes the selected one.
  EXPECT_EQ(task.SelectedAction(), 1);
  exec->SetExecPath(QStringLiteral("\"C:\\Program Files\\Prog.EXE\""));
  EXPECT_EQ(exec->ExecPath(), QStringLiteral("C:\\Program Files\\Prog.EXE"));
  // The search compares the file name without its folder and ignores case. It also moves the
  // selection, as the failed search below leaves SelectedAction at -1.
  EXPECT_EQ(task.IndexOfApp(QStringLiteral("prog.exe")), 1);
  EXPECT_EQ(task.IndexOfApp(QStringLiteral("other.exe")), -1);
  EXPECT_EQ(task.SelectedAction(), -1);
  EXPECT_EQ(task.IndexOfNextExecAction(0), 1);
  EXPECT_EQ(task.IndexOfNextExecAction(2), -1);
  // Reading a property of another action kind throws, unlike triggers, whose getters return 0 in
  // that case.
  EXPECT_THROW(task.Actions(0)->Arguments(), EOleSysError);
  EXPECT_EQ(task.Actions(0)->ActionTypeAsString(), QStringLiteral("Display a message"));

  // An index past the end still returns true and removes nothing, so the result does not tell
  // whether an action was deleted.
  EXPECT_TRUE(task.DeleteAction(5));
  EXPECT_EQ(task.ActionCount(), 2);
  EXPECT_TRUE(task.DeleteAction(0));
  EXPECT_EQ(task.ActionCount(), 1);
  EXPECT_EQ(task.Actions(0)->ExecPath(), QStringLiteral("C:\\Program Files\\Prog.EXE"));

  struct Row {
    // Reading removes one enclosing pair of quotes and turns doubled quotes inside into single
    // ones. A lone opening quote has no partner and stays.
    const char *stored, *read;
  } paths[] = {{"/opt/cv/Corvane", "/opt/cv/Corvane"},
               {"\"/opt/my \"\"cv\"\"/Corvane\"", "/opt/my \"cv\"/Corvane"},
               {"\"/open", "\"/open"},
               {"\"\"x\"", "\"x"}};
  for (const Row &r : paths) {
    // exec was obtained before the action ahead of it was deleted, so its pointer must stay usable
    // when the list moves up.
    exec->SetExecPath(QString::fromUtf8(r.stored));
    EXPECT_EQ(exec->ExecPath(), QString::fromUtf8(r.read)) << r.stored;
  }
}

TEST(WinTaskDefinition, XmlKeepsWhatItDoesNotKnow) {
  const QString text = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
      "<RegistrationInfo><Author>ann</Author><Source>elsewhere</Source></RegistrationInfo>"
      "<Triggers><CalendarTrigger><StartBoundary>2024-05-01T08:00:00+02:00</StartBoundary>"
      "<ScheduleByDay><DaysInterval>2</DaysInterval></ScheduleByDay></CalendarTrigger>"
      "<WnfStateChangeTrigger><StateName>x</StateName></WnfStateChangeTrigger></Triggers>"
      "<Settings><Enabled>true</Enabled><UseUnifiedSchedulingEngine>true</"
      "UseUnifiedSchedulingEngine>"
      "</Settings><Actions Context=\"Author\"><Exec><Command>/bin/x</Command></Exec></Actions>"
      "</Task>");
  TWinTask task;
  task.SetXmlText(text);
  ASSERT_EQ(task.TriggerCount(), 2);
  // CalendarTrigger alone does not fix the kind; its child ScheduleByDay makes it ttDaily. The
  // +02:00 in its start is what turns UseTimeZone on.
  EXPECT_EQ(task.Triggers(0)->TriggerType(), ttDaily);
  EXPECT_TRUE(task.Triggers(0)->UseTimeZone());
  EXPECT_EQ(task.Triggers(1)->TriggerType(), ttCustom);
  EXPECT_EQ(task.Triggers(1)->TriggerTypeAsString(), QStringLiteral("Custom trigger"));
  // Two properties are changed first, so that the check covers a document that was edited and not
  // one merely handed back.
  task.SetDescription(QStringLiteral("d"));
  task.Settings().SetRunIfMissed(true);
  const QString written = task.XmlText();
  for (const char *kept : {"<Source>elsewhere</Source>", "<StateName>x</StateName>",
                           "<UseUnifiedSchedulingEngine>true</UseUnifiedSchedulingEngine>",
                           "<StartWhenAvailable>true</StartWhenAvailable>"})
    EXPECT_TRUE(written.contains(QString::fromUtf8(kept))) << kept;
  // Known elements go where the schema puts them: Description after Author.
  EXPECT_LT(written.indexOf(QStringLiteral("<Author>")),
            written.indexOf(QStringLiteral("<Description>")));
  EXPECT_LT(written.indexOf(QStringLiteral("<Description>")),
            written.indexOf(QStringLiteral("<Source>")));
  TWinTask again;
  // Text written once must be stable: loading it and writing it again gives the same characters.
  again.SetXmlText(written);
  EXPECT_EQ(again.XmlText(), written);

  // The first text is malformed, the second is well-formed but has the wrong root; both throw and
  // must leave the loaded task as it was.
  EXPECT_THROW(task.SetXmlText(QStringLiteral("<Task><Open></Task>")), EOleSysError);
  EXPECT_THROW(task.SetXmlText(QStringLiteral("<Other/>")), EOleSysError);
  try {
    task.SetXmlText(QStringLiteral("not xml"));
  } catch (const EOleSysError &e) {
    EXPECT_EQ(uint32_t(e.ErrorCode()), SchedResult::MalformedXml);
  }
  EXPECT_EQ(task.TriggerCount(), 2);  // unchanged by the failures
}

TEST(WinTaskDefinition, PrincipalAndRegistration) {
  TWinTask task;
  task.SetUserId(QStringLiteral("ann"));
  task.SetLogonType(ltToken);
  task.SetHighestRunLevel(true);
  task.SetDate(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)));
  task.SetUserData(QStringLiteral("Backup"));
  EXPECT_EQ(task.LogonType(), ltToken);
  EXPECT_TRUE(task.HighestRunLevel());
  EXPECT_EQ(task.Date(), QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)));
  // No Id was set here; Author is the default of a new task.
  EXPECT_EQ(task.Id(), QStringLiteral("Author"));
  const QString xml = task.XmlText();
  EXPECT_TRUE(xml.contains(QStringLiteral("<LogonType>InteractiveToken</LogonType>")));
  EXPECT_TRUE(xml.contains(QStringLiteral("<RunLevel>HighestAvailable</RunLevel>")));
  EXPECT_TRUE(xml.contains(QStringLiteral("<Data>Backup</Data>")));
  task.SetHighestRunLevel(false);
  EXPECT_FALSE(task.HighestRunLevel());
  TWinTask old;
  // A date in 1999 is treated as no date and reads back empty, while the one from 2024 above is
  // kept.
  old.SetDate(QDateTime(QDate(1999, 12, 31), QTime(12, 0)));
  EXPECT_EQ(old.DateAsString(), QString());
}
