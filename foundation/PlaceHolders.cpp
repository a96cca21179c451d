/*
 * Replaces placeholders in percent signs by their values, one table of the header after the other.
 * Values are tied to placeholders by position alone, so a table and the values listed for it here
 * must change together. ReplaceWith does the work for the fixed words and ReplaceAlternating for
 * those that carry a cycle length; the date overloads all end in ReplaceDateTimePlaceholdersAt.
 * Each pass works on the text the previous one left, so the order of passes matters.
 */
#include "PlaceHolders.h"

#include "InitProg.h"
#include "WinApiUtils.h"
#include "WinShell.h"

#include <QRegularExpression>
#include <QTime>

#include <functional>

namespace {

QString L1(const char *s) { return QString::fromLatin1(s); }

bool Holds(const QString &Text, const char *Placeholder) {
  return Text.contains(L1(Placeholder), Qt::CaseInsensitive);
}

// Replaces every occurrence of Placeholder (any case) by the value, computed
// only when the text holds it.
void ReplaceWith(QString &Text, const char *Placeholder, const std::function<QString()> &Value) {
  // Value runs once per call, so all occurrences get the same text.
  if (Holds(Text, Placeholder)) Text.replace(L1(Placeholder), Value(), Qt::CaseInsensitive);
}

QString Digits(int N, int Width) {
  return QStringLiteral("%1").arg(N, Width, 10, QLatin1Char('0'));
}

QString WithoutDots(QString S) { return S.remove(QLatin1Char('.')); }

// A folder as the placeholders give it: without trailing separators.
QString Folder(QString Dir) {
  while (Dir.endsWith(QLatin1Char('/'))) Dir.chop(1);
  // A value of "/" ends up empty, so that a placeholder followed by "/x" gives "/x" and not "//x".
  return Dir;
}

int IsoWeek(const QDate &Date) { return Date.weekNumber(); }

// Index is the position in DatePlaceholders. ExpandDevicePlaceholders passes 0 to 11 only and so
// never reaches the user and computer names.
QString DateValue(int Index, const QDate &Date, const QLocale &Locale) {
  switch (Index) {
    case 0: return Date.toString(QStringLiteral("yyyy-MM-dd"));
    case 1: return YearAndWeekText(Date);
    case 2: return WithoutDots(Locale.dayName(Date.dayOfWeek(), QLocale::ShortFormat));
    case 3: return WithoutDots(Locale.dayName(Date.dayOfWeek(), QLocale::LongFormat));
    case 4: return QString::number(Date.dayOfWeek());
    case 5: return Digits(Date.dayOfYear(), 3);
    case 6: return Digits(IsoWeek(Date), 2);
    case 7: return Digits(Date.day(), 2);
    case 8: return QString::number(WeekOfMonth(Date));
    case 9: return Digits(Date.month(), 2);
    case 10: return WithoutDots(Locale.standaloneMonthName(Date.month(), QLocale::LongFormat));
    case 11: return Digits(Date.year(), 4);
    case 12: return GetCurrentUserName();
    case 13: return GetLocalComputerName();
    default: return {};
  }
}

// The alternating placeholder of one kind: Prefix "%d#" and the number it
// cycles through.
void ReplaceAlternating(QString &Text, const char *Prefix, int Number) {
  const qsizetype p = Text.indexOf(L1(Prefix), 0, Qt::CaseInsensitive);
  if (p < 0) return;
  const qsizetype close = Text.indexOf(QLatin1Char('%'), p + 1);
  // Covers both a missing closing "%" (close is -1) and an empty cycle as in "%d#%"; the text then
  // stays as it is.
  if (close <= p + 3) return;
  const QString cycle = Text.mid(p + 3, close - p - 3);
  bool ok = !cycle.isEmpty();
  // toInt alone would also take a sign, so digits are checked first; a number too large for int
  // still clears ok.
  for (QChar c : cycle) ok = ok && c >= u'0' && c <= u'9';
  const int n = ok ? cycle.toInt(&ok) : 0;
  QString value;
  // A cycle length that is no whole number, or 0, gives an empty value.
  if (ok && n > 0) {
    const int width = n >= 100 ? 3 : (n < 10 ? 1 : 2);
    // Number counts from 1, and so does the result: day 10 of the year with "%d#7%" gives (10 - 1)
    // % 7 + 1 = 3, and day 14 gives 7, not 0.
    value = Digits((Number - 1) % n + 1, width);
  }
  // Replaces each copy of this same placeholder, while one with another cycle length is not
  // touched here.
  Text.replace(Text.mid(p, close - p + 1), value, Qt::CaseInsensitive);
}

}  // namespace

