#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// What the FTP client tells about a server's certificate when it asks the
// user to trust it, and the question it asks.

struct TCerticateInfo {
  qint32 Version = 0;       // X.509 version as people count it (3 for v3)
  qint32 SerialNumber = 0;  // -1 when the serial does not fit in 32 bits
  QString Server;
  QString Issuer;       // "/C=DE/O=Example/CN=Example CA": one "/" before each field
  QString Fingerprint;  // MD5 digest of the DER form, "9f:86:d0:..."
  QDateTime ValidUntil = QDateTime::currentDateTime();
  // SHA-256 digest of the DER form, in the form of Fingerprint. MD5 alone
  // no longer tells a certificate from a forged one.
  QString Sha256Fingerprint;
};

// Asked after the TLS handshake when the user is to decide; false (or no
// handler) makes the client disconnect with "Error verifying server
// certificate".
using TConfirmPeerCert = std::function<bool(const TCerticateInfo &ACertInfo)>;

// The bytes of a digest as lower-case hexadecimal pairs joined by ":".
QString FingerprintText(const QByteArray &Digest);

// The record of a certificate in DER form (QSslCertificate::toDer()); false
// when Der is no certificate.
bool CertificateInfoFromDer(const QByteArray &Der, const QString &Server, TCerticateInfo &Info);
