/*
 * Runs the control connection of an FTP client: it connects, directly or through a proxy, secures
 * the line, logs in and asks the server what it can do. DoConnect drives these steps in a fixed
 * order, with TLS and the certificate check ahead of the login. Commands go out through SendLine
 * and answers come back through ReadReply, which leaves the last one in FLastCode and FLastLines;
 * SendCmd joins the two and raises on an unexpected code. Failures become text in FIdError, and
 * DropConnection resets the connection's state so that the next attempt starts afresh.
 */
#include "FtpUtils.h"

#include "CodePages.h"
#include "FtpPaths.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

namespace {

// The server offers no TLS although the task asked for it: no further
// attempts, and no login in clear.
class ETlsRefused : public EFtpError {
 public:
  using EFtpError::EFtpError;
};

// Port 21 is left out: host h gives "h" on port 21 and "h:2121" on port 2121.
QString HostWithPort(const QString &Host, int Port) {
  return Port == 21 ? Host : Host + QLatin1Char(':') + QString::number(Port);
}

}  // namespace

// ================================================================ creation

TExtFtp::TExtFtp(const TCertInfos &Certs) : FCerts(Certs) { FTls = true; }

TExtFtp::TExtFtp() = default;

TExtFtp::~TExtFtp() {
  // The socket and the kept session go before the context they were made from.
  DropConnection();
  FreeFtpTlsContext(FTlsContext);
  FLog.SetActive(false);
}

SSL_CTX *TExtFtp::TlsContext() {
  // Built at the first call and only once: FTlsContextMade is set before the attempt, so a failure
  // is not repeated. It clears FTls instead, and DoConnect then refuses a mode that asks for TLS.
  if (!FTlsContextMade && FTls) {
    FTlsContextMade = true;
    const QString dir = FCerts.CertDir.isEmpty() || FCerts.CertDir.endsWith(QLatin1Char('/'))
                            ? FCerts.CertDir
                            : FCerts.CertDir + QLatin1Char('/');
    // An empty name stays empty, which makes CreateFtpTlsContext skip that file; "/certs" and
    // "ca.pem" give "/certs/ca.pem".
    const auto file = [&](const QString &Name) { return Name.isEmpty() ? Name : dir + Name; };
    // The key's pass phrase is the one stored with the certificates.
    FTlsContext = CreateFtpTlsContext(file(FCerts.RootCertFile), file(FCerts.CertFile),
                                      file(FCerts.KeyFile), FCerts.Password.toUtf8());
    // Without OpenSSL's context there is no TLS at all.
    if (!FTlsContext) FTls = false;
  }
  return FTlsContext;
}

void TExtFtp::SetParams(const TFtpParams &Params) {
  SetSecureTransfer(Params.SecureMode);
  FHost = Params.Host;
  FPort = Params.Port;
  FPassive = Params.Passive;
  FForceUtf8 = Params.ForceUtf8;
  FUseKeepAlive = Params.KeepAlive != 0;
  FUseIPv6 = Params.UseIPv6;
  FUseOpts = Params.UseOpts;
  FUseExts = Params.UseExts;
  FUseHost = Params.UseHost;
  FUsername = Params.Username;
  FVerifyPeerMode = Params.CertVerify;
  FPeerFingerprint = Params.Fingerprint;
  SetWriteLogFile(Params.WriteLog);
  FCaseMode = Params.CaseMode;
  FQuotes = Params.Quotes;
  FRepl = Params.InvalidChars;
  // FTimeOffset is 0 while the option is off, whatever Params.TimeOffset holds.
  FTimeOffset = Params.UseTimeOffset ? Params.TimeOffset : 0;
  FConnectTimeout = Params.ConnTimeout;
  // ResponseTimeOut feeds two limits. With 0, ReadReply waits for an answer without end.
  FReadTimeout = Params.ResponseTimeOut;
  FListenTimeout = Params.ResponseTimeOut;
}

void TExtFtp::SetTempDir(const QString &Value) {
  FTmpDir = Value.isEmpty() || Value.endsWith(QLatin1Char('/')) ? Value : Value + QLatin1Char('/');
}

