// The one-line descriptions of triggers shown in the task lists.
#include "BackupConsts.h"
#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "Translation.h"
#include "WinTask.h"

namespace {

// Walks the bits from the lowest up, so the words come out in bit order; with no bit set the text
// is empty. The mask is built from 1u because the days of the month use bit 31, where shifting a
// signed 1 would overflow.
QString joinBits(quint32 bits, int count, const std::function<QString(int)> &word) {
  QStringList words;
  for (int i = 0; i < count; ++i)
    if (bits & (1u << i)) words << word(i);
  return words.join(QStringLiteral(", "));
}

QString daysOfWeekText(int bits) {
  // Sunday first, as the bits are.
  return joinBits(quint32(bits), 7, [](int i) {
    // QLocale counts Monday as 1 and Sunday as 7, so bit 0 becomes 7 and the other bits keep their
    // number: the value 34 (bits 1 and 5) gives Monday and Friday.
    return ProgramFormatSettings.dayName(i == 0 ? 7 : i, QLocale::LongFormat);
  });
}

QString weeksText(int bits) {
  return joinBits(quint32(bits), 5, [](int i) {
    switch (i) {
      case 0: return _("First");
      case 1: return _("Second");
      case 2: return _("Third");
      case 3: return _("Fourth");
      default: return _("Last");
    }
  });
}

QString daysOfMonthText(quint32 bits) {
  // Bit i stands for day i + 1, except for bit 31: 0x80000001 gives "1, Last".
  return joinBits(bits, 32, [](int i) { return i == 31 ? _("Last") : QString::number(i + 1); });
}

QString monthsText(int bits) {
  return joinBits(quint32(bits), 12, [](int i) {
    return ProgramFormatSettings.monthName(i + 1, QLocale::LongFormat);
  });
}

// A span named by its largest whole unit, singular for 1: "every hour" and
// "every 2 hours" for the interval, "1 hour" and "2 hours" for the duration.
QString spanText(uint32_t seconds, bool duration) {
  // Units are tried from the largest down and the division drops the rest: 7200 gives 2 hours,
  // 5400 gives one hour. N_ just marks the texts for translation; they are translated at the end,
  // once the count has picked singular or plural.
  uint32_t count;
  const char *one, *many;
  if (seconds >= 86400) {
    count = seconds / 86400;
    one = duration ? N_("1 day") : N_("day");
    many = N_("%u days");
  } else if (seconds / 3600) {
    count = seconds / 3600;
    one = duration ? N_("1 hour") : N_("hour");
    many = N_("%u hours");
  } else if (seconds / 60) {
    count = seconds / 60;
    one = duration ? N_("1 minute") : N_("minute");
    many = N_("%u minutes");
  } else {
    // A span of 0 ends up here too and takes the plural form, "0 seconds".
    count = seconds;
    one = duration ? N_("1 second") : N_("second");
    many = N_("%u seconds");
  }
  return count == 1 ? cvTranslate(one) : SafeFormat(cvTranslate(many), {count});
}

QString repetitionText(uint32_t interval, uint32_t duration) {
  // A repetition without a duration goes on for good; "0 seconds" would
  // say the opposite.
  if (duration == 0)
    return SafeFormat(_(" - after triggered, repeats every %s indefinitely"),
                      {spanText(interval, false)});
  // The interval takes the bare singular, the duration the counted one: 3600 and 86400 read "every
  // hour for a duration of 1 day".
  return SafeFormat(_(" - after triggered, repeats every %0:s for a duration of %1:s"),
                    {spanText(interval, false), spanText(duration, true)});
}

}  // namespace

QString TWinTaskTrigger::TriggerString() const {
  const QDateTime start = StartTime();
  // The sentences with a fixed time or date need a valid value to format, so without a start the
  // zero day of Delphi date-times at midnight stands in. The optional ", starting at" part tests
  // the real start and stays empty instead.
  const QDateTime shown = start.isValid() ? start : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
  const QString time = FormatDateTimeText(QStringLiteral("hh:nn"), shown, ProgramFormatSettings);
  const QString date = FormatDateTimeText(DateDisplayFormat, shown, ProgramFormatSettings);
  const QString starting =
      start.isValid() ? SafeFormat(_(", starting at %0:s on %1:s"), {time, date}) : QString();
  switch (TriggerType()) {
    case ttEvent: return _("On an event") + starting;
    case ttTime: return SafeFormat(_("At %0:s on %1:s"), {time, date});
    case ttDaily: {
      const int days = DaysInterval();
      // Any interval below 2, so 0 as well as 1, reads as every day.
      if (days < 2) return SafeFormat(_("At %s every day"), {time});
      QString text = SafeFormat(_("At %0:s every %1:u days"), {time, days});
      const TTaskXmlNode *r = FNode->Child(QStringLiteral("Repetition"));
      // The element can be there without an interval, so the text inside it decides whether the
      // clause is added.
      if (r && !r->ChildText(QStringLiteral("Interval")).isEmpty())
        text += repetitionText(Interval(), Duration());
      return text;
    }
    case ttWeekly: {
      const int weeks = WeeksInterval();
      if (weeks < 2)
        return SafeFormat(_("At %0:s every %1:s of every week, starting %2:s"),
                          {time, daysOfWeekText(DaysOfWeek()), date});
      return SafeFormat(_("At %0:s every %1:s of every %2:u weeks, starting %3:s"),
                        {time, daysOfWeekText(DaysOfWeek()), weeks, date});
    }
    case ttMonthly:
      return SafeFormat(_("At %0:s on %1:s of %2:s, starting %3:s"),
                        {time, daysOfMonthText(DaysOfMonth()), monthsText(MonthsOfYear()), date});
    case ttMonthlyDow:
      // The numbered placeholders let a translation change the word order. Week bits 17 and day
      // bits 2 give "the First, Last Monday".
      return SafeFormat(_("Runs on the %0:s %1:s, each %2:s starting %3:s"),
                        {weeksText(WeeksOfMonth()), daysOfWeekText(DaysOfWeek()),
                         monthsText(MonthsOfYear()), date});
    case ttIdle: return _("When computer is idle");
    case ttRegistration: return _("When task is created or modified");
    case ttBoot: return _("At system startup") + starting;
    case ttLogon: {
      const QString user = LogonUserId();
      return (user.isEmpty() ? _("At logon of any user")
                             : SafeFormat(_("At logon of %s"), {user})) +
             starting;
    }
    default: return _("Unknown");
  }
}
