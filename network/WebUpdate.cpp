/*
 * Fetches small text files and installers over HTTPS and decides from them whether a newer version
 * exists. A request passes from TExtHttp::Get, which follows redirects, to Fetch, which performs
 * one hop with a new libcurl handle, while the static functions of TRequest hand body, headers and
 * progress back to the caller. TUpdateThread runs the version check on its own thread, and its
 * stop flag is the one the client polls as Abort. The text functions parse the server's files
 * without any network access. DownloadUpdateFile streams a body to disk and hash together and
 * commits the file last.
 */
#include "WebUpdate.h"

#include "AtomicFile.h"
#include "ExtSysUtils.h"
#include "NativeNames.h"
#include "SysError.h"
#include "Translation.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

// The two hash messages are looked up under this name; the other messages of the client go through
// _().
#define DT_(text) cvTranslateIn("dialogs-svg", text)

namespace {

const char *const rsUnknownError = N_("Unknown error");
const char *const rsInvalidAddress = N_("Invalid IP Address");
const char *const rsHttpsOnly = N_("Only HTTPS addresses are used for updates: \"%s\"");
const char *const rsForeignRedirect =
    N_("The server redirected the request to \"%s\", away from its own HTTPS address; the "
       "redirection was refused.");
const char *const rsTooManyRedirects = N_("Too many redirections");
const char *const rsAborted = N_("The request was stopped.");
const char *const rsHashNotFound = N_("%s hash file not found!");
const char *const rsHashFailed = N_("%s verification failed!");
const char *const rsCreateFailed = N_("The file \"%s\" could not be created: %s");
const char *const rsWriteFailed = N_("The file \"%s\" could not be written: %s");

// Counts the redirects followed, not the requests: hops 0 to 5 allow six requests, and a sixth
// answer that still redirects ends in rsTooManyRedirects.
constexpr int MaxRedirects = 5;

// The static local makes the global initialisation run once, even when two threads arrive here
// together; Fetch calls this before it creates a handle.
void InitCurl() {
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  Q_UNUSED(rc);
}

// Lets unique_ptr release the handle on each return path of Fetch.
struct CurlFree {
  void operator()(CURL *h) const { curl_easy_cleanup(h); }
};

// The host test matters because a text such as "https:file" has the right scheme but names no
// server.
bool IsHttps(const QUrl &Url) {
  return Url.isValid() && Url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
         !Url.host().isEmpty();
}

// A missing port counts as 443, so an address without a port equals the same host with ":443" but
// not with ":8443". The scheme is not compared; Get tests IsHttps first.
bool SameServer(const QUrl &A, const QUrl &B) {
  return A.host().compare(B.host(), Qt::CaseInsensitive) == 0 && A.port(443) == B.port(443);
}

// What one request needs in the callbacks of libcurl.
struct TRequest {
  // Sink, Progress and Abort are borrowed from the caller of Fetch and must stay valid until
  // curl_easy_perform returns.
  const TExtHttp::TSink *Sink = nullptr;
  const TExtHttp::TProgress *Progress = nullptr;
  std::atomic<bool> *Abort = nullptr;
  CURL *Handle = nullptr;
  // Stays empty when no root file is configured or the file does not exist; SslContext then adds
  // nothing.
  QByteArray RootFile;
  QByteArray StatusLine;  // of the last answer
  // Tells a refusal by the sink apart from other causes of CURLE_WRITE_ERROR.
  bool SinkStopped = false;
  // Zeroed at the start, so an empty text means libcurl gave no detail and Fetch falls back on
  // curl_easy_strerror.
  char ErrorBuffer[CURL_ERROR_SIZE] = {};