QString TExtFtp::ServerName() const {
  QString text = FTls ? QStringLiteral("ftps") : QStringLiteral("ftp");
  text += FUseIPv6 ? QStringLiteral("://[") + FHost + QStringLiteral("]:")
                   : QStringLiteral("://") + FHost + QLatin1Char(':');
  return text + QString::number(FPort);
}

// ================================================================ errors

QString TExtFtp::IndyError() {
  // Reading the error also clears it, which lets SetIndyError store the next one. A second call
  // for the same failure falls back to the last reply.
  QString text = FIdError.isEmpty() ? QStringLiteral("Last FTP response: ") + LastResponseString()
                                    : QStringLiteral("Reported error: ") + FIdError;
  FIdError.clear();
  return text;
}

void TExtFtp::SetIndyError(const QString &Text) {
  // The first error wins until it is cleared, so that later failures that follow from it do not
  // cover the cause.
  if (!FIdError.isEmpty()) return;
  QString text = Text.trimmed();
  // The pair is replaced before the single characters; in the other order one line end would show
  // up as two marks.
  text.replace(QLatin1String("\r\n"), QLatin1String("<EOL>"));
  text.replace(QLatin1Char('\r'), QLatin1String("<CR>"));
  text.replace(QLatin1Char('\n'), QLatin1String("<LF>"));
  FIdError = text;
}

QString TExtFtp::LastResponseString() const {
  QString text = QString::number(FLastCode);
  if (!FLastLines.isEmpty() && !FLastLines.first().isEmpty())
    text += QLatin1Char(' ') + FLastLines.first();
  // An error raised by SendCmd repeats the code and first line, so this test keeps "530 Denied"
  // from becoming "530 Denied (530 Denied)".
  if (!FIdError.isEmpty() && !text.contains(FIdError, Qt::CaseInsensitive))
    text += QStringLiteral(" (") + FIdError + QLatin1Char(')');
  return text;
}

void TExtFtp::StoreException(const std::exception &E) {
  const auto *own = dynamic_cast<const Exception *>(&E);
  SetIndyError(own ? own->Message() : QString::fromLocal8Bit(E.what()));
}

void TExtFtp::ReconnectMessage() {
  FLog.Error(QStringLiteral("Trying to reconnect") + QStringLiteral(" - ") + FIdError);
}

void TExtFtp::Pause200() { QThread::msleep(200); }

// ================================================================ text

QByteArray TExtFtp::EncodeText(const QString &Text) const {
  switch (FEncoding) {
    case feUtf8: return Text.toUtf8();
    case fe8Bit: return StringToAnsi(Text);
    case feASCII: break;
  }
  QByteArray bytes = Text.toLatin1();
  // Latin-1 characters above 127 are replaced too, so é (233) goes out as '?' and the result is
  // pure ASCII.
  for (char &c : bytes)
    if (static_cast<unsigned char>(c) > 127) c = '?';
  return bytes;
}

QString TExtFtp::DecodeText(const QByteArray &Bytes) const {
  switch (FEncoding) {
    case feUtf8: return QString::fromUtf8(Bytes);
    case fe8Bit: return AnsiToString(Bytes);
    case feASCII: break;
  }
  // feASCII is strict only when sending: incoming bytes above 127 are read as Latin-1, which has a
  // character for each of them.
  return QString::fromLatin1(Bytes);
}

void TExtFtp::SetEncoding(TFtpEncoding Value) {
  // Nothing is sent when the value stays the same; ForceEncoding negotiates even then.
  if (Value != FEncoding) ForceEncoding(Value, FUseOpts);
}

void TExtFtp::ForceEncoding(TFtpEncoding Value, bool UseOpts) {
  if (Value == feUtf8) {
    if (UseOpts && Connected()) {
      // The 5xx codes are accepted because a server may not know the option. FEncoding changes
      // only after the commands, so an exception leaves the old encoding in force.
      const int code = SendCmd(QStringLiteral("OPTS UTF8 ON"), {200, 202, 500, 501, 502, 504});
      if (code != 200 && code != 220) SendCmd(QStringLiteral("OPTS UTF-8 NLST"), {});
    }
  } else if (UseOpts && Connected()) {
    SendCmd(QStringLiteral("OPTS UTF8 OFF"), {200, 202, 500, 501, 502, 504});
  }
  FEncoding = Value;
}

// ================================================================ sockets

