#pragma once

// The update check's client: it asks the maker's web server over HTTPS
// whether a newer version exists (TUpdateThread), finds where the new
// version lies (GetDownloadInfo) and downloads it with a hash check
// (DownloadUpdateFile). The windows around it are the main program's.
//
// Files in the update folder (UpdateBaseUrl, ending with "/"):
//  - the version file: line 1 the newest version, decimal numbers separated
//    by "." (most significant first); further lines are ignored;
//  - the location file (the version file's name with the extension "loc"):
//    one line, the file name relative to the update folder; or two lines,
//    the address of the folder that holds it (ending with "/") and its name;
//  - the hash file (the download address with the extension "md5" or
//    "sha256"): the hexadecimal digest, either case, blanks and line ends
//    around it ignored.
// Lines may end with CR, LF or CR LF.
//
// Every request goes over HTTPS only, the certificate checked against the
// system's trusted roots and the installation's root certificate file, and
// follows redirects only within the same host over HTTPS. Nothing that is
// downloaded is ever run: the caller only tells the user where it is.

#include "BackupConsts.h"
#include "FtpSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

// The result of a check (the update check's TUpdateStatus; the progress
// window has a record of that name).
enum TUpdateCheckStatus : qint32 {
  usNotAvail,  // no newer version
  usAvail,     // a newer version exists
  usCancel,    // the check was cancelled
  usNoServer,  // the server gave no answer, or an error occurred
};

// The proxy of update requests and the TLS files of the client: the same
// records as the program settings' proxy and the FTP and mail clients' files
// (the folder, "corvaneroot.pem", "corvane.crt", "corvane.key" and the key
// pass phrase, DefaultCertInfos).
using THttpProxyParams = TProxyParams;
using THttpSSLParams = TCertInfos;

// The hash check of a download.
enum THashCheck : qint32 { hcNone = 0, hcMd5 = 1, hcSha256 = 2 };

// The version file the main program asks for, and the time-out of its
// requests.
inline constexpr char UpdateVersionFile[] = "cv-setup-linux-x64.ver";
inline constexpr int UpdateReadTimeout = 10000;  // ms

// True when version text A is older than B, comparing the first Level parts
// ("6.3" equals "6.3.0.0" with Level 4). Each part is a whole number (64
// bits; a part that is no number counts as 0), compared part by part, so
// that "6.3.100" is newer than "6.3.99" and older than "6.4".
bool IsOlderVersion(const QString &A, const QString &B, int Level);

// The lines of a text from the update server: CR, LF and CR LF each end a
// line; other characters below 32 are removed. A text that ends with a line
// end has no empty last line.
QStringList UpdateFileLines(const QByteArray &Text);

// The address Url with the extension of its last path part replaced by Ext
// (appended when it has none): the hash file of a download.
QString ReplaceUrlExtension(const QString &Url, const QString &Ext);

// The version file Text compared with Version (the first Level parts):
// usAvail with Version set to the server's when that is newer, else
// usNotAvail.
TUpdateCheckStatus UpdateVersionStatus(const QByteArray &Text, QString &Version, int Level);

// The location file Text read against the update folder Base: Url the
// download address, Name the file name (the second line's when the first
// names another folder). False when it names no file.
bool UpdateLocation(const QByteArray &Text, const QString &Base, QString &Url, QString &Name);

// The digest a hash file holds, either alone or as the first word of a line
// that also names the file, in lower case; empty when it holds none.
QString HashFileDigest(const QByteArray &Text);

// An HTTPS client for the update check. Not shared between threads.
class TExtHttp {
 public:
  // Bytes of the answer as they arrive; false stops the transfer.
  using TSink = std::function<bool(const char *Data, qint64 Size)>;
  // Progress of a transfer: bytes so far and the expected size (0 unknown).
  using TProgress = std::function<void(qint64 Done, qint64 Total)>;

  // With the TLS files of Ssl: its root certificate file is trusted besides
  // the system's roots, and its client certificate and key (opened with
  // the pass phrase) are offered to the server; files that are missing are
  // not used.
  explicit TExtHttp(const THttpSSLParams &Ssl = THttpSSLParams());