QString YearAndWeekText(const QDate &Date) {
  // Date.year() would not do: it would turn 2024-12-30 into "2024-01", the text of a week in
  // January 2024.
  int year = 0;
  const int week = Date.weekNumber(&year);
  return Digits(year, 4) + QLatin1Char('-') + Digits(week, 2);
}

int WeekOfMonth(const QDate &Date) {
  // The Thursday of the date's week decides the month of the week; the
  // month's first Thursday lies on one of its first seven days.
  const QDate thursday = Date.addDays(4 - Date.dayOfWeek());
  // Friday 2024-03-01 goes back to Thursday 2024-02-29, and (29 - 1) / 7 + 1 = 5 makes it the
  // fifth week of February.
  return (thursday.day() - 1) / 7 + 1;
}

QString ReplaceDateTimePlaceholders(const QString &Text, qint32 Counter) {
  return ReplaceDateTimePlaceholders(Text, QLocale(), Counter);
}

QString ReplaceDateTimePlaceholders(const QString &Text, const QLocale &FormatSettings,
                                    qint32 Counter) {
  // The clock is read once, so date and time in the text belong to the same moment even around
  // midnight.
  return ReplaceDateTimePlaceholdersAt(Text, QDateTime::currentDateTime(), FormatSettings, Counter);
}

QString ReplaceDateTimePlaceholdersAt(const QString &Text, const QDateTime &Time,
                                      const QLocale &FormatSettings, qint32 Counter) {
  QString s = Text;
  const QDate date = Time.date();
  const QTime time = Time.time();
  for (int i = 0; i < DatePlaceholderCount; ++i)
    ReplaceWith(s, DatePlaceholders[i], [&] { return DateValue(i, date, FormatSettings); });

  // Must run before the literal "?" forms are removed below. Without a counter, a placeholder such
  // as "%d#7%" stays in the text.
  if (Counter > 0) {
    ReplaceAlternating(s, "%d#", date.dayOfYear());
    ReplaceAlternating(s, "%w#", IsoWeek(date));
    ReplaceAlternating(s, "%m#", date.month());
    ReplaceAlternating(s, "%y#", date.year());
    ReplaceAlternating(s, "%v#", Counter);
  }

  ReplaceWith(s, TimePlaceholders[0], [&] { return time.toString(QStringLiteral("HHmmss")); });
  ReplaceWith(s, TimePlaceholders[1], [&] { return time.toString(QStringLiteral("HH")); });
  ReplaceWith(s, TimePlaceholders[2], [&] { return time.toString(QStringLiteral("mm")); });
  for (int i = 3; i <= 7; ++i) ReplaceWith(s, TimePlaceholders[i], [] { return QString(); });
  ReplaceWith(s, TimePlaceholders[8], [] { return GetCurrentUserName(); });
  ReplaceWith(s, TimePlaceholders[9], [] { return GetLocalComputerName(); });
  ReplaceWith(s, TimePlaceholders[10], [] { return QString(); });
  ReplaceWith(s, TimePlaceholders[11], [] { return QString(); });
  return s;
}