TFtpSocket *TExtFtp::Control() {
  // The pointer is borrowed and not null. DropConnection destroys the socket, so it must not be
  // used after a call that dropped the connection.
  if (!FControl || !FControl->IsOpen()) throw EFtpConnClosed(QStringLiteral("Not connected."));
  return FControl.get();
}

std::unique_ptr<TFtpSocket> TExtFtp::OpenSocket(const QString &Host, int Port, int TimeoutMs) {
  // Callers need not tell the two kinds apart: a tunnel is returned only after the proxy's answer
  // has been read, so the next bytes are the target server's.
  if (FProxy.Mode == fpcmHttpProxyWithFtp) return OpenTunnel(Host, Port, TimeoutMs);
  auto socket = std::make_unique<TFtpSocket>();
  socket->Connect(Host, Port, FUseIPv6, TimeoutMs);
  return socket;
}

// A tunnel through an HTTP proxy (CONNECT) to Host:Port.
std::unique_ptr<TFtpSocket> TExtFtp::OpenTunnel(const QString &Host, int Port, int TimeoutMs) {
  auto socket = std::make_unique<TFtpSocket>();
  socket->Connect(FProxy.Server, FProxy.Port, FUseIPv6, TimeoutMs);
  // A host with colons, an IPv6 address, needs brackets, or its colons would run into the one
  // before the port.
  const QString target =
      (Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + Host + QLatin1Char(']') : Host) +
      QLatin1Char(':') + QString::number(Port);
  QByteArray request =
      "CONNECT " + target.toUtf8() + " HTTP/1.1\r\nHost: " + target.toUtf8() + "\r\n";
  FLog.Sent(QStringLiteral("CONNECT ") + target + QStringLiteral(" HTTP/1.1"));
  // The credentials are sent only when a proxy user is set, and the log line names just the
  // scheme, without the encoded value.
  if (!FProxy.Username.isEmpty()) {
    request += "Proxy-Authorization: Basic " +
               (FProxy.Username + QLatin1Char(':') + FProxy.Password).toUtf8().toBase64() + "\r\n";
    FLog.Sent(QStringLiteral("Proxy-Authorization: Basic"));
  }
  request += "\r\n";
  socket->WriteAll(request.constData(), request.size(), FReadTimeout);
  const QString status = QString::fromLatin1(socket->ReadLine(FReadTimeout));
  FLog.Received(status);
  // The rest of the answer's head; what follows it belongs to the FTP server.
  for (int lines = 0; !socket->ReadLine(FReadTimeout).isEmpty(); ++lines)
    if (lines > 100) throw EFtpSocketError(QStringLiteral("The HTTP proxy's answer is too long."));
  // Any 2xx code passes, as in "HTTP/1.1 200 OK", while a 407 is refused.
  static const QRegularExpression ok(QStringLiteral(R"(^HTTP/1\.[01] 2\d\d)"));
  if (!ok.match(status).hasMatch())
    throw EFtpSocketError(QStringLiteral("The HTTP proxy refused the connection: ") + status);
  return socket;
}

void TExtFtp::KeepDataSession(TFtpSocket *Data) {
  // Moves the ticket caught on Data into FDataSession, which owns it from then on, and frees the
  // older one. If none came, the older one stays for the next connection.
  if (SSL_SESSION *session = Data->TakeReceivedSession()) {
    FreeFtpTlsSession(FDataSession);
    FDataSession = session;
  }
}

void TExtFtp::StartTls(TFtpSocket *Socket, bool Resume, int TimeoutMs) {
  SSL_SESSION *session = nullptr;
  // A ticket kept from a data connection goes first; without one the control connection's newest
  // session is used, which may be null and then means a full handshake. In either case session is
  // a reference owned by this method.
  if (Resume && FDataSession) {
    session = FDataSession;
    FDataSession = nullptr;  // good for one resumption
  } else if (Resume && FControl) {
    session = FControl->NewestSession();
  }
  try {
    // The certificate has to name FHost, whichever address or proxy Socket is connected to.
    Socket->StartTls(TlsContext(), FHost, session, TimeoutMs);
  } catch (...) {
    FreeFtpTlsSession(session);
    throw;
  }
  // OpenSSL holds its own reference by now, so this one is released after success as well as in
  // the handler above.
  FreeFtpTlsSession(session);
}

