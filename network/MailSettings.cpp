#include "MailSettings.h"

#include "IniFileUtils.h"
#include "PasswordProtection.h"
#include "Translation.h"

namespace {

const QString kSmtp = QStringLiteral("SMTP");
const QString kPort = QStringLiteral("Port");
const QString kUsername = QStringLiteral("Username");
const QString kPassword = QStringLiteral("Password");
const QString kSender = QStringLiteral("Sender");
const QString kReplyTo = QStringLiteral("ReplyTo");
const QString kRecipients = QStringLiteral("Recipients");
const QString kSubject = QStringLiteral("Subject");
const QString kUseTls = QStringLiteral("UseTLS");
const QString kAttachLog = QStringLiteral("AttachLog");
const QString kAsZip = QStringLiteral("AsZip");
const QString kEncrypt = QStringLiteral("Encrypt");
const QString kPeerFingerprint = QStringLiteral("PeerFingerprint");
const QString kSendLog = QStringLiteral("SendLog");  // older files only
const QString kAttachment = QStringLiteral("Attachment");

// The dialog keeps at most ten attachments, and older versions read ten
// keys. Older versions also wrote a path holding commas as several keys; so
// that no written piece is ever dropped, reading goes on past the tenth key
// for as long as keys follow without a gap.
constexpr int kAttachmentKeys = 10;

constexpr int kStoredPasswordLength = 64;

// The entries of a comma text with their quotes kept: cut at the commas
// outside double quotes. Cutting inside quotes as well would start a piece
// with the blank after the comma, and INI values lose their outer blanks.
QStringList commaTextEntries(const QString &Text) {
  QStringList entries;
  QString current;
  bool quoted = false;
  for (QChar c : Text) {
    if (c == u'"') quoted = !quoted;
    if (c == u',' && !quoted) {
      entries << current;
      current.clear();
    } else {
      current += c;
    }
  }
  entries << current;
  return entries;
}

QString readSecret(const TMemIniFile &IniFile, const QString &Section, const QString &Ident) {
  return DecryptPassword(CryptKey(), IniFile.ReadString(Section, Ident, QString()));
}

void writeSecret(TMemIniFile &IniFile, const QString &Section, const QString &Ident,
                 const QString &Value) {
  IniFile.WriteString(Section, Ident, EncryptPassword(CryptKey(), Value, kStoredPasswordLength));
}

}  // namespace

void ResetMailData(TMailData &MailData) { MailData = TMailData(); }

void ReadMailData(const TMemIniFile &IniFile, const QString &Section, TMailData &MailData) {
  const TMailData defaults;
  MailData.SMTP = IniFile.ReadString(Section, kSmtp, defaults.SMTP);
  MailData.Port = IniFile.ReadInteger(Section, kPort, defaults.Port);
  MailData.Username = IniFile.ReadString(Section, kUsername, defaults.Username);
  MailData.Password = readSecret(IniFile, Section, kPassword);
  MailData.Sender = IniFile.ReadString(Section, kSender, defaults.Sender);
  MailData.ReplyTo = IniFile.ReadString(Section, kReplyTo, defaults.ReplyTo);
  MailData.Recipients = IniFile.ReadString(Section, kRecipients, defaults.Recipients);
  MailData.Subject = IniFile.ReadString(Section, kSubject, defaults.Subject);
  // A missing or unknown mode reads as the secure mode of new settings; a
  // stored 0 is the user's explicit choice and stays.
  MailData.SecureMode = EnumInRange(IniFile.ReadInteger(Section, kUseTls, defaults.SecureMode),
                                    stImplicit, defaults.SecureMode);
  MailData.LogMode =
      EnumInRange(IniFile.ReadInteger(Section, kAttachLog, defaults.LogMode), mmError, mmNone);
  MailData.ZipMode =
      EnumInRange(IniFile.ReadInteger(Section, kAsZip, defaults.ZipMode), zmEncrypt, zmNo);
  MailData.CryptKey = readSecret(IniFile, Section, kEncrypt);
  MailData.PeerFingerprint =
      IniFile.ReadString(Section, kPeerFingerprint, defaults.PeerFingerprint).toLower();

  if (MailData.LogMode == mmNone && IniFile.ReadBool(Section, kSendLog, false))
    MailData.LogMode = mmAlways;
  if (MailData.CryptKey.isEmpty() && MailData.ZipMode == zmEncrypt) MailData.ZipMode = zmYes;

  QStringList pieces;
  for (int i = 0;; ++i) {
    const QString ident = kAttachment + QString::number(i);
    if (i >= kAttachmentKeys && !IniFile.ValueExists(Section, ident)) break;
    const QString piece = IniFile.ReadString(Section, ident, QString());
    if (!piece.isEmpty()) pieces << piece;
  }
  MailData.Attachments = pieces.join(QLatin1Char(','));
}

void WriteMailData(TMemIniFile &IniFile, const QString &Section, const TMailData &MailData) {
  IniFile.EraseSection(Section);
  IniFile.WriteString(Section, kSmtp, MailData.SMTP);
  IniFile.WriteInteger(Section, kPort, MailData.Port);
  IniFile.WriteString(Section, kUsername, MailData.Username);
  writeSecret(IniFile, Section, kPassword, MailData.Password);
  IniFile.WriteString(Section, kSender, MailData.Sender);
  IniFile.WriteString(Section, kReplyTo, MailData.ReplyTo);
  IniFile.WriteString(Section, kRecipients, MailData.Recipients);
  IniFile.WriteString(Section, kSubject, MailData.Subject);
  IniFile.WriteInteger(Section, kUseTls, MailData.SecureMode);
  IniFile.WriteInteger(Section, kAttachLog, MailData.LogMode);
  IniFile.WriteInteger(Section, kAsZip, MailData.ZipMode);
  writeSecret(IniFile, Section, kEncrypt, MailData.CryptKey);
  if (!MailData.PeerFingerprint.isEmpty())
    IniFile.WriteString(Section, kPeerFingerprint, MailData.PeerFingerprint);
  int n = 0;
  for (const QString &entry : commaTextEntries(MailData.Attachments))
    if (!entry.isEmpty()) IniFile.WriteString(Section, kAttachment + QString::number(n++), entry);
  if (!MailData.Password.isEmpty() || !MailData.CryptKey.isEmpty()) IniFile.SetPrivateFile(true);
}

QString SecTransferName(TSecTransfer Mode) {
  switch (Mode) {
    case stExplicit: return QStringLiteral("STARTTLS");
    case stRequired: return QStringLiteral("TLS");
    case stImplicit: return QStringLiteral("SSL");
    default: return _("No");
  }
}
