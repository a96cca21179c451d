/*
 * Decides from a file's name and the settings whether it is packed and what its copy is called,
 * and stores those settings in an ini file. CopyName and DeviceNameOfCopy are the two directions
 * of one naming rule: a change to one needs the matching change in the other, or the
 * synchronisation no longer finds the device file of a copy. WriteCopySettings and
 * ReadCopySettings are tied together by their section and key names in the same way. While
 * reading, ReadFilter and ReadTimeSlot end an unusable value in a fallback, not in an error for
 * the caller.
 */
#include "DeviceBackupSettings.h"

#include "CvUtils.h"
#include "DeviceLocalNames.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "PlaceHolders.h"

#include <QLocale>
#include <algorithm>

namespace {

const QString Config = QStringLiteral("Config");
const QString FileFilter = QStringLiteral("FileFilter");
const QString TimeSlot = QStringLiteral("TimeSlot");

// What the list editor writes for an empty type.
bool IsNoExtensionEntry(const QString &Type) {
  // Both spellings have to be accepted: the fixed one and whatever ExtListText gives for an empty
  // type.
  return Type == QLatin1String("<ohne>") || Type == ExtListText(QString());
}

// An empty list is written as "#" because ReadCopySettings takes an empty text as "keep the
// current list"; without the mark a cleared list would come back filled.
QString TypesText(const QStringList &Types) {
  return Types.isEmpty() ? QStringLiteral("#") : Types.join(QLatin1Char(','));
}

}  // namespace

// The list is returned without passing through NormalizedTypes, so a new type must be lower case
// and put in at its sorted place.
QStringList DefaultNoCompTypes() {
  return QStringLiteral(
             "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,"
             "ods,odt,otp,ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx")
      .split(QLatin1Char(','));
}

// The stable sort keeps entries that differ only in case in their given order, and unique then
// keeps the first of them. "ZIP, gz,,zip" split at the commas gives ZIP, gz, zip after trimming,
// then gz, ZIP, zip sorted, and finally gz, ZIP. The sort must use the same case rule as unique,
// which compares neighbours only.
QStringList NormalizedTypes(const QStringList &Types) {
  QStringList list;
  for (const QString &type : Types) {
    const QString t = type.trimmed();
    if (!t.isEmpty()) list << t;
  }
  std::stable_sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  list.erase(std::unique(list.begin(), list.end(),
                         [](const QString &a, const QString &b) {
                           return a.compare(b, Qt::CaseInsensitive) == 0;
                         }),
             list.end());
  return list;
}

TTimePeriod DeviceDefaultTimePeriod(const QDate &Today) {
  TTimePeriod p = DefaultTimePeriod(Today);
  p.Days = 7;
  // Where the month is too short addMonths takes its last day: 29 February 2024 gives 28 February
  // 2023.
  p.Dat1 = Today.addMonths(-12);
  return p;
}

// The range test comes first, so a mode beyond tmPrevDays is refused before TimeInPeriod sees it.
// The stamp is turned into local time because Today is a local date; near midnight a UTC stamp
// could otherwise count for the wrong day.
bool InTimeSlot(const TTimePeriod &Period, const QDateTime &FileTime, const QDate &Today) {
  if (Period.Mode < tmAll || Period.Mode > tmPrevDays) return false;
  return TimeInPeriod(Period, FileTime.toLocalTime(), Today, QDateTime());
}

TDeviceBackupSettings::TDeviceBackupSettings()
    : NoComp(DefaultNoCompTypes()),
      Filter(true, true),
      TmPeriod(DeviceDefaultTimePeriod(QDate::currentDate())) {
  // The dates of the time slot are fixed when the object is built; one that lives past midnight
  // keeps them.
  Filter.SetFilter(Filter.MatchAll());
}

