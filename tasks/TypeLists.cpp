#include "TypeLists.h"

#include "IniFileUtils.h"

namespace {

const QString BackupSection = QStringLiteral("Backup");
const QString CountKey = QStringLiteral("FilterCount");

QString FilterSection(int Index) { return QStringLiteral("Filter") + QString::number(Index); }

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
