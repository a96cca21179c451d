/*
 * Turns one backup slot into settings-file keys and back, and puts its next run into words.
 * Building a slot from its task file path first fills in the defaults through Reset; LoadFromIni
 * then replaces them with what the section holds, falling back where a value is unusable.
 * SaveToIni rewrites the whole section, while SaveScheduleToIni touches just the state a run
 * changes. Both pack two numbers into one key by thousands and share WriteTimes. Day and time of
 * day are stored as separate numbers, and a day before 1900 means no date both when writing and
 * when reading.
 */
#include "AutoTask.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "IniFileUtils.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QFileInfo>

namespace {

// 1900-01-01: stored dates before it mean "none".
constexpr qint64 FirstStoredDay = 693596;
constexpr qint64 MSecsPerDay = 86400000;
constexpr qint64 DefaultBackupTime = 8 * 3600 * 1000;  // 08:00

// Julian day of 1 January 0001 minus one: day numbers count from that day.
constexpr qint64 JulianDayOffset = 1721425;

// Loading and saving share these key names, so renaming one makes the values in existing files
// read as missing.
const QString Name = QStringLiteral("Name");
const QString Caption = QStringLiteral("Caption");
const QString Mode = QStringLiteral("Mode");
const QString AutoEndKey = QStringLiteral("AutoEnd");
const QString Priority = QStringLiteral("Priority");
const QString ErrorStatus = QStringLiteral("ErrorStatus");
const QString StepModeKey = QStringLiteral("StepMode");
const QString Cycles = QStringLiteral("Cycles");
const QString ActCycle = QStringLiteral("ActCycle");
const QString SchedModeKey = QStringLiteral("SchedMode");
const QString LastCycle = QStringLiteral("LastCycle");
const QString WeekDayKey = QStringLiteral("WeekDay");
const QString LastDate = QStringLiteral("LastDate");
const QString LastTimeKey = QStringLiteral("LastTime");
const QString BackupDate = QStringLiteral("BackupDate");
const QString BackupTime = QStringLiteral("BackupTime");

// Both flags lie above the weekday bits of the same key: Monday and Wednesday (1 + 4) with
// RunIfMissed are stored as 5 + 256 + 512 = 773.
constexpr quint32 RunIfMissedBit = 256;
constexpr quint32 NewFormatBit = 512;  // written by every version that knows the weekdays

// The day is a placeholder, number 693594, just below FirstStoredDay. DateText therefore writes it
// as 0, and LoadFromIni turns 0 into today at the stored time, so a slot fresh from Reset comes
// back due today at 08:00.
QDateTime DayZeroAt(const QTime &Time) { return QDateTime(QDate(1899, 12, 30), Time); }

qint64 MSecsOfDay(const QDateTime &Time) { return Time.time().msecsSinceStartOfDay(); }

// The text before the first ";", trimmed, as a number; Default otherwise.
qint64 StoredNumber(const TMemIniFile &Ini, const QString &Section, const QString &Key,
                    qint64 Default) {
  return FirstTokenToInt(Ini.ReadString(Section, Key, QString()), QLatin1Char(';'), Default);
}

// An invalid time and a day before 1900 both become 0, which StoredTime reads back as no date.
QString DateText(const QDateTime &Time) {
  const qint64 day = Time.isValid() ? DayNumberOf(Time.date()) : 0;
  return QString::number(day < FirstStoredDay ? 0 : day) + DateComment(Time);
}

// MSecs must lie within one day (0 to 86399999), which also keeps the cast to int in range;
// 72000000 gives "72000000 ; 20:00:00".
QString TimeText(qint64 MSecs) {
  return QString::number(MSecs) + QStringLiteral(" ; ") +
         QTime::fromMSecsSinceStartOfDay(int(MSecs)).toString(QStringLiteral("hh:mm:ss"));
}

// A stored day and time as a date-time; invalid for a day before 1900.
QDateTime StoredTime(qint64 Day, qint64 MSecs) {
  if (Day < FirstStoredDay) return {};
  const QDate date = DateOfDayNumber(Day);
  if (!date.isValid()) return {};
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(MSecs)));
}