  // The code of the latest answer, 0 while none has arrived; the callbacks can therefore ask
  // during the transfer.
  long Status() const {
    long code = 0;
    curl_easy_getinfo(Handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  static size_t Write(char *Data, size_t Size, size_t Count, void *User) {
    auto *r = static_cast<TRequest *>(User);
    const size_t bytes = Size * Count;
    // Only the body of a successful answer reaches the sink; redirections
    // and errors are read past.
    const long status = r->Status();
    // Claiming all bytes as handled keeps libcurl going; a smaller count would end the request as
    // a write error.
    if (status < 200 || status >= 300) return bytes;
    if (r->Sink && *r->Sink && !(*r->Sink)(Data, qint64(bytes))) {
      r->SinkStopped = true;
      return 0;
    }
    return bytes;
  }

  // Called for each header line. A later status line replaces an earlier one, so Fetch reports the
  // final answer and not an interim one.
  static size_t Header(char *Data, size_t Size, size_t Count, void *User) {
    auto *r = static_cast<TRequest *>(User);
    const QByteArray line = QByteArray(Data, qsizetype(Size * Count)).trimmed();
    if (line.startsWith("HTTP/")) r->StatusLine = line;
    return Size * Count;
  }

  // libcurl calls this also while no data flows, so Abort is noticed on a silent connection. A
  // result other than 0 ends the request with CURLE_ABORTED_BY_CALLBACK. Progress is limited to
  // 2xx answers, so the body of a redirect or error page does not move the caller's display.
  static int Transfer(void *User, curl_off_t Total, curl_off_t Done, curl_off_t, curl_off_t) {
    auto *r = static_cast<TRequest *>(User);
    if (r->Abort && r->Abort->load()) return 1;
    const long status = r->Status();
    if (r->Progress && *r->Progress && status >= 200 && status < 300)
      (*r->Progress)(qint64(Done), qint64(Total));
    return 0;
  }

  // Runs before the TLS handshake and adds to the store libcurl has prepared. A root file that
  // cannot be loaded does not fail the request: the OpenSSL error queue is cleared, so that later
  // calls do not pick up the stale error, and the certificate check goes on with the other roots.
  static CURLcode SslContext(CURL *, void *Context, void *User) {
    auto *r = static_cast<TRequest *>(User);
    // The root certificate of the installation, besides the system's roots.
    if (!r->RootFile.isEmpty() &&
        X509_STORE_load_file(SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(Context)),
                             r->RootFile.constData()) != 1)
      ERR_clear_error();
    return CURLE_OK;
  }
};

QString TextOf(const char *Text) { return QString::fromUtf8(Text).trimmed(); }

}  // namespace

// ---- Versions and texts -----------------------------------------------------------------

bool IsOlderVersion(const QString &A, const QString &B, int Level) {
  // Yields exactly Level numbers, so the comparison below can index both lists without a size
  // check. With Level 4, "6.3.beta" becomes 6, 3, 0, 0.
  const auto parts = [Level](const QString &Text) {
    QList<qint64> values;
    const QStringList pieces = Text.split(QLatin1Char('.'));
    for (const QString &piece : pieces) {
      if (values.size() >= Level) break;
      bool ok = false;
      const qint64 value = piece.trimmed().toLongLong(&ok);
      values << (ok && value >= 0 ? value : 0);
    }
    while (values.size() < Level) values << 0;
    return values;
  };
  const QList<qint64> a = parts(A.trimmed()), b = parts(B.trimmed());
  // The first differing part decides: for "6.3.100" against "6.4" that is 3 against 4, so the
  // first is older and the 100 is never looked at.
  for (int i = 0; i < Level; ++i)
    if (a[i] != b[i]) return a[i] < b[i];
  // Equal versions are not older, so the installed version is not offered as an update.
  return false;
}

QStringList UpdateFileLines(const QByteArray &Text) {
  QStringList lines;
  QString line;
  const QString text = QString::fromUtf8(Text);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') {
      // Empty lines inside the text are kept, because UpdateLocation goes by line position.
      lines << line;
      line.clear();
      // Skips the LF of a CR LF pair, which would otherwise add an empty line.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c.unicode() >= 32) {
      line += c;
    }
  }
  // Keeps a last line that has no line end.
  if (!line.isEmpty()) lines << line;
  return lines;
}

// A dot counts only after the last slash: "/v1.2/setup" with "md5" becomes "/v1.2/setup.md5",
// while "/v1.2/setup.ver" with "loc" becomes "/v1.2/setup.loc". Only the last extension goes, so
// "a.tar.gz" gives "a.tar.md5".
QString ReplaceUrlExtension(const QString &Url, const QString &Ext) {
  const qsizetype slash = Url.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = Url.lastIndexOf(QLatin1Char('.'));
  const QString base = dot > slash ? Url.left(dot) : Url;
  return base + QLatin1Char('.') + Ext;
}

// ---- The client ---------------------------------------------------------------------------

TExtHttp::TExtHttp(const THttpSSLParams &Ssl) : FSsl(Ssl) {}

bool TExtHttp::Get(const QString &Url, QByteArray &Text) {
  Text.clear();
  const TSink sink = [&Text](const char *Data, qint64 Size) {
    Text.append(Data, Size);
    return true;
  };
  const bool ok = Get(Url, sink);
  // Drops a partly received body, so callers may take an empty text as the sign of failure, as run
  // and GetDownloadInfo do.
  if (!ok) Text.clear();
  return ok;
}

