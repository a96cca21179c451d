#pragma once

// The task log of a job: backups, restores, verifications and clean-ups
// write their progress, results and errors into it, one section per run.
// A job owns one TTaskLog for its duration (one open log per job).
//
// Files:
//  - the task log: UTF-8 with byte-order mark, lines ending in CR LF,
//    appended; each section ends with an empty line. A log file that another
//    job holds (an exclusive flock) is replaced for this job by the same
//    name with "-1", "-2", ... before the extension. A log beyond the size
//    limit is moved aside to its name with " yyyy-mm-dd" before the
//    extension, and the new one starts with "Continuation of ...".
//    Log files always end in ".log": a name from a task file that ends
//    otherwise gets ".log" added, and only ".log" files are ever deleted.
//  - the temporary log: a second copy written in parallel for the mail
//    report and for printing, in the program's private temporary folder
//    under a name no other run uses; deleted when the log is closed.
//  - the error log "CvErrors.log" in the log folder: a short entry for every
//    failed backup run.
//
// Log mode word (OpenLogFile's APm, the task's TaskProtMode): bits 0-1 the
// level Off, Short, Long, Verbose; 4 warnings (a Short log also takes the
// lines marked as warnings and the details of errors); 0x40 print after the
// run; 0x80 numbered errors with a summary; 0x100 delete the previous log.
// Line level (Mode of WriteToLog): bits 0-1 the least level at which the
// line is written (0 any open log), bit 2 marks a warning.
//
// Calling order of a job: OpenLogFile, CheckLogError, InitLog, then per part
// BeginLog and any number of WriteToLog / WriteErrorToLog, WriteErrorSummary,
// the mail report (which ends with CloseTempLog), CloseLogFile.

#include "BackupConsts.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class UserInteraction;

// What the log service asks of a window: the list window that shows the
// errors of a running job ("Show list of errors during backup"), and the
// status window while the job's report is mailed (TMailReport, which
// reaches it through the log). Without one nothing is shown. Called on the
// job's thread.
class TTaskLogUi {
 public:
  virtual ~TTaskLogUi();
  virtual void OpenListWindow(const QString &Title, const QString &Desc) = 0;
  virtual void AddListWindowItem(const QString &Text) = 0;
  virtual void CloseListWindow() = 0;
  // The status window: shown with Title and Status, a bar and Cancel, the
  // bar's percentage, hidden.
  virtual void ShowStatusWindow(const QString &Title, const QString &Status) = 0;
  virtual void StatusProgress(qint32 Percent) = 0;
  virtual void HideStatusWindow() = 0;
  // Whether Cancel of the status window was pressed since it was shown.
  virtual bool StatusCancelled() { return false; }
};

class TTaskLog {
 public:
  TTaskLog();
  ~TTaskLog();
  TTaskLog(const TTaskLog &) = delete;
  TTaskLog &operator=(const TTaskLog &) = delete;

  // -- Collaborators and settings of the job (set before OpenLogFile)
  // The clock of time stamps and file names; the current time by default.
  std::function<QDateTime()> Now;
  TTaskLogUi *Ui = nullptr;
  // The job's messages: the box of a log that cannot be opened (with
  // Prompt) and a print that failed; null: the program's warning output.
  UserInteraction *Dialogs = nullptr;
  // Where the log goes with the print bit: the program's printer.
  TPrinterSettings PrinterSettings = ProgramSettings.PrinterSettings;
  // The log mode of the command line (/logmode:), -1 when none was given.
  qint32 CmdProtMode = lmNotGiven;
  // "Show list of errors during backup": numbered errors go to the list window.
  bool ShowErrors = false;
  // A portable installation writes no error-log entries.
  bool IsPortable = false;
  // Title of the list window (the task's name).
  QString TaskTitle;
  // Size limit in kilobytes (0: none), decimal kilobytes, and the name
  // prefix of the temporary log; from the program settings by default.
  qint32 LogSize;
  bool DecimalSizes;
  QString MailLogPrefix;
  // The program's own log, used when a job gives no name.
  QString DefaultLogFile;
  // The task's own log (a full path; empty when the task has no name): the
  // log whose previous entries the task's log mode may delete when its name
  // would otherwise lead to DefaultLogFile, which holds every task's history
  // and is never deleted.
  QString OwnLogFile;
  // The exit code of the job that the error log records; -1: the program's
  // MainExitCode.
  qint32 RunExitCode = -1;
  // Pause between the two attempts to open the error log.
  int ErrorLogRetryMs = 2000;
  // Unattended runs: every error line ("*** ...") and the run's status line
  // ("Status: ...") also go here, one line each without their indent,
  // whatever the log's level (also with the log off). Empty: nowhere else.
  std::function<void(const QString &Line)> Echo;

  // -- State a job reads and writes
  // Who started the run (written by the backup run); cleared by InitLog.
  QString LogInfo;
  // While set, lines of a Verbose log get a "  hh:nn:ss.zzz: " prefix.
  bool LogTime = false;

  // Opens the task log (and, with MailLog or the print bit, the temporary
  // log). 0, or the error code of the failed step; the task log is then off
  // for the job (the job goes on).
  qint32 OpenLogFile(qint32 APm, const QString &ALogName, bool MailLog);
  // Reports a failed OpenLogFile: with Prompt in an error box, else in the
  // system's event log.
  void CheckLogError(qint32 ErrorCode, bool Prompt);
  // The header of a section: program, version, mode and Action; at level
  // Long also the operating system.
  void InitLog(const QString &Action);
  // "  ==> Start: <dt> - <Desc>" (a job may write several).
  void BeginLog(const QDateTime &Dt, const QString &Desc);

