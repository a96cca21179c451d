/*
 * Carries a start of the planner from the command line to one launched backup step. Create settles
 * the folders, the settings file, the options and the schedule list in an order where later parts
 * build on earlier ones, so it has to run first. CheckSchedule then looks up the named schedule
 * and hands its position to RunSchedule, which plans the step, starts the main program and stores
 * the progress. What happened is reported to the event log, a message box or stderr, depending on
 * who can read it.
 */
#include "PlanerFrame.h"

#include "CompanionUtils.h"
#include "CvUtils.h"
#include "DialogRecord.h"
#include "EventLog.h"
#include "ExtSysUtils.h"
#include "IniFileUtils.h"
#include "InitProg.h"
#include "PathUtils.h"
#include "PlaceHolders.h"
#include "PlanerOptions.h"
#include "ProgramRun.h"
#include "ShowMessageDlg.h"
#include "StringUtils.h"
#include "Translation.h"
#include "WinApiUtils.h"
#include "WinExecute.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

#include <cstdio>

namespace {

const QString kEventSource = QStringLiteral("Corvane");
constexpr uint16_t kEventCategory = 2;
constexpr uint32_t ErrorFileNotFound = 2;
const QString kMainExe = QStringLiteral("Corvane");

// "Schedule: %s\r\nBackup task: %s" of the reports.
QString ScheduleLines(const TSchedTask &Schedule) {
  return SafeFormat(_("Schedule: %s\r\nBackup task: %s"), {Schedule.SName, Schedule.Task});
}

// Nobody can answer a box: the offscreen platform of a run without display
// whose boxes are not recorded.
bool NobodyToAsk() {
  // Recorded boxes count as answerable, so they take the normal way even on the offscreen
  // platform.
  return !DialogRecorded() && QGuiApplication::platformName() == QLatin1String("offscreen");
}

}  // namespace

QString BoxText(const QString &Text) { return QLatin1Char('|') + Text; }

// ---- Command line ----------------------------------------------------------------------

TPlanerOptions ParsePlanerCommandLine(const QStringList &Args) {
  TPlanerOptions o;
  // With "-ini:my.ini -hide Daily" the loop sets Ini to my.ini, keeps "-hide" in OtherOptions and
  // takes Daily as the schedule name.
  for (const QString &arg : Args) {
    QString name;
    if (!IsCommandLineOption(arg, &name)) {
      o.SchedName = arg;
      continue;
    }
    QString value;
    switch (MatchOptionTable<TPlanerOption>(name, PlanerOptions(), &value)) {
      case TPlanerOption::Ini:
        o.UseAltIni = true;
        o.Ini = value;
        break;
      case TPlanerOption::Delay: {
        bool ok = false;
        // toInt also fails on an empty text and on numbers beyond the range of int, so "delay:abc"
        // and "delay:99999999999" both give 5, while "delay:0" stays 0.
        const int seconds = value.trimmed().toInt(&ok);
        o.HasWait = true;
        o.Wait = ok ? seconds : 5;
        break;
      }
      case TPlanerOption::Interactive: o.IntAct = true; break;
      case TPlanerOption::Dark: o.UseDarkMode = true; break;
      // The main program's options go on to it.
      case TPlanerOption::None: o.OtherOptions << arg; break;
    }
  }
  return o;
}

// ---- Start-up ---------------------------------------------------------------------------

void TPlanerFrame::Create(const QStringList &Args) {
  InitVersionTitle(QStringLiteral("CvPlaner"), QStringLiteral(" - Vers. 3.11"), QString(), 3,
                   ProgVersName, ProgVersDate);
  GetDefaultFolders(AppPath, UserPath);
  JobDir = UserPath + QStringLiteral("Corvane/");
  IsBatch = IsBatchLogon(GetCurrentUserName());
  EventSource = EventSourceExists(kEventSource);
  CvPath = LocateMainProgram();

  const QString settingsDir = AddTrailingDelimiter(
      ForceDirOrDefault(GetRegistryIniPath(AppPath), AddTrailingDelimiter(AppPath)));
  // The settings file is named after the running executable, so a copy of the program called
  // Planer2 keeps its own Planer2.ini.
  const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  IniName = settingsDir + (exeName.isEmpty() ? QStringLiteral("CvPlaner") : exeName) +
            QStringLiteral(".ini");
  // Only the default file is taken over: one named on the command line is
  // the caller's own.
  if (!TakeOverSettingsFile(IniName)) TakeOverPreviousSettings(UserAppDataDir(), IniName);

  Options = ParsePlanerCommandLine(Args);
  if (Options.UseAltIni)
    IniName = CompleteFileName(AddTrailingDelimiter(AppPath), ReplacePathPlaceholders(Options.Ini),
                               QStringLiteral("ini"));

  // The default folder goes in before the read because ReadSchedules leaves Config.JobDir alone
  // when the file has no entry; the result is then copied back to the frame.
  Config.JobDir = JobDir;
  Schedules = ReadSchedules(IniName, Config);
  JobDir = Config.JobDir;

  // Needs the final IniName, so it has to come after the "ini:" option was applied.
  DefOptions = QStringList{QStringLiteral("-hide"), QStringLiteral("-logmode:1")};
  if (Options.UseAltIni) DefOptions << QStringLiteral("-ini:") + IniName;
}

