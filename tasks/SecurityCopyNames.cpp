/*
 * Builds the names of security copies from suffix settings and recognises such names again.
 * Expansion puts file times and the current time into the placeholders of a suffix, while
 * SuffixMask turns the same placeholders into wildcards for RemoveSuffix and IsNotSyncCopy, so a
 * change to one form needs the matching change to the other. MakeBakSuffix packs suffix and
 * retention numbers into one task value and ParseBakSuffix takes it apart. The global
 * ProgramSettings supplies the defaults and is only read here, so the result for an empty suffix
 * can depend on the settings at the time of the call.
 */
#include "SecurityCopyNames.h"

#include "CvUtils.h"
#include "FileUtils.h"
#include "IniFileUtils.h"
#include "PathUtils.h"
#include "StringUtils.h"

namespace {

const QString FDate = QStringLiteral("%fdate%");
const QString BDate = QStringLiteral("%bdate%");
const QString BTime = QStringLiteral("%btime%");

QString Replaced(QString Text, const QString &Placeholder, const QString &Value) {
  return Text.replace(Placeholder, Value, Qt::CaseInsensitive);
}

// The fields of a file time as a date and time, no zone shift; now when the
// file time cannot be turned into one.
QDateTime FileTimeFields(const FILETIME &FileTime, const QDateTime &Now) {
  QDateTime utc;
  if (!TryFileTimeToDateTime(FileTime, utc)) return Now;
  // Rebuilt from the bare date and time fields, the value gets Qt's default local time without any
  // conversion: 14:30 in the file time stays 14:30 in the name.
  return QDateTime(utc.date(), utc.time());
}

QString ExpandRunPlaceholders(const QString &Suffix, const QDateTime &Now) {
  QString s = Replaced(Suffix, BDate, Now.date().toString(QStringLiteral("yyyy-MM-dd")));
  return Replaced(s, BTime, Now.time().toString(QStringLiteral("HH-mm-ss")));
}

QString ExpandAllPlaceholders(const QString &Suffix, const FILETIME &FileTime,
                              const QDateTime &Now) {
  const QString s =
      Replaced(Suffix, FDate, FormatDateTimeText(SecCopyDateFormat, FileTimeFields(FileTime, Now)));
  return ExpandRunPlaceholders(s, Now);
}

// Digits only, at least one.
bool ReadDigits(const QString &Text, int &Value) {
  if (Text.isEmpty()) return false;
  // toInt() alone would also accept a sign or surrounding blanks, so each character is tested
  // first.
  for (QChar c : Text)
    if (!IsDigitChar(c)) return false;
  // Cannot overflow for the calls in DateFromName, which pass at most four digits.
  Value = Text.toInt();
  return true;
}

// A whole number as the run time reads one; Default otherwise.
qint32 NumberOr(const QString &Text, qint32 Default) {
  int n = 0;
  return TryStrToInt(Text, n) ? n : Default;
}

}  // namespace

// A "%" decides even when a "#" stands before it. "bak-%bdate%" and "bak-#" both give "bak-",
// while "%fdate%" gives an empty text, which HasSuffix and RemoveSuffix treat as nothing to look
// for.
QString SuffixBase(const QString &Suffix) {
  qsizetype cut = Suffix.indexOf(u'%');
  if (cut < 0) cut = Suffix.indexOf(u'#');
  return cut < 0 ? Suffix : Suffix.left(cut);
}

QString SuffixMask(const QString &Suffix) {
  QString s = Replaced(Suffix, FDate, SecCopyDateMask);
  s = Replaced(s, BDate, QStringLiteral("\?\?\?\?-\?\?-\?\?"));
  return Replaced(s, BTime, QStringLiteral("\?\?-\?\?-\?\?"));
}

bool HasSuffix(const QString &Name, const QString &Suffix, bool WithoutExt) {
  const QString base = SuffixBase(Suffix);
  if (base.isEmpty()) return false;
  const QString name = WithoutExt ? RemoveFileExtension(Name) : Name;
  // Only the start of a component is compared, which is looser than RemoveSuffix: with "bak" the
  // name "x.bak2.txt" passes here, but RemoveSuffix leaves it unchanged.
  return name.contains(u'.' + base, Qt::CaseInsensitive);
}

