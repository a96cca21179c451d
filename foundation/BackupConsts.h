#pragma once

// The vocabulary every program of the suite shares: run states, results,
// interaction modes and end-of-run actions, the settings records of the main
// program, security copies and backup cycles, a few constant tables, and the
// program-wide globals that describe the running system.
//
// The enumerations keep their ordinal values: settings and task files store
// them as numbers.

#include <QDateTime>
#include <QLocale>
#include <QMargins>
#include <QString>
#include <QtGlobal>

enum TSecDirMode : qint32 { sdNone, sdSubDir, sdSepDir, sdRootDir, sdRootDate, sdRootDrive };
enum TSecSelection : qint32 { ssDirs, ssFiles };
enum TAction : qint32 { taRestore, taVerify, taCleanup };
enum TDownMode : qint32 {
  dmNone,
  dmPowerOff,
  dmShutdown,
  dmLogOff,
  dmRestart,
  dmIdleOff,
  dmHybrid
};
enum TSuspendMode : qint32 { smNone, smStandby, smHibernate };
enum TInteraction : qint32 { iaPrompt, iaDelay, iaQuiet, iaErrorPrompt, iaQuietError, iaNone };
enum TStatusStyle : qint32 { ssDefault, ssNormal, ssOnTop, ssBehind };
enum TIncludeMode : qint32 { buInclude, buExclude };
enum TACaptionType : qint32 { ctNew, ctNewTask, ctBuTask };
enum TEditStatus : qint32 { esNew, esChanged, esSaved };
enum TSizeMode : qint32 { szAll, szSmaller, szLarger, szBetween };
enum TAutoStart : qint32 {
  asNone,
  asLogon,
  asDaily,
  asDailyAt,
  asLogoff,
  asWeekly,
  asWeekDay,
  asByRequest
};
enum TBuStatus : qint32 { bsOK, bsCanceled, bsCancelAll, bsFull, bsBroken };
enum TBuResult : qint32 {
  brOK,
  brShutdown,
  brLogOff,
  brStandby,
  brHibernate,
  brError,
  brWait,
  brRepeat
};
enum TCharRepl : qint32 { cpNot, cpSimple };
enum TIniLoc : qint32 { ilNormal, ilRegistry, ilCommand };
enum TFileSystem : qint32 {
  fsNotAvail,
  fsNtfs,
  fsExtFat,
  fsLtfs,
  fsRemote,
  fsReFS,
  fsBTRFS,
  fsCryptomat,
  fsExt4,
  fsFat
};
enum TSchedMode : qint32 { smNormal, smDiff, smIncr, smDiff2, smIncr2 };
enum TWindowAction : qint32 { waDefPos, waChangeSize, waToolTips };
enum TSVGFactory : qint32 { svgImage32, svgDirect2D };
// The style set of a font, stored as a number (bit n for the member n).
enum TFontStyle : qint32 { fsBold, fsItalic, fsUnderline, fsStrikeOut };
// Priority of the copy work of a run ("-speed:").
enum TThreadPriority : qint32 {
  tpIdle,
  tpLowest,
  tpLower,
  tpNormal,
  tpHigher,
  tpHighest,
  tpTimeCritical
};

// A set of enumeration members stored as one byte (or as many as TBits
// has): bit n stands for the member with the value n.
template <typename E, typename TBits = quint8>
class TEnumSet {
 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> members) {
    for (E m : members) Include(m);
  }
  static constexpr TEnumSet FromBits(TBits bits) {
    TEnumSet s;
    s.FBits = bits;
    return s;
  }
  constexpr TBits Bits() const { return FBits; }
  constexpr bool Contains(E m) const { return (FBits >> int(m)) & 1u; }
  constexpr void Include(E m) { FBits = TBits(FBits | (1u << int(m))); }
  constexpr void Exclude(E m) { FBits = TBits(FBits & ~(1u << int(m))); }
  constexpr bool IsEmpty() const { return FBits == 0; }
  friend constexpr bool operator==(TEnumSet a, TEnumSet b) { return a.FBits == b.FBits; }

 private:
  TBits FBits = 0;
};

using TSecSelections = TEnumSet<TSecSelection>;
using TWindowActions = TEnumSet<TWindowAction>;
using TFontStyles = TEnumSet<TFontStyle>;

// How an alternating cycle steps on (key "StepMode").
enum TStepMode : qint32 {
  csNone = 0,         // no cycle
  csDaily = 1,        // a step every day
  csDailyWeekly = 2,  // daily runs, a step every week
  csWeekly = 3,       // one run per week, a step every week
};

// State of an alternating full, differential and incremental cycle.
struct TSchedule {
  qint32 StepMode = csNone;  // a TStepMode
  qint32 LastZyk = 0;
  qint32 AktZyk = 0;
  qint32 WeekZyk = 0;
  qint32 NumZyk = 0;
  qint32 FullZyk = 0;
  TSchedMode SchedMode = smNormal;
};

