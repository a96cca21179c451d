// The product's short texts: sizes, times, counts, command-line options,
// filters, run and error texts, captions and task descriptions.
#include "CvUtils.h"

#include "BackupModes.h"
#include "ExitCodes.h"
#include "ExtSysUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "Translation.h"

#include <QFileInfo>
#include <QTime>

namespace {

// The line break of the multi-line texts here, the same on every platform.
const QString CrLf = QStringLiteral("\r\n");

// Stands for "no time": DateComment leaves out dates up to this point, and CompareDateTimeText
// uses it for texts it can't read.
const QDateTime &EarliestTime() {
  static const QDateTime t(QDate(1899, 12, 30), QTime(0, 0));
  return t;
}

// A date-time text in the forms the programs write and show.
QDateTime ReadDateTimeText(const QString &Text) {
  const QString s = Text.trimmed();
  if (s.isEmpty()) return {};
  // The fixed forms are tried before the locales, so a local short format can't give them another
  // meaning. Each form must match the whole text: "2024-05-01 10:20" fails the first and is read
  // by the second.
  for (const char *fmt : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss"}) {
    const QDateTime t = QDateTime::fromString(s, QString::fromLatin1(fmt));
    if (t.isValid()) return t;
  }
  // A date without a time means the start of that day in local time.
  const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
  if (d.isValid()) return d.startOfDay();
  // The program's own format settings take precedence over the default locale. Within each, date
  // with time is tried before the date alone, so a time of day is not lost.
  for (const QLocale &locale : {ProgramFormatSettings, QLocale()}) {
    QDateTime t = locale.toDateTime(s, QLocale::ShortFormat);
    if (!t.isValid()) t = locale.toDateTime(s, QLocale::LongFormat);
    if (t.isValid()) return t;
    const QDate ld = locale.toDate(s, QLocale::ShortFormat);
    if (ld.isValid()) return ld.startOfDay();
  }
  return {};
}

// A level that is not known reads as "Off".
QString TextOfLevel(int Level) {
  switch (Level) {
    case lmShort: return _("Short");
    case lmLong: return _("Long");
    case lmVerbose: return _("Verbose");
    default: return _("Off");
  }
}

}  // namespace

// ---- Sizes, times and counts -----------------------------------------------------------

QString FormatSize(qint64 Bytes, bool TrimZeros) {
  // The size texts in this code all go through here, so one setting switches them together between
  // decimal and binary units.
  return SizeToStr(Bytes, ProgramSettings.LogSettings.DecimalSizes, TrimZeros);
}