bool TDeviceBackupSettings::Compresses(const QString &Name) const {
  if (!Compress) return false;
  const QString ext = GetExtWithoutDot(Name);
  // A name without extension is compared only with the entries that stand for "no extension". With
  // "jpg" in the list "photo.JPG" is not compressed, while "notes.txt" is.
  return std::none_of(NoComp.begin(), NoComp.end(), [&ext](const QString &Type) {
    return ext.isEmpty() ? IsNoExtensionEntry(Type) : Type.compare(ext, Qt::CaseInsensitive) == 0;
  });
}

QString TDeviceBackupSettings::CopyName(const QString &Name) const {
  // "As zip" packs every file, so the types not to compress have no say in the name: "a.jpg"
  // becomes "a.jpg.zip". With gzip the same file stays "a.jpg" and "a.txt" becomes "a.txt.gz".
  if (Compress && ZipCompress) return Name + QStringLiteral(".zip");
  return Compresses(Name) ? Name + QStringLiteral(".gz") : Name;
}

// The name alone cannot tell a packed copy from a device file that already ended in ".gz": a plain
// copy "old.gz" gives "old" here. A caller that looks for the device file must therefore try the
// unchanged name too.
QString TDeviceBackupSettings::DeviceNameOfCopy(const QString &BackupName, bool &Compressed,
                                                bool &Zipped) const {
  Compressed = Zipped = false;
  if (!Compress) return BackupName;
  const QString ext = GetExtWithoutDot(BackupName);
  const bool gz = ext.compare(QLatin1String("gz"), Qt::CaseInsensitive) == 0 ||
                  ext.compare(QLatin1String("gze"), Qt::CaseInsensitive) == 0;
  const bool zip =
      !gz && ZipCompress && ext.compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0;
  if (!gz && !zip) return BackupName;
  Compressed = true;
  Zipped = zip;
  // The extra 1 is the dot: "notes.txt.gz" has 12 characters, less 2 and 1 leaves the 9 of
  // "notes.txt".
  return BackupName.left(BackupName.size() - ext.size() - 1);
}

QString TDeviceBackupSettings::ExpandedDestination(const QString &DeviceName,
                                                   const QDate &Date) const {
  return ExpandDevicePlaceholders(Destination, LocalFileName(DeviceName), Date, QLocale());
}

void WriteCopySettings(TMemIniFile &Ini, const TDeviceBackupSettings &Settings) {
  Ini.WriteInteger(Config, QStringLiteral("Overwrite"), Settings.Overwrite);
  Ini.WriteBool(Config, QStringLiteral("ArchBit"), Settings.ArchiveBit);
  Ini.WriteBool(Config, QStringLiteral("Compress"), Settings.Compress);
  // Written as false while Compress is off, the same condition that ReadCopySettings applies.
  Ini.WriteBool(Config, QStringLiteral("CompressAsZip"), Settings.Compress && Settings.ZipCompress);
  Ini.WriteString(Config, QStringLiteral("NoCompTypes"), TypesText(Settings.NoComp));
  Ini.WriteBool(FileFilter, QStringLiteral("Regular"), Settings.Filter.Regular());
  Ini.WriteInteger(FileFilter, QStringLiteral("FilterMode"), Settings.Filter.Mode());
  Ini.WriteString(FileFilter, QStringLiteral("Filter"), Settings.Filter.Filter());
  const TTimePeriod &p = Settings.TmPeriod;
  Ini.WriteInteger(TimeSlot, QStringLiteral("TimeMode"), p.Mode);
  Ini.WriteInteger(TimeSlot, QStringLiteral("Days"), p.Days);
  Ini.WriteTime(TimeSlot, QStringLiteral("DayTime"), p.DayTime);
  Ini.WriteDate(TimeSlot, QStringLiteral("DateFrom"), p.Dat1);
  Ini.WriteDate(TimeSlot, QStringLiteral("DateTo"), p.Dat2);
}

