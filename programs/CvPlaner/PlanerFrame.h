#pragma once

// The program frame of CvPlaner: its command line, where its settings
// live, and the run of one schedule step named on the command line.
//
// "CvPlaner NAME" runs the due step of the schedule NAME without a window
// and ends: it starts the main program with the step's mode and folder
// ("-mode:", "-backupdir:"), and writes the schedule's progress back only
// when that start succeeded, so that a failed start is tried again by the
// next run. A run is quiet when the schedule is silent or the planner runs
// under a batch logon (a scheduled task): it then reports to the event log
// (source "Corvane", category 2) and shows nothing.
//
// The frame holds what the window shows and edits; an unattended run needs
// no window at all.

#include "PlanerSchedules.h"
#include "PlanerSteps.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>

// The command line: "ini:<file>" (only with a value), "delay:<seconds>"
// (only with a value; not a number gives 5), "interactive", "dark"; every
// other option is kept unchanged for the main program; any other argument
// is the schedule name (the last one counts). Names may be abbreviated.
struct TPlanerOptions {
  bool UseAltIni = false;
  QString Ini;  // the value of "ini:"
  bool HasWait = false;
  int Wait = 5;
  bool IntAct = false;
  bool UseDarkMode = false;
  QStringList OtherOptions;
  QString SchedName;
};
TPlanerOptions ParsePlanerCommandLine(const QStringList &Args);

// Text for a message box whose own text may hold "|" (a schedule name, a
// path): the box would take what stands before it for its caption.
QString BoxText(const QString &Text);

// The event identifiers of the planner's reports.
enum : uint32_t {
  EventStepStarted = 0x40000017,
  EventAlreadyDone = 0x40000018,
  EventWaitFirstDay = 0x40000019,
  EventStartFailed = 0xC0000015,
  EventMainProgramMissing = 0xC0000016,
  EventScheduleMissing = 0xC000001A,
};

class TPlanerFrame {
 public:
  // The start-up: folders, the main program, the settings file (taken over
  // from an older place when missing), the command line, the schedules.
  // Args without the program name.
  void Create(const QStringList &Args);

  // Called once before the window would open. True: the program ends
  // without showing its window (a step ran, or a batch run had nothing to
  // run).
  bool CheckSchedule();
  // Performs one step of the schedule at Index, passing Options on.
  void RunSchedule(int Index, const QStringList &Options);

  // Writes the whole settings file (the window's close); a write error is
  // shown in an error box.
  void SaveSettings();

  // "Mo".."Su" names of the locale: the long or short day name of Weekday
  // (1 Monday .. 7 Sunday).
  static QString LocalDayName(int Weekday, bool Long);

  // ---- State (the window's fields of the same names)
  QString ProgVersName, ProgVersDate;
  QString AppPath, UserPath;
  QString JobDir;   // the folder of backup task files
  QString CvPath;   // the main program; empty when it was not found
  QString IniName;  // the planner's settings file
  TPlanerOptions Options;
  QStringList DefOptions;  // "-hide", "-logmode:1" (and "-ini:" with an own file)
  TPlanerConfig Config;
  TSchedules Schedules;
  bool IsBatch = false;      // runs under a batch logon
  bool EventSource = false;  // event-log entries can be written
  // The day the run counts as today; invalid: the local date at the run.
  QDate Today;

 private:
  bool Quiet(const TSchedTask &Schedule) const { return Schedule.Silent || IsBatch; }
  void Event(uint16_t Type, uint32_t Id, const QStringList &Strings) const;
  void ShowInfo(const QString &Text) const;
  void ShowError(const QString &Text) const;
  bool Confirm(const QString &Text) const;
  // 0; ChildErrorFlag | exit code of a waited-for run; or a Windows error.
  uint32_t StartMainProgram(const QStringList &Arguments, bool WaitForEnd) const;
  // Reports a start of Schedule's step Start with Result.
  void ReportStart(const TSchedTask &Schedule, const TStepStart &Start, uint32_t Result) const;
};
