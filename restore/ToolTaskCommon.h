#pragma once

// What the task files and entries of restore, verify and clean-up share:
// the name filter, the mail report and the network account of a task file,
// the FTP connection of an entry, and the report of a failure before a run
// got going.

#include "KeepAwake.h"
#include "MailReport.h"
#include "MailSettings.h"
#include "RestoreRun.h"
#include "TaskLog.h"
#include "TextFilter.h"

#include <QString>

#include <functional>
#include <memory>

class TMemIniFile;
class TUnicodeIniFile;
class TExtFtp;

// The task file open for reading; null with the reason in ErrorText.
std::unique_ptr<TUnicodeIniFile> OpenToolTaskFile(const QString &FileName, QString *ErrorText);
// Writes a task file: the program's header, "[Global]" and Section erased
// and then filled by Body; sections it does not know stay. Private files
// (holding a password) get mode 0600. False with "Error saving task ..." in
// ErrorText.
bool WriteToolTaskFile(const QString &FileName, const QString &Section,
                       const std::function<void(TUnicodeIniFile &)> &Body, bool Private,
                       QString *ErrorText);
// "[Ftp]", the mail report and the account, as every tool task file keeps them.
void ReadTaskRemote(const TMemIniFile &Ini, const QString &Section, TFtpParams &Ftp,
                    TMailMode &MailMode, TMailData &MailData, QString &Account, QString &Password);
void WriteTaskRemote(TUnicodeIniFile &Ini, const QString &Section, const TFtpParams &Ftp,
                     TMailMode MailMode, const TMailData &MailData, const QString &Account,
                     const QString &Password);

// "Regular", "FilterMode" and "Filter" of Section, in that order; a broken
// filter text keeps the previous one.
void ReadTaskFilter(const TMemIniFile &Ini, const QString &Section, TTextFilter &Filter);
void WriteTaskFilter(TUnicodeIniFile &Ini, const QString &Section, const TTextFilter &Filter);
// "SendMail" of Section (none unless the mail settings name a server and
// recipients) and the section "[Mail]".
void ReadTaskMail(const TMemIniFile &Ini, const QString &Section, TMailMode &Mode, TMailData &Data);
void WriteTaskMail(TUnicodeIniFile &Ini, const QString &Section, TMailMode Mode,
                   const TMailData &Data);
// "[User]": the account and its stored password (read only with an account).
void ReadTaskAccount(const TMemIniFile &Ini, QString &Account, QString &Password);
void WriteTaskAccount(TUnicodeIniFile &Ini, const QString &Account, const QString &Password);
// The backup task file BuTask opened for reading; null when it is missing
// or cannot be read (a new tool task then starts from defaults).
std::unique_ptr<TUnicodeIniFile> OpenBackupTaskFile(const QString &BuTask);
// Copies the values of Keys in Section from From to To; a key missing in
// From stays missing in To.
void CopyIniKeys(const TMemIniFile &From, TMemIniFile &To, const QString &Section,
                 const QStringList &Keys);
// A stored password deciphered; empty stays empty.
QString DecryptedTaskPassword(const QString &Stored);

// The FTP client of a run that reads from the server, connected and in the
// task's directory; null with the failure's exit code (3, 5 when a password
// prompt was cancelled) and message.
std::unique_ptr<TExtFtp> ConnectToolFtp(const TFtpParams &Params, const TRestoreRunContext &Context,
                                        TTaskLog &Log, TExitCode &ExitCode, QString &Message);

// The failure of an entry before its run got going: shown where the mode
// prompts, written to the log as "  *** " + Message under its own head,
// mailed as an error. Action names the kind ("Verify backed-up files"),
// TaskText the task ("Verify task: t.vfj"), Subject the mail's ("Verified
// on ").
void ReportStartFailure(TTaskLog &Log, TMailReport &Mail, const TRestoreRunContext &Context,
                        const QString &Action, const QString &TaskText, const QString &Subject,
                        const QString &Message, TMailMode MailMode, const TMailData &MailData,
                        const QString &TaskFile);

// "  ==> End: " and the time.
QString RunEndLine();

// The head lines of an FTP run whose task asks for TLS (Params.SecureMode >
// 0): "Using secure connection (TLS)" in a log of level 2 when the
// connection uses it; otherwise the warning that it is not available, in
// the log and in the mail, as the run goes on in clear text.
void LogSecureConnection(TTaskLog &Log, TMailReport &Mail, TMailMode MailMode,
                         const TFtpParams &Params, bool TlsActive);

// The frame of an entry that runs a task file: the computer kept awake, the
// task log open (with the command line's log mode) and headed with Action,
// a mail report, and the run's context pointing at them. The log is closed
// when the entry ends.
class TToolEntry {
 public:
  TToolEntry(const QString &Action, const QString &Why, const QString &TaskFile,
             const TRestoreRunContext &Context, qint32 CmdProtMode, qint32 ProtMode,
             const QString &TaskLogName, TMailMode MailMode, const TMailData &MailData);
  ~TToolEntry();
  TToolEntry(const TToolEntry &) = delete;
  TToolEntry &operator=(const TToolEntry &) = delete;

  // ReportStartFailure with this entry's log, mail and task.
  void Fail(const QString &TaskKind, const QString &Subject, const QString &Message);

  TKeepAwake Awake;
  TTaskLog Log;
  TMailReport Mail;
  TRestoreRunContext Ctx;
  const TRestoreRunContext &Caller;
  QString Action;
  QString TaskFile;
  TMailMode MailMode;
  TMailData MailData;
};
