#pragma once

// What the task files and entries of restore, verify and clean-up share:
// the name filter, the mail report and the network account of a task file,
// the FTP connection of an entry, and the report of a failure before a run
// got going.

#include "MailSettings.h"
#include "RestoreRun.h"
#include "TextFilter.h"

#include <QString>

#include <memory>

class TMemIniFile;
class TUnicodeIniFile;
class TExtFtp;
class TMailReport;
class TTaskLog;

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
// A stored password deciphered; empty stays empty.
QString DecryptedTaskPassword(const QString &Stored);

// The FTP client of a run that reads from the server, connected and in the
// task's directory; null with the failure's exit code (3, 5 when a password
// prompt was cancelled) and message.
std::unique_ptr<TExtFtp> ConnectToolFtp(const TFtpParams &Params, const TRestoreRunContext &Context,
                                        TTaskLog &Log, qint32 &ExitCode, QString &Message);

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
