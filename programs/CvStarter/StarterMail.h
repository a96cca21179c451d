#pragma once

// The starter's error mail: after an unattended run with errors, its run
// log goes to a list of recipients. The settings are the starter's own
// (smaller than those of a backup task's mail report) and live in the
// section "Mail" of its settings file.
//
// A password never travels in clear: with an account to log in with, the
// mail goes out over TLS (STARTTLS at least, also when "no TLS" is chosen;
// a server that offers none fails the mail) and a failed mail is reported
// to the caller, which logs it.

#include "SmtpTypes.h"

#include <QString>
#include <QStringList>

class TMemIniFile;
class TSmtpMailer;

struct TStarterMailData {
  QString SMTP;        // the mail server
  QString Username;    // for authentication; empty: none
  QString Password;    // plain in memory, enciphered in the file
  QString Sender;      // a sender address, or (without "@") a display name
  QString ReplyTo;     // the reply address (the From address for a display name)
  QString Recipients;  // comma list of addresses
  QString Subject;     // empty: "CvStarter error report"
  qint32 Port = 25;
  TSecTransfer SecureMode = stNone;
  bool WriteLog = false;  // the SMTP dialogue into "CvSmtp.log"; never stored
  bool Enabled = false;   // send the error mail

  bool operator==(const TStarterMailData &) const = default;
};
// The name of the mail dialog's unit, where the record was declared.
using TStarterMailRecord = TStarterMailData;

// The values of new settings: all texts empty, port 25, no TLS, no log,
// disabled (the mail dialog's DefaultValues).
TStarterMailData DefaultStarterMailData();

// The translated default subject and first words of the mail body.
QString ErrorReportTitle();

// The section "Mail": missing keys give port 25, sender "CvStarter", the
// default subject, no TLS, disabled; mail is disabled without server or
// recipients. WriteLog is false.
void ReadStarterMailData(const TMemIniFile &IniFile, TStarterMailData &MailData);
// Erases the section "Mail" and writes it anew (the password enciphered;
// the file is then written with mode 0600).
void WriteStarterMailData(TMemIniFile &IniFile, const TStarterMailData &MailData);

// The first line of the body: "CvStarter error report - 1 error:" or
// "... - 3 errors:" (digit groups from 10000 on).
QString ErrorReportHeadline(int ErrCount);

// Sets everything of the error mail on Mailer: subject, recipients, server,
// account, TLS (stExplicit in place of stNone when there is an account),
// HELO name "Corvane", the dialogue log LogFolder + "CvSmtp.log" (when
// WriteLog), From, the headers "User-Agent" (ProgramTitle), "Sender" and
// "Reply-To", and the UTF-8 body: the headline, an empty line, the run log.
void PrepareErrorMail(TSmtpMailer &Mailer, const TStarterMailData &MailData,
                      const QStringList &RunLog, int ErrCount, const QString &ProgramTitle,
                      const QString &LogFolder);

// Sends the error mail; empty when it went out, else why not (every error
// of the mailer, one per line).
QString SendErrorMail(TSmtpMailer &Mailer, const TStarterMailData &MailData,
                      const QStringList &RunLog, int ErrCount, const QString &ProgramTitle,
                      const QString &LogFolder);