bool TExtHttp::Get(const QString &Url, const TSink &Sink, const TProgress &Progress) {
  FError.clear();
  QString address = Url;
  const QUrl first(Url);
  if (!IsHttps(first)) {
    FError = SafeFormat(_(rsHttpsOnly), {Url});
    return false;
  }
  // Each pass is one request. An empty location after a successful Fetch means the body has been
  // delivered; otherwise the new address is checked before it is asked.
  for (int hop = 0; hop <= MaxRedirects; ++hop) {
    QString location;
    if (!Fetch(address, Sink, Progress, location)) return false;
    if (location.isEmpty()) return true;
    // Compared with the first address, not the previous hop, so a chain of redirects cannot drift
    // away from the server step by step.
    const QUrl next(location);
    // A redirection stays on the server that was asked, and on HTTPS.
    if (!IsHttps(next) || !SameServer(first, next)) {
      FError = SafeFormat(_(rsForeignRedirect), {location});
      return false;
    }
    address = location;
  }
  FError = _(rsTooManyRedirects);
  return false;
}

// Performs one request without following redirects. It has three outcomes: false with FError set,
// true with Location empty when the body went to Sink, and true with Location set when Get has to
// decide about a redirect.
bool TExtHttp::Fetch(const QString &Url, const TSink &Sink, const TProgress &Progress,
                     QString &Location) {
  InitCurl();
  Location.clear();
  std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
  if (!handle) {
    FError = _(rsUnknownError);
    return false;
  }
  CURL *h = handle.get();
  TRequest r;
  r.Sink = &Sink;
  r.Progress = &Progress;
  r.Abort = Abort;
  r.Handle = h;
  // The folder and file name are joined as they are, so CertDir must end with a separator.
  const QString rootFile = FSsl.CertDir + FSsl.RootCertFile;
  if (!FSsl.RootCertFile.isEmpty() && QFileInfo::exists(rootFile))
    r.RootFile = EncodeFileName(rootFile);

  const QByteArray url = QUrl(Url).toEncoded();
  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // checked by Get
  // Keeps libcurl from using signals for time-outs, which is needed because requests also run on
  // the worker thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, r.ErrorBuffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TRequest::Write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &TRequest::Header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
  // Without this libcurl leaves progress calls off, and Transfer would see neither Abort nor
  // Progress.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TRequest::Transfer);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &r);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Corvane update check");
  // Limits the connection phase and the time without data, not the whole duration, so a long
  // download that keeps moving is not cut off.
  if (ReadTimeout > 0) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(ReadTimeout));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounded up to whole seconds: 10000 ms gives 10, 10500 gives 11, and 1 ms gives 1 instead of
    // 0, which would switch the limit off.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long((ReadTimeout + 999) / 1000));
  }

  curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Turns off libcurl's caching of the CA store, so the store that SslContext extends is built for
  // this connection.
  curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &TRequest::SslContext);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &r);
  const QString cert = FSsl.CertDir + FSsl.CertFile;
  const QString key = FSsl.CertDir + FSsl.KeyFile;
  QByteArray certPath, keyPath, keyPass;
  // Certificate and key are used only as a pair; if either is unset or missing on disk, the
  // request goes on without a client certificate.
  if (!FSsl.CertFile.isEmpty() && !FSsl.KeyFile.isEmpty() && QFileInfo::exists(cert) &&
      QFileInfo::exists(key)) {
    certPath = EncodeFileName(cert);
    keyPath = EncodeFileName(key);
    keyPass = FSsl.Password.toUtf8();
    curl_easy_setopt(h, CURLOPT_SSLCERT, certPath.constData());
    curl_easy_setopt(h, CURLOPT_SSLKEY, keyPath.constData());
    curl_easy_setopt(h, CURLOPT_KEYPASSWD, keyPass.constData());
  }

  // Without a proxy of its own the request goes directly, whatever the
  // environment says.
  QByteArray proxy, proxyUser, proxyPassword;
  if (FProxy.UseProxy && !FProxy.Server.isEmpty()) {
    proxy = QStringLiteral("http://%1:%2").arg(FProxy.Server).arg(FProxy.Port).toUtf8();
    if (!FProxy.Username.isEmpty() && !FProxy.Password.isEmpty()) {
      proxyUser = FProxy.Username.toUtf8();
      proxyPassword = FProxy.Password.toUtf8();
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.constData());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
      curl_easy_setopt(h, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
    }
  }
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());

  const CURLcode rc = curl_easy_perform(h);
  keyPass.fill('\0');
  proxyPassword.fill('\0');
  if (rc != CURLE_OK) {
    // Get has cleared FError, so a refusal by the sink normally reads as an unknown error here;
    // DownloadUpdateFile replaces it with the reason for its failed write.
    if (rc == CURLE_WRITE_ERROR && r.SinkStopped)
      FError = FError.isEmpty() ? _(rsUnknownError) : FError;
    else if (rc == CURLE_ABORTED_BY_CALLBACK)
      FError = _(rsAborted);
    else
      FError = r.ErrorBuffer[0] ? TextOf(r.ErrorBuffer) : TextOf(curl_easy_strerror(rc));
    return false;
  }
  const long status = r.Status();
  if (status >= 300 && status < 400) {
    char *next = nullptr;
    // libcurl resolves a relative Location header to an absolute address, which the host check in
    // Get relies on.
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
    // A 3xx answer without a target, such as 304, falls through to the status test below and
    // fails.
    if (next && *next) {
      Location = QString::fromUtf8(next);
      return true;
    }
  }
  if (status < 200 || status >= 300) {
    // Shows the server's own line, such as "HTTP/1.1 404 Not Found", or just "HTTP 404" when none
    // was recorded.
    FError = r.StatusLine.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                    : QString::fromLatin1(r.StatusLine);
    return false;
  }
  return true;
}

