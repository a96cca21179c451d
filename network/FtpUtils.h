#pragma once

// TExtFtp: the suite's FTP and FTPS client. One job makes one client, uses
// it on its own thread (or hands it to one transfer thread at a time, see
// ExtFtpCopyUtils.h) and frees it at the end. All calls block the calling
// thread until the server has answered or a time-out has struck. Its
// connections are plain descriptors with OpenSSL (FtpSocket.h), bound to no
// thread, so that handing the client to a transfer thread per file costs
// nothing.
//
// Order of use: construct (with the client certificate set when TLS may be
// used); SetTempDir; SetLogname; SetParams (or the single properties);
// SetPassword and, with a proxy, SetProxy; SetOnConfirmCert when a
// certificate may have to be confirmed by the user; DoConnect; SetRemoteDir;
// the operations; Disconnect.
//
// The connection (FtpUtils.cpp):
//  - security modes: none; explicit TLS (AUTH TLS) - "when offered" and
//    "required" both refuse to log in when the server offers no TLS (the
//    password never travels in clear when TLS was asked for), "when offered"
//    only lets the data channel stay clear when the server refuses PROT P;
//    implicit TLS. TLS 1.2 at least. Data channels are secured with the
//    control connection's TLS session resumed, as servers that require it
//    (vsftpd's require_ssl_reuse) expect, and must show the same
//    certificate as the control connection.
//  - the server certificate is checked before USER is sent: the system
//    trust store and the root certificate of the certificate set vouch for
//    it, together with the host name. When they do not, a pinned SHA-256
//    fingerprint stands in for them (VerifyPeerMode 1 and 2), or, in mode 1
//    only, the user is asked (OnConfirmCert). An MD5 pin of an older task is
//    no longer enough: in mode 1 it is asked again, in mode 2 it fails.
//    A caller that saves the task afterwards stores PeerFingerprint, which
//    then holds the SHA-256 value the user accepted. Unattended runs set no
//    OnConfirmCert and are therefore never kept waiting.
//  - passive (EPSV/PASV) and active (EPRT/PORT) data connections, IPv6,
//    HOST, FEAT, SYST, OPTS UTF8; the proxy kinds of TFtpProxyType.
//  - a lost connection is repaired inside the client: pause, reconnect
//    (3 attempts, the same certificate check), change back to the current
//    directory, retry; at most 3 repairs per operation, none once the
//    transfer was aborted.
//  - the protocol log, with user names and passwords masked.
// Names and directories (FtpUtilsDirs.cpp): names are given in local form
// and converted to the server form (escaped characters, case) once.
// Listings (FtpUtilsList.cpp). Transfers (FtpUtilsTransfer.cpp). File
// operations and time stamps (FtpUtilsFiles.cpp).
//
// Errors: operations report failure by their result and keep the first
// error text, which IndyError() gives (and clears).

#include "ProgressCallbacks.h"
#include "Exception.h"
#include "FileErrors.h"
#include "FileTimes.h"
#include "FtpListing.h"
#include "FtpSettings.h"
#include "FtpSocket.h"
#include "PeerCert.h"
#include "ProtocolLog.h"
#include "StringUtils.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QIODevice;

enum TFtpEncoding { feASCII, fe8Bit, feUtf8 };

// Direction of the bytes a work report counts.
enum class TFtpWorkMode { Read, Write };
// Bytes moved so far by the running transfer; called on the transfer's thread.
using TFtpWorkEvent = std::function<void(TFtpWorkMode Mode, qint64 Count)>;

// Transfer results (copy-result scheme: severity "Error" and the number).
enum : int {
  ftpOk = 0,
  ftpNoDestName = FileError(errCreateFile),    // CopyFile: the server name is empty
  ftpNoSource = FileError(errOpenFile),        // CopyFile: the local file is missing or unreadable
  ftpReadError = FileError(errFtpRead),        // Fill: any other failure
  ftpWriteError = FileError(errFtpWrite),      // Flush: final reply above 399, or another failure
  ftpConnectError = FileError(errFtpConnect),  // the connection could not be made or repaired
  ftpConnClosed = FileError(errFtpClosed),     // the connection broke (and stayed broken)
  // Flush: the server could not open the data connection (425)
  ftpDataConnError = FileError(errFtpDataConnection),
  ftpTimeout = FileError(errFtpTimeout),  // a read time-out in the last try
};

