/*
 * Translates between the values the program works with and the forms a task definition holds:
 * service numbers, display texts, ISO times and ISO durations. The functions reading service
 * numbers accept any int and fall back to a default member, while those writing them index tables
 * or switch on the enumeration and expect a declared member. The time and duration parsers eat
 * their text from the front through NextNumber, so each step depends on what the one before left
 * over. Nothing here keeps state between calls.
 */
#include "WinTaskTypes.h"

#include "BackupConsts.h"
#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "Translation.h"

#include <QTimeZone>

void RaiseSchedError(uint32_t code, const QString &detail) {
  QString text = SystemErrorMessage(code);
  if (!detail.isEmpty()) text += QStringLiteral(" - ") + detail;
  // The cast keeps the bit pattern, so failure codes turn negative: 0x80070002 becomes
  // -2147024894.
  throw EOleSysError(text, int32_t(code));
}

// No member maps to 10: the last two, 10 and 11 in the enumeration, go out as 11 and 12, while the
// members before them equal their service numbers.
int TriggerTypeToService(TWinTaskTriggerType type) {
  switch (type) {
    case ttSessionStateChange: return 11;
    case ttCustom: return 12;
    default: return int(type);
  }
}

TWinTaskTriggerType TriggerTypeFromService(int value) {
  if (value >= 0 && value <= 9) return TWinTaskTriggerType(value);
  if (value == 11) return ttSessionStateChange;
  // 10, 12 and every number outside the known ones end here, so the caller gets a declared member
  // for any input.
  return ttCustom;
}

int ActionTypeToService(TWinTaskActionType type) {
  // Indexed by the enumeration value, so the entries must keep the order of TWinTaskActionType. A
  // new member needs an entry here and a case in ActionTypeFromService; without the entry the
  // index would run past the table.
  static constexpr int numbers[] = {0, 5, 6, 7};
  return numbers[type];
}

TWinTaskActionType ActionTypeFromService(int value) {
  switch (value) {
    case 5: return taCom;
    case 6: return taMail;
    case 7: return taMessage;
    default: return taExec;
  }
}

int PriorityToService(TThreadPriority priority) {
  // Runs from tpIdle to tpTimeCritical, so the numbers fall as the priority rises. The entries
  // must follow the order in which TThreadPriority is declared.
  static constexpr int numbers[] = {10, 9, 7, 5, 3, 1, 0};
  return numbers[priority];
}

// Several numbers share one priority, so reading and writing back can change the number: 8 returns
// as 7, 2 as 3, and 4 or 6 as 5.
TThreadPriority PriorityFromService(int value) {
  switch (value) {
    case 10: return tpIdle;
    case 9: return tpLowest;
    case 7:
    case 8: return tpLower;
    case 2:
    case 3: return tpHigher;
    case 1: return tpHighest;
    case 0: return tpTimeCritical;
    default: return tpNormal;
  }
}

// The service numbers its states differently from the enumeration, so a cast would not do: 3 means
// ready, while tsReady has the value 1.
TWinTaskStatus StatusFromService(int value) {
  switch (value) {
    case 1: return tsDisabled;
    case 2: return tsQueued;
    case 3: return tsReady;
    case 4: return tsRunning;
    default: return tsUnknown;
  }
}

TWinTaskCompatibility TaskCompatibilityForOs() { return tcWin10; }

QString CompatibilityText(TWinTaskCompatibility value) {
  switch (value) {
    case tcAT: return _("deprecated");
    case tcXP: return _("Windows XP");
    case tcVista: return _("Windows Vista");
    case tcWin7: return _("Windows 7");
    default: return _("Windows 10");
  }
}

QString ActionTypeText(TWinTaskActionType value) {
  switch (value) {
    case taCom: return _("File handler");
    case taMail: return _("Send an email");
    case taMessage: return _("Display a message");
    default: return _("Start a program");
  }
}

QString StatusText(TWinTaskStatus value) {
  switch (value) {
    case tsDisabled: return _("Disabled");
    case tsQueued: return _("Queued");
    case tsReady: return _("Ready");
    case tsRunning: return _("Running");
    default: return _("Unknown");
  }
}

QString TriggerTypeText(TWinTaskTriggerType value) {
  switch (value) {
    case ttEvent: return _("On an event");
    case ttTime: return _("One time");
    case ttDaily: return _("Daily");
    case ttWeekly: return _("Weekly");
    case ttMonthly:
    case ttMonthlyDow: return _("Monthly");
    case ttIdle: return _("On idle");
    case ttRegistration: return _("On task creation/modification");
    case ttBoot: return _("At startup");
    case ttLogon: return _("At log on");
    case ttSessionStateChange: return _("On session state change");
    default: return _("Custom trigger");
  }
}

// ---- Time and duration texts --------------------------------------------------