// ---- The version check ---------------------------------------------------------------

TUpdateThread::TUpdateThread(const QString &AUrl, const QString &AVerName, const QString &Version,
                             const THttpProxyParams &AProxyPar, const THttpSSLParams &ASSLParams,
                             int ALevel, const TIdleTest &AOnTermCheck, bool AShowFault,
                             QObject *Parent)
    : QThread(Parent),
      FUrl(AUrl),
      FVerName(AVerName),
      FVersion(Version),
      FLevel(ALevel),
      FHttp(ASSLParams),
      FOnTermCheck(AOnTermCheck),
      FShowFault(AShowFault) {
  FHttp.ReadTimeout = UpdateReadTimeout;
  FHttp.SetProxy(AProxyPar);
  FHttp.Abort = &FStop;
  // Must stay last: run may begin before the constructor returns and uses the client set up above.
  start(QThread::LowPriority);
}

// The wait is essential, since run works on members of this object and a QThread must not be
// destroyed while it runs.
TUpdateThread::~TUpdateThread() {
  Stop();
  wait();
}

// FCancelled settles the result, FStop ends the request and the idle loop. FStop is not reset, so
// a later GetDownloadInfo on this object would end as stopped too.
void TUpdateThread::Stop() {
  FCancelled = true;
  FStop = true;
}

void TUpdateThread::run() {
  // Remains the result when the request fails or the answer is empty, as the comparison below
  // needs some text.
  FUpdateStatus = usNoServer;
  QByteArray text;
  if (FUrl.isEmpty() && FVerName.isEmpty()) {
    FErrorMsg = _(rsInvalidAddress);
  } else if (!FHttp.Get(FUrl + FVerName, text)) {
    FErrorMsg = FHttp.ErrorMessage();
  }
  if (!text.isEmpty()) FUpdateStatus = UpdateVersionStatus(text, FVersion, FLevel);
  if (FCancelled) FUpdateStatus = usCancel;
  // The result waits until the program may show it (no backup running).
  bool idle = false;
  while (!idle && !FStop) {
    // Sleeps before asking, so the thread lasts at least one IdleStep after the answer, and a Stop
    // during the wait takes effect within about one step. Without a test function one step is
    // enough.
    msleep(ulong(IdleStep));
    idle = FOnTermCheck ? FOnTermCheck() : true;
  }
}

bool TUpdateThread::GetDownloadInfo(QString &AUrl, QString &AName, const QString &AltUrl) {
  AName.clear();
  if (FUrl.isEmpty()) {
    FErrorMsg = _(rsInvalidAddress);
    return false;
  }
  // For the version file "cv-setup-linux-x64.ver" this asks for "cv-setup-linux-x64.loc" in the
  // same folder.
  const QString location = AltUrl.isEmpty()
                               ? ReplaceUrlExtension(FUrl + FVerName, QStringLiteral("loc"))
                               : ReplaceUrlExtension(AltUrl, QStringLiteral("loc"));
  QByteArray text;
  // A failed request leaves text empty, so UpdateLocation finds no name and the function returns
  // false.
  if (!FHttp.Get(location, text)) FErrorMsg = FHttp.ErrorMessage();
  return UpdateLocation(text, FUrl, AUrl, AName);
}

