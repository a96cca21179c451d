/*
 * Loads and stores the watchdog's own settings, picks a few values out of the main program's
 * settings, and converts an interval between plain seconds and the unit and value shown in the
 * window. Reading and saving go through the same section and key names, so a key changed on one
 * side must be changed on the other. The interval functions touch no file: IntervalSettingOf turns
 * stored seconds into control values and IntervalSecondsOf turns them back, with rounding and
 * limits applied only on the way to the controls.
 */
#include "WatchdogSettings.h"

#include "WatchdogMonitor.h"

#include "CvUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "NumberUtils.h"
#include "PathUtils.h"
#include "Translation.h"
#include "WinApiUtils.h"

#include <QFileInfo>

namespace {

const QString Config = QStringLiteral("Config");

QString MonitorSection(int Index) { return QStringLiteral("Monitor") + IntToStrZero(Index, 2); }

}  // namespace

void ReadWatchdogSettings(const QString &IniName, TWatchdogConfig &Config_,
                          TWatchdogMonitor &Monitor) {
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(IniName);
  Config_.Pos = QPoint(ini.ReadInteger(Config, QStringLiteral("Left"), -1),
                       ini.ReadInteger(Config, QStringLiteral("Top"), -1));
  // Unless both numbers are above 0, Size stays an invalid QSize, which the window tests with
  // isValid() before it resizes.
  const int w = ini.ReadInteger(Config, QStringLiteral("Width"), 0);
  const int h = ini.ReadInteger(Config, QStringLiteral("Height"), 0);
  Config_.Size = w > 0 && h > 0 ? QSize(w, h) : QSize();
  Config_.JobDir = ini.ReadString(Config, QStringLiteral("JobDir"), Config_.JobDir);
  Config_.Interval = ini.ReadInteger(Config, QStringLiteral("Interval"), DefaultInterval);
  Config_.SysTray = ini.ReadBool(Config, QStringLiteral("SysTray"), false);
  Config_.WriteLog = ini.ReadBool(Config, QStringLiteral("WriteLog"), false);
  // A count above 25 is cut to 25; a missing or negative one gives no entries at all.
  const int count = qMin(ini.ReadInteger(Config, QStringLiteral("Count"), 0), MaxWatchdogEntries);
  for (int i = 0; i < count; ++i) {
    const QString section = MonitorSection(i);
    const QString task = ini.ReadString(section, QStringLiteral("BackupTask"), QString());
    // Later entries move up in place of a skipped one. The next save numbers them without the gap,
    // so the skipped entry is then gone from the file for good.
    if (task.isEmpty() || !QFileInfo::exists(task)) continue;
    TMonTask *entry =
        Monitor.AddTask(task, ini.ReadString(section, QStringLiteral("Directory"), QString()));
    entry->RetainBak = qBound(0, ini.ReadInteger(section, QStringLiteral("RetainBak"), 0), 9);
    // Saving writes true just for mtEnabled, so an entry that was mtInvalid comes back as
    // mtDisabled.
    entry->MonStatus =
        ini.ReadBool(section, QStringLiteral("Enabled"), true) ? mtEnabled : mtDisabled;
    QStringList names;
    const int files = ini.ReadInteger(section, QStringLiteral("Count"), 0);
    for (int n = 0; n < files; ++n) {
      const QString name =
          ini.ReadString(section, QStringLiteral("File") + IntToStrZero(n, 3), QString());
      if (!name.isEmpty()) names << name;
    }
    entry->AddPendingNames(names);
  }
  // The pending names went straight into the single entries, so the total is counted once the last
  // entry is filled.
  Monitor.RecountFiles();
}

void SaveWatchdogSettings(const QString &IniName, const TWatchdogConfig &Config_,
                          const TWatchdogMonitor &Monitor) {
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(IniName, false);
  ini.EraseSection(QStringLiteral("Global"));
  ini.WriteProgramInfo(QStringLiteral("Program"), ProgramVersionInfo.InternalName.isEmpty()
                                                      ? ProgramName
                                                      : ProgramVersionInfo.InternalName);
  ini.WriteProgramInfo(QStringLiteral("Version"), ProgramVersionInfo.Version);
  ini.WriteInteger(Config, QStringLiteral("Top"), Config_.Pos.y());
  ini.WriteInteger(Config, QStringLiteral("Left"), Config_.Pos.x());
  if (!Config_.Size.isEmpty()) {
    ini.WriteInteger(Config, QStringLiteral("Height"), Config_.Size.height());
    ini.WriteInteger(Config, QStringLiteral("Width"), Config_.Size.width());
  }
  ini.WriteString(Config, QStringLiteral("JobDir"), Config_.JobDir);
  ini.WriteInteger(Config, QStringLiteral("Interval"), Config_.Interval);
  ini.WriteBool(Config, QStringLiteral("SysTray"), Config_.SysTray);
  ini.WriteBool(Config, QStringLiteral("WriteLog"), Config_.WriteLog);
  const int count = qMin(Monitor.TaskCount(), MaxWatchdogEntries);
  ini.WriteInteger(Config, QStringLiteral("Count"), count);
  // Runs over all 25 sections, not just the used ones: with 3 entries, "Monitor03" to "Monitor24"
  // are erased, or removed entries would linger. Erasing a used section first also drops surplus
  // "File" keys when its list has become shorter.
  for (int i = 0; i < MaxWatchdogEntries; ++i) {
    const QString section = MonitorSection(i);
    ini.EraseSection(section);
    if (i >= count) continue;
    const TMonTask *entry = Monitor.Task(i);
    ini.WriteString(section, QStringLiteral("BackupTask"), entry->BuTask);
    ini.WriteString(section, QStringLiteral("Directory"), entry->Dir);
    ini.WriteInteger(section, QStringLiteral("RetainBak"), entry->RetainBak);
    ini.WriteBool(section, QStringLiteral("Enabled"), entry->MonStatus == mtEnabled);
    const QStringList &names = entry->FileList.Items();
    ini.WriteInteger(section, QStringLiteral("Count"), int(names.size()));
    for (int n = 0; n < names.size(); ++n)
      ini.WriteString(section, QStringLiteral("File") + IntToStrZero(n, 3), names[n]);
  }
  ini.UpdateFile();
}