class TExtFtp {
 public:
  // A client that can use TLS: the files of Certs are used when present (the
  // root certificate is trusted besides the system's store; certificate and
  // key identify the client when both exist).
  explicit TExtFtp(const TCertInfos &Certs);
  // A client without TLS.
  TExtFtp();
  ~TExtFtp();
  TExtFtp(const TExtFtp &) = delete;
  TExtFtp &operator=(const TExtFtp &) = delete;

  // ---- settings -------------------------------------------------------------
  void SetParams(const TFtpParams &Params);
  const QString &Host() const { return FHost; }
  void SetHost(const QString &Value) { FHost = Value; }
  int Port() const { return FPort; }
  void SetPort(int Value) { FPort = Value; }
  const QString &Username() const { return FUsername; }
  void SetUsername(const QString &Value) { FUsername = Value; }
  void SetPassword(const QString &Value) { FPassword = Value; }
  bool Passive() const { return FPassive; }
  void SetPassive(bool Value) { FPassive = Value; }
  bool UseHostCommand() const { return FUseHost; }
  void SetUseHostCommand(bool Value) { FUseHost = Value; }
  const TFtpProxyParams &Proxy() const { return FProxy; }
  void SetProxy(const TFtpProxyParams &Value) { FProxy = Value; }
  int ConnectTimeout() const { return FConnectTimeout; }
  void SetConnectTimeout(int Ms) { FConnectTimeout = Ms; }
  int ReadTimeout() const { return FReadTimeout; }
  void SetReadTimeout(int Ms) { FReadTimeout = Ms; }
  // The wait for the server's data connection in active mode.
  void SetListenTimeout(int Ms) { FListenTimeout = Ms; }

  bool CanUseTls() const { return FTls; }
  // 0 no TLS, 1 explicit when offered, 2 explicit required, 3 implicit.
  void SetSecureTransfer(int Mode) { FSecureMode = Mode; }
  int SecureTransfer() const { return FSecureMode; }
  TTextChange CaseMode() const { return FCaseMode; }
  void SetCaseMode(TTextChange Value) { FCaseMode = Value; }
  bool UseQuotes() const { return FQuotes; }
  void SetUseQuotes(bool Value) { FQuotes = Value; }
  const QString &ReplaceChars() const { return FRepl; }
  void SetReplaceChars(const QString &Value) { FRepl = Value; }
  bool ForceUtf8() const { return FForceUtf8; }
  void SetForceUtf8(bool Value) { FForceUtf8 = Value; }
  bool UseOpts() const { return FUseOpts; }
  void SetUseOpts(bool Value) { FUseOpts = Value; }
  bool UseExts() const { return FUseExts; }
  void SetUseExts(bool Value) { FUseExts = Value; }
  bool UseIPv6() const { return FUseIPv6; }
  void SetUseIPv6(bool Value) { FUseIPv6 = Value; }
  void SetUseKeepAlive(bool Value) { FUseKeepAlive = Value; }
  // Idle time before the first NOOP and the interval between NOOPs while a
  // transfer runs with keep-alive (30000 and 10000 ms).
  void SetKeepAliveTimes(int IdleMs, int IntervalMs) {
    FKeepAliveIdle = IdleMs;
    FKeepAliveInterval = IntervalMs;
  }
  const QString &PeerFingerprint() const { return FPeerFingerprint; }
  void SetPeerFingerprint(const QString &Value) { FPeerFingerprint = Value; }
  // True once a connection replaced PeerFingerprint by the SHA-256 value of a
  // certificate that the user accepted: the caller saves it with the task.
  bool PeerFingerprintChanged() const { return FPinChanged; }
  int VerifyPeerMode() const { return FVerifyPeerMode; }
  void SetVerifyPeerMode(int Value) { FVerifyPeerMode = Value; }
  // Minutes added to times that the client sets in local form.
  int TimeOffset() const { return FTimeOffset; }
  void SetTimeOffset(int Minutes) { FTimeOffset = Minutes; }
  const QString &TempDir() const { return FTmpDir; }
  // Stored with a trailing "/" (an empty text stays empty).
  void SetTempDir(const QString &Value);
  const QString &Logname() const { return FLog.FileName(); }
  void SetLogname(const QString &Value) { FLog.SetFileName(Value); }
  void SetWriteLogFile(bool Value) { FLog.SetActive(Value); }
  TProtocolLog &Log() { return FLog; }

