#include "TypeLists.h"

#include "BackupTaskFile.h"
#include "IniFileUtils.h"
#include "StringUtils.h"
#include "Translation.h"

#include <algorithm>

namespace {

const QString BackupSection = QStringLiteral("Backup");
const QString CountKey = QStringLiteral("FilterCount");

QString FilterSection(int Index) { return QStringLiteral("Filter") + QString::number(Index); }

const QString FileSection = QStringLiteral("Filter");
const QString NameKey = QStringLiteral("Name");
const QString ModeKey = QStringLiteral("Mode");
const QString IncludeKey = QStringLiteral("Include");
const QString ExcludeKey = QStringLiteral("Exclude");

// Moves row Row of From to the end of To with its counts, numbers the rows
// of From behind it again and keeps the counters of the entry: Selected
// (ICount/IBytes) belongs to Include, Excluded (ECount/EBytes) to Exclude.
qsizetype MoveTypeRow(TExtensionList &Entry, qsizetype Row, bool ToInclude) {
  TTypeList &from = ToInclude ? Entry.Exclude : Entry.Include;
  TTypeList &to = ToInclude ? Entry.Include : Entry.Exclude;
  const TTypeList::Row moved = from[Row];
  qsizetype target = to.IndexOf(moved.Type);
  if (target < 0) {
    target = to.Add(moved.Type, moved.Data.FileCount, moved.Data.SizeCount);
  } else {
    // Listed twice (a hand-edited task file): the counts join.
    to[target].Data.FileCount += moved.Data.FileCount;
    to[target].Data.SizeCount += moved.Data.SizeCount;
  }
  const qint32 files = moved.Data.FileCount;
  const qint64 bytes = moved.Data.SizeCount;
  if (ToInclude) {
    Entry.ICount += files;
    Entry.IBytes += bytes;
    Entry.ECount -= files;
    Entry.EBytes -= bytes;
  } else {
    Entry.ECount += files;
    Entry.EBytes += bytes;
    Entry.ICount -= files;
    Entry.IBytes -= bytes;
  }
  from.Delete(Row);
  for (qsizetype r = Row; r < from.Count(); ++r) from[r].Data.Index = qint32(r);
  return target;
}

qsizetype RowOfIndex(const TTypeList &List, qint32 Index) {
  for (qsizetype r = 0; r < List.Count(); ++r)
    if (List[r].Data.Index == Index) return r;
  return -1;
}

}  // namespace

QList<TPresetTypeList> ReadPresetTypeLists(const TMemIniFile &Ini, const TTimePeriod &NewPeriod) {
  QList<TPresetTypeList> lists;
  const int count = qBound(0, Ini.ReadInteger(BackupSection, CountKey, 0), MaxPresetTypeLists);
  for (int n = 0; n < count; ++n) {
    const QString section = FilterSection(n);
    const QString name = Ini.ReadString(section, QStringLiteral("Name"), QString());
    if (name.isEmpty()) continue;
    TPresetTypeList preset{name, TExtensionList(NewPeriod, sdmNormal)};
    preset.List.InclMode =
        Ini.ReadInteger(section, QStringLiteral("Mode"), 1) == 0 ? buInclude : buExclude;
    preset.List.Include.SetCommaText(Ini.ReadString(section, QStringLiteral("Include"), QString()));
    preset.List.Exclude.SetCommaText(Ini.ReadString(section, QStringLiteral("Exclude"), QString()));
    lists.append(preset);
  }
  return lists;
}

void WritePresetTypeLists(TMemIniFile &Ini, const QList<TPresetTypeList> &Lists) {
  Ini.WriteInteger(BackupSection, CountKey, int(Lists.size()));
  for (int n = 0; n < MaxPresetTypeLists; ++n) {
    const QString section = FilterSection(n);
    Ini.EraseSection(section);
    if (n >= Lists.size()) continue;
    const TExtensionList &list = Lists.at(n).List;
    Ini.WriteString(section, QStringLiteral("Name"), Lists.at(n).Name);
    const bool include = list.InclMode == buInclude;
    Ini.WriteInteger(section, QStringLiteral("Mode"), include ? 0 : 1);
    if (include)
      Ini.WriteString(section, QStringLiteral("Include"), list.Include.ToCommaText());
    else
      Ini.WriteString(section, QStringLiteral("Exclude"), list.Exclude.ToCommaText());
  }
}

