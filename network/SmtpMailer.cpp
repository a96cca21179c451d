/*
 * Sends one mail over SMTP with libcurl and collects what went wrong in FErrorList. Send checks
 * the settings, builds the whole message, sets up a curl handle and runs it; a Transfer object
 * carries the state between the callbacks. Read feeds the message, Progress serves the caller's
 * events, Debug follows the dialogue for the log and the error texts, and SslContext and Verify
 * check the server's certificate. After a failed TLS handshake the certificate seen stays
 * available through PeerCertificate, so that a caller can offer it for trust by fingerprint.
 */
#include "SmtpMailer.h"

#include "CvUtils.h"
#include "ExtSysUtils.h"
#include "NativeNames.h"
#include "Translation.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHostAddress>
#include <QScopeGuard>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstring>

namespace {

// In milliseconds; options that count in seconds get it divided by 1000, that is 30.
constexpr long kTimeoutMs = 30000;

const char *const rsNoSecure = N_("Error creating SSL session.");
const char *const rsAuthFailed = N_("Authentication Failed");
const char *const rsUnknown =
    N_("Unknown or other error: Can not determine owner, other error, or the error can not be "
       "revealed.");
const char *const rsNoStartTls =
    N_("The server offers no secure connection (STARTTLS): the mail was not sent.");
const char *const rsNoSafeLogin =
    N_("The server offers no way to log in without sending the password in clear (TLS or "
       "CRAM-MD5): the mail was not sent.");
const char *const rsNoLoginMethod =
    N_("The server offers none of the login methods CRAM-MD5, PLAIN and LOGIN.");
const char *const rsNoRecipients = N_("No recipients");
const char *const rsBadHost = N_("Invalid SMTP server name: \"%s\"");
const char *const rsBusy = N_("The mail sender is busy with another mail.");
const char *const rsSendingMessage = N_("Sending the message (%s bytes)");

// The SASL mechanisms allowed: with TLS all three, without it only the one
// that never shows the password.
const char kAuthWithTls[] = "AUTH=CRAM-MD5;AUTH=PLAIN;AUTH=LOGIN";
const char kAuthInClear[] = "AUTH=CRAM-MD5";

void initCurl() {
  // The local static makes the global set-up run once, however many mailers exist and whichever
  // thread comes first.
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  Q_UNUSED(rc);
}

// TLS needs libcurl on OpenSSL: the certificate checks below work on its
// OpenSSL context.
bool curlHasOpenSsl() {
  initCurl();
  const curl_version_info_data *v = curl_version_info(CURLVERSION_NOW);
  return v && (v->features & CURL_VERSION_SSL) && v->ssl_version &&
         QByteArray(v->ssl_version).startsWith("OpenSSL");
}

// Brings a fingerprint into the form toHex() gives, for the comparison in Verify: "AB:CD:01"
// becomes "abcd01".
QByteArray plainFingerprint(const QString &Text) {
  QByteArray out;
  for (QChar c : Text)
    if (c.isLetterOrNumber()) out += char(c.toLower().unicode());
  return out;
}

// The slot in which SslContext leaves the Transfer for Verify, whose signature has no room for a
// user pointer. One index, taken once, serves every SSL_CTX of the process.
int transferIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// The reply text of a line, characters below 32 removed.
QString cleanReply(const QByteArray &Line) {
  QString out;
  for (QChar c : QString::fromUtf8(Line))
    if (c.unicode() >= 32) out += c;
  return out.trimmed();
}

struct CurlFree {
  void operator()(CURL *h) const { curl_easy_cleanup(h); }
  void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

}  // namespace

// The state of one Send, shared with libcurl's callbacks.
struct TSmtpMailer::Transfer {
  explicit Transfer(TSmtpMailer &Mailer) : M(Mailer) {}
  ~Transfer() {
    // OPENSSL_cleanse rather than memset, because a compiler may drop a memset on memory about to
    // be freed.
    OPENSSL_cleanse(User.data(), size_t(User.size()));
    OPENSSL_cleanse(Secret.data(), size_t(Secret.size()));
    OPENSSL_cleanse(KeyPass.data(), size_t(KeyPass.size()));
  }