  TConfirmPeerCert OnConfirmCert;
  // Progress of transfers, on the transferring thread.
  TFtpWorkEvent OnWork;

  // ---- state -------------------------------------------------------------------
  // "ftps" when TLS can be used, else "ftp", "://", host (in brackets with
  // IPv6), ":" and port.
  QString ServerName() const;
  // The server's feature list as one comma-separated text.
  QString CapabilitiesString() const { return FFeatures.join(QLatin1Char(',')); }
  const QStringList &Features() const { return FFeatures; }
  const QString &SystemDescription() const { return FSystem; }
  // The data of the server certificate seen last.
  const TCerticateInfo &CertInfo() const { return FCertInfo; }
  // Its SHA-256 fingerprint ("ab:cd:..."), the value that pins it.
  const QString &Fingerprint() const { return FFingerPrint; }
  bool TlsActive() const { return FTlsActive; }
  bool DataProtected() const { return FDataProtected; }
  const QString &ChangeDirResponse() const { return FChangeDirResponse; }
  const QString &CurrentDir() const { return FCurrentDir; }
  // The directory the server put the client in at the last login.
  const QString &RemoteDir() const { return FDir; }
  TFileList &FileList() { return FList; }
  bool ValidDirectoryListing() const { return FValidDirectoryListing; }
  void SetValidDirectoryListing(bool Value) { FValidDirectoryListing = Value; }
  // The encoding of names and texts on the control connection.
  TFtpEncoding Encoding() const { return FEncoding; }
  // ForceEncoding with the current UseOpts when the value differs.
  void SetEncoding(TFtpEncoding Value);
  void ForceEncoding(TFtpEncoding Value, bool UseOpts);
  // Whether the server announced UTF8 at the last login.
  bool ServerUtf8() const { return FUTF8; }

  // "Reported error: " + the stored error text, or "Last FTP response: " +
  // LastResponseString when none is stored; clears the stored text.
  QString IndyError();
  // Stores Text (trimmed, line breaks as "<EOL>", "<CR>", "<LF>") unless a
  // text is stored already.
  void SetIndyError(const QString &Text);
  // The stored text without reading (and clearing) it.
  const QString &StoredError() const { return FIdError; }
  int LastResponseCode() const { return FLastCode; }
  // Code, first text line, and " (" + stored error + ")" when that is
  // not in it.
  QString LastResponseString() const;

  // ---- connection (FtpUtils.cpp) -------------------------------------------
  // Connects (up to NRepeat attempts), checks the certificate when Verify
  // is set, logs in, sets the encoding and reads the login directory. False
  // with the reason in IndyError.
  bool DoConnect(int NRepeat, bool Verify);
  // With Check a working connection returns true at once; otherwise
  // disconnect, DoConnect with 3 attempts and the last DoConnect's Verify,
  // change to Dir and, with UpdateList, refresh FileList.
  bool ReConnect(const QString &Dir, bool Check, bool UpdateList);
  bool ReConnect() { return ReConnect(FCurrentDir, false, true); }
  // Whether the control connection is up. Any thread may ask.
  bool Connected() const { return FConnected.load(std::memory_order_acquire); }
  // Sends QUIT when connected and closes the connection.
  void Disconnect();