namespace {

void ReadFilter(const TMemIniFile &Ini, TTextFilter &Filter) {
  // The kind of filter is set before any text, because the text is checked as a mask or as a
  // regular expression accordingly.
  Filter.SetRegular(Ini.ReadBool(FileFilter, QStringLiteral("Regular"), false));
  Filter.SetMode(EnumInRange(Ini.ReadInteger(FileFilter, QStringLiteral("FilterMode"), fmOff),
                             fmExclude, fmOff));
  QString text = Ini.ReadString(FileFilter, QStringLiteral("Filter"), Filter.MatchAll());
  if (!Filter.Regular() && text == QLatin1String("*.*")) text = QStringLiteral("*");
  const QString before = Filter.Filter();
  try {
    Filter.SetFilter(text);
  } catch (const EFilterError &) {
    // The text that was shown before stays.
    try {
      // The old text may fail as well, since the kind of filter has just changed: "*.txt" is a
      // good mask but no valid regular expression. Match-all is the last resort.
      Filter.SetFilter(before);
    } catch (const EFilterError &) {
      Filter.SetFilter(Filter.MatchAll());
    }
  }
  // A mask that takes every name is no filter (a file filter keeps "*" as
  // "*.*").
  if (!Filter.Regular() &&
      (Filter.Filter() == QLatin1String("*") || Filter.Filter() == QLatin1String("*.*")))
    Filter.SetMode(fmOff);
}

// The time slot; false (mode "All") at the first value that cannot be read.
bool ReadTimeSlot(const TMemIniFile &Ini, TTimePeriod &Period) {
  Period.Days = Ini.ReadInteger(TimeSlot, QStringLiteral("Days"), Period.Days);
  const int mode = Ini.ReadInteger(TimeSlot, QStringLiteral("TimeMode"), Period.Mode);
  // The number is checked before the cast, so Period never holds a mode outside tmAll to
  // tmPrevDays from a file.
  Period.Mode = mode >= tmAll && mode <= tmPrevDays ? TTimeMode(mode) : tmAll;
  // ValueExists separates a missing key, which keeps the value, from an unreadable one, which ends
  // the reading.
  if (Ini.ValueExists(TimeSlot, QStringLiteral("DayTime"))) {
    const QTime t = Ini.ReadTime(TimeSlot, QStringLiteral("DayTime"), QTime());
    if (!t.isValid()) return false;
    Period.DayTime = t;
  }
  // Each key is paired with a pointer to its field, so a date goes into Period as soon as it is
  // read. With a good "DateFrom" and an unreadable "DateTo", Dat1 is already new, Dat2 is old and
  // the result is false.
  for (const auto &[key, date] : {std::pair{QStringLiteral("DateFrom"), &Period.Dat1},
                                  std::pair{QStringLiteral("DateTo"), &Period.Dat2}}) {
    if (!Ini.ValueExists(TimeSlot, key)) continue;
    const QDate d = Ini.ReadDate(TimeSlot, key, QDate());
    if (!d.isValid()) return false;
    *date = d;
  }
  return true;
}

}  // namespace

void ReadCopySettings(const TMemIniFile &Ini, TDeviceBackupSettings &Settings) {
  Settings.Overwrite =
      EnumInRange(Ini.ReadInteger(Config, QStringLiteral("Overwrite"), orOlder), orNone, orOlder);
  Settings.ArchiveBit = Ini.ReadBool(Config, QStringLiteral("ArchBit"), false);
  Settings.Compress = Ini.ReadBool(Config, QStringLiteral("Compress"), false);
  Settings.ZipCompress =
      Settings.Compress && Ini.ReadBool(Config, QStringLiteral("CompressAsZip"), false);
  // A missing key and an empty text look alike here and keep the list. A text of commas only is
  // not empty, but NormalizedTypes drops all its parts and the list ends up empty.
  const QString types = Ini.ReadString(Config, QStringLiteral("NoCompTypes"), QString()).trimmed();
  if (types == QLatin1String("#"))
    Settings.NoComp.clear();
  else if (!types.isEmpty())
    Settings.NoComp = NormalizedTypes(types.split(QLatin1Char(',')));
  ReadFilter(Ini, Settings.Filter);
  // The mode may already have been set from the file when a later value fails, so it has to be
  // overridden here.
  if (!ReadTimeSlot(Ini, Settings.TmPeriod)) Settings.TmPeriod.Mode = tmAll;
}