// ---- Moving types -------------------------------------------------------------------

qsizetype MoveTypes(TExtensionList &Entry, QList<qint32> Indexes, bool ToInclude) {
  std::sort(Indexes.begin(), Indexes.end());
  Indexes.erase(std::unique(Indexes.begin(), Indexes.end()), Indexes.end());
  qsizetype last = -1;
  // From the highest index down, so that the rows still to move keep theirs.
  for (auto it = Indexes.crbegin(); it != Indexes.crend(); ++it) {
    const qsizetype row = RowOfIndex(ToInclude ? Entry.Exclude : Entry.Include, *it);
    if (row >= 0) last = MoveTypeRow(Entry, row, ToInclude);
  }
  return last;
}

void MoveAllTypes(TExtensionList &Entry, bool ToInclude) {
  TTypeList &from = ToInclude ? Entry.Exclude : Entry.Include;
  while (!from.IsEmpty()) MoveTypeRow(Entry, from.Count() - 1, ToInclude);
  if (ToInclude) {
    Entry.ECount = 0;
    Entry.EBytes = 0;
  } else {
    Entry.ICount = 0;
    Entry.IBytes = 0;
  }
}

// ---- Type-list files ----------------------------------------------------------------

bool ReadTypeListFile(const QString &FileName, TTypeListFile &File, QString *ErrorText) {
  File = TTypeListFile();
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FileName);
    File.Name = ini.ReadString(FileSection, NameKey, QString());
    File.HasMode = ini.ValueExists(FileSection, ModeKey);
    File.Mode = ini.ReadInteger(FileSection, ModeKey, 1) == 0 ? buInclude : buExclude;
    File.HasInclude = ini.ValueExists(FileSection, IncludeKey);
    File.Include = ini.ReadString(FileSection, IncludeKey, QString());
    File.HasExclude = ini.ValueExists(FileSection, ExcludeKey);
    File.Exclude = ini.ReadString(FileSection, ExcludeKey, QString());
  } catch (const Exception &e) {
    if (ErrorText) *ErrorText = e.Message();
    return false;
  }
  return true;
}

bool WriteTypeListFile(const QString &FileName, const TPresetTypeList &List, QString *ErrorText) {
  try {
    TUnicodeIniFile ini(FileName, true, true);
    ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Corvane"));
    ini.WriteProgramInfo(QStringLiteral("Version"), ProgramFileVersion());
    ini.WriteString(FileSection, NameKey, List.Name);
    const bool include = List.List.InclMode == buInclude;
    ini.WriteInteger(FileSection, ModeKey, include ? 0 : 1);
    if (include)
      ini.WriteString(FileSection, IncludeKey, List.List.Include.ToCommaText());
    else
      ini.WriteString(FileSection, ExcludeKey, List.List.Exclude.ToCommaText());
    ini.UpdateFile();
  } catch (const Exception &e) {
    if (ErrorText) *ErrorText = e.Message();
    return false;
  }
  return true;
}

TPresetTypeList PresetFromTypeListFile(const TTypeListFile &File, const TTimePeriod &NewPeriod) {
  TPresetTypeList preset{File.Name, TExtensionList(NewPeriod, sdmNormal)};
  preset.List.InclMode = File.HasMode ? File.Mode : buExclude;
  if (preset.List.InclMode == buInclude)
    preset.List.Include.SetCommaText(File.Include);
  else
    preset.List.Exclude.SetCommaText(File.Exclude);
  return preset;
}

void OverwritePresetFromFile(TPresetTypeList &Preset, const TTypeListFile &File) {
  if (File.HasMode) Preset.List.InclMode = File.Mode;
  if (Preset.List.InclMode == buInclude)
    Preset.List.Include.SetCommaText(File.Include);
  else
    Preset.List.Exclude.SetCommaText(File.Exclude);
}

int IndexOfPreset(const QList<TPresetTypeList> &Lists, const QString &Name) {
  for (int i = 0; i < Lists.size(); ++i)
    if (Lists.at(i).Name == Name) return i;
  return -1;
}