  // A command and its reply; the reply code must be one of Expected (none:
  // any code below 400). Raises EFtpReplyError, EFtpReadTimeout or
  // EFtpSocketError.
  int SendCmd(const QString &Command, std::initializer_list<int> Expected = {});
  // The server's greeting at the last connection: its reply code and the
  // text of its lines.
  int GreetingCode() const { return FGreetingCode; }
  const QStringList &GreetingLines() const { return FGreetingLines; }
  // "STAT" without an argument: the reply code, Lines its text lines; 0
  // when no reply came (the reason in IndyError).
  int StatusQuery(QStringList &Lines);

  // ---- names and directories (FtpUtilsDirs.cpp) ------------------------------
  QString ModifyName(const QString &FName) const;
  QString RetrieveName(const QString &FName) const;
  QString MakeQuotedPath(const QString &S) const;
  bool ReadCurrentDir(QString &Dir);
  QString GetCurrentDir();
  // Raises on failure.
  void FtpChangeDir(const QString &DName);
  bool ChangeToDir(const QString &DName);
  bool ChangeOneDirUp();
  // 0 existed, 1 created, -1 failure.
  int ChangeToNewDir(const QString &DName);
  bool ForceDir(const QString &DName);
  bool ForceDirUp();
  int ForceDirLevels() const { return DCount; }
  bool SetRemoteDir(const QString &Dir);
  bool DeleteDir(const QString &DName);
  // DeleteEmptyDirs and DeleteTree let errors of their listings and of the
  // change back to the start directory propagate (EFtpError).
  bool DeleteEmptyDirs(const QString &DName, bool DelRoot, int &DirCount,
                       const TStatusEvent &WasCanceled = {});
  bool DeleteTree(const QString &DName, bool DelRoot, int &FileCount);
  int DirFiles(const QString &DName);

  // ---- listings (FtpUtilsList.cpp) --------------------------------------------
  bool RefreshListing();
  bool GetFileList(TFileList &List);
  bool GetFileList() { return GetFileList(FList); }
  bool GetDirList(TDirectoryList &List);
  bool FtpFileExists(const QString &FName);
  bool FtpDirExists(const QString &DName);
  // The entries of the last listing (server form).
  const QList<TFtpListEntry> &Listing() const { return FListing; }
  // Whether listings are made with MLSD (the server announced it).
  bool UsesMlsd() const;

  // ---- transfers (FtpUtilsTransfer.cpp) --------------------------------------
  // Uploads the whole of Source under ADestFile (local form) into the current
  // directory: STOR to a unique temporary name beside it and a rename once
  // complete, so that a broken upload never leaves a partial file under the
  // final name; with AAppend APPE to the file itself.
  int Flush(QIODevice *Source, const QString &ADestFile, bool AAppend);
  // Downloads ASourceFile into Dest from Dest's position; rewinds Dest to
  // where it began when done.
  int Fill(const QString &ASourceFile, QIODevice *Dest);
  int CopyFile(const QString &ASourceFile, const QString &ADestFile);
  // Stops a running transfer at its next block and any further try. Any
  // thread may call it.
  void AbortTransfer() { FAborted.store(true, std::memory_order_release); }
  // Ends the effect of AbortTransfer (a transfer thread does when it ends).
  void ResetAbort() { FAborted.store(false, std::memory_order_release); }
  bool Aborted() const { return FAborted.load(std::memory_order_acquire); }