QString RemoveSuffix(const QString &Name, const QString &Suffix) {
  // Only a whole dot-component that has the form of the suffix goes, so that
  // a name which merely contains the fixed part ("a.bakery.txt" with "bak")
  // keeps it; without a fixed part nothing tells a suffix from any other
  // component, and the name stays as it is.
  if (SuffixBase(Suffix).isEmpty()) return Name;
  QString mask = SuffixMask(Suffix);
  // The version mark (and whatever an older setting wrote after it) is the
  // two-digit version number.
  const qsizetype hash = mask.indexOf(u'#');
  if (hash >= 0) mask = mask.left(hash) + QStringLiteral("??");
  // A suffix that holds dots spans that many more components.
  const qsizetype parts = mask.count(u'.') + 1;
  // Each dot is tried as a start from the left, and the first match wins. With the suffix
  // "old.bak" (two parts) and "a.old.bak.txt", start is 1 and end moves to 5 and then 9, so
  // "old.bak" is compared and "a.txt" remains.
  for (qsizetype start = Name.indexOf(u'.'); start >= 0; start = Name.indexOf(u'.', start + 1)) {
    qsizetype end = start;
    for (qsizetype i = 0; i < parts && end >= 0; ++i) end = Name.indexOf(u'.', end + 1);
    // No further dot means that the component reaches to the end of the name, as in "report.bak".
    if (end < 0) end = Name.size();
    const QStringView component = QStringView(Name).mid(start + 1, end - start - 1);
    if (!MatchesWildcard(mask, component)) continue;
    if (hash >= 0 && !(IsDigitChar(component.at(component.size() - 1)) &&
                       IsDigitChar(component.at(component.size() - 2))))
      continue;
    // A name that is nothing but the suffix (".bak") is no copy of a file.
    const QString rest = Name.left(start) + Name.mid(end);
    return rest.isEmpty() ? Name : rest;
  }
  return Name;
}

bool IsValidSecCopyText(const QString &Text) {
  return IsValidFileName(Text) && !Text.contains(QStringLiteral(".."));
}

void InitBakSecSettings(TSecSettings &Settings) {
  InitBakSecSettings(Settings, ProgramSettings.SecCopySettings);
}

void InitSyncSecSettings(TSecSettings &Settings) {
  InitSyncSecSettings(Settings, ProgramSettings.SecCopySettings);
}

// Selection is not touched, so a caller that reuses a record must reset it. Directory prefix and
// suffix stay in separate fields here, whereas ReadSecSettingsFromTask joins them in DirPrefix.
void InitBakSecSettings(TSecSettings &Settings, const TCvSecCopySettings &p) {
  Settings.DirMode = sdNone;
  Settings.DirPrefix = p.BakPrefix;
  Settings.DirSuffix = p.BakSuffix;
  Settings.FileSuffix = p.BakSuffix;
  Settings.MaxHist = 1;
  Settings.MinHist = 1;
  Settings.AgeInWeeks = 0;
}

void InitSyncSecSettings(TSecSettings &Settings, const TCvSecCopySettings &p) {
  Settings.DirMode = sdNone;
  Settings.DirPrefix = p.SyncPrefix;
  // Emptied explicitly, so that a record filled by InitBakSecSettings before does not keep its
  // directory suffix.
  Settings.DirSuffix.clear();
  Settings.FileSuffix = p.SyncSuffix;
  Settings.MaxHist = 1;
  Settings.MinHist = 1;
  Settings.AgeInWeeks = 0;
}

// Numbers equal to the values that ParseBakSuffix presets are left out: "bak" with 1, 1 and 0
// stays "bak". MinHist is written only together with an age.
QString MakeBakSuffix(const QString &FileSuffix, qint32 MaxHist, qint32 MinHist,
                      qint32 AgeInWeeks) {
  QString s = FileSuffix;
  if (MaxHist >= 2) s += QString::number(MaxHist);
  if (AgeInWeeks > 0) s += u'/' + QString::number(AgeInWeeks) + u'/' + QString::number(MinHist);
  return s;
}

