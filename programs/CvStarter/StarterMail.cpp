/*
 * Keeps the settings of the error mail in the settings file and sends a run log as that mail.
 * Reading and writing use the same section, keys and password key, so a change to one side needs
 * the same change on the other. SendErrorMail lets PrepareErrorMail fill the caller's mailer
 * completely, sends, and returns the errors as one text. The mailer may be used again, so lists
 * and body are cleared before they are filled.
 */
#include "StarterMail.h"

#include "IniFileUtils.h"
#include "MailMessage.h"
#include "PasswordProtection.h"
#include "SmtpMailer.h"
#include "StringUtils.h"
#include "Translation.h"

namespace {

const QString kSection = QStringLiteral("Mail");
// Stored passwords are padded to this length, so that the stored text does
// not tell the password's length.
constexpr int kStoredPasswordLength = 64;

}  // namespace

TStarterMailData DefaultStarterMailData() { return TStarterMailData(); }

QString ErrorReportTitle() { return _("CvStarter error report"); }

void ReadStarterMailData(const TMemIniFile &IniFile, TStarterMailData &MailData) {
  // Starting from the defaults keeps old values from surviving in fields that are not read below,
  // such as WriteLog.
  MailData = TStarterMailData();
  MailData.SMTP = IniFile.ReadString(kSection, QStringLiteral("SMTP"), QString());
  MailData.Port = IniFile.ReadInteger(kSection, QStringLiteral("Port"), 25);
  MailData.Username = IniFile.ReadString(kSection, QStringLiteral("Username"), QString());
  MailData.Password = DecryptPassword(
      CryptKey(), IniFile.ReadString(kSection, QStringLiteral("Password"), QString()));
  MailData.Sender =
      IniFile.ReadString(kSection, QStringLiteral("Sender"), QStringLiteral("CvStarter"));
  MailData.ReplyTo = IniFile.ReadString(kSection, QStringLiteral("ReplyTo"), QString());
  MailData.Recipients = IniFile.ReadString(kSection, QStringLiteral("Recipients"), QString());
  MailData.Subject = IniFile.ReadString(kSection, QStringLiteral("Subject"), ErrorReportTitle());
  MailData.SecureMode =
      EnumInRange(IniFile.ReadInteger(kSection, QStringLiteral("UseTLS"), 0), stImplicit, stNone);
  // Mail counts as enabled only with both a server and recipients. If either is empty, the flag is
  // read as false, and writing the data back stores that false.
  MailData.Enabled = IniFile.ReadBool(kSection, QStringLiteral("Enabled"), false) &&
                     !MailData.SMTP.isEmpty() && !MailData.Recipients.isEmpty();
}

void WriteStarterMailData(TMemIniFile &IniFile, const TStarterMailData &MailData) {
  // Erasing first leaves no keys behind that this function does not write; whatever is to stay in
  // the section must be written below.
  IniFile.EraseSection(kSection);
  IniFile.WriteString(kSection, QStringLiteral("SMTP"), MailData.SMTP);
  IniFile.WriteInteger(kSection, QStringLiteral("Port"), MailData.Port);
  IniFile.WriteString(kSection, QStringLiteral("Username"), MailData.Username);
  IniFile.WriteString(kSection, QStringLiteral("Password"),
                      EncryptPassword(CryptKey(), MailData.Password, kStoredPasswordLength));
  // A file that holds a password is marked private. The mark is only ever set here, not taken back
  // when the password is empty.
  if (!MailData.Password.isEmpty()) IniFile.SetPrivateFile(true);
  IniFile.WriteString(kSection, QStringLiteral("Sender"), MailData.Sender);
  IniFile.WriteString(kSection, QStringLiteral("ReplyTo"), MailData.ReplyTo);
  IniFile.WriteString(kSection, QStringLiteral("Recipients"), MailData.Recipients);
  IniFile.WriteString(kSection, QStringLiteral("Subject"), MailData.Subject);
  IniFile.WriteInteger(kSection, QStringLiteral("UseTLS"), MailData.SecureMode);
  IniFile.WriteBool(kSection, QStringLiteral("Enabled"), MailData.Enabled);
}