void TExtFtp::DropConnection() {
  // Closes without a word to the server; Disconnect is the polite way. FDataSession is cleared
  // together with the freeing, because this method runs repeatedly, also with no connection open.
  FreeFtpTlsSession(FDataSession);
  FDataSession = nullptr;
  if (FControl) FControl->Abort();
  FControl.reset();
  FConnected.store(false, std::memory_order_release);
  FTlsActive = false;
  FDataProtected = false;
}

void TExtFtp::Disconnect() {
  if (FControl && FConnected.load()) {
    try {
      SendLine(QStringLiteral("QUIT"));
      // The wait for the answer to QUIT is 5000 ms at most: a read time-out of 30000 gives 5000,
      // 2000 stays 2000, and 0 (no limit) becomes 5000.
      ReadReply(std::min(FReadTimeout > 0 ? FReadTimeout : 5000, 5000));
    } catch (const std::exception &) {
      // The connection goes in any case.
    }
  }
  DropConnection();
}

// ================================================================ commands

void TExtFtp::SendLine(const QString &Line) {
  // Raises before anything is logged when there is no connection.
  TFtpSocket *socket = Control();
  FLog.Sent(Line);
  const QByteArray bytes = EncodeText(Line) + "\r\n";
  try {
    socket->WriteAll(bytes.constData(), bytes.size(), FReadTimeout);
  } catch (const EFtpError &) {
    // After a failed write the server may have part of the line, so the connection cannot carry
    // another command. socket is dangling from here on.
    DropConnection();
    throw;
  }
}

TExtFtp::TReply TExtFtp::ReadReply(int TimeoutMs) {
  TFtpSocket *socket = Control();
  // A negative TimeoutMs stands for FReadTimeout, while 0 means no limit. The deadline holds for
  // the whole reply, not for each of its lines.
  const int timeout = TimeoutMs >= 0 ? TimeoutMs : FReadTimeout;
  QDeadlineTimer deadline(timeout > 0 ? timeout : -1);
  TReply reply;
  QString code;
  for (;;) {
    QByteArray raw;
    try {
      // At least 1 ms is passed, because ReadLine would take 0 as no limit and wait without end
      // just when the time has run out.
      raw = socket->ReadLine(
          deadline.isForever() ? -1 : int(std::max<qint64>(1, deadline.remainingTime())));
    } catch (const EFtpError &) {
      DropConnection();
      throw;
    }
    const QString line = DecodeText(raw);
    FLog.Received(line);
    if (code.isEmpty()) {
      if (line.size() < 3 || !line.at(0).isDigit() || !line.at(1).isDigit() ||
          !line.at(2).isDigit())
        continue;  // noise before a reply
      // The first line fixes the code, and a '-' after it announces more lines. "211-Features:", "
      // UTF8", "211 End" gives code 211 and the lines "Features:", " UTF8" and "End"; only the
      // same code followed by a space, or standing alone, ends the reply.
      code = line.left(3);
      reply.Code = code.toInt();
      reply.Lines.append(line.mid(4));
      if (line.size() < 4 || line.at(3) != QLatin1Char('-')) break;
    } else if (line.startsWith(code) && (line.size() == 3 || line.at(3) == QLatin1Char(' '))) {
      reply.Lines.append(line.mid(4));
      break;
    } else {
      // Inner lines may repeat the code with a '-', which is cut off; other lines are kept whole
      // with their leading spaces.
      reply.Lines.append(line.startsWith(code + QLatin1Char('-')) ? line.mid(4) : line);
    }
  }
  FLastCode = reply.Code;
  FLastLines = reply.Lines;
  return reply;
}

int TExtFtp::SendCmd(const QString &Command, std::initializer_list<int> Expected) {
  SendLine(Command);
  const TReply reply = ReadReply();
  // Without a list of expected codes, whatever is below 400 counts as success. The reply has been
  // read completely by now, so the connection stays usable after the exception.
  const bool ok = Expected.size() == 0
                      ? reply.Code < 400
                      : std::find(Expected.begin(), Expected.end(), reply.Code) != Expected.end();
  if (!ok)
    throw EFtpReplyError(reply.Code,
                         QString::number(reply.Code) + QLatin1Char(' ') + reply.Lines.value(0));
  return reply.Code;
}

