#pragma once

// The watchdog's settings file "CvWatchdog.ini" in the settings folder
// (window place and size, task folder, interval, the two switches, and the
// entries "Monitor00".."Monitor24" with their pending files), what the
// watchdog reads of the main program's "Corvane.ini", the interval
// controls and the countdown text.

#include <QPoint>
#include <QSize>
#include <QString>

class TWatchdogMonitor;

// The most entries kept across a restart.
constexpr int MaxWatchdogEntries = 25;
constexpr int DefaultInterval = 1800;

struct TWatchdogConfig {
  QPoint Pos{-1, -1};              // "Left", "Top"; -1: the default place
  QSize Size;                      // "Width", "Height" of the client area; empty: the design size
  QString JobDir;                  // where the task selection opens
  int Interval = DefaultInterval;  // seconds; -1: periodic backups off
  bool SysTray = false;            // "Keep running in background"
  bool WriteLog = false;           // "Write log to file"
};

// Reads [Config] and the entries into Monitor (which must be empty): at
// most 25, an entry whose task file is empty or missing is left out; the
// pending names of an entry (only plain names below its folder) go into
// its change list. JobDir keeps its value when the file has none.
void ReadWatchdogSettings(const QString &IniName, TWatchdogConfig &Config,
                          TWatchdogMonitor &Monitor);
// Writes everything (the first 25 entries). Raises EWriteError when the
// file cannot be written.
void SaveWatchdogSettings(const QString &IniName, const TWatchdogConfig &Config,
                          const TWatchdogMonitor &Monitor);

// What the watchdog takes from the main program's settings.
struct TMainProgramSettings {
  QString DriveId;
  QString NoCompress;  // the main program's list, the built-in one and no duplicates
  QString LogDir;      // "ProtDir" when it exists, else the settings folder
  bool ShowNotifications = true;
};
TMainProgramSettings ReadMainProgramSettings(const QString &SettingsDir);

// The interval controls: a unit, its range and step, and a value.
enum TIntervalUnit { iuSeconds = 0, iuMinutes = 1, iuHours = 2 };
struct TIntervalSetting {
  TIntervalUnit Unit = iuMinutes;
  int Value = 10;
  int Min = 1, Max = 360, Step = 1;
  bool operator==(const TIntervalSetting &) const = default;
};
// The controls for an interval in seconds (below 1: periodic backups off,
// shown as 10 minutes): above 7199 s whole hours, above 299 s whole
// minutes, else seconds.
TIntervalSetting IntervalSettingOf(int Seconds);
// The range, step and value a unit gets when it is chosen.
TIntervalSetting IntervalUnitDefaults(TIntervalUnit Unit);
// -1 when periodic backups are off; else Value in seconds.
int IntervalSecondsOf(bool Periodic, TIntervalUnit Unit, int Value);
// "on demand" without periodic backups; else "1 h 1 m", "12 m", "1 m 5 s", "45 s".
QString TimeLeftText(bool Periodic, int Seconds);
