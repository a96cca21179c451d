/*
 * Carries FTP settings between TFtpParams and a task file, and derives display URLs and the client
 * certificate set. ReadFtpParams and WriteFtpParams mirror each other key by key, so a new or
 * re-encoded value has to change in both. Passwords are plain in the record and pass through
 * EncryptPassword and DecryptPassword with CryptKey() on their way to and from the file. The URL
 * functions that start from a file read into a fresh record first, which supplies the defaults
 * that ReadFtpParams expects.
 */
#include "FtpSettings.h"

#include "IniFileUtils.h"
#include "InitProg.h"
#include "PasswordProtection.h"
#include "Registry.h"

#include <QDateTime>
#include <QFileInfo>

const char CertKeyPassphraseRegistryValue[] = "CertKeyPassword";

namespace {

const QString ProxySection = QStringLiteral("Proxy");
// "TimeOffset" holds the offset + 720 in its low 12 bits and the
// UseTimeOffset flag in bit 12, so offsets from -720 to +840 fit.
constexpr int TimeOffsetBias = 720;
constexpr int TimeOffsetFlag = 4096;
constexpr int StoredPasswordLength = 64;

QString Unquote(const QString &Value) {
  // The length test keeps a lone quote from counting as both the opening and the closing one. Text
  // not quoted at both ends is returned as it is.
  if (Value.size() < 2 || !Value.startsWith(QLatin1Char('"')) || !Value.endsWith(QLatin1Char('"')))
    return Value;
  QString inner = Value.mid(1, Value.size() - 2);
  inner.replace(QLatin1String("\"\""), QLatin1String("\""));
  return inner;
}

// An empty or missing value means no password and is not sent through decryption.
QString ReadPassword(const TMemIniFile &Ini, const QString &Section) {
  const QString stored = Ini.ReadString(Section, QStringLiteral("Password"), QString());
  return stored.isEmpty() ? QString() : DecryptPassword(CryptKey(), stored);
}

void WritePassword(TMemIniFile &Ini, const QString &Section, const QString &Password) {
  Ini.WriteString(
      Section, QStringLiteral("Password"),
      Password.isEmpty() ? QString() : EncryptPassword(CryptKey(), Password, StoredPasswordLength));
  // The flag is set here but never cleared, so an empty proxy password written after a filled
  // server password leaves the file private.
  if (!Password.isEmpty()) Ini.SetPrivateFile(true);
}

}  // namespace

// The offset of this moment, daylight saving included, so the result can differ between summer and
// winter.
qint32 LocalUtcOffsetMinutes() { return QDateTime::currentDateTime().offsetFromUtc() / 60; }

// Overrides the 0 given in the class: a new record starts with the local offset, though
// UseTimeOffset is still off.
TFtpParams::TFtpParams() : TimeOffset(LocalUtcOffsetMinutes()) {}

// Assigning a new record also takes the local UTC offset afresh. Caption has to be saved around
// it, as the assignment would clear it.
void ResetFtpParams(TFtpParams &Params) {
  const QString caption = Params.Caption;
  Params = TFtpParams();
  Params.Caption = caption;
}

