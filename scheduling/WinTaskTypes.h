#pragma once

// Shared vocabulary of the scheduled-task layer: the enumerations of task
// definitions and registered tasks, the Task Scheduler's result codes, the
// exception its calls raise, and the conversions between the time and
// duration texts stored in task definitions and program values.

#include "BackupConsts.h"  // TThreadPriority
#include "OleSysError.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

// Result codes of the scheduler (HRESULT values, as the Windows Task
// Scheduler has them, so that texts and tests of the callers stay the same).
namespace SchedResult {
enum : uint32_t {
  TaskReady = 0x00041300,           // SCHED_S_TASK_READY
  TaskRunning = 0x00041301,         // SCHED_S_TASK_RUNNING
  TaskHasNotRun = 0x00041303,       // SCHED_S_TASK_HAS_NOT_RUN
  TaskTerminated = 0x00041306,      // SCHED_S_TASK_TERMINATED
  TaskQueued = 0x00041325,          // SCHED_S_TASK_QUEUED
  TaskNotRunning = 0x8004130B,      // SCHED_E_TASK_NOT_RUNNING
  UnsupportedAccount = 0x80041314,  // SCHED_E_UNSUPPORTED_ACCOUNT_OPTION
  ServiceNotRunning = 0x80041315,   // SCHED_E_SERVICE_NOT_RUNNING
  MissingNode = 0x80041319,         // SCHED_E_MISSINGNODE
  MalformedXml = 0x8004131A,        // SCHED_E_MALFORMEDXML
  AlreadyRunning = 0x8004131F,      // SCHED_E_ALREADY_RUNNING
  TaskDisabled = 0x80041326,        // SCHED_E_TASK_DISABLED
  StartOnDemand = 0x80041328,       // SCHED_E_START_ON_DEMAND
  OldWindows = 0xA0001322,          // the connect function's "Task Scheduler 2.0 missing"
  FileNotFound = 0x80070002,        // a task that does not exist
  PathNotFound = 0x80070003,        // a folder that does not exist
  AccessDenied = 0x80070005,
  NotSupported = 0x80070032,
  InvalidParameter = 0x80070057,
  InvalidName = 0x8007007B,
  DirNotEmpty = 0x80070091,
  AlreadyExists = 0x800700B7,
  PrivilegeNotHeld = 0x80070522,
  LogonFailure = 0x8007052E,
  ProcessAborted = 0x8007042B,  // ended by a signal it did not ask for
};
}

// Raises EOleSysError with the system text of Code (and Detail after " - "
// when given).
[[noreturn]] void RaiseSchedError(uint32_t code, const QString &detail = {});

enum TWinTaskCompatibility : uint8_t { tcAT, tcXP, tcVista, tcWin7, tcWin10 };
enum TMultipleInstances : uint8_t { miParallel, miQueue, miIgnoreNew, miStopExisting };
enum TWinTaskActionType : uint8_t { taExec, taCom, taMail, taMessage };
enum TWinTaskTriggerType : uint8_t {
  ttEvent,
  ttTime,
  ttDaily,
  ttWeekly,
  ttMonthly,
  ttMonthlyDow,
  ttIdle,
  ttRegistration,
  ttBoot,
  ttLogon,
  ttSessionStateChange,
  ttCustom
};
enum TLogonType : uint8_t {
  ltNone,
  ltPassword,
  ltS4U,
  ltToken,
  ltGroup,
  ltService,
  ltTokenPassword
};
enum TWinTaskStatus : uint8_t { tsUnknown, tsReady, tsQueued, tsRunning, tsDisabled };

// The service's numbers of the enumerations and back (out-of-range values
// read as the tables of the task definition say).
int TriggerTypeToService(TWinTaskTriggerType type);
TWinTaskTriggerType TriggerTypeFromService(int value);
int ActionTypeToService(TWinTaskActionType type);
TWinTaskActionType ActionTypeFromService(int value);
// Priority numbers 0 (highest) to 10 (lowest).
int PriorityToService(TThreadPriority priority);
TThreadPriority PriorityFromService(int value);
// The service's state number of a status (1 disabled ... 4 running) and back.
TWinTaskStatus StatusFromService(int value);

// The compatibility that fits the running system: every feature of the
// newest level is there.
TWinTaskCompatibility TaskCompatibilityForOs();

QString CompatibilityText(TWinTaskCompatibility value);
QString ActionTypeText(TWinTaskActionType value);
QString StatusText(TWinTaskStatus value);
QString TriggerTypeText(TWinTaskTriggerType value);

// ---- Time and duration texts --------------------------------------------------

// Removes everything up to and including the next run of decimal digits
// from Text and returns that number; 0 when there are no digits or the
// number does not fit a 32-bit integer.
int32_t NextNumber(QString &text);

// A time text such as "2024-05-01T08:00:00" as a local time, taken as
// written (a zone part is not applied); a null QDateTime for an empty or
// invalid text. HasZone tells whether text follows the seconds.
QDateTime IsoToDateTime(const QString &text, bool *hasZone = nullptr);
// "yyyy-mm-ddThh:nn:ss"; with WithZone the UTC offset of the local zone at
// that time ("Z" or "+hh:nn"/"-hh:nn"). Empty for a null or pre-1900 time.
QString DateTimeToIso(const QDateTime &value, bool withZone);
// The seconds of a duration text ("P1DT12H", "PT30M"); 0 for an empty or
// unreadable text. Years, months and weeks add nothing.
uint32_t IsoDurationToSeconds(const QString &text);
// The duration text of Seconds; empty for 0.
QString SecondsToIsoDuration(uint32_t seconds);

// The display text of a scheduler time: empty before 2000-01-01 (never ran,
// no next run), else the date and the time with seconds in the program's
// formats; the time is left out at exactly midnight.
QString TaskTimeDisplayText(const QDateTime &time);