  TSmtpMailer &M;
  QByteArray Message;
  // Bytes of Message already handed to libcurl, from 0 to its size.
  qint64 Offset = 0;
  // Began and Ended let the begin and end events fire once each per transfer.
  bool Began = false;
  bool Ended = false;
  bool Cancelled = false;
  // TlsUp and AuthSent serve only to choose the error text when a login fails.
  bool TlsUp = false;
  bool AuthSent = false;
  // Set from an AUTH command until a final reply other than 334; meanwhile outgoing lines are
  // logged as "xxxxxx" only.
  bool InAuth = false;
  QByteArray LastCommand;  // the verb of the last command sent
  QString PendingRecipient;
  bool RecipientPending = false;
  QByteArray LastReply;  // the last complete reply line
  bool LastReplyFailed = false;
  QString CallbackError;  // an exception of a caller's event
  QByteArray Host;
  QByteArray RootFile;
  // The trusted SHA-256 fingerprint as plain hexadecimal digits; empty means no exception to the
  // usual check.
  QByteArray Pin;
  QByteArray User, Secret, KeyPass;
  char ErrorBuffer[CURL_ERROR_SIZE] = {};

  // ---- libcurl callbacks (no exception may leave them) ----

  static size_t Read(char *Buffer, size_t Size, size_t Count, void *User) {
    auto *t = static_cast<Transfer *>(User);
    try {
      if (t->CancelAsked()) return CURL_READFUNC_ABORT;
      const qint64 total = t->Message.size();
      if (!t->Began) {
        t->Began = true;
        t->M.FLog.Status(SafeFormat(_(rsSendingMessage), {QString::number(total)}));
        if (t->M.OnBeginSend) t->M.OnBeginSend(t->M, wmWrite, total);
      }
      // libcurl calls until the message is used up. With room for 16384 bytes a message of 40000
      // goes out as 16384, 16384 and 7232 bytes.
      const qint64 n = qMin<qint64>(qint64(Size * Count), total - t->Offset);
      if (n > 0) {
        std::memcpy(Buffer, t->Message.constData() + t->Offset, size_t(n));
        t->Offset += n;
        if (t->M.OnSending) t->M.OnSending(t->M, wmWrite, t->Offset);
      }
      // Ends with the call that hands over the last bytes. From here on a stop is no longer asked
      // for, since the server may already be accepting the mail.
      if (t->Offset == total) t->End();
      return size_t(n);
    } catch (const std::exception &e) {
      // An exception must not pass through libcurl's C code, so its text is kept for Send, which
      // reports it after the aborted transfer.
      t->CallbackError = QString::fromUtf8(e.what());
    } catch (...) {
      t->CallbackError = _(rsUnknown);
    }
    return CURL_READFUNC_ABORT;
  }

  void End() {
    // Called by Read after the last byte and again by Send after the transfer, so that a broken
    // transfer also gets its end event, but none that never began.
    if (!Began || Ended) return;
    Ended = true;
    if (M.OnEndSend) M.OnEndSend(M, wmWrite);
  }

  static int Progress(void *User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto *t = static_cast<Transfer *>(User);
    try {
      // libcurl calls this also while it waits for the server, which lets the caller stay
      // responsive. A result other than 0 aborts the transfer, and so does an exception.
      if (t->M.OnIdle) t->M.OnIdle();
      if (t->CancelAsked()) return 1;
    } catch (...) {
      return 1;
    }
    return 0;
  }

  // The caller's stop, honoured while the message is not yet complete.
  bool CancelAsked() {
    // A stop once given sticks: OnCancel is not asked again.
    if (!Cancelled && !Ended && M.OnCancel && M.OnCancel()) Cancelled = true;
    return Cancelled;
  }

