#pragma once

// The report that a job (backup, restore, verify, clean-up) mails when it
// ends: the lines it collected while it ran, a subject with placeholders,
// and its log as an attachment, plain or in a zip archive that may be
// AES-encrypted.
//
// The report is built as a value first (BuildMailReport: recipients,
// sender, subject, body, headers, attachments), which TMailReport::SendMail
// then completes with the log attachment and hands to the SMTP sender. The
// outcome goes into the task log; a failed mail never changes the job's
// result.
//
// Calling order of a job: InitMail when it starts, AddToMail for every line
// that belongs into the mail (the job writes its log lines separately),
// SendMail once at the end, before the task log is closed. SendMail is
// called even when the job mails nothing: it ends the temporary log.

#include "BackupConsts.h"
#include "MailMessage.h"
#include "MailSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TSmtpMailer;
class TTaskLog;
class UserInteraction;

// Whether a job with (Error) or without errors does what Mode says: send
// its report (the task's mail mode) or attach its log (TMailData::LogMode).
bool MailReportDue(TMailMode Mode, bool Error);

// The recipients of a report: the entries of the comma list without empty
// ones, without "*" entries (never), and "#" entries (after errors only)
// only when Error, without their "#"; "%username%" replaced by UserName.
QStringList MailReportRecipients(const QString &Recipients, bool Error, const QString &UserName);

// The values of the subject's placeholders.
struct TMailPlaceholderValues {
  QString TaskFile;  // "%taskname%": its name without folder and extension
  QString UserName;
  QString ComputerName;  // "%computername%", "%computer%"
  QDateTime Start;       // "%start%" as "yyyy-mm-dd hh:nn"
  QDateTime End;         // "%end%" likewise; "%duration%" End - Start as "h:nn:ss"
  QString Status;        // "%status%"
};
// Text with the mail placeholders replaced (ignoring case, each value put
// in once and never read again).
QString ExpandMailPlaceholders(const QString &Text, const TMailPlaceholderValues &Values);
// The time from Start to End as "h:nn:ss"; the hours go on counting beyond a
// day ("26:00:05").
QString MailDurationText(const QDateTime &Start, const QDateTime &End);

// The From of a report: "Corvane" and Sender when Sender is an address
// (holds "@"); else Sender as the name and ReplyTo as the address.
TEmailAddress MailReportSender(const TMailData &MailData);

// What a job hands to BuildMailReport.
struct TMailReportInput {
  TMailData MailData;
  QStringList Body;        // the lines collected by InitMail and AddToMail
  QDateTime Start, End;    // of the job
  QString TaskFile;        // the task file
  QString DefaultSubject;  // the job's part of the default subject ("Backup on ")
  QString LastText;        // a last body text (lines separated by CR LF)
  QString Status;          // the status text for "%status%"
  bool Error = false;      // the job had errors
  QString UserName;        // the logged-on user
  QString ComputerName;
  QString ProgramTitle;  // "User-Agent": program, bitness and version
};

// The report as a value.
struct TMailReportMessage {
  // Sender, recipients, subject, body, priority (high after errors), the
  // headers "User-Agent", "Sender" and "Reply-To", and the further
  // attachments of the mail settings that exist.
  TMailContent Content;
  QStringList Recipients;  // as the log names them (after "%username%")
  bool AttachLog = false;  // the job's log goes along (LogMode)
  TZipMode ZipMode = zmNo;
};

TMailReportMessage BuildMailReport(const TMailReportInput &Input);

// The default values of TMailReportInput that come from the system and the
// program: user, computer and program title.
TMailReportInput MailReportInputDefaults();

// The mail report of one job: its body and its delivery.
class TMailReport {
 public:
  TMailReport();

  // -- Collaborators (set before SendMail)
  TTaskLog *Log = nullptr;        // the outcome, and the temporary log to attach
  UserInteraction *Ui = nullptr;  // the error box of a failed delivery
  // The program's mail sender (its certificates); nullptr: one of its own.
  TSmtpMailer *Mailer = nullptr;
  // The protocol log "CvSmtp.log" in the log folder, written when the
  // program's setting asks for it.
  bool ProtocolLog;
  QString ProtocolLogName;
  // The status window while the mail goes out (not in quiet runs): the log's
  // window part (TTaskLog::Ui) shows it with this title ("Corvane - " and
  // the task's name when empty) and "Sending mail", its percentage, and
  // hides it.
  QString StatusTitle;

  // Starts the body: the program line ("- Action" when given) and "  ==>
  // Start: <dt> - AText". Nothing for mmNone.
  void InitMail(TMailMode Mode, const QDateTime &Dt, const QString &Action, const QString &AText);
  // One body line; nothing for mmNone.
  void AddToMail(TMailMode Mode, const QString &AText);
  const QStringList &Body() const { return FBody; }

  // Ends the temporary log and, when Mode asks for it (mmAlways, or mmError
  // and Error), sends the report: ATime and ETime are start and end of the
  // job, ATask the task file, ASubj the job's part of the default subject,
  // AText a last body text, AStat the status text. True when the mail went
  // to every recipient.
  bool SendMail(TMailMode Mode, const TMailData &MailData, const QDateTime &ATime,
                const QDateTime &ETime, const QString &ATask, const QString &ASubj,
                const QString &AText, const QString &AStat, bool Error, TInteraction IaMode);
  // Prompt true stands for iaPrompt, false for iaQuiet.
  bool SendMail(TMailMode Mode, const TMailData &MailData, const QDateTime &ATime,
                const QDateTime &ETime, const QString &ATask, const QString &ASubj,
                const QString &AText, const QString &AStat, bool Error, bool Prompt);

 private:
  void WriteLog(qint32 Level, const QString &Line);
  // The log as an attachment line ("path|type"); empty when it cannot go.
  // ZipFile receives an archive made for it.
  QString LogAttachment(const TMailData &MailData, QString &ZipFile);

  QStringList FBody;
  qint64 FSize = 0;  // of the message being sent, for the percentage
};