TUpdateCheckStatus UpdateVersionStatus(const QByteArray &Text, QString &Version, int Level) {
  const QStringList lines = UpdateFileLines(Text);
  const QString newest = lines.isEmpty() ? QString() : lines.constFirst().trimmed();
  // A blank first line counts as no update, not as an error. Version is changed only past this
  // point, so it keeps the caller's value otherwise.
  if (newest.isEmpty() || !IsOlderVersion(Version, newest, Level)) return usNotAvail;
  Version = newest;
  return usAvail;
}

// No separator is added between folder and name. With Base "B/", the line "setup.bin" gives
// "B/setup.bin"; the lines "D/" and "setup.bin" give "D/setup.bin". Url is filled even when the
// result is false, so callers must test the result.
bool UpdateLocation(const QByteArray &Text, const QString &Base, QString &Url, QString &Name) {
  QString base = Base;
  Name.clear();
  const QStringList lines = UpdateFileLines(Text);
  if (!lines.isEmpty()) {
    Name = lines.at(0).trimmed();
    if (lines.size() > 1) {
      base = Name;
      Name = lines.at(1).trimmed();
    }
  }
  Url = base + Name;
  return !Name.isEmpty();
}

QString HashFileDigest(const QByteArray &Text) {
  // simplified turns tabs and line ends into single blanks, so the first word ends at any of them:
  // "AB12  setup.bin" yields "ab12".
  return QString::fromLatin1(Text).simplified().section(QLatin1Char(' '), 0, 0).toLower();
}

// ---- The download ---------------------------------------------------------------------

bool DownloadUpdateFile(const QString &AUrl, const QString &AFilename,
                        const THttpProxyParams &AProxyPar, const THttpSSLParams &ASSLParams,
                        int CheckHash, const TExtHttp::TProgress &Progress, QString &ErrorMsg) {
  ErrorMsg.clear();
  TExtHttp http(ASSLParams);
  http.SetProxy(AProxyPar);
  // Tested before the file is created, so a refused address does not touch the disk.
  if (!IsHttps(QUrl(AUrl))) {
    ErrorMsg = SafeFormat(_(rsHttpsOnly), {AUrl});
    return false;
  }
  // Written under a temporary name; a failure removes it with the writer.
  AtomicFile file(AFilename);
  if (const uint32_t err = file.Create()) {
    ErrorMsg = SafeFormat(_(rsCreateFailed), {AFilename, WindowsErrorText(err)});
    return false;
  }
  // Any other positive CheckHash is checked as SHA-256; 0 or less skips the check.
  const bool md5 = CheckHash == hcMd5;
  QCryptographicHash hash(md5 ? QCryptographicHash::Md5 : QCryptographicHash::Sha256);
  uint32_t writeError = 0;
  // Hashes the same bytes it writes, so the file need not be read again. writeError outlives the
  // call to tell a disk failure from a network one.
  const TExtHttp::TSink sink = [&](const char *Data, qint64 Size) {
    writeError = file.WriteAll(Data, Size);
    if (writeError) return false;
    if (CheckHash > 0) hash.addData(QByteArrayView(Data, Size));
    return true;
  };
  if (!http.Get(AUrl, sink, Progress)) {
    ErrorMsg = writeError ? SafeFormat(_(rsWriteFailed), {AFilename, WindowsErrorText(writeError)})
                          : http.ErrorMessage();
    return false;
  }
  if (CheckHash > 0) {
    const QString name = md5 ? QStringLiteral("MD5") : QStringLiteral("SHA256");
    QByteArray text;
    const QString hashUrl =
        ReplaceUrlExtension(AUrl, md5 ? QStringLiteral("md5") : QStringLiteral("sha256"));
    // A failed request and a hash file without a digest are treated alike: both end the download
    // as hash file not found.
    if (!http.Get(hashUrl, text)) text.clear();
    const QString digest = HashFileDigest(text);
    if (digest.isEmpty()) {
      ErrorMsg = SafeFormat(DT_(rsHashNotFound), {name});
      return false;
    }
    // Both sides are lower case, toHex by its nature and digest through HashFileDigest, so a plain
    // comparison is enough.
    if (QString::fromLatin1(hash.result().toHex()) != digest) {
      ErrorMsg = SafeFormat(DT_(rsHashFailed), {name});
      return false;
    }
  }
  // Reached only when the body is complete and any requested check has matched; the earlier
  // returns leave AFilename as it was.
  if (const uint32_t err = file.Commit()) {
    ErrorMsg = SafeFormat(_(rsWriteFailed), {AFilename, WindowsErrorText(err)});
    return false;
  }
  return true;
}