bool TwoFold(TSchedMode Mode) { return Mode == smDiff2 || Mode == smIncr2; }

QString TimeOfDayText(const QDateTime &Time) {
  return FormatDateTimeText(TimeDisplayFormat, Time, ProgramFormatSettings);
}

}  // namespace

// Qt numbers 1 January 0001 as Julian day 1721426, so that date becomes day 1. DateOfDayNumber is
// the exact inverse; the two must change together.
qint64 DayNumberOf(const QDate &Date) { return Date.toJulianDay() - JulianDayOffset; }

QDate DateOfDayNumber(qint64 Day) { return QDate::fromJulianDay(Day + JulianDayOffset); }

TAutoTask::TAutoTask() { Reset(); }

// The path needs forward slashes, and only the last dot ends the name: "C:/Jobs/daily.full.ini"
// gives "daily.full". Reset may run last because it leaves the name and path alone.
TAutoTask::TAutoTask(const QString &AName) : TaskPath(AName) {
  QString name = AName.mid(AName.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  TaskName = name;
  Reset();
}

void TAutoTask::Reset() {
  BuProcess = asNone;
  ThPr = tpNormal;
  AutoEnd = iaDelay;
  ErrStatus = 0;
  SchedProps = TSchedule();
  SchedProps.StepMode = csNone;
  SchedProps.AktZyk = 1;
  SchedProps.WeekZyk = 0;
  SchedProps.NumZyk = 1;
  SchedProps.FullZyk = 0;
  SchedProps.SchedMode = smNormal;
  SchedProps.LastZyk = CycleNotBegun;
  WeekDay = 127;
  RunIfMissed = true;
  LastTime = QDateTime();
  NextTime = DayZeroAt(QTime(8, 0));
}

void TAutoTask::LoadFromIni(const TMemIniFile &Ini, const QString &Section, const QDateTime &Now) {
  // Without a stored caption the name that the constructor took from the file name stays.
  const QString caption = Ini.ReadString(Section, Caption, QString());
  if (!caption.isEmpty()) TaskName = caption;
  BuProcess = EnumInRange(Ini.ReadInteger(Section, Mode, asNone), asByRequest, asNone);
  AutoEnd = EnumInRange(Ini.ReadInteger(Section, AutoEndKey, iaDelay), iaQuietError, iaDelay);
  ThPr = EnumInRange(Ini.ReadInteger(Section, Priority, tpNormal), tpTimeCritical, tpNormal);
  ErrStatus = Ini.ReadInteger(Section, ErrorStatus, 0);

  // StepMode and SchedMode are read before the cycle length because they decide how it is
  // understood. In a daily cycle 3007 means FullZyk 3 and NumZyk 7; in the others the 3 is dropped
  // and 7 remains.
  TSchedule &s = SchedProps;
  s.StepMode = Ini.ReadInteger(Section, StepModeKey, 0);
  if (s.StepMode < csNone || s.StepMode > csWeekly) s.StepMode = csNone;
  s.SchedMode = EnumInRange(Ini.ReadInteger(Section, SchedModeKey, smNormal), smIncr2, smNormal);
  qint32 cycles = Ini.ReadInteger(Section, Cycles, 1);
  // Only a daily cycle keeps its full-backup weekday in the thousands.
  if (s.StepMode != csDaily) cycles %= 1000;
  s.FullZyk = cycles > 1000 ? cycles / 1000 : 0;
  s.NumZyk = cycles > 1000 ? cycles % 1000 : cycles;
  // The cycle arithmetic divides by the cycle length (and by half of it for
  // the two-fold modes): a file edited by hand must not make it zero.
  const qint32 minimum = TwoFold(s.SchedMode) ? 2 : 1;
  if (s.NumZyk < minimum) s.NumZyk = minimum;
  // Splits the sum that SaveToIni wrote: 2003 gives WeekZyk 2 and AktZyk 3, while 3 alone gives
  // WeekZyk 0.
  const qint32 act = Ini.ReadInteger(Section, ActCycle, 1);
  s.WeekZyk = act > 1000 ? act / 1000 : 0;
  s.AktZyk = act > 1000 ? act % 1000 : act;
  s.LastZyk = Ini.ReadInteger(Section, LastCycle, CycleNotBegun);

  // BuProcess must already be known here. For asDailyAt, 773 gives the weekdays 5 with RunIfMissed
  // set, whereas a plain 5 lacks the 512 bit and becomes 127.
  const quint32 weekDay = quint32(Ini.ReadInteger(Section, WeekDayKey, 127));
  RunIfMissed = weekDay & RunIfMissedBit;
  // Earlier versions ran the time-of-day kind every day.
  WeekDay = BuProcess == asDailyAt && !(weekDay & NewFormatBit) ? 127 : weekDay & 0xFF;

  const QDate today = Now.date();
  const qint64 lastDay = StoredNumber(Ini, Section, LastDate, 0);
  qint64 lastMSecs = StoredNumber(Ini, Section, LastTimeKey, 0);
  // A bad time of day costs only the time: the last run keeps its day and counts from midnight.
  if (lastMSecs < 0 || lastMSecs >= MSecsPerDay) lastMSecs = 0;
  LastTime = StoredTime(lastDay, lastMSecs);
  // A last run in the future (a clock that was wrong, a file from another
  // machine) would keep the slot from ever being due.
  if (LastTime.isValid() && LastTime > QDateTime(today.addDays(1), QTime(0, 0)))
    LastTime = QDateTime();

  const qint64 nextDay = StoredNumber(Ini, Section, BackupDate, DayNumberOf(today));
  qint64 nextMSecs = StoredNumber(Ini, Section, BackupTime, DefaultBackupTime);
  if (nextMSecs < 0 || nextMSecs >= MSecsPerDay) nextMSecs = DefaultBackupTime;
  NextTime = StoredTime(nextDay, nextMSecs);
  // Day 0 ends up here, so NextTime is valid after every load and its weekday and time can be used
  // without a check.
  if (!NextTime.isValid()) NextTime = QDateTime(today, QTime::fromMSecsSinceStartOfDay(nextMSecs));
}

// Not const, because a slot without a task file is also reset in memory. Clearing its name matters
// as well: GetFreeAutoTask looks at the name, not at the path.
void TAutoTask::SaveToIni(TMemIniFile &Ini, const QString &Section) {
  if (TaskPath.isEmpty()) {
    Reset();
    TaskName.clear();
    TaskPath.clear();
  }
  // Emptying the section first keeps keys that are no longer written from surviving in it.
  for (const QString &key : Ini.ReadSection(Section)) Ini.DeleteKey(Section, key);
  Ini.WriteString(Section, Name, TaskPath);
  Ini.WriteString(Section, Caption, TaskName);
  Ini.WriteInteger(Section, Mode, BuProcess);
  Ini.WriteInteger(Section, AutoEndKey, AutoEnd);
  Ini.WriteInteger(Section, Priority, ThPr);
  Ini.WriteInteger(Section, ErrorStatus, ErrStatus);
  Ini.WriteInteger(Section, StepModeKey, SchedProps.StepMode);
  // FullZyk 3 and NumZyk 7 become 3007. NumZyk has to stay below 1000, or it would run into the
  // FullZyk part.
  Ini.WriteInteger(Section, Cycles, SchedProps.FullZyk * 1000 + SchedProps.NumZyk);
  Ini.WriteInteger(Section, ActCycle, SchedProps.WeekZyk * 1000 + SchedProps.AktZyk);
  Ini.WriteInteger(Section, SchedModeKey, SchedProps.SchedMode);
  Ini.WriteInteger(Section, LastCycle, SchedProps.LastZyk);
  Ini.WriteInteger(Section, WeekDayKey,
                   qint32(WeekDay | NewFormatBit | (RunIfMissed ? RunIfMissedBit : 0)));
  WriteTimes(Ini, Section);
}

void TAutoTask::WriteTimes(TMemIniFile &Ini, const QString &Section) const {
  Ini.WriteString(Section, LastDate, DateText(LastTime));
  Ini.WriteString(Section, LastTimeKey, TimeText(LastTime.isValid() ? MSecsOfDay(LastTime) : 0));
  Ini.WriteString(Section, BackupDate, DateText(NextTime));
  // A time within the first second after midnight is stored as exactly midnight.
  const qint64 next = MSecsOfDay(NextTime);
  Ini.WriteString(Section, BackupTime, TimeText(next < 1000 ? 0 : next));
}

void TAutoTask::SaveScheduleToIni(TMemIniFile &Ini, const QString &Section, qint32 ExitCode,
                                  bool Succeeded) {
  ErrStatus = ExitCode;
  Ini.WriteInteger(Section, ErrorStatus, ErrStatus);
  // After a failed run the file keeps the old step and times. After a success the fields are
  // written as they stand, so the caller must have moved them on before this call.
  if (!Succeeded) return;
  Ini.WriteInteger(Section, ActCycle, SchedProps.WeekZyk * 1000 + SchedProps.AktZyk);
  Ini.WriteInteger(Section, LastCycle, SchedProps.LastZyk);
  WriteTimes(Ini, Section);
}

// Qt counts Monday as 1 and Sunday as 7, hence bits 0 to 6. Time must be valid, since an invalid
// date has weekday 0 and no bit.
bool TAutoTask::WeekdayInSchedule(const QDateTime &Time) const {
  return WeekDay & (1u << (Time.date().dayOfWeek() - 1));
}

// NextTime does not enter the texts for asLogon, asDaily and asByRequest, and asLogoff shows only
// its time of day. asNone leaves the switch and gives "Deactivated".
QString TAutoTask::GetScheduleDesc(const QDate &Today) const {
  if (TaskPath.isEmpty()) return {};
  const bool today = NextTime.date().dayOfWeek() == Today.dayOfWeek();
  const QString day = LongDayNameOf(NextTime.date().dayOfWeek());
  switch (BuProcess) {
    case asLogon: return _("On next logon");
    case asDaily: return _("Tomorrow on logon");
    case asDailyAt:
      if (today) return _("Today at ") + TimeOfDayText(NextTime);
      return SafeFormat(_("Next %s at %s"), {day, TimeOfDayText(NextTime)});
    case asLogoff: return SafeFormat(_("On logoff not before %s"), {TimeOfDayText(NextTime)});
    case asWeekly: return _("On first logon on ") + day;
    case asWeekDay:
      if (today) return _("Today on next logoff");
      return _("On first logoff on ") + day;
    case asByRequest: return _("By request");
    case asNone: break;
  }
  return _("Deactivated");
}

// The leading colons are needed: inside the class the plain name finds this member, which takes no
// argument.
QString TAutoTask::GetScheduleInfo() const { return ::GetScheduleInfo(SchedProps); }

QString TAutoTask::GetAltSchedDesc() const { return ::GetAltSchedDesc(SchedProps); }

QString AutoStartText(TAutoStart Kind) {
  switch (Kind) {
    case asLogon: return _("Always on logon");
    case asDaily: return _("Daily on logon");
    case asDailyAt: return _("Daily at selected time");
    case asLogoff: return _("Always on logoff");
    case asWeekly: return _("On first logon");
    case asWeekDay: return _("On first logoff");
    case asByRequest: return _("By request");
    case asNone: break;
  }
  return _("Never");
}

// From Friday 20:00 with mask 5 (Monday, Wednesday) and FromToday false, the search tries Saturday
// and Sunday and returns Monday 20:00. If the mask holds only the starting weekday, the result is
// seven days later.
QDateTime NextScheduledDay(const QDateTime &ADateTime, quint32 AWeekMask, bool FromToday) {
  QDateTime t = FromToday ? ADateTime : ADateTime.addDays(1);
  for (int i = 0; i < 7; ++i) {
    // The added second serves the weekday test alone: Sunday 23:59:59 is tested as Monday but
    // returned unchanged.
    if (AWeekMask & (1u << (t.addSecs(1).date().dayOfWeek() - 1))) return t;
    t = t.addDays(1);
  }
  // Seven days in a row cover every weekday, so this is reached only when none of bits 0 to 6 is
  // set.
  return t;
}