// Security copies of one task.
struct TSecSettings {
  TSecDirMode DirMode = sdNone;
  QString DirPrefix;
  QString DirSuffix;
  QString FileSuffix;
  qint32 MaxHist = 0;
  qint32 MinHist = 0;
  qint32 AgeInWeeks = 0;
  TSecSelections Selection;
  QChar BDateSeparator;

  // BDateSeparator = the character right after "%bdate%" in FileSuffix when
  // at least two characters follow the placeholder, else the character 0.
  void GetBDateSeparator();
};

// A saved window position (its methods belong to the product-wide helpers).
struct TFormPos {
  qint32 xprim = 0, xmult = 0, yprim = 0, ymult = 0, w = 0, h = 0, wdiff = 0, dpi = 0;
};

// Which old logs a deletion takes (TDateSelection.Mode, as the settings
// store it): those before a fixed date, or those older than Count days,
// weeks, months or years.
enum TDateSelectMode : qint32 {
  dsFixedDate = 0,
  dsDays = 1,
  dsWeeks = 2,
  dsMonths = 3,
  dsYears = 4,
};
// Whether the mode counts back from now (by a time unit).
constexpr bool RelativeSelection(qint32 Mode) { return Mode >= dsDays && Mode <= dsYears; }

// Whether the program deletes old logs itself when its window opens
// (TDateSelection.Auto, as the settings store it).
enum TLogDeleteStart : qint32 {
  ldOnRequest = 1,
  ldAutomatic = 2,
};

// Which old logs are deleted.
struct TDateSelection {
  qint32 Mode = dsFixedDate;  // a TDateSelectMode
  qint32 Count = 0;
  qint32 Auto = 0;  // a TLogDeleteStart (0 before the settings are read)
  QDateTime Date;
};

// Proxy of the update check.
struct TProxyParams {
  bool UseProxy = false;
  QString Server;
  QString Username;
  QString Password;
  qint32 Port = 0;
};

// Date part of security-copy names: a date-time format and the wildcard mask
// that matches every text the format produces.
struct TFileDateFormat {
  QString Fmt;
  QString Mask;
};

// How a new task compresses its copies (program setting "CompPref").
enum TCompressPreference : qint32 {
  cpNone = 0,  // plain copies
  cpZip = 1,   // one-entry zips
  cpGzip = 2,  // ".gz" files
};

struct TCvCopySettings {
  QString NoCompress;
  qint32 CompMode = cpNone;  // a TCompressPreference
  qint32 BufferSize = 0;
  qint32 FTPBufferSize = 0;
};

struct TCvSecCopySettings {
  QString BakPrefix;
  QString SyncPrefix;
  QString BakSuffix;
  QString SyncSuffix;
  qint32 FileDateFormat = 0;

  // Selects row Index (0 to 2) of FileDateFormats for the security-copy
  // names (also SecCopyDateFormat and SecCopyDateMask); any other Index
  // changes nothing.
  void SetFileDateFormat(qint32 Index);
};

struct TCvViewSettings {
  TWindowActions WindowActions;
  bool SizeProgress = false;
  bool InstantShowTask = false;
  bool StatusOnTop = false;
  bool PlaySound = false;
  bool ShowNotifications = false;
  bool ShowToolTips = false;
  bool DarkMode = false;
  qint32 ViewStyle = 0;
  qint32 AutoWaitTime = 0;
  qint32 ComBgCol = 0;  // colours as Windows colour values (0x00BBGGRR)
  qint32 ComFgCol = 0;
  QString CustomCols;
  TSVGFactory SvgFactory = svgImage32;
};

// The log mode word of tasks and settings: the level in bits 0-1 and the
// bits above it.
enum : qint32 {
  lmNotGiven = -1,  // no mode chosen (command lines, scheduled jobs, windows)
  lmOff = 0,        // the levels: no log, short, long, verbose
  lmShort = 1,
  lmLong = 2,
  lmVerbose = 3,
  lmLevelMask = 0x3,
  lmWarnings = 0x4,
  lmPrint = 0x40,
  lmErrorSummary = 0x80,
  lmDeleteOld = 0x100,
  lmOwnLog = 0x200,      // program setting: every task gets "%taskname%.log"
  lmShowErrors = 0x400,  // task file: show the list of errors during the run
};

// The log mode of the command line ("-logmode:N"): N's units digit is the
// low part of a mode word (the level and lmWarnings), and N above
// lmCmdDeleteOld deletes the task's old log first; a negative N (lmNotGiven)
// leaves every task its own mode.
enum : qint32 { lmCmdDeleteOld = 10 };
constexpr bool CmdLogModeGiven(qint32 N) { return N > lmNotGiven; }
constexpr qint32 CmdLogModeWord(qint32 N) { return N % lmCmdDeleteOld; }
constexpr bool CmdLogDeletesOld(qint32 N) { return N > lmCmdDeleteOld; }

struct TCvLogSettings {
  qint32 LogMode = 0;  // a log mode word
  qint32 LogSize = 0;
  bool DecimalSizes = false;
  QString MailLogPrefix;
  TDateSelection LogDelSettings;
};

