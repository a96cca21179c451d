// FileUtils: conversions between file times, QDateTime, DOS and Unix times,
// and the time stamps of files and folders.

#include "FileUtils.h"

#include "FileStat.h"
#include "PathUtils.h"
#include "SysError.h"

#include <QLocale>
#include <QTimeZone>
#include <cmath>

namespace {

constexpr qint64 TicksPerMs = 10000;
constexpr qint64 MsFrom1601To1970 = 11644473600000LL;
constexpr uint64_t TicksPerDay = 864000000000ULL;

bool ValidTicks(const FILETIME &ft) { return ft.Ticks() < (1ULL << 63); }

// The UTC QDateTime of a file-time count; false beyond the year 9999.
bool TicksToUtc(const FILETIME &ft, QDateTime &dt) {
  if (!ValidTicks(ft)) return false;
  const qint64 ms = qint64(ft.Ticks() / TicksPerMs) - MsFrom1601To1970;
  const QDateTime d = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
  if (!d.isValid() || d.date().year() > 9999) return false;
  dt = d;
  return true;
}

// The file-time count of the wall-clock fields of Dt, read as UTC.
FILETIME FieldsToTicks(const QDate &date, const QTime &time) {
  const QDateTime asUtc(date, time, Qt::UTC);
  return DateTimeToFileTime(asUtc);
}

bool FieldsToDos(const QDate &d, const QTime &t, uint32_t &dos) {
  if (!d.isValid() || !t.isValid() || d.year() < 1980 || d.year() > 2107) return false;
  dos = uint32_t(d.year() - 1980) << 25 | uint32_t(d.month()) << 21 | uint32_t(d.day()) << 16 |
        uint32_t(t.hour()) << 11 | uint32_t(t.minute()) << 5 | uint32_t(t.second() / 2);
  return true;
}

bool DosToFields(int dosTime, QDate &d, QTime &t) {
  const uint32_t dos = uint32_t(dosTime);
  d = QDate(1980 + int(dos >> 25), int(dos >> 21) & 0xF, int(dos >> 16) & 0x1F);
  t = QTime(int(dos >> 11) & 0x1F, int(dos >> 5) & 0x3F, int(dos & 0x1F) * 2);
  return d.isValid() && t.isValid();
}

// Local wall-clock time of a UTC file time, in seconds east of UTC.
int LocalOffsetAt(const QDateTime &utc) { return utc.toLocalTime().offsetFromUtc(); }

}  // namespace

// ---- TFileTimestamps ----------------------------------------------------------

void TFileTimestamps::Reset() { *this = TFileTimestamps{}; }

void TFileTimestamps::SetTimeStamps(const QDateTime &CTime, const QDateTime &MTime) {
  Valid = true;
  CreationTime = LocalDateTimeToFileTime(CTime);
  LastAccessTime = LocalDateTimeToFileTime(MTime);
  LastWriteTime = LastAccessTime;
}

// ---- Conversions ------------------------------------------------------------------

bool TryFileTimeToDateTime(const FILETIME &FileTime, QDateTime &DateTime) {
  if (TicksToUtc(FileTime, DateTime)) return true;
  DateTime = QDateTime::currentDateTimeUtc();
  return false;
}

QDateTime FileTimeToDateTime(const FILETIME &FileTime) {
  QDateTime dt;
  TryFileTimeToDateTime(FileTime, dt);
  return dt;
}

bool TryFileTimeToLocalDateTime(const FILETIME &FileTime, QDateTime &DateTime) {
  QDateTime utc;
  if (!TicksToUtc(FileTime, utc)) return false;
  DateTime = utc.toLocalTime();
  return true;
}

QDateTime FileTimeToLocalDateTime(const FILETIME &FileTime) {
  QDateTime dt;
  if (!TryFileTimeToLocalDateTime(FileTime, dt))
    dt = QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::LocalTime);
  return dt;
}

FILETIME DateTimeToFileTime(const QDateTime &DateTime) {
  if (!DateTime.isValid()) return {};
  const qint64 ms = DateTime.toMSecsSinceEpoch() + MsFrom1601To1970;
  if (ms < 0) return {};
  return FILETIME::FromTicks(uint64_t(ms) * TicksPerMs);
}

FILETIME LocalDateTimeToFileTime(const QDateTime &DateTime) { return DateTimeToFileTime(DateTime); }

FILETIME FileTimeToLocalFileTime(const FILETIME &FileTime) {
  QDateTime utc;
  if (!TicksToUtc(FileTime, utc)) return FileTime;
  const int64_t ticks = int64_t(FileTime.Ticks()) + int64_t(LocalOffsetAt(utc)) * 10000000;
  return ticks < 0 ? FILETIME{} : FILETIME::FromTicks(uint64_t(ticks), FileTime.SubTickNs);
}

