/*
 * Converts a date and time to a day count and its eight raw bytes, and stores these in a file
 * whose last-write time is the same moment. Reading runs the steps backwards. Failures are not
 * reported: a failed read gives an invalid time, a failed write just returns.
 */
#include "TimeStampFile.h"

#include "FileUtils.h"
#include "LongPathFileUtils.h"
#include "PathUtils.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

const QDate DayZero(1899, 12, 30);
constexpr double MsecsPerDay = 86400000.0;

}  // namespace

double DateTimeToDayNumber(const QDateTime &Local) {
  if (!Local.isValid()) return 0;
  const QDateTime t = Local.toLocalTime();
  return double(DayZero.daysTo(t.date())) + double(t.time().msecsSinceStartOfDay()) / MsecsPerDay;
}

QDateTime DayNumberToDateTime(double Days) {
  // An invalid time was turned into 0, so 0 becomes an invalid time again; the bound keeps the
  // cast to qint64 in range.
  if (!std::isfinite(Days) || Days == 0 || std::fabs(Days) > 3e6) return {};
  // Rounding down keeps the fraction from being negative: -1.25 gives day -2 and 0.75, which is
  // 1899-12-28 18:00.
  const double whole = std::floor(Days);
  const qint64 msecs = qRound64((Days - whole) * MsecsPerDay);
  return QDateTime(DayZero.addDays(qint64(whole)), QTime(0, 0)).addMSecs(msecs);
}

QByteArray TimeStampBytes(const QDateTime &Value) {
  const double days = DateTimeToDayNumber(Value);
  quint64 bits;
  std::memcpy(&bits, &days, sizeof bits);
  QByteArray bytes(8, '\0');
  qToLittleEndian(bits, bytes.data());
  return bytes;
}

void WriteTimeStampFile(const QString &Dir, const QDateTime &Value) {
  const QString path = AddTrailingDelimiter(Dir) + QLatin1String(TimeStampFileName);
  if (FileExistsXL(path, false) && !TryDeleteFileXL(path, false)) return;
  QFile file(MakeXlPath(path));
  // NewOnly fails on an existing file, hence the deletion before it.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
  const QByteArray bytes = TimeStampBytes(Value);
  const bool ok = file.write(bytes) == bytes.size();
  file.close();
  if (!ok) {
    DeleteFileXL(path, true);
    return;
  }
  // Set after the close, as writing changes this time.
  SetFileLastWriteTime(path, DateTimeToFileTime(Value), false);
}

QDateTime ReadTimeStampFile(const QString &Dir) {
  QFile file(MakeXlPath(AddTrailingDelimiter(Dir) + QLatin1String(TimeStampFileName)));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return TimeStampFromBytes(file.read(8));
}

QDateTime TimeStampFromBytes(const QByteArray &Bytes) {
  if (Bytes.size() < 8) return {};
  const quint64 bits = qFromLittleEndian<quint64>(Bytes.constData());
  double days;
  std::memcpy(&days, &bits, sizeof days);
  return DayNumberToDateTime(days);
}