struct TCvStartSettings {
  bool NoSplashScreen = false;
  bool FailNotification = false;
  bool ScanOnStart = false;
  bool UpdateChg = false;
  bool CheckUpdates = false;
  bool ForceUpdate = false;
  TProxyParams ProxySettings;
  qint32 StartupDelay = 0;
};

struct TCvShutdownSettings {
  TDownMode DownMode = dmNone;
  bool LockComputer = false;
  qint32 ShutdownDelay = 0;
};

struct TCvDirectories {
  QString TaskDir;
  QString LogDir;
  // Why LogDir is not used (it still holds a placeholder or is relative, so
  // it would be made below the current folder); empty when it is. Runs
  // refuse to start while it is set (GetLogDir then gives the settings
  // folder).
  QString LogDirRefusal;
  QString TempDir;
  TIniLoc IniLoc = ilNormal;
  bool UseTaskDir = false;
  bool UseLogDir = false;
  bool UseTempDir = false;
};

struct TCvOtherSettings {
  QString DefaultTask;
  QString DefDriveId;
  qint32 MinPwdLength = 0;
  qint32 MaxWaitTime = 0;
  bool ContextMenu = false;
  bool UseWizard = false;
  bool VssLog = false;
  bool SMTPLog = false;
};

// Printer settings of the text viewer; lengths in 0.1 mm.
struct TPrinterSettings {
  QString PrtName;   // empty: no printer
  QMargins Margins;  // left, top, right, bottom
  qint32 Feed = 0;
  QString FontName;
  qint32 FontSize = 0;  // points
  TFontStyles FontStyle;
  qint32 Orientation = 0;  // 0 portrait, 1 landscape

  // No printer, margins 200/150/100/150, "Courier New" 10 without style,
  // portrait; Feed stays.
  void Init();
};

// The main program's settings.
struct TCvSettings {
  TCvCopySettings CopySettings;
  TCvSecCopySettings SecCopySettings;
  TCvViewSettings ViewSettings;
  TCvStartSettings StartSettings;
  TCvShutdownSettings ShutdownSettings;
  TPrinterSettings PrinterSettings;
  TCvLogSettings LogSettings;
  TCvOtherSettings OtherSettings;
  TCvDirectories Directories;
};

// The code of the program that started a run, by CallerId: the user, the
// task scheduler, the mail-profile tool, the starter, the planner, and an
// earlier monitor program.
inline constexpr const char *CallerCodes[6] = {"", "WS", "MB", "CS", "CP", "CM"};

// Placeholders of the command lines of external programs.
inline constexpr const char *ExtProgPlaceholders[10] = {
    "%taskname%", "%dest%",     "%zipname%",  "%sysdir%",  "%taskdir%",
    "%progpath%", "%username%", "%password%", "%logfile%", "%status%"};

// Placeholders of log-file names.
inline constexpr const char *LogPlaceholders[10] = {
    "%date%",     "%time%",         "%yaw%",  "%yam%",   "%year%",
    "%username%", "%computername%", "%dest%", "%drive%", "%volume%"};

// The date parts of security-copy names that the settings offer.
extern const TFileDateFormat FileDateFormats[3];

// The first year of the product (the about box's notice line).
inline constexpr int ProductFirstYear = 2010;

// Program-wide globals.
extern QString DateDisplayFormat;     // "yyyy-mm-dd"
extern QString TimeSecDisplayFormat;  // "hh:nn:ss"
extern QString TimeDisplayFormat;     // "hh:nn"
extern QString PickerDateFormat;      // "yyyy-MM-dd"
extern QString PickerTimeFormat;      // "HH:mm"
extern QString SecCopyDateFormat;     // row 0 of FileDateFormats
extern QString SecCopyDateMask;
extern TCvSettings ProgramSettings;
extern QString ProgramFilesDir;
extern QString SettingsDir;
extern QString ProgramIniName;
extern QString SettingsFileName;
extern QString DefaultTempDir;
extern QString CurrentTempDir;
extern QString DocumentsDir;
extern QString CurrentTaskDir;
extern QString LogFileName;
extern QString CurrentUser;
extern QString ProductYears;  // "2010-<current year> "
extern qint32 WaitTime;
extern qint32 ErrorRunCount;
extern qint32 CallerId;
extern qint32 MainExitCode;
extern QLocale ProgramFormatSettings;
extern bool ScreenReaderActive;
extern bool EventLogAvailable;
extern bool TaskSchedulerAvailable;
extern bool OsIs64Bit;
extern bool ProcessIs64Bit;
// Windows version flags. The suite runs on current Linux systems only, so
// every feature that they gate is present: all are true.
extern bool IsNT5Up, IsVistaUp, IsWin7Up, IsWin8Up, IsWin10Up;

// Number, date and time formats of the locale of the Windows language
// identifier LangId (0: the user's locale), and the display and picker
// formats derived from it.
void SetLocaleFormats(qint32 LangId);
// The same for a locale given directly.
void SetLocaleFormats(const QLocale &Locale);

// Day names in ProgramFormatSettings for 1 = Monday to 7 = Sunday; empty for
// any other number.
QString LongDayNameOf(qint32 Day);
QString ShortDayNameOf(qint32 Day);
