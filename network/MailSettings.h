#pragma once

#include "SmtpTypes.h"

#include <QString>

class TMemIniFile;

// The mail settings of a backup, restore, verify or clean-up task: whom a
// report of a run goes to, over which server, and how the run's log is
// attached. Task files keep them in the section "Mail" (MailSectionName).

// Serves twice: as the task's send mode (no mail; as the recipient list
// says; only after a run with errors) and as the rule for attaching the log
// (never; always; only after a run with errors).
enum TMailMode : qint32 { mmNone, mmAlways, mmError };

// How the log is attached: as text, as a zip archive, as a zip archive
// enciphered with TMailData::CryptKey.
enum TZipMode : qint32 { zmNo, zmYes, zmEncrypt };

inline constexpr const char MailSectionName[] = "Mail";

struct TMailData {
  QString SMTP;      // server name or address
  QString Username;  // for authentication
  QString Password;  // plain in memory, enciphered in the file
  // A display name (no "@" in it: the mail then goes out from ReplyTo) or
  // the sender address.
  QString Sender;
  QString ReplyTo;
  // Comma-separated entries; "#" in front: only after a run with errors;
  // "*" in front: never. An entry may hold "%username%".
  QString Recipients;
  QString Subject;      // may hold mail placeholders; empty: the report's own
  QString Attachments;  // comma text of at most ten file paths
  QString CryptKey;     // password of the enciphered log archive
  qint32 Port = 25;
  // New settings ask for TLS: a password must not travel in clear.
  TSecTransfer SecureMode = stRequired;
  TMailMode LogMode = mmNone;
  TZipMode ZipMode = zmNo;
  // SHA-256 fingerprint ("ab:cd:...", as PeerCert's FingerprintText) of a
  // server certificate that the user chose to trust for SMTP although the
  // system trust store does not vouch for it; empty: no exception.
  QString PeerFingerprint;

  bool operator==(const TMailData &) const = default;
};

// Every field to the value of a new setting (that of a default TMailData).
void ResetMailData(TMailData &MailData);

// All fields from the section; missing keys give the values of a new
// setting. A "SendLog=1" of older files means "attach the log always"; an
// enciphered archive without password falls back to a plain one.
void ReadMailData(const TMemIniFile &IniFile, const QString &Section, TMailData &MailData);

// Erases the section and writes it anew. A file that then holds a password
// is marked private (written with mode 0600).
void WriteMailData(TMemIniFile &IniFile, const QString &Section, const TMailData &MailData);

// The name of a security mode for the run log: "STARTTLS", "TLS", "SSL",
// else "No" (translated).
QString SecTransferName(TSecTransfer Mode);
