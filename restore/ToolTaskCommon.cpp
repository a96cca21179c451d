#include "ToolTaskCommon.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "FtpConnect.h"
#include "FtpUtils.h"
#include "IniFileUtils.h"
#include "MailReport.h"
#include "PasswordProtection.h"
#include "StringUtils.h"
#include "TaskLog.h"
#include "Translation.h"
#include "UserInteraction.h"

namespace {
const QString User = QStringLiteral("User");
}

QString DecryptedTaskPassword(const QString &Stored) {
  return Stored.isEmpty() ? QString() : DecryptPassword(CryptKey(), Stored);
}

void ReadTaskFilter(const TMemIniFile &Ini, const QString &Section, TTextFilter &Filter) {
  Filter.SetRegular(Ini.ReadBool(Section, QStringLiteral("Regular"), false));
  Filter.SetMode(
      EnumInRange(Ini.ReadInteger(Section, QStringLiteral("FilterMode"), fmOff), fmExclude, fmOff));
  const QString previous = Filter.Filter();
  try {
    Filter.SetFilter(Ini.ReadString(Section, QStringLiteral("Filter"), Filter.MatchAll()));
  } catch (const EFilterError &) {
    try {
      Filter.SetFilter(previous);
    } catch (const EFilterError &) {
    }
  }
}

void WriteTaskFilter(TUnicodeIniFile &Ini, const QString &Section, const TTextFilter &Filter) {
  Ini.WriteBool(Section, QStringLiteral("Regular"), Filter.Regular());
  Ini.WriteInteger(Section, QStringLiteral("FilterMode"), Filter.Mode());
  Ini.WriteString(Section, QStringLiteral("Filter"), Filter.Filter());
}

void ReadTaskMail(const TMemIniFile &Ini, const QString &Section, TMailMode &Mode,
                  TMailData &Data) {
  ResetMailData(Data);
  ReadMailData(Ini, QString::fromLatin1(MailSectionName), Data);
  Mode = EnumInRange(Ini.ReadInteger(Section, QStringLiteral("SendMail"), mmNone), mmError, mmNone);
  if (Data.SMTP.isEmpty() || Data.Recipients.isEmpty()) Mode = mmNone;
}

void WriteTaskMail(TUnicodeIniFile &Ini, const QString &Section, TMailMode Mode,
                   const TMailData &Data) {
  Ini.WriteInteger(Section, QStringLiteral("SendMail"), Mode);
  WriteMailData(Ini, QString::fromLatin1(MailSectionName), Data);
}

void ReadTaskAccount(const TMemIniFile &Ini, QString &Account, QString &Password) {
  Account = Ini.ReadString(User, QStringLiteral("Username"), QString());
  Password =
      Account.isEmpty()
          ? QString()
          : DecryptedTaskPassword(Ini.ReadString(User, QStringLiteral("Password"), QString()));
}

void WriteTaskAccount(TUnicodeIniFile &Ini, const QString &Account, const QString &Password) {
  Ini.WriteString(User, QStringLiteral("Username"), Account);
  Ini.WriteString(User, QStringLiteral("Password"),
                  Password.isEmpty() ? QString() : EncryptPassword(CryptKey(), Password));
}

std::unique_ptr<TExtFtp> ConnectToolFtp(const TFtpParams &Params, const TRestoreRunContext &Context,
                                        TTaskLog &Log, qint32 &ExitCode, QString &Message) {
  TFtpConnectOptions options;
  options.Certs = Context.FtpCerts;
  options.TempDir = Context.TempDir.isEmpty() ? GetProgramTempDir() : Context.TempDir;
  options.LogName = GetLogDir() + QStringLiteral("CvFtp.log");
  options.MayAsk = Context.Interaction == iaPrompt || Context.Interaction == iaErrorPrompt;
  options.Ui = Context.Ui;
  options.CreateDirectory = false;
  QString error;
  bool cancelled = false;
  std::unique_ptr<TExtFtp> ftp = ConnectFtp(Params, options, error, &cancelled);
  if (!ftp) {
    ExitCode = cancelled ? 5 : 3;
    Message = cancelled
                  ? _("Canceled by user")
                  : _("Connection to FTP server failed") + QStringLiteral(": ") + GetFtpUrl(Params);
    if (!error.isEmpty()) Log.WriteToLog(2, QStringLiteral("      ") + error);
  }
  return ftp;
}

void ReportStartFailure(TTaskLog &Log, TMailReport &Mail, const TRestoreRunContext &Context,
                        const QString &Action, const QString &TaskText, const QString &Subject,
                        const QString &Message, TMailMode MailMode, const TMailData &MailData,
                        const QString &TaskFile) {
  if (Context.Interaction == iaPrompt && Context.Ui) Context.Ui->ShowError(Action, Message);
  const QString line = QString(Message).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  const QDateTime now = QDateTime::currentDateTime();
  Log.BeginLog(now, TaskText);
  Log.WriteToLog(QStringLiteral("  *** ") + line);
  Mail.Log = &Log;
  Mail.Ui = Context.Ui;
  Mail.InitMail(MailMode, now, Action, TaskText);
  Mail.SendMail(MailMode, MailData, now, now, TaskFile, Subject, QStringLiteral("  *** ") + line,
                QStringLiteral("  ") + _("Status: ") + line, true, Context.Interaction);
}

QString RunEndLine() {
  return QStringLiteral("  ==> ") + _("End") + QStringLiteral(": ") +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
