/*
 * Moves the planner's schedules between memory and its settings file, and checks and searches the
 * list. A schedule has no stored key: its position in the list names its section, so
 * ReadSchedules, SaveSchedules and WriteScheduleProgress have to agree on the order. Names are
 * compared without regard to case throughout, which lets a lookup from the command line and the
 * uniqueness check treat "daily" and "Daily" as the same schedule.
 */
#include "PlanerSchedules.h"

#include "ExtSysUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "NumberUtils.h"
#include "Translation.h"

#include <QFileInfo>

namespace {

const QString kConfig = QStringLiteral("Config");

}  // namespace

// The number is the position in the list: 7 gives "Sched07". Renaming a schedule therefore keeps
// its section, while moving it in the list changes it.
QString ScheduleSectionName(int Index) { return QStringLiteral("Sched") + IntToStrZero(Index, 2); }

TSchedules ReadSchedules(const QString &IniName, TPlanerConfig &Config) {
  TSchedules schedules;
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
  // The present value is passed as the default, so the caller's settings survive a missing entry.
  Config.Top = ini.ReadInteger(kConfig, QStringLiteral("Top"), Config.Top);
  Config.Left = ini.ReadInteger(kConfig, QStringLiteral("Left"), Config.Left);
  Config.JobDir = ini.ReadString(kConfig, QStringLiteral("JobDir"), Config.JobDir);
  // Without "Count" no section is read, even if some exist.
  const int count = ini.ReadInteger(kConfig, QStringLiteral("Count"), 0);
  for (int n = 0; n < count; ++n) {
    const QString section = ScheduleSectionName(n);
    TSchedTask s;
    // A section without a name takes the section's own, such as "Sched03". The entry is still
    // added, so that positions in the list keep matching the section numbers.
    s.SName = ini.ReadString(section, QStringLiteral("Name"), section);
    s.Task = ini.ReadString(section, QStringLiteral("Task"), QString());
    s.Cycles = ini.ReadInteger(section, QStringLiteral("Cycles"), 2);
    s.Steps = ini.ReadInteger(section, QStringLiteral("Steps"), 7);
    s.FirstDay = ini.ReadInteger(section, QStringLiteral("FirstDay"), 1);
    s.Diff = ini.ReadBool(section, QStringLiteral("Differential"), true);
    s.NextCyc = ini.ReadInteger(section, QStringLiteral("NextCycle"), 0);
    s.LastFull = ini.ReadInteger(section, QStringLiteral("LastFull"), 0);
    s.LastDay = ini.ReadInteger(section, QStringLiteral("LastDay"), 0);
    s.Silent = ini.ReadBool(section, QStringLiteral("Silent"), false);
    // Active is not read and stays false until MarkActiveSchedules sets it.
    schedules.push_back(s);
  }
  return schedules;
}

void SaveSchedules(const QString &IniName, const TPlanerConfig &Config,
                   const TSchedules &Schedules) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, true);
  ini.WriteProgramInfo(QStringLiteral("Program"), ProgramVersionInfo.InternalName);
  ini.WriteProgramInfo(QStringLiteral("Version"), ProgramVersionInfo.Version);
  ini.WriteInteger(kConfig, QStringLiteral("Top"), Config.Top);
  ini.WriteInteger(kConfig, QStringLiteral("Left"), Config.Left);
  ini.WriteString(kConfig, QStringLiteral("JobDir"), Config.JobDir);
  // Count is capped together with the loop, so it matches the sections written: 120 schedules give
  // a Count of 99 and the sections up to "Sched98", which still fit two digits.
  const int count = qMin(int(Schedules.size()), MaxSchedules);
  ini.WriteInteger(kConfig, QStringLiteral("Count"), count);
  for (int n = 0; n < count; ++n) {
    const TSchedTask &s = Schedules[size_t(n)];
    const QString section = ScheduleSectionName(n);
    ini.WriteString(section, QStringLiteral("Name"), s.SName);
    ini.WriteString(section, QStringLiteral("Task"), s.Task);
    ini.WriteInteger(section, QStringLiteral("Cycles"), s.Cycles);
    ini.WriteInteger(section, QStringLiteral("Steps"), s.Steps);
    ini.WriteInteger(section, QStringLiteral("FirstDay"), s.FirstDay);
    ini.WriteBool(section, QStringLiteral("Differential"), s.Diff);
    ini.WriteInteger(section, QStringLiteral("NextCycle"), s.NextCyc);
    ini.WriteInteger(section, QStringLiteral("LastFull"), s.LastFull);
    ini.WriteInteger(section, QStringLiteral("LastDay"), s.LastDay);
    ini.WriteBool(section, QStringLiteral("Silent"), s.Silent);
  }
  ini.UpdateFile();
}