  // ---- file operations and time stamps (FtpUtilsFiles.cpp) ----------------------
  bool DeleteFile(const QString &FName, bool InitListing);
  int DeleteExistingFile(const QString &FName);
  int DeleteMatchingFiles(const QString &AMask);
  int DeleteSubDirFile(const QString &ADir, const QString &FName);
  bool RenameFile(const QString &OldName, const QString &NewName, bool InitListing);
  // Renames NewFile over FName (local forms) the way a replacement must go:
  // FName keeps the old file until NewFile has taken its name. A server
  // that renames over no existing file gets the old one moved aside
  // (".NAME.cvold-*") first; it is deleted only once the new one has the
  // name, and gets its name back when that fails. False when NewFile could
  // not take the name (FName then still holds the old file, unless even the
  // way back failed, which the error text says).
  bool ReplaceFile(const QString &NewFile, const QString &FName);
  qint64 GetSize(const TFileList *List, const QString &FName) const;
  qint64 GetSize(const QString &FName) const { return GetSize(&FList, FName); }
  bool CheckSize(const QString &FName, qint64 ASize) const { return ASize != GetSize(FName); }
  // MDTM of a converted, quoted name; invalid when the server gives none.
  QDateTime GetModTime(const QString &AFileName, bool AsGMT);
  QDateTime GetTimeStamp(const TFileList *List, const QString &FName, bool AsGMT);
  QDateTime GetTimeStamp(const QString &FName, bool AsGMT) {
    return GetTimeStamp(&FList, FName, AsGMT);
  }
  // 0 no time stamp, 1 the server file is older than Tm - Delta seconds,
  // 2 within the tolerance, 3 newer.
  int CheckTimeStamp(const QString &FName, const QDateTime &Tm, int Delta, QDateTime &Fdt,
                     bool AsGMT);
  int CheckTimeStamp(const QString &FName, const QDateTime &Tm, int Delta, bool AsGMT) {
    QDateTime fdt;
    return CheckTimeStamp(FName, Tm, Delta, fdt, AsGMT);
  }
  // The listed time in local form as a file time with the same clock time.
  FILETIME GetLocalFileTime(const TFileList *List, const QString &FName);
  FILETIME GetLocalFileTime(const QString &FName) { return GetLocalFileTime(&FList, FName); }
  bool SetTimeStamp(const QString &FName, const QDateTime &ATime, bool UseGMT);
  bool SetTimeStampFromFile(const QString &ASourceFile, const QString &FName, bool CheckTime);
  // The same with the source's time as it was read before (a later time
  // read from the file could name content the copy does not hold).
  bool SetSourceTimeStamp(QDateTime Time, const QString &FName, bool CheckTime);

 private:
  friend class TFtpDataChannel;
  struct TReply {
    int Code = 0;
    QStringList Lines;  // the text of every line, code and separator removed
  };

  // connection
  TFtpSocket *Control();
  std::unique_ptr<TFtpSocket> OpenSocket(const QString &Host, int Port, int TimeoutMs);
  std::unique_ptr<TFtpSocket> OpenTunnel(const QString &Host, int Port, int TimeoutMs);
  // TLS on Socket; Resume: with the control connection's session.
  void StartTls(TFtpSocket *Socket, bool Resume, int TimeoutMs);
  bool CheckServer();
  void Login();
  void ProxyLogin();
  void SendUserPass(const QString &User, const QString &Pass, bool AllowAcct, const QString &Acct);
  void AfterLogin();
  void DropConnection();
  void ReconnectMessage();
  void Pause200();
  void SendLine(const QString &Line);
  TReply ReadReply(int TimeoutMs = -1);
  QByteArray EncodeText(const QString &Text) const;
  QString DecodeText(const QByteArray &Bytes) const;
  void StoreException(const std::exception &E);
  QString ProxyTargetHost() const;

  // data connections (FtpUtilsTransfer.cpp)
  // One transfer on a new data connection: Source is uploaded, or Dest
  // receives the data; KeepAlive sends NOOPs on the control connection
  // while it runs. The final reply code, or raises.
  int RunTransfer(const QString &Command, QIODevice *Source, QIODevice *Dest, bool KeepAlive);
  // Lists the current directory once (MLSD or LIST); raises.
  QList<TFtpListEntry> ReadListing();

