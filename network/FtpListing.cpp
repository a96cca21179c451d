/*
 * Turns the lines of a server's directory listing into TFtpListEntry values. ParseFtpListing is
 * the entry for a whole listing: with Mlsd set it hands each line to the MLSD parser alone,
 * otherwise it tries the Unix form and then the DOS form. Each parser fills a local entry and
 * copies it out only at the end, so a line it refuses leaves the caller's entry untouched. Names
 * are checked after parsing, because the parsers may still change them (link targets cut off, "."
 * and ".." put in).
 */
#include "FtpListing.h"

#include "FtpPaths.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

// "20240131120000" with optional ".sss" fraction, in UTC; invalid else.
QDateTime ParseFactTime(const QString &Text) {
  static const QRegularExpression form(QStringLiteral(R"(^(\d{14})(?:\.(\d{1,9}))?$)"));
  const QRegularExpressionMatch m = form.match(Text.trimmed());
  if (!m.hasMatch()) return {};
  QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddHHmmss"));
  if (!t.isValid()) return {};
  // Sets the zone without moving the clock: the digits were read as local time, and 12:00 has to
  // stay 12:00 but mean UTC.
  t.setTimeZone(QTimeZone::utc());
  // Milliseconds come from the first three digits, padded on the right: ".5" becomes "500",
  // ".1239" becomes "123".
  if (m.capturedLength(2) > 0) t = t.addMSecs(m.captured(2).left(3).leftJustified(3, u'0').toInt());
  return t;
}

// Compares the first three letters, ignoring case. 0 means no month: the Unix pattern accepts any
// three letters there, so its caller has to refuse the line itself.
int MonthNumber(const QString &Name) {
  static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  const QString lower = Name.left(3).toLower();
  for (int i = 0; i < 12; ++i)
    if (lower == QLatin1String(months[i])) return i + 1;
  return 0;
}

// Drops both kinds of thousands separator, so "1,234" and "1.234" give 1234. Text that is no
// number, or one too large for 64 bits, gives 0 and does not cost the entry.
qint64 ParseSize(const QString &Text) {
  QString digits = Text;
  digits.remove(QLatin1Char(','));
  digits.remove(QLatin1Char('.'));
  bool ok = false;
  const qint64 n = digits.toLongLong(&ok);
  return ok && n >= 0 ? n : 0;
}

}  // namespace

bool ParseMlsdLine(const QString &Line, TFtpListEntry &Entry) {
  // The facts end at the first blank; the name is everything after it.
  const qsizetype blank = Line.indexOf(QLatin1Char(' '));
  // Refuses a line that starts with a blank or has none, and one such as "total 12" whose first
  // word holds no "=".
  if (blank <= 0 || !Line.left(blank).contains(QLatin1Char('='))) return false;
  TFtpListEntry e;
  e.Name = Line.mid(blank + 1);
  bool haveType = false;
  for (const QString &fact : Line.left(blank).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    // Splits at the first "=" only, as a value may hold more of them: "type=OS.unix=slink:/x" has
    // the value "OS.unix=slink:/x", which the prefix test for links below needs whole.
    const qsizetype eq = fact.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString key = fact.left(eq).toLower();
    const QString value = fact.mid(eq + 1);
    const QString lowerValue = value.toLower();
    if (key == QLatin1String("type")) {
      haveType = true;
      if (lowerValue == QLatin1String("file"))
        e.Kind = TFtpEntryKind::File;
      else if (lowerValue == QLatin1String("dir") || lowerValue == QLatin1String("cdir") ||
               lowerValue == QLatin1String("pdir"))
        e.Kind = TFtpEntryKind::Directory;
      else if (lowerValue.startsWith(QLatin1String("os.unix=slink")) ||
               lowerValue.startsWith(QLatin1String("os.unix=symlink")))
        e.Kind = TFtpEntryKind::SymbolicLink;
      else
        e.Kind = TFtpEntryKind::Other;
      // "cdir" and "pdir" entries stand for the folder and its parent,
      // whatever name the server gives them.
      if (lowerValue == QLatin1String("cdir")) e.Name = QStringLiteral(".");
      // These two names fail IsPlainFtpEntryName, which is how ParseFtpListing keeps the folder
      // itself and its parent out of the result.
      if (lowerValue == QLatin1String("pdir")) e.Name = QStringLiteral("..");
    } else if (key == QLatin1String("size") || key == QLatin1String("sizd")) {
      e.Size = ParseSize(value);
    } else if (key == QLatin1String("modify")) {
      e.ModifiedGmt = ParseFactTime(value);
      if (e.ModifiedGmt.isValid()) e.Modified = e.ModifiedGmt.toLocalTime();
    }
  }
  // Without a type fact the kind would silently stay File, so the line is refused.
  if (!haveType) return false;
  Entry = e;
  return true;
}

