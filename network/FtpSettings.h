#pragma once

// The connection settings of every job that works on an FTP server (a
// backup task with an FTP destination, a restore, verify or clean-up task
// with an FTP source, the new-task wizard), kept as plain values that
// callers copy between windows, task objects and files, and stored in a
// task file's sections "[Ftp]" and "[Proxy]".

#include "StringUtils.h"

#include <QString>

class TMemIniFile;

// The FTP proxy kinds, in their stored order (key "ProxyType"). "Proxy
// login" is USER proxy user and PASS proxy password, sent only when a proxy
// user is set; host stands for host or host:port when the port is not 21.
enum TFtpProxyType : quint8 {
  fpcmNone = 0,
  fpcmUserSite = 1,     // proxy login; USER user@host; PASS password
  fpcmSite = 2,         // proxy login; SITE host; USER user; PASS password
  fpcmOpen = 3,         // proxy login; OPEN host; USER user; PASS password
  fpcmUserPass = 4,     // USER user@proxyuser@host; PASS password@proxypassword
  fpcmTransparent = 5,  // proxy login; USER user; PASS password
  // USER user@host proxyuser; PASS password; then ACCT proxypassword when
  // the reply is 332 (PASS proxypassword when it is 331)
  fpcmUserHostFireWallID = 6,
  fpcmNovellBorder = 7,      // USER proxyuser$user$host; PASS proxypassword$password
  fpcmHttpProxyWithFtp = 8,  // an HTTP proxy's CONNECT tunnel for every connection
  fpcmCustomProxy = 9,       // has no commands of its own: refused at connect
};

struct TFtpProxyParams {
  QString Server;
  QString Username;
  QString Password;  // plain in memory
  qint32 Port = 2121;
  quint8 Mode = fpcmNone;  // a TFtpProxyType
};

// Security modes (key "UseFTPS").
enum TFtpSecureMode : qint32 {
  fsmNone = 0,
  fsmExplicitOptional = 1,  // explicit TLS when the server offers it
  fsmExplicitRequired = 2,  // explicit TLS, or no connection
  fsmImplicit = 3,          // TLS from the first byte
};

// Whether a connection in Mode asks for TLS (one that cannot have it is
// never made in clear).
constexpr bool AsksForTls(qint32 Mode) { return Mode > fsmNone; }

// Checks of the server certificate (key "PeerVerify"). The system trust
// store (and the root certificate of TCertInfos) vouches for a server in
// every mode; the modes say what may stand in for it when it does not.
enum TFtpCertVerify : qint32 {
  fcvNone = 0,     // nothing: an unvouched certificate fails the connection
  fcvConfirm = 1,  // the pinned fingerprint, else the user confirms it
  fcvPinned = 2,   // the pinned fingerprint only
};

struct TFtpParams {
  TFtpParams();

  QString Caption;  // neither stored nor set by the dialog
  QString Host;
  QString Username;
  QString Directory;     // remote directory, "/" as separator
  QString InvalidChars;  // characters escaped in names on the server
  // The pinned server certificate: its SHA-256 fingerprint as lower-case
  // hexadecimal pairs joined by ":" (older tasks hold an MD5 value here,
  // which is no longer accepted on its own: see TExtFtp).
  QString Fingerprint;
  QString Password;  // plain in memory
  qint32 Port = 21;
  qint32 SecureMode = fsmNone;  // a TFtpSecureMode
  qint32 TimeOffset = 0;        // minutes added to the server's times when UseTimeOffset
  qint32 ConnTimeout = 60000;   // ms
  qint32 ConnAttempts = 1;
  qint32 ResponseTimeOut = 60000;  // ms, also the wait for an active data connection
  qint32 CertVerify = fcvNone;     // a TFtpCertVerify
  qint32 KeepAlive = 0;            // not 0: NOOP on the control connection during transfers
  qint32 KeepAliveCmd = 0;         // neither stored nor set by the dialog
  bool UseTimeOffset = false;
  bool Quotes = false;
  bool Passive = true;
  bool UseHost = false;
  bool WriteLog = false;
  bool ForceUtf8 = false;
  bool UseIPv6 = false;
  bool UseExts = false;
  bool UseOpts = false;
  TTextChange CaseMode = tcNone;
  TFtpProxyParams Proxy;
};

// The client certificate set handed to FTP, mail and update clients: the
// folder (with trailing "/") and the names of the root certificate, the
// client certificate and its key in it, and the key's pass phrase.
struct TCertInfos {
  QString CertDir;
  QString RootCertFile;
  QString CertFile;
  QString KeyFile;
  QString Password;
};

// The local time zone's current offset from UTC in minutes.
qint32 LocalUtcOffsetMinutes();

// Every field but Caption to its reset value.
void ResetFtpParams(TFtpParams &Params);

// Reads Params from Section (and its proxy from "Proxy"). Missing keys take
// their defaults; two of them depend on the record's current values, so
// callers call ResetFtpParams first.
void ReadFtpParams(const TMemIniFile &Ini, const QString &Section, TFtpParams &Params);
// Erases Section, writes all its keys, then the keys of "Proxy". A file
// that then holds a password is written with mode 0600.
void WriteFtpParams(TMemIniFile &Ini, const QString &Section, const TFtpParams &Params);

// "ftp://host:21/dir" or "ftps://[::1]:990/dir"; empty for an empty host.
QString GetFtpDirUrl(const TFtpParams &Params, const QString &Dir);
QString GetFtpUrl(const TFtpParams &Params);
// GetFtpUrl of the section "Ftp" of an open task file.
QString GetFtpUrlFromIni(const TMemIniFile &Ini);
// GetFtpUrl of the section "Ftp" of a task file; empty when it is missing.
QString GetFtpUrlFromFile(const QString &FileName);
// Reads the section "Ftp" of a task file that exists, else resets Params.
void LoadFtpParams(TFtpParams &Params, const QString &FileName);

// The pass phrase of the client key file: a setting (the stored-password
// value "CertKeyPassword" of the key "Software\Corvane6" in the registry,
// the current user's before the machine's), "Lumivorethanix" when unset.
QString CertKeyPassphrase();
extern const char CertKeyPassphraseRegistryValue[];

// ProgramDir with "corvaneroot.pem", "corvane.crt", "corvane.key" and
// CertKeyPassphrase().
TCertInfos DefaultCertInfos();