  // names and directories on server forms (FtpUtilsDirs.cpp)
  bool ReadServerDir(QString &ServerPath);
  void CwdServer(const QString &ServerPath);
  bool ChangeToServerDir(const QString &ServerPath);
  int ChangeToNewServerDir(const QString &ServerName);
  bool DeleteServerDir(const QString &ServerName);
  bool DeleteServerTree(const QString &ServerName, bool DelRoot, int &FileCount);
  bool DeleteEmptyServerDirs(const QString &ServerName, bool DelRoot, int &DirCount,
                             const TStatusEvent &WasCanceled);
  int DirServerFiles(const QString &ServerName);
  // Notes the current directory in Parent and changes into ServerName (when
  // not empty); back to Parent when that fails (raising when that fails too).
  bool EnterServerDir(const QString &ServerName, QString &Parent);
  // Command, repaired and tried again when the connection broke; true once
  // it succeeded or DoneAfterReconnect says a broken try was carried out.
  bool WithRepairs(const std::function<void()> &Command,
                   const std::function<bool()> &DoneAfterReconnect);
  int TryTransfer(bool Upload, const std::function<void(int Repairs)> &Try);

  // ReplaceFile on server forms; raises when From did not take the name
  // (OldAside, when given, is then set when the old file could not get its
  // name back). FirstTryAtOnce sends RNFR and RNTO of the first try
  // without waiting.
  void RenameOver(const QString &From, const QString &To, bool FirstTryAtOnce,
                  bool *OldAside = nullptr);

  // time stamps
  bool ServerTimesAreUtc() const;
  bool SetModTimeUtc(const QString &QuotedName, const QDateTime &Utc);

  // settings
  QString FHost;
  int FPort = 21;
  QString FUsername;
  QString FPassword;
  bool FPassive = true;
  bool FUseHost = false;
  TFtpProxyParams FProxy;
  int FConnectTimeout = 60000;
  int FReadTimeout = 60000;
  int FListenTimeout = 60000;
  int FKeepAliveIdle = 30000;
  int FKeepAliveInterval = 10000;

  // fields of the client
  TFileList FList;
  QList<TFtpListEntry> FListing;
  TTextChange FCaseMode = tcNone;
  bool FQuotes = false;
  bool FTls = false;
  bool FUseOpts = false;
  bool FForceUtf8 = false;
  bool FUseIPv6 = false;
  bool FUseExts = false;
  bool FUTF8 = false;
  bool FUseKeepAlive = false;
  std::atomic<bool> FAborted{false};
  QString FDir;
  QString FDirServer;  // FDir as the server spelled it
  QString FCurrentDir;
  QString FChangeDirResponse;
  QString FRepl;
  QString FFingerPrint;
  TCerticateInfo FCertInfo;
  TFtpEncoding FEncoding = fe8Bit;
  TProtocolLog FLog;
  QString FPeerFingerprint;
  bool FPinChanged = false;
  QString FTmpDir;
  QString FIdError;
  int FVerifyPeerMode = 0;
  int FTimeOffset = 0;
  int DCount = 0;
  bool FValidDirectoryListing = false;
  int FSecureMode = 0;

  // TLS: the context (null: no TLS), made at the first secured connection
  SSL_CTX *TlsContext();
  bool FTlsContextMade = false;
  SSL_CTX *FTlsContext = nullptr;
  TCertInfos FCerts;

  // the connection
  std::unique_ptr<TFtpSocket> FControl;
  // The session the next data connection resumes: the newest ticket the
  // server gave on a data connection (each is good once), else none (the
  // control connection's is taken).
  SSL_SESSION *FDataSession = nullptr;
  void KeepDataSession(TFtpSocket *Data);
  std::atomic<bool> FConnected{false};
  bool FTlsActive = false;
  bool FDataProtected = false;
  QByteArray FServerCert;  // DER
  bool FLastVerify = false;
  bool FExtsActive = false;
  QStringList FFeatures;
  bool FHaveFeatures = false;
  QString FSystem;
  QString FGreeting;
  int FGreetingCode = 0;
  QStringList FGreetingLines;
  int FServerOffset = 0;  // minutes east of UTC reported by the server
  bool FHaveServerOffset = false;
  int FLastCode = 0;
  QStringList FLastLines;
};