FILETIME LocalFileTimeToFileTime(const FILETIME &LocalFileTime) {
  QDateTime fields;
  if (!TicksToUtc(LocalFileTime, fields)) return LocalFileTime;
  const QDateTime local(fields.date(), fields.time(), Qt::LocalTime);
  const int64_t ticks = int64_t(LocalFileTime.Ticks()) - int64_t(local.offsetFromUtc()) * 10000000;
  return ticks < 0 ? FILETIME{} : FILETIME::FromTicks(uint64_t(ticks), LocalFileTime.SubTickNs);
}

QDateTime DosTimeToDateTime(int DosTime) {
  QDate d;
  QTime t;
  if (!DosToFields(DosTime, d, t)) return QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::LocalTime);
  return QDateTime(d, t, Qt::LocalTime);
}

int FileTimeToLocalDosTime(const FILETIME &FileTime) {
  QDateTime local;
  uint32_t dos = 0;
  if (!TryFileTimeToLocalDateTime(FileTime, local) || !FieldsToDos(local.date(), local.time(), dos))
    return -1;
  return int(dos);
}

int FileTimeToDosTime(const FILETIME &FileTime) {
  QDateTime utc;
  uint32_t dos = 0;
  if (!TicksToUtc(FileTime, utc) || !FieldsToDos(utc.date(), utc.time(), dos)) return 0;
  return int(dos);
}

int DateTimeToDosTime(const QDateTime &DateTime) {
  const QDateTime local = DateTime.toLocalTime();
  uint32_t dos = 0;
  return FieldsToDos(local.date(), local.time(), dos) ? int(dos) : 0;
}

qint64 DateTimeToUnixTime(const QDateTime &DateTime) {
  return qint64(std::llround(double(DateTime.toMSecsSinceEpoch()) / 1000.0));
}

QDateTime UnixTimeToDateTime(qint64 Seconds) {
  return QDateTime::fromSecsSinceEpoch(Seconds, Qt::UTC);
}

qint64 DosTimeToUnixTime(int DosTime) {
  QDate d;
  QTime t;
  if (!DosToFields(DosTime, d, t)) return 0;
  // A local time costs a look at the time zone file; the entries of an
  // archive share few hours. Within an hour the offset does not change
  // (zones change it on the hour): each hour is converted once per thread.
  struct THour {
    quint32 Key = 0;
    qint64 Start = 0;
  };
  thread_local THour hours[64];
  const quint32 key = (quint32(DosTime) >> 11) + 1;
  THour &slot = hours[key % 64];
  if (slot.Key != key)
    slot = {key, QDateTime(d, QTime(t.hour(), 0), Qt::LocalTime).toSecsSinceEpoch()};
  return slot.Start + t.minute() * 60 + t.second();
}

qint64 FileTimeToUnixTime(const FILETIME &FileTime) {
  // Every compare of a backup asks this twice per file: the count itself
  // gives what a date made of it would, within the dates there are.
  constexpr qint64 MsFrom1970To10000 = 253402300800000LL;
  if (ValidTicks(FileTime)) {
    const qint64 ms = qint64(FileTime.Ticks() / TicksPerMs) - MsFrom1601To1970;
    if (ms < MsFrom1970To10000) return qint64(std::llround(double(ms) / 1000.0));
  }
  return DateTimeToUnixTime(FileTimeToDateTime(FileTime));
}

FILETIME UnixTimeToFileTime(qint64 Seconds) {
  return DateTimeToFileTime(UnixTimeToDateTime(Seconds));
}

FILETIME NullFileTime() { return {}; }