void TPlanerFrame::SaveSettings() {
  // The frame's JobDir is the current one; Config only carries it to and from the file.
  Config.JobDir = JobDir;
  try {
    SaveSchedules(IniName, Config, Schedules);
  } catch (const Exception &e) {
    ShowError(e.Message());
  }
}

QString TPlanerFrame::LocalDayName(int Weekday, bool Long) {
  // QLocale counts the days the same way, 1 for Monday to 7 for Sunday, so the number passes
  // unchanged; anything else gives an empty name.
  if (Weekday < 1 || Weekday > 7) return {};
  return QLocale().dayName(Weekday, Long ? QLocale::LongFormat : QLocale::ShortFormat);
}

// ---- Reports ----------------------------------------------------------------------------

void TPlanerFrame::Event(uint16_t Type, uint32_t Id, const QStringList &Strings) const {
  // Without a source nobody reads the entries: a quiet run then reports nothing.
  if (EventSource) WriteEventLog(kEventSource, Type, kEventCategory, Id, Strings);
}

void TPlanerFrame::ShowInfo(const QString &Text) const {
  // On stderr the line breaks become spaces, so that one report stays one line.
  if (NobodyToAsk()) {
    std::fprintf(stderr, "CvPlaner: %s\n",
                 qPrintable(QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
    return;
  }
  ShowInfoMsg(BoxText(Text), Options.Wait);
}

void TPlanerFrame::ShowError(const QString &Text) const {
  if (NobodyToAsk()) {
    std::fprintf(stderr, "CvPlaner: %s\n",
                 qPrintable(QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
    return;
  }
  ShowErrorMsg(BoxText(Text));
}

// Without anybody to ask the answer is no, so a step already done today is not repeated.
bool TPlanerFrame::Confirm(const QString &Text) const {
  if (NobodyToAsk()) return false;
  return ConfirmMsg(BoxText(Text));
}

// ---- The run of one step -----------------------------------------------------------

bool TPlanerFrame::CheckSchedule() {
  // This only reports. The lookup below still goes on, and for a schedule that is found
  // StartMainProgram returns ErrorFileNotFound, which leaves the progress unchanged.
  if (CvPath.isEmpty()) {
    if (!IsBatch)
      ShowError(SafeFormat(_("\"%s\" not found on this system!"), {kMainExe}));
    else
      Event(EVENTLOG_ERROR_TYPE, EventMainProgramMissing, {});
  }
  const bool iniExists = QFileInfo(IniName).isFile();
  // A first start has no schedules yet: the file is missing only when a
  // schedule of it was asked for.
  if (!IsBatch && !iniExists && !Options.SchedName.isEmpty())
    ShowError(QStringLiteral("Corvane\r\n") +
              SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {IniName}));
  // A batch run ends here with true, since no window may open; any other run returns false and
  // goes on to the window.
  if (!iniExists || Options.SchedName.isEmpty()) {
    if (IsBatch) Event(EVENTLOG_ERROR_TYPE, EventScheduleMissing, {Options.SchedName, IniName});
    return IsBatch;
  }
  const int index = IndexOfSchedule(Schedules, Options.SchedName);
  if (index < 0) {
    if (IsBatch)
      Event(EVENTLOG_ERROR_TYPE, EventScheduleMissing, {Options.SchedName, IniName});
    else
      ShowError(SafeFormat(_("Schedule \"%s\" not found!"), {Options.SchedName}));
    return IsBatch;
  }
  // The defaults stand in only when no option was left for the main program. A single one, such as
  // "-hide", replaces the whole list, while "-dark" is the planner's own and does not count.
  if (Options.OtherOptions.isEmpty()) Options.OtherOptions = DefOptions;
  RunSchedule(index, Options.OtherOptions);
  return true;
}

void TPlanerFrame::RunSchedule(int Index, const QStringList &RunOptions) {
  if (Index < 0 || Index >= int(Schedules.size())) return;
  // A reference, so that the progress set at the end also reaches the list held by the frame.
  TSchedTask &schedule = Schedules[size_t(Index)];
  const QDate today = Today.isValid() ? Today : LocalDay(QDateTime::currentDateTime());
  const bool quiet = Quiet(schedule);

  bool repeat = false;
  // Allows one regular start per day. Only a confirmed question in an interactive, non-quiet run
  // sets repeat, which also tells the planning below that today's step is to be done again.
  if (schedule.LastDay == DayNumber(today)) {
    const QString text =
        _("Backup already done for this day!") + QStringLiteral("\r\n") + ScheduleLines(schedule);
    if (quiet) {
      Event(EVENTLOG_INFORMATION_TYPE, EventAlreadyDone, {schedule.SName, schedule.Task});
    } else if (Options.IntAct) {
      repeat = Confirm(text + QStringLiteral("\r\n") + _("Run again?"));
    } else {
      ShowInfo(text);
    }
    if (!repeat) return;
  }

  const TStepPlan plan = PlanScheduleStep(schedule, today, repeat);
  // Returns before any progress is stored, so the next run meets the same schedule state and
  // decides anew.
  if (plan.WaitForFirstDay) {
    const QString day = LocalDayName(schedule.FirstDay, true);
    if (quiet)
      Event(EVENTLOG_INFORMATION_TYPE, EventWaitFirstDay, {day, schedule.SName, schedule.Task});
    else
      ShowInfo(SafeFormat(_("First full backup on next \"%s\"!"), {day}) + QStringLiteral("\r\n") +
               ScheduleLines(schedule));
    return;
  }

  // The catch-up run is waited for, so the regular step starts only after it has ended. Its result
  // is reported but does not hold back the regular step.
  if (plan.HasCatchUp) {
    const uint32_t result =
        StartMainProgram(MainProgramArguments(schedule.Task, plan.CatchUp, RunOptions), true);
    ReportStart(schedule, plan.CatchUp, result);
  }
  // This start is not waited for: 0 means that the process was launched, not that the backup
  // succeeded.
  const uint32_t result =
      StartMainProgram(MainProgramArguments(schedule.Task, plan.Regular, RunOptions), false);
  ReportStart(schedule, plan.Regular, result);
  if (result != 0) return;  // the next run performs the same step again

  // Progress moves on only after the launch. LastDay is what stops a second run on the same day.
  schedule.NextCyc = plan.After.NextCyc;
  schedule.LastFull = plan.After.LastFull;
  schedule.LastDay = plan.After.LastDay;
  // If writing fails, the list in memory already holds the new progress while the error is shown.
  try {
    WriteScheduleProgress(IniName, Index, schedule);
  } catch (const Exception &e) {
    ShowError(e.Message());
  }
}

uint32_t TPlanerFrame::StartMainProgram(const QStringList &Arguments, bool WaitForEnd) const {
  if (CvPath.isEmpty()) return ErrorFileNotFound;
  const QStringList command = QStringList{CvPath} + Arguments;
  if (WaitForEnd) {
    // The planner's windows repaint while the main program runs.
    TRunOptions options;
    options.Idle = [] { QCoreApplication::processEvents(); };
    const TProgramRun run = RunProgramAndWait(command, options);
    // A crash is turned into an exit code in the shell manner, 128 plus the signal: signal 11
    // gives 139. The flag keeps it apart from a Windows error of the start itself.
    if (run.End == TRunEnd::Crashed) return ChildErrorFlag | quint32(128 + run.Signal);
    return run.Result;
  }
  try {
    StartProcess(command, QString());
  } catch (const EProcessError &e) {
    // An exception without a code must not return 0, which the callers read as success.
    return e.ErrorCode() ? e.ErrorCode() : ErrorFileNotFound;
  }
  return 0;
}

void TPlanerFrame::ReportStart(const TSchedTask &Schedule, const TStepStart &Start,
                               uint32_t Result) const {
  const bool quiet = Quiet(Schedule);
  // Without the flag the number is a system error and the program never ran properly, so its
  // message text is shown; with the flag the program ran and ended with a code.
  if (Result != 0 && (Result & ChildErrorFlag) == 0) {
    if (quiet)
      Event(EVENTLOG_ERROR_TYPE, EventStartFailed,
            {SystemErrorMessage(Result), Schedule.SName, Schedule.Task});
    else
      ShowError(
          SafeFormat(_("Error %s on starting \"%s\"!"), {SystemErrorMessage(Result), kMainExe}) +
          QStringLiteral("\r\n") + ScheduleLines(Schedule));
  } else if (Result != 0) {
    // The low byte drops the flag and leaves the exit code, so a crash by signal 9 is reported as
    // 137.
    const uint32_t code = Result & 0xFF;
    if (quiet)
      Event(EVENTLOG_INFORMATION_TYPE, EventStartFailed,
            {QStringLiteral("ExitCode = ") + QString::number(code), Schedule.SName, Schedule.Task});
    else
      ShowError(SafeFormat(_("\"%s\" returned exit code: %u"), {kMainExe, code}) +
                QStringLiteral("\r\n") + ScheduleLines(Schedule));
  } else if (quiet) {
    // Result is 0 here: a catch-up run has already ended, a regular one has just been launched.
    Event(EVENTLOG_INFORMATION_TYPE, EventStepStarted,
          {Schedule.SName, Schedule.Task, Start.ModeText, QString::number(Start.Step)});
  } else {
    ShowInfo(
        SafeFormat(_("Backup started for schedule: %s\r\nBackup task: %s\r\nMode: %s / Step: %s"),
                   {Schedule.SName, Schedule.Task, Start.ModeText, QString::number(Start.Step)}));
  }
}