// Index has to be the position under which the schedule stands in the file. Other changed fields
// of Schedule are not stored here.
void WriteScheduleProgress(const QString &IniName, int Index, const TSchedTask &Schedule) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
  const QString section = ScheduleSectionName(Index);
  ini.WriteInteger(section, QStringLiteral("NextCycle"), Schedule.NextCyc);
  ini.WriteInteger(section, QStringLiteral("LastFull"), Schedule.LastFull);
  ini.WriteInteger(section, QStringLiteral("LastDay"), Schedule.LastDay);
  ini.UpdateFile();
}

int IndexOfSchedule(const TSchedules &Schedules, const QString &Name) {
  for (size_t i = 0; i < Schedules.size(); ++i)
    if (Schedules[i].SName.compare(Name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

TScheduleCheck CheckScheduleEntry(const TSchedules &Schedules, int Replaced,
                                  const TSchedTask &Entry) {
  if (Entry.SName.isEmpty()) return TScheduleCheck::NoName;
  // The entry at Replaced is left out, so an edited schedule may keep its own name; -1 matches no
  // position, so a new one is compared with the whole list.
  for (size_t i = 0; i < Schedules.size(); ++i)
    if (int(i) != Replaced && Schedules[i].SName.compare(Entry.SName, Qt::CaseInsensitive) == 0)
      return TScheduleCheck::NameNotUnique;
  if (Entry.Task.isEmpty() || !QFileInfo(Entry.Task).isFile()) return TScheduleCheck::NoTask;
  // Multiplied in 64 bits, because a product such as 100000 x 100000 would overflow 32 bits and
  // could slip under the limit.
  const qint64 total = qint64(Entry.Cycles) * Entry.Steps;
  // In weekday mode 99 cycles give 693 steps and pass, 100 give 700 and fail. With 10 steps, 99
  // cycles give 990 and pass, 100 give 1000 and fail.
  if (Entry.Steps == 7) {
    if (total > MaxWeekdaySteps) return TScheduleCheck::TooManyWeekdaySteps;
  } else if (total > MaxNumberedSteps) {
    return TScheduleCheck::TooManyNumberedSteps;
  }
  return TScheduleCheck::Ok;
}

QString ScheduleCheckText(TScheduleCheck Check) {
  switch (Check) {
    case TScheduleCheck::Ok: return {};
    case TScheduleCheck::NoName: return _("Please specify a name for this schedule!");
    case TScheduleCheck::NameNotUnique: return _("Please select a unique name for this schedule!");
    case TScheduleCheck::NoTask: return _("Please select a valid backup task!");
    case TScheduleCheck::TooManyWeekdaySteps:
      return SafeFormat(_("The total number of steps exceeds the maximum of %u!"),
                        {MaxWeekdaySteps});
    case TScheduleCheck::TooManyNumberedSteps:
      return SafeFormat(_("The total number of steps exceeds the maximum of %u!"),
                        {MaxNumberedSteps});
  }
  // Reached only by a value outside the enumerators, as each case above returns.
  return {};
}

void MarkActiveSchedules(TSchedules &Schedules, const QStringList &TaskNames) {
  QStringList names;
  const QString prefix = QStringLiteral("Schedule-");
  for (QString name : TaskNames) {
    // "CvPlaner-Schedule-Daily" becomes "Daily". The search for the prefix respects case, unlike
    // the comparison of names below, and a name without it is taken whole.
    const qsizetype at = name.indexOf(prefix);
    if (at >= 0) name = name.mid(at + prefix.size());
    names << name;
  }
  // Every schedule is set anew, so one whose scheduled task is gone loses its mark.
  for (TSchedTask &s : Schedules) s.Active = names.contains(s.SName, Qt::CaseInsensitive);
}