int TExtFtp::StatusQuery(QStringList &Lines) {
  Lines.clear();
  try {
    SendLine(QStringLiteral("STAT"));
    const TReply reply = ReadReply();
    Lines = reply.Lines;
    return reply.Code;
  } catch (const std::exception &e) {
    StoreException(e);
    // 0 is no FTP code and tells the caller that no reply came; the reason is in FIdError.
    return 0;
  }
}

// ================================================================ connect

bool TExtFtp::CheckServer() {
  TFtpSocket *socket = Control();
  // The results of an earlier connection are cleared first, so that a refusal does not leave the
  // old server's fingerprint behind.
  FServerCert = socket->PeerCertificateDer();
  FFingerPrint.clear();
  FCertInfo = TCerticateInfo();
  if (FServerCert.isEmpty() || !CertificateInfoFromDer(FServerCert, ServerName(), FCertInfo)) {
    SetIndyError(QStringLiteral("Error verifying server certificate") +
                 QStringLiteral(": the server shows no certificate"));
    return false;
  }
  FFingerPrint = FCertInfo.Sha256Fingerprint;
  const QStringList reasons = socket->VerifyErrors();
  // A certificate without verification errors is accepted here; the mode and the pin matter only
  // for one that has them.
  if (reasons.isEmpty()) return true;
  FLog.Error(QStringLiteral("Server certificate ") + FFingerPrint + QStringLiteral(": ") +
             reasons.join(QStringLiteral("; ")));
  // The pin counts in two modes only and is compared without regard to case. In these modes a
  // match outweighs the verification errors, which is how a self-signed certificate can be used.
  const bool pinned = (FVerifyPeerMode == fcvConfirm || FVerifyPeerMode == fcvPinned) &&
                      !FPeerFingerprint.isEmpty() &&
                      FPeerFingerprint.compare(FFingerPrint, Qt::CaseInsensitive) == 0;
  if (pinned) return true;
  // The user is asked only in confirm mode, when DoConnect was called with Verify and a handler is
  // set. A yes pins this certificate, so the next connection passes by the test above; FPinChanged
  // marks the new pin.
  if (FVerifyPeerMode == fcvConfirm && FLastVerify && OnConfirmCert && OnConfirmCert(FCertInfo)) {
    FPeerFingerprint = FFingerPrint;
    FPinChanged = true;
    return true;
  }
  // A pin that no longer matches says so: the certificate changed (or the
  // pin is an old MD5 value), whatever else is wrong with it.
  QString cause;
  if (!FPeerFingerprint.isEmpty() && FVerifyPeerMode != fcvNone)
    cause = FPeerFingerprint.size() < FFingerPrint.size()
                ? QStringLiteral(
                      "the pinned fingerprint is an MD5 value, which is no longer "
                      "enough (SHA-256: %1); ")
                      .arg(FFingerPrint)
                : QStringLiteral(
                      "the certificate has changed since it was pinned (now "
                      "SHA-256: %1); ")
                      .arg(FFingerPrint);
  SetIndyError(QStringLiteral("Error verifying server certificate") + QStringLiteral(": ") + cause +
               reasons.join(QStringLiteral("; ")));
  return false;
}

QString TExtFtp::ProxyTargetHost() const { return HostWithPort(FHost, FPort); }

void TExtFtp::SendUserPass(const QString &User, const QString &Pass, bool AllowAcct,
                           const QString &Acct) {
  // 230 and 232 end the login at once, 331 asks for the password and 332 for an account.
  int code = SendCmd(QStringLiteral("USER ") + User, {230, 232, 331, 332});
  if (code == 331) {
    // The password as 8-bit text when that holds it, else in UTF-8.
    bool lossless = true;
    StringToAnsi(Pass, &lossless);
    const TFtpEncoding previous = FEncoding;
    // Only the PASS line is sent in UTF-8. The encoding is put back on both ways out, as the login
    // has not settled yet what the server uses.
    if (!lossless) FEncoding = feUtf8;
    try {
      code = SendCmd(QStringLiteral("PASS ") + Pass, {202, 230, 232, 331, 332});
    } catch (...) {
      FEncoding = previous;
      throw;
    }
    FEncoding = previous;
  }
  if (code == 332 && AllowAcct) code = SendCmd(QStringLiteral("ACCT ") + Acct, {202, 230});
  // A 331 at this point is the answer to PASS, since one from USER has been replaced above: the
  // server wants a second password, and Acct serves as that.
  if (code == 331 && AllowAcct) code = SendCmd(QStringLiteral("PASS ") + Acct, {202, 230, 232});
  // Reached with 331 or 332 when AllowAcct is false: the server asks for more than there is to
  // give, so the login has failed.
  if (code != 202 && code != 230 && code != 232)
    throw EFtpReplyError(code, QString::number(code) + QLatin1Char(' ') + FLastLines.value(0));
}

