#pragma once

// The time-stamp file "$TimeStamp.cvu" in a backup destination: when a full
// backup was last made there. Exactly 8 bytes, the run's start time as a
// day number (IEEE 754 double, little-endian: days since 1899-12-30, the
// fraction the time of day, local time); the file's last-write time is the
// same moment. Restore, verify and clean-up skip the file; synchronisation
// never deletes it.

#include <QByteArray>
#include <QDateTime>
#include <QString>

inline constexpr char TimeStampFileName[] = "$TimeStamp.cvu";

// The day number of a local date and time, and back (day number 0, or an
// invalid time, for what does not convert).
double DateTimeToDayNumber(const QDateTime &Local);
QDateTime DayNumberToDateTime(double Days);
// The 8 bytes of the file, and back (invalid for fewer than 8 bytes).
QByteArray TimeStampBytes(const QDateTime &Value);
QDateTime TimeStampFromBytes(const QByteArray &Bytes);

// Writes Dir/"$TimeStamp.cvu"; a file that exists and cannot be deleted
// (read-only) keeps its old value, and nothing is reported.
void WriteTimeStampFile(const QString &Dir, const QDateTime &Value);
// The stored time; invalid when the file is missing or unreadable.
QDateTime ReadTimeStampFile(const QString &Dir);