  // Feeds more than the log: the last command, the failed reply, the TLS state and the refused
  // recipients all come from this trace. It therefore has to run even when the log is inactive.
  static int Debug(CURL *, curl_infotype Type, char *Data, size_t Size, void *User) {
    auto *t = static_cast<Transfer *>(User);
    try {
      const QByteArray bytes(Data, qsizetype(Size));
      switch (Type) {
        case CURLINFO_TEXT: t->M.FLog.Status(QString::fromUtf8(bytes).trimmed()); break;
        case CURLINFO_HEADER_OUT:
          for (const QByteArray &line : bytes.split('\n'))
            if (!line.trimmed().isEmpty()) t->CommandSent(line.trimmed());
          break;
        case CURLINFO_HEADER_IN:
          for (const QByteArray &line : bytes.split('\n'))
            if (!line.trimmed().isEmpty()) t->ReplyReceived(line.trimmed());
          break;
        default: break;  // the message itself and TLS records are not logged
      }
    } catch (...) {
    }
    return 0;
  }

  void CommandSent(const QByteArray &Line) {
    const QByteArray verb = Line.split(' ').value(0).split(':').value(0).toUpper();
    if (InAuth) {
      // A response to a challenge: the credentials in some form.
      M.FLog.Sent(QStringLiteral("xxxxxx"));
      return;
    }
    LastCommand = verb;
    if (verb == "AUTH") {
      AuthSent = true;
      InAuth = true;
      // "AUTH PLAIN abc" is logged as "AUTH PLAIN xxxxxx"; "AUTH LOGIN" has no third word and
      // stays as it is.
      const QList<QByteArray> words = Line.split(' ');
      M.FLog.Sent(QStringLiteral("AUTH ") + QString::fromLatin1(words.value(1)) +
                  (words.size() > 2 ? QStringLiteral(" xxxxxx") : QString()));
      return;
    }
    if (verb == "RCPT") {
      // The address is remembered until the reply comes, because a refusal need not name the
      // recipient.
      const qsizetype open = Line.indexOf('<'), close = Line.lastIndexOf('>');
      PendingRecipient = open >= 0 && close > open
                             ? QString::fromUtf8(Line.mid(open + 1, close - open - 1))
                             : QString();
      RecipientPending = true;
    }
    M.FLog.Sent(QString::fromUtf8(Line));
  }

  void ReplyReceived(const QByteArray &Line) {
    // A "-" after the code marks a reply that continues: "250-SIZE" is followed by more, "250 OK"
    // is the last line. Only last lines change the state below.
    const bool final = Line.size() < 4 || Line[3] != '-';
    const int code = Line.left(3).toInt();
    M.FLog.Received(InAuth && code == 334 ? QStringLiteral("334 xxxxxx") : QString::fromUtf8(Line));
    // libcurl ends a failed dialogue with QUIT itself; its reply must not
    // hide the reply that failed.
    if (!final || LastCommand == "QUIT") return;
    LastReply = Line;
    LastReplyFailed = code >= 400;
    // 334 asks for the next step of the login; any other code, such as 235 or 535, ends it.
    if (code != 334) InAuth = false;
    if (LastCommand == "STARTTLS" && code == 220) TlsUp = true;
    // Codes from 400 up refuse this recipient. The entry in the error list makes Send return false
    // even if the mail reaches the others.
    if (RecipientPending) {
      RecipientPending = false;
      if (code >= 400)
        M.AddError(seFailedRecipient,
                   PendingRecipient.isEmpty() ? cleanReply(Line) : PendingRecipient);
    }
  }

  static CURLcode SslContext(CURL *, void *Context, void *User) {
    auto *t = static_cast<Transfer *>(User);
    SSL_CTX *ctx = static_cast<SSL_CTX *>(Context);
    // The root certificate of the installation, besides the system store.
    if (!t->RootFile.isEmpty() &&
        X509_STORE_load_file(SSL_CTX_get_cert_store(ctx), t->RootFile.constData()) != 1)
      ERR_clear_error();
    // OpenSSL checks the name as part of the chain, so that a certificate
    // the user trusts by fingerprint may stand in for a wrong name too.
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(ctx);
    // An address must match an IP entry of the certificate, a name its host names, so the two need
    // different calls.
    if (!QHostAddress(QString::fromUtf8(t->Host)).isNull())
      X509_VERIFY_PARAM_set1_ip_asc(param, t->Host.constData());
    else
      X509_VERIFY_PARAM_set1_host(param, t->Host.constData(), size_t(t->Host.size()));
    SSL_CTX_set_ex_data(ctx, transferIndex(), t);
    // Verify takes over the decision on each step of the chain check; OpenSSL passes its own
    // verdict as Ok.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &Transfer::Verify);
    return CURLE_OK;
  }

