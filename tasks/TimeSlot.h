#pragma once

// Time slots: which files a backup takes by the age of one of their time
// stamps. Every directory entry of a backup task carries one; the command
// line can give one that replaces them all for a run, or ask for one at the
// start of the run. The dialog that edits a slot belongs to the scheduling
// widgets; the record and its test live here, below everything that uses
// them (task model, engine, scheduling, device backups).

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>

// Kinds of slots; the ordinals are stored in task files ("TimeMode").
enum TTimeMode : qint32 {
  tmAll,       // every file
  tmNewer,     // "All since": on or after Dat1
  tmOlder,     // "All before": before Dat2
  tmSpan,      // "Time period": Dat1 to Dat2, both days whole
  tmToday,     // "Today from": today from DayTime on
  tmLastDays,  // "Not older than" Days days
  tmPrevDays,  // "Older than" Days days
  tmUpdate,    // changed since the task's last backup (command line only)
  tmOff,       // no slot: the command line gave none
  tmError,     // the command line gave an unreadable one: no file passes
  tmPrompt     // ask the user at the start of the run
};

// Which time stamp of a file is tested; stored as "UseCreationTime".
enum TTimeRef : qint32 { trModify, trCreate, trBoth };

struct TTimePeriod {
  TTimeMode Mode = tmAll;
  TTimeRef TmRef = trModify;
  qint32 Days = 1;  // for tmLastDays and tmPrevDays
  QTime DayTime;    // for tmToday
  QDate Dat1;       // first day, for tmNewer and tmSpan
  QDate Dat2;       // last day, for tmOlder and tmSpan

  friend bool operator==(const TTimePeriod &, const TTimePeriod &) = default;
};

// The slot a new directory entry starts from: all files, last-write time,
// the four years up to Today, 06:00.
TTimePeriod DefaultTimePeriod(const QDate &Today);

// Whether one time stamp T (local time) lies in the slot. Today is the date
// the scan or run started; LastBackup the time of the task's last backup
// (invalid when unknown: tmUpdate then passes every file). tmOff, tmError
// and tmPrompt pass nothing.
bool TimeInPeriod(const TTimePeriod &Period, const QDateTime &T, const QDate &Today,
                  const QDateTime &LastBackup);

// The test of a file by the slot's TmRef: the last-write time, the creation
// time, or (trBoth) the last-write time and, failing that, the creation time.
bool FileInPeriod(const TTimePeriod &Period, const QDateTime &WriteTime,
                  const QDateTime &CreationTime, const QDate &Today, const QDateTime &LastBackup);