// Walks through Format in runs of the same letter, where upper and lower case count as equal. For
// 5 March 2024, 14:07, "dd.mm.yyyy hh:mm" gives "05.03.2024 14:07": the first "mm" is the month,
// the second follows the hours and is the minutes.
QString FormatDateTimeText(const QString &Format, const QDateTime &Time, const QLocale &Locale) {
  const QDate date = Time.date();
  const QTime time = Time.time();
  // Looked up before the loop because the marker usually stands behind the hours it affects.
  const bool twelveHours = Format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                           Format.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
  const auto pad = [](int n, int width) {
    return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
  };
  QString out;
  bool afterHour = false;
  qsizetype i = 0;
  while (i < Format.size()) {
    const QChar c = Format.at(i);
    if (c == u'\'' || c == u'"') {
      const qsizetype close = Format.indexOf(c, i + 1);
      // Quoted text is copied without its quotes and not interpreted. If the closing quote is
      // absent, everything up to the end counts as quoted.
      const qsizetype end = close < 0 ? Format.size() : close;
      out += Format.mid(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    // Must be tested before the letter runs, or the "m" in the marker would be taken for a month
    // or minute. The case of its first letter decides the case of the whole word, so "AM/PM" gives
    // "PM" at 14:00.
    if (Format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
      const bool am = time.hour() < 12;
      const QString word = am ? QStringLiteral("am") : QStringLiteral("pm");
      out += Format.at(i).isUpper() ? word.toUpper() : word;
      i += 5;
      continue;
    }
    if (Format.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
      const QChar letter = time.hour() < 12 ? QLatin1Char('a') : QLatin1Char('p');
      out += Format.at(i).isUpper() ? letter.toUpper() : letter;
      i += 3;
      continue;
    }
    const QChar lc = c.toLower();
    qsizetype run = 1;
    while (i + run < Format.size() && Format.at(i + run).toLower() == lc) ++run;
    switch (lc.unicode()) {
      // Three or more letters give the full year and fewer give its last two digits, so 2024
      // becomes "24".
      case u'y': out += run >= 3 ? pad(date.year(), 4) : pad(date.year() % 100, 2); break;
      case u'm':
        // One or two letters mean minutes only if the last letter run was the hours. Longer runs
        // are month names even there, and "n" is the minute in any position.
        if (afterHour && run <= 2)
          out += run == 2 ? pad(time.minute(), 2) : QString::number(time.minute());
        else if (run >= 4)
          out += Locale.standaloneMonthName(date.month(), QLocale::LongFormat);
        else if (run == 3)
          out += Locale.standaloneMonthName(date.month(), QLocale::ShortFormat);
        else
          out += run == 2 ? pad(date.month(), 2) : QString::number(date.month());
        break;
      case u'd':
        if (run >= 4)
          out += Locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
        else if (run == 3)
          out += Locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
        else
          out += run == 2 ? pad(date.day(), 2) : QString::number(date.day());
        break;
      case u'h': {
        int h = time.hour();
        // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
        if (twelveHours) h = h % 12 == 0 ? 12 : h % 12;
        out += run >= 2 ? pad(h, 2) : QString::number(h);
        break;
      }
      case u'n': out += run >= 2 ? pad(time.minute(), 2) : QString::number(time.minute()); break;
      case u's': out += run >= 2 ? pad(time.second(), 2) : QString::number(time.second()); break;
      case u'z': out += run >= 3 ? pad(time.msec(), 3) : QString::number(time.msec()); break;
      // Separators and letters without a meaning are copied as they stand, the whole run at once.
      default: out += Format.mid(i, run); break;
    }
    // Separators leave the flag alone, so the ":" in "hh:mm" does not break the link between hours
    // and minutes. Any other letter run clears it.
    if (c.isLetter()) afterHour = lc == u'h';
    i += run;
  }
  return out;
}

QString TimeStampText(const QDateTime &Time) {
  static const QDateTime first(QDate(1899, 12, 31), QTime(0, 0));
  static const QDateTime last(QDate(2500, 1, 1), QTime(0, 0));
  // The lower limit is included and the upper one is not. Valid times are written in the form that
  // ReadDateTimeText tries first, so the text can be read back.
  if (!Time.isValid() || Time < first || Time >= last) return _("Invalid timestamp");
  return Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DisplayDateTime(const QDateTime &Time) {
  // Times before the year 2000 are shown as blank, not as an error as in TimeStampText.
  if (!Time.isValid() || Time.date() < QDate(2000, 1, 1)) return {};
  return FormatDateTimeText(DateDisplayFormat + QLatin1Char(' ') + TimeDisplayFormat, Time,
                            ProgramFormatSettings);
}

// The result is meant to be appended to a line: it brings its own " ; " and is empty when there is
// no usable date.
QString DateComment(const QDateTime &Time) {
  if (!Time.isValid() || Time <= EarliestTime()) return {};
  return QStringLiteral(" ; ") + Time.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Bit 0 stands for day 1 of ShortDayNameOf and bit 6 for day 7, so the mask 5 lists days 1 and 3.
// Higher bits are ignored.
QString WeekdaysText(qint32 Mask) {
  QStringList days;
  for (int i = 0; i < 7; ++i)
    if (Mask & (1 << i)) days << ShortDayNameOf(i + 1);
  return days.join(QLatin1Char(','));
}

QString CopiedFilesText(qint32 Copied, qint32 Total, qint64 Size, qint64 TotalSize) {
  QString fmt = _("%u of %u files copied (%s of %s)");
  // As soon as one count exceeds 9999, both switch to the other number format, so they look alike.
  // That format takes floating-point values, hence the casts to double. Translations must keep
  // "%u" literally, or the replacement finds nothing.
  if (Copied > 9999 || Total > 9999) {
    fmt.replace(QLatin1String("%u"), QLatin1String("%.0n"));
    return SafeFormat(fmt,
                      {double(Copied), double(Total), FormatSize(Size), FormatSize(TotalSize)});
  }
  return SafeFormat(fmt, {Copied, Total, FormatSize(Size), FormatSize(TotalSize)});
}

// The form in parentheses starts with a space, so that it can be appended directly to a name.
QString FileCountText(qint32 Count, bool Parenthesised) {
  const QString text = FormatCount(_("No files"), _("1 file"), _("%u files"), Count, true);
  return Parenthesised ? QStringLiteral(" (") + text + QLatin1Char(')') : text;
}

// Each result ends with a space, ready for the noun that follows. The numbers 0 to 3 are separate
// texts that can be translated whole; the suffix rule below serves the others, so 112 gives "112th
// " and 121 gives "121st ".
QString OrdinalText(qint32 N) {
  switch (N) {
    case 0: return _("no ");
    case 1: return _("1st ");
    case 2: return _("2nd ");
    case 3: return _("3rd ");
    default: break;
  }
  // English ordinals: 11th to 13th, else by the last digit (21st, 22nd, 23rd).
  const qint32 lastTwo = qAbs(N) % 100, last = qAbs(N) % 10;
  QString suffix = _("th ");
  if (lastTwo < 11 || lastTwo > 13) {
    if (last == 1) suffix = _("st ");
    if (last == 2) suffix = _("nd ");
    if (last == 3) suffix = _("rd ");
  }
  return QString::number(N) + suffix;
}

// Returns -1, 0 or 1. A text that can't be read sorts before any later time, and two such texts
// count as equal.
qint32 CompareDateTimeText(const QString &A, const QString &B) {
  QDateTime a = ReadDateTimeText(A), b = ReadDateTimeText(B);
  if (!a.isValid()) a = EarliestTime();
  if (!b.isValid()) b = EarliestTime();
  return a < b ? -1 : (b < a ? 1 : 0);
}

QString LogIndent(qint32 Level) {
  return Level == 3 ? QStringLiteral("     -> ") : QStringLiteral("      ");
}

// ---- Command-line options -----------------------------------------------------------------

QString CmdOption(const QString &Name) { return QStringLiteral(" -") + Name; }

// The quotes enclose the whole option and not just its value, so a value with a space still
// arrives as one argument. The space in front stays outside, which lets callers simply join
// options.
QString CmdOptionStr(const QString &Name, const QString &Value) {
  return QLatin1Char(' ') +
         QuoteIfContains(QLatin1Char('-') + Name + QLatin1Char(':') + Value, {QLatin1Char(' ')});
}

QString CmdOptionInt(const QString &Name, qint32 Value) {
  return CmdOptionStr(Name, QString::number(Value));
}

// ---- Lists, tasks and filters ------------------------------------------------------------

QString CommaItemAt(const QString &List, qint32 Pos) {
  // Pos is a character position, such as that of a cursor, and not the number of an item. In
  // "ab,cd,ef" position 4 gives "cd", and a position on a comma gives the item before it.
  // Positions outside the list are moved to its nearest end.
  const qsizetype pos = qBound(qsizetype(0), qsizetype(Pos), List.size());
  // Position 0 is handled apart because lastIndexOf takes -1 as "from the last character" and
  // would find the wrong comma.
  const qsizetype start = pos == 0 ? 0 : List.lastIndexOf(QLatin1Char(','), pos - 1) + 1;
  qsizetype end = List.indexOf(QLatin1Char(','), pos);
  if (end < 0) end = List.size();
  return List.mid(start, end - start);
}

QString TaskKindText(const QString &Tasks) {
  // Only the first task of a comma-separated list decides, and an extension without a case below
  // is described as a backup.
  const QString ext = GetExtWithoutDot(FirstToken(Tasks, QLatin1Char(',')).trimmed()).toLower();
  if (ext == QLatin1String("vfj")) return _("Verify task");
  if (ext == QLatin1String("rsj")) return _("Restore task");
  if (ext == QLatin1String("cuj")) return _("Cleanup task");
  return _("Backup task");
}

QString DefaultZipName() { return QStringLiteral("CV-Zip-%date%"); }

QString FilterText(const TTextFilter &Filter) {
  if (Filter.Mode() == fmOff) return _("All files");
  // A mode other than off and include is described as an exclusion.
  const QString fmt = Filter.Mode() == fmInclude ? _("only %s") : _("all except %s");
  return (Filter.Regular() ? QStringLiteral("RE: ") : QString()) +
         SafeFormat(fmt, {Filter.Filter()});
}

QString ExtListText(const QString &Ext) {
  // An empty text and a lone dot both stand for files without an extension. Otherwise ".txt" and
  // "txt" give the same result.
  if (Ext.isEmpty() || Ext == QLatin1String(".")) return _("<ohne>");
  return Ext.startsWith(QLatin1Char('.')) ? Ext.mid(1) : Ext;
}

// ---- Run and error texts -----------------------------------------------------------------

QString CopyActionText(bool Restore, bool Compressed, bool Encrypted) {
  // The result is still a format text: its three "%s" have to be filled in by the caller.
  const QString pack = Restore ? _("uncompressing") : _("compressing");
  const QString crypt = Restore ? _("decrypting") : _("encrypting");
  QString phrase;
  if (Compressed && Encrypted)
    phrase = pack + QLatin1Char(' ') + _("and") + QLatin1Char(' ') + crypt;
  else if (Compressed)
    phrase = pack;
  else if (Encrypted)
    phrase = crypt;
  else
    phrase = _("copying");
  // Done after the parts are joined, so the translated words can stay in lower case and serve in
  // the middle of a phrase as well.
  if (!phrase.isEmpty()) phrase[0] = phrase.at(0).toUpper();
  return phrase + QLatin1Char(' ') + _("of \"%s\" (%s) to \"%s\"");
}

QString DirErrorText(qint32 ErrorCode) {
  // Both texts keep their "%s" for the caller to fill with the directory.
  if (ErrorCode == 2 || ErrorCode == 3) return _("Directory \"%s\" not found!");
  return _("Error accessing directory: \"%s\"");
}

// Meant for failures only: ecOK has no case here and would read as an unexpected error.
QString ExitCodeText(qint32 Code) {
  QString text;
  switch (Code) {
    case ecTaskNotFound: text = _("Task not found"); break;
    case ecDestination: text = _("Destination path not found"); break;
    case ecSource: text = _("Source directory not found"); break;
    case ecFileErrors: text = _("Errors during backup"); break;
    case ecStopped: text = _("The backup was aborted by the user or due to an error"); break;
    case ecInvalidTask: text = _("Invalid task configuration"); break;
    default: text = _("Unexpected error"); break;
  }
  return text + QLatin1Char('!');
}

namespace {

// 0 success, 1 errors during the backup, 2 a task that could not run, 3
// aborted, 4 anything else.
int ExitCodeRank(qint32 Code) {
  switch (Code) {
    case ecOK: return 0;
    case ecFileErrors: return 1;
    case ecTaskNotFound:
    case ecDestination:
    case ecSource:
    case ecInvalidTask: return 2;
    case ecStopped: return 3;
    default: return 4;
  }
}

}  // namespace

// Compares by severity first, since the numbers of the codes need not follow it: ecStopped wins
// over ecSource, and a code without a rank of its own wins over both. Codes of equal rank are
// decided by the larger number, so the order of A and B does not matter and the results of several
// tasks can be combined one after another.
qint32 WorseExitCode(qint32 A, qint32 B) {
  const int a = ExitCodeRank(A), b = ExitCodeRank(B);
  if (a != b) return a > b ? A : B;
  return qMax(A, B);
}

// ---- Titles and captions --------------------------------------------------------------------

namespace {

// Captions and titles share this name, so both fall back to ProgramName in the same way when the
// version information has no internal name.
QString ProgramNameText() {
  return ProgramVersionInfo.InternalName.isEmpty() ? ProgramName : ProgramVersionInfo.InternalName;
}

}  // namespace

// Only the name of the file is shown, without its folder, and each empty part is left out together
// with its separators.
QString MakeCaption(const QString &Text, const QString &FileName) {
  QString caption = ProgramNameText();
  if (!Text.isEmpty()) caption += QStringLiteral(" - ") + Text;
  if (!FileName.isEmpty())
    caption += QStringLiteral(" [") + QFileInfo(FileName).fileName() + QLatin1Char(']');
  return caption;
}

QString UserNameText() { return _("User name: ") + CurrentUser; }

QString BitnessText() {
  return ProcessIs64Bit ? QStringLiteral(" - 64-bit") : QStringLiteral(" - 32-bit");
}

QString ProgramTitleText(qint32 Parts) {
  QString title = ProgramNameText() + BitnessText();
  // Parts sets how much of the version is shown; with 0 or less the parentheses are left out
  // altogether.
  if (Parts > 0)
    title += QStringLiteral(" (") + ProgramVersionText(Parts, QStringLiteral("0.0.0.0")) +
             QLatin1Char(')');
  return title;
}

QString CopyrightText() {
  return QStringLiteral("\u00A9 ") + ProductYears.trimmed() + QLatin1Char(' ') +
         QStringLiteral("The Corvane authors");
}

QString CopyrightAddressText() { return CopyrightText() + CrLf + _("Corvane project"); }

// ---- Task descriptions ------------------------------------------------------------------------

QString DestModeText(qint32 Mode, qint64 MaxSize) {
  const QString files = _("Separate files"), zip = _("Zip archive(s)");
  QString text;
  const TDestMethod method = TDestMethod(Mode);
  // The prefix comes from SeparateFiles and not from the cases, so methods that share a
  // description, such as PerRootFolder and ZipPerRootFolder, still read differently.
  const QString kind = (SeparateFiles(method) ? files : zip) + QStringLiteral(" - ");
  switch (method) {
    case TDestMethod::PerDrive: text = kind + _("Separate directories for drives"); break;
    case TDestMethod::FullPath: text = kind + _("Full original directory structure"); break;
    case TDestMethod::OneFolder: text = kind + _("One directory without full path"); break;
    case TDestMethod::PerRootFolder:
    case TDestMethod::ZipPerRootFolder: text = kind + _("Separated by root directory"); break;
    case TDestMethod::OneZip: text = kind + _("All files into one zip archive"); break;
    case TDestMethod::ZipPerDriveFolder:
      text = kind + _("Separated by drive and subdirectory");
      break;
    case TDestMethod::ZipPerFolder: text = kind + _("Separated by subdirectory"); break;
    // A method without a description gets the bare kind, without the trailing " - ".
    default: text = SeparateFiles(method) ? files : zip; break;
  }
  // The size limit applies to archives only, and 0 or less means that none is set.
  if (IsZip(method) && MaxSize > 0)
    text += QStringLiteral(" (<= ") + FormatSize(MaxSize) + QLatin1Char(')');
  return text;
}

QString SourceDirsText(const TMemIniFile &TaskFile) {
  const int stated = TaskFile.ReadInteger(QStringLiteral("Global"), QStringLiteral("DirCount"), 0);
  if (stated <= 0) return _("No directory specified!");
  const int count = NumberedSectionCount(TaskFile, QStringLiteral("Dir"), stated);
  QStringList lines;
  qint64 files = 0, bytes = 0;
  for (int i = 0; i < count; ++i) {
    // Section names have at least three digits and start at zero: "Dir000", "Dir001".
    const QString section = QStringLiteral("Dir%1").arg(i, 3, 10, QLatin1Char('0'));
    // A section without the key counts as disabled. Disabled folders are missing from the list and
    // also from the totals.
    if (!TaskFile.ReadBool(section, QStringLiteral("Enabled"), false)) continue;
    // If a volume label is stored for a local folder, it is shown in label form, such as
    // ":Data:/docs".
    QString dir = MakeVolumePath(TaskFile.ReadString(section, QStringLiteral("Source"), QString()),
                                 TaskFile.ReadString(section, QStringLiteral("Volume"), QString()));
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    lines << QStringLiteral("  ") + dir;
    files += TaskFile.ReadInteger(section, QStringLiteral("FileCount"), 0);
    // The byte count is stored as two 32-bit halves. The low half may have been written as a
    // signed number, so the cast turns -1 back into 4294967295. With a high half of 1 the sum is
    // then 4294967296 + 4294967295 = 8589934591.
    const quint32 low = quint32(TaskFile.ReadInt64(section, QStringLiteral("ByteCountL"), 0));
    bytes += TaskFile.ReadInt64(section, QStringLiteral("ByteCountH"), 0) * (qint64(1) << 32) + low;
  }
  QString text = lines.join(CrLf);
  if (!lines.isEmpty()) text += CrLf;
  // The sum is kept in 64 bits and limited to the int range only here, so a very large count shows
  // the maximum instead of wrapping to a negative number. If all folders are disabled, this line
  // is the whole text.
  return text + QStringLiteral("  ") +
         FormatCountWithArg(_("No files"), _("1 file totaling %s"), _("%u files totaling %s"),
                            int(qBound(qint64(0), files, qint64(INT_MAX))), FormatSize(bytes),
                            true);
}

QString BackupModeText(const TMemIniFile &TaskFile) {
  const QString global = QStringLiteral("Global");
  const QString backupMode = _("Backup mode") + QStringLiteral(": ");
  // With ClearDest set, UseArch and ArchBit together choose the name: both mean incremental, only
  // UseArch differential, only ArchBit full, neither update. SyncMode is not read in this case.
  if (TaskFile.ReadBool(global, QStringLiteral("ClearDest"), false)) {
    const bool useArch = TaskFile.ReadBool(global, QStringLiteral("UseArch"), false);
    const bool archBit = TaskFile.ReadBool(global, QStringLiteral("ArchBit"), false);
    if (useArch && archBit) return backupMode + _("Incremental");
    if (useArch) return backupMode + _("Differential");
    if (archBit) return backupMode + _("Full (new)");
    return backupMode + _("Update");
  }
  // Reached only without ClearDest. A missing key or 0 means a plain update with no
  // synchronization.
  const int sync = TaskFile.ReadInteger(global, QStringLiteral("SyncMode"), 0);
  if (sync != 0) {
    QString how;
    switch (sync) {
      case 1: how = _("All files"); break;
      case 2: how = _("Selected files, retain other"); break;
      case 3: how = _("Selected files, delete other"); break;
      default: how = _("Off"); break;
    }
    return _("Update") + QLatin1Char('/') + _("Synchronize") + QStringLiteral(" - ") + how;
  }
  return backupMode + _("Update");
}

QString LogModeText(qint32 Flags) {
  // Flags holds the level in its masked bits and independent options in the others, so the level
  // has to be separated before it is compared.
  const int level = Flags & lmLevelMask;
  QString text = TextOfLevel(level);
  // With logging off the option letters are left out, even if their flags are set.
  if (level == lmOff) return text;
  QString letters;
  if (Flags & lmPrint) letters = QStringLiteral("P");
  // Letters are put in front one after another, which fixes their order. With all flags set, the
  // short level ends as "WEP" and the long one as "SEP". At other levels the warnings flag adds no
  // letter.
  if (Flags & lmErrorSummary) letters.prepend(QLatin1Char('E'));
  if ((Flags & lmWarnings) && level == lmShort) letters.prepend(QLatin1Char('W'));
  if ((Flags & lmWarnings) && level == lmLong) letters.prepend(QLatin1Char('S'));
  if (!letters.isEmpty()) text += QStringLiteral(" (") + letters + QLatin1Char(')');
  return text;
}