// The two defaults that come from the record itself are TimeOffset and ConnTimeout. Caption and
// KeepAliveCmd are left as they were.
void ReadFtpParams(const TMemIniFile &Ini, const QString &Section, TFtpParams &Params) {
  TFtpParams &p = Params;
  p.Host = Ini.ReadString(Section, QStringLiteral("Host"), QString());
  p.Port = Ini.ReadInteger(Section, QStringLiteral("Port"), 21);
  p.Username = Ini.ReadString(Section, QStringLiteral("Username"), QString());
  p.Password = ReadPassword(Ini, Section);
  p.Directory = Ini.ReadString(Section, QStringLiteral("SubDir"), QString());
  // Kept as the plain number: by AsksForTls an unknown value above 0 still counts as asking for
  // TLS.
  p.SecureMode = Ini.ReadInteger(Section, QStringLiteral("UseFTPS"), fsmNone);
  p.Passive = Ini.ReadBool(Section, QStringLiteral("Passive"), true);
  p.ForceUtf8 = Ini.ReadBool(Section, QStringLiteral("ForceUtf8"), false);
  p.UseIPv6 = Ini.ReadBool(Section, QStringLiteral("UseIPv6"), false);
  p.UseOpts = Ini.ReadBool(Section, QStringLiteral("UseOpts"), false);
  p.UseExts = Ini.ReadBool(Section, QStringLiteral("UseExtensions"), false);
  p.UseHost = Ini.ReadBool(Section, QStringLiteral("UseHost"), false);
  const int offset =
      Ini.ReadInteger(Section, QStringLiteral("TimeOffset"), p.TimeOffset + TimeOffsetBias);
  // The stored number 4876 has bit 12 set, so the offset is in use; its low 12 bits are 780, and
  // less the bias of 720 that gives 60 minutes. When the key is missing, the default has no flag
  // and yields the record's own offset again.
  p.UseTimeOffset = (offset & TimeOffsetFlag) != 0;
  p.TimeOffset = (offset & (TimeOffsetFlag - 1)) - TimeOffsetBias;
  p.ConnAttempts = Ini.ReadInteger(Section, QStringLiteral("Retry"), 1);
  // Runs before ResponseTimeOut is read, so the default is the value the record came with (60000
  // after a reset), not the file's "Timeout". Swapping the two lines would change what files
  // without this key get.
  p.ConnTimeout = Ini.ReadInteger(Section, QStringLiteral("ConnTimeout"), p.ResponseTimeOut);
  p.ResponseTimeOut = Ini.ReadInteger(Section, QStringLiteral("Timeout"), 60000);
  p.CertVerify = Ini.ReadInteger(Section, QStringLiteral("PeerVerify"), fcvNone);
  p.Fingerprint = Ini.ReadString(Section, QStringLiteral("PeerFingerprint"), QString());
  p.KeepAlive = Ini.ReadInteger(Section, QStringLiteral("KeepAlive"), 0);
  p.WriteLog = Ini.ReadBool(Section, QStringLiteral("LogFile"), false);
  // A missing key means lower case, unlike a new record, which starts with tcNone. An unknown
  // number becomes tcNone.
  const int caseMode = Ini.ReadInteger(Section, QStringLiteral("ChangeNames"), tcLower);
  p.CaseMode = caseMode == tcUpper ? tcUpper : caseMode == tcLower ? tcLower : tcNone;
  p.InvalidChars = Unquote(Ini.ReadString(Section, QStringLiteral("ReplChar"), QString()));
  p.Quotes = Ini.ReadBool(Section, QStringLiteral("Quotes"), false);

  // The proxy comes from the one fixed section, whichever Section the caller names.
  TFtpProxyParams &x = p.Proxy;
  x.Server = Ini.ReadString(ProxySection, QStringLiteral("Server"), QString());
  x.Port = Ini.ReadInteger(ProxySection, QStringLiteral("Port"), 2121);
  x.Username = Ini.ReadString(ProxySection, QStringLiteral("Username"), QString());
  x.Password = ReadPassword(Ini, ProxySection);
  x.Mode = quint8(Ini.ReadInteger(ProxySection, QStringLiteral("ProxyType"), fpcmNone));
}

void WriteFtpParams(TMemIniFile &Ini, const QString &Section, const TFtpParams &Params) {
  const TFtpParams &p = Params;
  // Clears keys that are not written below, so none are left over from earlier contents. The proxy
  // section is not erased: its other keys survive.
  Ini.EraseSection(Section);
  Ini.WriteString(Section, QStringLiteral("Host"), p.Host);
  Ini.WriteInteger(Section, QStringLiteral("Port"), p.Port);
  Ini.WriteString(Section, QStringLiteral("Username"), p.Username);
  WritePassword(Ini, Section, p.Password);
  Ini.WriteString(Section, QStringLiteral("SubDir"), p.Directory);
  Ini.WriteInteger(Section, QStringLiteral("UseFTPS"), p.SecureMode);
  Ini.WriteBool(Section, QStringLiteral("Passive"), p.Passive);
  Ini.WriteBool(Section, QStringLiteral("ForceUtf8"), p.ForceUtf8);
  Ini.WriteBool(Section, QStringLiteral("UseIPv6"), p.UseIPv6);
  Ini.WriteBool(Section, QStringLiteral("UseOpts"), p.UseOpts);
  Ini.WriteBool(Section, QStringLiteral("UseExtensions"), p.UseExts);
  Ini.WriteBool(Section, QStringLiteral("UseHost"), p.UseHost);
  // The sum without the flag must stay within 0 to 4095, or it would spill into the flag's bit. 60
  // minutes in use are stored as 60 + 720 + 4096 = 4876.
  Ini.WriteInteger(Section, QStringLiteral("TimeOffset"),
                   p.TimeOffset + TimeOffsetBias + (p.UseTimeOffset ? TimeOffsetFlag : 0));
  Ini.WriteInteger(Section, QStringLiteral("Retry"), p.ConnAttempts);
  Ini.WriteInteger(Section, QStringLiteral("ConnTimeout"), p.ConnTimeout);
  Ini.WriteInteger(Section, QStringLiteral("Timeout"), p.ResponseTimeOut);
  Ini.WriteInteger(Section, QStringLiteral("PeerVerify"), p.CertVerify);
  Ini.WriteString(Section, QStringLiteral("PeerFingerprint"), p.Fingerprint);
  Ini.WriteInteger(Section, QStringLiteral("KeepAlive"), p.KeepAlive);
  Ini.WriteBool(Section, QStringLiteral("LogFile"), p.WriteLog);
  Ini.WriteInteger(Section, QStringLiteral("ChangeNames"), int(p.CaseMode));
  // Read back through Unquote, so the quoting has to stay in the form that function undoes.
  Ini.WriteString(Section, QStringLiteral("ReplChar"), QuoteIfBlank(p.InvalidChars));
  Ini.WriteBool(Section, QStringLiteral("Quotes"), p.Quotes);

  const TFtpProxyParams &x = p.Proxy;
  Ini.WriteString(ProxySection, QStringLiteral("Server"), x.Server);
  Ini.WriteInteger(ProxySection, QStringLiteral("Port"), x.Port);
  Ini.WriteString(ProxySection, QStringLiteral("Username"), x.Username);
  WritePassword(Ini, ProxySection, x.Password);
  Ini.WriteInteger(ProxySection, QStringLiteral("ProxyType"), x.Mode);
}