  static int Verify(int Ok, X509_STORE_CTX *Store) {
    SSL *ssl =
        static_cast<SSL *>(X509_STORE_CTX_get_ex_data(Store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto *t =
        ssl ? static_cast<Transfer *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), transferIndex()))
            : nullptr;
    // The server's own certificate, not the one under examination. A matching fingerprint thus
    // also overrides an error higher in the chain, such as an unknown issuer.
    X509 *leaf = X509_STORE_CTX_get0_cert(Store);
    QByteArray der;
    if (leaf) {
      unsigned char *buffer = nullptr;
      // With a null buffer i2d_X509 allocates one itself, which has to be freed here.
      const int len = i2d_X509(leaf, &buffer);
      if (len > 0) der = QByteArray(reinterpret_cast<const char *>(buffer), len);
      OPENSSL_free(buffer);
    }
    // Kept before the verdict, so that a refused certificate can still be shown afterwards.
    if (t && !der.isEmpty()) t->M.FPeerCertDer = der;
    if (Ok) return 1;
    if (t && !t->Pin.isEmpty() && !der.isEmpty() &&
        QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex() == t->Pin) {
      // libcurl reads the verify result again after the handshake, so returning 1 alone would not
      // be enough.
      X509_STORE_CTX_set_error(Store, X509_V_OK);
      return 1;
    }
    return 0;
  }
};

TSmtpMailer::TSmtpMailer() : TSmtpMailer(TCertInfos{}) {}

TSmtpMailer::TSmtpMailer(const TCertInfos &Certs) : FCerts(Certs) {
  initCurl();
  // Only sets the name; no file is opened until the log is activated.
  FLog.SetFileName(GetProgramTempDir() + QStringLiteral("SmtpLog.txt"));
}

TSmtpMailer::~TSmtpMailer() {
  FLog.SetActive(false);
  OPENSSL_cleanse(Password.data(), size_t(Password.size()) * sizeof(QChar));
}

QString TSmtpMailer::About() const {
  const curl_version_info_data *v = curl_version_info(CURLVERSION_NOW);
  return QStringLiteral("SMTP mail sender (libcurl %1)").arg(QString::fromLatin1(v->version));
}

void TSmtpMailer::AddExtraHeader(const QString &Id, const QString &Contents) {
  // A header of the same name, in whatever case, is replaced at its place: "x-mailer" takes over
  // the entry "X-Mailer".
  for (auto &h : ExtraHeaders)
    if (h.first.compare(Id, Qt::CaseInsensitive) == 0) {
      h = {Id, Contents};
      return;
    }
  ExtraHeaders.append({Id, Contents});
}

bool TSmtpMailer::SetLogname(const QString &FileName) { return FLog.SetFileName(FileName); }

bool TSmtpMailer::PeerCertificate(TCerticateInfo &Info) const {
  return !FPeerCertDer.isEmpty() && CertificateInfoFromDer(FPeerCertDer, Host, Info);
}

void TSmtpMailer::AddError(TSendErrorType Type, const QString &Text) {
  // The list keeps the bare text, for a refused recipient just the address; the log gets the full
  // sentence.
  FErrorList.append({Type, Text});
  FLog.Error(Type == seFailedRecipient ? SafeFormat(_("Could not deliver mail to %s!"), {Text})
                                       : Text);
}

bool TSmtpMailer::SaveToFile(const QString &AFilename) {
  try {
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure leaves
    // an existing file as it was. An earlier write error makes commit return false.
    QSaveFile file(AFilename);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(AssembleMessage(*this, HeloName));
    return file.commit();
  } catch (...) {
    return false;
  }
}

