#include "TimeSlot.h"

TTimePeriod DefaultTimePeriod(const QDate &Today) {
  TTimePeriod p;
  p.Mode = tmAll;
  p.TmRef = trModify;
  p.Days = 1;
  p.DayTime = QTime(6, 0);
  p.Dat1 = Today.addDays(-1461);
  p.Dat2 = Today;
  return p;
}

bool TimeInPeriod(const TTimePeriod &Period, const QDateTime &T, const QDate &Today,
                  const QDateTime &LastBackup) {
  if (Period.Mode == tmAll) return true;
  if (!T.isValid()) return false;
  // The whole-day modes compare dates: "on or after Dat1 at 00:00" is "on or
  // after the day Dat1", and "before Dat2 + 1 day" is "on or before Dat2".
  const QDate day = T.date();
  switch (Period.Mode) {
    case tmNewer: return day >= Period.Dat1;
    case tmOlder: return day < Period.Dat2;
    case tmSpan: return day >= Period.Dat1 && day <= Period.Dat2;
    case tmToday:
      return T >= QDateTime(Today, Period.DayTime.isValid() ? Period.DayTime : QTime(0, 0));
    case tmLastDays: return day >= Today.addDays(-Period.Days);
    case tmPrevDays: return day < Today.addDays(-Period.Days);
    case tmUpdate: return !LastBackup.isValid() || T > LastBackup;
    default:  // tmOff, tmError, tmPrompt
      return false;
  }
}

bool FileInPeriod(const TTimePeriod &Period, const QDateTime &WriteTime,
                  const QDateTime &CreationTime, const QDate &Today, const QDateTime &LastBackup) {
  switch (Period.TmRef) {
    case trCreate: return TimeInPeriod(Period, CreationTime, Today, LastBackup);
    case trBoth:
      return TimeInPeriod(Period, WriteTime, Today, LastBackup) ||
             TimeInPeriod(Period, CreationTime, Today, LastBackup);
    default: return TimeInPeriod(Period, WriteTime, Today, LastBackup);
  }
}
