#pragma once

// Preconfigured file-type lists: named type selections the user keeps in the
// program settings and applies to directory entries. A list is a name and a
// directory entry of which only InclMode and the list of that mode are used.
// Also the moves of types between the two lists of an entry.
//
// Settings file: "[Backup]" "FilterCount" (at most 100 read) and the sections
// "Filter0" ... "Filter99" with "Name", "Mode" (0 only the listed types, 1
// all except them; 1 when missing), "Include" and "Exclude" (comma texts;
// only the one of the mode is written).
//
// Type-list file ("*.but", exchanged between users): a UTF-16LE INI file
// with "[Unicode]" (encoding, program, version) and "[Filter]" holding
// "Name", "Mode" and the "Include" or "Exclude" of the mode, as above.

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

// ---- Moving types between the two lists of an entry

// Moves the types whose TExtListData::Index is in Indexes from one list of
// the entry to the end of the other (ToInclude: from Exclude to Include),
// the highest index first, with their counts: ICount/IBytes and
// ECount/EBytes follow, a moved type gets its new row as Index, and the
// rows left behind are numbered again. The row of the type moved last in
// its new list (the lowest index); -1 when nothing moved.
qsizetype MoveTypes(TExtensionList &Entry, QList<qint32> Indexes, bool ToInclude);
// Every type of one list to the other, from the last row to the first; the
// counters of the emptied list become 0.
void MoveAllTypes(TExtensionList &Entry, bool ToInclude);

// ---- Type-list files

// What a type-list file holds; a key that is missing is not set.
struct TTypeListFile {
  QString Name;
  bool HasMode = false;
  TIncludeMode Mode = buExclude;
  bool HasInclude = false, HasExclude = false;
  QString Include, Exclude;  // comma texts
};

// Reads a type-list file; false (with the message) when it cannot be read.
bool ReadTypeListFile(const QString &FileName, TTypeListFile &File, QString *ErrorText = nullptr);
// Writes List afresh as a type-list file (replaced atomically); false with
// the message of the failure.
bool WriteTypeListFile(const QString &FileName, const TPresetTypeList &List,
                       QString *ErrorText = nullptr);
// A new list from a file: its mode ("all except" when missing) and the
// types of the key of that mode.
TPresetTypeList PresetFromTypeListFile(const TTypeListFile &File, const TTimePeriod &NewPeriod);
// An existing list overwritten from a file: the mode from the file (kept
// when missing), the list of that mode from its key; the other list stays.
void OverwritePresetFromFile(TPresetTypeList &Preset, const TTypeListFile &File);
// The row of the list named Name (names compare exactly), -1 when none.
int IndexOfPreset(const QList<TPresetTypeList> &Lists, const QString &Name);