QString ErrorReportHeadline(int ErrCount) {
  // The colon leads over to the log lines, which follow in the mail body after an empty line.
  return ErrorReportTitle() + QStringLiteral(" - ") +
         FormatCount(QString(), _("1 error"), _("%u errors"), ErrCount, true) + QLatin1Char(':');
}

void PrepareErrorMail(TSmtpMailer &Mailer, const TStarterMailData &MailData,
                      const QStringList &RunLog, int ErrCount, const QString &ProgramTitle,
                      const QString &LogFolder) {
  // A subject left empty falls back to the report title, so the mail never goes out without one.
  Mailer.Subject = MailData.Subject.isEmpty() ? ErrorReportTitle() : MailData.Subject;
  Mailer.Recipients.clear();
  Mailer.Recipients.SetEMailAddresses(MailData.Recipients);
  Mailer.Host = MailData.SMTP;
  Mailer.Port = MailData.Port;
  Mailer.UserId = MailData.Username;
  Mailer.Password = MailData.Password;
  // An account logs in over TLS only: STARTTLS, and a server without it
  // fails the mail (the mailer insists on it for stExplicit with a password).
  const bool login = !MailData.Username.isEmpty() && !MailData.Password.isEmpty();
  Mailer.SetSecureTransfer(login && MailData.SecureMode == stNone ? stExplicit
                                                                  : MailData.SecureMode);
  Mailer.HeloName = QStringLiteral("Corvane");
  // Logging is off while the log name changes and is switched to the wanted state only afterwards.
  // LogFolder must end with a separator, because the file name is appended directly.
  Mailer.SetWriteLogFile(false);
  Mailer.SetLogname(LogFolder + QStringLiteral("CvSmtp.log"));
  Mailer.SetWriteLogFile(MailData.WriteLog);
  // A sender with "@" is taken as the address and shown under the name "CvStarter". Otherwise it
  // is only the display name, and ReplyTo supplies the address; if that is empty too, the address
  // stays empty and the "Sender" header below is left out.
  if (MailData.Sender.contains(QLatin1Char('@')))
    Mailer.From = TEmailAddress{QStringLiteral("CvStarter"), MailData.Sender};
  else
    Mailer.From = TEmailAddress{MailData.Sender, MailData.ReplyTo};
  Mailer.ClearExtraHeaders();
  Mailer.AddExtraHeader(QStringLiteral("User-Agent"), ProgramTitle);
  // Empty headers would only confuse mail programs.
  if (!Mailer.From.Address.isEmpty())
    Mailer.AddExtraHeader(QStringLiteral("Sender"), Mailer.From.Address);
  if (!MailData.ReplyTo.isEmpty())
    Mailer.AddExtraHeader(QStringLiteral("Reply-To"), MailData.ReplyTo);
  // The log may hold file names and translated texts in any script, which UTF-8 can carry.
  Mailer.ContentType = ctUtf8;
  Mailer.ClearBody();
  Mailer.AddToBody(ErrorReportHeadline(ErrCount));
  Mailer.AddToBody(QString());
  for (const QString &line : RunLog) Mailer.AddToBody(line);
}

// Returns an empty text when the mail was sent, else the mailer's errors, one per line.
QString SendErrorMail(TSmtpMailer &Mailer, const TStarterMailData &MailData,
                      const QStringList &RunLog, int ErrCount, const QString &ProgramTitle,
                      const QString &LogFolder) {
  PrepareErrorMail(Mailer, MailData, RunLog, ErrCount, ProgramTitle, LogFolder);
  const bool sent = Mailer.Send();
  // Logging ends with this mail whether or not it was sent, so a later use of the mailer does not
  // go on writing to the log.
  Mailer.SetWriteLogFile(false);
  if (sent) return {};
  QStringList errors;
  for (const TSendError &error : Mailer.ErrorList()) errors << error.ErrMsg;
  // A failure without any listed error still needs a text, because an empty result would tell the
  // caller that the mail was sent.
  if (errors.isEmpty()) errors << _("Unexpected error");
  return errors.join(QStringLiteral("\r\n"));
}