QString ExpandDevicePlaceholders(const QString &Text, const QString &DeviceName, const QDate &Date,
                                 const QLocale &FormatSettings) {
  QString s = Text;
  // Runs first, so a date placeholder inside DeviceName is expanded by the loop below as well.
  ReplaceWith(s, PortablePlaceholders[0], [&] { return DeviceName; });
  // The others are the date placeholders in their order.
  for (int i = 1; i < PortablePlaceholderCount; ++i)
    ReplaceWith(s, PortablePlaceholders[i], [&] { return DateValue(i - 1, Date, FormatSettings); });
  return s;
}

QString ReplacePathPlaceholders(const QString &Text) {
  if (Text.isEmpty()) return Text;
  QString s = Text;
  // One entry per element of PathPlaceholders, in its order; an entry left out at the end would be
  // an empty std::function, which throws when called. "%user%" and "%computer%" are removed here,
  // so a text that needs their values must go through the date replacement first.
  const std::function<QString()> pathValues[PathPlaceholderCount] = {
      [] { return Folder(GetSpecialFolder(CSIDL_PERSONAL)); },
      [] { return Folder(GetSpecialFolder(CSIDL_APPDATA)); },
      [] { return Folder(GetSpecialFolder(CSIDL_PROFILE)); },
      [] { return Folder(GetSpecialFolder(CSIDL_DESKTOPDIRECTORY)); },
      [] { return Folder(GetSpecialFolder(CSIDL_FAVORITES)); },
      [] { return Folder(GetProgramFilesFolder(0)); },
      [] { return Folder(ProgramDir); },
      [] { return GetCurrentUserName(); },
      [] { return GetLocalComputerName(); },
      [] { return QString(); },
      [] { return QString(); },
  };
  for (int i = 0; i < PathPlaceholderCount; ++i) ReplaceWith(s, PathPlaceholders[i], pathValues[i]);

  const std::function<QString()> systemValues[SystemPlaceholderCount] = {
      [] { return Folder(GetSpecialFolder(CSIDL_APPDATA)); },
      [] { return Folder(GetSpecialFolder(CSIDL_LOCAL_APPDATA)); },
      [] { return Folder(GetAllUsersProfileDir()); },
      [] { return Folder(GetPublicDir()); },
      [] { return Folder(GetProgramFilesFolder(4)); },
      [] { return Folder(GetProgramFilesFolder(5)); },
      [] { return Folder(GetProgramFilesFolder(2)); },
      [] { return Folder(GetProgramFilesFolder(3)); },
      [] { return Folder(GetAllUsersProfileDir()); },
      [] { return Folder(GetSpecialFolder(CSIDL_PROFILE)); },
  };
  for (int i = 0; i < SystemPlaceholderCount; ++i)
    ReplaceWith(s, SystemPlaceholders[i], systemValues[i]);
  return s;
}

QString CutAtPlaceholder(const QString &Path) {
  if (!Path.contains(QLatin1Char('%'))) return Path;
  QString result;
  // The empty part in front of a leading "/" yields that "/" again, which keeps the path absolute.
  // Any "%" ends the result, not just a known placeholder.
  for (const QString &part : Path.split(QLatin1Char('/'))) {
    if (part.contains(QLatin1Char('%'))) break;
    result += part + QLatin1Char('/');
  }
  return result;
}

QString RemainingPlaceholder(const QString &Text) {
  // A letter must follow the first "%", so "100% of 50%" holds no placeholder.
  static const QRegularExpression placeholder(QStringLiteral("%[A-Za-z][A-Za-z0-9_#?()]*%"));
  return placeholder.match(Text).captured();
}

bool HasDateTimePlaceholder(const QString &Text) {
  for (const char *p : DatePlaceholders)
    if (Holds(Text, p)) return true;
  // Positions 3 to 6 are left to the prefixes below, which find them with "?" as well as with a
  // number.
  for (int i : {0, 1, 2, 7, 8, 9, 10, 11})
    if (Holds(Text, TimePlaceholders[i])) return true;
  for (const char *prefix : {"%d#", "%w#", "%m#", "%y#"})
    if (Holds(Text, prefix)) return true;
  return false;
}