void TExtFtp::ProxyLogin() {
  if (FProxy.Username.isEmpty()) return;
  // The password is sent only if the proxy asks for it with 331; a 230 means that the name was
  // enough.
  if (SendCmd(QStringLiteral("USER ") + FProxy.Username, {230, 331}) == 331)
    SendCmd(QStringLiteral("PASS ") + FProxy.Password, {230});
}

void TExtFtp::Login() {
  const QString user = FUsername.isEmpty() ? QStringLiteral("anonymous") : FUsername;
  const QString target = ProxyTargetHost();
  switch (FProxy.Mode) {
    case fpcmUserSite:
      ProxyLogin();
      // User joe on host h, port 2121, logs in as "joe@h:2121"; the proxy takes the target from
      // the name.
      SendUserPass(user + QLatin1Char('@') + target, FPassword, false, {});
      break;
    case fpcmSite:
      ProxyLogin();
      SendCmd(QStringLiteral("SITE ") + target);
      SendUserPass(user, FPassword, false, {});
      break;
    case fpcmOpen:
      ProxyLogin();
      SendCmd(QStringLiteral("OPEN ") + target);
      SendUserPass(user, FPassword, false, {});
      break;
    case fpcmUserPass:
      // Both logins travel in one pair of commands: joe with password p, through proxy user fw
      // with password q, gives "USER joe@fw@h" and "PASS p@q".
      SendUserPass(
          user + QLatin1Char('@') + FProxy.Username + QLatin1Char('@') + target,
          FProxy.Password.isEmpty() ? FPassword : FPassword + QLatin1Char('@') + FProxy.Password,
          false, {});
      break;
    case fpcmTransparent:
      ProxyLogin();
      SendUserPass(user, FPassword, false, {});
      break;
    case fpcmUserHostFireWallID:
      // Gives "USER joe@h fw"; trimmed removes the trailing space when there is no proxy user. The
      // proxy's password goes as the account, or as a second password if the server asks for one.
      SendUserPass(
          (user + QLatin1Char('@') + target + QLatin1Char(' ') + FProxy.Username).trimmed(),
          FPassword, true, FProxy.Password);
      break;
    case fpcmNovellBorder:
      // The proxy's part comes first here and '$' separates: "fw$joe$h" with the password "q$p".
      SendUserPass(FProxy.Username + QLatin1Char('$') + user + QLatin1Char('$') + target,
                   FProxy.Password + QLatin1Char('$') + FPassword, false, {});
      break;
    case fpcmCustomProxy:
      throw EFtpError(
          QStringLiteral("The FTP proxy kind \"custom\" has no login commands: "
                         "choose another kind."));
    default:  // no proxy, or an HTTP proxy's tunnel
      SendUserPass(user, FPassword, false, {});
      break;
  }
}