bool ParseUnixListLine(const QString &Line, const QDateTime &Now, TFtpListEntry &Entry) {
  // type and permissions, links, owner and group (one, two or none),
  // size (or "major, minor" of a device), the date, the name.
  static const QRegularExpression form(QStringLiteral(
      R"(^([-dlcbpsD])[-rwxsStTlL]{9}[+.@]?\s+(?:\d+\s+)?(.*?)\s*(\d+|\d+,\s*\d+)\s+)"
      R"((?:([A-Za-z]{3})\s+(\d{1,2})\s+(\d{1,2}:\d{2}(?::\d{2})?|\d{4})|)"
      R"((\d{4}-\d{2}-\d{2})\s+(\d{2}:\d{2})(?::\d{2}(?:\.\d+)?)?(?:\s+[-+]\d{4})?)\s(.*)$)"));
  // Group 1 is the type, 3 the size, 4 to 6 month, day and time or year, 7 and 8 the long-iso date
  // and time, 9 the name. Either 4 to 6 or 7 and 8 are filled. Just one blank is taken before the
  // name, so further leading blanks stay part of it.
  const QRegularExpressionMatch m = form.match(Line);
  if (!m.hasMatch()) return false;
  TFtpListEntry e;
  const QChar type = m.captured(1).at(0);
  e.Kind = type == u'-'   ? TFtpEntryKind::File
           : type == u'd' ? TFtpEntryKind::Directory
           : type == u'l' ? TFtpEntryKind::SymbolicLink
                          : TFtpEntryKind::Other;
  // A device shows "8, 0" in place of a size; stripping the comma would make a false number of it.
  e.Size = m.captured(3).contains(QLatin1Char(',')) ? 0 : ParseSize(m.captured(3));
  QDate date;
  QTime time(0, 0);
  if (m.capturedLength(4) > 0) {
    const int month = MonthNumber(m.captured(4));
    if (month == 0) return false;
    const int day = m.captured(5).toInt();
    const QString timeOrYear = m.captured(6);
    if (timeOrYear.contains(QLatin1Char(':'))) {
      time = QTime::fromString(
          timeOrYear, timeOrYear.size() > 5 ? QStringLiteral("H:mm:ss") : QStringLiteral("H:mm"));
      // With Now at 10 January 2024, "Dec 31 23:00" first becomes 31 December 2024, which lies
      // ahead, and so ends in 2023. The day of slack keeps a file just written by a server whose
      // clock runs ahead in the current year.
      date = QDate(Now.date().year(), month, day);
      // ls leaves the year out for the last six months: a date that would
      // lie ahead belongs to the year before.
      if (date.isValid() && QDateTime(date, time) > Now.addDays(1))
        date = QDate(Now.date().year() - 1, month, day);
    } else {
      // The year form carries no time, so it stays at midnight.
      date = QDate(timeOrYear.toInt(), month, day);
    }
  } else {
    date = QDate::fromString(m.captured(7), QStringLiteral("yyyy-MM-dd"));
    time = QTime::fromString(m.captured(8), QStringLiteral("HH:mm"));
  }
  // An impossible date such as 31 February costs only the time: the entry is kept with Modified
  // invalid.
  if (date.isValid() && time.isValid()) e.Modified = QDateTime(date, time);
  e.Name = m.captured(9);
  if (e.Kind == TFtpEntryKind::SymbolicLink) {
    const qsizetype arrow = e.Name.indexOf(QLatin1String(" -> "));
    if (arrow > 0) e.Name.truncate(arrow);
  }
  Entry = e;
  return true;
}

bool ParseDosListLine(const QString &Line, TFtpListEntry &Entry) {
  static const QRegularExpression form(QStringLiteral(
      R"(^(\d{2})-(\d{2})-(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+(<DIR>|[\d,.]+)\s+(.+)$)"));
  const QRegularExpressionMatch m = form.match(Line);
  if (!m.hasMatch()) return false;
  TFtpListEntry e;
  int year = m.captured(3).toInt();
  // Two-digit years turn at 70: 69 is 2069, 70 is 1970.
  if (m.capturedLength(3) == 2) year += year < 70 ? 2000 : 1900;
  int hour = m.captured(4).toInt();
  const QString half = m.captured(6).toUpper();
  // 12PM stays 12, 1PM becomes 13 and 12AM becomes 0. Without AM or PM the hour is taken as a
  // 24-hour one.
  if (half == QLatin1String("PM") && hour < 12) hour += 12;
  if (half == QLatin1String("AM") && hour == 12) hour = 0;
  const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
  const QTime time(hour, m.captured(5).toInt());
  if (date.isValid() && time.isValid()) e.Modified = QDateTime(date, time);
  if (m.captured(7).compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0) {
    e.Kind = TFtpEntryKind::Directory;
  } else {
    e.Kind = TFtpEntryKind::File;
    e.Size = ParseSize(m.captured(7));
  }
  e.Name = m.captured(8);
  Entry = e;
  return true;
}

QList<TFtpListEntry> ParseFtpListing(const QStringList &Lines, bool Mlsd, const QDateTime &Now,
                                     QStringList *Skipped) {
  QList<TFtpListEntry> entries;
  for (QString line : Lines) {
    while (line.endsWith(QLatin1Char('\r')) || line.endsWith(QLatin1Char('\n'))) line.chop(1);
    if (line.trimmed().isEmpty()) continue;
    TFtpListEntry e;
    // The order of the two LIST forms does not matter: a Unix line begins with a type letter or
    // "-", a DOS line with a digit.
    const bool parsed = Mlsd ? ParseMlsdLine(line, e)
                             : ParseUnixListLine(line, Now, e) || ParseDosListLine(line, e);
    if (!parsed) continue;
    if (!IsPlainFtpEntryName(e.Name)) {
      if (Skipped) Skipped->append(line);
      continue;
    }
    entries.append(e);
  }
  return entries;
}