int32_t NextNumber(QString &text) {
  // The scan skips every non-digit, signs included: "-05-01T08" gives 5 and leaves "-01T08". When
  // no digit is left, the whole text is consumed.
  qsizetype i = 0;
  while (i < text.size() && !text[i].isDigit()) ++i;
  const qsizetype first = i;
  while (i < text.size() && text[i].isDigit()) ++i;
  const QString digits = text.mid(first, i - first);
  text.remove(0, i);
  if (digits.isEmpty()) return 0;
  // The whole number counts: a duration such as PT86400S must not wrap.
  bool ok = false;
  // A number too long for 64 bits clears ok, and one above 2147483647 fails the range test. The
  // digits are already removed by then, so the caller goes on parsing behind them.
  const qint64 value = digits.toLongLong(&ok);
  return ok && value <= 0x7FFFFFFF ? int32_t(value) : 0;
}

QDateTime IsoToDateTime(const QString &text, bool *hasZone) {
  QString rest = text;
  int parts[6];
  // Parts missing at the end read as 0: "2024-05-01" gives midnight, while a missing month or day
  // becomes 0, which makes the date invalid.
  for (int &part : parts) part = NextNumber(rest);
  // Set ahead of the early returns, so the flag is written for empty and invalid texts too.
  if (hasZone) *hasZone = !rest.isEmpty();
  if (text.isEmpty()) return {};
  const QDate date(parts[0], parts[1], parts[2]);
  const QTime time(parts[3], parts[4], parts[5]);
  if (!date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time);
}

QString DateTimeToIso(const QDateTime &value, bool withZone) {
  if (!value.isValid() || value.date() < QDate(1899, 12, 31)) return {};
  const QDateTime local = value.toLocalTime();
  QString text = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
  if (withZone) {
    // The offset in force at that time, not today's: a summer time written
    // in winter would otherwise run an hour off.
    const int offset = local.offsetFromUtc();
    if (offset == 0) {
      text += QLatin1Char('Z');
    } else {
      // The sign is written apart, so the split needs the absolute value: an offset of -12600
      // seconds is 210 minutes and gives "-03:30".
      const int minutes = qAbs(offset) / 60;
      text += SafeFormat(
          QStringLiteral("%s%.2d:%.2d"),
          {offset < 0 ? QStringLiteral("-") : QStringLiteral("+"), minutes / 60, minutes % 60});
    }
  }
  return text;
}

// "P1DT12H" adds 86400 for the day, leaves "T12H" for the loop, and ends at 129600. The sum is
// kept in 64 bits and capped on return, so a huge duration does not wrap to a short one.
uint32_t IsoDurationToSeconds(const QString &text) {
  if (!text.startsWith(QLatin1Char('P'), Qt::CaseInsensitive)) return 0;
  QString rest = text.mid(1);
  quint64 total = 0;
  if (!rest.startsWith(QLatin1Char('T'), Qt::CaseInsensitive)) {
    const int32_t n = NextNumber(rest);
    if (rest.startsWith(QLatin1Char('D'), Qt::CaseInsensitive)) {
      total += quint64(n) * 86400;
      rest.remove(0, 1);
    }
  }
  if (rest.startsWith(QLatin1Char('T'), Qt::CaseInsensitive)) {
    while (!rest.isEmpty()) {
      const int32_t n = NextNumber(rest);
      if (rest.isEmpty()) break;
      const QChar unit = rest[0].toUpper();
      if (unit == u'H')
        total += quint64(n) * 3600;
      else if (unit == u'M')
        total += quint64(n) * 60;
      else if (unit == u'S')
        total += quint64(n);
      // Dropping one character per pass makes the loop end even on an unknown unit.
      rest.remove(0, 1);
    }
  }
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

// 90061 gives "P1DT1H1M1S", 5400 gives "PT1H30M" and 86400 gives "P1D". Units of zero are left
// out, and after a day count the T appears only when a time part follows.
QString SecondsToIsoDuration(uint32_t seconds) {
  if (seconds == 0) return {};
  const auto timePart = [](uint32_t rest) {
    QString t;
    if (rest / 3600) t += QString::number(rest / 3600) + QLatin1Char('H');
    if (rest / 60 % 60) t += QString::number(rest / 60 % 60) + QLatin1Char('M');
    if (rest % 60) t += QString::number(rest % 60) + QLatin1Char('S');
    return t;
  };
  if (seconds < 86400) return QStringLiteral("PT") + timePart(seconds);
  QString text = QLatin1Char('P') + QString::number(seconds / 86400) + QLatin1Char('D');
  if (seconds % 86400) text += QLatin1Char('T') + timePart(seconds % 86400);
  return text;
}

QString TaskTimeDisplayText(const QDateTime &time) {
  if (!time.isValid() || time.date() < QDate(2000, 1, 1)) return {};
  const QDateTime local = time.toLocalTime();
  QString text = FormatDateTimeText(DateDisplayFormat, local, ProgramFormatSettings);
  if (local.time() != QTime(0, 0))
    text +=
        QLatin1Char(' ') + FormatDateTimeText(TimeSecDisplayFormat, local, ProgramFormatSettings);
  return text;
}
