#pragma once

// Small helpers of the device program's copies.

#include "ExtFileUtils.h"

#include <QDateTime>
#include <QString>

// The creation time of the record's time stamps as a local date-time;
// 1980-01-01 00:00 when it cannot be converted.
QDateTime GetFileDataCreationTime(const TFileData &AFileData);

// The last-write time of a backup copy in UTC; 1899-12-30 00:00 UTC (day
// number 0, older than any device file) when it cannot be read.
QDateTime GetFileDateTimeUtcOrZero(const QString &Path);

// Compares two size texts ("1.5 MB", "1500 kB", "42") as byte counts with
// the decimal separator of the format settings; a text that cannot be read
// counts as 0. -1, 0 or 1.
int CompareSizeTexts(const QString &A, const QString &B);
