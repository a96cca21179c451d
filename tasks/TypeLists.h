#pragma once

// Preconfigured file-type lists: named type selections the user keeps in the
// program settings and applies to directory entries. A list is a name and a
// directory entry of which only InclMode and the list of that mode are used.
//
// Settings file: "[Backup]" "FilterCount" (at most 100 read) and the sections
// "Filter0" ... "Filter99" with "Name", "Mode" (0 only the listed types, 1
// all except them; 1 when missing), "Include" and "Exclude" (comma texts;
// only the one of the mode is written).

#include "BackupTask.h"

#include <QList>
#include <QString>

class TMemIniFile;

struct TPresetTypeList {
  QString Name;
  TExtensionList List;
};

inline constexpr int MaxPresetTypeLists = 100;

// The lists of the settings file; sections without a name are skipped. The
// entries start from NewPeriod in normal mode; every type gets its row
// number as index.
QList<TPresetTypeList> ReadPresetTypeLists(const TMemIniFile &Ini, const TTimePeriod &NewPeriod);
// Writes "FilterCount" and erases the sections "Filter0" to "Filter99",
// then writes the first hundred lists again.
void WritePresetTypeLists(TMemIniFile &Ini, const QList<TPresetTypeList> &Lists);