void TExtFtp::AfterLogin() {
  FFeatures.clear();
  FHaveFeatures = false;
  // FEAT and SYST are sent without SendCmd, because a server that does not know them must not make
  // the connection fail.
  SendLine(QStringLiteral("FEAT"));
  const TReply feat = ReadReply();
  if (feat.Code == 211) {
    FHaveFeatures = true;
    // Skips the first and the last line, which only frame the list: of "Features:", " UTF8", "End"
    // just "UTF8" is kept. A single-line reply gives no features.
    for (int i = 1; i + 1 < feat.Lines.size(); ++i) {
      const QString f = feat.Lines.at(i).trimmed();
      if (!f.isEmpty()) FFeatures.append(f);
    }
  }
  FUTF8 = false;
  for (const QString &f : FFeatures)
    if (f.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0) FUTF8 = true;
  if (FUTF8) {
    FEncoding = feUtf8;
  } else {
    // The refusals are accepted too, since the server has not announced UTF-8; names then go as
    // 8-bit text.
    SendCmd(QStringLiteral("OPTS UTF8 OFF"), {200, 202, 500, 501, 502, 504, 530});
    FEncoding = fe8Bit;
  }
  SendLine(QStringLiteral("SYST"));
  const TReply syst = ReadReply();
  FSystem = syst.Code == 215 ? syst.Lines.value(0) : QString();
  FHaveServerOffset = false;
  if (FGreeting.startsWith(QLatin1String("Serv-U "))) {
    // Serv-U tells its offset from UTC: "210 UTC-300".
    SendLine(QStringLiteral("SITE ZONE"));
    const TReply zone = ReadReply();
    static const QRegularExpression form(QStringLiteral(R"(UTC\s*([-+]?\d+))"));
    // The reply's code is already cut off, so "UTC-300" is searched and gives the offset -300.
    const QRegularExpressionMatch m = form.match(zone.Lines.value(0));
    if (zone.Code < 400 && m.hasMatch()) {
      FServerOffset = m.captured(1).toInt();
      FHaveServerOffset = true;
    }
  }
  FDataProtected = false;
  if (FTlsActive) {
    // FTP wants PBSZ ahead of PROT, and 0 is the value for TLS. This comes after the login and
    // before the first data connection.
    SendCmd(QStringLiteral("PBSZ 0"), {200});
    SendLine(QStringLiteral("PROT P"));
    if (ReadReply().Code == 200) {
      FDataProtected = true;
    } else if (FSecureMode != fsmExplicitOptional) {
      throw ETlsRefused(
          QStringLiteral("The server refuses to protect the data connection "
                         "(PROT P): the transfer is not made in clear."));
    }
  }
  SendCmd(QStringLiteral("TYPE I"), {200});
}