bool TSmtpMailer::Send() {
  if (FBusy) {
    // A send started from the event loop that another send keeps running.
    FErrorList = {{seUnknown, _(rsBusy)}};
    return false;
  }
  FBusy = true;
  // Clears the flag on every way out, including the early returns.
  const auto notBusy = qScopeGuard([this] { FBusy = false; });
  FErrorList.clear();
  FPeerCertDer.clear();

  if (FSecureMode != stNone && !curlHasOpenSsl()) {
    AddError(seNoSecure, _(rsNoSecure));
    return false;
  }

  auto t = std::make_unique<Transfer>(*this);
  try {
    // Built before connecting: a message that cannot be assembled costs no connection, and its
    // size is known for the transfer.
    t->Message = AssembleMessage(*this, HeloName);
  } catch (const std::exception &e) {
    AddError(seUnknown, QString::fromUtf8(e.what()));
    return false;
  }

  // The server: a host name or address and nothing else, so that no text
  // of a setting can change what the URL says.
  const bool implicitTls = FSecureMode == stImplicit;
  QUrl url;
  url.setScheme(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"));
  // Strict mode rejects what is no host name: "mail.example.com/x" leaves the host empty and ends
  // in the error below.
  url.setHost(Host.trimmed(), QUrl::StrictMode);
  url.setPort(Port);
  // libcurl takes the path of an SMTP URL as the name to greet the server with.
  url.setPath(QLatin1Char('/') + PlainAddress(HeloName));
  if (Host.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty() || Port <= 0 ||
      Port > 65535) {
    AddError(seSmtp, SafeFormat(_(rsBadHost), {Host}));
    return false;
  }
  t->Host = url.host().toUtf8();

  std::unique_ptr<curl_slist, CurlFree> recipients;
  // The envelope needs the recipients of all three lists, blind copies included. curl_slist_append
  // copies the text, so the temporary may go.
  for (const TEmailAddressList *list : {&Recipients, &CCList, &BCCList})
    for (const TEmailAddress &a : *list) {
      const QByteArray address = PlainAddress(a.Address).toUtf8();
      if (address.isEmpty()) continue;
      recipients.reset(curl_slist_append(recipients.release(), "<" + address + ">"));
    }
  if (!recipients) {
    AddError(seSmtp, _(rsNoRecipients));
    return false;
  }
  const QByteArray from = PlainAddress(From.Address).toUtf8();

  // Without both a name and a password the mail is sent with no login.
  const bool login = !UserId.isEmpty() && !Password.isEmpty();
  long useSsl = CURLUSESSL_NONE;
  switch (FSecureMode) {
    // "When offered" may go on in clear, but never with the password.
    case stExplicit: useSsl = login ? CURLUSESSL_ALL : CURLUSESSL_TRY; break;
    // With CURLUSESSL_ALL libcurl gives up when the server offers no STARTTLS, which Send reports
    // as rsNoStartTls. An implicit connection is encrypted from its first byte through the smtps
    // scheme.
    case stRequired:
    case stImplicit: useSsl = CURLUSESSL_ALL; break;
    default: break;
  }
  t->TlsUp = implicitTls;
  t->Pin = plainFingerprint(TrustedFingerprint);
  if (!FCerts.RootCertFile.isEmpty() && QFileInfo::exists(FCerts.CertDir + FCerts.RootCertFile))
    t->RootFile = EncodeFileName(FCerts.CertDir + FCerts.RootCertFile);

  // Declared after the Transfer and the recipient list and so destroyed before them; the handle
  // keeps plain pointers to both.
  std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
  if (!handle) {
    AddError(seUnknown, _(rsUnknown));
    return false;
  }
  CURL *h = handle.get();
  const QByteArray urlText = url.toEncoded();
  curl_easy_setopt(h, CURLOPT_URL, urlText.constData());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Keeps libcurl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // a mail server is reached directly
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kTimeoutMs);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, kTimeoutMs / 1000);
  // Less than one byte per second for 30 seconds counts as a stalled connection.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kTimeoutMs / 1000);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->ErrorBuffer);
  // Without verbose mode Debug is not called, and the error texts and refused recipients would be
  // lost with it.
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Transfer::Debug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, t.get());
  // Progress is called only when this is 0.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::Progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, t.get());

  // libcurl copies string options, so temporaries will do here; the recipient list below is not
  // copied and must live as long as the transfer.
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, ("<" + from + ">").constData());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  // With 1 the mail goes on as long as one recipient is accepted; with 0 the first refusal ends
  // it.
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT_ALLLOWFAILS, ContinueOnFailedRecipient ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &Transfer::Read);
  curl_easy_setopt(h, CURLOPT_READDATA, t.get());
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(t->Message.size()));

  curl_easy_setopt(h, CURLOPT_USE_SSL, useSsl);
  if (FSecureMode != stNone) {
    // Sets the lowest version allowed; newer ones are still negotiated.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // With a trusted fingerprint the name is checked by OpenSSL alone
    // (Transfer::SslContext), where the fingerprint can stand in for it.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, t->Pin.isEmpty() ? 2L : 0L);
    // With caching off, the store to which SslContext adds the root certificate is built for this
    // connection and not shared.
    curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &Transfer::SslContext);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, t.get());
    const QString cert = FCerts.CertDir + FCerts.CertFile;
    const QString key = FCerts.CertDir + FCerts.KeyFile;
    // The client certificate is used only if both files are named and exist; otherwise the
    // connection is tried without one.
    if (!FCerts.CertFile.isEmpty() && !FCerts.KeyFile.isEmpty() && QFileInfo::exists(cert) &&
        QFileInfo::exists(key)) {
      t->KeyPass = FCerts.Password.toUtf8();
      curl_easy_setopt(h, CURLOPT_SSLCERT, EncodeFileName(cert).constData());
      curl_easy_setopt(h, CURLOPT_SSLKEY, EncodeFileName(key).constData());
      curl_easy_setopt(h, CURLOPT_KEYPASSWD, t->KeyPass.constData());
    }
  }
  if (login) {
    t->User = UserId.toUtf8();
    t->Secret = Password.toUtf8();
    curl_easy_setopt(h, CURLOPT_USERNAME, t->User.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, t->Secret.constData());
    const bool tls = FSecureMode != stNone;  // stExplicit with a login insists on TLS
    curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, tls ? kAuthWithTls : kAuthInClear);
  }

  // Blocks until the dialogue is over; the callbacks run inside this call.
  const CURLcode rc = curl_easy_perform(h);
  t->End();

  // A caller's exception comes first, since libcurl would report it merely as an aborted transfer.
  // A stop counts only if the transfer failed.
  if (!t->CallbackError.isEmpty()) {
    AddError(seUnknown, t->CallbackError);
  } else if (t->Cancelled && rc != CURLE_OK) {
    AddError(seCancelled, _("Canceled by user"));
  } else if (rc != CURLE_OK) {
    QString text;
    // The most telling text wins: a known cause, then the server's failed reply, then libcurl's
    // own message. If a server without TLS offers only PLAIN, no AUTH is sent and TlsUp is false,
    // which gives rsNoSafeLogin.
    if (rc == CURLE_USE_SSL_FAILED)
      text = _(rsNoStartTls);
    else if (rc == CURLE_LOGIN_DENIED)
      text = t->AuthSent ? _(rsAuthFailed) : t->TlsUp ? _(rsNoLoginMethod) : _(rsNoSafeLogin);
    else if (t->LastReplyFailed)
      text = cleanReply(t->LastReply);
    else if (t->ErrorBuffer[0])
      text = QString::fromUtf8(t->ErrorBuffer).trimmed();
    else
      text = QString::fromUtf8(curl_easy_strerror(rc));
    AddError(seSmtp, text);
  }

  handle.reset();  // closes the connection (QUIT)
  return FErrorList.isEmpty();
}