// Built from host, port and directory only; user name and password never appear in it. The
// brackets depend on UseIPv6, not on the look of the host, and keep the colons of an address apart
// from the port. Optional TLS also shows as "ftps".
QString GetFtpDirUrl(const TFtpParams &Params, const QString &Dir) {
  if (Params.Host.isEmpty()) return QString();
  QString text = AsksForTls(Params.SecureMode) ? QStringLiteral("ftps") : QStringLiteral("ftp");
  text += Params.UseIPv6 ? QStringLiteral("://[") + Params.Host + QStringLiteral("]:")
                         : QStringLiteral("://") + Params.Host + QLatin1Char(':');
  text += QString::number(Params.Port);
  text += Dir.startsWith(QLatin1Char('/')) ? Dir : QLatin1Char('/') + Dir;
  return text;
}

QString GetFtpUrl(const TFtpParams &Params) { return GetFtpDirUrl(Params, Params.Directory); }

QString GetFtpUrlFromIni(const TMemIniFile &Ini) {
  TFtpParams params;
  ReadFtpParams(Ini, QStringLiteral("Ftp"), params);
  return GetFtpUrl(params);
}

QString GetFtpUrlFromFile(const QString &FileName) {
  if (!QFileInfo::exists(FileName)) return QString();
  TFtpParams params;
  LoadFtpParams(params, FileName);
  return GetFtpUrl(params);
}

void LoadFtpParams(TFtpParams &Params, const QString &FileName) {
  if (!QFileInfo::exists(FileName)) {
    ResetFtpParams(Params);
    return;
  }
  // Params is not reset on this path, so a record used before passes its TimeOffset and
  // ConnTimeout on as defaults when the file lacks those keys.
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(FileName);
  ReadFtpParams(ini, QStringLiteral("Ftp"), Params);
}

QString CertKeyPassphrase() {
  // The user's value wins over the machine's. A key that does not open, an empty value and one
  // that decrypts to nothing each move on to the next root, and the built-in phrase is the last
  // resort.
  for (TRegRoot root : {TRegRoot::CurrentUser, TRegRoot::LocalMachine}) {
    TRegistry registry(root);
    if (!registry.OpenKeyReadOnly(QLatin1String(CryptKeyRegistryKey))) continue;
    const QString stored = registry.ReadString(QLatin1String(CertKeyPassphraseRegistryValue));
    if (stored.isEmpty()) continue;
    const QString phrase = DecryptPassword(CryptKey(), stored);
    if (!phrase.isEmpty()) return phrase;
  }
  return QStringLiteral("Lumivorethanix");
}

// The values are matched to the fields of TCertInfos by position, so their order must follow the
// struct. The pass phrase is looked up on each call, so a changed setting counts from the next
// call on.
TCertInfos DefaultCertInfos() {
  return TCertInfos{ProgramDir, QStringLiteral("corvaneroot.pem"), QStringLiteral("corvane.crt"),
                    QStringLiteral("corvane.key"), CertKeyPassphrase()};
}
