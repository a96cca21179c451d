/*
 * Converts file times and compares size texts for device copies, with a fixed fallback for values
 * that cannot be read.
 */
#include "DeviceCopyUtils.h"

#include "FileUtils.h"
#include "NumberUtils.h"

QDateTime GetFileDataCreationTime(const TFileData &AFileData) {
  return FileTimeToLocalDateTime(AFileData.TimeStamps.CreationTime);
}

QDateTime GetFileDateTimeUtcOrZero(const QString &Path) {
  const QDateTime time = GetFileDateTimeUtc(Path);
  if (time.isValid()) return time;
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

int CompareSizeTexts(const QString &A, const QString &B) {
  // The decimal separator of the format settings.
  qint64 a = 0, b = 0;
  if (!TryStrToSize(A, a)) a = 0;
  if (!TryStrToSize(B, b)) b = 0;
  // Compared, not subtracted: a qint64 difference may not fit an int.
  return a < b ? -1 : (a > b ? 1 : 0);
}