// The defaults are set first, so that every way out leaves usable numbers. In "bak-#12/4/2" the
// mark is at 4, the count reads 12, the separators are at 7 and 9, and the result is age 4,
// MinHist 2 and Value "bak-#".
void ParseBakSuffix(QString &Value, qint32 &MaxHist, qint32 &MinHist, qint32 &AgeInWeeks) {
  MaxHist = 1;
  MinHist = 1;
  AgeInWeeks = 0;
  const qsizetype hash = Value.indexOf(u'#');
  if (hash >= 0) {
    qsizetype i = hash + 1;
    if (i < Value.size() && Value[i] >= u'1' && Value[i] <= u'9') {
      MaxHist = Value[i].unicode() - u'0';
      ++i;
      if (i < Value.size() && IsDigitChar(Value[i])) {
        MaxHist = MaxHist * 10 + (Value[i].unicode() - u'0');
        ++i;
      }
      // The character after the count is the first separator whatever it
      // is, as long as it is not below "/" (older files wrote other ones).
      if (i < Value.size() && Value[i] >= u'/') {
        const qsizetype second = Value.indexOf(u'/', i + 1);
        if (second >= 0) {
          AgeInWeeks = NumberOr(Value.mid(i + 1, second - i - 1), 0);
          if (second + 1 < Value.size()) MinHist = NumberOr(Value.mid(second + 1), 1);
        }
      }
    }
    // The mark itself stays, since it belongs to the file suffix; only the numbers behind it go.
    Value.truncate(hash + 1);
    return;
  }
  const qsizetype slash = Value.indexOf(u'/');
  if (slash >= 0) {
    const qsizetype second = Value.indexOf(u'/', slash + 1);
    // The age needs both slashes: "bak/4/2" gives 4, "bak/4" leaves 0. Either way Value is cut to
    // "bak", and MinHist keeps its 1.
    if (second >= 0) AgeInWeeks = NumberOr(Value.mid(slash + 1, second - slash - 1), 0);
    Value.truncate(slash);
  }
}

QString ExpandBakSuffix(const QString &Suffix) {
  // One reading of the clock serves both placeholders, so date and time cannot fall on different
  // sides of midnight.
  return ExpandBakSuffixAt(Suffix, QDateTime::currentDateTime());
}

QString ExpandBakSuffixAt(const QString &Suffix, const QDateTime &Now) {
  if (Suffix.isEmpty()) return ProgramSettings.SecCopySettings.BakSuffix;
  return ExpandRunPlaceholders(Suffix, Now);
}

QString ExpandBakFileSuffix(const QString &Suffix, const FILETIME &FileTime) {
  return ExpandBakFileSuffixAt(Suffix, FileTime, QDateTime::currentDateTime());
}

QString ExpandBakFileSuffixAt(const QString &Suffix, const FILETIME &FileTime,
                              const QDateTime &Now) {
  if (Suffix.isEmpty()) return ProgramSettings.SecCopySettings.BakSuffix;
  return ExpandAllPlaceholders(Suffix, FileTime, Now);
}

QString ExpandSyncDirSuffix(const QString &Suffix, const FILETIME &DirTime) {
  return ExpandSyncDirSuffixAt(Suffix, DirTime, QDateTime::currentDateTime());
}

QString ExpandSyncDirSuffixAt(const QString &Suffix, const FILETIME &DirTime,
                              const QDateTime &Now) {
  // Leaving before the "-" is added keeps a stray dash off the directory name.
  if (Suffix.isEmpty()) return {};
  return u'-' + ExpandAllPlaceholders(Suffix, DirTime, Now);
}

QString ExpandFtpSyncDirSuffix(const QString &Suffix) {
  return ExpandFtpSyncDirSuffixAt(Suffix, QDateTime::currentDateTime());
}

QString ExpandFtpSyncDirSuffixAt(const QString &Suffix, const QDateTime &Now) {
  if (Suffix.isEmpty()) return {};
  // There is no file time to insert here, so a "%fdate%" in the suffix stays as text.
  return u'-' + ExpandRunPlaceholders(Suffix, Now);
}

QString SyncSuffixMask(const QString &Suffix) {
  // Without this default IsNotSyncCopy would look for an empty component between two dots.
  if (Suffix.isEmpty()) return ProgramSettings.SecCopySettings.SyncSuffix;
  return SuffixMask(Suffix);
}

QString ExpandSyncFileSuffix(const QString &Suffix, const FILETIME &FileTime) {
  return ExpandSyncFileSuffixAt(Suffix, FileTime, QDateTime::currentDateTime());
}

QString ExpandSyncFileSuffixAt(const QString &Suffix, const FILETIME &FileTime,
                               const QDateTime &Now) {
  if (Suffix.isEmpty()) return {};
  return u'.' + ExpandAllPlaceholders(Suffix, FileTime, Now);
}

QString MakeSyncCopyName(const QString &Name, const QString &Suffix, const FILETIME &FileTime) {
  return MakeSyncCopyNameAt(Name, Suffix, FileTime, QDateTime::currentDateTime());
}

QString MakeSyncCopyNameAt(const QString &Name, const QString &Suffix, const FILETIME &FileTime,
                           const QDateTime &Now) {
  // The "+" only chooses the place and never reaches the name. A lone "+" expands to nothing, and
  // Name comes back unchanged.
  if (Suffix.startsWith(u'+')) return Name + ExpandSyncFileSuffixAt(Suffix.mid(1), FileTime, Now);
  return InsertBeforeExtension(Name, ExpandSyncFileSuffixAt(Suffix, FileTime, Now));
}