QString FileTimeToStr(const FILETIME &FileTime) {
  QDateTime utc;
  if (!TicksToUtc(FileTime, utc)) return QStringLiteral("???");
  const QLocale locale;
  return locale.toString(utc.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         utc.time().toString(QStringLiteral("HH:mm:ss"));
}

// ---- Reading time stamps --------------------------------------------------------------
// These read the entry's stat only: the attribute word (an xattr and the
// archive store) is not needed for times.

namespace {

// The entry's stat; with IsDir the folder test of its attributes (a link to
// a folder read as itself counts, as a junction does on Windows).
bool StatEntry(const QString &path, bool followLink, FileStat &st, bool &isDir) {
  if (StatPath(path, followLink, st) != 0) return false;
  isDir = st.IsDir() || (st.IsLink() && st.LinkToDir);
  return true;
}

}  // namespace

FILETIME GetFileLastWriteTime(const QString &Path) {
  FileStat st;
  bool isDir = false;
  return StatEntry(Path, true, st, isDir) ? st.LastWriteTime : FILETIME{};
}

QDateTime GetFileDateTimeUtc(const QString &Path) {
  FileStat st;
  bool isDir = false;
  QDateTime dt;
  if (!StatEntry(Path, true, st, isDir) || !TicksToUtc(st.LastWriteTime, dt)) return {};
  return dt;
}

QDateTime FileDateTime(const QString &Path, bool FollowLink) {
  FileStat st;
  bool isDir = false;
  QDateTime dt;
  if (!StatEntry(Path, FollowLink, st, isDir) || !TryFileTimeToLocalDateTime(st.LastWriteTime, dt))
    return {};
  return dt;
}

bool GetDirDateTime(const QString &Path, QDateTime &DateTime) {
  FileStat st;
  bool isDir = false;
  if (!StatEntry(Path, true, st, isDir) || !isDir) return false;
  return TryFileTimeToLocalDateTime(st.LastWriteTime, DateTime);
}

QDateTime DirDateTime(const QString &Path) {
  QDateTime dt;
  return GetDirDateTime(Path, dt) ? dt : QDateTime();
}

int DirAge(const QString &Path) {
  QDateTime dt;
  if (!GetDirDateTime(Path, dt)) return -1;
  return DateTimeToDosTime(dt);
}

TFileTimestamps FindDataToTimestamps(const Win32FindData &FindData) {
  TFileTimestamps ts;
  ts.Valid = true;
  ts.CreationTime = FindData.ftCreationTime;
  ts.LastAccessTime = FindData.ftLastAccessTime;
  ts.LastWriteTime = FindData.ftLastWriteTime;
  return ts;
}

TFileTimestamps GetTimestamps(const QString &Path, bool IsDir, bool FollowLink) {
  TFileTimestamps ts;
  FileStat st;
  bool isDir = false;
  if (StatEntry(Path, FollowLink, st, isDir) && isDir == IsDir) {
    ts.Valid = true;
    ts.CreationTime = st.CreationTime;
    ts.LastAccessTime = st.LastAccessTime;
    ts.LastWriteTime = st.LastWriteTime;
  }
  return ts;
}

TFileTimestamps GetDirTimestamps(const QString &Path, bool FollowLink) {
  return GetTimestamps(Path, true, FollowLink);
}

// ---- Setting time stamps ----------------------------------------------------------------

namespace {

// With CheckTime: a time that is no valid file time or lies more than a day
// ahead becomes now. Both sides are UTC (Windows compared the local now put
// into a file time without conversion, which set files off by the zone offset).
FILETIME Checked(const FILETIME &ft, const FILETIME &now) {
  // Any count up to a day past now is a valid file time (now lies well
  // before the year 9999).
  if (!ValidTicks(ft) || ft.Ticks() > now.Ticks() + TicksPerDay) return now;
  return ft;
}

// The access and write times SetFileTimestamps gives.
void TimesToSet(const TFileTimestamps &Timestamps, bool CheckTime, FILETIME &Access,
                FILETIME &Write) {
  const FILETIME now = CurrentFileTime();
  Access = Write = now;
  if (Timestamps.Valid) {
    Access = CheckTime ? Checked(Timestamps.LastAccessTime, now) : Timestamps.LastAccessTime;
    Write = CheckTime ? Checked(Timestamps.LastWriteTime, now) : Timestamps.LastWriteTime;
  }
}

}  // namespace

int SetFileTimestamps(const QString &Path, const TFileTimestamps &Timestamps, bool CheckTime,
                      bool AllTimes, bool FollowLink) {
  FILETIME access, write;
  TimesToSet(Timestamps, CheckTime, access, write);
  // The creation time cannot be set on Linux: it is left as the file has it.
  return int(SetFileTimesAt(Path, AllTimes ? &access : nullptr, &write, FollowLink));
}

int SetFileTimestampsFd(int Fd, const TFileTimestamps &Timestamps, bool CheckTime, bool AllTimes) {
  FILETIME access, write;
  TimesToSet(Timestamps, CheckTime, access, write);
  return int(SetFileTimesFd(Fd, AllTimes ? &access : nullptr, &write));
}

int SetFileLastWriteTime(const QString &Path, const FILETIME &FileTime, bool CheckTime) {
  const FILETIME write = CheckTime ? Checked(FileTime, CurrentFileTime()) : FileTime;
  return int(SetFileTimesAt(Path, nullptr, &write, true));
}

int SetLastWriteTime(const QString &Path, const FILETIME &LocalFileTime, bool FollowLink) {
  const FILETIME write = LocalFileTimeToFileTime(LocalFileTime);
  return int(SetFileTimesAt(Path, nullptr, &write, FollowLink));
}

int SetDosFileTime(const QString &Path, int DosTime, bool FollowLink) {
  QDate d;
  QTime t;
  if (!DosToFields(DosTime, d, t)) return WinError::InvalidParameter;
  return SetLastWriteTime(Path, FieldsToTicks(d, t), FollowLink);
}

int SetDosFileTimeFd(int Fd, int DosTime) {
  QDate d;
  QTime t;
  if (!DosToFields(DosTime, d, t)) return WinError::InvalidParameter;
  const FILETIME write = LocalFileTimeToFileTime(FieldsToTicks(d, t));
  return int(SetFileTimesFd(Fd, nullptr, &write));
}

int SetDirLastWriteTime(const QString &Path, const FILETIME &LocalFileTime, bool FollowLink) {
  if (IsRootPath(Path)) return 0;
  return SetLastWriteTime(Path, LocalFileTime, FollowLink);
}