// Every field gets its default first, so a settings folder without "Corvane.ini" still gives a
// complete result. The built-in NoCompress list goes in before the user's, which adds to it and
// cannot replace it.
TMainProgramSettings ReadMainProgramSettings(const QString &SettingsDir) {
  TMainProgramSettings s;
  s.DriveId = DefaultDriveId();
  TMatchList noCompress;
  noCompress.AddCommaText(DefaultNoCompress);
  s.LogDir = SettingsDir;
  const QString name = AddTrailingDelimiter(SettingsDir) + QStringLiteral("Corvane.ini");
  if (QFileInfo::exists(name)) {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(name);
    s.DriveId = ini.ReadString(Config, QStringLiteral("DriveId"), s.DriveId);
    noCompress.AddCommaText(ini.ReadString(Config, QStringLiteral("NoCompress"), QString()));
    const QString logDir = ini.ReadString(Config, QStringLiteral("ProtDir"), QString());
    // A log folder that still holds a placeholder or is relative is not
    // taken, as the main program does not take it: the log stays here.
    if (!logDir.isEmpty() && UnusableFolderText(logDir).isEmpty() && QFileInfo(logDir).isDir())
      s.LogDir = logDir;
    s.ShowNotifications = ini.ReadBool(Config, QStringLiteral("ShowNotifications"), true);
  }
  s.NoCompress = noCompress.CommaText();
  return s;
}

// The values stand in the order unit, value, minimum, maximum, step. Seconds end at 295 because
// IntervalSettingOf shows 300 and more as minutes. Minutes are handled after the switch, so a
// value outside the enum gets them too.
TIntervalSetting IntervalUnitDefaults(TIntervalUnit Unit) {
  switch (Unit) {
    case iuSeconds: return {iuSeconds, 30, 5, 295, 5};
    case iuHours: return {iuHours, 1, 1, 12, 1};
    case iuMinutes: break;
  }
  return {iuMinutes, 10, 1, 360, 1};
}

// Rounds down before it picks the unit: 7300 becomes 7200 and shows as 2 hours, 5400 shows as 90
// minutes, 400 becomes 360 and shows as 6 minutes. Below 300 nothing is rounded, yet 120 still
// shows as 2 minutes, being a multiple of 60.
TIntervalSetting IntervalSettingOf(int Seconds) {
  if (Seconds < 1) return IntervalUnitDefaults(iuMinutes);
  int s = Seconds;
  if (s > 7199)
    s = s / 3600 * 3600;
  else if (s > 299)
    s = s / 60 * 60;
  TIntervalSetting setting;
  // Hours are tested first, since a multiple of 3600 is also one of 60: 3600 shows as 1 hour, not
  // as 60 minutes.
  if (s % 3600 == 0) {
    setting = IntervalUnitDefaults(iuHours);
    setting.Value = s / 3600;
  } else if (s % 60 != 0) {
    setting = IntervalUnitDefaults(iuSeconds);
    setting.Value = s;
  } else {
    setting = IntervalUnitDefaults(iuMinutes);
    setting.Value = s / 60;
  }
  // The limits can shift the interval: 3 s becomes 5 s, 299 s becomes 295 s, and 50000 s, rounded
  // to 13 hours, becomes 12.
  setting.Value = qBound(setting.Min, setting.Value, setting.Max);
  return setting;
}

int IntervalSecondsOf(bool Periodic, TIntervalUnit Unit, int Value) {
  if (!Periodic) return -1;
  switch (Unit) {
    case iuSeconds: return Value;
    case iuMinutes: return Value * 60;
    case iuHours: return Value * 3600;
  }
  return Value;
}

// The smaller unit is dropped from 10 minutes up to an hour: 3660 gives "1 h 1 m", 725 gives "12
// m", 65 gives "1 m 5 s". A negative time shows as "0 s".
QString TimeLeftText(bool Periodic, int T) {
  if (!Periodic) return _("on demand");
  if (T >= 3600) return QStringLiteral("%1 h %2 m").arg(T / 3600).arg(T % 3600 / 60);
  if (T >= 600) return QStringLiteral("%1 m").arg(T / 60);
  if (T >= 60) return QStringLiteral("%1 m %2 s").arg(T / 60).arg(T % 60);
  return QStringLiteral("%1 s").arg(qMax(T, 0));
}