  // Requests go through the proxy when UseProxy is set (basic
  // authentication when both user name and password are given); otherwise
  // directly, whatever the environment names.
  void SetProxy(const THttpProxyParams &Proxy) { FProxy = Proxy; }
  // Milliseconds without data after which a request fails; 0: none.
  int ReadTimeout = 0;
  // Set from another thread: the running request ends as failed.
  std::atomic<bool> *Abort = nullptr;

  // GET Url into Text (its bytes); false with ErrorMessage.
  bool Get(const QString &Url, QByteArray &Text);
  // GET Url into Sink, with Progress.
  bool Get(const QString &Url, const TSink &Sink, const TProgress &Progress = TProgress());

  const QString &ErrorMessage() const { return FError; }

 private:
  bool Fetch(const QString &Url, const TSink &Sink, const TProgress &Progress, QString &Location);

  THttpSSLParams FSsl;
  THttpProxyParams FProxy;
  QString FError;
};

// The worker that fetches the version file and compares it with Version.
// It starts at once. When the request has been answered it waits, in
// IdleStep steps, until IsIdle (called on the worker thread) says that the
// program may show the result, then ends; the creator handles the result on
// its own thread when finished() arrives and reads UpdateStatus,
// UpdateVersion and ErrorMessage only then.
class TUpdateThread : public QThread {
  Q_OBJECT
 public:
  using TIdleTest = std::function<bool()>;

  TUpdateThread(const QString &AUrl, const QString &AVerName, const QString &Version,
                const THttpProxyParams &AProxyPar, const THttpSSLParams &ASSLParams, int ALevel,
                const TIdleTest &AOnTermCheck, bool AShowFault, QObject *Parent = nullptr);
  // Cancels and waits for the end: no thread outlives its object.
  ~TUpdateThread() override;

  // The result becomes usCancel, whatever was found; a request under way
  // runs to its end or its time-out.
  void Cancel() { FCancelled = true; }
  // Ends a request under way and the idle wait at once (the program ends).
  void Stop();

  // Reads the location file (of AltUrl with the extension "loc" when it is
  // given, else of the version file): AUrl the full download address, AName
  // the file name. False when no file name was found (ErrorMessage then
  // says why when the request failed). Call after the thread has ended.
  bool GetDownloadInfo(QString &AUrl, QString &AName, const QString &AltUrl = QString());

  TUpdateCheckStatus UpdateStatus() const { return FUpdateStatus; }
  // The version compared against; after usAvail the server's version.
  const QString &UpdateVersion() const { return FVersion; }
  const QString &ErrorMessage() const { return FErrorMsg; }
  bool ShowFault() const { return FShowFault; }

  // The step of the idle wait (ms).
  static inline int IdleStep = 200;

 protected:
  void run() override;

 private:
  const QString FUrl;
  const QString FVerName;
  QString FVersion;
  QString FErrorMsg;
  const int FLevel;
  TExtHttp FHttp;
  TIdleTest FOnTermCheck;
  const bool FShowFault;
  std::atomic<bool> FCancelled{false};
  std::atomic<bool> FStop{false};
  TUpdateCheckStatus FUpdateStatus = usNoServer;
};

// Downloads AUrl into the file AFilename and checks it (CheckHash 1 MD5,
// 2 SHA-256, 0 none) against the hash file beside it. The file is written
// under a temporary name and takes AFilename only once it is complete and
// checked; on any failure nothing is left behind and a file that was there
// before stays as it was. True on success, else ErrorMsg says why ("%s hash
// file not found!", "%s verification failed!", the client's error, or why
// the file could not be created).
bool DownloadUpdateFile(const QString &AUrl, const QString &AFilename,
                        const THttpProxyParams &AProxyPar, const THttpSSLParams &ASSLParams,
                        int CheckHash, const TExtHttp::TProgress &Progress, QString &ErrorMsg);