bool TExtFtp::DoConnect(int NRepeat, bool Verify) {
  FIdError.clear();
  FLog.Status(QStringLiteral("Connection to FTP server: %1:%2").arg(FHost).arg(FPort));
  FValidDirectoryListing = false;
  // Kept for CheckServer, which may ask the user only if this is set, and for ReConnect, which
  // passes it on.
  FLastVerify = Verify;
  if (AsksForTls(FSecureMode) && !FTls) {
    // Asked for TLS, which cannot be had here: never connect in clear.
    SetIndyError(
        QStringLiteral("A secure (TLS) connection is not available: the connection is "
                       "not made without it."));
    FLog.Error(QStringLiteral("Reported error: ") + FIdError);
    return false;
  }
  // The range test relies on the order of the enumerators: a new proxy kind must be placed inside
  // or outside it on purpose. An HTTP tunnel is opened by OpenSocket instead.
  const bool viaProxy =
      FProxy.Mode >= fpcmUserSite && FProxy.Mode <= fpcmNovellBorder && !FProxy.Server.isEmpty();
  // A count of 0 or less still gives one attempt. The pause and the question whether the user
  // aborted come only before a repetition.
  const int attempts = std::max(1, NRepeat);
  bool connected = false;
  for (int attempt = 0; attempt < attempts && !connected; ++attempt) {
    if (attempt > 0) {
      if (Aborted()) break;
      Pause200();
      DropConnection();
    }
    try {
      DropConnection();
      FControl = viaProxy ? OpenSocket(FProxy.Server, FProxy.Port, FConnectTimeout)
                          : OpenSocket(FHost, FPort, FConnectTimeout);
      FConnected.store(true, std::memory_order_release);
      // Each connection starts with 8-bit text; AfterLogin or ForceEncoding may change it once the
      // server's features are known.
      FEncoding = fe8Bit;
      // Implicit TLS begins before the greeting, as the server sends nothing readable until the
      // handshake is done. The comparison relies on the implicit modes standing last in the
      // enumeration.
      if (FSecureMode >= fsmImplicit) {
        StartTls(Control(), false, FConnectTimeout);
        FTlsActive = true;
      }
      TReply greeting = ReadReply(FConnectTimeout);
      // 120 announces a delay, and the real greeting follows as a second reply.
      if (greeting.Code == 120) greeting = ReadReply(FConnectTimeout);
      if (greeting.Code != 220)
        throw EFtpReplyError(greeting.Code, QString::number(greeting.Code) + QLatin1Char(' ') +
                                                greeting.Lines.value(0));
      FGreeting = greeting.Lines.value(0);
      FGreetingCode = greeting.Code;
      FGreetingLines = greeting.Lines;
      if (FUseHost && !viaProxy && FProxy.Mode != fpcmHttpProxyWithFtp) {
        // Servers that host several names pick one (and its certificate).
        SendLine(QStringLiteral("HOST ") + FHost);
        const int code = ReadReply().Code;
        // 500, 501, 502 and 504 say that the server does not know HOST, which does no harm;
        // another error means that it does not serve this name.
        if (code >= 400 && code != 500 && code != 501 && code != 502 && code != 504)
          throw EFtpReplyError(code,
                               QString::number(code) + QLatin1Char(' ') + FLastLines.value(0));
      }
      if (FSecureMode == fsmExplicitOptional || FSecureMode == fsmExplicitRequired) {
        SendLine(QStringLiteral("AUTH TLS"));
        const TReply auth = ReadReply();
        // This ends the connection in both explicit modes: the optional one is lenient only about
        // the data connection, in AfterLogin.
        if (auth.Code != 234)
          throw ETlsRefused(QStringLiteral("The server offers no TLS (AUTH TLS: %1 %2): the login "
                                           "is not sent in clear.")
                                .arg(auth.Code)
                                .arg(auth.Lines.value(0)));
        StartTls(Control(), false, FConnectTimeout);
        FTlsActive = true;
      }
      // The check stands between the handshake and Login so that a refused server gets no name or
      // password. A refusal is final, as another attempt would meet the same certificate.
      if (FTlsActive && !CheckServer()) {
        DropConnection();
        FLog.Error(QStringLiteral("Reported error: ") + FIdError);
        return false;
      }
      Login();
      AfterLogin();
      connected = true;
    } catch (const ETlsRefused &e) {
      StoreException(e);
      DropConnection();
      break;
    } catch (const EFtpError &e) {
      // SetIndyError keeps the first text, so after several failed attempts the message is that of
      // the first one.
      StoreException(e);
      DropConnection();
    }
  }
  if (!connected) {
    FLog.Error(QStringLiteral("Reported error: ") + FIdError);
    return false;
  }
  try {
    if (FForceUtf8)
      ForceEncoding(feUtf8, FUseOpts);
    else if (FUseOpts && FUTF8)
      // Servers that use UTF-8 without being asked may not know the
      // option: the answer changes nothing.
      SendCmd(QStringLiteral("OPTS UTF8 ON"), {200, 202, 500, 501, 502, 504});
  } catch (const EFtpError &e) {
    StoreException(e);
    DropConnection();
    FLog.Error(QStringLiteral("Reported error: ") + FIdError);
    return false;
  }
  // IPv6 has no PASV and PORT.
  FExtsActive = FUseExts || FControl->PeerAddress().protocol() == QAbstractSocket::IPv6Protocol;
  // The connection counts as made only if the server's directory can be read. FCurrentDir is
  // filled just when empty, so a reconnection does not lose the place the user was in.
  const bool ok = ReadServerDir(FDirServer);
  if (ok) FDir = RetrieveName(FDirServer);
  if (ok && FCurrentDir.isEmpty()) FCurrentDir = FDir;
  return ok;
}

bool TExtFtp::ReConnect(const QString &Dir, bool Check, bool UpdateList) {
  // The copy is needed because connecting can write to FCurrentDir, which Dir may refer to.
  const QString dir = Dir;  // may be FCurrentDir itself
  if (Check && FControl && FConnected.load()) {
    // Whatever the server sent unasked (a "421" before it closed) means
    // the connection is gone.
    if (!FControl->HasPendingInput()) return true;
    char buffer[4096];
    // Fetches the server's parting words for the log before the connection is dropped.
    const qint64 n = FControl->IsOpen() ? FControl->Read(buffer, sizeof buffer, 0) : 0;
    if (n > 0) FLog.Received(DecodeText(QByteArray(buffer, int(n)).trimmed()));
  }
  DropConnection();
  const bool ok = DoConnect(3, FLastVerify);
  if (ok) {
    // Goes back to the directory only after a successful connection. The result tells about the
    // connection alone, not whether the directory or the list could be had.
    ChangeToDir(dir);
    if (UpdateList) GetFileList();
  }
  return ok;
}
