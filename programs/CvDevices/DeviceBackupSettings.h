#pragma once

// The settings of a device backup: where the copies go, when an existing
// copy is replaced, how files are packed, and which files are taken (name
// filter and time slot). The window edits them, task files and the
// program's settings file keep them, the backup run and the
// synchronisation read them.

#include "TextFilter.h"
#include "TimeSlot.h"

#include <QDate>
#include <QString>
#include <QStringList>

class TMemIniFile;

// The overwrite rule, as the item index of its radio group (stored).
enum TOverwriteRule : qint32 {
  orOlder = 0,  // "existing files when older"
  orAll = 1,    // "all existing files"
  orNone = 2    // "no existing files"
};

// The types not to compress that a new window and "Reset" start from.
QStringList DefaultNoCompTypes();
// A list of types not to compress as the program keeps it: sorted and
// without duplicates, both regardless of letter case; empty entries dropped.
QStringList NormalizedTypes(const QStringList &Types);

// The time slot of a new window: all files; 7 days, 06:00, from twelve
// months before Today up to Today for the other modes.
TTimePeriod DeviceDefaultTimePeriod(const QDate &Today);

// Whether a file with the time stamp FileTime (any time zone) lies in the
// slot, as the device backup tests it: the modes "All" to "Older than" by
// the local date and time; any other mode takes nothing. Today is the
// local date the folder's backup started on.
bool InTimeSlot(const TTimePeriod &Period, const QDateTime &FileTime, const QDate &Today);

struct TDeviceBackupSettings {
  TDeviceBackupSettings();

  QString Destination;  // may hold the device placeholders
  TOverwriteRule Overwrite = orOlder;
  bool ArchiveBit = false;   // "Set archive bit" on every copy
  bool Compress = false;     // "Compress files"
  bool ZipCompress = false;  // "as zip" (only together with Compress)
  QStringList NoComp;        // types not to compress (NormalizedTypes)
  TTextFilter Filter;        // a file filter, case ignored
  TTimePeriod TmPeriod;

  // Whether a file of that name is compressed: "Compress files" and its
  // extension not among the types not to compress ("<ohne>" stands for
  // names without extension).
  bool Compresses(const QString &Name) const;
  // The name of the backup copy of a file: ".zip" appended with "as zip",
  // else ".gz" when the file is compressed, else the name itself.
  QString CopyName(const QString &Name) const;
  // The other way round, for a name found in the backup folder: with
  // "Compress files", ".gz" and ".gze" (any case) are taken off and the
  // copy counts as compressed; else with "as zip" ".zip" is taken off and
  // it counts as compressed and zipped. Any other name stays.
  QString DeviceNameOfCopy(const QString &BackupName, bool &Compressed, bool &Zipped) const;

  // The destination folder with the device placeholders replaced for the
  // device DeviceName (made safe as one path component) on Date.
  QString ExpandedDestination(const QString &DeviceName, const QDate &Date) const;
};

// The keys of a task file and of the settings file, without the
// destination: [Config] "Overwrite", "ArchBit", "Compress",
// "CompressAsZip", "NoCompTypes"; [FileFilter] "Regular", "FilterMode",
// "Filter"; [TimeSlot] "TimeMode", "Days", "DayTime", "DateFrom",
// "DateTo"; in this order.
void WriteCopySettings(TMemIniFile &Ini, const TDeviceBackupSettings &Settings);
// Reads what WriteCopySettings writes into Settings. A key that is missing
// leaves its value (the time slot, the filter text) or gives its default
// (the flags, the rule); "#" empties the types not to compress, an empty
// text keeps them; an invalid filter text is ignored and a mask filter "*"
// (or "*.*") is switched off; a time slot mode out of 0 to 6 reads as "All",
// and a time or date that cannot be read sets the mode to "All" and
// leaves the values not read yet as they were.
void ReadCopySettings(const TMemIniFile &Ini, TDeviceBackupSettings &Settings);