  void WriteToLog(qint32 Mode, const QString &AMsg);
  // Whether WriteToLog(Mode, ...) writes anywhere: a caller spares making
  // texts nobody reads (a line per folder or file of a large tree).
  bool Writes(qint32 Mode) const;
  void WriteToLog(const QString &AMsg) { WriteToLog(1, AMsg); }
  void WriteToLog() { WriteToLog(1, QString()); }

  // An error line "  *** " (numbered "(n) G: " with the summary on) and the
  // detail lines "      -> " EMsg1 and EMsg2 (when not empty; in Long and
  // Verbose logs, or with the warnings bit). GMsg is the group letter: "B"
  // backup, "S" synchronisation, "D" deletions, "V" verify, "C" clean-up,
  // "R" restore.
  void WriteErrorToLog(qint32 Mode, const QString &GMsg, const QString &AMsg, const QString &EMsg1,
                       const QString &EMsg2);
  void WriteErrorToLog(const QString &GMsg, const QString &AMsg, const QString &EMsg1,
                       const QString &EMsg2) {
    WriteErrorToLog(1, GMsg, AMsg, EMsg1, EMsg2);
  }
  // The detail "System error: <text>" when ErrCode is not 0.
  void WriteErrorToLog(qint32 Mode, const QString &GMsg, const QString &AMsg, qint32 ErrCode);
  void WriteErrorToLog(const QString &GMsg, const QString &AMsg, qint32 ErrCode) {
    WriteErrorToLog(1, GMsg, AMsg, ErrCode);
  }
  void WriteErrorToLog(qint32 Mode, const QString &GMsg, const QString &AMsg) {
    WriteErrorToLog(Mode, GMsg, AMsg, QString(), QString());
  }
  void WriteErrorToLog(const QString &GMsg, const QString &AMsg) {
    WriteErrorToLog(1, GMsg, AMsg, QString(), QString());
  }

  // "  *** Summary of errors:" and the numbered errors (at most 100, then
  // "n more errors"); clears LogTime.
  void WriteErrorSummary();

  // When the log level is at least Mode: write out the buffered lines;
  // close the file (lines written meanwhile are lost); open it again.
  // Release and reopen bracket an external program that writes into the log.
  void FlushLogFile(qint32 Mode);
  void ReleaseLogFile(qint32 Mode);
  void ReopenLogFile(qint32 Mode);
  qint32 CurrentLogMode() const { return FActMode & lmLevelMask; }

  // Ends the temporary log (the mail report calls it after attaching it).
  void CloseTempLog();
  // Ends the section. With ErrorLog (backup runs) a failed run (exit code,
  // RunExitCode or MainExitCode, not 0) gets an entry in "CvErrors.log" and, unless it was aborted
  // (5), raises the count of unseen errors (ErrorRunCount). Prints the temporary log when the job
  // asked for it (a failure is written into the log, echoed or shown), then deletes it.
  void CloseLogFile(bool ErrorLog);

  // -- What the service knows
  const QString &LastLogFile() const { return FLastLogFile; }
  const QString &TempLogName() const { return FTempLogName; }
  // The last CloseLogFile was asked to print and could not.
  bool PrintFailed() const { return FPrintFailed; }
  qint32 ActMode() const { return FActMode; }
  qint32 TempMode() const { return FTempMode; }
  bool TempProt() const { return FTempProt; }
  bool ErrorSummary() const { return FErrorSummary; }
  const QString &LogHeader() const { return FLogHeader; }
  const QString &LogBegin() const { return FLogBegin; }
  // The numbered errors of the open log ("(n) G: text").
  const QStringList &LogErrorList() const { return FLogErrorList; }

 private:
  class TTextLog;

  QDateTime CurrentTime() const;
  qint32 ExitCode() const;
  QString TimePrefix() const;
  void WriteErrorLogEntry();
  qint32 OpenTempLog();
  void PrintTempLog();

  void EchoLine(const QString &Line) const;

  std::unique_ptr<TTextLog> FProt;
  std::unique_ptr<TTextLog> FMail;
  QString FLastLogFile;
  QString FTempLogName;
  qint32 FActMode = 0;
  qint32 FTempMode = 0;
  bool FTempProt = false;
  bool FErrorSummary = false;
  bool FHasErrorList = false;
  bool FPrintAfter = false;
  bool FPrintFailed = false;
  bool FSummaryRunning = false;
  QString FLogHeader;
  QString FLogBegin;
  QStringList FLogErrorList;
};

// One failure of a run (backup, restore, verification or clean-up), the one
// way each tells it: its error line, with the log's arguments
// (TTaskLog::WriteErrorToLog; the log's summary of errors and the log a mail
// report attaches take it from there), and one more error in ErrCount, which
// the run's status and exit code read. Without log arguments the step that
// failed has written the line.
template <typename... TLogArgs>
void ReportFailure(TTaskLog &Log, qint32 &ErrCount, const TLogArgs &...LogArgs) {
  if constexpr (sizeof...(LogArgs) > 0) Log.WriteErrorToLog(LogArgs...);
  ++ErrCount;
}

// The log file name a job's ALogName stands for: absolute as it is, a
// relative one in the log folder, an empty one DefaultLogFile; always ending
// in ".log" (".log" added to a name that ends otherwise).
QString TaskLogFileName(const QString &ALogName, const QString &DefaultLogFile);

// The log a task writes into: Expanded (its log name Name with the
// placeholders replaced), or the task's own log Own where Name asks for a
// log of its own that cannot be formed (a placeholder without a value, a
// destination not mounted) or that is the shared log LogFileName.
QString TaskLogTarget(const QString &Name, const QString &Expanded, const QString &Own);