bool IsNotSyncCopy(const QString &Name, const QString &Suffix, bool Zip, bool GZip,
                   bool Encrypted) {
  // The packing's extension comes last in such names, so it must be part of the mask: "+old" with
  // Zip gives "*.old.zip". The flags are tested in this order, and Zip wins when several are set.
  if (Suffix.startsWith(u'+')) {
    QString mask = QStringLiteral("*.") + SyncSuffixMask(Suffix.mid(1));
    if (Zip)
      mask += QStringLiteral(".zip");
    else if (GZip)
      mask += QStringLiteral(".gz*");
    else if (Encrypted)
      mask += QStringLiteral(".enc");
    return !MatchesWildcard(mask, Name);
  }
  const QString m = u'.' + SyncSuffixMask(Suffix);
  const QString ext = GetExtWithoutDot(Name);
  // An empty extension can mean no dot at all or a dot at the very end; only the second counts as
  // having one.
  const bool hasExt = !ext.isEmpty() || Name.endsWith(u'.');
  if (hasExt && MatchesWildcard(m, u'.' + ext)) return false;
  // Finds the mark in front of an extension, as in "report.sync.txt". The open end also covers a
  // packing extension behind it, so the three flags are not needed here.
  return !MatchesWildcard(u'*' + m + QStringLiteral(".*"), Name);
}

bool DateFromName(const QString &Name, qint32 Position, QDate &Date) {
  Date = QDate();
  const qsizetype i = qsizetype(Position) - 1;
  // The whole form takes ten characters: in "a2024-05-01" Position 2 gives i = 1, and 1 + 10 just
  // fits the length of 11. The two characters between the parts are not looked at.
  if (Position < 1 || i + 10 > Name.size()) return false;
  int year = 0, month = 0, day = 0;
  if (!ReadDigits(Name.mid(i, 4), year) || !ReadDigits(Name.mid(i + 5, 2), month) ||
      !ReadDigits(Name.mid(i + 8, 2), day))
    return false;
  const QDate d(year, month, day);
  // Digits alone do not make a date: month 13 or 30 February ends here, with Date still invalid.
  if (!d.isValid()) return false;
  Date = d;
  return true;
}

bool UnixDateFromName(const QString &Name, qint32 Position, quint32 &Seconds) {
  Seconds = 0;
  QDate date;
  if (!DateFromName(Name, Position, date)) return false;
  const qint64 secs = QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
  // Dates before 1970 give negative seconds (1969-12-31 gives -86400), and those after early 2106
  // exceed 32 bits; both are refused instead of wrapping round.
  if (secs < 0 || secs > qint64(UINT32_MAX)) return false;
  Seconds = quint32(secs);
  return true;
}

QString UsableBakSuffix(const QString &Suffix, qint32 DirMode) {
  // With any other DirMode an empty suffix passes through unchanged.
  return Suffix.isEmpty() && DirMode == sdNone ? ProgramSettings.SecCopySettings.BakSuffix : Suffix;
}

void ReadSecSettingsFromTask(const TMemIniFile &TaskFile, TSecSettings &BakSec,
                             TSecSettings &SyncSec) {
  const TCvSecCopySettings &p = ProgramSettings.SecCopySettings;
  const QString global = QStringLiteral("Global");
  for (TSecSettings *s : {&BakSec, &SyncSec}) {
    s->DirMode = sdNone;
    s->Selection = TSecSelections();
  }
  BakSec.DirPrefix =
      TaskFile.ReadString(global, QStringLiteral("BakPrefix"), p.BakPrefix) + p.BakSuffix;
  QString suffix = TaskFile.ReadString(global, QStringLiteral("BakSuffix"), p.BakSuffix);
  // The masks read nothing after the version mark, so the count may stay.
  if (const qsizetype slash = suffix.indexOf(u'/'); slash >= 0)
    suffix.truncate(slash);
  else if (const qsizetype hash = suffix.indexOf(u'#'); hash >= 0)
    suffix.truncate(hash + 1);
  // The stored "BakSecMode" only decides whether an empty suffix is replaced; BakSec.DirMode
  // itself stays sdNone.
  BakSec.FileSuffix =
      UsableBakSuffix(suffix, TaskFile.ReadInteger(global, QStringLiteral("BakSecMode"), sdNone));
  SyncSec.DirPrefix =
      TaskFile.ReadString(global, QStringLiteral("SyncPrefix"), p.SyncPrefix) + p.SyncSuffix;
  SyncSec.FileSuffix = TaskFile.ReadString(global, QStringLiteral("SyncSuffix"), p.SyncSuffix);
}
